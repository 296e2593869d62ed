#pragma once
// The stored forms of backups: checksum keys, the index entry of a document,
// the manifest of a Drive backup (which names content-addressed blobs), the
// self-contained device backup and the list of device backups.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "base/doc_kinds.h"
#include "base/ordered_map.h"
#include "base/stored_json.h"

// What a backup says of one document, so that its contents can be shown
// without decoding the document.
struct BackupEntry {
  QString id;
  QString title = doc_kinds::kUntitled;
  QString kind = QStringLiteral("note");
  QStringList children;
  qint64 open = 0;
  qint64 total = 0;
  QString summary;
  double updatedMs = 0;

  QString toJson() const;
  static BackupEntry fromJson(const QString& id, const stored_json::Object& object);
  bool operator==(const BackupEntry&) const = default;
};

// A manifest or a device backup, as read or about to be written. docs holds
// checksum keys (docKeys) in a manifest of version 3 and later, the
// documents' bytes (docBytes) in earlier ones and in device backups.
struct BackupManifest {
  int version = 3;
  std::optional<qint64> atMs;
  QString slug = QStringLiteral("manual");
  OrderedMap<QString, QString> docKeys;
  OrderedMap<QString, QByteArray> docBytes;
  OrderedMap<QString, BackupEntry> index;
  OrderedMap<QString, QString> media;    // media id to checksum key
  OrderedMap<QString, QString> missing;  // media id to a document that references it

  // The ids of the documents, in the order of "docs".
  QStringList docIds() const;
};

// One device backup as the list of device backups records it.
struct DeviceBackupRecord {
  QString key;  // media key of its file
  qint64 atMs = 0;
  QString slug = QStringLiteral("manual");
  qint64 docCount = 0;
  QString fp;
  qint64 size = 0;

  QString fileId() const { return QStringLiteral("local:") + key; }
  bool operator==(const DeviceBackupRecord&) const = default;
};

namespace backup_format {

inline const QString kLocalPrefix = QStringLiteral("local:");

// "s" + the SHA-256 of the bytes in lower-case hex.
QString contentKey(const QByteArray& bytes);
// Whether the bytes are those the key names ("s" keys only).
bool matchesKey(const QByteArray& bytes, const QString& key);

// The local time as YYYYMMDDTHHMMSS, the year unpadded.
QString stamp(const QDateTime& local);
// "backup-" + stamp + "~" + slug + "~" + documents + "~f" + media (+ "m" + missing) + ".json".
QString manifestName(const QDateTime& local, const QString& slug, qsizetype docs, qsizetype media,
                     qsizetype missing);

// The manifest of a Drive backup (version 3), keys in their stored order.
QByteArray writeManifest(const BackupManifest& manifest);
// A device backup (version 1, documents inline).
QByteArray writeDeviceBackup(const BackupManifest& backup);
// Either form; none when the text is not a JSON object.
std::optional<BackupManifest> readManifest(const QByteArray& json);

QString writeDeviceList(const QList<DeviceBackupRecord>& records);
// Newest first; empty when the list or one of its objects is malformed.
QList<DeviceBackupRecord> readDeviceList(const QString& json);

// Every run of whitespace made one space, then trimmed.
QString oneLine(const QString& text);

}  // namespace backup_format
