/*
 * Keeps a sharing service in memory and serves it over REST and web-socket rooms, both working on
 * the same users, shares, invites and media. A REST request passes handle, which settles who is
 * asking, then route, and routeMedia for files. An upgrade request goes to upgrade, which
 * registers a Conn whose text frames reach onFrame. Document updates from either side meet in
 * accept, which numbers and logs them and passes them to the room's other connections. Users and
 * shares have to exist before a request can refer to them.
 */
#include "fake_share.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;
using stored_json::Writer;

namespace {

QString text(const Object& object, QStringView key) {
  return stored_json::stringOr(stored_json::memberOf(object, key));
}

// Text that does not parse and JSON that is no object both give nullopt. The callers put an empty
// object in its place, so a bad body acts like one without members and is not refused here.
std::optional<Object> bodyOf(const FakeRequest& request) {
  const auto json = stored_json::parse(QString::fromUtf8(request.body));
  if (!json || !json->asObject()) return std::nullopt;
  return *json->asObject();
}

FakeResponse shareError(int status, const QString& message) {
  Writer w;
  w.beginObject().key(u"error").string(message).endObject();
  return FakeResponse::json(status, w.text());
}

FakeResponse ok(const QString& json = QStringLiteral("{}")) { return FakeResponse::json(200, json); }

// The share's GET and the state message both list members through this, so they have the same
// shape; the invited flag goes out as the status.
void writeMembers(Writer& w, const QList<FakeShareService::Member>& members) {
  w.beginArray();
  for (const auto& m : members) {
    w.beginObject().key(u"email").string(m.email).key(u"name").string(m.name).key(u"photo").string(m.photo);
    w.key(u"role").string(m.role).key(u"status").string(m.invited ? u"invited" : u"active").endObject();
  }
  w.endArray();
}

// One web-socket frame of the server: unmasked, unfragmented.
QByteArray frame(quint8 opcode, const QByteArray& payload) {
  QByteArray out;
  // 0x80 marks the frame as the last of its message, so a text frame (opcode 0x1) starts with
  // 0x81.
  out.append(char(0x80 | opcode));
  if (payload.size() < 126) {
    out.append(char(payload.size()));
  } else if (payload.size() < 65536) {
    // 126 announces a two-byte length, high byte first: a payload of 300 bytes is written as 126,
    // 0x01, 0x2C.
    out.append(char(126));
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(char(payload.size() & 0xFF));
  } else {
    // 127 announces an eight-byte length, also high byte first, hence the shift counting down from
    // 56.
    out.append(char(127));
    for (int shift = 56; shift >= 0; shift -= 8) out.append(char((quint64(payload.size()) >> shift) & 0xFF));
  }
  return out + payload;
}

}  // namespace

// One client's open connection to a share's room. The buffer keeps the bytes of a frame that has
// not fully arrived, and closed, once set, stops every later sendText. The socket is a plain
// pointer that dropConn releases.
struct FakeShareService::Conn {
  QTcpSocket* socket = nullptr;
  QString shareId;
  User user;
  QByteArray buffer;
  bool closed = false;

  void sendText(const QString& json) {
    if (!closed) socket->write(frame(0x1, json.toUtf8()));
  }
  // Sends the close frame once; a second call does nothing. The payload is the code in big-endian
  // order, 0x03 0xE9 for 1001. disconnectFromHost may emit disconnected before it returns, which
  // runs dropConn and changes conns_, so a caller must not be iterating over conns_ itself.
  void close(quint16 code) {
    if (closed) return;
    QByteArray payload(2, '\0');
    qToBigEndian(code, payload.data());
    socket->write(frame(0x8, payload));
    socket->flush();
    closed = true;
    socket->disconnectFromHost();
  }
  // The text frames complete in the buffer; control frames are answered. A
  // frame announced longer than the service takes closes the connection
  // (1009) before its payload is read.
  QStringList takeTexts() {
    QStringList out;
    // Several frames may arrive in one read and one frame over several reads. A break for missing
    // bytes leaves the buffer as it is, and the next call parses that frame again from its first
    // byte.
    while (!closed && buffer.size() >= 2) {
      const quint8 opcode = quint8(buffer[0]) & 0x0F;
      const bool masked = quint8(buffer[1]) & 0x80;
      quint64 length = quint8(buffer[1]) & 0x7F;
      qsizetype at = 2;
      if (length == 126) {
        if (buffer.size() < 4) break;
        length = (quint64(quint8(buffer[2])) << 8) | quint8(buffer[3]);
        at = 4;
      } else if (length == 127) {
        if (buffer.size() < 10) break;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | quint8(buffer[2 + i]);
        at = 10;
      }
      // Checked before waiting for the payload, as the buffer would otherwise grow towards
      // whatever length was announced. The comparison is unsigned, so a length too big for
      // qsizetype is caught before the casts below.
      if (length > quint64(FakeShareService::kMaxFrameBytes)) {
        buffer.clear();
        close(1009);
        break;
      }
      const qsizetype maskAt = at;
      if (masked) at += 4;
      if (buffer.size() < at + qsizetype(length)) break;
      QByteArray payload = buffer.mid(at, qsizetype(length));
      // The four mask bytes repeat over the payload: byte 5 is combined with mask byte 1. They are
      // read from the buffer, so this has to come before the frame is removed from it.
      if (masked) {
        for (qsizetype i = 0; i < payload.size(); ++i)
          payload[i] = char(payload[i] ^ buffer[maskAt + (i % 4)]);
      }
      buffer.remove(0, at + qsizetype(length));
      // Text is collected, a close is answered with 1000 and ends the loop through closed, and a
      // ping is answered with a pong carrying the same payload. Frames with other opcodes are
      // dropped.
      if (opcode == 0x1) {
        out.append(QString::fromUtf8(payload));
      } else if (opcode == 0x8) {
        close(1000);
      } else if (opcode == 0x9) {
        socket->write(frame(0xA, payload));
      }
    }
    return out;
  }
};

