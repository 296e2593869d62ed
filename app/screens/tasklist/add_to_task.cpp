// The add-to-task sheet's side of the list.
#include "screens/tasklist/add_to_task.h"

#include <algorithm>

#include "base/service_resets.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "tasks/schedule.h"
#include "tasks/task_media.h"

namespace {

const QString kAddTitle = QStringLiteral("title");
const QString kReminder = QStringLiteral("reminder");
const QString kRepeat = QStringLiteral("repeat");
const QString kNotes = QStringLiteral("notes");

// The constant exists for its initializer, which registers the reset at program start; its value
// is not read.
[[maybe_unused]] const bool joinedAddMoreResets =
    ServiceResets::join("add-to-task More", [] { AddToTask::moreOpen = false; });

}  // namespace

AddToTask::AddToTask(TaskListModel& model, CellEditors& cells, ColumnOps& columns, FieldEditors& fields,
                     const TaskListView& view, Steps steps)
    : model_(model),
      cells_(cells),
      columns_(columns),
      fields_(fields),
      view_(view),
      steps_(std::move(steps)) {}

// Works out the whole sheet from the row and the current columns and changes nothing. The main
// groups come first; hidden built-in columns and the tiles for new columns go under More.
AddSheet AddToTask::sheetFor(const TaskRow& row) const {
  // A column that does not exist counts as not shown.
  const auto shown = [&](const QString& key) {
    const ColDef* col = model_.columns().byKey(key);
    return col && col->shown;
  };
  const std::optional<QString> blocker = fields_.scheduleBlocker(row);
  const auto builtIn = [&](const QString& key) {
    AddSheetTile tile;
    tile.key = key;
    const ColDef* col = model_.columns().byKey(key);
    tile.title = col ? model_.columns().displayName(*col) : key;
    tile.icon = column_dialogs::colKindIcon(key, col ? col->type : QStringLiteral("text"));
    tile.done = !row.fields.value(key).trimmed().isEmpty();
    tile.tooltip = builtInDescription(key);
    // The tile stays in the sheet but muted, with the reason in place of its description.
    if ((key == kReminder || key == kRepeat) && blocker) {
      tile.muted = true;
      tile.tooltip = *blocker;
    }
    return tile;
  };
  // The first media column in column order stands for all files: it gives the files tile its name
  // and its done mark.
  const auto media = std::ranges::find_if(
      model_.columns().all(), [](const ColDef& col) { return task_media::isMediaType(col.type); });

  AddSheet sheet;
  // Only the first line of the title, so "Buy milk\n2 litres" is headed "Buy milk".
  sheet.titleLine = row.fields.value(kAddTitle).trimmed().section(u'\n', 0, 0);
  AddSheetGroup plan{QStringLiteral("Plan"), QStringLiteral("When, progress, importance"), {}};
  for (const char* key : {"deadline", "status", "priority"})
    plan.tiles.push_back(builtIn(QString::fromLatin1(key)));
  // Shown here only while their columns are visible; the loop over hidden columns further down
  // puts them under More otherwise, so neither appears twice.
  for (const QString& key : {kReminder, kRepeat})
    if (shown(key)) plan.tiles.push_back(builtIn(key));
  sheet.groups.push_back(plan);

  AddSheetGroup details{QStringLiteral("Details"), QStringLiteral("Size, place, files"), {}};
  details.tiles.push_back(builtIn(QStringLiteral("effort")));
  details.tiles.push_back(builtIn(QStringLiteral("location")));
  AddSheetTile files;
  // Keys with a leading colon name an action for apply to carry out, while the other tiles carry a
  // column's key.
  files.key = QStringLiteral(":files");
  files.title = media != model_.columns().all().end() ? model_.columns().displayName(*media)
                                                      : QStringLiteral("Attachments");
  files.icon = column_dialogs::colKindIcon(QString(), QStringLiteral("files"));
  files.tooltip = QStringLiteral("Files, photos, PDFs and voice recordings");
  // Counts the parsed entries instead of testing for blank text, so a stored value without entries
  // is not marked done.
  files.done = media != model_.columns().all().end() &&
               !TaskCellMedia::parse(row.fields.value(media->key)).entries.isEmpty();
  details.tiles.push_back(files);
  if (shown(kNotes)) details.tiles.push_back(builtIn(kNotes));
  sheet.groups.push_back(details);

  AddSheetGroup yours{QStringLiteral("Your columns"), QStringLiteral("Made for this list"), {}};
  for (const ColDef& col : model_.columns().all()) {
    // Hidden custom columns are listed too, as the test is on custom and not on shown. Media
    // columns are left out because the files tile covers them.
    if (!col.custom || task_media::isMediaType(col.type)) continue;
    AddSheetTile tile;
    tile.key = col.key;
    tile.title = model_.columns().displayName(col);
    tile.tooltip = tile.title;
    tile.icon = column_dialogs::colKindIcon(col.key, col.type);
    tile.done = !row.fields.value(col.key).trimmed().isEmpty();
    yours.tiles.push_back(tile);
  }
  if (!yours.tiles.isEmpty()) sheet.groups.push_back(yours);

  AddSheetGroup dates{QStringLiteral("Dates & reminders"), QStringLiteral("Alerts and repeats"), {}};
  QStringList hiddenNames;
  // Gathers the names for the caption along with the tiles. Notes adds its name here, but its tile
  // goes into a Details group of its own.
  for (const QString& key : {kReminder, kRepeat, kNotes}) {
    const ColDef* col = model_.columns().byKey(key);
    if (!col || col->shown) continue;
    hiddenNames.push_back(model_.columns().displayName(*col));
    if (key != kNotes) dates.tiles.push_back(builtIn(key));
  }
  if (!dates.tiles.isEmpty()) sheet.more.push_back(dates);
  if (!shown(kNotes) && model_.columns().byKey(kNotes))
    sheet.more.push_back(
        {QStringLiteral("Details"), QStringLiteral("More about this task"), {builtIn(kNotes)}});
  AddSheetGroup create{QStringLiteral("Create new"), QStringLiteral("A new column, filled in here"), {}};
  // Titles and tooltips are read as UTF-8 because some hold a dash or an ellipsis; the keys and
  // types are plain ASCII.
  const auto createTile = [&](const char* key, const char* title, const char* tooltip, const char* type) {
    AddSheetTile tile;
    tile.key = QString::fromLatin1(key);
    tile.title = QString::fromUtf8(title);
    tile.tooltip = QString::fromUtf8(tooltip);
    tile.icon = column_dialogs::colKindIcon(QString(), QString::fromLatin1(type));
    create.tiles.push_back(tile);
  };
  createTile(":new-text", "Text", "A new text column: owner, phone, link…", "text");
  createTile(":accounting", "Accounting",
             "A new amount column with a running total — cells can do math like 10+1", "number");
  createTile(":new-count", "Count", "A new column for a plain number — no symbol, no total", "count");
  sheet.more.push_back(create);
  hiddenNames.push_back(QStringLiteral("new columns"));
  // With nothing hidden the caption is just "new columns", otherwise the hidden names come before
  // it.
  sheet.moreCaption = hiddenNames.join(QStringLiteral(", "));
  return sheet;
}

