// DriveStorage's backup files: the manifests in the backups folder and the
// content-addressed blobs they name, kept in the backup-files folder.
#include <QtCore/QDateTime>
#include <algorithm>

#include "base/off_thread.h"
#include "drive/drive_http.h"
#include "drive/drive_storage.h"
#include "platform/url_ids.h"

namespace {

using drive_http::jsonOf;
using drive_http::urlOf;
using stored_json::memberText;

// Stores backup manifests as plain JSON files and the files they refer to as blobs named by a key,
// and lists both back from Drive. A blob's name carries its key, so a listing can be turned back
// into a map from key to file without any separate index. Blob calls first resolve the folder ids
// through a cache shared by the whole object: writers create the folder when none exists, while
// listings just return empty. Writes of one key, by upload or by server-side copy, go through the
// same serial name. Large blob listings are fetched first and then reduced to maps away from the
// calling thread.
const QString kBlobPrefix = QStringLiteral("bkf-");
const QString kBlobSuffix = QStringLiteral(".bin");
const QString kBackupPrefix = QStringLiteral("backup-");

// Drive sends int64 values as JSON strings, so text is tried before a number. -1 means the size is
// absent or unreadable, which keeps it distinct from a real empty file of size 0.
qint64 sizeOf(const ListedFile& file) {
  const stored_json::Value* size = file.member(u"size");
  if (!size) return -1;
  if (const QString* text = size->asString()) {
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? value : -1;
  }
  if (const double* number = size->asNumber()) return qint64(*number);
  return -1;
}

// A missing or malformed time gives none instead of an error, so one odd entry does not fail a
// whole listing.
std::optional<qint64> backupCreatedMs(const ListedFile& file) {
  const QDateTime created = QDateTime::fromString(memberText(file, u"createdTime"), Qt::ISODateWithMs);
  if (!created.isValid()) return std::nullopt;
  return created.toMSecsSinceEpoch();
}

QString blobName(const QString& key) { return kBlobPrefix + key + kBlobSuffix; }

// Inverse of blobName. For "bkf-sabc.bin" the name has 12 characters, less 4 for the prefix and 4
// for the suffix, which leaves the key "sabc". Foreign names and the bare "bkf-.bin" give none, so
// callers skip them.
std::optional<QString> blobKeyOf(const QString& name) {
  if (!name.startsWith(kBlobPrefix) || !name.endsWith(kBlobSuffix)) return std::nullopt;
  const QString key = name.mid(kBlobPrefix.size(), name.size() - kBlobPrefix.size() - kBlobSuffix.size());
  if (key.isEmpty()) return std::nullopt;
  return key;
}

}  // namespace

QCoro::Task<QString> DriveStorage::putBackup(QString name, QByteArray json) {
  const QString parent = co_await _parentFor(QStringLiteral("backups"));
  co_return co_await _createWith(parent, name, json, QStringLiteral("application/json"));
}

// The cache has two empty states: unset means Drive has not been asked yet, an empty list means it
// was asked and had no such folder. Only the second leads to creation, and only when create is
// true. With create true the result therefore has at least one id, which the writers rely on when
// they take front().
QCoro::Task<QStringList> DriveStorage::_backupFileDirs(bool create) {
  if (!_backupFileDirIds) {
    QList<ListedFile> folders = co_await _listAll(
        QStringLiteral("mimeType = '") + drive_http::kFolderMime +
            QStringLiteral(
                "' and trashed = false and appProperties has { key='qenDir' and value='backupFiles' }"),
        QStringLiteral("id,createdTime"));
    // Oldest folder first, so that if several exist, new blobs keep going to the same one while
    // listings still search them all.
    std::stable_sort(folders.begin(), folders.end(), [](const ListedFile& a, const ListedFile& b) {
      return drive_http::createdOf(a) < drive_http::createdOf(b);
    });
    QStringList ids;
    for (const ListedFile& folder : folders) ids.append(memberText(folder, u"id"));
    _backupFileDirIds = ids;
  }
  const QStringList known = *_backupFileDirIds;
  if (!known.isEmpty() || !create) co_return known;
  auto made =
      _serial<QStringList>(QStringLiteral("dir:backupFiles"), [this] { return _makeBackupFileDir(); });
  co_return co_await std::move(made);
}

