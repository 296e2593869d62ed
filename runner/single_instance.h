#pragma once
// One instance per logon. A second instance hands each PDF path to the
// running instance's window in a copy-data payload and exits; the system
// calls sit behind InstancePlatform, with a Win32 implementation and a
// portable one (a lock file and a local socket carrying the same payload).
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace single_instance {

// The letters QENP read as a big-endian number.
inline constexpr quint64 kHandOverTag = 0x51454E50;
inline constexpr int kMaxPathUnits = 32768;  // the NUL included
inline constexpr int kAttempts = 100;
inline constexpr int kWaitMs = 100;
inline constexpr int kSendTimeoutMs = 5000;
inline const QString kInstanceName = QStringLiteral("com.thornquay.Marrowleaf");

// The copy-data payload: its tag and its bytes (cbData is their count).
struct CopyData {
  quint64 tag = 0;
  std::optional<QByteArray> bytes;  // none: no data pointer
  bool operator==(const CopyData&) const = default;
};

// The path as UTF-16LE code units followed by one NUL unit.
CopyData handOverPayload(const QString& path);
// The path the receiver accepts from a payload of its tag: data present,
// 1 to 32768 whole units, trailing NULs trimmed, not empty. None: reply 0.
std::optional<QString> acceptedPath(const CopyData& data);

}  // namespace single_instance

// What the hand-over needs of the system.
class InstancePlatform {
 public:
  enum class Mutex { failed, created, alreadyExists };
  enum class Wait { acquired, abandoned, timedOut, failed };

  virtual ~InstancePlatform() = default;
  // Creates the instance mutex owned by this process, once.
  virtual Mutex createMutex() = 0;
  // Looks for the running instance's window; true when found.
  virtual bool findInstanceWindow() = 0;
  // Restores the found window when minimised and brings it to the front.
  virtual void activateInstanceWindow() = 0;
  // Sends one payload to the found window: its reply, none when the send
  // failed or timed out.
  virtual std::optional<qint64> send(const single_instance::CopyData& data, int timeoutMs) = 0;
  virtual Wait waitForMutex(int ms) = 0;
};

namespace single_instance {

// True when this instance must exit now: another one took the paths or had
// its chance to. False: this is the first instance and owns the mutex (or
// runs unprotected when the mutex could not be made).
bool passToRunningInstance(const QStringList& paths, InstancePlatform& platform);

}  // namespace single_instance