QCoro::Task<> AddToTask::open(TaskRow row, std::function<std::optional<QPointF>()> origin) {
  // Lives in the coroutine's frame, so what keep() returned is held over each wait until the
  // function ends.
  const auto keep = steps_.keep();
  const TaskRow task = row;
  const auto from = origin;
  if (model_.viewOnly() || !view_.askAddToTask) co_return;
  // Open cell editors hand in their text first, and the row is then read again by id, so that the
  // sheet is built from the flushed values. The passed row serves only if the list no longer has
  // it.
  cells_.flush();
  if (!model_.open()) co_return;
  const TaskRow* current = model_.rows().byId(task.id);
  const TaskRow now = current ? *current : task;
  auto asked = view_.askAddToTask(sheetFor(now), from);
  const std::optional<QString> key = co_await asked;
  // No key means that the sheet was closed without a choice.
  if (!key || !model_.open()) co_return;
  QStringList shownBefore;
  for (const ColDef& col : model_.columns().all())
    if (col.shown) shownBefore.push_back(col.key);
  // Read again after the sheet closes: a field changed while it was open would otherwise look to
  // revealAdded like something added by this choice.
  const TaskRow* before = model_.rows().byId(now.id);
  const QHash<QString, QString> fieldsBefore = before ? before->fields : now.fields;
  co_await apply(before ? *before : now, *key);
  if (model_.open()) revealAdded(now.id, shownBefore, fieldsBefore);
}