QCoro::Task<QStringList> DriveStorage::_makeBackupFileDir() {
  // Checked again because another caller may have made the folder between the check in
  // _backupFileDirs and this run. The cache must already be set here, as it is dereferenced
  // without a test.
  if (!_backupFileDirIds->isEmpty()) {
    const QStringList known = *_backupFileDirIds;
    co_return known;
  }
  const QString parent = co_await _parentFor(QStringLiteral("backups"));
  stored_json::Writer meta;
  meta.beginObject().key(u"name").string(u"Backup files");
  meta.key(u"mimeType").string(drive_http::kFolderMime);
  meta.key(u"parents").beginArray().string(parent).endArray();
  // This property must match the query in _backupFileDirs. The folder is found by it and not by
  // its name, so a mismatch would make a new folder each time the cache starts out unset.
  meta.key(u"appProperties").beginObject().key(u"qenDir").string(u"backupFiles").endObject();
  meta.endObject();
  const QString id = co_await _createMeta(meta.text().toUtf8());
  _backupFileDirIds = QStringList{id};
  co_return QStringList{id};
}

QCoro::Task<QString> DriveStorage::putBackupFile(QString key, QByteArray bytes) {
  const QString blobKey = key;
  const QByteArray content = bytes;
  // The same "bkf:" name is used by storeBackupFile, so an upload and a copy of one key share it
  // while different keys do not. The folder creation nested inside uses another name,
  // "dir:backupFiles".
  auto serial = _serial<QString>(QStringLiteral("bkf:") + blobKey,
                                 [this, blobKey, content] { return _putBackupFile(blobKey, content); });
  co_return co_await std::move(serial);
}

QCoro::Task<QString> DriveStorage::_putBackupFile(QString key, QByteArray bytes) {
  const QStringList dirs = co_await _backupFileDirs(true);
  co_return co_await _createWith(dirs.front(), blobName(key), bytes,
                                 QStringLiteral("application/octet-stream"));
}

QCoro::Task<QString> DriveStorage::storeBackupFile(QString sourceFileId, QString key) {
  const QString source = sourceFileId;
  const QString blobKey = key;
  auto serial = _serial<QString>(QStringLiteral("bkf:") + blobKey,
                                 [this, source, blobKey] { return _storeBackupFile(source, blobKey); });
  co_return co_await std::move(serial);
}

// Has Drive copy the source itself, so the content is never downloaded, then checks the copy
// against the key.
QCoro::Task<QString> DriveStorage::_storeBackupFile(QString sourceFileId, QString key) {
  const QStringList dirs = co_await _backupFileDirs(true);
  stored_json::Writer meta;
  meta.beginObject().key(u"name").string(blobName(key));
  meta.key(u"parents").beginArray().string(dirs.front()).endArray().endObject();
  const HttpResponse copied = co_await http_io::send(
      "POST",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, sourceFileId) +
            QStringLiteral("/copy?fields=id,sha256Checksum,md5Checksum")),
      drive_http::with(_auth(), "Content-Type", "application/json"), meta.text().toUtf8());
  _check(copied);
  const stored_json::Value reply = jsonOf(copied);
  const QString id = memberText(reply, u"id");
  // The first letter of the key picks the checksum: "s" means SHA-256, anything else MD5. The rest
  // of the key is the expected sum, so "s9f01" is compared as "9f01" with sha256Checksum. The
  // comparison is case-sensitive.
  const QString reported =
      memberText(reply, key.startsWith(u's') ? QStringView(u"sha256Checksum") : QStringView(u"md5Checksum"));
  // A reply without that checksum is accepted as it is. On a mismatch the copy is deleted before
  // the throw, since its name would otherwise present wrong content under this key in later
  // listings.
  if (!reported.isEmpty() && reported != key.mid(1)) {
    co_await deleteFilePermanently(id);
    throw DriveError(QStringLiteral("backup copy of ") + sourceFileId +
                     QStringLiteral(" does not match its checksum"));
  }
  co_return id;
}

