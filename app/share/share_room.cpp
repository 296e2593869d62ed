/*
 * Keeps the documents of one share in step with its room, over a web socket while that is up and
 * over REST while it is down. doConnect opens the socket, onReady says hello with the sequence to
 * resume from, and a state frame is merged before local changes go out. Pushes run one at a time:
 * pushLocal sends the difference to the acknowledged state vector, and the ack frame advances that
 * vector and starts the next push. A lost or failed connection ends in scheduleRetry, which also
 * starts restSync; both paths merge through applyState.
 */
#include "share/share_room.h"

#include <QtCore/QDebug>
#include <QtNetwork/QNetworkRequest>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketHandshakeOptions>

#include "base/uncaught.h"
#include "platform/http_io.h"
#include "share/share_client.h"
#include "share/share_models.h"

using share_client::integerOf;
using stored_json::Array;
using stored_json::Object;
using stored_json::textForm;
using stored_json::Value;
using stored_json::Writer;

namespace {

void log(const QString& line) { qDebug().noquote() << line; }

// An export of two bytes or fewer counts as empty, the same as a missing one. The push code
// applies the same limit to a diff.
bool hasContent(const std::optional<QByteArray>& exported) { return exported && exported->size() > 2; }

// Standard Base64 of a frame; none when it does not decode.
std::optional<QByteArray> decodeBytes(const QString& text) {
  const auto result =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Empty text would decode without an error, so it is turned away separately; callers then treat
  // a missing field like a broken one.
  if (!result || text.isEmpty()) return std::nullopt;
  return *result;
}

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// The room's address: the base with its scheme turned into ws or wss.
QUrl roomAddress(const QString& shareId) {
  const QString path = share_api::sharePath(shareId) + QStringLiteral("/ws");
  share_api::addressOf(path);  // checks the base
  QString base = share_api::baseAddress();
  while (base.endsWith(u'/')) base.chop(1);
  const qsizetype at = base.indexOf(QStringLiteral("http"));
  if (at >= 0) base.replace(at, 4, QStringLiteral("ws"));
  return QUrl::fromEncoded((base + path).toUtf8());
}

}  // namespace

// The room must be owned by a shared_ptr before connect() is called, because doConnect and
// restSync call shared_from_this(), which throws without such an owner.
RoomConn::RoomConn(QString shareId, QString rootId, ShareBridge bridge, qint64 seq,
                   QHash<QString, QByteArray> ackSv, const QStringList& docIds)
    : shareId(std::move(shareId)),
      rootId(std::move(rootId)),
      bridge(std::move(bridge)),
      ackSv(std::move(ackSv)),
      seq(seq) {
  for (const QString& id : docIds) this->docIds.insert(id);
}

RoomConn::~RoomConn() {
  if (channel_) {
    QWebSocket* socket = channel_;
    // The handlers go first, so that the abort cannot call back into a room that is being
    // destroyed. deleteLater leaves the socket alive until the event loop runs, in case one of its
    // own signals is still on the stack.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
  }
}

void RoomConn::connect() {
  if (disposed || channel_) return;
  uncaught::launch(doConnect());
}