// Sends the chosen key to its editor. The fixed keys are tested before the number and count
// formats, and whatever is left gets the plain value prompt.
QCoro::Task<> AddToTask::apply(TaskRow row, QString key) {
  const auto keep = steps_.keep();
  const TaskRow task = row;
  const QString chosen = key;
  if (chosen == u":accounting") {
    co_await fields_.enterAmount(task, std::nullopt);
  } else if (chosen == u":new-text") {
    co_await addNewColumn(task, QStringLiteral("text"));
  } else if (chosen == u":new-count") {
    co_await addNewColumn(task, QStringLiteral("count"));
  } else if (chosen == kReminder || chosen == kRepeat) {
    // A task without a schedule is asked for its date first, whichever tile was chosen. With one,
    // repeat opens at the repeat part and reminder at the reminders.
    const DeadlineFocus focus = !TaskSchedule::fromFields(task.fields) ? DeadlineFocus::when
                                : chosen == kRepeat                    ? DeadlineFocus::repeat
                                                                       : DeadlineFocus::reminders;
    co_await steps_.editSchedule(task, focus);
    if (!model_.open()) co_return;
    const TaskRow* after = model_.rows().byId(task.id);
    // Judged by the row as it is after the dialog, so a hidden column is not brought up for a
    // value that is still blank.
    if (!(after ? *after : task).fields.value(chosen).trimmed().isEmpty()) columns_.show(chosen);
  } else if (chosen == u":files") {
    co_await addFiles(task);
  } else if (chosen == u"deadline") {
    const bool applied = co_await steps_.editSchedule(task, std::nullopt);
    const TaskRow* after = model_.open() ? model_.rows().byId(task.id) : nullptr;
    // Needs applied as well, since a task that already had a deadline would otherwise bring up the
    // column even when the dialog was cancelled.
    if (applied && after && !after->fields.value(chosen).trimmed().isEmpty()) columns_.show(chosen);
  } else if (chosen == u"location") {
    co_await fields_.pickLocation(task);
  } else if (chosen == u"priority") {
    co_await fields_.enterPriority(task);
  } else if (chosen == u"status" || chosen == u"effort") {
    co_await fields_.pickChoice(task, chosen);
  } else if (model_.formats().isNumber(chosen)) {
    co_await fields_.enterAmount(task, chosen);
  } else if (model_.formats().isCount(chosen)) {
    co_await fields_.enterCount(task, chosen);
  } else {
    co_await fields_.promptValue(task, chosen);
  }
}

