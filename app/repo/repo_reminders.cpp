// What the notification centre and calendar sync ask of the repository: the
// coming reminder triggers of every live task list, which lists still count,
// and their small shared state in the per-user overlay.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "bridge/packed_task_rows.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/content_reads.h"
#include "repo/demo.h"
#include "repo/repo_calendar.h"
#include "repo/repo_internal.h"
#include "tasks/schedule.h"
#include "tasks/task_fields.h"

namespace {

using stored_json::Object;
using stored_json::Value;

using doc_kinds::kFolder;
using doc_kinds::kTaskList;

// The notification log keeps this many entries.
constexpr qsizetype kMaxLoggedEntries = 150;
constexpr qint64 kMsPerMinute = 60000;
constexpr int kMinutesPerDay = 1440;

// ---- trigger texts ----

QString leadTime(int minutes) {
  // The largest unit that divides the lead time evenly is used: 2880 gives "2d", 120 gives "2h",
  // and 90 gives "90m" because neither 1440 nor 60 divides it. Zero would give "0d", but
  // readNextTask calls this only for minutes above 0.
  if (minutes % kMinutesPerDay == 0) return QString::number(minutes / kMinutesPerDay) + u'd';
  if (minutes % 60 == 0) return QString::number(minutes / 60) + u'h';
  return QString::number(minutes) + u'm';
}

QString dayLabel(const QDate& date) {
  return schedule::shortWeekdayName(date.dayOfWeek()) + u' ' + QString::number(date.day()) + u' ' +
         schedule::shortMonthName(date.month());
}

// ---- notification state ----

qint64 msOf(const Value& value) {
  const double* number = value.asNumber();
  // A value that is no number counts as time 0, the same as a missing mark in notifSyncState.
  if (!number || std::isnan(*number)) return 0;
  // The bounds sit just inside the qint64 range; casting a double outside that range is undefined
  // behaviour.
  return qint64(std::clamp(std::trunc(*number), -9.2e18, 9.2e18));
}

// A list item or an object key as an id: numbers become their text.
QString idText(const Value& value) {
  if (const QString* text = value.asString()) return *text;
  if (const double* number = value.asNumber()) return stored_json::number(*number);
  if (const bool* flag = value.asBool()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
  return QStringLiteral("null");
}

// The decoded form of the overlay entry "n". An id may stand in both read and unread; neither mark
// removes the other, and notifSyncState compares their times to decide.
struct StoredNotif {
  QHash<QString, qint64> read;
  QHash<QString, qint64> unread;
  QSet<QString> cleared;
  Object entries;
};

// "r" and "u": id → time, or a plain list of ids at time 1.
QHash<QString, qint64> readTimes(const Value* value) {
  QHash<QString, qint64> out;
  if (!value) return out;
  if (const Object* times = value->asObject()) {
    for (const auto& [id, time] : *times) out.insert(id, msOf(time));
  } else if (const stored_json::Array* ids = value->asArray()) {
    // A plain list carries no times. 1 beats the 0 of a missing mark, so a listed id counts as
    // read, yet loses to a real clock time set later.
    for (const Value& id : *ids) out.insert(idText(id), 1);
  }
  return out;
}

StoredNotif storedNotif() {
  StoredNotif out;
  // A missing or malformed entry yields an empty state. The four parts are checked separately, so
  // one of the wrong shape is dropped without losing the others.
  const Value* stored = Repo::_ovValue(doc_kinds::kSettingsEntry, u"n");
  if (!stored || !stored->asObject()) return out;
  out.read = readTimes(stored->member(u"r"));
  out.unread = readTimes(stored->member(u"u"));
  if (const Value* cleared = stored->member(u"c"); cleared && cleared->asArray()) {
    for (const Value& id : *cleared->asArray()) out.cleared.insert(idText(id));
  }
  if (const Value* entries = stored->member(u"e"); entries && entries->asObject())
    out.entries = *entries->asObject();
  return out;
}

Value timesValue(const QHash<QString, qint64>& times) {
  // QHash has no fixed iteration order; sorting the ids makes equal states produce the same stored
  // value.
  QStringList ids = times.keys();
  std::ranges::sort(ids);
  Object out;
  for (const QString& id : ids) out.emplace_back(id, Value(double(times.value(id))));
  return Value(std::move(out));
}

// Replaces the whole "n" entry, so the caller must pass everything that is to be kept, as
// notifSyncAdd does by starting from storedNotif.
void writeNotif(const StoredNotif& state) {
  QStringList cleared = state.cleared.values();
  std::ranges::sort(cleared);
  stored_json::Array clearedList;
  for (const QString& id : cleared) clearedList.emplace_back(id);
  Object entries = state.entries;
  // Entries are stored in id order whatever order the caller used; the newest-first order in
  // notifSyncPrune serves only to choose which ones to cut.
  std::ranges::stable_sort(entries, {}, &stored_json::Member::first);
  Object n{{QStringLiteral("r"), timesValue(state.read)},
           {QStringLiteral("u"), timesValue(state.unread)},
           {QStringLiteral("c"), Value(std::move(clearedList))},
           {QStringLiteral("e"), Value(std::move(entries))}};
  Repo::_setOv(doc_kinds::kSettingsEntry, QStringLiteral("n"), Value(std::move(n)));
}

// The minute number that ends an entry id; none when the last segment is no integer.
std::optional<qint64> minuteOf(const QString& id) {
  bool ok = false;
  // "a/b/29000000" yields 29000000. Without a slash lastIndexOf gives -1, so the text is read from
  // 0 and the whole id must be a number.
  const qint64 minute = id.mid(id.lastIndexOf(u'/') + 1).toLongLong(&ok);
  return ok ? std::optional(minute) : std::nullopt;
}

// Whether a minute number, in ms, reaches a cutoff; synced ids may carry any 64-bit number.
bool minuteReaches(qint64 minute, qint64 cutoffMs) {
  qint64 ms = 0;
  // When the product does not fit in 64 bits, the sign alone settles it: a huge positive minute
  // lies past the cutoff, a huge negative one before it.
  if (__builtin_mul_overflow(minute, kMsPerMinute, &ms)) return minute > 0;
  return ms >= cutoffMs;
}

}  // namespace

// ---- which lists count ----

std::function<bool(const QString&)> Repo::_inactiveTest() {
  return _inactiveTest(content_reads::docPlaces());
}

std::function<bool(const QString&)> Repo::_inactiveTest(const QList<content_reads::DocPlace>& places) {
  auto parents = std::make_shared<QHash<QString, QStringList>>();
  for (const content_reads::DocPlace& folder : places) {
    if (folder.kind != kFolder) continue;
    for (const QString& child : folder.children) {
      if (child != folder.id) (*parents)[child].push_back(folder.id);
    }
  }
  auto known = std::make_shared<QHash<QString, bool>>();
  auto visiting = std::make_shared<QSet<QString>>();
  auto test = std::make_shared<std::function<bool(const QString&)>>();
  *test = [parents, known, visiting, weak = std::weak_ptr(test)](const QString& id) {
    if (const auto it = known->constFind(id); it != known->cend()) return *it;
    // A document being evaluated counts as active, which ends folder cycles.
    if (visiting->contains(id)) return false;
    bool inactive = qen::isTrashed(id) || qen::isArchived(id);
    if (!inactive) {
      const QStringList folders = parents->value(id);
      visiting->insert(id);
      const auto self = weak.lock();
      inactive =
          !folders.isEmpty() && std::ranges::all_of(folders, [&](const QString& f) { return (*self)(f); });
      visiting->remove(id);
    }
    known->insert(id, inactive);
    return inactive;
  };
  return [test](const QString& id) { return (*test)(id); };
}

QSet<QString> Repo::_demoDocIds() {
  const QString folder = demo::loadDemoFolderId().value_or(QString());
  if (folder.isEmpty() || !qen::docExists(folder)) return {};
  const QStringList children = qen::folderChildren(folder);
  // Only the direct children of the demo folder are taken; documents nested deeper are not in the
  // set.
  return QSet<QString>(children.cbegin(), children.cend());
}

std::function<std::optional<bool>(const QString&)> Repo::listGoneTest() {
  // Before the repository is ready the answer is "unknown" for every id, so an id not loaded yet
  // is not mistaken for a deleted list. This is decided when the test is made; a test made too
  // early keeps saying unknown.
  if (!ready.value()) return [](const QString&) { return std::optional<bool>(); };
  return [inactive = _inactiveTest()](const QString& id) -> std::optional<bool> {
    // Tombstones are asked first, so a deleted id counts as gone even while its document still
    // exists. An id with neither tombstone nor document stays unknown.
    if (_state._tombs.contains(id)) return true;
    if (qen::docExists(id)) return inactive(id);
    return std::nullopt;
  };
}

std::function<std::optional<bool>(const QString&)> Repo::calendarListGoneTest() {
  return [gone = listGoneTest()](const QString& id) -> std::optional<bool> {
    const std::optional<bool> answer = gone(id);
    // An empty optional also differs from false, so both "gone" and "unknown" are passed on as
    // they are; only a list known to be live gets the further checks.
    if (answer != false) return answer;
    return _state._demoSandboxIds.contains(id) || qen::docKind(id) != kTaskList;
  };
}

// ---- reminder triggers ----

namespace {

// What a trigger needs of a task: its schedule (TaskSchedule::read) and title.
const QStringList kTriggerFields = {QStringLiteral("deadline"), QStringLiteral("allDay"),
                                    QStringLiteral("dur"),      QStringLiteral("repeat"),
                                    QStringLiteral("rstart"),   QStringLiteral("rexc"),
                                    QStringLiteral("reminder"), task_fields::kTitle};
// A task's row: its id, "1" when done, the mask of stored fields, the fields.
const qsizetype kTriggerStride = 3 + kTriggerFields.size();
const qsizetype kDeadlineField = kTriggerFields.indexOf(u"deadline");
const qsizetype kRepeatField = kTriggerFields.indexOf(u"repeat");
const qsizetype kReminderField = kTriggerFields.indexOf(u"reminder");

// The settings entry of the lists' trigger rows: one line "id digest rows"
// each, the digest of the stored bytes in hex and the rows as a JSON array of
// texts. It holds the record's first part, the entries under it with ":2",
// ":3", ... the others; a build that reads the first alone reads the other
// lists again.
const QString kListTriggersKey = QStringLiteral("qen:listTriggers");
// The record it took over from, which named the lists without any.
const QString kUnscheduledKey = QStringLiteral("qen:unscheduledLists");

QString triggerPartKey(int part) {
  return part == 0 ? kListTriggersKey : kListTriggersKey + u':' + QString::number(part + 1);
}

// A power of two, so that a list's part moves only when the record doubles or halves.
int triggerPartCount(qsizetype chars) {
  int parts = 1;
  while (chars > qsizetype(parts) * Repo::kTriggerPartChars) parts *= 2;
  return parts;
}

// Where the part of a list comes from does not matter to the reader, which reads every part: a list
// put in another part by another build is read all the same.
int triggerPartOf(const QString& id, int parts) { return int(qHash(id, 0) % size_t(parts)); }

// Adds the entries of one part's text, keeping any read from an earlier part.
void readTriggerPart(const QString& stored, QHash<QString, Repo::ListTriggers>& out) {
  for (qsizetype at = 0; at < stored.size();) {
    const qsizetype end = [&] {
      const qsizetype found = stored.indexOf(u'\n', at);
      return found < 0 ? stored.size() : found;
    }();
    const QStringView line = QStringView(stored).mid(at, end - at);
    const qsizetype space = line.indexOf(u' ');
    const qsizetype second = space > 0 ? line.indexOf(u' ', space + 1) : -1;
    bool ok = false;
    const quint64 digest = second > 0 ? line.mid(space + 1, second - space - 1).toULongLong(&ok, 16) : 0;
    QString id = ok ? line.first(space).toString() : QString();
    if (ok && !out.contains(id))
      out.insert(std::move(id),
                 Repo::ListTriggers{digest, stored, at + second + 1, line.size() - second - 1});
    at = end + 1;
  }
}

// The first part, then the others up to the first one missing.
QHash<QString, Repo::ListTriggers> readListTriggers() {
  QHash<QString, Repo::ListTriggers> out;
  readTriggerPart(KV::get(kListTriggersKey).value_or(QString()), out);
  for (int part = 1;; ++part) {
    const std::optional<QString> stored = KV::get(triggerPartKey(part));
    if (!stored) break;
    readTriggerPart(*stored, out);
  }
  return out;
}

// The rows of a stored entry as rowsText writes them, when no text in it has an escape: each text is what
// stands between its quotes. None for any other form.
std::optional<QStringList> plainRows(QStringView text) {
  if (text.size() < 2 || text.front() != u'[' || text.back() != u']' || text.contains(u'\\'))
    return std::nullopt;
  const QStringView inner = text.sliced(1, text.size() - 2);
  QStringList rows;
  rows.reserve(inner.count(u'"') / 2);
  for (qsizetype at = 0; at < inner.size();) {
    if (inner[at] != u'"') return std::nullopt;
    const qsizetype end = inner.indexOf(u'"', at + 1);
    if (end < 0) return std::nullopt;
    rows.push_back(inner.sliced(at + 1, end - at - 1).toString());
    at = end + 1;
    if (at == inner.size()) break;
    if (inner[at] != u',' || at + 1 == inner.size()) return std::nullopt;
    ++at;
  }
  if (rows.size() % kTriggerStride != 0) return std::nullopt;
  return rows;
}

// The rows of a stored entry; none when it is not whole rows of texts.
std::optional<QStringList> parseRows(QStringView text) {
  if (std::optional<QStringList> plain = plainRows(text)) return plain;
  const std::optional<Value> parsed = stored_json::parse(text);
  const stored_json::Array* items = parsed ? parsed->asArray() : nullptr;
  if (!items || qsizetype(items->size()) % kTriggerStride != 0) return std::nullopt;
  QStringList rows;
  rows.reserve(qsizetype(items->size()));
  for (const Value& item : *items) {
    const QString* value = item.asString();
    if (!value) return std::nullopt;
    rows.push_back(*value);
  }
  return rows;
}

constexpr qint64 kMsPerDay = 86'400'000;
// How far a deadline's zone, or the local clock, moves its time from the UTC
// day of its date: zone designators reach 99 hours.
constexpr qint64 kZoneReachMs = 5 * kMsPerDay;

// The UTC start of the date that a "deadline" begins with (its first ten
// characters, YYYY-MM-DD); none for any other form.
std::optional<qint64> deadlineDayMs(QStringView deadline) {
  const QStringView text = deadline.trimmed();
  if (text.size() < 10 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
  if (text.size() > 10 && text[10] != u'T' && text[10] != u' ') return std::nullopt;
  bool yearOk = false, monthOk = false, dayOk = false;
  const QDate date(text.first(4).toInt(&yearOk), text.mid(5, 2).toInt(&monthOk),
                   text.mid(8, 2).toInt(&dayOk));
  if (!yearOk || !monthOk || !dayOk || !date.isValid()) return std::nullopt;
  return date.startOfDay(Qt::UTC).toMSecsSinceEpoch();
}

// Whether a task that does not repeat has all its triggers outside the span:
// they lie on its deadline's day (a time, or 9:00 and midnight when all-day),
// moved back by its reminders' lead times.
bool oneOffOutside(QStringView deadline, const std::optional<QString>& reminder, const TriggerSpan& span) {
  const std::optional<qint64> dayMs = deadlineDayMs(deadline);
  if (!dayMs) return false;
  qint64 earliestLead = 0;
  qint64 latestLead = 0;
  for (const ReminderSpec& spec : schedule::parseReminders(reminder)) {
    earliestLead = std::max(earliestLead, qint64(spec.minutes));
    latestLead = std::min(latestLead, qint64(spec.minutes));
  }
  const qint64 firstMs = *dayMs - kZoneReachMs - earliestLead * kMsPerMinute;
  const qint64 lastMs = *dayMs + kMsPerDay + kZoneReachMs - latestLead * kMsPerMinute;
  return lastMs <= span.afterMs || firstMs > span.upToMs;
}

QString rowsText(const QStringList& rows) {
  QString out(u'[');
  for (const QString& value : rows) {
    if (out.size() > 1) out += u',';
    out += stored_json::quote(value);
  }
  out += u']';
  // Kept until the record is saved, or the first scan: no room to spare.
  out.squeeze();
  return out;
}

}  // namespace

void Repo::_noteListsLoaded() {
  // Ties each list's stored digest to its change stamp at this moment. It has to run before a
  // loaded list is edited; otherwise the stamp of the edited list would vouch for rows that belong
  // to the older bytes.
  _state._listsLoaded.clear();
  for (auto it = _state._startIndex.cbegin(); it != _state._startIndex.cend(); ++it) {
    if (qen::docKind(it.key()) == kTaskList)
      _state._listsLoaded.insert(it.key(), LoadedList{it->digest, qen::docChangeStamp(it.key())});
  }
  QHash<QString, ListTriggers> stored = readListTriggers();
  const qsizetype storedCount = stored.size();
  _state._listTriggers.clear();
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const auto loaded = _state._listsLoaded.constFind(it.key());
    // Rows are kept only if they were recorded for the very bytes now loaded; a differing digest
    // means the list was changed since.
    if (loaded != _state._listsLoaded.cend() && loaded->digest == it->digest)
      _state._listTriggers.insert(it.key(), std::move(*it));
  }
  // Fewer entries kept than read means some were outdated, so the next save drops them from the
  // settings too.
  _state._listTriggersChanged = _state._listTriggers.size() != storedCount;
}

std::optional<QStringList> Repo::_recordedTriggers(const QString& id) {
  const auto loaded = _state._listsLoaded.constFind(id);
  if (loaded == _state._listsLoaded.cend() || qen::docChangeStamp(id) != loaded->stamp) return std::nullopt;
  const auto recorded = _state._listTriggers.find(id);
  if (recorded == _state._listTriggers.end()) return std::nullopt;
  // Read from the text on each use: rows held for every list would cost several times its size.
  std::optional<QStringList> rows =
      parseRows(QStringView(recorded->stored).mid(recorded->from, recorded->size));
  // A damaged entry is read again from the list and recorded anew.
  if (!rows) _state._listTriggers.erase(recorded);
  return rows;
}

void Repo::_noteListScanned(const QString& id, const QString& stamp, const QStringList& rows) {
  const auto loaded = _state._listsLoaded.constFind(id);
  // Only rows read from the bytes the load took in say what those bytes hold.
  if (loaded == _state._listsLoaded.cend() || loaded->stamp != stamp) return;
  QString text = rowsText(rows);
  const auto recorded = _state._listTriggers.constFind(id);
  if (recorded != _state._listTriggers.cend() && recorded->digest == loaded->digest &&
      QStringView(recorded->stored).mid(recorded->from, recorded->size) == text)
    return;
  const qsizetype size = text.size();
  _state._listTriggers.insert(id, ListTriggers{loaded->digest, std::move(text), 0, size});
  _state._listTriggersChanged = true;
}

namespace {

// One line of the record: "id digest rows".
qsizetype triggerLineSize(const QString& id, const Repo::ListTriggers& entry) {
  return id.size() + 2 + QString::number(entry.digest, 16).size() + entry.size;
}

// Writes one part of the record, the lines of `ids`, and points their entries at the text the settings
// keep of it.
void saveTriggerPart(int part, const QStringList& ids) {
  QString text;
  qsizetype chars = 0;
  for (const QString& id : ids) chars += triggerLineSize(id, Repo::_state._listTriggers[id]) + 1;
  text.reserve(chars);
  QList<std::pair<qsizetype, qsizetype>> spans;
  spans.reserve(ids.size());
  for (const QString& id : ids) {
    const Repo::ListTriggers& entry = Repo::_state._listTriggers[id];
    if (!text.isEmpty()) text += u'\n';
    text += id + u' ' + QString::number(entry.digest, 16) + u' ';
    const qsizetype from = text.size();
    text += QStringView(entry.stored).mid(entry.from, entry.size);
    spans.push_back({from, text.size() - from});
  }
  // The settings keep this text for the session, and the entries read from it: no room to spare.
  text.squeeze();
  const QString key = triggerPartKey(part);
  KV::set(key, text);
  // Every entry is now a span of the text the settings keep (their own copy where it was already theirs),
  // and the texts of the lists scanned since are let go.
  const QString kept = KV::get(key).value_or(text);
  for (qsizetype i = 0; i < ids.size(); ++i) {
    Repo::ListTriggers& entry = Repo::_state._listTriggers[ids[i]];
    entry.stored = kept;
    entry.from = spans[i].first;
    entry.size = spans[i].second;
  }
}

// The ids of the record's lists in each of its parts, as many parts as its size needs.
QList<QStringList> triggerPartIds() {
  QStringList ids = Repo::_state._listTriggers.keys();
  std::ranges::sort(ids);
  qsizetype chars = 0;
  for (const QString& id : ids) chars += triggerLineSize(id, Repo::_state._listTriggers[id]) + 1;
  const int parts = triggerPartCount(chars);
  QList<QStringList> partIds(parts);
  for (const QString& id : ids) partIds[triggerPartOf(id, parts)].append(id);
  return partIds;
}

// Ends a save of the record in `parts` parts: the parts of a larger record before, and the record it took
// over from, go.
void endTriggerSave(int parts) {
  for (int part = parts; KV::get(triggerPartKey(part)); ++part) KV::remove(triggerPartKey(part));
  KV::remove(kUnscheduledKey);
}

}  // namespace

bool TriggerWalk::saveNextPart() {
  if (!saving_) {
    if (!Repo::_state._listTriggersChanged) return false;
    Repo::_state._listTriggersChanged = false;
    saving_ = true;
    partsSaved_ = 0;
  }
  // Made again for each part, so that each holds the entries as they are when it is saved.
  const QList<QStringList> partIds = triggerPartIds();
  if (partsSaved_ < partIds.size()) {
    saveTriggerPart(partsSaved_, partIds[partsSaved_]);
    ++partsSaved_;
    return true;
  }
  endTriggerSave(int(partIds.size()));
  saving_ = false;
  return false;
}

namespace {

// Only an open task with a deadline has a schedule that reads.
bool hasSchedule(bool completed, QStringView mask) {
  return !completed && kDeadlineField < mask.size() && mask[kDeadlineField] == u'1';
}

// Of a list's trigger rows, those of its open tasks with a deadline.
QStringList scheduledRowsOf(const QStringList& rows) {
  QStringList kept;
  for (qsizetype at = 0; at + kTriggerStride <= rows.size(); at += kTriggerStride) {
    if (hasSchedule(rows[at + 1] == u"1", rows[at + 2])) kept.append(rows.mid(at, kTriggerStride));
  }
  return kept;
}

}  // namespace

void Repo::_importKeepingTriggerRows(const QString& id, const QByteArray& bytes) {
  const QStringList rows = qen::docImportTaskRows(id, kTriggerFields.join(u'\n'), bytes);
  if (qen::docKind(id) != kTaskList) return;
  _state._importedTriggerRows.insert(id, {qen::docChangeStamp(id), rowsText(scheduledRowsOf(rows))});
}

QString Repo::_triggerFieldNames() { return kTriggerFields.join(u'\n'); }

QStringList Repo::_scheduledTriggerRows(const QByteArray& packed) {
  PackedTaskRows in(packed, kTriggerFields.size());
  QStringList kept;
  while (!in.atEnd()) {
    const PackedTaskRows::Head head = in.head();
    QStringList values(kTriggerFields.size());
    QString mask(kTriggerFields.size(), u'0');
    for (qsizetype n = 0; n < head.fields; ++n) {
      PackedTaskRows::Field field = in.field();
      // A name packed twice counts at its first place, as a row read from the list gives it.
      if (mask[field.place] == u'1') continue;
      mask[field.place] = u'1';
      values[field.place] = std::move(field.text);
    }
    if (!hasSchedule(head.completed, mask)) continue;
    kept << head.id << QStringLiteral("0") << mask << values;
  }
  return kept;
}

QString Repo::_triggerRowsText(const QStringList& rows) { return rowsText(rows); }

void Repo::_keepTriggerRows(const QString& id, QString text) {
  if (qen::docKind(id) != kTaskList) return;
  _state._importedTriggerRows.insert(id, {qen::docChangeStamp(id), std::move(text)});
}

std::optional<QStringList> Repo::_takeImportedTriggerRows(const QString& id, const QString& stamp) {
  auto found = _state._importedTriggerRows.find(id);
  if (found == _state._importedTriggerRows.end()) return std::nullopt;
  auto [keptStamp, text] = std::move(*found);
  _state._importedTriggerRows.erase(found);
  if (keptStamp != stamp) return std::nullopt;
  return parseRows(text);
}

namespace {

// The task lists among the documents, in the core's order of their ids.
QStringList taskListIds(const QList<content_reads::DocPlace>& places) {
  QStringList ids;
  for (const content_reads::DocPlace& place : places) {
    if (place.kind == kTaskList) ids.append(place.id);
  }
  return ids;
}

}  // namespace

TriggerWalk::TriggerWalk(QDateTime from, std::optional<QDateTime> to, std::optional<TriggerSpan> span)
    : from_(std::move(from)), to_(std::move(to)), span_(span), demo_(Repo::_demoDocIds()) {
  // Every document's kind and folders in one read of the core.
  const QList<content_reads::DocPlace> places = content_reads::docPlaces();
  lists_ = taskListIds(places);
  inactive_ = Repo::_inactiveTest(places);
}

std::optional<ReminderTrigger> TriggerWalk::next(const std::function<bool()>& yieldNow) {
  sliced_ = bool(yieldNow);
  while (pending_.isEmpty()) {
    if (!readNextTask()) return std::nullopt;
    if (pending_.isEmpty() && yieldNow && yieldNow()) return std::nullopt;
  }
  return pending_.takeFirst();
}

bool TriggerWalk::nextList() {
  if (!list_.isEmpty() && !listRecorded_) Repo::_noteListScanned(list_, listStamp_, scheduled_);
  list_.clear();
  while (listIndex_ < lists_.size()) {
    const QString& id = lists_[listIndex_++];
    if (qen::docKind(id) != kTaskList || inactive_(id) || demo_.contains(id) ||
        Repo::_state._demoSandboxIds.contains(id))
      continue;
    std::optional<QStringList> recorded = Repo::_recordedTriggers(id);
    // A list whose stored bytes hold no open scheduled task is not visited.
    if (recorded && recorded->isEmpty()) continue;
    list_ = id;
    listTitle_ = qen::docTitle(id);
    listStamp_ = qen::docChangeStamp(id);
    listRecorded_ = bool(recorded);
    scheduled_.clear();
    if (recorded) {
      tasks_ = std::move(*recorded);
    } else if (std::optional<QStringList> imported = Repo::_takeImportedTriggerRows(id, listStamp_)) {
      tasks_ = std::move(*imported);
    } else {
      // Only these have a schedule to read, and the record keeps no others.
      tasks_ = scheduledRowsOf(qen::taskRowsFields(id, kTriggerFields.join(u'\n')));
      ++Repo::_state._triggerListsRead;
    }
    taskIndex_ = 0;
    return true;
  }
  // The record's save, a part at a time in a walk in slices.
  while (saveNextPart()) {
    if (sliced_) return false;
  }
  ended_ = true;
  // Rows kept for lists this walk passed by are of no later use.
  Repo::_state._importedTriggerRows.clear();
  return false;
}

bool TriggerWalk::readNextTask() {
  while (taskIndex_ + kTriggerStride > tasks_.size()) {
    if (!nextList()) return false;
  }
  const qsizetype at = taskIndex_;
  taskIndex_ += kTriggerStride;
  const QString taskId = tasks_[at];
  if (tasks_[at + 1] == QLatin1String("1")) return true;
  const QString& mask = tasks_[at + 2];
  const auto stored = [&](qsizetype i) -> std::optional<QString> {
    if (i < 0 || i >= mask.size() || mask[i] != u'1') return std::nullopt;
    return tasks_[at + 3 + i];
  };
  // The record holds only tasks whose schedule reads, so one passed by here
  // is still recorded.
  if (span_ && listRecorded_ && stored(kRepeatField).value_or(QString()).isEmpty() &&
      oneOffOutside(stored(kDeadlineField).value_or(QString()), stored(kReminderField), *span_))
    return true;
  const QString list = list_;
  const auto schedule = TaskSchedule::read([&](const QString& key) {
    const qsizetype i = kTriggerFields.indexOf(key);
    return i < 0 ? qen::taskField(list, taskId, key) : stored(i);
  });
  ++Repo::_state._triggerSchedulesRead;
  if (!schedule) return true;
  if (!listRecorded_) scheduled_.append(tasks_.mid(at, kTriggerStride));
  const QString title = stored(kTriggerFields.indexOf(task_fields::kTitle)).value_or(QString());
  ReminderTrigger record;
  record.docId = list_;
  record.listTitle = listTitle_;
  record.taskId = taskId;
  record.name = title.trimmed().isEmpty() ? QStringLiteral("Task") : title;
  QList<int> reminders;
  for (const ReminderSpec& reminder : schedule->reminders) {
    if (!reminder.email) reminders.push_back(reminder.minutes);
  }
  const bool event = schedule->dur.value_or(0) >= 1;
  for (const QDateTime& start : schedule->notifyOccurrences(from_, to_)) {
    if (schedule->allDay) {
      record.body = QStringLiteral("All day · ") + dayLabel(start.date());
      record.kind = QStringLiteral("deadline");
      record.at = schedule::localDateTime(start.date(), 9);
      pending_.push_back(record);
      record.kind = QStringLiteral("reminder");
      for (const int minutes : reminders) {
        record.at = schedule::localDateTime(start.date()).addSecs(-qint64(minutes) * 60);
        pending_.push_back(record);
      }
      continue;
    }
    const QString now = event ? QStringLiteral("Starting now") : QStringLiteral("Due now");
    record.body = now;
    record.kind = QStringLiteral("deadline");
    record.at = start;
    pending_.push_back(record);
    record.kind = QStringLiteral("reminder");
    for (const int minutes : reminders) {
      record.at = start.addSecs(-qint64(minutes) * 60);
      record.body = minutes > 0 ? (event ? QStringLiteral("Starts") : QStringLiteral("Due")) +
                                      QStringLiteral(" in ") + leadTime(minutes)
                                : now;
      pending_.push_back(record);
    }
  }
  return true;
}

TriggerWalk Repo::_reminderTriggers(const QDateTime& from, const std::optional<QDateTime>& to,
                                    const std::optional<TriggerSpan>& span) {
  return TriggerWalk(from, to, span);
}

QList<ReminderTrigger> Repo::upcomingTriggers(const QDateTime& from, const QDateTime& to) {
  QList<ReminderTrigger> out;
  TriggerWalk walk =
      _reminderTriggers(from, to, TriggerSpan{from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()});
  while (std::optional<ReminderTrigger> record = walk.next()) {
    if (record->at > from && record->at <= to) out.push_back(std::move(*record));
  }
  std::ranges::stable_sort(out, {}, &ReminderTrigger::at);
  return out;
}

// ---- the notification horizon and state ----

NotifHorizon Repo::notifHorizon() {
  const QString text = stored_json::stringOr(Repo::_ovValue(doc_kinds::kSettingsEntry, u"nh"));
  // The stored form is a count followed by its unit, such as "14d". Anything else, including a
  // count of 0 or one too large for int, gives the default horizon.
  if (text.size() >= 2 && (text.back() == u'd' || text.back() == u'm')) {
    bool ok = false;
    const int count = text.first(text.size() - 1).toInt(&ok);
    if (ok && count > 0) return NotifHorizon{count, QString(text.back())};
  }
  return NotifHorizon{};
}

// Nothing is checked on writing: a count below 1 or a unit other than "d" or "m" is stored, but
// notifHorizon then answers with the default.
void Repo::setNotifHorizon(int count, const QString& unit) {
  _setOv(doc_kinds::kSettingsEntry, QStringLiteral("nh"), Value(QString::number(count) + unit));
}

NotifSyncState Repo::notifSyncState() {
  const StoredNotif stored = storedNotif();
  NotifSyncState out;
  out.cleared = stored.cleared;
  out.entries = stored.entries;
  for (const QHash<QString, qint64>* marks : {&stored.read, &stored.unread}) {
    for (auto it = marks->cbegin(); it != marks->cend(); ++it) {
      // The later mark wins and a missing one counts as 0: read at 200 and unread at 100 is read,
      // while equal times leave the id unread.
      if (stored.read.value(it.key()) > stored.unread.value(it.key())) out.read.insert(it.key());
    }
  }
  return out;
}

void Repo::notifSyncAdd(const NotifSyncChanges& changes) {
  StoredNotif state = storedNotif();
  Object added;
  for (const auto& [id, entry] : changes.logged) {
    // The first entry logged under an id stays, both against the stored ones and within the same
    // batch.
    if (!stored_json::memberOf(state.entries, id) && !stored_json::memberOf(added, id))
      added.emplace_back(id, entry);
  }
  if (changes.read.isEmpty() && changes.unread.isEmpty() && changes.cleared.isEmpty() && added.empty())
    return;
  // One time serves the whole batch, so an id passed as both read and unread gets equal marks and
  // ends up unread.
  const qint64 now = Clock::nowMs();
  for (const QString& id : changes.read) state.read.insert(id, now);
  for (const QString& id : changes.unread) state.unread.insert(id, now);
  for (const QString& id : changes.cleared) state.cleared.insert(id);
  for (auto& member : added) state.entries.push_back(std::move(member));
  writeNotif(state);
}

void Repo::notifSyncPrune(qint64 cutoffMs) {
  const auto survives = [cutoffMs](const QString& id) {
    const std::optional<qint64> minute = minuteOf(id);
    // An id that does not end in a minute number cannot be dated and outlives every cutoff.
    return !minute || minuteReaches(*minute, cutoffMs);
  };
  const StoredNotif stored = storedNotif();
  StoredNotif pruned;
  for (auto it = stored.read.cbegin(); it != stored.read.cend(); ++it) {
    if (survives(it.key())) pruned.read.insert(it.key(), it.value());
  }
  for (auto it = stored.unread.cbegin(); it != stored.unread.cend(); ++it) {
    if (survives(it.key())) pruned.unread.insert(it.key(), it.value());
  }
  for (const QString& id : stored.cleared) {
    if (survives(id)) pruned.cleared.insert(id);
  }
  for (const auto& member : stored.entries) {
    if (survives(member.first)) pruned.entries.push_back(member);
  }
  // Newest first, so that the cut below drops the oldest entries. Ids without a minute number sort
  // as minute 0, and equal minutes go by id, which makes the choice repeatable.
  std::ranges::stable_sort(pruned.entries, [](const stored_json::Member& a, const stored_json::Member& b) {
    const qint64 minuteA = minuteOf(a.first).value_or(0);
    const qint64 minuteB = minuteOf(b.first).value_or(0);
    return minuteA != minuteB ? minuteA > minuteB : a.first < b.first;
  });
  if (qsizetype(pruned.entries.size()) > kMaxLoggedEntries) pruned.entries.resize(kMaxLoggedEntries);
  // Pruning only removes, so equal sizes mean that nothing changed and the write can be skipped.
  if (pruned.read.size() == stored.read.size() && pruned.unread.size() == stored.unread.size() &&
      pruned.cleared.size() == stored.cleared.size() && pruned.entries.size() == stored.entries.size())
    return;
  writeNotif(pruned);
}

// ---- live lookups ----

std::optional<QSet<QString>> Repo::liveTaskIds(const QString& listId) {
  // No value means the list cannot be judged now; an empty set means it exists and has no tasks.
  // Callers must keep the two apart.
  if (!ready.value() || !qen::docExists(listId)) return std::nullopt;
  const QStringList ids = qen::taskIds(listId);
  return QSet<QString>(ids.cbegin(), ids.cend());
}

FieldList Repo::liveTaskSchedule(const QString& listId, const QString& taskId) {
  FieldList out;
  for (const char* key : {"deadline", "dur", "allDay", "repeat", "rstart", "rexc", "reminder"}) {
    const QString name = QString::fromLatin1(key);
    const QString value = qen::taskField(listId, taskId, name).value_or(QString());
    // Absent and empty fields are both left out, so the result does not tell them apart.
    if (!value.isEmpty()) out.push_back({name, value});
  }
  return out;
}

// ---- calendar choices ----

bool Repo::gcalNoEmail() {
  return stored_json::boolOr(Repo::_ovValue(doc_kinds::kSettingsEntry, u"ne"), false);
}

namespace {

std::optional<bool> noEmailChoice(const Value* choices, const QString& key) {
  // An empty key counts as no choice, so a missing task id or account falls through to the next
  // level in gcalNoEmailFor.
  const Value* choice = choices && !key.isEmpty() ? choices->member(key) : nullptr;
  const Value* flag = choice ? choice->member(u"v") : nullptr;
  const bool* value = flag ? flag->asBool() : nullptr;
  return value ? std::optional<bool>(*value) : std::nullopt;
}

}  // namespace

bool Repo::gcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account) {
  // Task ids and accounts are keys of the same object. The task's own choice goes first, then the
  // account's for this list, then the general setting.
  const Value* choices = Repo::_ovValue(listId, u"nt");
  if (const auto own = noEmailChoice(choices, taskId)) return *own;
  if (const auto listWide = noEmailChoice(choices, account)) return *listWide;
  return gcalNoEmail();
}