QCoro::Task<> RoomConn::doConnect() {
  // Holds the room across the co_await below; without it the last owner could let go while the
  // token is being fetched.
  const std::shared_ptr<RoomConn> self = shared_from_this();
  std::optional<QString> token;
  try {
    QCoro::Task<std::optional<QString>> asking = bridge.accessToken();
    token = co_await std::move(asking);
  } catch (...) {
    // A failed token request is handled like a missing token: the check below schedules a retry.
    token.reset();
  }
  // The state is checked after the wait, since the room may have been disposed meanwhile. In that
  // case scheduleRetry does nothing.
  if (disposed || !token || token->isEmpty() || !bridge.syncAllowed()) {
    scheduleRetry();
    co_return;
  }
  if (channel_) co_return;  // another attempt started meanwhile
  QUrl url;
  try {
    url = roomAddress(shareId);
  } catch (const std::exception& error) {
    log(QStringLiteral("share ws connect failed for ") + shareId + QStringLiteral(": ") + error.what());
    scheduleRetry();
    co_return;
  }
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
  socket->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
  socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
  // Set before open(), so that connect() sees an attempt under way and the handlers below can tell
  // this socket from an earlier or later one.
  channel_ = socket;
  // The handlers hold the room weakly; a strong pointer stored in the socket's connections would
  // keep the room alive for as long as the socket exists.
  std::weak_ptr<RoomConn> weak = self;
  // The token travels only as the second subprotocol.
  const QString tokenProtocol =
      QStringLiteral("tok.") + QString::fromLatin1(token->toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                                            QByteArray::OmitTrailingEquals));
  QObject::connect(socket, &QWebSocket::connected, socket, [weak, socket] {
    if (const auto room = weak.lock()) room->onReady(socket);
  });
  // Errors matter here only until the room is open; after that the disconnected signal does the
  // cleanup. When both signals arrive for one failed attempt, the first call clears channel_ and
  // disconnects the socket, so just one retry is scheduled.
  QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), socket,
                   [weak, socket](QAbstractSocket::SocketError) {
                     const auto room = weak.lock();
                     if (room && !room->open) room->onConnectFailed(socket, socket->errorString());
                   });
  QObject::connect(socket, &QWebSocket::disconnected, socket, [weak, socket] {
    const auto room = weak.lock();
    if (!room) return;
    if (room->open && room->channel_ == socket)
      room->onClosed(socket);
    else if (!room->open)
      room->onConnectFailed(socket, socket->errorString());
  });
  QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [weak, socket](const QString& text) {
    const auto room = weak.lock();
    if (room && room->channel_ == socket && room->open) room->_handle(text);
  });
  QWebSocketHandshakeOptions options;
  // Subprotocol names must be HTTP tokens, which may not contain "/" or "=". That is why the token
  // is in URL-safe Base64 without padding.
  options.setSubprotocols({QStringLiteral("qen-share-v1"), tokenProtocol});
  socket->open(QNetworkRequest(url), options);
}

void RoomConn::onReady(QWebSocket* socket) {
  if (channel_ != socket) return;
  if (disposed) {
    socket->abort();
    return;
  }
  // Must come before the hello, because send() drops everything while open is false. The retry
  // delay also starts over at 3 seconds here.
  open = true;
  retryDelay = 3;
  Writer w;
  w.beginObject().key(u"t").string(u"hello").key(u"lastSeq").integer(effectiveFloor()).endObject();
  send(w.text());
}

void RoomConn::onConnectFailed(QWebSocket* socket, const QString& error) {
  if (channel_ != socket) return;
  log(QStringLiteral("share ws connect failed for ") + shareId + QStringLiteral(": ") + error);
  // Cleared before the retry is scheduled: the timer's callback connects only when channel_ is
  // empty.
  channel_ = nullptr;
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  socket->deleteLater();
  scheduleRetry();
}

void RoomConn::onClosed(QWebSocket* socket) {
  const auto code = socket->closeCode();
  const QString reason = socket->closeReason();
  // Logs the delay that scheduleRetry is about to use, as it is doubled only after the timer has
  // started.
  log(QStringLiteral("share ws [") + shareId + QStringLiteral("] closed (") + QString::number(int(code)) +
      u' ' + (reason.isEmpty() ? QStringLiteral("null") : reason) + QStringLiteral("); retrying in ") +
      QString::number(retryDelay) + u's');
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  socket->deleteLater();
  channel_ = nullptr;
  // Has to be false before scheduleRetry runs, or restSync would return at once.
  open = false;
  // An update without its ack is not lost: ackSv has not moved, and the next state frame marks
  // each document dirty again, so the same changes are part of a later diff.
  clearInFlight();
  askedShells_.clear();
  ShareSync::_setPresence(rootId, std::nullopt);
  scheduleRetry();
}

void RoomConn::scheduleRetry() {
  if (disposed) return;
  std::weak_ptr<RoomConn> weak = weak_from_this();
  // The channel is checked again when the timer fires, because connect() may have been called from
  // elsewhere during the wait.
  retryTimer_.setCallback([weak] {
    const auto room = weak.lock();
    if (room && !room->channel_) room->connect();
  });
  retryTimer_.start(qint64(retryDelay) * 1000);
  // The timer gets the old value and the next failure gets the doubled one: 3, 6, 12, 24, 48, 96,
  // then 120, where 192 is cut to the limit.
  retryDelay = std::clamp(retryDelay * 2, 3, kMaxRetrySeconds);
  uncaught::launch(restSync());
}

