// The share operations: create, end and join shares, manage members, link
// access and invitations, merges and the activity feed.
#include "base/uncaught.h"
#include "platform/http_io.h"
#include "platform/url_ids.h"
#include "share/share_client.h"
#include "share/share_room.h"

using stored_json::Array;
using stored_json::Object;
using stored_json::textForm;
using stored_json::Value;
using stored_json::Writer;

namespace {

QString sharePath(const ShareInfo& share) { return share_api::sharePath(share.shareId); }

// The root share, else ShareException 404 "not shared".
ShareInfo rootShare(const QString& rootId) {
  // Accepts root ids only. anyShare also takes a document listed inside a share, so its callers
  // must use share.docId, not the id they were given, when they need the root.
  const auto share = ShareStore::rootInfoFor(rootId);
  if (!share) throw ShareException(404, QStringLiteral("not shared"));
  return *share;
}

ShareInfo anyShare(const QString& id) {
  const auto share = ShareStore::infoFor(id);
  if (!share) throw ShareException(404, QStringLiteral("not shared"));
  return *share;
}

// The remaining fields keep their defaults, with no members and linkRole "off", until a refresh
// replaces the record.
ShareInfo newShare(const QString& shareId, const QString& root, ShareRole role) {
  ShareInfo share;
  share.shareId = shareId;
  share.docId = root;
  share.myRole = role;
  return share;
}

QString roleBody(ShareRole role) {
  Writer w;
  w.beginObject().key(u"role").string(share_role::name(role)).endObject();
  return w.text();
}

// Parameters are taken by value so that they live in the coroutine frame; references could dangle
// once the caller's temporaries are gone and the call is still suspended.
QCoro::Task<Object> request(QString method, QString path, std::optional<QString> body = std::nullopt) {
  const ShareBridge b = ShareSync::_b();
  QCoro::Task<Object> sending = share_api::call(b, method, path, body);
  co_return co_await std::move(sending);
}

QCoro::Task<> refresh(QString id) {
  // The refreshed share is discarded here; callers that need it read ShareStore afterwards.
  QCoro::Task<std::optional<ShareInfo>> refreshing = ShareSync::refreshInfo(id);
  co_await std::move(refreshing);
}

}  // namespace

// Adds two keys to an object the caller has opened and must close. Without a saved account, or
// without the savedAccount callback, both are written as empty strings.
void ShareSync::_profileBody(Writer& w) {
  const std::optional<DriveAccount> account = _b().savedAccount ? _b().savedAccount() : std::nullopt;
  w.key(u"name").string(account ? account->name : QString());
  w.key(u"photo").string(account ? account->picture : QString());
}

// Tries three sources in turn: a share already in the store, a membership the inbox reports for
// this document, and last a new share made by the service. The first two avoid a second share for
// the same root.
QCoro::Task<ShareInfo> ShareSync::createShare(QString docId, QString kind, QString title) {
  if (const auto existing = ShareStore::rootInfoFor(docId)) co_return *existing;
  // A membership made on another device is adopted instead of a second share.
  try {
    // Failures in this lookup are swallowed by the catch below, so a failed inbox request leads on
    // to creating a share and does not end the call.
    QCoro::Task<Object> asking = request(QStringLiteral("GET"), QStringLiteral("/api/inbox"));
    const Object inbox = co_await std::move(asking);
    const Value* value = stored_json::memberOf(inbox, u"memberships");
    const Array* memberships = value ? value->asArray() : nullptr;
    for (const Value& item : memberships ? *memberships : Array{}) {
      const Object* membership = item.asObject();
      // An entry that is not an object ends the search, and creation goes ahead.
      if (!membership) break;
      if (textForm(stored_json::memberOf(*membership, u"docId")) != docId) continue;
      const Value* role = stored_json::memberOf(*membership, u"role");
      // refreshInfo is given only the document id, so the record carrying the shareId is put in
      // the store first. A membership without a role is taken as owner.
      ShareStore::put(
          newShare(textForm(stored_json::memberOf(*membership, u"shareId")), docId,
                   role && !role->isNull() ? share_role::parse(textForm(role)) : ShareRole::owner));
      auto step1 = refreshInfo(docId);
      const std::optional<ShareInfo> refreshed = co_await std::move(step1);
      if (refreshed) {
        ensureRooms(ShareStore::sharedDocIds());
        co_return *refreshed;
      }
      // The refresh gave nothing, so a share is created after all; the put further down replaces
      // this record, as both use the same docId.
      break;
    }
  } catch (...) {
  }
  Writer w;
  w.beginObject().key(u"docId").string(docId).key(u"kind").string(kind).key(u"title").string(title);
  _profileBody(w);
  w.endObject();
  QCoro::Task<Object> creating = request(QStringLiteral("POST"), QStringLiteral("/api/shares"), w.text());
  const Object answer = co_await std::move(creating);
  const QString shareId = textForm(stored_json::memberOf(answer, u"shareId"));
  // Thrown before anything is stored, so an answer without an id leaves no share under this root.
  if (shareId.isEmpty()) throw ShareException(500, QStringLiteral("malformed share"));
  ShareInfo share = newShare(shareId, docId, ShareRole::owner);
  const std::optional<DriveAccount> account = _b().savedAccount ? _b().savedAccount() : std::nullopt;
  // No refresh follows, so the creator is entered locally as the one member. Without a saved
  // account this entry has the owner role but an empty email.
  Collaborator me;
  me.role = ShareRole::owner;
  if (account) {
    me.email = account->email;
    me.name = account->name;
    me.photo = account->picture;
  }
  share.members = {me};
  ShareStore::put(share);
  ensureRooms(ShareStore::sharedDocIds());
  co_return share;
}

