#pragma once
// The portable single instance: a lock file in the user's runtime folder
// stands for the named mutex, a local socket server of the same name for
// the instance window's mark, and each copy-data payload travels over a
// local socket as its tag (8 bytes), its byte count (4 bytes) and its bytes,
// all little-endian, answered by the 8-byte result.
#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <functional>
#include <memory>

#include "single_instance.h"

namespace single_instance {
// Asks the running instance to come to the front; carries no data.
inline constexpr quint64 kActivateTag = 0x51454E41;  // QENA
// A larger frame is refused without reading it.
inline constexpr quint32 kMaxFrameBytes = 2 * kMaxPathUnits + 2;
// The lock file and the server, in folder.
QString lockPath(const QString& folder);
QString serverPath(const QString& folder);
// The user's runtime folder.
QString runtimeFolder();
}  // namespace single_instance

class LocalInstancePlatform : public InstancePlatform {
 public:
  explicit LocalInstancePlatform(QString folder = single_instance::runtimeFolder());

  Mutex createMutex() override;
  bool findInstanceWindow() override;
  void activateInstanceWindow() override;
  std::optional<qint64> send(const single_instance::CopyData& data, int timeoutMs) override;
  Wait waitForMutex(int ms) override;

  // Held for the life of the process once this is the first instance.
  QLockFile* lock() const { return lock_.get(); }
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalSocket> socket_;
};

// The receiving end: marks the running instance so that a second one finds
// it, and answers each payload with the handler's result.
class InstanceServer : public QObject {
 public:
  using Handler = std::function<qint64(const single_instance::CopyData& data)>;

  InstanceServer(QString folder, Handler onHandOver, std::function<void()> onActivate,
                 QObject* parent = nullptr);
  // False when the name cannot be taken.
  bool listen();
  void close();

 private:
  void accept();
  void read(QLocalSocket* socket);

  QString folder_;
  Handler onHandOver_;
  std::function<void()> onActivate_;
  QLocalServer server_;
};