// The handler and the upgrade hook both capture this, so the service has to stay at its address
// for as long as http can call them.
FakeShareService::FakeShareService() : http([this](const FakeRequest& request) { return handle(request); }) {
  http.upgrade = [this](QTcpSocket* socket, const FakeRequest& request) { upgrade(socket, request); };
}

FakeShareService::~FakeShareService() {
  // A socket that ends while the members are being destroyed would otherwise run dropConn, which
  // walks conns_ and writes to the other sockets.
  for (const auto& conn : conns_) QObject::disconnect(conn->socket, nullptr, nullptr, nullptr);
}

void FakeShareService::addUser(const QString& token, const QString& email, const QString& name) {
  users_.insert(token, User{email, name});
}

QString FakeShareService::addShare(const QString& ownerEmail, const QString& docId, const QString& kind) {
  Share share;
  // The counter also numbers link secrets and upload ids, so the numbers of successive shares may
  // have gaps.
  share.id = QStringLiteral("sh") + QString::number(++made_);
  share.docId = docId;
  share.kind = kind;
  // The owner is the first member. addInvite takes the sender's address from that place, and the
  // creating request fills in the name there.
  share.members.append(Member{ownerEmail, {}, {}, QStringLiteral("owner"), false});
  shares_.insert(share.id, share);
  shareOrder_.append(share.id);
  return share.id;
}

void FakeShareService::addMember(const QString& shareId, const QString& email, const QString& role,
                                 bool invited) {
  if (Share* s = share(shareId)) s->members.append(Member{email, {}, {}, role, invited});
}

// Null for an unknown id. The pointer leads into shares_ and must not be used once the share has
// been removed.
FakeShareService::Share* FakeShareService::share(const QString& id) {
  const auto it = shares_.find(id);
  return it == shares_.end() ? nullptr : &*it;
}

// Only fills the inbox; the invited member is a separate entry that addMember or the invites
// endpoint makes. The invite is stored as finished JSON, so a title changed afterwards does not
// show in it. An unknown share adds nothing.
void FakeShareService::addInvite(const QString& email, const QString& shareId, const QString& role) {
  const Share* s = share(shareId);
  if (!s) return;
  Writer w;
  w.beginObject()
      .key(u"shareId")
      .string(shareId)
      .key(u"docId")
      .string(s->docId)
      .key(u"title")
      .string(s->title);
  w.key(u"kind")
      .string(s->kind)
      .key(u"fromEmail")
      .string(s->members.value(0).email)
      .key(u"role")
      .string(role);
  w.endObject();
  invites_[email].append(w.text());
}

void FakeShareService::addEvent(const QString& email, Object event) {
  events_[email].append(std::move(event));
}

QList<FakeRequest> FakeShareService::rest() const {
  QList<FakeRequest> out;
  for (const FakeRequest& request : http.requests) {
    if (request.header("Upgrade").toLower() != "websocket") out.append(request);
  }
  return out;
}

// Counts the kept requests that rest() leaves out, those asking for a web socket, whatever answer
// upgrade gave them.
int FakeShareService::roomAttempts() const { return int(http.requests.size() - rest().size()); }

QStringList FakeShareService::calls() const {
  QStringList out;
  for (const FakeRequest& request : rest())
    out.append(QString::fromLatin1(request.method) + u' ' + request.path);
  return out;
}

// Addresses match without regard to case. The pointer leads into the share's member list, so
// appending or removing a member makes it unusable.
const FakeShareService::Member* FakeShareService::memberOf(const Share& share, const QString& email) const {
  for (const Member& m : share.members) {
    if (m.email.compare(email, Qt::CaseInsensitive) == 0) return &m;
  }
  return nullptr;
}

// Registered tokens come first, then the test's resolveUser if it is set. A user found that way is
// remembered under the token; a refusal is not, so the same token is asked about again next time.
std::optional<FakeShareService::User> FakeShareService::userOf(const QString& token) {
  if (const auto it = users_.constFind(token); it != users_.cend()) return *it;
  if (!resolveUser || token.isEmpty()) return std::nullopt;
  const std::optional<User> user = resolveUser(token);
  if (user) users_.insert(token, *user);
  return user;
}

