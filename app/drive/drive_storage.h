#pragma once
// DriveStorage: the client of the Google Drive API v3 for one signed-in
// session, and the request layer its file operations share: the request
// conventions and the response check, per-object serial chains, paged
// listings, the search by name, resumable uploads, ranged downloads and the
// small file primitives.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "drive/drive_auth_io.h"
#include "platform/http_io.h"
#include "platform/storage_io.h"

// A Drive request or protocol step failed; callers tell cases apart by
// substrings of the text.
class DriveError : public std::runtime_error {
 public:
  explicit DriveError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The JSON object the API returns for one file, with the members the
// request's field list named.
using ListedFile = stored_json::Value;

// One move of the organizer's plan.
struct PlannedMove {
  QString fileId;
  QString from;  // the file's present first parent
  std::optional<stored_json::Object> meta;
  QString role;
};

// What the repository knows of a media file.
struct MediaFileInfo {
  QString name;
  std::optional<QString> owner;
  QString place;  // "media", "trash" or "archive"
};

struct DriveMediaFile {
  QString id;
  qint64 size = 0;
  std::optional<QString> key;  // checksum key, when Drive reported one
};

// One Drive file of a media id, and the document its owner property names.
struct DriveMediaCopy {
  QString fileId;
  std::optional<QString> owner;
};

// A media file as the whole-Drive listing gives it.
struct DriveListedMedia {
  std::optional<qint64> createdMs;
  QString fileId;
  QString id;  // the media id
  std::optional<QString> key;
  std::optional<QString> owner;
  qint64 size = 0;
};

struct DriveMediaChecksum {
  QString id;  // the Drive file id
  std::optional<QString> key;
  qint64 size = 0;
};

// The user's confirmation of what a publication makes readable by anyone:
// the Drive file names it listed. Only the demo publisher makes one, after
// its dialog.
struct PublishConsent {
  QStringList names;
  bool covers(const QString& name) const { return names.contains(name); }
};

// A file as a listing reports it: its id and its modifiedTime ("" when absent).
struct DriveFileStamp {
  QString fileId;
  QString modified;
  bool operator==(const DriveFileStamp&) const = default;
};

// The chosen Drive file of one document.
struct DriveDocEntry {
  QString fileId;
  std::optional<QString> kind;  // the file's "k" property
  QString modified;
  qint64 size = -1;  // as listed; -1 when the listing did not say
  bool operator==(const DriveDocEntry&) const = default;
};

// What one listing of the app's folders says about documents, tombstones
// and the two preference files.
struct DocsListing {
  std::optional<DriveFileStamp> cardPrefs;
  OrderedMap<QString, DriveDocEntry> docs;
  OrderedMap<QString, QStringList> dupes;  // further files of a document
  std::optional<DriveFileStamp> prefs;
  OrderedMap<QString, QList<DriveFileStamp>> strays;  // files in stray roots
  OrderedSet<QString> tombs;
};

// The largest Drive file of a document and its checksum key.
struct DocChecksum {
  QString id;
  std::optional<QString> key;
  qint64 size = 0;
};

// A backup manifest as the listing of backups gives it.
struct DriveBackup {
  std::optional<qint64> createdMs;
  QString fileId;
  QString name;
  qint64 size = -1;  // -1 when Drive did not say
};

// One content-addressed backup blob.
struct DriveBackupBlob {
  std::optional<qint64> createdMs;
  QString id;
  qint64 size = -1;
};

struct BackupFilesListing {
  QStringList dupes;                           // further files of a key already listed
  OrderedMap<QString, DriveBackupBlob> files;  // by checksum key
};

class DriveStorage : public Storage {
 public:
  explicit DriveStorage(std::shared_ptr<DriveAuth> auth);

  // Google's APIs host in front of "/drive/v3" and "/upload/drive/v3";
  // tests point it at a fake.
  static QString& apiHost();
  static QString api();        // the host + "/drive/v3"
  static QString uploadApi();  // the host + "/upload/drive/v3"

  // Uploads and downloads move this much per request.
  static constexpr qint64 kChunkBytes = 8 * 1024 * 1024;
  // Bounds of a listing: the bytes of one page and the number of pages.
  static constexpr qint64 kListingPageBytes = 8 * 1024 * 1024;
  static constexpr int kMaxListingPages = 50;
  // A download may run this far (and a quarter) past its listed size.
  static constexpr qint64 kDownloadSlackBytes = 1024 * 1024;