QCoro::Task<QList<DriveBackup>> DriveStorage::listBackups() {
  const QString q = co_await _inFolders(false) + QStringLiteral(" and trashed = false and name contains ") +
                    _quoted(kBackupPrefix);
  const HttpResponse response = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files?q=") + QString::fromLatin1(http_io::formComponent(q)) +
            QStringLiteral("&fields=files(id,name,createdTime,size)&pageSize=200")),
      _auth());
  _check(response);
  const stored_json::Value reply = jsonOf(response);
  const stored_json::Value* files = reply.member(u"files");
  if (!files || !files->asArray()) throw DriveError(QStringLiteral("Drive listing of backups has no files"));
  QList<DriveBackup> backups;
  for (const ListedFile& file : *files->asArray()) {
    const QString name = memberText(file, u"name");
    // The query only narrows the results; the exact prefix is enforced here.
    if (!name.startsWith(kBackupPrefix)) continue;
    backups.append(DriveBackup{backupCreatedMs(file), memberText(file, u"id"), name, sizeOf(file)});
  }
  // Newest first. A backup without a readable time counts as 0 and so sorts after the dated ones;
  // equal times keep Drive's order.
  std::stable_sort(backups.begin(), backups.end(), [](const DriveBackup& a, const DriveBackup& b) {
    return a.createdMs.value_or(0) > b.createdMs.value_or(0);
  });
  co_return backups;
}

// The parentheses keep "trashed = false" applied to every folder: two ids give "(a in parents or b
// in parents) and trashed = false". The list must not be empty, or the query would start with
// "()"; both callers return before that.
QString DriveStorage::_backupFilesQuery(const QStringList& dirs) {
  QStringList parents;
  for (const QString& dir : dirs) parents.append(_quoted(dir) + QStringLiteral(" in parents"));
  return u'(' + parents.join(QStringLiteral(" or ")) + QStringLiteral(") and trashed = false");
}

// The listing of thousands of backup files is turned into maps on a pool thread.
QCoro::Task<BackupFilesListing> DriveStorage::listBackupFiles() {
  const QStringList dirs = co_await _backupFileDirs(false);
  if (dirs.isEmpty()) co_return BackupFilesListing{};
  QCoro::Task<QList<ListedFile>> listing =
      _listAll(_backupFilesQuery(dirs), QStringLiteral("id,name,size,createdTime"));
  QList<ListedFile> files = co_await std::move(listing);
  // The list is moved into the lambda and the object is not captured, so the work on the other
  // thread touches no shared state such as the folder cache.
  auto collect = [files = std::move(files)] {
    BackupFilesListing blobs;
    for (const ListedFile& file : files) {
      const std::optional<QString> key = blobKeyOf(memberText(file, u"name"));
      if (!key) continue;
      // Drive allows several files with one name. The first one listed stands for the key, and the
      // ids of the others are collected in dupes.
      if (blobs.files.contains(*key)) {
        blobs.dupes.append(memberText(file, u"id"));
        continue;
      }
      blobs.files.set(*key, DriveBackupBlob{backupCreatedMs(file), memberText(file, u"id"), sizeOf(file)});
    }
    return blobs;
  };
  QCoro::Task<BackupFilesListing> collecting = off_thread::run(std::move(collect));
  BackupFilesListing blobs = co_await std::move(collecting);
  co_return blobs;
}

QCoro::Task<QHash<QString, QString>> DriveStorage::listBackupFileChecksums() {
  const QStringList dirs = co_await _backupFileDirs(false);
  if (dirs.isEmpty()) co_return QHash<QString, QString>{};
  QCoro::Task<QList<ListedFile>> listing =
      _listAll(_backupFilesQuery(dirs), QStringLiteral("id,name,sha256Checksum,md5Checksum"));
  QList<ListedFile> files = co_await std::move(listing);
  auto collect = [files = std::move(files)] {
    QHash<QString, QString> sums;
    for (const ListedFile& file : files) {
      const std::optional<QString> key = blobKeyOf(memberText(file, u"name"));
      // A file without a usable checksum does not claim its key, so a later duplicate can still
      // supply one. Keys for which no file has a checksum are missing from the result.
      if (!key || sums.contains(*key)) continue;
      if (const std::optional<QString> sum = _checksumKey(file)) sums.insert(*key, *sum);
    }
    return sums;
  };
  QCoro::Task<QHash<QString, QString>> collecting = off_thread::run(std::move(collect));
  QHash<QString, QString> sums = co_await std::move(collecting);
  co_return sums;
}