FakeResponse FakeShareService::handle(const FakeRequest& request) {
  // The hook sees the request before the token is checked, so a test can replace any answer, even
  // for a request without a user. Returning nullopt lets the request go on as usual.
  if (intercept) {
    if (std::optional<FakeResponse> own = intercept(request)) return *own;
  }
  const QByteArray auth = request.header("Authorization");
  const std::optional<User> user =
      auth.startsWith("Bearer ") ? userOf(QString::fromUtf8(auth.mid(7))) : std::nullopt;
  if (!user) return shareError(401, QStringLiteral("unauthorized"));
  return route(request, *user);
}

// The order of the checks is the access rule. Endpoints that name no share in "/api/shares/..."
// come first, then an unknown share ends in 404. Joining is open to users who are not members,
// accept and decline to members still invited, and everything after that needs an accepted
// membership. A new endpoint has to go below the check it relies on.
FakeResponse FakeShareService::route(const FakeRequest& request, const User& user) {
  const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);  // "api", ...
  const QByteArray& method = request.method;
  const std::optional<Object> body = bodyOf(request);
  const Object in = body.value_or(Object{});

  if (request.path == u"/api/inbox" && method == "GET") {
    Writer w;
    w.beginObject().key(u"invites").beginArray();
    // Invites are stored as JSON text and so are inserted raw; written as strings they would be
    // quoted a second time.
    for (const QString& invite : invites_.value(user.email)) w.raw(invite);
    w.endArray().key(u"memberships").beginArray();
    for (const QString& id : shareOrder_) {
      const Share& s = shares_[id];
      const Member* m = memberOf(s, user.email);
      // Someone who has not accepted yet sees the share among the invites, not among the
      // memberships.
      if (!m || m->invited) continue;
      w.beginObject().key(u"shareId").string(s.id).key(u"docId").string(s.docId).key(u"role").string(m->role);
      w.key(u"reMs").integer(s.reMs).endObject();
    }
    w.endArray().key(u"events").beginArray();
    for (const Object& event : events_.value(user.email)) w.value(Value(event));
    w.endArray().endObject();
    return ok(w.text());
  }
  if (request.path == u"/api/inbox/ack" && method == "POST") {
    const double upTo = stored_json::numberOr(stored_json::memberOf(in, u"upTo"), 0);
    auto& list = events_[user.email];
    // Acknowledging covers every event up to and including the id: with events 1, 2 and 3, upTo 2
    // leaves only 3. Without upTo the limit is 0.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Object& e) {
                                return stored_json::numberOr(stored_json::memberOf(e, u"id"), 0) <= upTo;
                              }),
               list.end());
    return ok();
  }
  // Only reports the share's reMs, or 0 for an unknown share; nothing is changed.
  if (request.path == u"/api/inbox/rebaseline" && method == "POST") {
    const Share* s = share(text(in, u"shareId"));
    return ok(QStringLiteral("{\"ms\":%1}").arg(s ? s->reMs : 0));
  }
  // Leaving also answers ok when the share is gone or the user was not in it, so a client can
  // repeat it.
  if (parts.size() == 3 && parts[1] == u"memberships" && method == "DELETE") {
    if (Share* s = share(parts[2]))
      s->members.removeIf(
          [&](const Member& m) { return m.email.compare(user.email, Qt::CaseInsensitive) == 0; });
    return ok();
  }
  if (request.path == u"/api/shares" && method == "POST") {
    const QString id = addShare(user.email, text(in, u"docId"), text(in, u"kind"));
    Share& s = shares_[id];
    s.title = text(in, u"title");
    // addShare has just put the caller in as the only member, so index 0 exists and is the owner.
    s.members[0].name = text(in, u"name");
    return ok(QStringLiteral("{\"shareId\":\"%1\"}").arg(id));
  }
  if (parts.size() < 3 || parts[1] != u"shares") return shareError(404, QStringLiteral("no such endpoint"));
  Share* s = share(parts[2]);
  if (!s) return shareError(404, QStringLiteral("no such share"));
  // For "/api/shares/sh1/merge/ack" the tail is "merge/ack"; for the share itself it is empty.
  const QString tail = parts.mid(3).join(u'/');
  const Member* me = memberOf(*s, user.email);

  if (tail == u"join" && method == "POST") {
    if (s->linkMode == u"off" || text(in, u"secret") != s->secret)
      return shareError(403, QStringLiteral("link not active"));
    // The link's mode is also the role it grants: with linkMode "viewer" a newcomer becomes a
    // viewer. Someone already in the list keeps the role they have.
    if (!me) s->members.append(Member{user.email, text(in, u"name"), text(in, u"photo"), s->linkMode, false});
    Writer w;
    w.beginObject().key(u"meta").beginObject().key(u"docId").string(s->docId).endObject();
    // Looked up again because me is null for a newcomer and the append may have moved the list.
    w.key(u"myRole").string(memberOf(*s, user.email)->role).endObject();
    return ok(w.text());
  }
  if (!me) return shareError(403, QStringLiteral("not a member"));
  const bool owner = me->role == u"owner";

  if (tail == u"accept" && method == "POST") {
    for (Member& m : s->members) {
      if (m.email.compare(user.email, Qt::CaseInsensitive) == 0) {
        m.invited = false;
        m.name = text(in, u"name");
      }
    }
    // The invite is found in its JSON text by the share's id within quotes, so that accepting
    // "sh1" does not take out the invite to "sh10".
    invites_[user.email].removeIf([&](const QString& t) { return t.contains(u'"' + s->id + u'"'); });
    return ok(QStringLiteral("{\"myRole\":\"%1\"}").arg(me->role));
  }
  // Takes out both the invite and the invited member, which leaves the address free to be invited
  // again. me points into that list and must not be used after the removal.
  if (tail == u"decline" && method == "POST") {
    invites_[user.email].removeIf([&](const QString& t) { return t.contains(u'"' + s->id + u'"'); });
    s->members.removeIf(
        [&](const Member& m) { return m.email.compare(user.email, Qt::CaseInsensitive) == 0; });
    return ok();
  }
  if (me->invited) return shareError(403, QStringLiteral("not accepted yet"));
  if (tail.isEmpty() && method == "GET") {
    Writer w;
    w.beginObject().key(u"myRole").string(me->role).key(u"members");
    writeMembers(w, s->members);
    w.key(u"meta")
        .beginObject()
        .key(u"linkMode")
        .string(s->linkMode)
        .key(u"docId")
        .string(s->docId)
        .endObject();
    // Lists only the documents added to the share; its main document is in meta. The state message
    // differs, as its docs begin with the main one.
    w.key(u"docs").beginArray();
    for (const QString& doc : s->docs) w.beginObject().key(u"docId").string(doc).endObject();
    w.endArray().key(u"activity").beginArray().endArray().key(u"mergeReqs").beginArray();
    for (const Object& req : s->mergeReqs) w.value(Value(req));
    w.endArray().endObject();
    return ok(w.text());
  }
  if (tail.isEmpty() && method == "DELETE") {
    if (!owner) return shareError(403, QStringLiteral("only the owner"));
    // The room is told while the share still exists. The sockets stay open, but onFrame finds no
    // share for them any more and leaves their frames unanswered.
    for (const auto& conn : conns_) {
      if (conn->shareId == s->id) conn->sendText(QStringLiteral("{\"t\":\"removed\"}"));
    }
    // The id has to leave shareOrder_ together with the share, because the inbox reads shares_[id]
    // for each entry and would create an empty share for a leftover one. s is gone after the next
    // line.
    shareOrder_.removeAll(s->id);
    shares_.remove(parts[2]);
    return ok();
  }
  if (tail == u"link" && method == "POST") {
    if (!owner) return shareError(403, QStringLiteral("only the owner"));
    s->linkMode = text(in, u"mode");
    if (s->linkMode == u"off") return ok();
    // The secret is made when the link is first turned on and then kept: turning the link off and
    // on again brings the same one back. While it is off, join refuses by the mode.
    if (s->secret.isEmpty()) s->secret = QStringLiteral("k") + QString::number(++made_);
    return ok(QStringLiteral("{\"secret\":\"%1\"}").arg(s->secret));
  }
  if (tail == u"invites" && method == "POST") {
    if (!owner) return shareError(403, QStringLiteral("only the owner"));
    const QString email = text(in, u"email");
    // A member who has not accepted yet counts too, so a second invite to the same address gets
    // 409.
    if (memberOf(*s, email)) return shareError(409, QStringLiteral("already invited"));
    // Both entries are needed: the member with invited set lets the user through to accept, and
    // the invite makes the share appear in their inbox.
    s->members.append(Member{email, {}, {}, text(in, u"role"), true});
    addInvite(email, s->id, text(in, u"role"));
    return ok();
  }
  if (parts.size() == 5 && parts[3] == u"members") {
    // The path is already percent-decoded, so an address sent with "%40" has its "@" here.
    const QString email = parts[4];
    if (method == "PATCH") {
      if (!owner) return shareError(403, QStringLiteral("only the owner"));
      for (Member& m : s->members) {
        if (m.email.compare(email, Qt::CaseInsensitive) == 0) m.role = text(in, u"role");
      }
      return ok();
    }
    if (method == "DELETE") {
      // Members may remove themselves; removing someone else takes the owner.
      if (!owner && email.compare(user.email, Qt::CaseInsensitive) != 0)
        return shareError(403, QStringLiteral("only the owner"));
      s->members.removeIf([&](const Member& m) { return m.email.compare(email, Qt::CaseInsensitive) == 0; });
      return ok();
    }
  }
  // The media id and what follows are passed on: ".../sh1/media/m1/mp/part" gives "m1", "mp",
  // "part". Viewers get through as well, since routeMedia checks the role where it matters.
  if (parts.size() >= 5 && parts[3] == u"media") return routeMedia(request, *s, *me, parts.mid(4));
  if (tail == u"activity" && method == "POST") return ok(QStringLiteral("{\"activity\":[]}"));
  if (tail == u"merge" && method == "POST") {
    if (me->role == u"viewer") return shareError(403, QStringLiteral("viewers cannot merge"));
    // A member has at most one merge request, so a new one replaces the earlier, answered or not.
    // Its ms is a fixed number, which keeps the answers the same from run to run.
    s->mergeReqs.removeIf([&](const Object& r) { return text(r, u"email") == me->email; });
    Object req;
    req.push_back({QStringLiteral("email"), Value(me->email)});
    req.push_back({QStringLiteral("ms"), Value(double(1'767'225'600'000))});
    req.push_back({QStringLiteral("status"), Value(QStringLiteral("pending"))});
    if (const Value* docs = stored_json::memberOf(in, u"docs"))
      req.push_back({QStringLiteral("docs"), *docs});
    s->mergeReqs.append(req);
    return ok();
  }
  if (tail == u"merge/resolve" && method == "POST") {
    if (!owner) return shareError(403, QStringLiteral("only the owner"));
    const QString email = text(in, u"email");
    const Value* approve = stored_json::memberOf(in, u"approve");
    // Only a literal true approves; a missing value or one of another type declines.
    const bool yes = approve && approve->asBool() && *approve->asBool();
    for (Object& req : s->mergeReqs) {
      if (text(req, u"email").compare(email, Qt::CaseInsensitive) != 0) continue;
      // The status changes in place and the request stays in the list, where its sender can read
      // the outcome until acknowledging it through merge/ack.
      for (auto& [k, v] : req)
        if (k == u"status") v = Value(yes ? QStringLiteral("approved") : QStringLiteral("declined"));
    }
    return ok();
  }
  if (tail == u"merge/ack" && method == "POST") {
    // A request still pending survives the acknowledgement; only one that was approved or declined
    // goes.
    s->mergeReqs.removeIf([&](const Object& r) {
      return text(r, u"email").compare(me->email, Qt::CaseInsensitive) == 0 &&
             text(r, u"status") != u"pending";
    });
    return ok();
  }
  if (tail == u"docs" && method == "POST") {
    if (me->role == u"viewer") return shareError(403, QStringLiteral("viewers cannot change documents"));
    // Additions are objects with a docId, removals plain strings. Additions run first, so an id
    // named in both ends up outside the share. Empty ids and ones already listed are skipped.
    if (const Value* add = stored_json::memberOf(in, u"add"); add && add->asArray()) {
      for (const Value& item : *add->asArray()) {
        const QString id = stored_json::stringOr(item.member(u"docId"));
        if (!id.isEmpty() && !s->docs.contains(id)) s->docs.append(id);
      }
    }
    if (const Value* remove = stored_json::memberOf(in, u"remove"); remove && remove->asArray()) {
      for (const Value& item : *remove->asArray()) s->docs.removeAll(stored_json::stringOr(&item));
    }
    Writer w;
    w.beginArray();
    for (const QString& doc : s->docs) w.beginObject().key(u"docId").string(doc).endObject();
    w.endArray();
    return ok(w.text());
  }
  if (tail == u"state" && method == "GET") {
    const qint64 lastSeq =
        request.queryValue(QStringLiteral("lastSeq")).value_or(QStringLiteral("0")).toLongLong();
    // The same state a room sends after hello, but without presence. Sequence numbers start at 1,
    // so a missing lastSeq, read as 0, brings every update.
    return ok(stateJson(*s, lastSeq, false));
  }
  if (tail == u"update" && method == "POST") {
    if (me->role == u"viewer") return shareError(403, QStringLiteral("viewers cannot edit"));
    const QString docId = text(in, u"docId");
    if (docId != s->docId && !s->docs.contains(docId))
      return shareError(404, QStringLiteral("not in the share"));
    // Strict decoding turns malformed base64 into a 400; lenient decoding would skip the bad
    // characters and log other bytes than were meant.
    const auto bytes =
        QByteArray::fromBase64Encoding(text(in, u"b").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return shareError(400, QStringLiteral("bad update"));
    const Value* edit = stored_json::memberOf(in, u"edit");
    // No origin connection is given, so the sender's own sockets in the room receive this update
    // as well.
    const qint64 seq = accept(
        *s, docId, *bytes, user.email,
        edit && edit->asNumber() ? std::optional<qint64>(qint64(*edit->asNumber())) : std::nullopt, nullptr);
    return ok(QStringLiteral("{\"seq\":%1}").arg(seq));
  }
  return shareError(404, QStringLiteral("no such endpoint"));
}