void RoomConn::dispose() {
  if (disposed) return;
  // Set before anything else, so that a second call returns early and the scheduleRetry inside
  // onClosed does nothing.
  disposed = true;
  retryTimer_.stop();
  pushTimer_.stop();
  healTimer_.stop();
  if (QWebSocket* socket = channel_) {
    if (open) {
      // The closed handling still runs (log line, presence), without a retry.
      onClosed(socket);
    } else {
      QObject::disconnect(socket, nullptr, nullptr, nullptr);
      socket->deleteLater();
    }
    socket->abort();
  }
  channel_ = nullptr;
  open = false;
}

// The sequence number to ask a replay from. One empty document is enough to ask from 0 for the
// whole share: with seq at 840 and one of three documents empty, the result is 0. The stored seq
// itself is not changed.
qint64 RoomConn::effectiveFloor() {
  for (const QString& id : docIds.values()) {
    if (!hasContent(bridge.exportDoc(id))) {
      log(QStringLiteral("share [") + shareId + QStringLiteral("] doc ") + id +
          QStringLiteral(" has no content — requesting full replay (floor 0 instead of ") +
          QString::number(seq) + u')');
      return 0;
    }
  }
  return seq;
}

// ---- frames ----

bool RoomConn::senderMayEdit(const QString& email) const {
  const auto share = ShareStore::rootInfoFor(rootId);
  // Before the first refresh the members are unknown; the service checked the sender.
  if (!share || share->members.isEmpty()) return true;
  const QString wanted = email.toLower();
  for (const Collaborator& member : share->members) {
    // Addresses are compared without regard to case. A member whose invitation is pending counts
    // as having no right to edit, whatever the role; a sender missing from a known list is refused
    // as well.
    if (member.email.toLower() == wanted) return !member.pending && member.role != ShareRole::viewer;
  }
  return false;
}

bool RoomConn::canPush() const {
  // A share that the store does not know is no obstacle; only a known viewer role stops pushes.
  const auto share = ShareStore::rootInfoFor(rootId);
  return !(share && share->myRole == ShareRole::viewer);
}

void RoomConn::applyRemote(const QString& docId, const QString& text, const char* what) {
  const std::optional<QByteArray> bytes = decodeBytes(text);
  if (!bytes) {
    log(QStringLiteral("share ws [") + shareId + QStringLiteral("] refused ") + QLatin1String(what) +
        QStringLiteral(" for ") + docId + QStringLiteral(": not Base64"));
    return;
  }
  bridge.applyRemote(docId, {*bytes});
}

void RoomConn::_handle(const QString& text) {
  // A frame that fails is reported; the socket stays open.
  try {
    handleFrame(text);
  } catch (...) {
    uncaught::report(std::current_exception());
  }
}

