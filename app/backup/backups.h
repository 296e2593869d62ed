#pragma once
// Backups of the signed-in account's documents: made on this device first
// and then on Drive as a manifest naming content-addressed blobs, listed,
// browsed and restored by merging, and kept current and bounded by the
// automatic schedule, retention and blob cleanup. Part of the repository's
// facade; everything runs on the UI thread and Drive work goes through the
// repository's Drive gate.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <variant>

#include "backup/backup_format.h"
#include "base/ordered_map.h"
#include "drive/drive_storage.h"

struct BackupSettings {
  int freqH = 24;
  int hour = 3;
  qint64 lastAt = 0;
  QString mode = QStringLiteral("time");  // "off", "time" or "freq"
  int retCount = 7;
  QString tsel = QStringLiteral("auto");
  bool operator==(const BackupSettings&) const = default;
};

// What setBackupSettings changes; each value given is stored.
struct BackupSettingsChange {
  std::optional<QString> mode = std::nullopt;
  std::optional<int> freqH = std::nullopt;
  std::optional<int> hour = std::nullopt;
  std::optional<QString> tsel = std::nullopt;
  std::optional<int> retCount = std::nullopt;
};

// A backup as the backups screen lists it.
struct BackupRecord {
  std::optional<qint64> atMs;
  QString fileId;  // the Drive file id, or "local:" + key for a device backup
  QString name;
  qint64 docCount = 0;
  std::optional<qint64> files;
  qint64 missing = 0;
  QString slug = QStringLiteral("manual");
  qint64 size = -1;
  bool onDevice() const { return fileId.startsWith(backup_format::kLocalPrefix); }
  bool operator==(const BackupRecord&) const = default;
};

struct BackupTaskLine {
  bool done = false;
  bool sub = false;  // a sub-task
  QString title;
};

struct BackupCardLine {
  QString back;
  QString front;
};

struct BackupSketchPage {
  QString paper;
  std::optional<QString> settings;
  QStringList strokes;
  QString text;
};

// One document of a backup, read for its preview.
struct BackupDocDetail {
  QString kind;
  QString title;
  double updatedMs = 0;
  QString text;
  QList<BackupTaskLine> tasks;
  QList<BackupCardLine> cards;
  QList<BackupSketchPage> pages;
  int pagesLeftOut = 0;
};

struct BackupDocStatus {
  bool gone = false;
  bool trashed = false;
};

struct BackupRestoreResult {
  std::optional<QString> note;
  int restored = 0;
  int skippedShared = 0;
};

// What one run stored on Drive for a backup.
struct StoredBackupContent {
  OrderedMap<QString, QString> docs;
  QHash<QString, DriveMediaChecksum> live;
  OrderedMap<QString, QString> media;
  OrderedMap<QString, QString> missing;
  // Blobs that existed before the run: key to the document bytes or the media id they hold.
  OrderedMap<QString, std::variant<QByteArray, QString>> reused;
  OrderedMap<QString, DriveBackupBlob> store;
};

