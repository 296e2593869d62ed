/*
 * Writes and reads the JSON of backups and names them. Both backup forms go through the one
 * BackupManifest: writeManifest stores checksum keys as version 3, writeDeviceBackup stores the
 * documents as base64 as version 1, and readManifest uses the version to decide which map "docs"
 * fills. Reading is lenient with optional members, which fall back to defaults, while the device
 * list is given up when an object in it lacks its key or time.
 */
#include "backup/backup_format.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/ascii.h"

namespace {

using stored_json::Value;

const Value* member(const stored_json::Object& object, QStringView name) {
  return stored_json::memberOf(object, name);
}

// None for an absent member or another type, so callers choose the fallback; a fractional part is
// cut off.
std::optional<qint64> integerOf(const Value* value) {
  if (!value || !value->asNumber()) return std::nullopt;
  return qint64(*value->asNumber());
}

// Text values of an object member, in order; other values are skipped.
OrderedMap<QString, QString> textsOf(const Value* value) {
  OrderedMap<QString, QString> out;
  if (!value || !value->asObject()) return out;
  for (const auto& [key, item] : *value->asObject()) {
    if (const QString* text = item.asString()) out.set(key, *text);
  }
  return out;
}

void writeTexts(stored_json::Writer& out, const OrderedMap<QString, QString>& map) {
  out.beginObject();
  for (const auto& [key, text] : map) out.key(key).string(text);
  out.endObject();
}

void writeIndex(stored_json::Writer& out, const OrderedMap<QString, BackupEntry>& index) {
  out.beginObject();
  // The entry is already JSON text, so it goes in raw; as a string it would be quoted and read
  // back as no object. Its id is stored only as the key here, which is why fromJson takes the id
  // separately.
  for (const auto& [id, entry] : index) out.key(id).raw(entry.toJson());
  out.endObject();
}

}  // namespace

QString BackupEntry::toJson() const {
  stored_json::Writer out;
  out.beginObject().key(u"t").string(title).key(u"k").string(kind);
  // Empty children, zero counts and an empty summary are left out to keep the index short;
  // fromJson gives the same values for absent members, so an entry survives the round trip.
  if (!children.isEmpty()) {
    out.key(u"c").beginArray();
    for (const QString& child : children) out.string(child);
    out.endArray();
  }
  if (open != 0) out.key(u"n").integer(open);
  if (total != 0) out.key(u"of").integer(total);
  if (!summary.isEmpty()) out.key(u"s").string(summary);
  out.key(u"u").number(updatedMs).endObject();
  return out.text();
}

BackupEntry BackupEntry::fromJson(const QString& id, const stored_json::Object& object) {
  BackupEntry entry;
  entry.id = id;
  // An absent or mistyped member leaves the default of the struct, so a damaged entry still yields
  // something to show.
  if (const Value* t = member(object, u"t"); t && t->asString()) entry.title = *t->asString();
  if (const Value* k = member(object, u"k"); k && k->asString()) entry.kind = *k->asString();
  if (const Value* c = member(object, u"c"); c && c->asArray()) {
    for (const Value& child : *c->asArray()) {
      if (const QString* text = child.asString()) entry.children.append(*text);
    }
  }
  entry.open = integerOf(member(object, u"n")).value_or(0);
  entry.total = integerOf(member(object, u"of")).value_or(0);
  if (const Value* s = member(object, u"s"); s && s->asString()) entry.summary = *s->asString();
  entry.updatedMs = stored_json::numberOr(member(object, u"u"), 0);
  return entry;
}

// The version decides which map counts, not which one is filled. As it defaults to 3, a backup
// built with docBytes needs a version of 2 or lower for its ids to appear here.
QStringList BackupManifest::docIds() const { return version > 2 ? docKeys.keys() : docBytes.keys(); }

