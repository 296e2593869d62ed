#include "platform/media_store_io.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <optional>

#include "base/app_dirs.h"
#include "base/service_resets.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"

namespace {

std::optional<QString> folder;  // once made in this run
quint64 writeCounter = 0;
quint64 partialCounter = 0;

const QLatin1Char kTempMark('#');  // never part of a file-safe key
// Beside a file whose id is too long for its name, a file of this name's end holds the id.
const QLatin1String kIdFileEnd("~id");

QString pathIn(const QString& dir, const QString& mediaId) {
  return QDir(dir).filePath(fs_keys::boundedFsKey(mediaId));
}

// The temporary file a write of the named file goes through first.
QString tempFor(const QString& dir, const QString& name) {
  return QDir(dir).filePath(QStringLiteral("#w%1-").arg(writeCounter++) + name);
}

// A bounded name does not give its id back: the id is written beside the file, for list().
QString idFileName(const QString& mediaId) {
  const QString name = fs_keys::boundedFsKey(mediaId);
  return fs_keys::isBoundedName(name) ? name + kIdFileEnd : QString();
}

QCoro::Task<> keepIdBeside(QString dir, QString mediaId) {
  const QString name = idFileName(mediaId);
  if (name.isEmpty()) co_return;
  QCoro::Task<> writing =
      file_io::writeAtomicOnWriter(QDir(dir).filePath(name), tempFor(dir, name), mediaId.toUtf8());
  co_await std::move(writing);
}

// Files this large are read on a worker thread, so that reading a recording
// or a PDF does not hold the UI thread.
constexpr qint64 kOffThreadBytes = 1024 * 1024;

struct ReadResult {
  bool found = false;
  QByteArray bytes;
  QString error;
};

ReadResult readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists()) return {};
    return {false, {}, QStringLiteral("cannot open %1: %2").arg(path, file.errorString())};
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return {false, {}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
  return {true, std::move(bytes), {}};
}

void refuseNonId(const QString& mediaId) {
  if (!MediaStore::isMediaId(mediaId)) throw IoError(QStringLiteral("not a media id: \"%1\"").arg(mediaId));
}

}  // namespace

bool MediaStore::isMediaId(const QString& mediaId) {
  return !mediaId.isEmpty() && mediaId != QStringLiteral(".") && mediaId != QStringLiteral("..");
}

// Only a folder that was made is remembered, so a failure is tried again next time. One
// removed since (by the user or a cleaner) is made again, or no write would succeed until
// the next start; where that fails, the operation meets the missing folder as before.
QString MediaStore::_openNow() {
  if (folder) {
    if (!QFileInfo(*folder).isDir()) QDir().mkpath(*folder);
    return *folder;
  }
  const QString path = QDir(app_dirs::supportDir()).filePath(QStringLiteral("qen_media"));
  if (!QDir().mkpath(path)) throw IoError(QStringLiteral("cannot create %1").arg(path));
  folder = path;
  return path;
}

QCoro::Task<QString> MediaStore::_open() { co_return _openNow(); }

QCoro::Task<QString> MediaStore::fileForKey(QString mediaId) {
  refuseNonId(mediaId);
  const QString dir = co_await _open();
  co_await keepIdBeside(dir, mediaId);
  co_return pathIn(dir, mediaId);
}

QCoro::Task<> MediaStore::put(QString mediaId, QByteArray bytes) {
  refuseNonId(mediaId);
  const QString dir = co_await _open();
  co_await keepIdBeside(dir, mediaId);
  const QString key = fs_keys::boundedFsKey(mediaId);
  QCoro::Task<> writing = file_io::writeAtomicOnWriter(QDir(dir).filePath(key), tempFor(dir, key), bytes);
  co_await std::move(writing);
}

void MediaStore::putNow(const QString& mediaId, const QByteArray& bytes) {
  refuseNonId(mediaId);
  const QString dir = _openNow();
  if (const QString name = idFileName(mediaId); !name.isEmpty())
    file_io::writeAtomic(QDir(dir).filePath(name), tempFor(dir, name), mediaId.toUtf8());
  const QString key = fs_keys::boundedFsKey(mediaId);
  file_io::writeAtomic(QDir(dir).filePath(key), tempFor(dir, key), bytes);
}

QCoro::Task<std::optional<QByteArray>> MediaStore::get(QString mediaId) {
  if (!isMediaId(mediaId)) co_return std::nullopt;
  const QString path = pathIn(co_await _open(), mediaId);
  ReadResult read;
  if (QFileInfo(path).size() < kOffThreadBytes) {
    read = readFile(path);
  } else {
    QFuture<ReadResult> reading = QtConcurrent::run(readFile, path);
    read = co_await reading;
  }
  if (!read.error.isEmpty()) throw IoError(read.error);
  if (!read.found) co_return std::nullopt;
  co_return std::move(read.bytes);
}

