/*
 * Stores documents as files, one directory per namespace, with a settings twin, and keeps small
 * account, session and screen values as text under single keys. IdbStorage derives paths from ids
 * through fs_keys on the calling thread. It then either hands the write to the writer's queue or,
 * in the "Now" methods, waits for that queue to run dry and writes directly, so a direct write
 * cannot be overtaken by an older queued one. directory() comes before such a wait, because its
 * first call queues cleaning work itself. The value functions further down mostly pair a load with
 * a save, and text they cannot read loads as a default or as nothing.
 */
#include "platform/storage_io.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <cmath>

#include "base/app_dirs.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"

namespace {

// lastWrittenAccountStore cuts the same "qen-docs@" off again to get the namespace back, so the
// two spellings have to change together: "abc" gives "qen-docs@abc", and the cut gives "abc".
QString databaseNameOf(const QString& ns) {
  return ns.isEmpty() ? QStringLiteral("qen-docs") : QStringLiteral("qen-docs@") + ns;
}

// The character after "qen:doc" keeps the default store apart from the others: its prefix
// "qen:doc:" does not match a key such as "qen:doc@abc:x", so its loadAll passes that entry by.
QString prefixOf(const QString& ns) {
  return ns.isEmpty() ? QStringLiteral("qen:doc:") : QStringLiteral("qen:doc@") + ns + u':';
}

// An empty id would name the store directory itself.
void requireId(const QString& id) {
  if (id.isEmpty()) throw IoError(QStringLiteral("empty document id"));
}

QString storeRoot() { return app_dirs::supportDir() + QStringLiteral("/qen_store"); }

// Names that begin with "#" (the temporary files of writes, "#w…", and the
// start-up index) are never document files.
bool isTemporaryName(const QString& name) { return name.startsWith(u'#'); }

// Named as no document file is, so that loadAll passes it by.
const QString kStartIndexName = QStringLiteral("#start-index");
// The "#" makes docFiles skip this file, while the start-up cleaning matches only "#w", so the
// name survives both. A new file kept beside the documents needs a name with the same two
// properties.
const QString kStartIndexLogName = QStringLiteral("#start-index-log");
// The documents' logs, each under its document's file name.
const QString kDocLogsName = QStringLiteral("#logs");
// The documents' heads, each under its document's file name.
const QString kDocHeadsName = QStringLiteral("#heads");

// Runs on the writer, between the writes handed to it before and after:
// deletes the temporary files of writes that never finished.
void removeLeftoverTemporaries(const QString& dir) {
  // One try spans the whole loop, so the first failure ends the cleaning and the remaining
  // temporaries stay until a later start. The error is logged here because a job on the writer has
  // no caller to hand it to.
  try {
    for (const QString& name : file_io::listNames(dir))
      if (name.startsWith(QLatin1String("#w"))) file_io::removeFile(dir + u'/' + name);
  } catch (const IoError& error) {
    qWarning().noquote() << error.what();
  }
}

// A document whose id is too long for a file name keeps the id in its file,
// in front of its bytes: this mark, the id's UTF-8 length, ":" and the id.
const QByteArray kIdMark = "qen-doc-id:";

// The id "ab" with the bytes "XY" becomes "qen-doc-id:2:abXY". The length counts UTF-8 bytes, not
// characters, because splitId cuts a byte array.
QByteArray withId(const QString& id, const QByteArray& bytes) {
  const QByteArray key = id.toUtf8();
  return kIdMark + QByteArray::number(key.size()) + ':' + key + bytes;
}

struct IdAndBytes {
  QString id;
  QByteArray bytes;
};

// Reverses withId. Gives none for a file without the mark or with a damaged length, so that such a
// file is not taken for a document.
std::optional<IdAndBytes> splitId(const QByteArray& file) {
  if (!file.startsWith(kIdMark)) return std::nullopt;
  // The mark ends in a colon itself, so the search has to start behind it to find the one that
  // closes the length.
  const qsizetype colon = file.indexOf(':', kIdMark.size());
  if (colon < 0) return std::nullopt;
  bool ok = false;
  const qsizetype length = file.mid(kIdMark.size(), colon - kIdMark.size()).toLongLong(&ok);
  // The id must fit in what follows the colon: in "qen-doc-id:5:abc" the colon is at 12 of 16
  // bytes, which leaves 3, so a length of 5 is refused. A length that uses up the rest exactly is
  // valid and means an empty document.
  if (!ok || length <= 0 || length > file.size() - colon - 1) return std::nullopt;
  return IdAndBytes{QString::fromUtf8(file.mid(colon + 1, length)), file.mid(colon + 1 + length)};
}

// The document in a file of a bounded name, when the id it keeps is that
// name's.
std::optional<IdAndBytes> readBounded(const QString& dir, const QString& name) {
  const auto file = file_io::readAll(dir + u'/' + name);
  if (!file) return std::nullopt;
  auto doc = splitId(*file);
  // The name cannot be decoded back to the id, so the check runs the other way: the id found
  // inside must produce this very name. A file that was copied to another bounded name is
  // therefore not loaded as a second document.
  if (!doc || fs_keys::boundedFsKey(doc->id) != name) return std::nullopt;
  return doc;
}

}  // namespace