void Repo::setGcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account) {
  // Works in one direction only: it turns the no-email choice off for a task. If the outcome is
  // already false, from whichever level, nothing is stored.
  if (!gcalNoEmailFor(listId, taskId, account)) return;
  const Value* stored = Repo::_ovValue(listId, u"nt");
  Object choices = stored && stored->asObject() ? *stored->asObject() : Object{};
  Object choice{{QStringLiteral("v"), Value(false)}, {QStringLiteral("t"), Value(double(Clock::nowMs()))}};
  // The choice goes under the task id even when the true came from the account or the general
  // setting, so those keep applying to other tasks. The account serves only for the check above.
  stored_json::setMember(choices, taskId, Value(std::move(choice)));
  _setOv(listId, QStringLiteral("nt"), Value(std::move(choices)));
}

QStringList Repo::googleLinkDocs() {
  QStringList out;
  for (const auto& [key, entry] : _state._tileOv) {
    const Value* links = stored_json::memberOf(entry, u"gl");
    if (links && links->asObject() && !links->asObject()->empty()) out.push_back(key);
  }
  return out;
}

GoogleLinks Repo::googleLinks(const QString& listId) {
  return google_links::decodeGoogleLinks(Repo::_ovValue(listId, u"gl"));
}

void Repo::setGoogleLinks(const QString& listId,
                          const QList<std::pair<QString, std::optional<GoogleLink>>>& changes) {
  if (changes.isEmpty()) return;
  GoogleLinks links = googleLinks(listId);
  const qint64 now = Clock::nowMs();
  bool changed = false;
  for (const auto& [taskId, change] : changes) {
    const GoogleLink* stored = links.find(taskId);
    // A change without a link is a removal. It leaves a dated marker with the old k instead of
    // deleting the entry; a task without a link, or already marked gone, needs none.
    if (!change) {
      if (!stored || stored->gone) continue;
      GoogleLink marker;
      marker.k = stored->k;
      marker.t = now;
      marker.gone = true;
      links.set(taskId, marker);
      changed = true;
      continue;
    }
    // An unchanged link keeps its old time, so repeating the same call causes no write.
    if (stored && stored->sameAs(*change)) continue;
    GoogleLink stamped = *change;
    stamped.t = now;
    stamped.gone = false;
    links.set(taskId, std::move(stamped));
    changed = true;
  }
  if (!changed) return;
  const Value encoded = google_links::encodeGoogleLinks(links);
  _setOv(listId, QStringLiteral("gl"), google_links::unionGoogleLinks(&encoded, nullptr, now));
}

std::optional<qint64> Repo::_tilePrefsCheckedAt() { return _state._tilePrefsCheckedAt; }

// Either sign is enough: a check time above 0, or at least one entry in _tilePrefsMod.
bool Repo::accountSettingsKnown() { return tilePrefsChecked.value() > 0 || !_state._tilePrefsMod.isEmpty(); }
