#pragma once
// The screen's state of one task list, between its views and its model
// (TaskListModel, which owns the rows, the writes and the other parts of the
// list and reads it). It loads the list through the model into its rows,
// rebuilds the columns from the list settings and preferences, undoes and
// redoes, completes, adds, deletes, duplicates and moves tasks through the
// writes and shows the notices of each step. It composes the view-side
// controllers: the cell editors, the unfolded cells, the active row, the sort
// pins' settle, selection mode, the column sizing and the cell playback.
// Sources: tasklist_screen.cpp (loading, columns, settings), tasklist_edits.cpp,
// tasklist_completion.cpp, tasklist_rows.cpp, tasklist_views.cpp,
// tasklist_active_row.cpp (typing in the cells).
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QRgb>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "audio/audio_player_io.h"
#include "audio/audio_tools_io.h"
#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_playback.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/column_sizing.h"
#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/field_asks.h"
#include "screens/tasklist/model/field_editors.h"
#include "screens/tasklist/model/list_view_settings.h"
#include "screens/tasklist/model/sort_pins.h"
#include "screens/tasklist/model/task_amounts.h"
#include "screens/tasklist/model/task_folds.h"
#include "screens/tasklist/model/task_history.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/model/task_rows.h"
#include "screens/tasklist/model/task_selection.h"
#include "screens/tasklist/model/task_sort_choice.h"
#include "screens/tasklist/model/task_writes.h"
#include "screens/tasklist/pin_settle.h"
#include "screens/tasklist/selection_mode.h"
#include "tasks/deadline_result.h"
#include "tasks/schedule.h"
#include "tasks/task_media.h"
#include "tasks/task_sort.h"
#include "tasks/task_store.h"
#include "text/controllers/styled_text_controller.h"

// A short notice of the screen, with its optional action.
struct TaskNotice {
  QString text;
  QString actionLabel;                    // empty: no action
  std::function<QCoro::Task<>()> action;  // runs when the action is taken
  qint64 durationMs = 0;                  // 0: the messenger's default
  bool aboveBottomBar = false;
};

// One tile of the add-to-task sheet; its key is a field or column key, or ":files", ":new-text",
// ":accounting" or ":new-count".
struct AddSheetTile {
  QString key;
  QString title;
  QString icon;  // the kind icon's name
  QString tooltip;
  bool done = false;   // the task has a value there
  bool muted = false;  // drawn faded; it can still be chosen
  bool operator==(const AddSheetTile&) const = default;
};
struct AddSheetGroup {
  QString title;
  QString caption;
  QList<AddSheetTile> tiles;
};
// What the add-to-task sheet shows of one task, fixed when it opens.
struct AddSheet {
  QString titleLine;            // the task title's first line; empty: none shown
  QList<AddSheetGroup> groups;  // always shown
  QList<AddSheetGroup> more;    // shown while "More" is open
  QString moreCaption;          // after "More" while it is closed
};

struct MoveCopyChoice {
  QString targetId;
  bool copy = false;
};