void RoomConn::handleFrame(const QString& text) {
  const std::optional<Value> json = stored_json::parse(text);
  const Object* frame = json ? json->asObject() : nullptr;
  if (!frame) return;
  const QString type = textForm(stored_json::memberOf(*frame, u"t"));
  if (type == u"state") {
    const Array* docs = share_client::arrayOf(*frame, u"docs");
    const Array* updates = share_client::arrayOf(*frame, u"updates");
    const Value* seqValue = stored_json::memberOf(*frame, u"seq");
    log(QStringLiteral("share ws [") + shareId + QStringLiteral("] state: ") +
        QString::number(docs ? docs->size() : 0) + QStringLiteral(" docs, ") +
        QString::number(updates ? updates->size() : 0) + QStringLiteral(" updates, seq ") +
        (seqValue ? textForm(seqValue) : QStringLiteral("null")));
    // The order matters. The remote state is merged first, so that pushAll diffs against the
    // updated documents and healShells asks only for those the state did not fill.
    applyState(*frame);
    applyPresence(stored_json::memberOf(*frame, u"presence"));
    pushAll();
    healShells();
    std::weak_ptr<RoomConn> weak = weak_from_this();
    healTimer_.setCallback([weak] {
      const auto room = weak.lock();
      if (!room || !room->open || room->disposed) return;
      // healShells skips ids it has already asked for, so the set is emptied to let documents that
      // are still empty be requested again.
      room->askedShells_.clear();
      room->healShells();
    });
    healTimer_.start(kHealRecheckMs);
  } else if (type == u"update") {
    const QString docId = textForm(stored_json::memberOf(*frame, u"docId"));
    if (!docId.isEmpty() && docIds.contains(docId)) {
      const QString from = textForm(stored_json::memberOf(*frame, u"from"));
      if (!senderMayEdit(from)) {
        // A member without the right to edit (or nobody we know): nothing is
        // applied and the sequence stays, so a catch-up can still bring it.
        log(QStringLiteral("share ws [") + shareId + QStringLiteral("] refused update of ") + docId +
            QStringLiteral(" from ") + (from.isEmpty() ? QStringLiteral("someone") : from) +
            QStringLiteral(": no right to edit"));
        return;
      }
      // Decoded here and not through applyRemote(), which reports no result: a broken payload must
      // return before the edit is noted and the sequence moves.
      const std::optional<QByteArray> bytes = decodeBytes(textForm(stored_json::memberOf(*frame, u"b")));
      if (!bytes) {
        log(QStringLiteral("share ws [") + shareId + QStringLiteral("] refused update of ") + docId +
            QStringLiteral(": not Base64"));
        return;
      }
      bridge.applyRemote(docId, {*bytes});
      // Without a usable time in the frame, the edit is dated with the local clock.
      const std::optional<qint64> at = integerOf(stored_json::memberOf(*frame, u"at"));
      ShareStore::noteRemoteEdit(rootId, docId, from, at ? *at : Clock::nowMs());
      // Only an applied update moves the sequence: one skipped here comes
      // again with the next replay.
      if (const auto got = integerOf(stored_json::memberOf(*frame, u"seq")); got && *got > seq) {
        seq = *got;
        ShareSync::_saveSeqs();
      }
    }
  } else if (type == u"ack") {
    // The ack is matched to the one update in flight, not to a document id in the frame. The
    // vector stored is the one taken when that update was built, so edits made since then still
    // show up in the next diff.
    if (inFlightDoc_) {
      if (inFlightSv_) ackSv.insert(*inFlightDoc_, *inFlightSv_);
      if (inFlightAuthored_ && bridge.authoredSent) bridge.authoredSent(*inFlightDoc_, *inFlightAuthored_);
    }
    clearInFlight();
    ShareSync::_saveAckSvs();
    if (const auto got = integerOf(stored_json::memberOf(*frame, u"seq")); got && *got > seq) {
      seq = *got;
      ShareSync::_saveSeqs();
    }
    // Comes after clearInFlight(), since pushLocal sends nothing while an update is in flight.
    pushLocal();
  } else if (type == u"docs") {
    QStringList ids;
    if (const Array* docs = share_client::arrayOf(*frame, u"docs")) {
      for (const Value& doc : *docs) {
        const QString id = textForm(doc.member(u"docId"));
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
      }
    }
    applyDocSet(ids);
  } else if (type == u"members") {
    applyMembers(*frame);
  } else if (type == u"presence") {
    applyPresence(stored_json::memberOf(*frame, u"emails"));
  } else if (type == u"wantSnapshot") {
    const QString docId = textForm(stored_json::memberOf(*frame, u"docId"));
    const std::optional<qint64> upTo = integerOf(stored_json::memberOf(*frame, u"upTo"));
    if (docId.isEmpty() || !upTo || !docIds.contains(docId)) return;
    const std::optional<QByteArray> exported = bridge.exportDoc(docId);
    if (!exported) return;
    // Sends the full export, not a diff, and returns upTo exactly as it was received.
    Writer w;
    w.beginObject().key(u"t").string(u"snapshot").key(u"docId").string(docId);
    w.key(u"b").string(base64(*exported)).key(u"upTo").integer(*upTo).endObject();
    send(w.text());
  } else if (type == u"wantDoc") {
    const QString docId = textForm(stored_json::memberOf(*frame, u"docId"));
    if (docId.isEmpty() || !docIds.contains(docId) || !hasContent(bridge.exportDoc(docId))) return;
    // Forgetting the acknowledged vector makes the next diff start from an empty one, instead of
    // holding only the changes since the last ack. The push then takes the usual way through the
    // debounce.
    ackSv.remove(docId);
    noteLocalEdit(docId);
  } else if (type == u"mergeReq") {
    // The root id is a parameter and not a capture: parameters are copied into the coroutine
    // frame, whereas captures would die with the temporary lambda at the first suspension.
    uncaught::launch([](QString root) -> QCoro::Task<> {
      try {
        auto step1 = ShareSync::refreshInfo(root);
        co_await std::move(step1);
      } catch (...) {
      }
    }(rootId));
  } else if (type == u"removed" || type == u"revoked") {
    // Keeps the room alive to the end of this branch, as bridge and rootId are still read after
    // the room has been taken out of _conns.
    const std::shared_ptr<RoomConn> self = shared_from_this();
    ShareStore::remove(rootId);
    dispose();
    ShareSync::_conns.remove(rootId);
    if (bridge.shareRemoved) bridge.shareRemoved(rootId);
  } else if (type == u"error") {
    // Frees the pipeline for the next dirty document. ackSv stays as it was, so a later push of
    // the refused document still contains its changes.
    clearInFlight();
    pushLocal();
  } else if (type == u"wantMedia") {
    const QString mediaId = textForm(stored_json::memberOf(*frame, u"mediaId"));
    if (!mediaId.isEmpty()) ShareSync::_wantMedia(bridge, shareId, rootId, mediaId);
  }
}