void MediaStore::release(QByteArray bytes) {
  if (bytes.size() < kOffThreadBytes) return;
  // Handed over after this turn of the event loop, once the callers that
  // shared the bytes have let go of them too.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [held = std::move(bytes)]() mutable {
        QThreadPool::globalInstance()->start([last = std::move(held)]() mutable { last = QByteArray(); });
      },
      Qt::QueuedConnection);
}

QCoro::Task<bool> MediaStore::contains(QString mediaId) {
  if (!isMediaId(mediaId)) co_return false;
  co_return QFileInfo(pathIn(co_await _open(), mediaId)).isFile();
}

// On the writer, after the writes of the id handed to it before, which would otherwise land after the
// removal and bring the file back.
QCoro::Task<> MediaStore::remove(QString mediaId) {
  if (!isMediaId(mediaId)) co_return;
  const QString path = pathIn(co_await _open(), mediaId);
  QCoro::Task<> removing = file_io::onWriter([path] {
    file_io::removeFile(path);
    file_io::removeFile(path + kIdFileEnd);
  });
  co_await std::move(removing);
}

QCoro::Task<QStringList> MediaStore::list() {
  const QString dir = co_await _open();
  QStringList ids;
  for (const QString& name : file_io::listNames(dir)) {
    if (name.startsWith(kTempMark) || name.endsWith(kIdFileEnd)) continue;
    if (fs_keys::isBoundedName(name)) {
      const std::optional<QByteArray> kept = file_io::readAll(QDir(dir).filePath(name + kIdFileEnd));
      const QString id = kept ? QString::fromUtf8(*kept) : QString();
      if (isMediaId(id) && fs_keys::boundedFsKey(id) == name) ids.append(id);
    } else if (const auto id = fs_keys::decodeFsKey(name); id && isMediaId(*id)) {
      ids.append(*id);
    }
  }
  co_return ids;
}

QCoro::Task<std::optional<qint64>> MediaStore::sizeOf(QString mediaId) {
  if (!isMediaId(mediaId)) co_return std::nullopt;
  const QFileInfo info(pathIn(co_await _open(), mediaId));
  if (!info.isFile()) co_return std::nullopt;
  co_return info.size();
}

void MediaStore::reset() {
  folder.reset();
  writeCounter = 0;
  partialCounter = 0;
}

// ---- MediaBytesBuilder ----

MediaBytesBuilder::~MediaBytesBuilder() {
  if (handle_) handle_->close();
}

QCoro::Task<QFile*> MediaBytesBuilder::_open() {
  if (handle_) co_return handle_.get();
  const QString dir = co_await MediaStore::_open();
  const QString path = QDir(dir).filePath(QStringLiteral("#dl%1").arg(partialCounter++));
  partial_ = path;
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
    throw IoError(QStringLiteral("cannot open %1: %2").arg(path, file->errorString()));
  handle_ = std::move(file);
  co_return handle_.get();
}

QCoro::Task<> MediaBytesBuilder::write(qint64 offset, QByteArray bytes) {
  QFile* file = co_await _open();
  if (offset < 0 || !file->seek(offset))
    throw IoError(QStringLiteral("cannot seek to %1 in %2").arg(offset).arg(file->fileName()));
  if (file->write(bytes) != bytes.size())
    throw IoError(QStringLiteral("cannot write %1: %2").arg(file->fileName(), file->errorString()));
}

QCoro::Task<> MediaBytesBuilder::commit(QString mediaId) {
  if (!handle_) {
    co_await MediaStore::put(mediaId, QByteArray());
    co_return;
  }
  const QString target = co_await MediaStore::fileForKey(mediaId);
  const bool flushed = handle_->flush();
  const QString error = handle_->errorString();
  handle_->close();
  handle_.reset();
  if (!flushed) throw IoError(QStringLiteral("cannot write %1: %2").arg(*partial_, error));
  // On the writer, after the puts of the id handed to it before: an older put landing after the
  // rename would replace the assembled file.
  const QString partial = *partial_;
  QCoro::Task<> moving = file_io::onWriter([partial, target] { file_io::replace(partial, target); });
  co_await std::move(moving);
  partial_.reset();
}

QCoro::Task<> MediaBytesBuilder::discard() {
  if (handle_) handle_->close();
  handle_.reset();
  if (partial_) file_io::removeFile(*partial_);
  partial_.reset();
  co_return;
}

namespace {
[[maybe_unused]] const bool joinedMediaStoreResets = ServiceResets::join("MediaStore", &MediaStore::reset);
}  // namespace