// Returns shareId and secret joined by a slash, so share "s1" with secret "x" gives "s1/x", or
// nullopt if the answer holds no secret. joinLink takes the same two parts separately.
QCoro::Task<std::optional<QString>> ShareSync::setLinkMode(QString rootId, QString mode) {
  const ShareInfo share = rootShare(rootId);
  Writer w;
  w.beginObject().key(u"mode").string(mode).endObject();
  QCoro::Task<Object> sending =
      request(QStringLiteral("POST"), sharePath(share) + QStringLiteral("/link"), w.text());
  const Object answer = co_await std::move(sending);
  // Runs before the secret is examined, so the local share is refreshed even when the new mode
  // yields no link.
  auto step2 = refresh(rootId);
  co_await std::move(step2);
  const Value* secret = stored_json::memberOf(answer, u"secret");
  if (!secret || secret->isNull()) co_return std::nullopt;
  co_return share.shareId + u'/' + textForm(secret);
}

// A failed request throws at its co_await, so the refresh is skipped and the caller gets the
// error. setRole and removeMember behave the same way.
QCoro::Task<> ShareSync::invite(QString rootId, QString email, ShareRole role) {
  const ShareInfo share = rootShare(rootId);
  Writer w;
  w.beginObject().key(u"email").string(email).key(u"role").string(share_role::name(role)).endObject();
  auto step3 = request(QStringLiteral("POST"), sharePath(share) + QStringLiteral("/invites"), w.text());
  co_await std::move(step3);
  auto step4 = refresh(rootId);
  co_await std::move(step4);
}

QCoro::Task<> ShareSync::setRole(QString rootId, QString email, ShareRole role) {
  const ShareInfo share = rootShare(rootId);
  // The email is part of the path here, not of a JSON body as in invite, so it goes through
  // url_ids::segment.
  auto step5 = request(
      QStringLiteral("PATCH"),
      sharePath(share) + QStringLiteral("/members/") + url_ids::segment(url_ids::IdKind::email, email),
      roleBody(role));
  co_await std::move(step5);
  auto step6 = refresh(rootId);
  co_await std::move(step6);
}

QCoro::Task<> ShareSync::removeMember(QString rootId, QString email) {
  const ShareInfo share = rootShare(rootId);
  auto step7 = request(QStringLiteral("DELETE"), sharePath(share) + QStringLiteral("/members/") +
                                                     url_ids::segment(url_ids::IdKind::email, email));
  co_await std::move(step7);
  auto step8 = refresh(rootId);
  co_await std::move(step8);
}

