/*
 * Turns paths into hand-over payloads and back, and decides whether a process goes on as the first
 * instance or exits. The sender wraps each path with handOverPayload, and acceptedPath undoes that
 * on the receiving side. All system calls go through InstancePlatform, so the retry loop is the
 * same on every platform.
 */
#include "single_instance.h"

#include <QtCore/QtEndian>

namespace single_instance {

CopyData handOverPayload(const QString& path) {
  QByteArray bytes;
  bytes.reserve((path.size() + 1) * 2);
  for (const QChar unit : path) {
    const quint16 le = qToLittleEndian(unit.unicode());
    bytes.append(reinterpret_cast<const char*>(&le), 2);
  }
  // The closing NUL unit: "ab" becomes 61 00 62 00 00 00, six bytes.
  bytes.append(2, '\0');
  return {kHandOverTag, bytes};
}

std::optional<QString> acceptedPath(const CopyData& data) {
  if (data.tag != kHandOverTag || !data.bytes) return std::nullopt;
  // An odd last byte is ignored.
  const qsizetype units = data.bytes->size() / 2;
  // Seven bytes count as three units; zero or one byte gives none and is refused.
  if (units < 1 || units > kMaxPathUnits) return std::nullopt;
  QString path;
  path.reserve(units);
  for (qsizetype i = 0; i < units; ++i)
    path.append(QChar(qFromLittleEndian<quint16>(data.bytes->constData() + 2 * i)));
  while (!path.isEmpty() && path.back() == QChar(0)) path.chop(1);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool passToRunningInstance(const QStringList& paths, InstancePlatform& platform) {
  switch (platform.createMutex()) {
    case InstancePlatform::Mutex::failed:
    case InstancePlatform::Mutex::created:
      return false;
    case InstancePlatform::Mutex::alreadyExists:
      break;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (platform.findInstanceWindow()) {
      platform.activateInstanceWindow();
      if (paths.isEmpty()) return true;
      bool accepted = true;
      // Every path is sent, even after one failed: the receiver may take the rest.
      for (const QString& path : paths) {
        const std::optional<qint64> reply = platform.send(handOverPayload(path), kSendTimeoutMs);
        // A missing reply also differs from 1, so a failed or timed-out send counts as not
        // accepted.
        if (reply != 1) accepted = false;
      }
      if (accepted) return true;
    }
    switch (platform.waitForMutex(kWaitMs)) {
      case InstancePlatform::Wait::acquired:
      case InstancePlatform::Wait::abandoned:
        // The other instance has ended and the mutex now belongs to this process, which goes on as
        // the first instance.
        return false;
      case InstancePlatform::Wait::timedOut:
      case InstancePlatform::Wait::failed:
        break;
    }
  }
  return true;
}

}  // namespace single_instance
