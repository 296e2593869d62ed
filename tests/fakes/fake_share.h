#pragma once
// A loopback stand-in for the maker's share service: the REST endpoints of
// shares, members, invitations, links, the inbox and the room catch-up, and
// each share's live room as a web socket on the same port (subprotocols
// "qen-share-v1" and "tok." + the token). Tokens name users; a user's role
// decides what the service accepts from them, as the real service does.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/stored_json.h"
#include "fake_http_server.h"

class QTcpSocket;

class FakeShareService {
 public:
  FakeShareService();
  ~FakeShareService();
  FakeShareService(const FakeShareService&) = delete;
  FakeShareService& operator=(const FakeShareService&) = delete;

  QString base() const { return http.base(); }

  struct User {
    QString email;
    QString name;
  };
  void addUser(const QString& token, const QString& email, const QString& name = {});
  // Names the user of a token the service does not know yet; none refuses it.
  std::function<std::optional<User>(const QString& token)> resolveUser;

  struct Member {
    QString email;
    QString name;
    QString photo;
    QString role;  // "owner", "editor", "viewer"
    bool invited = false;
  };
  struct Update {
    qint64 seq = 0;
    QString docId;
    QByteArray bytes;
    QString from;
    qint64 at = 0;
    std::optional<qint64> edit;
  };
  struct Share {
    QString id;
    QString docId;
    QString kind;
    QString title;
    QString linkMode = QStringLiteral("off");
    QString secret;
    QList<Member> members;
    QStringList docs;  // besides the root
    QList<Update> log;
    qint64 reMs = 0;
    // Merge requests as the service lists them: JSON objects with "email",
    // "ms", "status" and "docs".
    QList<stored_json::Object> mergeReqs;
  };
  // A share made as its owner would have made it; gives its id.
  QString addShare(const QString& ownerEmail, const QString& docId,
                   const QString& kind = QStringLiteral("note"));
  void addMember(const QString& shareId, const QString& email, const QString& role, bool invited = false);
  Share* share(const QString& id);
  // An invitation in a user's inbox, as the service lists it.
  void addInvite(const QString& email, const QString& shareId, const QString& role);
  // An event in a user's inbox; its id is given.
  void addEvent(const QString& email, stored_json::Object event);

  // "METHOD path" of every REST request, in order; queries left out.
  QStringList calls() const;
  // The REST requests (room connections left out), in order.
  QList<FakeRequest> rest() const;
  // The room connections asked for, refused ones included.
  int roomAttempts() const;
  // A reply of the test's own for a request, instead of the normal one.
  std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;

  // ---- rooms ----
  // Text frames received from clients, as "email text".
  QStringList framesIn;
  // Sends a raw text frame to every socket of the share's room (only to
  // the user's sockets when email is given).
  void sendToRoom(const QString& shareId, const QString& text, const QString& email = {});
  int openSockets(const QString& shareId) const;
  // Ends every socket of the room from the service's side.
  void closeRoom(const QString& shareId);
  // Refuses new room connections with 503 while set.
  bool refuseRooms = false;
  // A client's frame announced longer than this closes its connection.
  static constexpr qint64 kMaxFrameBytes = 64 * 1024 * 1024;
  // Writes bytes as they stand to every socket of the share's room: frames
  // of any shape, also ones no service sends.
  void sendRawToRoom(const QString& shareId, const QByteArray& bytes);

  // ---- media ----
  // The files the service holds, by share id + "/" + media id. A missing
  // file is asked of the room's members who may edit.
  QHash<QString, QByteArray> media;
  struct Upload {
    QString shareId;
    QString mediaId;
    qint64 size = 0;
    QHash<int, QByteArray> parts;
  };
  QHash<QString, Upload> uploads;  // open multipart uploads, by upload id
  QStringList abortedUploads;

  FakeHttpServer http;

 private:
  struct Conn;
  FakeResponse handle(const FakeRequest& request);
  FakeResponse route(const FakeRequest& request, const User& user);
  FakeResponse routeMedia(const FakeRequest& request, Share& share, const Member& me,
                          const QStringList& tail);
  void upgrade(QTcpSocket* socket, const FakeRequest& request);
  void onFrame(Conn* conn, const QString& text);
  void dropConn(Conn* conn);
  // Appends an accepted update to the log and tells the other sockets.
  qint64 accept(Share& share, const QString& docId, const QByteArray& bytes, const QString& from,
                std::optional<qint64> edit, Conn* origin);
  QString stateJson(const Share& share, qint64 lastSeq, bool presence) const;
  void broadcastPresence(const QString& shareId);
  const Member* memberOf(const Share& share, const QString& email) const;
  std::optional<User> userOf(const QString& token);

  QHash<QString, User> users_;  // by token
  QHash<QString, Share> shares_;
  QStringList shareOrder_;
  QHash<QString, QStringList> invites_;  // email -> invite JSON texts
  QHash<QString, QList<stored_json::Object>> events_;
  QList<std::shared_ptr<Conn>> conns_;
  int made_ = 0;
};