// The screen's side of the model's steps, the field editors' dialogs among them. Every member may be
// left empty.
struct TaskListView : FieldDialogs {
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
  // Scrolls the task's open row to 30 % of the view and pulses it.
  std::function<void(QString taskId)> revealRow;
  // No hold action, no pointer on the table, no keyboard, the current route.
  std::function<bool()> idleForPins;
  // The dialog of a new text or count column; nothing when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(bool isCount, ColumnNames existing)> askTextColumn;
  // A question with its text and the buttons "Cancel" and `action`; true for `action`.
  std::function<QCoro::Task<bool>(QString title, QString text, QString action)> confirmWith;
  // Columns were flashed and the table is to scroll to the last of them (revealCols).
  std::function<void(QString target, bool shrinkTitle)> revealColumn;
  // The schedule dialog of a task (document id, fields, section to reveal,
  // calendar features allowed, task id); none when closed without a result.
  std::function<QCoro::Task<std::optional<DeadlineResult>>(QString, QHash<QString, QString>,
                                                           std::optional<DeadlineFocus>, bool, QString)>
      editSchedule;
  // The add-to-task sheet, popping out of the point the callback gives; the chosen key or none.
  std::function<QCoro::Task<std::optional<QString>>(AddSheet sheet,
                                                    std::function<std::optional<QPointF>()> origin)>
      askAddToTask;
  // The media window of one cell; done when it closes. Empty while the screen has none.
  std::function<QCoro::Task<>(QString taskId, QString columnKey)> showMediaWindow;
  // Opens a document beside this list or in its place; done when its screen has closed.
  std::function<QCoro::Task<>(QString docId)> openTile;
  // The tile picker for a link from a media cell; none when nothing was picked.
  std::function<QCoro::Task<std::optional<DocLink>>()> pickDocLink;
  // Whether a recording runs into this cell.
  std::function<bool(QString taskId, QString columnKey)> recordingInto;
  // Takes a cell player leaving the player bar, which may still read it: the player is disposed at once
  // and freed with the bar. Empty: it is disposed and freed at once.
  std::function<void(std::unique_ptr<AudioPlayerController> player)> retirePlayer;
  // The list's title now.
  std::function<QString()> docTitle;
  // The document became another kind elsewhere: its screen takes this one's place; true when it did.
  std::function<bool()> followConversion;
  // The save dialog with a suggested file name; an error text when the file could not be written.
  std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes)> saveText;
  std::function<bool()> driveConnected;
  // A calendar sync pass with this list first, awaited.
  std::function<QCoro::Task<>()> syncCalendarNow;
  // Shows a calendar setup problem or offers to reconnect; true when it showed something.
  std::function<QCoro::Task<bool>()> surfaceCalendarIssues;
};