  std::shared_ptr<DriveAuth> auth;
  std::optional<QString> _rootId;
  int layout = 1;  // 1: every app file in the root; 2: role folders
  std::function<std::optional<QString>(const QString& docId)> placeOf;
  QHash<QString, QString> _dirIds;  // role to its chosen folder
  OrderedSet<QString> _appDirs;
  OrderedSet<QString> _strayRoots;
  QHash<QString, QString> _parentIds;  // file id to its first parent
  QList<PlannedMove> plannedMoves;
  std::function<std::optional<MediaFileInfo>(const QString& mediaId)> mediaInfoOf;
  QList<ListedFile> _lastListing;
  std::function<std::optional<QString>(const QString& docId)> coverNameOf;
  QHash<QString, QString> _docFileIds;
  QHash<QString, QString> _dirRank;  // role to creation time + "|" + id
  QSet<QString> _failedMoves;
  std::optional<QString> firstMoveError;
  QHash<QString, DriveMediaFile> _mediaFiles;  // by media file name
  QHash<QString, QString> _coverFileIds;
  std::optional<QString> _tilePrefsFileId;
  std::optional<QString> _cardPrefsFileId;
  std::optional<QStringList> _backupFileDirIds;

  // "Authorization" with the session's current access token.
  HttpHeaders _auth() const;
  // Raises "Drive " + status + ": " + reply text outside 200 to 299.
  static void _check(const HttpResponse& response);

  // Runs operation after every earlier operation of the key has finished,
  // successful or not; its outcome goes to this caller only.
  template <typename T>
  QCoro::Task<T> _serial(QString key, std::function<QCoro::Task<T>()> operation);
  // Keys with work pending.
  QStringList pendingChainKeys() const { return _chains->keys(); }

  // Every file the query matches, over all pages, in reply order.
  QCoro::Task<QList<ListedFile>> _listAll(QString q, QString fields);
  // The first file of that name in the app's folders, not trashed.
  QCoro::Task<std::optional<QString>> _findFile(QString name);
  // A new file from a resumable session; its id.
  QCoro::Task<QString> _createWith(QString parentId, QString name, QByteArray bytes, QString mimeType);
  // Replaces the content; moves the file to moveTo when its known parent is
  // another folder.
  QCoro::Task<> _uploadMedia(QString fileId, QByteArray bytes, std::optional<QString> moveTo = {});
  // listedSize, when known (0 or more), bounds the bytes accepted.
  QCoro::Task<QByteArray> downloadFile(QString fileId, qint64 listedSize = -1);
  // A file already gone counts as deleted.
  QCoro::Task<> deleteFilePermanently(QString fileId);
  QCoro::Task<bool> fileExists(QString fileId);
  static bool isStorageFull(const std::exception& error);
  static std::optional<QString> _checksumKey(const ListedFile& file);

  // Sends content through a resumable session opened with method and url
  // (POST for a new file with its metadata, PATCH with "{}" to replace the
  // content of one); the id in the last chunk's reply, none for no content.
  QCoro::Task<std::optional<QString>> _uploadResumable(
      QByteArray method, QUrl url, QByteArray metadata, QByteArray bytes, QString mimeType,
      std::function<void(qint64 sent, qint64 total)> onProgress = {});
  // The content of a file of the given size (above 0), range by range;
  // onProgress gets the bytes received so far and the total.
  QCoro::Task<QByteArray> _downloadRanged(QString fileId, qint64 size,
                                          std::function<void(qint64 received, qint64 total)> onProgress = {});

  // The root folder id, resolved once.
  QCoro::Task<QString> _folder();
  // Finds the app's root among the folders in My Drive (the oldest of them;
  // later marked ones are strays), or makes one with role folders.
  QCoro::Task<QString> _root();
  // Notes every role folder in the root.
  QCoro::Task<> _resolveDirs(QString rootId);
  // Makes the folder its role's chosen one when it is the oldest seen; true
  // when it was not yet among the app's folders.
  bool _noteDir(const ListedFile& folder);
  // The scope clause of the app's folders: the root, the role folders and,
  // with strays, the stray roots.
  QCoro::Task<QString> _inFolders(bool strays = false);

  // A value put between single quotes in a query, with backslashes and
  // single quotes escaped.
  static QString _quoted(const QString& value);