void RoomConn::applyState(const Object& state) {
  QStringList set;
  if (const Array* docs = share_client::arrayOf(state, u"docs")) {
    for (const Value& doc : *docs) {
      const QString id = textForm(doc.member(u"docId"));
      if (id.isEmpty()) continue;
      if (!set.contains(id)) set.append(id);
      // Snapshots are applied before the document set changes, so a document new to this room gets
      // its content first. The updates further down are filtered by the new set.
      if (const Value* snapshot = doc.member(u"snapshotB"); snapshot && !snapshot->isNull())
        applyRemote(id, textForm(snapshot), "snapshot");
    }
  }
  applyDocSet(set);
  if (const Array* updates = share_client::arrayOf(state, u"updates")) {
    for (const Value& update : *updates) {
      const QString id = textForm(update.member(u"docId"));
      const Value* b = update.member(u"b");
      if (id.isEmpty() || !docIds.contains(id) || !b || b->isNull()) continue;
      applyRemote(id, textForm(b), "update");
    }
  }
  // Taken as it stands, without the greater-than test used for live updates and acks.
  if (const auto got = integerOf(stored_json::memberOf(state, u"seq"))) seq = *got;
  ShareSync::_saveSeqs();
  applyMembers(state);
}

void RoomConn::applyDocSet(const QStringList& ids) {
  // An empty list is ignored, so a frame without documents cannot clear the share.
  if (ids.isEmpty()) return;
  QStringList added;
  QStringList removed;
  const QSet<QString> wanted(ids.cbegin(), ids.cend());
  for (const QString& id : ids) {
    if (!docIds.contains(id)) added.append(id);
  }
  // With a and b held and b and c arriving, added is c and removed is a. A mere change of order
  // counts as no change and returns below.
  for (const QString& id : docIds.values()) {
    if (!wanted.contains(id)) removed.append(id);
  }
  if (added.isEmpty() && removed.isEmpty()) return;
  docIds.clear();
  for (const QString& id : ids) docIds.insert(id);
  if (auto share = ShareStore::rootInfoFor(rootId)) {
    share->docIds = ids;
    ShareStore::put(*share);
  }
  // Called last, when docIds and the store already hold the new set, so the callback sees the same
  // state as its arguments.
  if (bridge.docsChanged) bridge.docsChanged(rootId, added, removed);
}

void RoomConn::applyMembers(const Object& frame) {
  const Array* list = share_client::arrayOf(frame, u"members");
  auto share = ShareStore::rootInfoFor(rootId);
  // A frame without a member list leaves the known members in place; a list that is present
  // replaces them entirely.
  if (!list || !share) return;
  QList<Collaborator> members;
  for (const Value& entry : *list) {
    Collaborator member;
    member.email = textForm(entry.member(u"email"));
    member.name = textForm(entry.member(u"name"));
    member.photo = textForm(entry.member(u"photo"));
    member.role = share_role::parse(textForm(entry.member(u"role")));
    member.pending = textForm(entry.member(u"status")) == u"invited";
    members.append(member);
  }
  share->members = members;
  const Value* meta = stored_json::memberOf(frame, u"meta");
  // The link role is overwritten only when the frame carries a mode; otherwise the stored one
  // stays.
  if (const Value* mode = meta ? meta->member(u"linkMode") : nullptr; mode && !mode->isNull())
    share->linkRole = textForm(mode);
  ShareStore::put(*share);
}