LocalStorage::LocalStorage(const QString& ns) : prefix_(prefixOf(ns)) {}

void LocalStorage::putDocSync(const QString& id, const QByteArray& bytes) {
  // Base64 text is pure ASCII, so the Latin-1 conversions here and in loadAll lose nothing.
  KV::set(prefix_ + id, QString::fromLatin1(bytes.toBase64()));
}

QCoro::Task<> LocalStorage::deleteDoc(const QString& id) {
  KV::remove(prefix_ + id);
  // There is nothing to await; the co_return is what makes this a coroutine, as the return type of
  // the interface needs.
  co_return;
}

QCoro::Task<DocBytesMap> LocalStorage::loadAll() {
  DocBytesMap docs;
  for (const QString& key : KV::keys()) {
    if (!key.startsWith(prefix_)) continue;
    const auto value = KV::get(key);
    if (!value) continue;
    // Decoding stops at the first invalid character and then gives no value, so a damaged entry is
    // left out instead of loading as a shortened document. An empty text decodes well and gives an
    // empty document.
    auto bytes = QByteArray::fromBase64Encoding(
        value->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (bytes) docs.insert(key.mid(prefix_.size()), *bytes);
  }
  co_return docs;
}

IdbStorage::IdbStorage(const QString& ns) : databaseName_(databaseNameOf(ns)), settingsCopy_(ns) {}

QString IdbStorage::directory() {
  // After the first call exactly one of the two optionals is set. That is how a failed mkpath is
  // remembered and thrown again on later calls rather than tried anew.
  if (!directory_ && !directoryError_) {
    const QString path = storeRoot() + u'/' + fs_keys::encodeFsKey(databaseName_);
    if (QDir().mkpath(path)) {
      directory_ = path;
      // Queued before the path is first returned, so the cleaning runs ahead of this store's own
      // writes and cannot take away a temporary that one of them is using. The job captures the
      // path by value and not the object, which may be gone by the time it runs.
      file_io::writer().start([path] {
        removeLeftoverTemporaries(path);
        // These folders hold temporaries of their own. Either may be absent, since it is created
        // only when something is first written to it.
        for (const QString& inner : {kDocLogsName, kDocHeadsName}) {
          if (QFileInfo::exists(path + u'/' + inner)) removeLeftoverTemporaries(path + u'/' + inner);
        }
      });
    } else {
      directoryError_ = QStringLiteral("cannot create ") + path;
    }
  }
  if (directoryError_) throw IoError(*directoryError_);
  return *directory_;
}

IdbStorage::WritePaths IdbStorage::writePaths(const QString& id) {
  requireId(id);
  const QString dir = directory();
  // The number goes in front of the name, so cutting the temporary name to the maximum length
  // takes away the end of the name and leaves the number. Two pending writes of one long id thus
  // still differ, as "#w4-…" and "#w5-…".
  const qint64 sequence = writeSequence_++;
  const QString name = fs_keys::boundedFsKey(id);
  // The temporary name is cut to what a file system takes; the running
  // number keeps it apart from the others.
  const QString temp = (QStringLiteral("#w%1-").arg(sequence) + name).left(fs_keys::kMaxNameLength);
  return {dir + u'/' + name, dir + u'/' + temp};
}

// The temporary name begins with "#w" so that the cleaning finds it after an interrupted write;
// the target does not, so the index itself is kept.
IdbStorage::WritePaths IdbStorage::startIndexPaths() {
  const QString dir = directory();
  const qint64 sequence = writeSequence_++;
  return {dir + u'/' + kStartIndexName, dir + QStringLiteral("/#w%1-start-index").arg(sequence)};
}

IdbStorage::WritePaths IdbStorage::startIndexLogPaths() {
  const QString dir = directory();
  const qint64 sequence = writeSequence_++;
  return {dir + u'/' + kStartIndexLogName, dir + QStringLiteral("/#w%1-start-index-log").arg(sequence)};
}

// Target and temporary share one folder, so the rename that ends a write stays inside a directory.
// The folder is not created here: the jobs that start files in it make it on the writer.
IdbStorage::WritePaths IdbStorage::besideDocPaths(const QString& id, const QString& folder) {
  requireId(id);
  const QString dir = directory() + u'/' + folder;
  const qint64 sequence = writeSequence_++;
  const QString name = fs_keys::boundedFsKey(id);
  const QString temp = (QStringLiteral("#w%1-").arg(sequence) + name).left(fs_keys::kMaxNameLength);
  return {dir + u'/' + name, dir + u'/' + temp};
}

IdbStorage::WritePaths IdbStorage::docLogPaths(const QString& id) { return besideDocPaths(id, kDocLogsName); }

// Builds the same target as besideDocPaths but takes no sequence number, as nothing is written
// through it.
QString IdbStorage::docHeadsPath(const QString& id) {
  requireId(id);
  return directory() + u'/' + kDocHeadsName + u'/' + fs_keys::boundedFsKey(id);
}

void IdbStorage::putDocHeads(const QList<std::pair<QString, QByteArray>>& files) {
  if (files.isEmpty()) return;
  QList<std::pair<WritePaths, QByteArray>> writes;
  writes.reserve(files.size());
  // Paths are worked out before anything is queued, so an empty id among the files throws to the
  // caller and none of the batch is written.
  for (const auto& [id, bytes] : files) writes.append({besideDocPaths(id, kDocHeadsName), bytes});
  const QString dir = directory() + u'/' + kDocHeadsName;
  file_io::writer().start([dir, writes = std::move(writes)] {
    try {
      if (!QDir().mkpath(dir)) throw IoError(QStringLiteral("cannot create ") + dir);
      // The files are replaced one after another. When one fails, those before it keep their new
      // heads and those after it are not tried.
      for (const auto& [paths, bytes] : writes) file_io::writeReplacing(paths.target, paths.temp, bytes);
    } catch (const IoError& error) {
      qWarning().noquote() << "document heads not written: " + QString::fromUtf8(error.what());
    }
  });
}

// Lists the folder once and compares names instead of asking the disk about each id. A failed
// listing leaves the set of names empty, so the answer is then "none". Heads still waiting in the
// writer's queue may not show yet.
QSet<QString> IdbStorage::docsWithHeads(const QStringList& ids) {
  const QString dir = directory() + u'/' + kDocHeadsName;
  if (!QFileInfo::exists(dir)) return {};
  QSet<QString> names;
  try {
    for (const QString& name : file_io::listNames(dir)) names.insert(name);
  } catch (const IoError& error) {
    qWarning().noquote() << "document heads not listed: " + QString::fromUtf8(error.what());
  }
  QSet<QString> out;
  for (const QString& id : ids) {
    if (names.contains(fs_keys::boundedFsKey(id))) out.insert(id);
  }
  return out;
}

// Goes through the queue rather than deleting at once, so that heads handed to the writer earlier
// are written first and cannot reappear after the removal.
void IdbStorage::removeDocHeads(const QString& id) {
  const QString path = docHeadsPath(id);
  file_io::writer().start([path] {
    try {
      file_io::removeFile(path);
    } catch (const IoError& error) {
      qWarning().noquote() << "document heads not removed: " + QString::fromUtf8(error.what());
    }
  });
}

DocBytesMap IdbStorage::loadDocLogs(const QStringList& ids) {
  const QString dir = directory() + u'/' + kDocLogsName;
  if (!QFileInfo::exists(dir)) return {};
  QSet<QString> names;
  // Not caught here, unlike in docsWithHeads: a log holds updates, so a failed listing must reach
  // the caller and not look like "no logs".
  for (const QString& name : file_io::listNames(dir)) names.insert(name);
  DocBytesMap logs;
  for (const QString& id : ids) {
    const QString name = fs_keys::boundedFsKey(id);
    if (!names.contains(name)) continue;
    if (auto bytes = file_io::readAll(dir + u'/' + name)) logs.insert(id, *bytes);
  }
  return logs;
}

// The reference to the id is used only before the first suspension, and the job owns copies of the
// paths and the bytes. Nothing queued depends on the caller's arguments staying alive.
QCoro::Task<> IdbStorage::appendDocLog(const QString& id, QByteArray bytes, bool fresh) {
  const WritePaths paths = docLogPaths(id);
  QCoro::Task<> writing = file_io::onWriter([paths, bytes = std::move(bytes), fresh] {
    if (!fresh) {
      file_io::appendDurable(paths.target, bytes);
      return;
    }
    // Only the fresh branch creates the folder, so the first log in a new store has to be written
    // with fresh set.
    const QString dir = QFileInfo(paths.target).path();
    if (!QDir().mkpath(dir)) throw IoError(QStringLiteral("cannot create ") + dir);
    file_io::writeAtomic(paths.target, paths.temp, bytes);
  });
  co_await std::move(writing);
}

void IdbStorage::removeDocLog(const QString& id) {
  const QString path = docLogPaths(id).target;
  file_io::writer().start([path] {
    try {
      file_io::removeFile(path);
    } catch (const IoError& error) {
      qWarning().noquote() << "document log not emptied: " + QString::fromUtf8(error.what());
    }
  });
}

// The path is taken before the wait because opening the directory may queue the cleaning. The wait
// then lets queued appends finish, as one of them running after the removal would bring the log
// back.
void IdbStorage::removeDocLogNow(const QString& id) {
  const QString path = docLogPaths(id).target;
  file_io::waitForWrites();
  try {
    file_io::removeFile(path);
  } catch (const IoError& error) {
    qWarning().noquote() << "document log not emptied: " + QString::fromUtf8(error.what());
  }
}

// A missing log and an empty one read the same, so callers need no separate case for a first
// start.
QByteArray IdbStorage::loadStartIndexLog() {
  return file_io::readAll(directory() + u'/' + kStartIndexLogName).value_or(QByteArray());
}

void IdbStorage::appendStartIndexLog(QByteArray bytes, bool fresh) {
  const WritePaths paths = startIndexLogPaths();
  file_io::writer().start([paths, bytes = std::move(bytes), fresh] {
    try {
      if (fresh) {
        file_io::writeAtomic(paths.target, paths.temp, bytes);
        return;
      }
      QFile file(paths.target);
      // Append mode creates the log when it is missing. A write that takes fewer bytes than given
      // counts as a failure, just as a failed open does.
      if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        throw IoError(QStringLiteral("cannot append to ") + paths.target + QStringLiteral(": ") +
                      file.errorString());
    } catch (const IoError& error) {
      qWarning().noquote() << "start-up index log not written: " + QString::fromUtf8(error.what());
    }
  });
}

void IdbStorage::putStartIndexLogNow(const QByteArray& bytes) {
  const WritePaths paths = startIndexLogPaths();
  // An append still in the queue would otherwise land behind the new contents. Errors of the write
  // below reach the caller, unlike those of appendStartIndexLog.
  file_io::waitForWrites();
  file_io::writeAtomic(paths.target, paths.temp, bytes);
}

QByteArray IdbStorage::loadStartIndex() {
  return file_io::readAll(directory() + u'/' + kStartIndexName).value_or(QByteArray());
}

QCoro::Task<> IdbStorage::putStartIndex(QByteArray bytes) {
  const WritePaths paths = startIndexPaths();
  QCoro::Task<> writing = file_io::writeAtomicOnWriter(paths.target, paths.temp, std::move(bytes));
  co_await std::move(writing);
}

void IdbStorage::putStartIndexNow(const QByteArray& bytes) {
  const WritePaths paths = startIndexPaths();
  file_io::waitForWrites();
  file_io::writeAtomic(paths.target, paths.temp, bytes);
}

// The file name alone decides the form. An id that fits its name gives a file of the bare document
// bytes, which lets docFiles report the file size as the document's size and plainDocPath hand out
// the path.
QByteArray IdbStorage::fileBytes(const QString& id, const QByteArray& bytes) {
  if (fs_keys::isBoundedName(fs_keys::boundedFsKey(id))) return withId(id, bytes);
  return bytes;
}

QCoro::Task<> IdbStorage::putDoc(const QString& id, const QByteArray& bytes) {
  const WritePaths paths = writePaths(id);
  // The contents are built here, before the coroutine can suspend, so the referenced id and bytes
  // are not read after that.
  QCoro::Task<> writing = file_io::writeAtomicOnWriter(paths.target, paths.temp, fileBytes(id, bytes));
  co_await std::move(writing);
}
void IdbStorage::putDocNow(const QString& id, const QByteArray& bytes) {
  // The paths first: opening the directory hands the writer work too.
  const WritePaths paths = writePaths(id);
  file_io::waitForWrites();
  file_io::writeAtomic(paths.target, paths.temp, fileBytes(id, bytes));
}

// The two attempts are kept apart so that a failed file write still leaves the settings copy set.
// The result speaks for the file alone, whatever happened to the copy.
bool IdbStorage::putDocUnload(const QString& id, const QByteArray& bytes) {
  bool written = false;
  try {
    putDocNow(id, bytes);
    written = true;
  } catch (...) {
  }
  try {
    settingsCopy_.putDocSync(id, bytes);
  } catch (...) {
  }
  return written;
}

QCoro::Task<> IdbStorage::deleteDoc(const QString& id) {
  // Holds the object across the suspension, as the caller may drop its own pointer meanwhile. It
  // needs an object already owned by a shared_ptr, which createStorage provides; otherwise
  // shared_from_this throws.
  const auto self = shared_from_this();
  co_await settingsCopy_.deleteDoc(id);
  const QString dir = directory();
  // docLogPaths and docHeadsPath would throw for an empty id. By now its settings entry has been
  // removed, and that is all such an id can have.
  if (id.isEmpty()) co_return;  // no document file can have this id
  // The log and the heads first: without its file, neither is ever read.
  file_io::removeFile(docLogPaths(id).target);
  file_io::removeFile(docHeadsPath(id));
  file_io::removeFile(dir + u'/' + fs_keys::boundedFsKey(id));
}

QCoro::Task<DocBytesMap> IdbStorage::loadAll() {
  const auto self = shared_from_this();
  DocBytesMap docs;
  for (DocFile& file : docFiles()) {
    // docFiles has already read those files whose id or name made it necessary, and the rest are
    // read here. One that yields nothing any more is left out of the result.
    if (!file.bytes) file.bytes = file_io::readAll(file.path);
    if (file.bytes) docs.insert(file.id, std::move(*file.bytes));
  }
  co_return docs;
}

// The map keyed by id gives both promises of the result: one entry per id, and id order. The file
// under the store's own spelling wins whatever order the names are listed in.
QList<IdbStorage::DocFile> IdbStorage::docFiles() {
  const QString dir = directory();
  QMap<QString, DocFile> files;
  for (const QString& name : file_io::listNames(dir)) {
    if (isTemporaryName(name)) continue;
    const QString path = dir + u'/' + name;
    if (fs_keys::isBoundedName(name)) {
      // The id is known only from inside the file, so the bytes are read now and kept, and the
      // size is that of the document without its leading id. The insert replaces an entry made
      // earlier from another spelling of the id.
      if (auto doc = readBounded(dir, name))
        files.insert(doc->id, {doc->id, path, doc->bytes.size(), doc->bytes});
      continue;
    }
    const auto id = fs_keys::decodeFsKey(name);
    if (!id) continue;
    // A name that encodes back to itself is the one the store writes. Its contents are not read
    // here, only its size, so listing a large store stays cheap.
    if (fs_keys::encodeFsKey(*id) == name) {
      files.insert(*id, {*id, path, QFileInfo(path).size(), std::nullopt});
      continue;
    }
    // Another spelling of an id that has its own file is left alone.
    if (files.contains(*id)) continue;
    // Read before the move, because after it nothing lies under this path. The bytes travel in the
    // entry, so loadAll does not go back to the file.
    auto bytes = file_io::readAll(path);
    if (!bytes || !moveToStoreName(dir, name, *id)) continue;
    files.insert(*id, {*id, path, bytes->size(), std::move(bytes)});
  }
  return files.values();
}

// Answers none for an empty id instead of throwing. The path comes back without a check that a
// file is there.
std::optional<QString> IdbStorage::plainDocPath(const QString& id) {
  if (id.isEmpty() || fs_keys::isBoundedName(fs_keys::boundedFsKey(id))) return std::nullopt;
  return directory() + u'/' + fs_keys::boundedFsKey(id);
}

// The result tells docFiles whether to use the bytes it read under the other spelling. It is false
// only when the id's own file exists, so a failed move still returns true and the document is not
// lost from the listing.
bool IdbStorage::moveToStoreName(const QString& dir, const QString& name, const QString& id) {
  // Another spelling of an id whose own name is bounded stays where it is:
  // the bounded file must hold the id too.
  if (fs_keys::isBoundedName(fs_keys::boundedFsKey(id))) return true;
  const QString target = dir + u'/' + fs_keys::encodeFsKey(id);
  if (QFileInfo::exists(target)) return false;  // its own file is read instead
  try {
    file_io::replace(dir + u'/' + name, target);
  } catch (const IoError& error) {
    qWarning().noquote() << error.what();
  }
  // Read under its id even where it could not be moved.
  return true;
}

namespace storage_io {

// Has to be a shared_ptr: deleteDoc and loadAll call shared_from_this.
std::shared_ptr<IdbStorage> createStorage(const QString& ns) { return std::make_shared<IdbStorage>(ns); }

std::optional<QString> lastWrittenAccountStore() {
  const QString accountPrefix = QStringLiteral("qen-docs@");
  std::optional<QString> newest;
  QDateTime newestTime;
  QStringList stores;
  try {
    stores = file_io::listNames(storeRoot(), true);
  } catch (const IoError&) {
    return std::nullopt;  // no store at all
  }
  for (const QString& store : stores) {
    // Passes by a name that does not decode, a foreign spelling, the default store "qen-docs",
    // which lacks the prefix, and a bare "qen-docs@", whose namespace would be empty.
    const auto database = fs_keys::decodeFsKey(store);
    // Only the store's own spelling is the directory that the store opens.
    if (!database || fs_keys::encodeFsKey(*database) != store || !database->startsWith(accountPrefix) ||
        database->size() == accountPrefix.size())
      continue;
    const QDir dir(storeRoot() + u'/' + store);
    // Lists only files directly in the store, so logs and heads in their folders do not count as
    // document writes. Hidden ones are included, as a document's name may begin with a dot.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
      // The first document found is taken without a comparison, since newestTime means nothing
      // until then. Equal times keep the earlier find: with 10, 12 and 12, the second file
      // decides.
      if (isTemporaryName(file.fileName()) || (newest && file.lastModified() <= newestTime)) continue;
      newest = database->mid(accountPrefix.size());
      newestTime = file.lastModified();
    }
  }
  return newest;
}

}  // namespace storage_io