// Uses the same endpoint as removeMember with the account's own email, but ends by forgetting the
// share instead of refreshing it. If the root is not shared or there is no saved account, it
// returns quietly.
QCoro::Task<> ShareSync::leaveShare(QString rootId) {
  const auto share = ShareStore::rootInfoFor(rootId);
  if (!share) co_return;
  const std::optional<DriveAccount> account = _b().savedAccount ? _b().savedAccount() : std::nullopt;
  if (!account) co_return;
  auto step9 =
      request(QStringLiteral("DELETE"), sharePath(*share) + QStringLiteral("/members/") +
                                            url_ids::segment(url_ids::IdKind::email, account->email));
  co_await std::move(step9);
  // Local state goes only after the service has agreed; if the request throws, the share and its
  // room remain and leaving can be tried again.
  ShareStore::remove(rootId);
  _dropRoom(rootId);
}

QCoro::Task<> ShareSync::deleteShare(QString rootId) {
  const auto share = ShareStore::rootInfoFor(rootId);
  if (!share) co_return;
  auto step10 = request(QStringLiteral("DELETE"), sharePath(*share));
  co_await std::move(step10);
  // Same order as in leaveShare: a failed request leaves the share in the store.
  ShareStore::remove(rootId);
  _dropRoom(rootId);
}

QCoro::Task<ShareInfo> ShareSync::acceptInvite(ShareInvite invite) {
  const ShareBridge b = _b();
  Writer w;
  w.beginObject();
  _profileBody(w);
  w.endObject();
  QCoro::Task<Object> accepting = request(
      QStringLiteral("POST"), share_api::sharePath(invite.shareId) + QStringLiteral("/accept"), w.text());
  const Object answer = co_await std::move(accepting);
  // Other invitations to the same document are declined: with s1 and s2 both offering D, accepting
  // s1 declines s2.
  for (const ShareInvite& other : ShareStore::invites.value()) {
    if (other.docId != invite.docId || other.shareId == invite.shareId) continue;
    // Declined without waiting; a failure changes nothing here.
    auto declining = [](ShareBridge bridge, QString path) -> QCoro::Task<> {
      try {
        auto step11 = share_api::call(bridge, QStringLiteral("POST"), path);
        co_await std::move(step11);
      } catch (...) {
      }
    };
    uncaught::launch(declining(b, share_api::sharePath(other.shareId) + QStringLiteral("/decline")));
  }
  // Has to follow the loop, which reads the very list this call filters.
  ShareStore::dismissInvitesForDoc(invite.docId);
  const Value* role = stored_json::memberOf(answer, u"myRole");
  // The role in the answer takes precedence; the role named in the invitation is used only when
  // the answer has none.
  ShareStore::put(
      newShare(invite.shareId, invite.docId,
               share_role::parse(role && !role->isNull() ? textForm(role) : share_role::name(invite.role))));
  auto step12 = refresh(invite.docId);
  co_await std::move(step12);
  // Prefers the stored record, which the refresh may have filled in; the bare one below covers a
  // share that is no longer in the store.
  if (const auto stored = ShareStore::infoFor(invite.docId)) co_return *stored;
  co_return newShare(invite.shareId, invite.docId, invite.role);
}

QCoro::Task<> ShareSync::declineInvite(ShareInvite invite) {
  auto step13 =
      request(QStringLiteral("POST"), share_api::sharePath(invite.shareId) + QStringLiteral("/decline"));
  co_await std::move(step13);
  // Reached only if the service accepted the decline, so after a failure the invitation stays in
  // the inbox.
  ShareStore::dismissInvite(invite.shareId);
}

// The caller knows only the share id; the root document comes from meta.docId in the answer.
// Without it the share could not be keyed in the store, so the call throws before the put.
QCoro::Task<ShareInfo> ShareSync::joinLink(QString shareId, QString secret) {
  Writer w;
  w.beginObject().key(u"secret").string(secret);
  _profileBody(w);
  w.endObject();
  QCoro::Task<Object> joining =
      request(QStringLiteral("POST"), share_api::sharePath(shareId) + QStringLiteral("/join"), w.text());
  const Object answer = co_await std::move(joining);
  const Value* meta = stored_json::memberOf(answer, u"meta");
  // A missing or null meta passes this test but leaves docId empty, so the next check raises the
  // same error.
  if (meta && !meta->isNull() && !meta->asObject())
    throw ShareException(500, QStringLiteral("malformed share"));
  const QString docId = meta && meta->asObject() ? textForm(meta->member(u"docId")) : QString();
  if (docId.isEmpty()) throw ShareException(500, QStringLiteral("malformed share"));
  const Value* role = stored_json::memberOf(answer, u"myRole");
  // The default without a role is viewer, unlike in createShare, where an adopted membership
  // defaults to owner.
  const ShareInfo share = newShare(
      shareId, docId, role && !role->isNull() ? share_role::parse(textForm(role)) : ShareRole::viewer);
  ShareStore::put(share);
  auto step14 = refresh(docId);
  co_await std::move(step14);
  if (const auto stored = ShareStore::infoFor(docId)) co_return *stored;
  co_return share;
}

