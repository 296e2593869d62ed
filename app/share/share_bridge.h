#pragma once
// What the share client needs of the repository, installed once at its
// start-up; the client reaches documents only through these callbacks.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/storage_io.h"

struct ShareBridge {
  // None when nobody is signed in or the account does not own the store.
  std::function<QCoro::Task<std::optional<QString>>()> accessToken;
  std::function<std::optional<DriveAccount>()> savedAccount;
  // Remote work may run: Drive is connected and the account owns the store.
  std::function<bool()> syncAllowed;
  // No pen input for a while; pushes wait while it is false.
  std::function<bool()> inkQuiet;
  std::function<std::optional<QByteArray>(const QString& id)> exportDoc;
  std::function<std::optional<QByteArray>(const QString& id)> stateVector;
  std::function<std::optional<QByteArray>(const QString& id, const QByteArray& stateVector)> diff;
  std::function<qint64()> deviceClientId;
  // The latest credited local edit the service has not accepted yet.
  std::function<std::optional<qint64>(const QString& id)> authoredAt;
  std::function<void(const QString& id, qint64 ms)> authoredSent;
  // Imports remote updates into the document (creating it when absent).
  std::function<void(const QString& id, const QList<QByteArray>& updates)> applyRemote;
  // A share was dropped from this device: lists must be rebuilt.
  std::function<void(const QString& rootId)> shareRemoved;
  std::function<void(const QString& rootId, const QStringList& added, const QStringList& removed)>
      docsChanged;
  std::function<QCoro::Task<>(const QString& rootId, const QStringList& ids)> rebaseline;
  // Whether a document of the share refers to the media file; the room's
  // requests for files are answered only then.
  std::function<bool(const QString& rootId, const QString& mediaId)> sharesMedia;
};

// The one error of share operations: the service's HTTP status and its
// "error" text, or a fixed status and text raised on this device.
class ShareException : public std::runtime_error {
 public:
  ShareException(int status, const QString& message);
  int status() const { return status_; }
  const QString& message() const { return message_; }

 private:
  int status_;
  QString message_;
};
