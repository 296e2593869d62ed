#pragma once
// The parts of one open task list, composed over its model (TaskListModel, which owns the rows, the
// writes and the other parts of the list): the loads, the edits with their undo, completion, the typing
// in the cells and the view-side controllers (the cell editors, the unfolded cells, the active row, the
// sort pins' settle, selection mode, the column sizing, the cell playback, the cells' media and the
// actions on the whole list). Held shared: a step that waits keeps the parts alive.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>

#include "screens/tasklist/active_row.h"
#include "screens/tasklist/add_drop_tab.h"
#include "screens/tasklist/add_to_task.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_media.h"
#include "screens/tasklist/cell_playback.h"
#include "screens/tasklist/cell_typing.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/column_ops.h"
#include "screens/tasklist/column_sizing.h"
#include "screens/tasklist/list_actions.h"
#include "screens/tasklist/list_field_host.h"
#include "screens/tasklist/model/field_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/pin_settle.h"
#include "screens/tasklist/row_reorder.h"
#include "screens/tasklist/row_slide.h"
#include "screens/tasklist/selection_actions.h"
#include "screens/tasklist/selection_mode.h"
#include "screens/tasklist/task_completion.h"
#include "screens/tasklist/task_edits.h"
#include "screens/tasklist/task_list_view.h"
#include "screens/tasklist/task_loads.h"
#include "screens/tasklist/task_notices.h"
#include "tasks/task_store.h"

class TaskListParts : public std::enable_shared_from_this<TaskListParts> {
 public:
  // Made with std::make_shared: steps that wait keep the parts alive.
  TaskListParts(QString docId, std::shared_ptr<TaskStore> store, TaskListView view = {});
  ~TaskListParts();
  TaskListParts(const TaskListParts&) = delete;
  TaskListParts& operator=(const TaskListParts&) = delete;

  // Registers the document-update listener and starts the deferred first load.
  void start();
  // Saves the settings and disposes the cells; nothing touches the parts after it.
  void dispose();
  bool mounted() const { return model_.open(); }
  const TaskListView& view() const { return view_; }
  const QString& docId() const { return docId_; }
  // The column widths fitted to the rows and the text measures behind them.
  ColumnFitting& fitting() { return fitting_; }
  const ColumnFitting& fitting() const { return fitting_; }
  // The model of the list and the parts it owns: the rows, the columns with their formats and amounts,
  // the sort and its pins, the folds, the selection, the list view, the writes and their history.
  TaskListModel& model() { return model_; }
  const TaskListModel& model() const { return model_; }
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

  // Loading the list and its rows, and the changes from elsewhere.
  TaskLoads& loads() { return loads_; }
  const TaskLoads& loads() const { return loads_; }
  // Field sets, rewrites, undo and redo, adding a task and the schedule.
  TaskEdits& edits() { return edits_; }
  const TaskEdits& edits() const { return edits_; }
  // Checking tasks off and back on.
  TaskCompletion& completion() { return completion_; }
  // Typing in the cells, and the row kept lit while an action of its cells runs.
  CellTyping& typing() { return typing_; }
  // The row the row-add drop's tab shows beside.
  AddDropTab& dropTab() { return dropTab_; }
  const AddDropTab& dropTab() const { return dropTab_; }

 private:
  CellPlayback::Host playbackHost();
  std::shared_ptr<const void> keep() { return shared_from_this(); }

  QString docId_;
  std::shared_ptr<TaskStore> store_;
  TaskListView view_;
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
                              task_notices::order(view_, QStringLiteral("Moved into the ") +
                                                             model_.sortLabel() + QStringLiteral(" order"));
                            }}};
  ColumnSizing sizing_{model_, fitting_, active_};
  TaskLoads loads_{
      model_,  cells_, unfolds_,
      active_, view_,  {.keep = [this] { return keep(); }, .addFirst = [this] { return edits_.add(); }}};
  TaskEdits edits_{model_, cells_, active_, loads_, view_, {.keep = [this] { return keep(); }}};
  TaskCompletion completion_{model_, cells_, loads_, edits_, view_, [this] { return keep(); }};
  CellTyping typing_{model_, cells_, unfolds_, active_, [this] { return keep(); }};
  AddDropTab dropTab_{model_, active_};
  CellPlayback playback_{docId_, playbackHost()};
  SelectionActions picked_{model_,
                           cells_,
                           selectionMode_,
                           view_,
                           {.keep = [this] { return keep(); },
                            .reload = [this] { return loads_.load(); },
                            .loadRows = [this](QStringList ids) { return loads_.loadRows(std::move(ids)); }}};
  ColumnOps ops_{model_,
                 cells_,
                 sizing_,
                 view_,
                 {.keep = [this] { return keep(); }, .reload = [this] { return loads_.load(); }}};
  RowSlide slide_{model_,
                  cells_,
                  active_,
                  {.keep = [this] { return keep(); },
                   .loadRows = [this](QStringList ids) { return loads_.loadRows(std::move(ids)); },
                   .undoNotice =
                       [this](const QString& text, TaskEditPtr entry, const QString& taskId) {
                         edits_.undoNotice(text, std::move(entry), taskId, true);
                       }}};
  RowReorder reorder_{model_,
                      unfolds_,
                      {.keep = [this] { return keep(); },
                       .reload = [this] { return loads_.load(); },
                       .lockNotice = [this](const QString& text) { task_notices::order(view_, text); }}};
  ListActions actions_{
      model_,
      cells_,
      view_,
      {.keep = [this] { return keep(); }, .saveSettings = [this] { return model_.saveSettings(); }}};
  CellMedia media_{
      model_,
      cells_,
      playback_,
      view_,
      {.keep = [this] { return keep(); },
       .rewrite =
           [this](QString taskId, QString key, std::function<QString(const QString&)> transform) {
             return edits_.rewriteCell(std::move(taskId), std::move(key), std::move(transform));
           },
       .loaded = [this] { return model_.loaded(); },
       .reload = [this] { return loads_.load(); }}};
  ListFieldHost fieldHost_{model_, cells_, ops_, edits_, [this] { return keep(); }};
  FieldEditors fields_{fieldHost_,       view_,
                       model_.rows(),    model_.columns(),
                       model_.writes(),  model_.amounts(),
                       model_.formats(), model_.listView()};
  AddToTask add_{model_,
                 cells_,
                 ops_,
                 fields_,
                 view_,
                 {.keep = [this] { return keep(); },
                  .editSchedule =
                      [this](TaskRow row, std::optional<DeadlineFocus> focus) {
                        return edits_.editSchedule(std::move(row), focus);
                      }}};
};