QCoro::Task<> ShareSync::requestMerge(QString docId, QList<std::pair<QString, QString>> docs) {
  const ShareInfo share = anyShare(docId);
  Writer w;
  w.beginObject().key(u"docs").beginArray();
  for (const auto& [id, title] : docs)
    w.beginObject().key(u"docId").string(id).key(u"title").string(title).endObject();
  w.endArray();
  _profileBody(w);
  w.endObject();
  auto step15 = request(QStringLiteral("POST"), sharePath(share) + QStringLiteral("/merge"), w.text());
  co_await std::move(step15);
  // Refreshes the root: docId may be a document listed inside a folder's share.
  auto step16 = refresh(share.docId);
  co_await std::move(step16);
}

// The email selects whose request is decided, as the body names no documents.
QCoro::Task<> ShareSync::resolveMerge(QString docId, QString email, bool approve) {
  const ShareInfo share = anyShare(docId);
  Writer w;
  w.beginObject().key(u"email").string(email).key(u"approve").boolean(approve).endObject();
  auto step17 =
      request(QStringLiteral("POST"), sharePath(share) + QStringLiteral("/merge/resolve"), w.text());
  co_await std::move(step17);
  auto step18 = refresh(share.docId);
  co_await std::move(step18);
}

QCoro::Task<> ShareSync::ackMerge(QString docId) {
  const auto share = ShareStore::infoFor(docId);
  if (!share) co_return;
  // A failed acknowledgement is ignored and the refresh still runs, unlike in resolveMerge, where
  // the error reaches the caller.
  try {
    auto step19 = request(QStringLiteral("POST"), sharePath(*share) + QStringLiteral("/merge/ack"));
    co_await std::move(step19);
  } catch (...) {
  }
  auto step20 = refresh(share->docId);
  co_await std::move(step20);
}

// nullopt means the document is not shared, the request failed or the answer was malformed; an
// empty list means there is no activity. The rows go only to the caller and are not put in
// ShareStore.
QCoro::Task<std::optional<QList<ShareActivity>>> ShareSync::fetchActivity(QString docId, QStringList docIds) {
  const auto share = ShareStore::infoFor(docId);
  if (!share) co_return std::nullopt;
  try {
    Writer w;
    w.beginObject().key(u"docIds").beginArray();
    for (const QString& id : docIds) w.string(id);
    w.endArray().endObject();
    QCoro::Task<Object> asking =
        request(QStringLiteral("POST"), sharePath(*share) + QStringLiteral("/activity"), w.text());
    const Object answer = co_await std::move(asking);
    QList<ShareActivity> rows;
    const Value* activity = stored_json::memberOf(answer, u"activity");
    if (activity && !activity->isNull()) {
      const Array* list = activity->asArray();
      if (!list) co_return std::nullopt;
      for (const Value& item : *list) {
        // One malformed row discards the whole answer, so a caller never gets a partial feed.
        if (!item.asObject()) co_return std::nullopt;
        const Value* kind = item.member(u"kind");
        // The service uses full key names here, while ShareActivity::fromJson reads the short
        // stored ones (d, e, k), so the rows are built by hand. A missing kind becomes "edit" and
        // an unreadable ms becomes 0.
        rows.append(ShareActivity{textForm(item.member(u"docId")), textForm(item.member(u"email")),
                                  kind && !kind->isNull() ? textForm(kind) : QStringLiteral("edit"),
                                  share_client::integerOf(item.member(u"ms")).value_or(0)});
      }
    }
    co_return rows;
  } catch (...) {
    co_return std::nullopt;
  }
}