void RoomConn::applyPresence(const Value* value) {
  const Array* list = value ? value->asArray() : nullptr;
  // No list means no news, and the presence shown stays. An empty list is passed on as "nobody
  // here", which differs from the nullopt that onClosed sets.
  if (!list) return;
  QStringList emails;
  for (const Value& item : *list) emails.append(textForm(&item));
  ShareSync::_setPresence(rootId, emails);
}

void RoomConn::healShells() {
  for (const QString& id : docIds.values()) {
    // Each empty document is requested once; the id stays in askedShells_ until the heal timer
    // fires or the socket closes.
    if (hasContent(bridge.exportDoc(id)) || askedShells_.contains(id)) continue;
    askedShells_.insert(id);
    log(QStringLiteral("share [") + shareId + QStringLiteral("] doc ") + id +
        QStringLiteral(" still empty — asking the room"));
    Writer w;
    w.beginObject().key(u"t").string(u"wantDoc").key(u"docId").string(id).endObject();
    send(w.text());
  }
}

// ---- pushes ----

void RoomConn::noteLocalEdit(const QString& id) {
  // The mark outlives a closed socket: pushLocal does nothing while the room is not open, and the
  // id waits for the next state frame or for restSync.
  dirty_.insert(id);
  std::weak_ptr<RoomConn> weak = weak_from_this();
  pushTimer_.setCallback([weak] {
    if (const auto room = weak.lock()) room->pushIfQuiet();
  });
  pushTimer_.start(kPushDebounceMs);
}

void RoomConn::pushIfQuiet() {
  // Without an inkQuiet callback, the ink counts as quiet. Otherwise the timer is started again
  // with the callback set by noteLocalEdit, and the question is asked anew after a second.
  if (!bridge.inkQuiet || bridge.inkQuiet()) {
    pushLocal();
    return;
  }
  pushTimer_.start(kInkRetryMs);
}

void RoomConn::pushAll() {
  for (const QString& id : docIds.values()) dirty_.insert(id);
  pushLocal();
}

void RoomConn::pushLocal() {
  // Sends at most one update per call. With a and b dirty, a goes out and the loop returns; its
  // ack clears the flight and calls pushLocal again, which sends b.
  while (open && !inFlightDoc_ && !dirty_.isEmpty() && canPush()) {
    const QString id = dirty_.values().first();
    if (!docIds.contains(id)) {
      dirty_.remove(id);
      continue;
    }
    // Taken before the diff: once acknowledged, this vector must not cover more than the update
    // contains, or the extra changes would never be sent.
    const std::optional<QByteArray> stateVector = bridge.stateVector(id);
    if (!stateVector) {
      dirty_.remove(id);
      return;
    }
    const std::optional<QByteArray> update = bridge.diff(id, ackSv.value(id));
    // Unmarked before sending, so that an edit made while the update is in flight marks the
    // document again and is pushed after the ack.
    dirty_.remove(id);
    if (!update || update->size() <= 2) continue;
    const std::optional<qint64> authored = bridge.authoredAt ? bridge.authoredAt(id) : std::nullopt;
    inFlightDoc_ = id;
    inFlightSv_ = *stateVector;
    inFlightAuthored_ = authored;
    Writer w;
    w.beginObject().key(u"t").string(u"update").key(u"docId").string(id).key(u"b").string(base64(*update));
    if (const auto stamp = editStamp(id, *stateVector, authored)) w.key(u"edit").integer(*stamp);
    w.endObject();
    send(w.text());
    return;
  }
}

// Gives the edit time only when this device has added something since the last ack. If its clock
// was 10 in the acknowledged vector and is 14 now, the time is sent; at 14 and 14 the diff carries
// no new work from this device, and there is no stamp. Without an acknowledged vector the time is
// sent as it is.
std::optional<qint64> RoomConn::editStamp(const QString& id, const QByteArray& stateVector,
                                          std::optional<qint64> authored) const {
  if (!authored) return std::nullopt;
  const auto floor = ackSv.constFind(id);
  if (floor == ackSv.cend()) return authored;
  const qint64 client = bridge.deviceClientId ? bridge.deviceClientId() : 0;
  if (share_client::_svClock(stateVector, client) > share_client::_svClock(*floor, client)) return authored;
  return std::nullopt;
}