QString FakeShareService::stateJson(const Share& share, qint64 lastSeq, bool presence) const {
  Writer w;
  w.beginObject().key(u"t").string(u"state").key(u"docs").beginArray();
  w.beginObject().key(u"docId").string(share.docId).endObject();
  for (const QString& doc : share.docs) w.beginObject().key(u"docId").string(doc).endObject();
  w.endArray().key(u"updates").beginArray();
  qint64 seq = 0;
  for (const Update& update : share.log) {
    // The highest number counts even for updates that are not sent: with a log of 1 to 5 and
    // lastSeq 3, updates 4 and 5 go out with seq 5, and with lastSeq 5 none do but seq is still 5.
    seq = std::max(seq, update.seq);
    if (update.seq <= lastSeq) continue;
    w.beginObject()
        .key(u"docId")
        .string(update.docId)
        .key(u"b")
        .string(QString::fromLatin1(update.bytes.toBase64()));
    w.endObject();
  }
  w.endArray().key(u"seq").integer(seq).key(u"members");
  writeMembers(w, share.members);
  w.key(u"meta").beginObject().key(u"linkMode").string(share.linkMode).endObject();
  if (presence) {
    w.key(u"presence").beginArray();
    QStringList seen;
    for (const auto& conn : conns_) {
      // A user with two connections is listed once.
      if (conn->shareId == share.id && !conn->closed && !seen.contains(conn->user.email)) {
        seen.append(conn->user.email);
        w.string(conn->user.email);
      }
    }
    w.endArray();
  }
  w.endObject();
  return w.text();
}

