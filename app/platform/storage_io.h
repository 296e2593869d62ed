#pragma once
// Local document stores: the file store of one account namespace
// (IdbStorage, one file per document under qen_store) and its twin inside
// the settings store (LocalStorage), written when the application goes away.
// Then the small stored values of the account, the session and the home
// screen: each one settings key (the two OAuth tokens: one credential entry),
// its text form and its default.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "platform/credentials.h"

// Document id to the document's bytes (its full update).
using DocBytesMap = QHash<QString, QByteArray>;

// A store of documents that the repository reads in bulk and empties.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual QCoro::Task<DocBytesMap> loadAll() = 0;
  virtual QCoro::Task<> deleteDoc(const QString& id) = 0;
};

class LocalStorage : public Storage {
 public:
  explicit LocalStorage(const QString& ns = {});

  // Sets the settings entry of the document to the base64 of its bytes.
  void putDocSync(const QString& id, const QByteArray& bytes);
  QCoro::Task<> deleteDoc(const QString& id) override;
  // Every decodable entry under the prefix.
  QCoro::Task<DocBytesMap> loadAll() override;

  const QString& prefix() const { return prefix_; }

 private:
  QString prefix_;
};

class IdbStorage : public Storage, public std::enable_shared_from_this<IdbStorage> {
 public:
  explicit IdbStorage(const QString& ns = {});

  // Writes the document's file atomically on the writer thread, after every
  // write handed to it before; write and rename errors reach the caller as
  // IoError and leave the previous file untouched.
  virtual QCoro::Task<> putDoc(const QString& id, const QByteArray& bytes);
  // The same write, done on the calling thread once the writer is idle,
  // before it returns.
  void putDocNow(const QString& id, const QByteArray& bytes);
  // Best-effort save while the application goes away: writes the file at
  // once and sets the settings copy. Never throws; gives whether the file
  // was written.
  virtual bool putDocUnload(const QString& id, const QByteArray& bytes);
  // Removes the settings copy, the document's log, then the file; a missing
  // file is no error.
  QCoro::Task<> deleteDoc(const QString& id) override;
  // Every readable document file of the store.
  QCoro::Task<DocBytesMap> loadAll() override;
  // A document file as the store lists it: where it is and its size, and its bytes when the listing
  // had to read them (an id too long for a file name, kept in the file; another spelling of the id,
  // moved to its own name). Without bytes, the file holds exactly the document's bytes.
  struct DocFile {
    QString id;
    QString path;
    qint64 size = 0;
    std::optional<QByteArray> bytes;
  };
  // The files loadAll reads, one per id, in the order of their ids.
  QList<DocFile> docFiles();
  // The file that holds exactly the bytes putDoc last wrote of the document; none for an id kept in
  // its file.
  std::optional<QString> plainDocPath(const QString& id);
  // The start-up index kept beside the document files (no document file),
  // as loadAll() found it; empty when there is none.
  QByteArray loadStartIndex();
  // Writes the start-up index as putDoc and putDocNow write a document.
  QCoro::Task<> putStartIndex(QByteArray bytes);
  void putStartIndexNow(const QByteArray& bytes);
  // The log of changes kept beside the start-up index; empty when there is none.
  QByteArray loadStartIndexLog();
  // Adds bytes to the end of that log on the writer thread, after every write
  // handed to it before; with fresh, the log is replaced by them, as the index
  // is. A failure is logged: the log only spares a later start some work.
  void appendStartIndexLog(QByteArray bytes, bool fresh);
  void putStartIndexLogNow(const QByteArray& bytes);

  // The logs of updates kept beside the documents' files, of those of ids
  // that have one, as they are on disk.
  DocBytesMap loadDocLogs(const QStringList& ids);
  // Adds bytes to the end of the document's log on the writer thread, after
  // every write handed to it before; with fresh, the log is replaced by them.
  // Errors reach the caller as IoError.
  QCoro::Task<> appendDocLog(const QString& id, QByteArray bytes, bool fresh);
  // Deletes the document's log on the writer thread, after every write
  // handed to it before, or at once once the writer is idle; a missing log
  // is no error. A failure is logged: the file holds what the log held.
  void removeDocLog(const QString& id);
  void removeDocLogNow(const QString& id);

  // The heads kept beside each document file: the start-up index's entry of that file alone, so that
  // a start which lost the index still reads the documents in without decoding them. Where a
  // document's heads are kept, for a reader on any thread; written on the writer after every write
  // handed to it before, without waiting for the disk (the reader checks them), each document's file
  // by id; removed with the document. A failure is logged: the heads only spare a later start some work.
  QString docHeadsPath(const QString& id);
  void putDocHeads(const QList<std::pair<QString, QByteArray>>& files);
  void removeDocHeads(const QString& id);
  // Those of these ids whose documents have heads beside their files.
  QSet<QString> docsWithHeads(const QStringList& ids);

  const QString& databaseName() const { return databaseName_; }
  LocalStorage& settingsCopy() { return settingsCopy_; }

