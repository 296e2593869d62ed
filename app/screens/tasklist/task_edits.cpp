/*
 * Writes go through the model, and their results reach the screen in two ways: setFields updates
 * the shown cells and rows itself, while the other steps read the written rows again through the
 * loads. The coroutine steps first take a hold from steps_.keep(), so the list outlives their
 * waits. A wait can still end after the list was closed, so steps that go on to the active row or
 * a dialog's result test model_.open() again. Pending cell edits are flushed before a step reads
 * or changes the tasks, which keeps typed text from being passed over.
 */
#include "screens/tasklist/task_edits.h"

#include <algorithm>

#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "screens/tasklist/task_notices.h"
#include "tasks/calendar_link.h"

namespace {

// The parameters are taken by value so they live in the coroutine's frame, whatever becomes of the
// notice's lambda. The raw pointer is used only after the lock succeeds, and the hold lasts until
// the undo ends.
QCoro::Task<> undoFromNoticeIfKept(std::weak_ptr<const void> list, TaskEdits* edits, TaskEditPtr entry,
                                   bool follow, QString taskId) {
  if (const auto keep = list.lock()) co_await edits->undoFromNotice(entry, follow, taskId);
}

}  // namespace

TaskEdits::TaskEdits(TaskListModel& model, CellEditors& cells, ActiveRow& active, TaskLoads& loads,
                     const TaskListView& view, Steps steps)
    : model_(model), cells_(cells), active_(active), loads_(loads), view_(view), steps_(std::move(steps)) {}

void TaskEdits::setField(const TaskRow& row, const QString& key, const QString& value) {
  setFields(row, {{key, value}});
}

void TaskEdits::setFields(const TaskRow& row, const FieldList& values) {
  // Copied before the write, so the lookups below don't depend on what row refers to afterwards.
  const QString id = row.id;
  const std::optional<TaskWrites::FieldsWritten> written = model_.writes().setFields(row, values);
  if (!written) return;
  // The cells show the values the write reports back, not the ones passed in.
  for (const auto& [key, value] : written->values) cells_.show(id, key, value);
  const TaskRow* now = model_.rows().byId(id);
  // With the row known before and after, only that row is refreshed; otherwise the whole list is
  // rebuilt.
  if (written->before && now)
    model_.rowsChanged({id}, model_.widthsMayChange(*written->before, *now));
  else
    model_.rebuild();
}

QCoro::Task<> TaskEdits::rewriteCell(QString taskId, QString key,
                                     std::function<QString(const QString&)> transform) {
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return;
  cells_.flush();
  const bool changed = co_await model_.writes().rewrite(taskId, key, std::move(transform));
  if (!changed || !model_.open()) co_return;
  auto reading = loads_.loadRows({taskId});
  co_await reading;
}