// Creates a column, asks for this task's value in it, and takes the column away again if the cell
// stays blank, so that a cancelled prompt leaves no empty column behind.
QCoro::Task<> AddToTask::addNewColumn(TaskRow row, QString type) {
  const auto keep = steps_.keep();
  const TaskRow task = row;
  const QString kind = type;
  const qsizetype before = model_.columns().all().size();
  const std::optional<QString> key = co_await columns_.create(kind);
  if (!key || key->isEmpty() || !model_.open()) co_return;
  // The newest history entry is taken as the creation only if the number of columns grew. It has
  // to be fetched now, before entering the value can add an entry of its own.
  const TaskEditPtr created = model_.columns().all().size() > before && model_.history().canUndo()
                                  ? model_.history().newest()
                                  : nullptr;
  if (const TaskRow* current = model_.rows().byId(task.id)) {
    if (kind == u"count")
      co_await fields_.enterCount(*current, *key);
    else
      co_await fields_.promptValue(*current, *key);
  }
  if (!model_.open()) co_return;
  const TaskRow* after = model_.rows().byId(task.id);
  const ColDef* col = model_.columns().byKey(*key);
  // A row that vanished meanwhile counts as blank. Without a creation entry the column is left in
  // place.
  if (created && col && (!after || after->fields.value(*key).trimmed().isEmpty()))
    co_await columns_.drop(*col, created);
}

// Opens the media window on the task's files cell and afterwards puts the columns back as they
// were if nothing was added. A column made here is dropped, and one that was only hidden is hidden
// again.
QCoro::Task<> AddToTask::addFiles(TaskRow row) {
  const auto keep = steps_.keep();
  const TaskRow task = row;
  const auto media = std::ranges::find_if(
      model_.columns().all(), [](const ColDef& col) { return task_media::isMediaType(col.type); });
  // Both facts are copied out before the first wait, because create may change the column list
  // that the iterator points into.
  const bool existed = media != model_.columns().all().end();
  const bool wasShown = existed && media->shown;
  const qsizetype before = model_.columns().all().size();
  const std::optional<QString> key = co_await columns_.create(QStringLiteral("files"));
  if (!key || key->isEmpty() || !model_.open()) co_return;
  // Stays null when a media column was there beforehand, so an existing column cannot be dropped
  // below.
  const TaskEditPtr created = !existed && model_.columns().all().size() > before && model_.history().canUndo()
                                  ? model_.history().newest()
                                  : nullptr;
  if (model_.rows().byId(task.id) && view_.showMediaWindow) {
    auto window = view_.showMediaWindow(task.id, *key);
    co_await window;
  }
  if (!model_.open()) co_return;
  // While a recording into this cell is reported, the column stays although the cell may still be
  // empty.
  if (view_.recordingInto && view_.recordingInto(task.id, *key)) co_return;
  const TaskRow* after = model_.rows().byId(task.id);
  if (after && !TaskCellMedia::parse(after->fields.value(*key)).entries.isEmpty()) co_return;
  const ColDef* col = model_.columns().byKey(*key);
  if (!col) co_return;
  if (created)
    co_await columns_.drop(*col, created);
  else if (existed && !wasShown && col->shown)
    columns_.toggle(*key);
}

// Brings one cell into view after apply: the first visible column, in column order, whose value
// differs from the snapshot, or failing that the first column that became visible. If status and
// effort both changed, only the one further forward is revealed.
void AddToTask::revealAdded(const QString& taskId, const QStringList& shownBefore,
                            const QHash<QString, QString>& fieldsBefore) {
  const TaskRow* task = model_.rows().byId(taskId);
  if (!task) return;
  std::optional<QString> target;
  for (const ColDef& col : model_.columns().all()) {
    if (!col.shown || col.key == kAddTitle) continue;
    // A key missing from either side reads as an empty string, so a field going from absent to
    // empty is no change.
    if (task->fields.value(col.key) != fieldsBefore.value(col.key)) {
      target = col.key;
      break;
    }
  }
  if (!target) {
    for (const ColDef& col : model_.columns().all()) {
      if (col.shown && !shownBefore.contains(col.key)) {
        target = col.key;
        break;
      }
    }
  }
  // The last argument is true when the target was not visible before the choice was applied.
  if (target) columns_.reveal(taskId, {*target}, !shownBefore.contains(*target));
}
