/*
 * Turns the media records into JSON text in KV and back. The readers start from one shared parse
 * that yields nothing for a missing key or unreadable text, then keep the members whose shape
 * fits. The writers build the whole text and replace the stored value with a single KV::set, so a
 * change is a read, an edit of the returned copy and a write, and a write from an older copy
 * undoes what was stored in between. The short member names in a writer must match those in its
 * reader.
 */
#include "repo/media_records.h"

#include <cmath>

#include "base/stored_json.h"
#include "platform/kv_io.h"

namespace media_records {

namespace {

using stored_json::Object;
using stored_json::Value;

std::optional<Value> read(const QString& key) {
  const auto text = KV::get(key);
  return text ? stored_json::parse(*text) : std::nullopt;
}

QString textOf(const Object& entry, QStringView name) {
  return stored_json::stringOr(stored_json::memberOf(entry, name));
}

// Lenient: a missing or non-finite number gives 0 and a fraction is cut off, so 1.9 reads as 1.
// Use exactInteger where absent must differ from 0.
qint64 integerOf(const Object& entry, QStringView name) {
  const double value = stored_json::numberOr(stored_json::memberOf(entry, name), 0);
  return std::isfinite(value) ? qint64(value) : 0;
}

// Strict: 3.0 gives 3, but 3.5, a text or a missing member gives none, so that the caller can
// refuse the record.
std::optional<qint64> exactInteger(const Object& entry, QStringView name) {
  const Value* value = stored_json::memberOf(entry, name);
  const double* number = value ? value->asNumber() : nullptr;
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
  return qint64(*number);
}

// Calls each with the key and object of every member that is an object.
template <typename Each>
void eachObject(const QString& key, Each each) {
  // members points into value, so value has to live until the loop is done.
  const auto value = read(key);
  const Object* members = value ? value->asObject() : nullptr;
  if (!members) return;
  for (const auto& [name, member] : *members) {
    if (const Object* entry = member.asObject()) each(name, *entry);
  }
}

}  // namespace

OrderedSet<QString> readIds(const QString& key) {
  OrderedSet<QString> ids;
  const auto value = read(key);
  const stored_json::Array* items = value ? value->asArray() : nullptr;
  if (!items) return ids;
  for (const Value& item : *items) {
    // Items that are not texts are skipped and a repeated id is kept once, since the result is a
    // set.
    if (const QString* id = item.asString()) ids.insert(*id);
  }
  return ids;
}

void writeIds(const QString& key, const OrderedSet<QString>& ids) {
  stored_json::Writer writer;
  writer.beginArray();
  for (const QString& id : ids.values()) writer.string(id);
  writer.endArray();
  KV::set(key, writer.text());
}

UploadJournal readJournal(const QString& key) {
  UploadJournal journal;
  // An entry without an owner or a time is kept, with an empty text or 0 in its place; only
  // members that are not objects are dropped.
  eachObject(key, [&](const QString& id, const Object& entry) {
    journal.set(id, UploadNote{textOf(entry, u"o"), integerOf(entry, u"at")});
  });
  return journal;
}

void writeJournal(const QString& key, const UploadJournal& journal) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [id, note] : journal) {
    writer.key(id).beginObject().key(u"o").string(note.owner).key(u"at").integer(note.at).endObject();
  }
  writer.endObject();
  KV::set(key, writer.text());
}

MediaCopyQueue readCopies(const QString& key) {
  MediaCopyQueue queue;
  eachObject(key, [&](const QString& name, const Object& entry) {
    // An absent key and an empty one stay different: a stored empty text comes back as a present,
    // empty backupKey, and anything but a text as none.
    const Value* backupKey = stored_json::memberOf(entry, u"k");
    queue.set(name, MediaCopyEntry{textOf(entry, u"from"), textOf(entry, u"o"), integerOf(entry, u"at"),
                                   backupKey && backupKey->asString() ? std::optional(*backupKey->asString())
                                                                      : std::nullopt});
  });
  return queue;
}

void writeCopies(const QString& key, const MediaCopyQueue& queue) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [name, entry] : queue) {
    writer.key(name).beginObject().key(u"from").string(entry.from).key(u"o").string(entry.owner);
    writer.key(u"at").integer(entry.at);
    // The member is left out rather than written empty, which is how readCopies tells that there
    // is none.
    if (entry.backupKey) writer.key(u"k").string(*entry.backupKey);
    writer.endObject();
  }
  writer.endObject();
  KV::set(key, writer.text());
}

MediaDeleteQueue readDeletes(const QString& key) {
  MediaDeleteQueue queue;
  eachObject(key, [&](const QString& id, const Object& entry) {
    const Value* owner = stored_json::memberOf(entry, u"o");
    MediaDeleteEntry parsed;
    // A missing owner stays none instead of turning into an empty text, unlike in the journal and
    // the copies.
    if (owner && owner->asString()) parsed.owner = *owner->asString();
    parsed.at = integerOf(entry, u"at");
    // writeDeletes leaves the flag out when it is false; the missing member then reads as 0 and so
    // as false here.
    parsed.local = integerOf(entry, u"l") == 1;
    queue.set(id, parsed);
  });
  return queue;
}

void writeDeletes(const QString& key, const MediaDeleteQueue& queue) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [id, entry] : queue) {
    writer.key(id).beginObject();
    if (entry.owner) writer.key(u"o").string(*entry.owner);
    writer.key(u"at").integer(entry.at);
    if (entry.local) writer.key(u"l").integer(1);
    writer.endObject();
  }
  writer.endObject();
  KV::set(key, writer.text());
}

IdListMap readIdLists(const QString& key) {
  IdListMap map;
  const auto value = read(key);
  const Object* members = value ? value->asObject() : nullptr;
  if (!members) return map;
  for (const auto& [doc, member] : *members) {
    const stored_json::Array* items = member.asArray();
    // A document whose value is not a list is dropped, while one with an empty list, or a list
    // without any text, keeps its entry with an empty set.
    if (!items) continue;
    OrderedSet<QString> ids;
    for (const Value& item : *items) {
      if (const QString* id = item.asString()) ids.insert(*id);
    }
    map.set(doc, ids);
  }
  return map;
}

void writeIdLists(const QString& key, const IdListMap& map) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [doc, ids] : map) {
    writer.key(doc).beginArray();
    for (const QString& id : ids.values()) writer.string(id);
    writer.endArray();
  }
  writer.endObject();
  KV::set(key, writer.text());
}

std::optional<MediaTidySummary> readTidy(const QString& key) {
  const auto value = read(key);
  const Object* members = value ? value->asObject() : nullptr;
  if (!members) return std::nullopt;
  const auto at = exactInteger(*members, u"at");
  const auto merged = exactInteger(*members, u"merged");
  const auto removed = exactInteger(*members, u"removed");
  const auto bytes = exactInteger(*members, u"bytes");
  // All or nothing: a summary with one unreadable count is refused whole, so that a 0 is never
  // shown for a number that was lost.
  if (!at || !merged || !removed || !bytes) return std::nullopt;
  // The version is the exception: a record without a whole-number v counts as version 1.
  return MediaTidySummary{*at, exactInteger(*members, u"v").value_or(1), *merged, *removed, *bytes};
}

void writeTidy(const QString& key, const MediaTidySummary& summary) {
  stored_json::Writer writer;
  writer.beginObject().key(u"at").integer(summary.at).key(u"v").integer(summary.version);
  writer.key(u"merged").integer(summary.merged).key(u"removed").integer(summary.removed);
  writer.key(u"bytes").integer(summary.bytes).endObject();
  KV::set(key, writer.text());
}

}  // namespace media_records