// ---- account and session values ----

namespace {

const QString kStoreOwner = QStringLiteral("qen:storeOwner");
const QString kDriveAccount = QStringLiteral("qen:driveAccount");
const QString kDriveAccounts = QStringLiteral("qen:driveAccounts");
const QString kDriveToken = QStringLiteral("qen:driveToken");
const QString kDriveRefreshToken = QStringLiteral("qen:driveRefreshToken");
const QString kDriveScopes = QStringLiteral("qen:driveScopes");
const QString kDriveSignedOut = QStringLiteral("qen:driveSignedOut");
const QString kDriveClientId = QStringLiteral("qen:driveClientId");
const QString kOAuthPending = QStringLiteral("qen:oauthPending");
const QString kHomeSort = QStringLiteral("qen:homeSort");
const QString kFolderSortPrefix = QStringLiteral("qen:folderSort:");
const QString kTileExtent = QStringLiteral("qen:tileExtent");
const QString kTileCount = QStringLiteral("qen:tileCount");
const QString kTileOverrides = QStringLiteral("qen:tileOverrides");
const QString kCardOverrides = QStringLiteral("qen:cardOverrides");
const QString kTrashRetentionDays = QStringLiteral("qen:trashRetentionDays");

constexpr int kKnownAccountsMax = 8;
constexpr qint64 kTrashRetentionDefault = 30;

const QString kDefaultSort = QStringLiteral("updated");

// Makes an empty stored text count as no value, so for loaders that use it, saving an empty string
// has the effect of clearing.
std::optional<QString> nonEmpty(std::optional<QString> value) {
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

// The whole text has to be a number that fits 64 bits: "12x" and an overflowing value both give
// none, not a partial result.
std::optional<qint64> parseInteger(const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A credential, moved over from the settings file where an older version
// kept it. The settings copy goes only once the credential store holds it.
std::optional<QString> loadCredential(const QString& key) {
  // While the credential store cannot be read, the answer is none and the settings entry is left
  // as it is, so the move can still happen on a later call.
  if (!Credentials::readable(key)) return std::nullopt;
  if (auto stored = nonEmpty(Credentials::get(key))) return stored;
  const auto legacy = nonEmpty(KV::get(key));
  if (!legacy) return std::nullopt;
  // The entry is removed only if it still holds the value that was moved; a different one set in
  // the meantime stays.
  Credentials::set(key, *legacy, [key, value = *legacy] {
    if (KV::get(key) == value) KV::remove(key);
  });
  return legacy;
}

// Both places must be emptied. If the settings entry stayed, the next loadCredential would find it
// and move the old value back into the credential store.
void clearCredential(const QString& key) {
  Credentials::remove(key);
  KV::remove(key);
}

storage_io::OverrideMap loadOverrides(const QString& key) {
  storage_io::OverrideMap out;
  const auto text = KV::get(key);
  if (!text || text->isEmpty()) return out;
  const auto json = stored_json::parse(*text);
  const stored_json::Object* members = json ? json->asObject() : nullptr;
  if (!members) return out;
  for (const auto& [name, value] : *members) {
    const stored_json::Object* entry = value.asObject();
    // One entry that is not an object discards the whole map, including entries already read, so
    // callers see either all overrides or none.
    if (!entry) return {};
    out.set(name, *entry);
  }
  return out;
}

// An empty map is stored as an empty JSON object rather than by removing the key; loadOverrides
// reads both as an empty map.
void saveOverrides(const QString& key, const storage_io::OverrideMap& overrides) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [name, entry] : overrides) {
    writer.key(name).beginObject();
    for (const auto& [member, value] : entry) writer.key(member).value(value);
    writer.endObject();
  }
  writer.endObject();
  KV::set(key, writer.text());
}

// The text of a cached value; none for a nested array or object.
std::optional<QString> cacheText(const stored_json::Value& value) {
  if (const QString* text = value.asString()) return *text;
  if (const double* number = value.asNumber()) return stored_json::number(*number);
  // The condition tests the pointer, so a stored false gets here as well and becomes "false"
  // instead of falling through to none.
  if (const bool* flag = value.asBool()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isNull()) return QStringLiteral("null");
  return std::nullopt;
}

}  // namespace