class TaskListScreenState : public std::enable_shared_from_this<TaskListScreenState>,
                            private FieldEditorHost {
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
  const TaskListView& view() const { return view_; }
  const QString& docId() const { return docId_; }
  // The undo and redo stacks of the list's edits.
  TaskHistory& history() { return model_.history(); }
  const TaskHistory& history() const { return model_.history(); }
  // The types of the list's own columns and the formats of its accounting columns.
  ColumnFormats& formats() { return model_.formats(); }
  const ColumnFormats& formats() const { return model_.formats(); }
  // How the rows are sorted.
  TaskSortChoice& sort() { return model_.sort(); }
  const TaskSortChoice& sort() const { return model_.sort(); }
  // The rows that keep their place under a column sort until the list settles.
  SortPins& pins() { return model_.pins(); }
  const SortPins& pins() const { return model_.pins(); }
  // How the list shows: the completed section, its dates, the calendar switch, the line spacing.
  ListViewSettings& listView() { return model_.listView(); }
  const ListViewSettings& listView() const { return model_.listView(); }
  // The tasks whose sub-tasks are folded away.
  TaskFolds& folds() { return model_.folds(); }
  const TaskFolds& folds() const { return model_.folds(); }
  // The rows picked in selection mode.
  const TaskSelection& selection() const { return model_.selection(); }
  // The column widths fitted to the rows and the text measures behind them.
  ColumnFitting& fitting() { return fitting_; }
  const ColumnFitting& fitting() const { return fitting_; }
  // Every row in manual order, with the open and completed views derived from them.
  TaskRows& rows() { return model_.rows(); }
  const TaskRows& rows() const { return model_.rows(); }
  // The model of the list, which owns the parts below.
  TaskListModel& model() { return model_; }
  const TaskListModel& model() const { return model_; }
  // The list's writes with their undo entries.
  TaskWrites& writes() { return model_.writes(); }
  // The text controllers of the typed-in cells and the writes of their typing.
  CellEditors& cells() { return cells_; }
  const CellEditors& cells() const { return cells_; }
  // The text and title cells that show all their lines.
  CellUnfolds& unfolds() { return unfolds_; }
  const CellUnfolds& unfolds() const { return unfolds_; }
  // Selection mode's steps.
  SelectionMode& selectionMode() { return selectionMode_; }
  // The rows kept in place under a column sort, and their settle.
  PinSettle& pinSettle() { return pinSettle_; }
  // The columns' widths: fitted, resized and reset.
  ColumnSizing& sizing() { return sizing_; }
  // The highlighted row and the editing lock.
  ActiveRow& activeRow() { return active_; }
  const ActiveRow& activeRow() const { return active_; }
  // The inline player of a cell's audio.
  CellPlayback& playback() { return playback_; }
  const CellPlayback& playback() const { return playback_; }
  // The steps that change one field through a dialog.
  FieldEditors& fieldEditors() { return fields_; }
  const FieldEditors& fieldEditors() const { return fields_; }
  // The columns in their order.
  TaskColumns& columns() { return model_.columns(); }
  const TaskColumns& columns() const { return model_.columns(); }
  // The amounts and totals of the accounting columns.
  TaskAmounts& amounts() { return model_.amounts(); }
  const TaskAmounts& amounts() const { return model_.amounts(); }

  // ---- loading, columns and list settings ----
  QCoro::Task<> _load();
  // Reads the named rows again and takes them in place of the ones held, without loading the whole
  // list: a row the list no longer holds goes, a new or moved one goes to its place in manual order,
  // orders and sub-task links are repaired as a whole load repairs them, and the columns that show by
  // their values show or hide. Before the first load it loads the whole list.
  QCoro::Task<> _loadRows(QStringList ids);
  // Reads the list's settings and this device's preferences, then builds the columns from them; held: the
  // names of the fields some row holds a text in, as the load found them; none: the rows are read for them.
  void _reconcile(const QStringList& columnNames, const QList<TaskRow>& rows, const QString& settingsText,
                  const QSet<QString>* held = nullptr);
  QCoro::Task<> _saveSettings();
  QCoro::Task<> _deferredInitialLoad();
  // The list changed from elsewhere: it is loaded again, after the typing in a focused cell.
  void _onDocUpdates();

  static std::optional<QDateTime> created(const QString& taskId);

  // ---- edits, undo and redo ----
  void _setField(const TaskRow& row, const QString& key, const QString& value);
  void _setFields(const TaskRow& row, const FieldList& values);
  QCoro::Task<> _rewriteCell(QString taskId, QString key, std::function<QString(const QString&)> transform);
  QCoro::Task<> _undo();
  QCoro::Task<> _redo();
  void _undoToast(const QString& text, TaskEditPtr entry, const QString& taskId, bool follow = false);
  QCoro::Task<> _undoFromToast(TaskEditPtr entry, bool follow, QString taskId);
  QString _toastName(const TaskRow& row) const;

  // ---- the schedule dialog ----
  // Opens the task's schedule and stores what it returns with one undo entry;
  // true when something came back.
  QCoro::Task<bool> _editDeadline(TaskRow row, std::optional<DeadlineFocus> focus = std::nullopt);
  // Shows a column that the user has not hidden.
  void _showCol(const QString& key);

  // ---- completion and the recurring roll ----
  QCoro::Task<> _toggle(TaskRow row);

  // ---- adding, deleting, duplicating and moving ----
  QCoro::Task<> _addRow();
  void _pinNewRow(const QString& newId, const std::optional<QString>& anchorId);
  QCoro::Task<> _bulkDelete();
  QCoro::Task<> _bulk(std::function<QCoro::Task<>(QString id)> action, QString verb, QStringList ids);
  QCoro::Task<> _bulkMoveCopy();
  QCoro::Task<> _bulkDuplicate();

  // ---- the sort pins ----
  std::optional<ColumnSort> _activeSort() const;
  bool _sortedByColumn() const;
  // A click on a column's header: ascending, descending, then no column sort; the pins go.
  void _onHeaderSort(const QString& key);
  void _orderLockToast(const QString& text);
  QString _sortLabel() const;
  QString _colLabel(const QString& key) const;
  std::optional<QString> _addAnchorRow() const;

  // ---- column operations ----
  QCoro::Task<std::optional<QString>> _createColumn(QString type);
  QCoro::Task<QString> _addColumnNamed(QString name, QString type);
  QCoro::Task<QString> _createAmountColumn(AmountSpec spec);
  // Removes the column from the list; with `forget`, that creation's undo entry goes instead of a new one.
  QCoro::Task<> _dropColumn(ColDef col, TaskEditPtr forget = nullptr);
  QCoro::Task<> _deleteColumn(ColDef col);
  void _renameColumn(const QString& key, const QString& name);
  void _reorderColumns(int from, int to);
  void _showColumn(const QString& key);
  void _toggleColumn(const QString& key);
  // The panel's "shown" switch: shows through _showColumn, hides through _toggleColumn.
  void _setColumnShown(const QString& key, bool shown);
  void _toggleCompletedDate();
  // Flashes the columns in every row ("*") or one row, then scrolls the table to the last of them.
  void _revealCols(const QString& rowId, const QStringList& keys, bool shrinkTitle);
  // The accounting dialog for an existing column; nothing in a view-only list.
  QCoro::Task<> _openAmountSettings(QString key);

  // ---- amounts ----
  // The completed total with the column's symbol.
  QString _amountTotal(const QString& key) const;
  QString _amountTotalOf(const QString& key, double sum) const;

  // ---- field editors ----
  void _putCellValue(const QString& taskId, const QString& key, const QString& text);

  // ---- the add-to-task sheet ----
  QCoro::Task<> _openAddToTask(TaskRow row, std::function<std::optional<QPointF>()> origin);
  // The sheet's tiles for the task, as they stand now.
  AddSheet _addSheetFor(const TaskRow& row) const;
  QCoro::Task<> _applyAddToTask(TaskRow row, QString key);
  QCoro::Task<> _addNewColumnToTask(TaskRow row, QString type);
  QCoro::Task<> _addFilesToTask(TaskRow row);
  void _revealAdded(const QString& taskId, const QStringList& shownBefore,
                    const QHash<QString, QString>& fieldsBefore);

  // ---- the media of a cell ----
  // "a:" + a file's id, "l:" + a link's document, "r:" + a recording's id.
  static QString _mediaKey(const MediaEntry& entry);
  // The entries of the keys in key order, then the others in stored order; entries sharing a key
  // collapse into the later one, at the earlier one's place.
  static QList<MediaEntry> _orderedByKeys(const QList<MediaEntry>& entries, const QStringList& keys);
  // A camera photo's name in local time: "Photo 2024-03-05 09.07.jpg".
  static QString _photoName(const QDateTime& local);
  // An audio file's name without its extension, trimmed; "Audio" when nothing is left.
  static QString _audioTitle(const QString& fileName);
  // The parsed list of the task's cell as the list last loaded it.
  QList<MediaEntry> _cellMediaOf(const QString& taskId, const QString& key) const;
  // Adds a picked file, or a camera photo, at the front of the cell.
  QCoro::Task<> _addAttachment(TaskRow row, QString key, bool camera = false);
  // Adds an audio file as a recording entry.
  QCoro::Task<> _insertCellAudio(TaskRow row, QString key, audio_tools_io::DeviceFile picked);
  // The id of a file of the list stored with exactly these bytes; none when there is none.
  QCoro::Task<std::optional<QString>> _sameStoredFile(QByteArray bytes);
  QCoro::Task<> _addDocLink(TaskRow row, QString key);
  // Sets the name of a file or the title of a recording in every entry with its id.
  QCoro::Task<> _renameCellEntry(QString taskId, QString key, MediaEntry entry, QString name);
  // Each asks first, unless `confirmed`; then every entry with the id goes.
  QCoro::Task<> _removeAttachment(TaskRow row, QString key, TaskAtt att, bool confirmed = false);
  QCoro::Task<> _deleteAudioEntry(TaskRow row, QString key, MediaRecording recording);
  QCoro::Task<> _removeDocLink(TaskRow row, QString key, DocLink link);
  // Writes the stored list in the order of the keys; entries added meanwhile follow the ordered ones.
  QCoro::Task<> _reorderCellMedia(QString taskId, QString key, QStringList order);
  // Opens the PDF's sketchpad, made from the bytes when it has none; a new one written on is kept and
  // noted in the entry, one left unchanged is discarded.
  QCoro::Task<> _editPdfInSketchpad(TaskRow row, QString key, TaskAtt att, QByteArray bytes);

  // ---- recording into a cell ----
  // Whether the running recording goes into this task's cell of the column.
  static bool _recordingInto(const QString& taskId, const QString& key);
  QCoro::Task<> _startCellRecording(TaskRow row, QString key);
  // Stops and saves the running recording, then says how it went; a failed stop passes on.
  QCoro::Task<> _stopRecording();
  // The recording started or ended anywhere: an ended one shows in its cell after a reload.
  void _onRecordingState();
  bool _recStopping = false;

  // ---- inline playback of a cell's audio ----
  using CellPlayTag = CellPlayback::Tag;
  using CellPersist = CellPlayback::Persist;
  // The store of a played recording into the cell its tag names.
  CellPersist _cellAudioPersist(CellPlayTag tag);

  // ---- list actions ----
  // The plain-text checklist: the title, an empty line, then a line per shown row.
  QString _exportText(const QString& title);
  QCoro::Task<> _exportTxt();
  QCoro::Task<> _toggleGcalSync();

  // ---- line spacing and the calendar strip ----
  struct SpacingChoice {
    QString label;
    double spacing = 8;
  };
  // "Minimal", "Compact", "Normal" and "Comfortable".
  static const QList<SpacingChoice>& _spacingChoices();
  // Takes the spacing and keeps it for this list on this device.
  void _setLineSpacing(double spacing);
  // A calendar problem while the list, or one of its tasks, syncs to the calendar.
  bool _calendarStripShown() const;

  // ---- the row-add drop ----
  // The row whose drop tab shows: none in selection mode; else the row under the mouse, the row whose
  // tab the mouse is over, or the active row unless a cell of it that opens a panel was just pressed.
  std::optional<QString> _dropTarget() const;
  // The mouse came onto the tab of a row or left it; the row stays lit meanwhile.
  void _setDropHover(const std::optional<QString>& row);
  std::optional<QString> _dropHoverRow;
  Observable<std::optional<QString>> _panelPressRowN;

  // Whether the sheet shows its "More" part: one flag for the whole program.
  static inline bool _addMoreOpen = false;

  // ---- row swipe and fold ----
  struct SwipeAct {
    bool allowed = false;
    bool makeSub = true;  // false: lifts a sub-task out
  };
  SwipeAct _swipeAction(const TaskRow& row) const;
  std::optional<QString> _swipeBlockedWhy(const TaskRow& row) const;
  // Makes the row a sub-task of the task above, or lifts a sub-task out, with one undo entry.
  QCoro::Task<> _commitSwipe(TaskRow row);
  bool _isHeadIn(const TaskRow& row, bool doneSection) const;
  bool _dragAllowed() const;
  // Folds or unfolds the parent's sub-tasks; the fold is saved 600 ms later.
  void _toggleFold(const QString& id, bool doneSection);

  // ---- hold, lift and drag reorder ----
  // Whether the open row at this index of the shown open rows may be dragged to a new place.
  bool _rowCanDrag(qsizetype index) const;
  // Why the row's handle is locked under a column sort; none when it is not.
  std::optional<QString> _rowLockReason(qsizetype index) const;
  // Folds the expanded cells of the held row to one line for its lift.
  void _foldForLift(qsizetype index);
  void _unfoldLift();
  void _onReorderDragStart(qsizetype index);
  // The drop: to is the drop place in the open rows without the dragged one.
  QCoro::Task<> _onReorderRows(qsizetype from, qsizetype to);
  void _onReorderDragEnd();
  QCoro::Task<> _reorderRows(qsizetype from, qsizetype to);
  void _endDragRestore();
  // Under a column sort: the rows beside which the dragged row may land.
  QSet<QString> _sortBandFor(qsizetype index) const;
  struct SortedDrop {
    std::optional<QString> adopt;  // the parent the row becomes a sub-task of
    std::optional<double> anchor;  // the order the block goes after; none: before every row
  };
  // Decides a drop under a column sort; none when it would break the sort.
  std::optional<SortedDrop> _sortedDrop(const std::function<double(const TaskRow&)>& blockEnd,
                                        const QSet<QString>& moving, qsizetype n, qsizetype j,
                                        const TaskRow& item, bool isSub, const QList<TaskRow>& others) const;
  QString _sortDropRefusal() const;

  // ---- the active row and the editing lock ----
  // Keeps the row active and lit while an action of its cells (a dialog, a sheet) runs, and lets go
  // when it ends, also when it fails; the failure passes on.
  QCoro::Task<> _holdRowLit(QString id, std::function<QCoro::Task<>()> action);
  // A cell's text changed: it is written 350 ms after the last change.
  void _onCell(const QString& taskId, const QString& columnKey);
  // Enter in a text or title cell: a list line goes on, else a line break; the cell unfolds.
  void _cellNewline(const QString& taskId, const QString& columnKey);
  // A press on an open row's handle by a finger or pen arms its hold after this long.
  static constexpr qint64 kHoldMs = 120;
  // The haptic of a press on the check circle; none when the hold that armed it played one.
  void _pressClick();

  // ---- state ----
  bool _loaded = false;
  // A change from elsewhere came while a cell had focus and waits for the next whole load.
  bool _updatesWaiting = false;
  Observable<int> _loadRev{0};
  // The hold's haptic was played; the check circle's tap of the same press plays none.
  bool _holdSwallowClick = false;
  std::optional<QString> _dragFolded;
  std::optional<QSet<QString>> _sortBand;
  std::optional<QString> _liftRow;
  std::optional<CellUnfolds::Open> _liftOpen;
  bool _liftDragging = false;
  bool _reorderDragging = false;
  bool _reorderDropped = false;
  Timer _dragRestoreTimer;
  Timer _foldSaveTimer;
  // The cells that flash after columns appeared: a task id or "*", and the column keys.
  std::optional<QString> _flashRow;
  QStringList _flashCols;

  std::optional<QString> _justAdded;

  // Waits before a completion is written, for the row's animation.
  static constexpr qint64 kCompleteDelayMs = 260;
  static constexpr qint64 kBulkDeleteNoticeMs = 6000;
  static constexpr qint64 kOrderNoticeMs = 3000;
  static constexpr qint64 kFoldSaveMs = 600;
  static constexpr qint64 kDragRestoreMs = 450;

 private:
  void showInCell(const QString& taskId, const QString& key, const QString& value) override {
    cells_.show(taskId, key, value);
  }
  void notice(const TaskNotice& notice) const;
  CellPlayback::Host playbackHost();
  QCoro::Task<> endOfFrame() const;
  // Loads what an undo or redo step of the entry wrote.
  QCoro::Task<> reloadAfter(TaskEditPtr entry);
  // One rewrite that puts the entry at the front of the cell's list.
  QCoro::Task<> insertMedia(QString taskId, QString key, MediaEntry entry);
  QCoro::Task<> removeMedia(QString taskId, QString key, QString id);
  QCoro::Task<> confirmRemoval(TaskRow row, QString key, QString id, QString title, QString text,
                               QString action);

  QString docId_;
  std::shared_ptr<TaskStore> store_;
  TaskListView view_;
  bool _mounted = true;
  Subscription docUpdates_;
  CellEditors cells_{model_};
  TaskListModel model_{docId_, store_, cells_.texts()};
  ColumnFitting fitting_{model_.formats(), cells_.texts()};
  CellUnfolds unfolds_{model_, fitting_};
  SelectionMode selectionMode_{model_};
  ActiveRow active_{{.lockChanged = [this] { model_.rebuild(); },
                     .frozen = [this](const QString& rowId) { pinSettle_.freeze(rowId); },
                     .settle = [this] { pinSettle_.settleSoon(); }}};
  PinSettle pinSettle_{
      model_,
      active_,
      {.idle = [this] { return !view_.idleForPins || view_.idleForPins(); },
       .moved =
           [this](const QString&) {
             _orderLockToast(QStringLiteral("Moved into the ") + _sortLabel() + QStringLiteral(" order"));
           }}};
  ColumnSizing sizing_{model_, fitting_, active_};
  CellPlayback playback_{docId_, playbackHost()};
  FieldEditors fields_{*this,
                       view_,
                       model_.rows(),
                       model_.columns(),
                       model_.writes(),
                       model_.amounts(),
                       model_.formats(),
                       model_.listView()};

  // The field editors' side of the list.
  bool listShown() const override { return _mounted; }
  void showColumn(const QString& key) override { _showColumn(key); }
  QCoro::Task<QString> createAmountColumn(AmountSpec spec) override;
  QCoro::Task<> openAmountSettings(QString key) override;
  QCoro::Task<> editSchedule(TaskRow row, DeadlineFocus focus) override;
  void putCellValue(const QString& taskId, const QString& key, const QString& text) override {
    _putCellValue(taskId, key, text);
  }
  void setField(const TaskRow& row, const QString& key, const QString& value) override {
    _setField(row, key, value);
  }
};