qint64 FakeShareService::accept(Share& share, const QString& docId, const QByteArray& bytes,
                                const QString& from, std::optional<qint64> edit, Conn* origin) {
  Update update;
  // Numbers run per share without gaps from 1. The time is a fixed base plus the number, so it is
  // the same in every run and grows with each update.
  update.seq = share.log.isEmpty() ? 1 : share.log.last().seq + 1;
  update.docId = docId;
  update.bytes = bytes;
  update.from = from;
  update.at = 1'767'225'600'000 + update.seq;
  update.edit = edit;
  share.log.append(update);
  Writer w;
  w.beginObject().key(u"t").string(u"update").key(u"docId").string(docId);
  w.key(u"b").string(QString::fromLatin1(bytes.toBase64())).key(u"from").string(from);
  w.key(u"at").integer(update.at).key(u"seq").integer(update.seq).endObject();
  // The origin is left out because onFrame answers it with an ack. The edit value is kept in the
  // log but is not part of the message.
  for (const auto& conn : conns_) {
    if (conn.get() != origin && conn->shareId == share.id) conn->sendText(w.text());
  }
  return update.seq;
}

void FakeShareService::upgrade(QTcpSocket* socket, const FakeRequest& request) {
  const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
  QString token;
  bool offersRoom = false;
  // The client sends its token as one more offered protocol beside the room's own: "tok." followed
  // by the token in base64url, which has no characters that would break the comma-separated list.
  for (const QByteArray& item : request.header("Sec-WebSocket-Protocol").split(',')) {
    const QByteArray protocol = item.trimmed();
    if (protocol == "qen-share-v1") offersRoom = true;
    if (protocol.startsWith("tok."))
      token = QString::fromUtf8(QByteArray::fromBase64(protocol.mid(4), QByteArray::Base64UrlEncoding));
  }
  const std::optional<User> user = userOf(token);
  Share* s = parts.size() == 4 && parts[3] == u"ws" ? share(parts[2]) : nullptr;
  const Member* member = s && user ? memberOf(*s, user->email) : nullptr;
  // With refuseRooms set everyone gets 503, so a client can tell an unavailable service from the
  // 401 for a bad token, an unknown share, a missing protocol or an invite not accepted yet.
  if (refuseRooms || !offersRoom || !member || member->invited) {
    socket->write(refuseRooms
                      ? "HTTP/1.1 503 Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                      : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    return;
  }
  // The handshake proof of RFC 6455: the client computes the same hash from its key and fails the
  // connection if the two differ.
  const QByteArray acceptKey =
      QCryptographicHash::hash(request.header("Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                               QCryptographicHash::Sha1)
          .toBase64();
  socket->write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      acceptKey + "\r\nSec-WebSocket-Protocol: qen-share-v1\r\n\r\n");
  auto conn = std::make_shared<Conn>();
  conn->socket = socket;
  conn->shareId = s->id;
  conn->user = *user;
  conns_.append(conn);
  // The connection may end while its bytes are handled (a close answered,
  // a write that fails): it stays alive until they are done.
  const std::weak_ptr<Conn> weak = conn;
  // The lambda holds only a weak reference, so conns_ decides how long a Conn lives. The bytes are
  // read even when it is closed, which keeps them from piling up in the socket.
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, weak] {
    const std::shared_ptr<Conn> held = weak.lock();
    if (!held) return;
    const QByteArray arrived = held->socket->readAll();
    if (held->closed) return;
    held->buffer += arrived;
    // takeTexts goes through the whole buffer before the first text is handled, so after a close
    // frame in the same batch no text reaches onFrame.
    for (const QString& text : held->takeTexts()) {
      if (held->closed) break;
      onFrame(held.get(), text);
    }
  });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, weak] {
    if (const std::shared_ptr<Conn> held = weak.lock()) dropConn(held.get());
  });
  // The new connection is already in conns_, so it gets this list too and is counted in it.
  broadcastPresence(s->id);
}