namespace storage_io {

QCoro::Task<> initCredentials(std::unique_ptr<CredentialBackend> backend) {
  // These are the two keys that loadCredential is used with. The list lives in the coroutine's
  // frame and so lasts until the awaited call has finished.
  const QStringList names{kDriveToken, kDriveRefreshToken};
  co_await Credentials::init(std::move(backend), names);
}

std::optional<QString> loadStoreOwner() { return nonEmpty(KV::get(kStoreOwner)); }

void saveStoreOwner(const QString& owner) { KV::set(kStoreOwner, owner); }

// Different spellings of one owner have to open the same store: " ABC " and "abc" both give "abc".
// No owner gives the empty namespace, which is the default store.
QString storeNamespace(const std::optional<QString>& owner) {
  return owner ? owner->trimmed().toLower() : QString();
}

QString _nsKey(const QString& base, const QString& ns) { return ns.isEmpty() ? base : base + u'@' + ns; }

std::optional<DriveAccount> loadDriveAccount() {
  const auto value = nonEmpty(KV::get(kDriveAccount));
  if (!value) return std::nullopt;
  // Missing lines come back as empty strings, so a text with one line still loads, as an e-mail
  // without name or picture.
  const QStringList lines = value->split(u'\n');
  return DriveAccount{lines.value(0), lines.value(1), lines.value(2)};
}

void saveDriveAccount(const QString& email, const QString& name, const QString& picture) {
  KV::set(kDriveAccount, email + u'\n' + name + u'\n' + picture);
}

void clearDriveAccount() { KV::remove(kDriveAccount); }

void rememberKnownAccount(const QString& email, const QString& name, const QString& picture) {
  if (email.isEmpty()) return;
  // An account seen before moves to the front with its new name and picture, and the count stays
  // the same. With 8 others stored, a new one makes 9 and the last is dropped. An unreadable list
  // loads as empty, so it starts over with this account.
  QList<DriveAccount> accounts = loadKnownAccounts();
  accounts.removeIf([&](const DriveAccount& account) { return account.email == email; });
  accounts.prepend(DriveAccount{email, name, picture});
  stored_json::Writer writer;
  writer.beginArray();
  // The minimum is needed because first(n) must not be asked for more entries than the list has.
  for (const DriveAccount& account :
       accounts.first(std::min<qsizetype>(accounts.size(), kKnownAccountsMax))) {
    writer.beginObject();
    writer.key(u"e").string(account.email).key(u"n").string(account.name).key(u"p").string(account.picture);
    writer.endObject();
  }
  writer.endArray();
  KV::set(kDriveAccounts, writer.text());
}

QList<DriveAccount> loadKnownAccounts() {
  const auto text = KV::get(kDriveAccounts);
  if (!text || text->isEmpty()) return {};
  const auto json = stored_json::parse(*text);
  const stored_json::Array* items = json ? json->asArray() : nullptr;
  if (!items) return {};
  QList<DriveAccount> accounts;
  for (const stored_json::Value& item : *items) {
    // Damage is treated in two ways: an item that is no object, or has no e-mail, is skipped, but
    // a field that is present and not a string discards the whole list. An absent field passes and
    // reads as empty.
    if (!item.asObject()) continue;
    const stored_json::Value* fields[3] = {item.member(u"e"), item.member(u"n"), item.member(u"p")};
    for (const stored_json::Value* field : fields) {
      if (field && !field->asString()) return {};
    }
    const QString email = stored_json::stringOr(fields[0]);
    if (email.isEmpty()) continue;
    accounts.append(DriveAccount{email, stored_json::stringOr(fields[1]), stored_json::stringOr(fields[2])});
  }
  return accounts;
}

// The text is the token, a newline and the expiry: "abc\n1700" gives "abc" and 1700. Without the
// newline or a readable number the token counts as absent, as its expiry would be unknown.
std::optional<DriveToken> loadDriveToken() {
  const auto value = loadCredential(kDriveToken);
  if (!value) return std::nullopt;
  const qsizetype newline = value->indexOf(u'\n');
  if (newline < 0) return std::nullopt;
  const auto expiry = parseInteger(value->mid(newline + 1));
  if (!expiry) return std::nullopt;
  return DriveToken{value->left(newline), *expiry};
}

void saveDriveToken(const QString& token, qint64 expiryMs) {
  // Token and expiry go into one entry, so a token cannot end up stored with the expiry of
  // another.
  Credentials::set(kDriveToken, token + u'\n' + QString::number(expiryMs));
}

void clearDriveToken() { clearCredential(kDriveToken); }

std::optional<QString> loadDriveRefreshToken() { return loadCredential(kDriveRefreshToken); }

void saveDriveRefreshToken(const QString& token) { Credentials::set(kDriveRefreshToken, token); }

void clearDriveRefreshToken() { clearCredential(kDriveRefreshToken); }

std::optional<QString> loadDriveScopes() { return nonEmpty(KV::get(kDriveScopes)); }

void saveDriveScopes(const QString& scopes) { KV::set(kDriveScopes, scopes); }

void clearDriveScopes() { KV::remove(kDriveScopes); }

// Only the exact text "1" means signed out; a missing entry or another text reads as false, which
// is why saving false just removes the key.
bool loadDriveSignedOut() { return KV::get(kDriveSignedOut) == QStringLiteral("1"); }

void saveDriveSignedOut(bool signedOut) {
  if (signedOut)
    KV::set(kDriveSignedOut, QStringLiteral("1"));
  else
    KV::remove(kDriveSignedOut);
}

std::optional<QString> loadClientId() { return nonEmpty(KV::get(kDriveClientId)); }

void saveClientId(const QString& clientId) { KV::set(kDriveClientId, clientId); }

bool hasOAuthPending() { return nonEmpty(KV::get(kOAuthPending)).has_value(); }

// The default replaces a missing entry only; an empty stored mode is returned as it is, whereas
// loadAllSortModes leaves it out.
QString loadHomeSort() { return KV::get(kHomeSort).value_or(kDefaultSort); }

void saveHomeSort(const QString& mode) { KV::set(kHomeSort, mode); }

QString loadFolderSort(const QString& folderId) {
  return KV::get(kFolderSortPrefix + folderId).value_or(kDefaultSort);
}

void saveFolderSort(const QString& folderId, const QString& mode) {
  KV::set(kFolderSortPrefix + folderId, mode);
}

// Finds the folders by scanning all settings keys for the prefix: "qen:folderSort:f1" gives the
// folder "f1". Places without a stored mode are absent instead of carrying the default, and the
// home screen's key of none cannot collide with a folder id.
std::map<std::optional<QString>, QString> loadAllSortModes() {
  std::map<std::optional<QString>, QString> modes;
  if (const auto home = nonEmpty(KV::get(kHomeSort))) modes[std::nullopt] = *home;
  for (const QString& key : KV::keys()) {
    if (!key.startsWith(kFolderSortPrefix)) continue;
    if (const auto mode = nonEmpty(KV::get(key))) modes[key.mid(kFolderSortPrefix.size())] = *mode;
  }
  return modes;
}

double loadTileExtent() {
  const auto text = KV::get(kTileExtent);
  bool ok = false;
  const double value = text ? text->toDouble(&ok) : 0;
  // Checked before the clamp, because text such as "nan" parses as a number and clamp would pass
  // it on. So "inf" gives the default 339, while "500" is held to 380 and "100" to 180.
  if (!ok || !std::isfinite(value)) return kTileExtentDefault;
  return std::clamp(value, kTileExtentMin, kTileExtentMax);
}

void saveTileExtent(double extent) { KV::set(kTileExtent, stored_json::numberPointZero(extent)); }

qint64 loadTileCount() {
  const auto text = KV::get(kTileCount);
  return text ? parseInteger(*text).value_or(0) : 0;
}

void saveTileCount(qint64 count) { KV::set(kTileCount, QString::number(count)); }

OverrideMap loadTileOverrides(const QString& ns) { return loadOverrides(_nsKey(kTileOverrides, ns)); }

void saveTileOverrides(const QString& ns, const OverrideMap& overrides) {
  saveOverrides(_nsKey(kTileOverrides, ns), overrides);
}

OverrideMap loadCardOverrides(const QString& ns) { return loadOverrides(_nsKey(kCardOverrides, ns)); }

void saveCardOverrides(const QString& ns, const OverrideMap& overrides) {
  saveOverrides(_nsKey(kCardOverrides, ns), overrides);
}

// A missing entry gives 30 days and "off" gives none, which callers must keep apart from 0. "7"
// gives 7, while "-3" and "x" fall back to 30.
std::optional<qint64> loadTrashRetentionDays() {
  const auto text = KV::get(kTrashRetentionDays);
  if (!text) return kTrashRetentionDefault;
  if (*text == QStringLiteral("off")) return std::nullopt;
  // A negative retention would purge the whole trash: read it as unreadable.
  const auto days = parseInteger(*text);
  return days && *days >= 0 ? *days : kTrashRetentionDefault;
}

void saveTrashRetentionDays(std::optional<qint64> days) {
  // None is written as "off" and not by removing the key, since a missing key loads as 30 days and
  // would switch purging on again.
  KV::set(kTrashRetentionDays, days ? QString::number(*days) : QStringLiteral("off"));
}

TextMap loadSyncCacheMap(const QString& baseKey, const QString& ns) {
  TextMap out;
  const auto text = KV::get(_nsKey(baseKey, ns));
  if (!text || text->isEmpty()) return out;
  const auto json = stored_json::parse(*text);
  const stored_json::Object* members = json ? json->asObject() : nullptr;
  if (!members) return out;
  for (const auto& [name, value] : *members) {
    // Scalars are accepted and turned into text, so {"a":true,"b":null} loads as "true" and
    // "null". A single nested array or object discards the whole cache, not just its own entry.
    const auto valueText = cacheText(value);
    if (!valueText) return {};
    out.set(name, *valueText);
  }
  return out;
}

namespace {

// Takes a TextMap as well as a list of pairs, so saveSyncCacheMap and syncCacheText produce the
// same text for the same pairs. It touches no settings, which lets syncCacheText run away from the
// main thread.
template <typename Pairs>
QString cacheMapText(const Pairs& pairs) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [name, value] : pairs) writer.key(name).string(value);
  writer.endObject();
  return writer.text();
}

}  // namespace

void saveSyncCacheMap(const QString& baseKey, const QString& ns, const TextMap& map) {
  saveSyncCacheText(baseKey, ns, cacheMapText(map));
}

QString syncCacheText(const QList<std::pair<QString, QString>>& pairs) { return cacheMapText(pairs); }

// Stores the text unchecked; anything loadSyncCacheMap cannot parse would later load as an empty
// map.
void saveSyncCacheText(const QString& baseKey, const QString& ns, const QString& text) {
  KV::set(_nsKey(baseKey, ns), text);
}

}  // namespace storage_io