  // ---- layout and organizing ----

  // The folder new files of the role go into, made when missing.
  QCoro::Task<QString> _parentFor(QString role);
  // The role a file's name gives it: "doc" for a document file, none for a
  // file that is never moved.
  static std::optional<QString> driveRoleFor(const QString& name);
  static std::optional<QString> coverIdOf(const ListedFile& file);
  static std::optional<QString> mediaIdOf(const ListedFile& file);
  // Plans the moves that bring the listed files into their role folders, giving the event loop a turn
  // now and then: the plan asks the repository about each of thousands of files.
  QCoro::Task<> _noteMisplaced(QList<ListedFile> listing);
  QCoro::Task<> replanMoves() { return _noteMisplaced(_lastListing); }
  // Carries out up to 20 planned moves; how many counted as moved.
  QCoro::Task<int> organizeStep();
  // Switches the root to role folders; nothing moves here.
  QCoro::Task<> enableOrganizedLayout();

  // ---- documents, tombstones and preference files ----

  QCoro::Task<DocsListing> listDocsMeta();
  QCoro::Task<> putDoc(QString docId, QByteArray bytes, std::optional<QString> kind);
  QCoro::Task<> deleteDoc(const QString& docId) override;
  QCoro::Task<DocBytesMap> loadAll() override;
  QCoro::Task<> setDocKindMeta(QString fileId, QString kind);
  QCoro::Task<> putTombstone(QString docId);
  QCoro::Task<> removeTombstone(QString docId);
  QCoro::Task<QHash<QString, DocChecksum>> _listChecksums();
  // The file's new modifiedTime, none when the reply does not say.
  QCoro::Task<std::optional<QString>> putTilePrefs(QString json);
  QCoro::Task<std::optional<QString>> putCardPrefs(QString json);
  QCoro::Task<QStringList> listTrashedAppFiles();

  static constexpr int kOrganizeBatch = 20;
  // How long a loop over a whole listing holds the event loop before it gives it a turn.
  static constexpr qint64 kSliceMs = 2;

  // ---- media, covers and published files (drive_media.cpp) ----
  // Uploads unless Drive holds the same content; progress gets the bytes sent and the total.
  QCoro::Task<> putMediaBlob(QString mediaId, QByteArray bytes, std::optional<QString> name,
                             std::function<void(qint64 sent, qint64 total)> progress,
                             std::optional<QString> owner);
  // None when Drive has no such file or it is empty.
  QCoro::Task<std::optional<QByteArray>> getMediaBlob(
      QString mediaId, std::function<void(qint64 received, qint64 total)> progress);
  // A server-side copy; whether the target now exists with content.
  QCoro::Task<bool> copyMediaBlob(QString sourceId, QString targetId, std::optional<QString> name,
                                  std::optional<QString> owner);
  QCoro::Task<> restoreMediaFromBackup(QString blobFileId, QString mediaId, std::optional<QString> owner);
  QCoro::Task<QList<DriveMediaCopy>> mediaCopiesOf(QString mediaId);
  QCoro::Task<> deleteMediaCopies(QString mediaId, QStringList fileIds);
  QCoro::Task<QSet<QString>> listOwnedMedia(QString docId);
  QCoro::Task<QList<DriveListedMedia>> listMediaFiles();
  QCoro::Task<QHash<QString, DriveMediaChecksum>> listMediaChecksums();
  QCoro::Task<std::optional<QByteArray>> getCover(QString docId);
  QCoro::Task<> putCover(QString docId, QByteArray png);
  // Both grant read access to anyone, and refuse a name the consent did not list.
  QCoro::Task<QString> publishPublicJson(QString json, PublishConsent consent);
  QCoro::Task<QString> publishPublicMedia(QString mediaId, QByteArray bytes, PublishConsent consent);

