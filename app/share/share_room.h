#pragma once
// One live room: the web socket to a share's room on the service, the push
// pipeline of local changes against the acknowledged state vectors, and the
// REST catch-up while the socket is down.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWebSockets/QWebSocket>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/ordered_map.h"
#include "base/stored_json.h"
#include "share/share_bridge.h"

class RoomConn : public std::enable_shared_from_this<RoomConn> {
 public:
  RoomConn(QString shareId, QString rootId, ShareBridge bridge, qint64 seq, QHash<QString, QByteArray> ackSv,
           const QStringList& docIds);
  ~RoomConn();
  RoomConn(const RoomConn&) = delete;
  RoomConn& operator=(const RoomConn&) = delete;

  // Starts a connection attempt unless disposed or already connecting.
  void connect();
  // Closes the room for good.
  void dispose();
  // The document changed here: a push is due after the debounce.
  void noteLocalEdit(const QString& id);

  const QString shareId;
  const QString rootId;
  ShareBridge bridge;
  OrderedSet<QString> docIds;
  QHash<QString, QByteArray> ackSv;  // document id -> state vector the service acknowledged
  qint64 seq = 0;
  bool open = false;
  bool disposed = false;
  int retryDelay = 3;  // seconds
  bool connecting() const { return bool(channel_); }

  static constexpr qint64 kPushDebounceMs = 400;
  static constexpr qint64 kInkRetryMs = 1'000;
  static constexpr qint64 kHealRecheckMs = 20'000;
  static constexpr qint64 kRestMinMs = 15'000;
  static constexpr int kMaxRetrySeconds = 120;
  // A frame or message from the service longer than this closes the socket
  // (1009) before its payload is read; the room then retries as after any drop.
  static constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024;

  // One received text frame, as the socket hands it over.
  void _handle(const QString& text);

 private:
  void handleFrame(const QString& text);
  QCoro::Task<> doConnect();
  void onReady(QWebSocket* socket);
  void onConnectFailed(QWebSocket* socket, const QString& error);
  void onClosed(QWebSocket* socket);
  void scheduleRetry();
  qint64 effectiveFloor();
  void applyState(const stored_json::Object& state);
  void applyDocSet(const QStringList& ids);
  void applyMembers(const stored_json::Object& frame);
  void applyPresence(const stored_json::Value* value);
  void healShells();
  void pushAll();
  void pushIfQuiet();
  void pushLocal();
  std::optional<qint64> editStamp(const QString& id, const QByteArray& stateVector,
                                  std::optional<qint64> authored) const;
  void send(const QString& json);
  QCoro::Task<> restSync();
  // Whether the sender of an update may write into the share, as far as
  // this device knows its members.
  bool senderMayEdit(const QString& email) const;
  bool canPush() const;
  void applyRemote(const QString& docId, const QString& base64, const char* what);
  void clearInFlight();

  QPointer<QWebSocket> channel_;
  Timer retryTimer_;
  Timer pushTimer_;
  Timer healTimer_;
  std::optional<QString> inFlightDoc_;
  std::optional<QByteArray> inFlightSv_;
  std::optional<qint64> inFlightAuthored_;
  OrderedSet<QString> dirty_;
  qint64 lastRest_ = 0;
  QSet<QString> askedShells_;
  bool restRunning_ = false;
};