void RoomConn::send(const QString& json) {
  if (!channel_ || !open) return;
  channel_->sendTextMessage(json);
}

// The three fields describe one update and are emptied together; pushLocal tests only
// inFlightDoc_.
void RoomConn::clearInFlight() {
  inFlightDoc_.reset();
  inFlightSv_.reset();
  inFlightAuthored_.reset();
}

// ---- REST catch-up ----

QCoro::Task<> RoomConn::restSync() {
  const std::shared_ptr<RoomConn> self = shared_from_this();
  const qint64 now = Clock::nowMs();
  if (disposed || open || restRunning_ || !bridge.syncAllowed() || now - lastRest_ < kRestMinMs) co_return;
  // Noted before the request, so a failed catch-up uses up the interval too. If connections fail
  // at once, at 0, 3, 9 and 21 seconds, REST runs at 0 and again at 21.
  lastRest_ = now;
  // From here on every exit has to reset the flag, or no later catch-up would run.
  restRunning_ = true;
  const QString path =
      share_api::sharePath(shareId) + QStringLiteral("/state?lastSeq=") + QString::number(effectiveFloor());
  try {
    QCoro::Task<Object> asking = share_api::call(bridge, QStringLiteral("GET"), path);
    const Object state = co_await std::move(asking);
    if (disposed) {
      restRunning_ = false;
      co_return;  // a closed room touches no document any more
    }
    const Array* docs = share_client::arrayOf(state, u"docs");
    const Array* updates = share_client::arrayOf(state, u"updates");
    log(QStringLiteral("share rest [") + shareId + QStringLiteral("] state: ") +
        QString::number(docs ? docs->size() : 0) + QStringLiteral(" docs, ") +
        QString::number(updates ? updates->size() : 0) + QStringLiteral(" updates"));
    applyState(state);
  } catch (const std::exception& error) {
    log(QStringLiteral("share rest [") + shareId + QStringLiteral("] catch-up failed: ") + error.what());
    restRunning_ = false;
    co_return;
  }
  // Marks each document, because changes may date from before this run; those without a difference
  // drop out below.
  for (const QString& id : docIds.values()) dirty_.insert(id);
  for (const QString& id : dirty_.values()) {
    if (disposed) break;
    if (!docIds.contains(id) || !canPush()) {
      dirty_.remove(id);
      continue;
    }
    const std::optional<QByteArray> stateVector = bridge.stateVector(id);
    const std::optional<QByteArray> update = stateVector ? bridge.diff(id, ackSv.value(id)) : std::nullopt;
    if (!stateVector || !update || update->size() <= 2) {
      dirty_.remove(id);
      continue;
    }
    const std::optional<qint64> authored = bridge.authoredAt ? bridge.authoredAt(id) : std::nullopt;
    Writer w;
    w.beginObject().key(u"docId").string(id).key(u"b").string(base64(*update));
    if (const auto stamp = editStamp(id, *stateVector, authored)) w.key(u"edit").integer(*stamp);
    w.endObject();
    try {
      QCoro::Task<Object> posting =
          share_api::call(bridge, QStringLiteral("POST"),
                          share_api::sharePath(shareId) + QStringLiteral("/update"), w.text());
      const Object answer = co_await std::move(posting);
      if (disposed) break;
      // stateVector was read before the wait, so edits made during the request are not recorded as
      // acknowledged.
      ackSv.insert(id, *stateVector);
      if (authored && bridge.authoredSent) bridge.authoredSent(id, *authored);
      if (const auto got = integerOf(stored_json::memberOf(answer, u"seq")); got && *got > seq) seq = *got;
      dirty_.remove(id);
    } catch (const ShareException& error) {
      // A rejection concerns this document only, so the loop goes on to the next one. ackSv is
      // left alone, and the changes remain part of a later diff.
      dirty_.remove(id);
      log(QStringLiteral("share rest [") + shareId + QStringLiteral("] push ") + id +
          QStringLiteral(" rejected: ") + error.what());
    } catch (...) {
      break;  // the network is gone: the rest stays dirty
    }
  }
  restRunning_ = false;
  // Also reached when the loop breaks off early, so what was acknowledged up to then is saved.
  ShareSync::_saveAckSvs();
  ShareSync::_saveSeqs();
}