  // ---- backup manifests and blobs (drive_backups.cpp) ----
  // A new manifest in the backups folder; its id.
  QCoro::Task<QString> putBackup(QString name, QByteArray json);
  // A new blob of the key in the backup-files folder; its id.
  QCoro::Task<QString> putBackupFile(QString key, QByteArray bytes);
  // A server-side copy of the file as the key's blob; a copy whose checksum
  // differs from the key is deleted and raised.
  QCoro::Task<QString> storeBackupFile(QString sourceFileId, QString key);
  // Newest first; at most 200.
  QCoro::Task<QList<DriveBackup>> listBackups();
  QCoro::Task<BackupFilesListing> listBackupFiles();
  // The checksum key Drive reports for the first blob of each key.
  QCoro::Task<QHash<QString, QString>> listBackupFileChecksums();
  // The backup-files folders, oldest first; one is made when create is set and there is none.
  QCoro::Task<QStringList> _backupFileDirs(bool create = false);
  QCoro::Task<QStringList> _makeBackupFileDir();
  // The search for the files in the given backup-files folders.
  static QString _backupFilesQuery(const QStringList& dirs);
  QCoro::Task<QString> _putBackupFile(QString key, QByteArray bytes);
  QCoro::Task<QString> _storeBackupFile(QString sourceFileId, QString key);

  static QString _mediaName(const QString& mediaId);
  static QString _coverName(const QString& docId);
  static QString _publicMediaName(const QString& mediaId);
  // The query clause matching a media id's files.
  static QString _mediaIs(const QString& mediaId);
  static QByteArray _mediaMeta(const QString& mediaId, const std::optional<QString>& owner,
                               const std::optional<QString>& name, const std::optional<QString>& parent);
  static std::optional<QString> _mediaIdOfListed(const ListedFile& file);
  // "s" + SHA-256 or "m" + MD5 hex of bytes, as kind says.
  static QString _contentKey(const QByteArray& bytes, QChar kind);
  // The largest file of the media file name, not trashed, in the app's folders.
  QCoro::Task<std::optional<DriveMediaFile>> _findMediaFile(QString fileName);
  QCoro::Task<std::optional<DriveMediaFile>> _knownMediaFile(QString mediaId);
  QCoro::Task<std::optional<QString>> _findCover(QString docId);
  QCoro::Task<QString> _mediaFolder(QString role);

 private:
  QCoro::Task<std::optional<QString>> _putPrefs(QString name, std::optional<QString>& fileId, QString json);
  QCoro::Task<> _putDocOnce(QString docId, QByteArray bytes, std::optional<QString> kind);
  QCoro::Task<std::optional<QString>> _findCoverOf(QString docId);
  QCoro::Task<DocsListing> _listDocsOnce();
  // A plain POST of metadata to the files resource; the new file's id.
  QCoro::Task<QString> _createMeta(QByteArray body);

  struct ChainTail {
    SharedTask<> done;  // never fails
    quint64 serial = 0;
  };
  using Chains = QHash<QString, ChainTail>;

  static QCoro::Task<> _settled(SharedTask<> previous, std::function<QCoro::Task<>()> run);

  QCoro::Task<bool> _putMediaBlob(QString mediaId, QByteArray bytes, std::optional<QString> name,
                                  std::function<void(qint64, qint64)> progress, std::optional<QString> owner,
                                  bool retried);
  QCoro::Task<bool> _copyMediaBlob(QString sourceId, QString targetId, std::optional<QString> name,
                                   std::optional<QString> owner);
  QCoro::Task<bool> _restoreMediaFromBackup(QString blobFileId, QString mediaId,
                                            std::optional<QString> owner);
  QCoro::Task<bool> _deleteMediaCopies(QString mediaId, QStringList fileIds);
  QCoro::Task<bool> _putCover(QString docId, QByteArray png);
  QCoro::Task<> _grantAnyone(QString fileId);
  static QCoro::Task<> _dropWhenDone(std::shared_ptr<Chains> chains, QString key, ChainTail tail);

  std::shared_ptr<Chains> _chains = std::make_shared<Chains>();
  quint64 _chainSerial = 0;
};

template <typename T>
QCoro::Task<T> DriveStorage::_serial(QString key, std::function<QCoro::Task<T>()> operation) {
  const SharedTask<> previous = _chains->value(key).done;
  auto result = std::make_shared<std::optional<SharedTask<T>>>();
  // The operation starts once the previous tail has completed; the new tail
  // completes with it but never fails.
  const SharedTask<> tail(_settled(previous, [operation = std::move(operation), result]() -> QCoro::Task<> {
    result->emplace(operation());
    co_await result->value();
  }));
  const ChainTail entry{tail, ++_chainSerial};
  _chains->insert(key, entry);
  _dropWhenDone(_chains, key, entry);
  co_await tail;
  co_return co_await result->value();
}
