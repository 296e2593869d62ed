#pragma once
// The model half of the task list screen: everything it holds of one task
// list apart from what it draws. It loads the rows and columns through the
// repository, repairs orders and sub-task links, rebuilds the columns from
// the list settings and preferences, keeps one text controller per editable
// cell, edits fields with undo and redo, completes and rolls tasks, adds,
// deletes, duplicates and moves them, and derives the two row views (open
// rows and the completed section) with the column sort and its pins.
// Sources: tasklist_screen.cpp (loading, columns, settings), tasklist_edits.cpp,
// tasklist_completion.cpp, tasklist_rows.cpp, tasklist_views.cpp.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "tasks/schedule.h"
#include "tasks/task_sort.h"
#include "tasks/task_store.h"
#include "text/controllers/styled_text_controller.h"

// One column of the table.
struct ColDef {
  QString key;
  QString label;
  bool shown = true;
  std::optional<bool> userShown;  // the user's own choice, once made
  double width = 120;
  bool userWidth = false;  // set by the user, stored per device
  bool custom = false;     // a column of the list's own
  bool autoShow = false;   // a built-in column shown once a task has a value in it
  QString type = QStringLiteral("text");
  bool operator==(const ColDef&) const = default;
};

struct ColumnSort {
  QString key;
  bool asc = true;
  bool operator==(const ColumnSort&) const = default;
};

// One undo entry; each action captures what it needs when the entry is made.
struct TaskEdit {
  std::function<QCoro::Task<>()> undo;
  std::function<QCoro::Task<>()> redo;
};
using TaskEditPtr = std::shared_ptr<TaskEdit>;

// A short notice of the screen, with its optional action.
struct TaskNotice {
  QString text;
  QString actionLabel;                    // empty: no action
  std::function<QCoro::Task<>()> action;  // runs when the action is taken
  qint64 durationMs = 0;                  // 0: the messenger's default
  bool aboveBottomBar = false;
};

struct MoveCopyChoice {
  QString targetId;
  bool copy = false;
};

// The screen's side of the model's steps. Every member may be left empty.
struct TaskListView {
  std::function<QCoro::Task<>()> endOfFrame;
  std::function<bool()> textFieldFocused;
  std::function<void(const TaskNotice&)> showNotice;
  // Hides the notice shown now.
  std::function<void()> hideNotice;
  std::function<QCoro::Task<bool>(QString title)> confirm;
  std::function<QCoro::Task<std::optional<MoveCopyChoice>>(QList<TaskListTarget> targets)> pickMoveCopy;
  // Whether the document was just created; the mark is cleared.
  std::function<bool()> takeJustCreated;
  std::function<void()> entranceReady;
  // No hold action, no pointer on the table, no keyboard, the current route.
  std::function<bool()> idleForPins;
};

class TaskListScreenState : public std::enable_shared_from_this<TaskListScreenState> {
 public:
  // Made with std::make_shared: steps that wait keep the state alive.
  TaskListScreenState(QString docId, std::shared_ptr<TaskStore> store, TaskListView view = {});
  ~TaskListScreenState();
  TaskListScreenState(const TaskListScreenState&) = delete;
  TaskListScreenState& operator=(const TaskListScreenState&) = delete;

  // Registers the document-update listener and starts the deferred first load.
  void initState();
  // Saves the settings and disposes the cells; nothing touches the state after it.
  void dispose();
  bool mounted() const { return _mounted; }
  const QString& docId() const { return docId_; }

  // ---- loading, columns and list settings ----
  QCoro::Task<> _load();
  QList<ColDef> _reconcile(const QStringList& columnNames, const QList<TaskRow>& rows,
                           const QString& settingsText);
  QCoro::Task<> _saveSettings();
  void _disposeCells();
  QCoro::Task<> _deferredInitialLoad();
  void _onDocUpdates(const QSet<QString>& ids);

  QString _typeOf(const QString& key) const;
  bool _isNumberCol(const QString& key) const;
  bool _isCountCol(const QString& key) const;
  static bool _isDateCol(const QString& key);
  bool _isTextCol(const QString& key) const;
  static bool _isSubFlag(const TaskRow& row);
  static QString _ck(const QString& taskId, const QString& columnKey);
  static double _defaultColWidth(const QString& type);
  static std::optional<QDateTime> created(const QString& taskId);

  // ---- edits, undo and redo ----
  void _pushEdit(TaskEditPtr entry);
  void _recordFieldEdit(const QString& taskId, const QString& key, const QString& oldValue,
                        const QString& newValue);
  void _commitCell(const QString& taskId, const QString& columnKey, const QString& text);
  QCoro::Task<> _flushCells();
  void _setField(const TaskRow& row, const QString& key, const QString& value);
  void _setFields(const TaskRow& row, const FieldList& values);
  QCoro::Task<> _rewriteCell(QString taskId, QString key, std::function<QString(const QString&)> transform);
  QCoro::Task<> _undo();
  QCoro::Task<> _redo();
  void _undoToast(const QString& text, TaskEditPtr entry, const QString& taskId, bool follow = false);
  QCoro::Task<> _undoFromToast(TaskEditPtr entry, bool follow, QString taskId);
  QString _toastName(const TaskRow& row) const;
  const TaskRow* _taskById(const QString& id) const;

  // ---- completion and the recurring roll ----
  QCoro::Task<> _toggle(TaskRow row);