 private:
  struct WritePaths {
    QString target;
    QString temp;
  };

  // The store directory, created with its parents on first use, when the
  // writer is handed the removal of temporary files of writes that never
  // finished; the same outcome (a failure included) for every later call.
  QString directory();
  // Moves a document file whose name is another spelling of its id to the
  // name the store writes; false when that name is taken by the id's own
  // file, which is read instead.
  bool moveToStoreName(const QString& dir, const QString& name, const QString& id);
  // The document's file and a temporary name of its own for the next write.
  WritePaths writePaths(const QString& id);
  WritePaths startIndexPaths();
  WritePaths startIndexLogPaths();
  // The document's file in a folder of the store beside the documents' files.
  WritePaths besideDocPaths(const QString& id, const QString& folder);
  WritePaths docLogPaths(const QString& id);
  // What the document's file holds: its bytes, after its id when the id
  // does not fit a file name.
  static QByteArray fileBytes(const QString& id, const QByteArray& bytes);

  QString databaseName_;
  LocalStorage settingsCopy_;
  std::optional<QString> directory_;
  std::optional<QString> directoryError_;
  qint64 writeSequence_ = 0;
};

namespace storage_io {

// A new file store of the namespace; nothing is touched on disk yet.
std::shared_ptr<IdbStorage> createStorage(const QString& ns = {});

// The namespace of the account store whose newest document file is the
// newest of all account stores on disk; none when no account store holds a
// document.
std::optional<QString> lastWrittenAccountStore();

}  // namespace storage_io

// ---- account and session values ----

struct DriveAccount {
  QString email;
  QString name;
  QString picture;
  bool operator==(const DriveAccount&) const = default;
};

struct DriveToken {
  QString token;
  qint64 expiryMs = 0;  // since the epoch
  bool operator==(const DriveToken&) const = default;
};

namespace storage_io {

// Folder id to JSON object: the tile and card overrides of one namespace.
using OverrideMap = OrderedMap<QString, stored_json::Object>;
// The text-to-text sync caches of the repository.
using TextMap = OrderedMap<QString, QString>;

// Reads the two OAuth credentials from the platform's credential store;
// awaited at start-up after KV::init.
QCoro::Task<> initCredentials(std::unique_ptr<CredentialBackend> backend);

std::optional<QString> loadStoreOwner();
void saveStoreOwner(const QString& owner);
// The owner trimmed and lower-cased; empty for none.
QString storeNamespace(const std::optional<QString>& owner);
// base, or base + "@" + namespace.
QString _nsKey(const QString& base, const QString& ns);

std::optional<DriveAccount> loadDriveAccount();
void saveDriveAccount(const QString& email, const QString& name, const QString& picture);
void clearDriveAccount();
// Newest first, at most 8, one per e-mail.
void rememberKnownAccount(const QString& email, const QString& name, const QString& picture);
QList<DriveAccount> loadKnownAccounts();

std::optional<DriveToken> loadDriveToken();
void saveDriveToken(const QString& token, qint64 expiryMs);
void clearDriveToken();
std::optional<QString> loadDriveRefreshToken();
void saveDriveRefreshToken(const QString& token);
void clearDriveRefreshToken();

std::optional<QString> loadDriveScopes();
void saveDriveScopes(const QString& scopes);
void clearDriveScopes();
bool loadDriveSignedOut();
void saveDriveSignedOut(bool signedOut);
std::optional<QString> loadClientId();
void saveClientId(const QString& clientId);
bool hasOAuthPending();

QString loadHomeSort();
void saveHomeSort(const QString& mode);
QString loadFolderSort(const QString& folderId);
void saveFolderSort(const QString& folderId, const QString& mode);
// Folder id (none for the home screen) to its non-empty mode.
std::map<std::optional<QString>, QString> loadAllSortModes();

// The tile size of a fresh start, and the range a stored or chosen one is held to.
inline constexpr double kTileExtentDefault = 339;
inline constexpr double kTileExtentMin = 180;
inline constexpr double kTileExtentMax = 380;
double loadTileExtent();
void saveTileExtent(double extent);
qint64 loadTileCount();
void saveTileCount(qint64 count);

OverrideMap loadTileOverrides(const QString& ns);
void saveTileOverrides(const QString& ns, const OverrideMap& overrides);
OverrideMap loadCardOverrides(const QString& ns);
void saveCardOverrides(const QString& ns, const OverrideMap& overrides);

// Days to keep trashed documents; none means never purge.
std::optional<qint64> loadTrashRetentionDays();
void saveTrashRetentionDays(std::optional<qint64> days);

TextMap loadSyncCacheMap(const QString& baseKey, const QString& ns);
void saveSyncCacheMap(const QString& baseKey, const QString& ns, const TextMap& map);
// The stored text of a sync cache map given as its pairs in order. Pure: it
// may run on a pool thread.
QString syncCacheText(const QList<std::pair<QString, QString>>& pairs);
// Stores a text made by syncCacheText.
void saveSyncCacheText(const QString& baseKey, const QString& ns, const QString& text);

}  // namespace storage_io
