// The model of one task list: its parts, its read, and its settings read and written.
#include "screens/tasklist/model/task_list_model.h"

#include <algorithm>
#include <cmath>

#include "platform/kv_io.h"
#include "tasks/schedule.h"
#include "tasks/task_media.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// Values of the expected kind; anything else reads as absent.
const double* numberValue(const Value* value) { return value ? value->asNumber() : nullptr; }

// Text that does not parse, or parses to something other than an object, gives an empty object, so
// that every setting in it reads as absent.
Object parseObject(const QString& text) {
  const std::optional<Value> parsed = stored_json::parse(text);
  const Object* object = parsed ? parsed->asObject() : nullptr;
  return object ? *object : Object{};
}

// Blanks around the number are allowed. Qt also parses "inf" and "nan" as numbers, hence the
// finite check: a spacing of that kind must not reach the layout.
std::optional<double> readDecimal(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const double value = text->trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

QStringList sortedIds(const QSet<QString>& ids) {
  QStringList out = ids.values();
  std::ranges::sort(out);
  return out;
}

}  // namespace

// amounts_ is built from rows_.all(), and members are initialised in the order the class declares
// them, so rows_ has to stay declared before amounts_.
TaskListModel::TaskListModel(QString docId, std::shared_ptr<TaskStore> store, const LiveCellTexts& cells)
    : docId_(std::move(docId)), store_(std::move(store)), amounts_(rows_.all(), cells, &TaskRows::isSub) {}

// Each part is awaited in turn. The repair works on out.rows, not on the rows the model holds, so
// the table shows its old rows until the caller passes the result to take().
QCoro::Task<ReadTaskList> TaskListModel::read() {
  ReadTaskList out;
  out.columnNames = co_await store_->taskColumns(docId_);
  LoadedTaskRows loaded = co_await store_->loadTaskRows(docId_);
  out.rows = std::move(loaded.rows);
  out.held = std::move(loaded.held);
  auto repairing = rows_.repair(out.rows);
  co_await repairing;
  out.settings = co_await store_->taskListSettings(docId_);
  co_return out;
}

void TaskListModel::reconcile(const QStringList& columnNames, const QList<TaskRow>& rows,
                              const QString& settingsText, const QSet<QString>* held) {
  const Object settings = parseObject(settingsText);
  const auto setting = [&](QStringView key) { return stored_json::memberOf(settings, key); };
  const std::optional<Object> prefs = store_->tasklistViewPrefs(docId_);
  const auto pref = [&](QStringView key) { return prefs ? stored_json::memberOf(*prefs, key) : nullptr; };
  // Must run before the preferences are stored below, since sort_.prefs() is what gets written
  // when this device has none yet.
  sort_.read(prefs ? &*prefs : nullptr, settings);

  const std::optional<double> deviceSpacing = readDecimal(KV::get(ListViewSettings::spacingKey(docId_)));
  if (deviceSpacing) {
    // The first source found wins: this device's own key, then "ls" in its preferences, then
    // "lineSpacing" in the list's settings, then 8. With no device key and an "ls" of 12, 12 is
    // set here and written under the device key below, so the next call stops at the first branch.
    listView_.setLineSpacing(*deviceSpacing);
  } else if (const double* spacing = numberValue(pref(u"ls"))) {
    listView_.setLineSpacing(*spacing);
  } else if (const double* legacy = numberValue(setting(u"lineSpacing"))) {
    listView_.setLineSpacing(*legacy);
  } else {
    listView_.setLineSpacing(8);
  }
  if (!deviceSpacing)
    KV::set(ListViewSettings::spacingKey(docId_), stored_json::numberPointZero(listView_.lineSpacing()));

  // Only when the device had no preferences: the sort just read from the settings becomes its own
  // from now on.
  if (!prefs) store_->setTasklistViewPrefs(docId_, sort_.prefs());

  listView_.readSwitches(settings);

  // read() adds to the folds already held, so reading again after the first load would fold tasks
  // the user has unfolded since.
  if (!loaded_) {
    folds_.read(stored_json::stringItems(setting(u"collapsed")),
                stored_json::stringItems(setting(u"collapsedDone")));
  }

  // Comes before the columns are built, because they take their types from these formats.
  formats_.read(settings);

  const Object widths = parseObject(KV::get(TaskColumns::widthsKey(docId_)).value_or(QString()));
  columns_.reconcile(columnNames, rows, settings, widths, held);
}