  // ---- adding, deleting, duplicating and moving ----
  QCoro::Task<> _addRow();
  QCoro::Task<QString> _createRowAtSelection();
  void _pinNewRow(const QString& newId, const std::optional<QString>& anchorId);
  void _recordAdd(const TaskRow& row);
  QCoro::Task<> _bulkDelete();
  QCoro::Task<> _removeTaskRecorded(TaskRow row);
  struct SelectionPlan {
    OrderedMap<QString, QStringList> plan;  // planned task → the sub-tasks that go with it
    QStringList loose;
  };
  SelectionPlan _selectionPlan() const;
  QCoro::Task<> _bulk(std::function<QCoro::Task<>(QString id)> action, QString verb, QStringList ids);
  QCoro::Task<> _bulkMoveCopy();
  QCoro::Task<> _bulkDuplicate();
  QCoro::Task<> _duplicateRecorded(QString id, std::optional<QStringList> subIds);
  QStringList _blockSubs(const TaskRow& row) const;

  // ---- row views and sort pins ----
  QList<TaskRow> _activeRows();
  QList<TaskRow> _completedRows();
  QHash<QString, QString> _fullParentMap() const;
  bool _matches(const TaskRow& row) const;
  std::optional<ColumnSort> _activeSort() const;
  bool _sortedByColumn() const;
  TaskSorter _sorter() const;
  int _cmpValues(const QString& key, const TaskRow& a, const TaskRow& b) const;
  int _sortCmp(const TaskRow& a, const TaskRow& b) const;
  const TaskRow& _sortProxy(const TaskRow& row,
                            const std::optional<QList<TaskRow>>& subs = std::nullopt) const;
  std::optional<TaskRow> _primaryBeside(qsizetype index, int step) const;
  bool _hasSortTwin(qsizetype index) const;
  void _freezeSortedOrder(const QString& rowId);
  void _applyFrozenOrder(QList<TaskRow>& top, QHash<QString, QList<TaskRow>>& subs) const;
  void _applySortPin(QList<TaskRow>& shown) const;
  void _scheduleSortPinSettle();
  void _releaseSortPins();
  void _orderLockToast(const QString& text);
  QString _sortLabel() const;
  QString _colLabel(const QString& key) const;
  std::optional<QString> _addAnchorRow() const;
  std::optional<QString> _activeRow() const { return _activeRowN.value(); }
  struct Insertion {
    double order = 0;
    bool sub = false;
  };
  std::optional<Insertion> _insertionAfterSelection();
  void _setActiveRow(const std::optional<QString>& id) { _activeRowN.set(id); }

  // ---- state ----
  QList<TaskRow> _rows;
  QList<ColDef> _cols;
  bool _loaded = false;
  Observable<int> _loadRev{0};
  // Raised by one whenever the table has to rebuild.
  Observable<int> revision{0};
  std::map<QString, std::unique_ptr<ui::TextEditingController>> _cellCtrls;
  std::map<QString, std::unique_ptr<Timer>> _cellTimers;
  QString _sortMode = QStringLiteral("manual");
  std::optional<ColumnSort> _colSort;
  bool _completedAsc = false;
  double _lineSpacing = 8;
  bool _showCompleted = true;
  bool _showCompletedDate = true;
  bool _gcalSync = false;
  QSet<QString> _collapsed;
  QSet<QString> _collapsedDone;
  QHash<QString, QString> _colTypes;
  QHash<QString, QString> _colSymbols;
  QHash<QString, int> _colDecimals;
  QSet<QString> _expandedTitles;
  QSet<QString> _expandedCells;
  QString _findQuery;
  std::optional<QString> _dragFolded;
  bool _editLock = false;
  std::optional<QString> _editingRow;
  Observable<std::optional<QString>> _activeRowN;

  QList<TaskEditPtr> _undoStack;
  QList<TaskEditPtr> _redoStack;
  static constexpr qsizetype kMaxUndo = 200;

  QSet<QString> _busyRows;
  OrderedSet<QString> _selected;
  std::optional<QString> _justAdded;

  // Derived by the row views.
  QHash<QString, QList<TaskRow>> _kids;
  QHash<QString, QString> _parentOf;
  QList<TaskRow> _shown;
  QSet<QString> _activeGhosts;
  QHash<QString, QList<TaskRow>> _completedKids;
  QList<TaskRow> _completedShown;
  QSet<QString> _completedGhosts;
  QSet<QString> _completedSubIds;
  QHash<QString, QString> _completedParentOf;
  OrderedMap<QString, std::optional<QString>> _sortPins;
  std::optional<QHash<QString, qsizetype>> _frozenOrder;
  QStringList _editedUnderSort;
  std::unique_ptr<Timer> _pinSettleTimer;

  // Waits before a completion is written, for the row's animation.
  static constexpr qint64 kCompleteDelayMs = 260;
  static constexpr qint64 kPinSettleMs = 700;
  static constexpr qint64 kBulkDeleteNoticeMs = 6000;
  static constexpr qint64 kOrderNoticeMs = 3000;

 private:
  void rebuild() { revision.set(revision.value() + 1); }
  void commitCellOf(TaskRow& row, const QString& columnKey, const QString& text);
  void showInCell(const QString& taskId, const QString& key, const QString& value);
  void notice(const TaskNotice& notice) const;
  QCoro::Task<> endOfFrame() const;

  QString docId_;
  std::shared_ptr<TaskStore> store_;
  TaskListView view_;
  bool _mounted = true;
  Subscription docUpdates_;
};