void FakeShareService::dropConn(Conn* conn) {
  // Copied first so that the broadcast does not depend on conn once its entry has been removed.
  const QString shareId = conn->shareId;
  for (qsizetype i = 0; i < conns_.size(); ++i) {
    if (conns_[i].get() != conn) continue;
    conn->closed = true;
    // This runs inside the socket's own disconnected signal, where deleting it directly would
    // destroy the object that is still emitting.
    conn->socket->deleteLater();
    conns_.removeAt(i);
    break;
  }
  // Sent after the removal, so the others get a list without this connection; the address stays in
  // it if the user has another one open.
  broadcastPresence(shareId);
}

void FakeShareService::broadcastPresence(const QString& shareId) {
  Writer w;
  w.beginObject().key(u"t").string(u"presence").key(u"emails").beginArray();
  QStringList seen;
  for (const auto& conn : conns_) {
    if (conn->shareId == shareId && !conn->closed && !seen.contains(conn->user.email)) {
      seen.append(conn->user.email);
      w.string(conn->user.email);
    }
  }
  w.endArray().endObject();
  for (const auto& conn : conns_) {
    if (conn->shareId == shareId) conn->sendText(w.text());
  }
}

void FakeShareService::onFrame(Conn* conn, const QString& frameText) {
  // Recorded before any check, so a test also sees frames that are then ignored, such as malformed
  // JSON.
  framesIn.append(conn->user.email + u' ' + frameText);
  Share* s = share(conn->shareId);
  const auto json = stored_json::parse(frameText);
  if (!s || !json || !json->asObject()) return;
  const Object& in = *json->asObject();
  const QString type = text(in, u"t");
  // Looked up for each frame, so a changed role or a removal takes effect on connections that are
  // already open.
  const Member* me = memberOf(*s, conn->user.email);
  if (type == u"hello") {
    const qint64 lastSeq = qint64(stored_json::numberOr(stored_json::memberOf(in, u"lastSeq"), 0));
    conn->sendText(stateJson(*s, lastSeq, true));
  } else if (type == u"update") {
    const QString docId = text(in, u"docId");
    const auto bytes =
        QByteArray::fromBase64Encoding(text(in, u"b").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!me || me->role == u"viewer" || !bytes || (docId != s->docId && !s->docs.contains(docId))) {
      conn->sendText(QStringLiteral("{\"t\":\"error\"}"));
      return;
    }
    const Value* edit = stored_json::memberOf(in, u"edit");
    // Passing conn keeps the update from coming back to its sender, who gets the ack with the
    // assigned number after the others have been sent the update.
    const qint64 seq = accept(
        *s, docId, *bytes, conn->user.email,
        edit && edit->asNumber() ? std::optional<qint64>(qint64(*edit->asNumber())) : std::nullopt, conn);
    conn->sendText(QStringLiteral("{\"t\":\"ack\",\"seq\":%1}").arg(seq));
  }
}

