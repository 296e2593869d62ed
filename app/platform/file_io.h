#pragma once
// File work shared by the stores: crash-safe replacement, whole-file reads,
// directory listings, and the error they report.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

// A failed file or directory operation; the message names the path.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class QThreadPool;

namespace file_io {

// Writes bytes to tempPath, flushes them to the disk, then renames tempPath
// over target in one step, so a crash leaves the old target or the new one.
// On failure the target is untouched, the temporary file is removed where
// possible, and IoError is thrown.
void writeAtomic(const QString& target, const QString& tempPath, const QByteArray& bytes);

// The same replacement without waiting for the disk: a crash may leave the
// target empty or torn, so it is only for files whose readers check them.
void writeReplacing(const QString& target, const QString& tempPath, const QByteArray& bytes);

// Adds bytes to the end of an existing file and flushes them to the disk; a
// crash may leave part of them. Throws IoError, also for a missing file.
void appendDurable(const QString& path, const QByteArray& bytes);

// Renames from over to, replacing an existing file on every platform.
void replace(const QString& from, const QString& to);

// The whole content of a file, or none when it cannot be read.
std::optional<QByteArray> readAll(const QString& path);
// Fills buffer with the whole content of a file of exactly its size, on any thread, so that the
// buffer's memory is where its maker allocated it; false when the file cannot be read or has
// another size.
bool readInto(const QString& path, QByteArray& buffer);

// The names of the regular files in dir (not recursive); with
// includeOthers, of every entry. Throws IoError when dir cannot be listed.
QStringList listNames(const QString& dir, bool includeOthers = false);

// The one thread that writes files (documents, settings, media), in the
// order they are handed to it, so that the UI thread never waits for the
// disk.
QThreadPool& writer();

// Runs write on the writer; an IoError it throws comes back to the awaiter.
QCoro::Task<> onWriter(std::function<void()> write);

// writeAtomic on the writer.
QCoro::Task<> writeAtomicOnWriter(QString target, QString tempPath, QByteArray bytes);

// Blocks until every write handed to the writer has ended; the awaiting
// callers resume later, on their own thread's event loop. A write that
// takes over noticeMs is named in the log; after limitMs the wait ends
// without it and returns false, so that a hanging disk cannot hold the
// program's end for ever.
inline constexpr qint64 kWriteNoticeMs = 2000;
inline constexpr qint64 kWriteWaitLimitMs = 15000;
bool waitForWrites(qint64 noticeMs = kWriteNoticeMs, qint64 limitMs = kWriteWaitLimitMs);

// Deletes a file. A file that does not exist is no error; any other failure
// throws IoError.
void removeFile(const QString& path);

}  // namespace file_io