QCoro::Task<> TaskEdits::undo() {
  const auto keep = steps_.keep();
  if (!model_.history().canUndo()) co_return;
  // A pending cell edit becomes the newest entry, and so the one undone.
  cells_.flush();
  const TaskEditPtr entry = model_.history().takeUndo();
  if (!entry) co_return;
  co_await entry->undo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

QCoro::Task<> TaskEdits::redo() {
  const auto keep = steps_.keep();
  if (!model_.history().canRedo()) co_return;
  cells_.flush();
  const TaskEditPtr entry = model_.history().takeRedo();
  // The flush can add a new entry, so a redo that was there before it is looked for again.
  if (!entry) co_return;
  co_await entry->redo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

QCoro::Task<> TaskEdits::reloadAfter(TaskEditPtr entry) {
  // An entry that names no rows has the whole list loaded.
  if (entry->rows.isEmpty()) {
    co_await loads_.load();
  } else {
    auto reading = loads_.loadRows(entry->rows);
    co_await reading;
  }
}

void TaskEdits::undoNotice(const QString& text, TaskEditPtr entry, const QString& taskId, bool follow) {
  if (!model_.open()) return;
  TaskNotice shown;
  shown.text = text;
  shown.actionLabel = QStringLiteral("Undo");
  shown.aboveBottomBar = !model_.viewOnly();
  // The notice holds no hold on the list: its action does nothing once the list went.
  shown.action = [list = std::weak_ptr<const void>(steps_.keep()), this, entry, follow, taskId] {
    return undoFromNoticeIfKept(list, this, entry, follow, taskId);
  };
  task_notices::show(view_, shown);
}

// The newest entry goes through undo(); an older one is taken out of the history and undone by
// itself, leaving the newer ones in place.
QCoro::Task<> TaskEdits::undoFromNotice(TaskEditPtr entry, bool follow, QString taskId) {
  const auto keep = steps_.keep();
  if (!model_.open()) co_return;
  // Unset without follow, -1 when the row was not shown, else its index. A row that goes from 5,
  // or from -1, to 2 is revealed; one that stays at 2 is not.
  std::optional<qsizetype> before;
  if (follow) {
    model_.rows().deriveOpen();
    const auto it = std::ranges::find(model_.rows().open().shown, taskId, &TaskRow::id);
    before = it == model_.rows().open().shown.end() ? -1 : qsizetype(it - model_.rows().open().shown.begin());
  }
  if (model_.history().newest() == entry) {
    co_await undo();
  } else {
    // An entry the history no longer holds is not undone from here.
    if (!model_.history().forget(entry)) co_return;
    cells_.flush();
    co_await entry->undo();
    auto reloading = reloadAfter(entry);
    co_await reloading;
  }
  if (!model_.open()) co_return;
  if (view_.endOfFrame) co_await view_.endOfFrame();
  // The list may have closed while the frame was awaited.
  if (!model_.open()) co_return;
  model_.rows().deriveOpen();
  const QList<TaskRow>& shown = model_.rows().open().shown;
  const auto at = std::ranges::find(shown, taskId, &TaskRow::id);
  if (at == shown.end()) co_return;
  active_.set(taskId);
  // A row the undo moved is scrolled to.
  if (before && *before != qsizetype(at - shown.begin()) && view_.revealRow) view_.revealRow(taskId);
}

QCoro::Task<> TaskEdits::add() {
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return;
  cells_.flush();
  const std::optional<QString> anchor = active_.addAnchor();
  const std::optional<RowPlace> place = model_.writes().placeAfter(anchor);
  const QString id = co_await model_.writes().add(place);
  // A folded parent would hide the new sub-task.
  if (place && place->sub) model_.folds().unfold(place->parent);
  // Under a column sort the new row's place would follow its values; the pin ties it to the
  // anchor.
  if (model_.sort().byColumn()) model_.pins().pin(id, anchor);
  // Set before the load, since the title cell built from the loaded rows looks for it.
  justAdded_ = id;
  auto reading = loads_.loadRows({id});
  co_await reading;
  if (!model_.open()) co_return;
  active_.set(id);
  // The undo entry is made from the row as loaded, so it can only follow the load.
  if (const TaskRow* row = model_.rows().byId(id)) model_.writes().recordAdd(*row);
}

QCoro::Task<bool> TaskEdits::editSchedule(TaskRow row, std::optional<DeadlineFocus> focus) {
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return false;
  cells_.flush();
  if (!model_.open() || !view_.editSchedule) co_return false;
  // The caller's copy may be older than the flushed edits; the dialog starts from the current row.
  if (const TaskRow* current = model_.rows().byId(row.id)) row = *current;
  const QString docId = model_.docId();
  auto editing = view_.editSchedule(docId, row.fields, focus, !Repo::isDemoDoc(docId), row.id);
  const std::optional<DeadlineResult> result = co_await editing;
  if (!result || !model_.open()) co_return false;
  // Read from the local copy of the row, which still has the values from before the write.
  const bool linkedBefore = calendar_link::taskLinkEnabled(row.fields.value(QStringLiteral("gcalOn")),
                                                           model_.listView().calendarSync());
  setFields(row, result->fields);
  // The columns that show by their values (Notification, Repeat) show at once, as the next load shows them.
  if (model_.columns().showHeld(model_.rows().all())) model_.rebuild();
  if (!result->value(QStringLiteral("deadline")).trimmed().isEmpty())
    showUnlessHidden(QStringLiteral("deadline"));
  if (!result->value(QStringLiteral("location")).trimmed().isEmpty())
    showUnlessHidden(QStringLiteral("location"));
  const bool linkedAfter =
      calendar_link::taskLinkEnabled(result->gcalFlag(), model_.listView().calendarSync());
  // Testing both states means that switching the link off also starts a sync.
  if ((linkedBefore || linkedAfter) && view_.syncCalendar) view_.syncCalendar();
  co_return true;
}

void TaskEdits::showUnlessHidden(const QString& key) {
  if (model_.columns().showUnlessHidden(key)) model_.rebuild();
}
