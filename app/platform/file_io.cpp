#include "platform/file_io.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace file_io {

namespace {

// An empty text stands for success; any other becomes the message of a new IoError, whatever type
// the write threw.
QCoro::Task<> awaitWrite(QFuture<QString> writing) {
  const QString error = co_await writing;
  if (!error.isEmpty()) throw IoError(error);
}

// Uses Qt's own file-name encoding outside Windows, so that std::filesystem and QFile reach the
// same file.
std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString fileName(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.filename().native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
#endif
}

QString describe(const std::error_code& error) { return QString::fromStdString(error.message()); }

bool syncToDisk(QFile& file) {
  // flush only hands Qt's buffer to the system; syncing before it would miss the bytes still
  // buffered.
  if (!file.flush()) return false;
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

void writeFlushed(const QString& path, const QByteArray& bytes, bool toDisk) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw IoError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  if (file.write(bytes) != bytes.size() || (toDisk && !syncToDisk(file)))
    throw IoError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  file.close();
  if (file.error() != QFileDevice::NoError)
    throw IoError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void writeThenReplace(const QString& target, const QString& tempPath, const QByteArray& bytes, bool toDisk) {
  try {
    writeFlushed(tempPath, bytes, toDisk);
    replace(tempPath, target);
  } catch (const IoError&) {
    QFile::remove(tempPath);
    throw;
  }
}

}  // namespace

void writeAtomic(const QString& target, const QString& tempPath, const QByteArray& bytes) {
  writeThenReplace(target, tempPath, bytes, true);
}

void writeReplacing(const QString& target, const QString& tempPath, const QByteArray& bytes) {
  writeThenReplace(target, tempPath, bytes, false);
}

void appendDurable(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // Append alone would create a missing file; ExistingOnly makes the open fail instead.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
    throw IoError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  if (file.write(bytes) != bytes.size() || !syncToDisk(file))
    throw IoError(QStringLiteral("cannot append to %1: %2").arg(path, file.errorString()));
}

void replace(const QString& from, const QString& to) {
  // rename(2) on POSIX, MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows.
  std::error_code error;
  std::filesystem::rename(nativePath(from), nativePath(to), error);
  if (error) throw IoError(QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, describe(error)));
}

std::optional<QByteArray> readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Read into a buffer of exactly the file's size: readAll, and resize on an
  // empty array, grow the buffer to a rounded size and keep the spare room,
  // up to half as much again, in every document the store holds.
  const qint64 size = file.size();
  QByteArray bytes;
  if (size > 0) {
    bytes = QByteArray(size, Qt::Uninitialized);
    const qint64 read = file.read(bytes.data(), size);
    if (read < 0) return std::nullopt;
    bytes.truncate(read);
  }
  // Whatever the file gained since its size was read, or all of a file
  // that tells no size.
  if (!file.atEnd() || size <= 0) bytes += file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool readInto(const QString& path, QByteArray& buffer) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() != buffer.size()) return false;
  if (buffer.isEmpty()) return true;
  return file.read(buffer.data(), buffer.size()) == buffer.size() && file.atEnd();
}

QStringList listNames(const QString& dir, bool includeOthers) {
  QStringList names;
  std::error_code error;
  std::filesystem::directory_iterator entry(nativePath(dir), error);
  // A failed increment sets error and ends the loop, so the check after it tells a broken listing
  // from a complete one.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    // Kept apart from error: an entry whose type cannot be told is left out without ending the
    // listing.
    std::error_code typeError;
    if (includeOthers || entry->is_regular_file(typeError)) names.push_back(fileName(entry->path()));
  }
  if (error) throw IoError(QStringLiteral("cannot list %1: %2").arg(dir, describe(error)));
  return names;
}

void removeFile(const QString& path) {
  std::error_code error;
  std::filesystem::remove(nativePath(path), error);
  if (error) throw IoError(QStringLiteral("cannot delete %1: %2").arg(path, describe(error)));
}

QThreadPool& writer() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto single = std::make_unique<QThreadPool>();
    // With a second thread, two writes of the same file could overtake each other.
    single->setMaxThreadCount(1);
    return single;
  }();
  return *pool;
}

// Not a coroutine itself: the write is already queued when this returns, whether or not the task
// is awaited.
QCoro::Task<> onWriter(std::function<void()> write) {
  // The error crosses back as text; the awaiter rethrows it on its thread.
  QFuture<QString> writing = QtConcurrent::run(&writer(), [write = std::move(write)]() -> QString {
    try {
      write();
      return {};
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
  });
  return awaitWrite(std::move(writing));
}

QCoro::Task<> writeAtomicOnWriter(QString target, QString tempPath, QByteArray bytes) {
  return onWriter([target, tempPath, bytes] { writeAtomic(target, tempPath, bytes); });
}

bool waitForWrites(qint64 noticeMs, qint64 limitMs) {
  if (writer().waitForDone(int(noticeMs))) return true;
  qWarning().noquote()
      << QStringLiteral("A write to this device has taken over %1 ms; waiting for it").arg(noticeMs);
  // The limit counts from the start: with 2000 and 15000 this second wait lasts up to 13000 ms.
  // The lower bound of 0 matters because -1 would make waitForDone wait without end.
  if (writer().waitForDone(int(std::max<qint64>(0, limitMs - noticeMs)))) return true;
  qWarning().noquote()
      << QStringLiteral("A write to this device has not ended in %1 ms; going on without it").arg(limitMs);
  return false;
}

}  // namespace file_io
