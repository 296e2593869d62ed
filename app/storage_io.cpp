/*
 * Keeps document bytes in two places: one file per document in a directory named after the account
 * namespace, and base64 entries in the settings store under a namespace prefix. File work first
 * awaits the shared directory task, so the disk is untouched until a first read, write or delete.
 * A save at shutdown starts the file write and also fills the settings copy, and a delete clears
 * both.
 */
#include "storage_io.h"

#include <QtCore/QDir>

#include "platform/app_dirs.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"

namespace {

QString databaseNameOf(const QString& ns) {
  return ns.isEmpty() ? QStringLiteral("qen-docs") : QStringLiteral("qen-docs@") + ns;
}

QString prefixOf(const QString& ns) {
  // The character after "qen:doc" is ":" for the default namespace and "@" for a named one, so the
  // default prefix never matches a named namespace's keys.
  return ns.isEmpty() ? QStringLiteral("qen:doc:") : QStringLiteral("qen:doc@") + ns + u':';
}

QCoro::Task<QString> openDirectory(QString path) {
  if (!QDir().mkpath(path)) throw IoError(QStringLiteral("cannot create ") + path);
  co_return path;
}

// An empty id would name the store directory itself.
void requireId(const QString& id) {
  if (id.isEmpty()) throw IoError(QStringLiteral("empty document id"));
}

QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

LocalStorage::LocalStorage(const QString& ns) : prefix_(prefixOf(ns)) {}

void LocalStorage::putDocSync(const QString& id, const QByteArray& bytes) {
  KV::set(prefix_ + id, QString::fromLatin1(bytes.toBase64()));
}

QCoro::Task<> LocalStorage::deleteDoc(const QString& id) {
  KV::remove(prefix_ + id);
  co_return;
}

QCoro::Task<DocBytesMap> LocalStorage::loadAll() {
  DocBytesMap docs;
  for (const QString& key : KV::keys()) {
    if (!key.startsWith(prefix_)) continue;
    const auto value = KV::get(key);
    if (!value) continue;
    auto bytes = QByteArray::fromBase64Encoding(
        value->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The key "qen:doc@a:42" under the prefix "qen:doc@a:" gives the id "42"; an entry that is not
    // valid base64 is left out.
    if (bytes) docs.insert(key.mid(prefix_.size()), *bytes);
  }
  co_return docs;
}

IdbStorage::IdbStorage(const QString& ns) : databaseName_(databaseNameOf(ns)), settingsCopy_(ns) {}

SharedTask<QString> IdbStorage::directory() {
  if (!directory_) {
    const QString path =
        app_dirs::supportDir() + QStringLiteral("/qen_store/") + fs_keys::encodeFsKey(databaseName_);
    directory_.emplace(openDirectory(path));
  }
  return *directory_;
}

QCoro::Task<> IdbStorage::putDoc(const QString& id, const QByteArray& bytes) {
  // Keeps the store alive across the suspension below; the store must already be owned by a
  // shared_ptr.
  const auto self = shared_from_this();
  requireId(id);
  const QString dir = co_await directory();
  const qint64 sequence = writeSequence_++;
  const QString name = fs_keys::encodeFsKey(id);
  // The number gives overlapping writes of one document separate temporary files, and the leading
  // "#" makes loadAll pass over any that an interrupted write leaves behind.
  const QString temp = dir + QStringLiteral("/#w%1-").arg(sequence) + name;
  file_io::writeAtomic(dir + u'/' + name, temp, bytes);
}

void IdbStorage::putDocUnload(const QString& id, const QByteArray& bytes) {
  ignoringFailure(putDoc(id, bytes));
  try {
    settingsCopy_.putDocSync(id, bytes);
  } catch (...) {
  }
}

QCoro::Task<> IdbStorage::deleteDoc(const QString& id) {
  const auto self = shared_from_this();
  // The settings copy goes first, so it is removed even when the directory cannot be opened.
  co_await settingsCopy_.deleteDoc(id);
  const QString dir = co_await directory();
  if (id.isEmpty()) co_return;  // no document file can have this id
  file_io::removeFile(dir + u'/' + fs_keys::encodeFsKey(id));
}

QCoro::Task<DocBytesMap> IdbStorage::loadAll() {
  const auto self = shared_from_this();
  const QString dir = co_await directory();
  DocBytesMap docs;
  for (const QString& name : file_io::listNames(dir)) {
    if (name.startsWith(u'#')) continue;
    const auto id = fs_keys::decodeFsKey(name);
    if (!id) continue;
    if (auto bytes = file_io::readAll(dir + u'/' + name)) docs.insert(*id, *bytes);
  }
  co_return docs;
}

namespace storage_io {

std::shared_ptr<IdbStorage> createStorage(const QString& ns) { return std::make_shared<IdbStorage>(ns); }

}  // namespace storage_io
