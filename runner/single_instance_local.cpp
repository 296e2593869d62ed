/*
 * Implements the single instance with a lock file and a local socket. The lock decides who is
 * first; its holder runs InstanceServer, and a later process connects, sends frames and waits for
 * an 8-byte result after each. Both ends share one frame layout, so frameOf and
 * InstanceServer::read must change together. The sender blocks in its waits, while the server
 * works from the signals of the event loop.
 */
#include "single_instance_local.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QtEndian>

namespace single_instance {

QString lockPath(const QString& folder) {
  return QDir(folder).filePath(kInstanceName + QStringLiteral(".lock"));
}
QString serverPath(const QString& folder) { return QDir(folder).filePath(kInstanceName); }

QString runtimeFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QDir::tempPath() : folder;
}

namespace {

// The tag takes bytes 0 to 7 and the byte count bytes 8 to 11.
constexpr int kHeaderBytes = 12;

QByteArray frameOf(const CopyData& data) {
  // Absent bytes travel as a count of 0, so the receiver sees present but empty data; acceptedPath
  // refuses both.
  const QByteArray bytes = data.bytes.value_or(QByteArray());
  QByteArray frame(kHeaderBytes, '\0');
  qToLittleEndian<quint64>(data.tag, frame.data());
  qToLittleEndian<quint32>(quint32(bytes.size()), frame.data() + 8);
  return frame + bytes;
}

QByteArray replyOf(qint64 result) {
  QByteArray reply(8, '\0');
  qToLittleEndian<qint64>(result, reply.data());
  return reply;
}

}  // namespace
}  // namespace single_instance

using namespace single_instance;

LocalInstancePlatform::LocalInstancePlatform(QString folder) : folder_(std::move(folder)) {}

InstancePlatform::Mutex LocalInstancePlatform::createMutex() {
  // The lock file cannot be created in a folder that does not exist.
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(lockPath(folder_));
  // A lock left by a process that has ended is taken over.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return Mutex::created;
  // Only LockFailedError means that another process holds the lock. Other errors, such as a folder
  // that cannot be written, report failed, and the caller then runs without protection.
  return lock_->error() == QLockFile::LockFailedError ? Mutex::alreadyExists : Mutex::failed;
}

bool LocalInstancePlatform::findInstanceWindow() {
  socket_ = std::make_unique<QLocalSocket>();
  socket_->connectToServer(serverPath(folder_));
  if (socket_->waitForConnected(kSendTimeoutMs)) return true;
  socket_.reset();
  return false;
}

// Goes through send so that the 8-byte answer is read here; left in the socket, it would be taken
// for the reply to the first path.
void LocalInstancePlatform::activateInstanceWindow() { send({kActivateTag, QByteArray()}, kSendTimeoutMs); }

std::optional<qint64> LocalInstancePlatform::send(const CopyData& data, int timeoutMs) {
  if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) return std::nullopt;
  socket_->write(frameOf(data));
  if (!socket_->waitForBytesWritten(timeoutMs)) return std::nullopt;
  // The reply may arrive in pieces. Each wait gets the full timeoutMs, so the whole call can take
  // longer than that.
  while (socket_->bytesAvailable() < 8)
    if (!socket_->waitForReadyRead(timeoutMs)) return std::nullopt;
  const QByteArray reply = socket_->read(8);
  return qFromLittleEndian<qint64>(reply.constData());
}

InstancePlatform::Wait LocalInstancePlatform::waitForMutex(int ms) {
  // Without an earlier createMutex there is no lock to wait for.
  if (!lock_) return Wait::failed;
  return lock_->tryLock(ms) ? Wait::acquired : Wait::timedOut;
}

InstanceServer::InstanceServer(QString folder, Handler onHandOver, std::function<void()> onActivate,
                               QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      onHandOver_(std::move(onHandOver)),
      onActivate_(std::move(onActivate)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool InstanceServer::listen() {
  // Limits the socket to the same user; it has to be set before listen() to take effect.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // Only the holder of the lock listens, so a name left behind is stale.
  QLocalServer::removeServer(serverPath(folder_));
  return server_.listen(serverPath(folder_));
}

void InstanceServer::close() { server_.close(); }

void InstanceServer::accept() {
  // One signal may stand for several waiting connections, so the queue is drained until it returns
  // null.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Data may have arrived before readyRead was connected, and no further signal would announce
    // it.
    read(socket);
  }
}

void InstanceServer::read(QLocalSocket* socket) {
  while (socket->bytesAvailable() >= kHeaderBytes) {
    // Peeked, not read: if the body is still incomplete, the header stays in the buffer and is
    // looked at again on the next readyRead.
    const QByteArray header = socket->peek(kHeaderBytes);
    const quint64 tag = qFromLittleEndian<quint64>(header.constData());
    const quint32 size = qFromLittleEndian<quint32>(header.constData() + 8);
    // The limit is 2 × 32768 + 2 = 65538 bytes. It is checked before waiting for the body, so an
    // oversized count is answered with 0 and the connection ends.
    if (size > kMaxFrameBytes) {
      socket->write(replyOf(0));
      socket->disconnectFromServer();
      return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(size)) return;
    socket->read(kHeaderBytes);
    const QByteArray bytes = socket->read(size);
    qint64 result = 0;
    if (tag == kActivateTag) {
      if (onActivate_) onActivate_();
      result = 1;
    } else {
      result = onHandOver_ ? onHandOver_({tag, bytes}) : 0;
    }
    socket->write(replyOf(result));
  }
}
