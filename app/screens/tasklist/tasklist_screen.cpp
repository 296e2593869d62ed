// Loading a task list: rows and columns through the repository, the order
// and parent repairs written back, the column definitions rebuilt from the
// list settings and the per-account and per-device preferences, the cells'
// controllers kept or let go as rows are taken; rows read again and
// taken in place; and the list settings written back.
#include "screens/tasklist/tasklist_screen.h"

#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "platform/kv_io.h"

namespace {

using stored_json::Object;
using stored_json::Value;

const QString kParentLink = QStringLiteral("sp");
const QString kText = QStringLiteral("text");

// The row with every field emptied: what a row that is not there measures and shows.
TaskRow emptied(const TaskRow& row) {
  TaskRow out = row;
  for (QString& value : out.fields) value.clear();
  return out;
}

// Values of the expected kind; anything else reads as absent.
const double* numberOf(const Value* value) { return value ? value->asNumber() : nullptr; }

Object parseObject(const QString& text) {
  const std::optional<Value> parsed = stored_json::parse(text);
  const Object* object = parsed ? parsed->asObject() : nullptr;
  return object ? *object : Object{};
}

QString lineSpacingKey(const QString& docId) { return QStringLiteral("qen:ls:") + docId; }

std::optional<double> readDecimal(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const double value = text->trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

bool manualLess(const TaskRow& a, const TaskRow& b) {
  return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
}

QStringList sortedIds(const QSet<QString>& ids) {
  QStringList out = ids.values();
  std::ranges::sort(out);
  return out;
}

}  // namespace

TaskListScreenState::TaskListScreenState(QString docId, std::shared_ptr<TaskStore> store, TaskListView view)
    : docId_(std::move(docId)), store_(std::move(store)), view_(std::move(view)) {}

TaskListScreenState::~TaskListScreenState() = default;

void TaskListScreenState::initState() {
  docUpdates_ = store_->listenListChanges(docId_, [this] { _onDocUpdates(); });
  uncaught::launch(_deferredInitialLoad());
  uncaught::launch([](std::shared_ptr<TaskListScreenState> self) -> QCoro::Task<> {
    co_await self->endOfFrame();
    if (self->_mounted) self->playback_.reclaim();
  }(shared_from_this()));
}

void TaskListScreenState::dispose() {
  if (!_mounted) return;
  docUpdates_ = {};
  uncaught::launch(_saveSettings());
  cells_.writeUnsaved();
  playback_.handOver();
  cells_.dispose();
  pinSettle_.cancel();
  active_.stop();
  // The settings written above hold a fold not yet saved.
  _foldSaveTimer.stop();
  model_.dispose();
  _mounted = false;
}

void TaskListScreenState::notice(const TaskNotice& notice) const {
  if (view_.showNotice) view_.showNotice(notice);
}

QCoro::Task<> TaskListScreenState::endOfFrame() const {
  if (view_.endOfFrame) co_await view_.endOfFrame();
}

// ---- column tests ----

std::optional<QDateTime> TaskListScreenState::created(const QString& taskId) {
  // 2000-01-01 to 2100-01-01 UTC, in microseconds.
  constexpr qint64 kFirst = 946684800000000;
  constexpr qint64 kLast = 4102444800000000;
  bool ok = false;
  const qint64 micros = taskId.toLongLong(&ok);
  if (!ok || micros < kFirst || micros > kLast) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

// ---- loading ----

QCoro::Task<> TaskListScreenState::_load() {
  _updatesWaiting = false;
  ReadTaskList read = co_await model_.read();
  if (!_mounted) co_return;
  QList<TaskRow> rows = std::move(read.rows);

  // The repairs change orders and sub-task links only: what the load found held still holds.
  _reconcile(read.columnNames, rows, read.settings, &read.held);
  // The rows by id, for what is kept from before the load; a first load of a list keeps nothing.
  QHash<QString, const TaskRow*> byId;
  if (!cells_.empty() || unfolds_.any() || model_.folds().any()) {
    byId.reserve(rows.size());
    for (const TaskRow& row : rows) byId.insert(row.id, &row);
  }
  // Controllers made so far stay while they hold what the row now stores, and the one typed in stays
  // with its text; the others go once the table has taken the new rows, so that no cell is left on a
  // freed controller whose address a new one could take.
  const auto retired = cells_.takeStale(byId);
  const auto gone = [&](const QString& id) { return !byId.contains(id); };
  unfolds_.forgetIf(gone);
  model_.folds().forgetIf(gone);

  model_.rows().replace(std::move(rows));
  _loaded = true;
  model_.rebuild();
  _loadRev.set(_loadRev.value() + 1);
  cells_.releaseRetired();
  if (!model_.rows().findQuery().isEmpty()) cells_.applyFindMarks();
}

QCoro::Task<> TaskListScreenState::_loadRows(QStringList ids) {
  const auto keep = shared_from_this();
  ids.removeDuplicates();
  const QList<TaskRow> fresh = co_await store_->loadTasksOf(docId_, ids);
  if (!_mounted) co_return;
  // Rows read one by one would leave a change that waits unseen.
  if (!_loaded || _updatesWaiting) {
    co_await _load();
    co_return;
  }
  QHash<QString, const TaskRow*> byId;
  for (const TaskRow& row : fresh) byId.insert(row.id, &row);
  QList<TaskRow> rows = model_.rows().all();
  bool placed = false;  // a row came, went, moved or changed its sub-task mark or link
  bool refit = false;
  bool held = false;  // a column that shows by its values may turn on or off
  for (const QString& id : ids) {
    const TaskRow* now = byId.value(id);
    const auto it = std::ranges::find(rows, id, &TaskRow::id);
    if (!now && it == rows.end()) continue;
    const TaskRow before = it != rows.end() ? *it : emptied(*now);
    const TaskRow after = now ? *now : emptied(before);
    refit = refit || model_.widthsMayChange(before, after);
    held = held || std::ranges::any_of(model_.columns().all(), [&](const ColDef& col) {
             return col.autoShow && !col.userShown &&
                    before.fields.value(col.key).trimmed().isEmpty() !=
                        after.fields.value(col.key).trimmed().isEmpty();
           });
    const bool same = now && it != rows.end() && before.order == after.order;
    placed = placed || !same || TaskRows::isSub(before) != TaskRows::isSub(after) ||
             before.fields.value(kParentLink) != after.fields.value(kParentLink);
    if (same) {
      *it = after;
      continue;
    }
    if (it != rows.end()) rows.erase(it);
    if (now) rows.insert(std::ranges::upper_bound(rows, after, manualLess) - rows.begin(), after);
  }
  // Orders and sub-task links are repaired over the rows as a whole load repairs them.
  QSet<QString> repaired;
  if (placed) {
    auto repairing = model_.rows().repair(rows);
    repaired = co_await repairing;
  }
  if (!_mounted) co_return;

  QHash<QString, const TaskRow*> kept;
  for (const QString& id : ids)
    if (const auto it = std::ranges::find(rows, id, &TaskRow::id); it != rows.end()) kept.insert(id, &*it);
  cells_.retireStale(ids, kept);
  for (const QString& id : ids) {
    if (kept.contains(id)) continue;
    unfolds_.forgetIf([&](const QString& taskId) { return taskId == id; });
    model_.folds().forget(id);
  }
  model_.rows().replace(std::move(rows));
  model_.rowsChanged(ids + repaired.values(), refit);
  // A column shown or hidden changes the table's columns.
  if (held && model_.columns().showHeld(model_.rows().all())) model_.rebuild();
}

void TaskListScreenState::_reconcile(const QStringList& columnNames, const QList<TaskRow>& rows,
                                     const QString& settingsText, const QSet<QString>* held) {
  const Object settings = parseObject(settingsText);
  const auto setting = [&](QStringView key) { return stored_json::memberOf(settings, key); };
  const std::optional<Object> prefs = store_->tasklistViewPrefs(docId_);
  const auto pref = [&](QStringView key) { return prefs ? stored_json::memberOf(*prefs, key) : nullptr; };
  model_.sort().read(prefs ? &*prefs : nullptr, settings);

  const std::optional<double> deviceSpacing = readDecimal(KV::get(lineSpacingKey(docId_)));
  if (deviceSpacing) {
    model_.listView().setLineSpacing(*deviceSpacing);
  } else if (const double* spacing = numberOf(pref(u"ls"))) {
    model_.listView().setLineSpacing(*spacing);
  } else if (const double* legacy = numberOf(setting(u"lineSpacing"))) {
    model_.listView().setLineSpacing(*legacy);
  } else {
    model_.listView().setLineSpacing(8);
  }
  if (!deviceSpacing)
    KV::set(lineSpacingKey(docId_), stored_json::numberPointZero(model_.listView().lineSpacing()));

  if (!prefs) store_->setTasklistViewPrefs(docId_, model_.sort().prefs());

  model_.listView().readSwitches(settings);

  if (!_loaded) {
    model_.folds().read(stored_json::stringItems(setting(u"collapsed")),
                        stored_json::stringItems(setting(u"collapsedDone")));
  }

  model_.formats().read(settings);

  const Object widths = parseObject(KV::get(ColumnSizing::widthsKey(docId_)).value_or(QString()));
  model_.columns().reconcile(columnNames, rows, settings, widths, held);
}

QCoro::Task<> TaskListScreenState::_saveSettings() {
  // A view-only list is never written; before the first load the state holds
  // only defaults, which would wipe the stored settings.
  if (!_loaded || store_->isViewOnly(docId_)) co_return;
  store_->setTasklistViewPrefs(docId_, model_.sort().prefs());

  stored_json::Writer out;
  out.beginObject();
  out.key(u"visibility").beginObject();
  for (const ColDef& col : model_.columns().all()) {
    if (col.userShown) {
      out.key(col.key).boolean(*col.userShown);
    } else if (!col.autoShow) {
      out.key(col.key).boolean(col.shown);
    }
  }
  out.endObject();
  out.key(u"labels").beginObject();
  for (const ColDef& col : model_.columns().all()) {
    if (TaskColumns::ownLabel(col)) out.key(col.key).string(col.label);
  }
  out.endObject();
  out.key(u"order").beginArray();
  for (const ColDef& col : model_.columns().all()) out.string(col.key);
  out.endArray();
  out.key(u"showCompleted").boolean(model_.listView().storedShowCompleted());
  out.key(u"showCompletedDate").boolean(model_.listView().showCompletedDate());
  out.key(u"gcalSync").boolean(model_.listView().calendarSync());
  out.key(u"collapsed").beginArray();
  for (const QString& id : sortedIds(model_.folds().of(false))) {
    if (id != _dragFolded) out.string(id);
  }
  out.endArray();
  out.key(u"collapsedDone").beginArray();
  for (const QString& id : sortedIds(model_.folds().of(true))) out.string(id);
  out.endArray();
  // A dropped column keeps its type and format here, so that adding it back brings its values back as
  // they were (an amount stays an amount).
  const QHash<QString, QString>& formatTypes = model_.formats().types();
  const QHash<QString, QString>& formatSymbols = model_.formats().symbols();
  const QHash<QString, int>& formatDecimals = model_.formats().decimals();
  QSet<QString> listed;
  for (const ColDef& col : model_.columns().all()) listed.insert(col.key);
  const auto dropped = [&](const QHash<QString, QString>& map, const QString& key) {
    return !listed.contains(key) && map.contains(key);
  };
  QStringList droppedNumbers;
  for (const QString& key : sortedIds(QSet<QString>(formatTypes.keyBegin(), formatTypes.keyEnd())))
    if (dropped(formatTypes, key) && formatTypes.value(key) == u"number") droppedNumbers.push_back(key);
  out.key(u"colTypes").beginObject();
  for (const ColDef& col : model_.columns().all()) {
    if (col.type != kText) out.key(col.key).string(col.type);
  }
  for (const QString& key : sortedIds(QSet<QString>(formatTypes.keyBegin(), formatTypes.keyEnd())))
    if (dropped(formatTypes, key) && formatTypes.value(key) != kText)
      out.key(key).string(formatTypes.value(key));
  out.endObject();
  out.key(u"colSymbols").beginObject();
  for (const ColDef& col : model_.columns().all()) {
    const QString symbol = formatSymbols.value(col.key);
    if (col.type == u"number" && !symbol.isEmpty()) out.key(col.key).string(symbol);
  }
  for (const QString& key : droppedNumbers)
    if (!formatSymbols.value(key).isEmpty()) out.key(key).string(formatSymbols.value(key));
  out.endObject();
  out.key(u"colDecimals").beginObject();
  for (const ColDef& col : model_.columns().all()) {
    if (col.type == u"number") out.key(col.key).integer(formatDecimals.value(col.key, 2));
  }
  for (const QString& key : droppedNumbers) out.key(key).integer(formatDecimals.value(key, 2));
  out.endObject();
  out.endObject();
  co_await store_->taskSetListSettings(docId_, out.text());
}

QCoro::Task<> TaskListScreenState::_deferredInitialLoad() {
  const auto keep = shared_from_this();
  co_await endOfFrame();
  if (!_mounted) co_return;
  co_await _load();
  if (!_mounted) co_return;
  if (view_.entranceReady) view_.entranceReady();
  const bool justCreated = view_.takeJustCreated && view_.takeJustCreated();
  if (justCreated && model_.rows().all().isEmpty() && !store_->isViewOnly(docId_))
    uncaught::launch(_addRow());
}

void TaskListScreenState::_onDocUpdates() {
  if (!_loaded || !_mounted) return;
  if (view_.followConversion && view_.followConversion()) return;
  // A cell being typed in keeps its text through the reload; the rest of the change is taken in.
  if (view_.textFieldFocused && view_.textFieldFocused() && !active_.editLocked()) {
    _updatesWaiting = true;
    return;
  }
  uncaught::launch([](std::shared_ptr<TaskListScreenState> self) -> QCoro::Task<> {
    self->cells_.flush();
    co_await self->_load();
  }(shared_from_this()));
}