namespace backup_format {

QString contentKey(const QByteArray& bytes) {
  // Always 65 characters: the "s" and 64 hex digits.
  return u's' + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hashes all the bytes again and compares exactly, so a key with upper-case hex or another prefix
// does not match.
bool matchesKey(const QByteArray& bytes, const QString& key) { return contentKey(bytes) == key; }

QString stamp(const QDateTime& local) {
  const QDate day = local.date();
  const QTime time = local.time();
  // Padding keeps each field after the year at a fixed width: 09:05:02 becomes 090502. Stamps
  // therefore sort as text in time order while the year has four digits.
  return QString::number(day.year()) + ascii::twoDigits(day.month()) + ascii::twoDigits(day.day()) + u'T' +
         ascii::twoDigits(time.hour()) + ascii::twoDigits(time.minute()) + ascii::twoDigits(time.second());
}

QString manifestName(const QDateTime& local, const QString& slug, qsizetype docs, qsizetype media,
                     qsizetype missing) {
  // With slug "manual", 12 documents, 3 media and 1 missing, the name ends in
  // "~manual~12~f3m1.json"; with none missing it ends in "~f3.json".
  QString tail = u'f' + QString::number(media);
  if (missing != 0) tail += u'm' + QString::number(missing);
  return QStringLiteral("backup-") + stamp(local) + u'~' + slug + u'~' + QString::number(docs) + u'~' + tail +
         QStringLiteral(".json");
}

QByteArray writeManifest(const BackupManifest& manifest) {
  stored_json::Writer out;
  // The version is written as 3 whatever manifest.version says, matching the checksum keys under
  // "docs". An unset time is stored as 0 and so reads back as 0, not as none.
  out.beginObject().key(u"v").integer(3).key(u"at").integer(manifest.atMs.value_or(0));
  out.key(u"slug").string(manifest.slug).key(u"docCount").integer(manifest.docKeys.size());
  out.key(u"docs");
  writeTexts(out, manifest.docKeys);
  out.key(u"index");
  writeIndex(out, manifest.index);
  out.key(u"media");
  writeTexts(out, manifest.media);
  // Written only when there is something missing; readManifest takes an absent member as an empty
  // map.
  if (!manifest.missing.isEmpty()) {
    out.key(u"missing");
    writeTexts(out, manifest.missing);
  }
  out.endObject();
  return out.text().toUtf8();
}

QByteArray writeDeviceBackup(const BackupManifest& backup) {
  stored_json::Writer out;
  // Version 1 makes readManifest decode "docs" as base64 into docBytes. Media and missing are not
  // part of this form, so they read back empty.
  out.beginObject().key(u"v").integer(1).key(u"at").integer(backup.atMs.value_or(0));
  out.key(u"slug").string(backup.slug).key(u"docCount").integer(backup.docBytes.size());
  out.key(u"docs").beginObject();
  for (const auto& [id, bytes] : backup.docBytes) out.key(id).string(QString::fromLatin1(bytes.toBase64()));
  out.endObject();
  out.key(u"index");
  writeIndex(out, backup.index);
  out.endObject();
  return out.text().toUtf8();
}

std::optional<BackupManifest> readManifest(const QByteArray& json) {
  const std::optional<Value> parsed = stored_json::parse(QString::fromUtf8(json));
  if (!parsed || !parsed->asObject()) return std::nullopt;
  const stored_json::Object& object = *parsed->asObject();
  BackupManifest manifest;
  // A manifest without a version counts as version 1, so its documents are taken as inline bytes.
  manifest.version = int(integerOf(member(object, u"v")).value_or(1));
  manifest.atMs = integerOf(member(object, u"at"));
  if (const Value* slug = member(object, u"slug"); slug && slug->asString())
    manifest.slug = *slug->asString();
  const OrderedMap<QString, QString> docs = textsOf(member(object, u"docs"));
  // Must agree with BackupManifest::docIds, which draws the same line between versions 2 and 3.
  if (manifest.version > 2) {
    manifest.docKeys = docs;
  } else {
    for (const auto& [id, text] : docs) manifest.docBytes.set(id, QByteArray::fromBase64(text.toLatin1()));
  }
  if (const Value* index = member(object, u"index"); index && index->asObject()) {
    for (const auto& [id, item] : *index->asObject()) {
      // Entries that are not objects are skipped, so index may hold fewer ids than the documents.
      if (item.asObject()) manifest.index.set(id, BackupEntry::fromJson(id, *item.asObject()));
    }
  }
  manifest.media = textsOf(member(object, u"media"));
  manifest.missing = textsOf(member(object, u"missing"));
  return manifest;
}

QString writeDeviceList(const QList<DeviceBackupRecord>& records) {
  stored_json::Writer out;
  out.beginArray();
  for (const DeviceBackupRecord& record : records) {
    out.beginObject().key(u"key").string(record.key).key(u"at").integer(record.atMs);
    out.key(u"slug").string(record.slug).key(u"docCount").integer(record.docCount);
    out.key(u"fp").string(record.fp).key(u"size").integer(record.size).endObject();
  }
  out.endArray();
  return out.text();
}

QList<DeviceBackupRecord> readDeviceList(const QString& json) {
  const std::optional<Value> parsed = stored_json::parse(json);
  if (!parsed || !parsed->asArray()) return {};
  QList<DeviceBackupRecord> records;
  for (const Value& item : *parsed->asArray()) {
    if (!item.asObject()) continue;
    const stored_json::Object& object = *item.asObject();
    const Value* key = member(object, u"key");
    const std::optional<qint64> at = integerOf(member(object, u"at"));
    // An item that is not an object is merely skipped above, but an object without a text key or a
    // numeric time empties the whole result, including records already read.
    if (!key || !key->asString() || !at) return {};
    DeviceBackupRecord record;
    record.key = *key->asString();
    record.atMs = *at;
    if (const Value* slug = member(object, u"slug"); slug && slug->asString())
      record.slug = *slug->asString();
    record.docCount = integerOf(member(object, u"docCount")).value_or(0);
    record.fp = stored_json::stringOr(member(object, u"fp"));
    record.size = integerOf(member(object, u"size")).value_or(0);
    records.append(record);
  }
  // Stable, so records with the same time keep their stored order.
  std::stable_sort(records.begin(), records.end(),
                   [](const DeviceBackupRecord& a, const DeviceBackupRecord& b) { return a.atMs > b.atMs; });
  return records;
}

QString oneLine(const QString& text) {
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  // Works on a copy because replace changes the string in place. A run at either end first shrinks
  // to one space, which trimmed then removes.
  return QString(text).replace(kSpaces, QStringLiteral(" ")).trimmed();
}

}  // namespace backup_format
