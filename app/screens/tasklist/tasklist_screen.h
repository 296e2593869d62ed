#pragma once
// The screen's state of one task list, between its views and its model
// (TaskListModel, which owns the rows, the writes and the other parts of the
// list, reads it and its settings). It loads the list through the model into
// its rows, undoes and redoes, completes, adds, deletes, duplicates and moves
// tasks through the writes and shows the notices of each step. It composes the
// view-side controllers: the cell editors, the unfolded cells, the active row,
// the sort pins' settle, selection mode, the column sizing, the cell playback,
// the cells' media and the actions on the whole list.
// Sources: tasklist_screen.cpp (loading), tasklist_edits.cpp,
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
#include "screens/tasklist/add_to_task.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_media.h"
#include "screens/tasklist/cell_playback.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/column_ops.h"
#include "screens/tasklist/column_sizing.h"
#include "screens/tasklist/list_actions.h"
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
#include "screens/tasklist/row_reorder.h"
#include "screens/tasklist/row_slide.h"
#include "screens/tasklist/selection_actions.h"
#include "screens/tasklist/selection_mode.h"
#include "screens/tasklist/task_list_view.h"
#include "tasks/deadline_result.h"
#include "tasks/schedule.h"
#include "tasks/task_media.h"
#include "tasks/task_sort.h"
#include "tasks/task_store.h"
#include "text/controllers/styled_text_controller.h"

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
  // What selection mode does to the picked tasks.
  SelectionActions& selectionActions() { return picked_; }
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
  // The checklist export, the calendar switch, the line spacing and the calendar strip.
  ListActions& listActions() { return actions_; }
  const ListActions& listActions() const { return actions_; }
  // The add-to-task sheet.
  AddToTask& addToTask() { return add_; }
  // The column steps: adding, dropping, renaming, reordering, showing and hiding columns.
  ColumnOps& columnOps() { return ops_; }
  const ColumnOps& columnOps() const { return ops_; }
  // Sliding a row sideways and folding a parent.
  RowSlide& slide() { return slide_; }
  const RowSlide& slide() const { return slide_; }
  // Moving open tasks by their handle.
  RowReorder& reorder() { return reorder_; }
  const RowReorder& reorder() const { return reorder_; }
  // The media of the cells and the recordings into them.
  CellMedia& media() { return media_; }
  const CellMedia& media() const { return media_; }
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
  QCoro::Task<> _deferredInitialLoad();
  // The list changed from elsewhere: it is loaded again, after the typing in a focused cell.
  void _onDocUpdates();

  // ---- edits, undo and redo ----
  void _setField(const TaskRow& row, const QString& key, const QString& value);
  void _setFields(const TaskRow& row, const FieldList& values);
  QCoro::Task<> _rewriteCell(QString taskId, QString key, std::function<QString(const QString&)> transform);
  QCoro::Task<> _undo();
  QCoro::Task<> _redo();
  void _undoToast(const QString& text, TaskEditPtr entry, const QString& taskId, bool follow = false);
  QCoro::Task<> _undoFromToast(TaskEditPtr entry, bool follow, QString taskId);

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

  // ---- the sort pins ----
  // A click on a column's header: ascending, descending, then no column sort; the pins go.
  void _onHeaderSort(const QString& key);
  void _orderLockToast(const QString& text);

  // ---- field editors ----
  void _putCellValue(const QString& taskId, const QString& key, const QString& text);

  // ---- the row-add drop ----
  // The row whose drop tab shows: none in selection mode; else the row under the mouse, the row whose
  // tab the mouse is over, or the active row unless a cell of it that opens a panel was just pressed.
  std::optional<QString> _dropTarget() const;
  // The mouse came onto the tab of a row or left it; the row stays lit meanwhile.
  void _setDropHover(const std::optional<QString>& row);
  std::optional<QString> _dropHoverRow;
  Observable<std::optional<QString>> _panelPressRowN;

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
  // A change from elsewhere came while a cell had focus and waits for the next whole load.
  bool _updatesWaiting = false;
  Observable<int> _loadRev{0};
  // The hold's haptic was played; the check circle's tap of the same press plays none.
  bool _holdSwallowClick = false;

  std::optional<QString> _justAdded;

  // Waits before a completion is written, for the row's animation.
  static constexpr qint64 kCompleteDelayMs = 260;
  static constexpr qint64 kOrderNoticeMs = 3000;

 private:
  void showInCell(const QString& taskId, const QString& key, const QString& value) override {
    cells_.show(taskId, key, value);
  }
  void notice(const TaskNotice& notice) const;
  CellPlayback::Host playbackHost();
  QCoro::Task<> endOfFrame() const;
  // Loads what an undo or redo step of the entry wrote.
  QCoro::Task<> reloadAfter(TaskEditPtr entry);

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
  PinSettle pinSettle_{model_,
                       active_,
                       {.idle = [this] { return !view_.idleForPins || view_.idleForPins(); },
                        .moved =
                            [this](const QString&) {
                              _orderLockToast(QStringLiteral("Moved into the ") + model_.sortLabel() +
                                              QStringLiteral(" order"));
                            }}};
  ColumnSizing sizing_{model_, fitting_, active_};
  CellPlayback playback_{docId_, playbackHost()};
  SelectionActions picked_{model_,
                           cells_,
                           selectionMode_,
                           view_,
                           {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
                            .reload = [this] { return _load(); },
                            .loadRows = [this](QStringList ids) { return _loadRows(std::move(ids)); }}};
  ColumnOps ops_{model_,
                 cells_,
                 sizing_,
                 view_,
                 {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
                  .reload = [this] { return _load(); }}};
  RowSlide slide_{
      model_,
      cells_,
      active_,
      {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
       .loadRows = [this](QStringList ids) { return _loadRows(std::move(ids)); },
       .undoNotice = [this](const QString& text, TaskEditPtr entry,
                            const QString& taskId) { _undoToast(text, std::move(entry), taskId, true); }}};
  RowReorder reorder_{model_,
                      unfolds_,
                      {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
                       .reload = [this] { return _load(); },
                       .lockNotice = [this](const QString& text) { _orderLockToast(text); }}};
  ListActions actions_{model_,
                       cells_,
                       view_,
                       {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
                        .saveSettings = [this] { return model_.saveSettings(); }}};
  CellMedia media_{
      model_,
      cells_,
      playback_,
      view_,
      {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
       .rewrite =
           [this](QString taskId, QString key, std::function<QString(const QString&)> transform) {
             return _rewriteCell(std::move(taskId), std::move(key), std::move(transform));
           },
       .loaded = [this] { return model_.loaded(); },
       .reload = [this] { return _load(); }}};
  FieldEditors fields_{*this,
                       view_,
                       model_.rows(),
                       model_.columns(),
                       model_.writes(),
                       model_.amounts(),
                       model_.formats(),
                       model_.listView()};
  AddToTask add_{model_,
                 cells_,
                 ops_,
                 fields_,
                 view_,
                 {.keep = [this] { return std::shared_ptr<const void>(shared_from_this()); },
                  .editSchedule =
                      [this](TaskRow row, std::optional<DeadlineFocus> focus) {
                        return _editDeadline(std::move(row), focus);
                      }}};

  // The field editors' side of the list.
  bool listShown() const override { return _mounted; }
  void showColumn(const QString& key) override { ops_.show(key); }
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