// An empty address means everyone in the room.
void FakeShareService::sendToRoom(const QString& shareId, const QString& frameText, const QString& email) {
  for (const auto& conn : conns_) {
    if (conn->shareId == shareId && (email.isEmpty() || conn->user.email == email)) conn->sendText(frameText);
  }
}

// The bytes go out as they are, without frame(), so a test can send partial or malformed frames.
void FakeShareService::sendRawToRoom(const QString& shareId, const QByteArray& bytes) {
  for (const auto& conn : conns_) {
    if (conn->shareId == shareId && !conn->closed) conn->socket->write(bytes);
  }
}

int FakeShareService::openSockets(const QString& shareId) const {
  int count = 0;
  for (const auto& conn : conns_) count += conn->shareId == shareId && !conn->closed ? 1 : 0;
  return count;
}

void FakeShareService::closeRoom(const QString& shareId) {
  // Works on a copy because close can end in dropConn within the same call, which removes the
  // entry from conns_.
  const auto conns = conns_;
  for (const auto& conn : conns) {
    if (conn->shareId == shareId) conn->close(1001);
  }
}

FakeResponse FakeShareService::routeMedia(const FakeRequest& request, Share& share, const Member& me,
                                          const QStringList& tail) {
  // The first limit holds for a single PUT and for each part, the second for the whole size
  // announced at mp/create. A file of 20'000'000 bytes therefore needs at least three parts.
  constexpr qint64 kSingleMax = 8'388'608;
  constexpr qint64 kCap = 512'000'000;
  // The share's id is part of the key, so equal media ids in two shares stay apart.
  const QString key = share.id + u'/' + tail[0];
  const QByteArray& method = request.method;
  const bool mayEdit = me.role != u"viewer";
  if (tail.size() == 1 && method == "HEAD") {
    const auto it = media.constFind(key);
    if (it == media.cend()) return FakeResponse{404, {}, {}};
    return FakeResponse{200, {{"x-qen-size", QByteArray::number(it->size())}}, {}};
  }
  if (tail.size() == 1 && method == "GET") {
    const auto it = media.constFind(key);
    if (it == media.cend()) {
      // Asks the members who may edit for the file, as the service does.
      bool asked = false;
      for (const auto& conn : conns_) {
        const Member* m = conn->shareId == share.id ? memberOf(share, conn->user.email) : nullptr;
        if (!m || m->role == u"viewer" || m->email == me.email) continue;
        conn->sendText(QStringLiteral("{\"t\":\"wantMedia\",\"mediaId\":\"%1\"}").arg(tail[0]));
        asked = true;
      }
      // retry tells the client whether anyone was asked, and so whether trying again later may
      // succeed.
      return FakeResponse::json(
          404, asked ? QStringLiteral("{\"retry\":true}") : QStringLiteral("{\"retry\":false}"));
    }
    const QByteArray range = request.header("Range");
    if (range.startsWith("bytes=")) {
      const QList<QByteArray> ends = range.mid(6).split('-');
      const qint64 first = ends.value(0).toLongLong();
      // The end of a range is inclusive and is cut to the file: for 100 bytes, "bytes=90-199"
      // gives bytes 90 to 99, ten in all.
      const qint64 last = std::min<qint64>(ends.value(1).toLongLong(), it->size() - 1);
      if (first < 0 || first >= it->size() || last < first) return FakeResponse{416, {}, {}};
      return FakeResponse{
          206, {{"Content-Type", "application/octet-stream"}}, it->mid(first, last - first + 1)};
    }
    return FakeResponse{200, {{"Content-Type", "application/octet-stream"}}, *it};
  }
  // Viewers may do what stands above, look up and download; everything below writes.
  if (!mayEdit) return shareError(403, QStringLiteral("viewers cannot upload"));
  if (tail.size() == 1 && method == "PUT") {
    if (request.body.size() > kSingleMax) return shareError(413, QStringLiteral("too large for one request"));
    media.insert(key, request.body);
    return ok();
  }
  const QString step = tail.mid(1).join(u'/');
  const std::optional<Object> body = bodyOf(request);
  const Object in = body.value_or(Object{});
  if (step == u"mp/create" && method == "POST") {
    const qint64 size = qint64(stored_json::numberOr(stored_json::memberOf(in, u"size"), 0));
    if (size > kCap) return shareError(413, QStringLiteral("over the cap"));
    // An id that needs encoding in a query.
    const QString id = QStringLiteral("up/%1+x").arg(++made_);
    uploads.insert(id, Upload{share.id, tail[0], size, {}});
    Writer w;
    w.beginObject().key(u"uploadId").string(id).endObject();
    return ok(w.text());
  }
  if (step == u"mp/part" && method == "PUT") {
    const QString id = request.queryValue(QStringLiteral("uploadId")).value_or(QString());
    const int n = request.queryValue(QStringLiteral("n")).value_or(QString()).toInt();
    auto it = uploads.find(id);
    if (it == uploads.end() || it->shareId != share.id || it->mediaId != tail[0] || n < 1)
      return shareError(404, QStringLiteral("no such upload"));
    if (request.body.size() > kSingleMax) return shareError(413, QStringLiteral("part too large"));
    // Parts may come in any order, and sending a number again replaces its bytes.
    it->parts.insert(n, request.body);
    // The etag is made of the number and the length: part 2 with 500 bytes gets "e2-500".
    // mp/complete rebuilds it to compare.
    return ok(QStringLiteral("{\"etag\":\"e%1-%2\"}").arg(n).arg(request.body.size()));
  }
  if (step == u"mp/complete" && method == "POST") {
    const QString id = text(in, u"uploadId");
    const auto it = uploads.constFind(id);
    if (it == uploads.cend() || it->mediaId != tail[0])
      return shareError(404, QStringLiteral("no such upload"));
    QByteArray whole;
    int expected = 1;
    if (const Value* list = stored_json::memberOf(in, u"parts"); list && list->asArray()) {
      for (const Value& part : *list->asArray()) {
        const int n = int(stored_json::numberOr(part.member(u"n"), 0));
        const QByteArray& bytes = it->parts.value(n);
        const QString tag = QStringLiteral("e%1-%2").arg(n).arg(bytes.size());
        // The list must name parts 1, 2, 3 and so on in order and without gaps, each one stored
        // and with the etag it was given.
        if (n != expected++ || !it->parts.contains(n) || stored_json::stringOr(part.member(u"etag")) != tag)
          return shareError(400, QStringLiteral("parts do not match"));
        whole += bytes;
      }
    }
    // The joined parts must have the size announced at mp/create. A failed attempt leaves the
    // upload in place, so the client can send parts again and retry.
    if (whole.size() != it->size) return shareError(400, QStringLiteral("size does not match"));
    // Only now does the file become available for download under its key. The upload is removed
    // last, since it points into that entry.
    media.insert(key, whole);
    uploads.remove(id);
    return ok();
  }
  if (step == u"mp/abort" && method == "POST") {
    const QString id = text(in, u"uploadId");
    uploads.remove(id);
    // Recorded even for an unknown id, so a test can see each abort the client sent.
    abortedUploads.append(id);
    return ok();
  }
  return shareError(404, QStringLiteral("no such endpoint"));
}