namespace Repo {

// ---- making backups ----
// Whether a backup was made or the last one is current.
QCoro::Task<bool> backupNow(QString slug = QStringLiteral("manual"));
BackupSettings backupSettings();
void setBackupSettings(const BackupSettingsChange& change);
// The last run kept its backup on this device only.
bool lastBackupOnDevice();
bool backupBusy();

// ---- listing, browsing and restoring ----
// Drive backups and device backups, newest first.
QCoro::Task<QList<BackupRecord>> listBackups();
// The records of Drive backups with their size made whole: the manifest and
// every blob it names, each counted once. Left as they are when the names
// or the blobs cannot be listed.
QCoro::Task<QList<BackupRecord>> _withBlobSizes(QList<DriveBackup> live, QList<BackupRecord> records);
QCoro::Task<> deleteBackup(QString id);
// (bytes, number of live backups) on Drive; none when it cannot be known.
QCoro::Task<std::optional<std::pair<qint64, int>>> backupStorageBytes();
QCoro::Task<std::optional<QList<BackupEntry>>> loadBackupContents(QString id);
QCoro::Task<std::optional<BackupDocDetail>> loadBackupDoc(QString backupId, QString docId);
BackupDocStatus backupDocStatus(const QString& id);
// The whole backup merged into what is here; none when it cannot be read.
QCoro::Task<std::optional<BackupRestoreResult>> restoreBackup(QString id);
// One document and its descendants: merged back when gone here, else as a copy.
QCoro::Task<std::optional<BackupRestoreResult>> restoreBackupDoc(QString backupId, QString docId);

// Lets sync passes start the automatic schedule.
void installBackups();
void resetBackupsForTests();

// ---- internals, for the backup sources and the tests ----
BackupEntry _entryOf(const QString& id, const QString& sourceId);
QStringList _orderedTaskIds(const QString& listId);
QCoro::Task<QList<DriveBackup>> _liveBackups();
QList<DeviceBackupRecord> _localBackups();
void _saveLocalBackupList(const QList<DeviceBackupRecord>& records);
QCoro::Task<> _dropLocalBackup(QString id);
QCoro::Task<std::optional<QString>> _keepLocalBackup(QDateTime time, OrderedMap<QString, QByteArray> docs,
                                                     QString fingerprint,
                                                     OrderedMap<QString, BackupEntry> index, QString slug);
QCoro::Task<StoredBackupContent> _storeBackupContent(OrderedMap<QString, QByteArray> docs);
QCoro::Task<QString> _writeDriveBackup(QDateTime time, OrderedMap<QString, QByteArray> docs,
                                       OrderedMap<QString, BackupEntry> index, QString slug);
QCoro::Task<> _recheckBackupContent(StoredBackupContent content);
void _backupWritten(const QString& fingerprint, const QString& id);
QCoro::Task<> _uploadLocalBackups();
void _saveBackupPrefsMap();
QString _backupFingerprint(const OrderedMap<QString, QByteArray>& docs);

QCoro::Task<> _maybeAutoBackup();
QCoro::Task<> _pruneBackups();
QCoro::Task<> _pruneLocalBackups();
QCoro::Task<> _collectBackupFiles();
// The checksum keys each backup names, by manifest file id; added tells
// whether manifests missing from the cache were read.
struct BackupKeysRead {
  QHash<QString, QStringList> keys;
  bool added = false;
};
// The cached keys with those of the manifests it lacks read from Drive;
// none when one of them cannot be read.
QCoro::Task<std::optional<BackupKeysRead>> _keysOfBackups(QList<DriveBackup> live);
QCoro::Task<std::optional<QSet<QString>>> _backupKeysInUse();
// Replaces the keys cache (thousands of keys: the text is made on a pool thread).
QCoro::Task<> _writeBackupKeys(QHash<QString, QStringList> cache);
QHash<QString, QStringList> _backupKeysCache();
QCoro::Task<> _saveBackupKeys(QString fileId, QStringList keys);
QString _backupKeysKey();
QString _localBackupsKey();
// Stands for the build's version tag; tests set another.
QString& _buildTag();

QCoro::Task<bool> _openBackup(QString id);
QCoro::Task<std::optional<OrderedMap<QString, QByteArray>>> _backupDocs(QStringList ids);
QCoro::Task<BackupRestoreResult> _restoreDocsBytes(OrderedMap<QString, QByteArray> bytes,
                                                   std::shared_ptr<QSet<QString>> restored);
QCoro::Task<> _placeRestored(QString backupId, OrderedMap<QString, QByteArray> bytes, QSet<QString> ids);
QCoro::Task<> _restoreMediaFromBackup(QStringList ids);
QCoro::Task<BackupRestoreResult> _restoreAsCopy(QString docId, OrderedMap<QString, QByteArray> bytes);

inline constexpr qint64 kAutoBackupSpacingMs = 900'000;
inline constexpr qint64 kAutoBackupFailWaitMs = 10'800'000;
inline constexpr qint64 kEmptyManifestGraceMs = 600'000;
inline constexpr qint64 kBlobCleanupAgeMs = 3'600'000;
inline constexpr int kKeysRereadEvery = 20;
// The loops over every document give the event loop a turn after this long.
inline constexpr qint64 kBackupSliceMs = 2;
inline constexpr int kPreviewPagesMax = 40;

}  // namespace Repo