// Stores the sort among the device's preferences, then writes the whole settings object anew from
// the parts the model holds. What is not written here is not in the new text.
QCoro::Task<> TaskListModel::saveSettings() {
  // A view-only list is never written; before the first load the model holds
  // only defaults, which would wipe the stored settings.
  if (!loaded_ || store_->isViewOnly(docId_)) co_return;
  store_->setTasklistViewPrefs(docId_, sort_.prefs());

  stored_json::Writer out;
  out.beginObject();
  out.key(u"visibility").beginObject();
  for (const ColDef& col : columns_.all()) {
    // A choice by the user is stored as it is. A column with autoShow and no such choice is left
    // out, so that the values in the rows go on deciding whether it shows. For the others the
    // present state is stored.
    if (col.userShown) {
      out.key(col.key).boolean(*col.userShown);
    } else if (!col.autoShow) {
      out.key(col.key).boolean(col.shown);
    }
  }
  out.endObject();
  out.key(u"labels").beginObject();
  for (const ColDef& col : columns_.all()) {
    if (TaskColumns::ownLabel(col)) out.key(col.key).string(col.label);
  }
  out.endObject();
  out.key(u"order").beginArray();
  // Hidden columns are listed too, so that one keeps its place for when it is shown again.
  for (const ColDef& col : columns_.all()) out.string(col.key);
  out.endArray();
  out.key(u"showCompleted").boolean(listView_.storedShowCompleted());
  out.key(u"showCompletedDate").boolean(listView_.showCompletedDate());
  out.key(u"gcalSync").boolean(listView_.calendarSync());
  out.key(u"collapsed").beginArray();
  for (const QString& id : folds_.stored(false)) out.string(id);
  out.endArray();
  out.key(u"collapsedDone").beginArray();
  for (const QString& id : folds_.stored(true)) out.string(id);
  out.endArray();
  // A dropped column keeps its type and format here, so that adding it back brings its values back as
  // they were (an amount stays an amount).
  const QHash<QString, QString>& formatTypes = formats_.types();
  const QHash<QString, QString>& formatSymbols = formats_.symbols();
  const QHash<QString, int>& formatDecimals = formats_.decimals();
  QSet<QString> listed;
  for (const ColDef& col : columns_.all()) listed.insert(col.key);
  // True for a key the formats still know but no present column has.
  const auto dropped = [&](const QHash<QString, QString>& map, const QString& key) {
    return !listed.contains(key) && map.contains(key);
  };
  // Gathered once, since both the symbols and the decimals below are kept for dropped number
  // columns only.
  QStringList droppedNumbers;
  for (const QString& key : sortedIds(QSet<QString>(formatTypes.keyBegin(), formatTypes.keyEnd())))
    if (dropped(formatTypes, key) && formatTypes.value(key) == u"number") droppedNumbers.push_back(key);
  out.key(u"colTypes").beginObject();
  for (const ColDef& col : columns_.all()) {
    // Text columns are not listed, neither here nor among the dropped ones.
    if (col.type != u"text") out.key(col.key).string(col.type);
  }
  for (const QString& key : sortedIds(QSet<QString>(formatTypes.keyBegin(), formatTypes.keyEnd())))
    if (dropped(formatTypes, key) && formatTypes.value(key) != u"text")
      out.key(key).string(formatTypes.value(key));
  out.endObject();
  out.key(u"colSymbols").beginObject();
  for (const ColDef& col : columns_.all()) {
    const QString symbol = formatSymbols.value(col.key);
    if (col.type == u"number" && !symbol.isEmpty()) out.key(col.key).string(symbol);
  }
  for (const QString& key : droppedNumbers)
    if (!formatSymbols.value(key).isEmpty()) out.key(key).string(formatSymbols.value(key));
  out.endObject();
  out.key(u"colDecimals").beginObject();
  for (const ColDef& col : columns_.all()) {
    // Written for every number column, with 2 where the formats hold no count for it.
    if (col.type == u"number") out.key(col.key).integer(formatDecimals.value(col.key, 2));
  }
  for (const QString& key : droppedNumbers) out.key(key).integer(formatDecimals.value(key, 2));
  out.endObject();
  out.endObject();
  co_await store_->taskSetListSettings(docId_, out.text());
}

// labelOf falls back to the key when the column is gone, so "that column" is reached only when the
// text it returns is empty.
QString TaskListModel::sortLabel() const {
  if (!sort_.column()) return sort_.mode();
  const QString label = columns_.labelOf(sort_.column()->key);
  return label.isEmpty() ? QStringLiteral("that column") : u'"' + label + u'"';
}

// Compares the two rows column by column and stops at the first shown, fitted column whose cell
// may differ. Under find any change answers true, since an edit can make a row match or stop
// matching.
bool TaskListModel::widthsMayChange(const TaskRow& before, const TaskRow& after) const {
  // Find measures the matching rows only, and a hidden completed section measures none of its rows.
  if (!rows_.findQuery().isEmpty() || (!listView_.showCompleted() && before.completed != after.completed))
    return true;
  const auto differs = [&](const QString& key) {
    return before.fields.value(key) != after.fields.value(key);
  };
  // The schedule's three cells show what these fields make of it; the schedule cell marks an open
  // task whose occurrences overlap.
  static const QStringList kScheduleFields = {"deadline", "allDay",   "dur", "repeat", "rstart", "rexc",
                                              "rdone",    "reminder", "tz",  "gkind",  "gcalOn"};
  const bool scheduleChanged = std::ranges::any_of(kScheduleFields, differs);
  for (const ColDef& col : columns_.all()) {
    // These columns never call for a new fit here: a change of the title alone, or of a column
    // with a width set by the user, answers false.
    if (!col.shown || col.userWidth || col.key == u"title" || col.key == u"created" ||
        task_media::isMediaType(col.type))
      continue;
    if (col.key == u"deadline" || col.key == u"reminder" || col.key == u"repeat") {
      // A change of "dur" alone leaves the text under "deadline" as it was, yet counts for any of
      // these three columns when shown.
      if (scheduleChanged) return true;
      // Completing or reopening a task changes no schedule field, but it can add or remove the
      // overlap mark, so a task with a schedule on either side counts.
      if (col.key == u"deadline" && before.completed != after.completed &&
          (TaskSchedule::fromFields(before.fields) || TaskSchedule::fromFields(after.fields)))
        return true;
    } else if (differs(col.key)) {
      return true;
    }
  }
  return false;
}
