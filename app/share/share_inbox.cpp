// The inbox poll, the refresh of one share's information and the rebaseline
// stamp taken right after joining.
#include <QtCore/QDebug>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "platform/url_ids.h"
#include "share/share_client.h"
#include "share/share_room.h"

using share_client::integerOf;
using stored_json::Array;
using stored_json::Object;
using stored_json::textForm;
using stored_json::Value;

namespace {

QString quoted(const QString& title) { return u'"' + title + u'"'; }

// The notice of an inbox event; none for kinds that have none.
std::optional<QString> noticeOf(const Object& event) {
  // A member that is absent or empty is treated alike here: the name falls back to the e-mail and
  // then to "Someone", the title to the untitled text. An event with neither name nor e-mail still
  // gives a readable sentence.
  const QString kind = textForm(stored_json::memberOf(event, u"kind"));
  QString who = textForm(stored_json::memberOf(event, u"byName"));
  if (who.isEmpty()) who = textForm(stored_json::memberOf(event, u"byEmail"));
  if (who.isEmpty()) who = QStringLiteral("Someone");
  QString title = textForm(stored_json::memberOf(event, u"title"));
  if (title.isEmpty()) title = doc_kinds::kUntitled;
  if (kind == u"accepted") return who + QStringLiteral(" accepted your invite to ") + quoted(title);
  if (kind == u"mergeRequest")
    return who + QStringLiteral(" wants to merge their changes into ") + quoted(title) +
           QStringLiteral(" — review it in the share inbox");
  if (kind == u"mergeApproved")
    return QStringLiteral("The owner approved merging your changes into ") + quoted(title) +
           QStringLiteral(" — applying…");
  if (kind == u"mergeDeclined")
    return QStringLiteral("The owner declined merging your changes into ") + quoted(title) +
           QStringLiteral(" — your version is being saved as a separate copy");
  // Kinds outside the four above give no notice, but pollInbox still counts their ids when it
  // acknowledges the events.
  return std::nullopt;
}

// Made to be launched without being awaited. The id is taken by value, so it lives in the
// coroutine after the caller's loop has moved on. refreshInfo deals with ShareException itself;
// other errors, such as a failed transport, end here.
QCoro::Task<> refreshQuietly(QString id) {
  try {
    auto step1 = ShareSync::refreshInfo(id);
    co_await std::move(step1);
  } catch (...) {
  }
}

QCoro::Task<> postQuietly(ShareBridge bridge, QString path, std::optional<QString> body) {
  try {
    auto step2 = share_api::call(bridge, QStringLiteral("POST"), path, body);
    co_await std::move(step2);
  } catch (...) {
  }
}

// The poll awaits this one, so swallowing the error matters: a failed delete must not end the poll
// through its outer catch.
QCoro::Task<> deleteQuietly(ShareBridge bridge, QString path) {
  try {
    auto step3 = share_api::call(bridge, QStringLiteral("DELETE"), path);
    co_await std::move(step3);
  } catch (...) {
  }
}

}  // namespace

QCoro::Task<> ShareSync::pollInbox() {
  // Checked before the time is noted, so a call made while sync is not allowed does not use up the
  // interval.
  if (!bridge || !bridge->syncAllowed()) co_return;
  const qint64 now = Clock::nowMs();
  if (now - _lastInboxPoll < kInboxPollMs) co_return;
  // Noted before the request goes out. A second call during the request returns at once, and a
  // failed poll waits out the full interval like a successful one.
  _lastInboxPoll = now;
  // The coroutine works on its own copy, since the static bridge can be changed while a request is
  // awaited.
  const ShareBridge b = *bridge;
  const quint64 epoch = _epoch;
  // Taken before the request. A share joined while the answer is on its way is not in this map, so
  // its absence from that answer cannot remove it below.
  QHash<QString, QString> known;  // share id -> root
  for (const ShareInfo& share : ShareStore::allShares()) known.insert(share.shareId, share.docId);
  try {
    QCoro::Task<Object> asking = share_api::call(b, QStringLiteral("GET"), QStringLiteral("/api/inbox"));
    const Object inbox = co_await std::move(asking);
    // This check follows the awaits that lead to writes: once a reset has raised the epoch, the
    // answer belongs to the account before it and must not reach the store.
    if (epoch != _epoch) co_return;
    QList<ShareInvite> invites;
    if (const Array* list = share_client::arrayOf(inbox, u"invites")) {
      for (const Value& item : *list) {
        const Object* invite = item.asObject();
        if (!invite) continue;
        ShareInvite offered = ShareInvite::fromJson(*invite);
        // Its id goes into the addresses of accepting and declining it.
        if (url_ids::accepted(url_ids::IdKind::shareItem, offered.shareId))
          invites.append(std::move(offered));
      }
    }
    // Runs even when the answer holds no invites, passing an empty list.
    ShareStore::setInvites(invites);
    const Array* memberships = share_client::arrayOf(inbox, u"memberships");
    // Without the array nothing is known about memberships, and going on would leave live empty
    // and remove every known share. An empty array is a real answer and does have that effect.
    if (!memberships) co_return;

    if (const Array* events = share_client::arrayOf(inbox, u"events"); events && !events->empty()) {
      QStringList notices;
      qint64 highest = 0;
      for (const Value& item : *events) {
        const Object* event = item.asObject();
        if (!event) continue;
        // An event without a numeric id counts as 0 and so never raises the acknowledged id.
        const qint64 id = integerOf(stored_json::memberOf(*event, u"id")).value_or(0);
        const QString kind = textForm(stored_json::memberOf(*event, u"kind"));
        if (const auto notice = noticeOf(*event)) notices.append(*notice);
        const QString docId = textForm(stored_json::memberOf(*event, u"docId"));
        // The refresh brings in the share's current merge requests. It is launched rather than
        // awaited, so it does not hold up the rest of the poll.
        if (kind.startsWith(u"merge") && !docId.isEmpty()) uncaught::launch(refreshQuietly(docId));
        // One acknowledgement covers the whole batch, whatever its order: ids 7, 9 and 8 give upTo
        // 9.
        highest = std::max(highest, id);
      }
      ShareStore::pushNotices(notices);
      if (highest > 0) {
        stored_json::Writer w;
        w.beginObject().key(u"upTo").integer(highest).endObject();
        uncaught::launch(postQuietly(b, QStringLiteral("/api/inbox/ack"), w.text()));
      }
    }

    QSet<QString> live;
    for (const Value& item : *memberships) {
      const Object* membership = item.asObject();
      if (!membership) continue;
      const QString shareId = textForm(stored_json::memberOf(*membership, u"shareId"));
      const QString docId = textForm(stored_json::memberOf(*membership, u"docId"));
      if (docId.isEmpty() || !url_ids::accepted(url_ids::IdKind::shareItem, shareId)) continue;
      // Marked before the adoption is tried, because live records what the service lists, not what
      // this device holds.
      live.insert(shareId);
      // Only a new share, or a new share id for the same document, goes on to be adopted.
      if (const auto share = ShareStore::infoFor(docId); share && share->shareId == shareId) continue;
      // Adopting: no room may open before the document list has been read.
      _quarantined.insert(docId);
      try {
        ShareInfo adopted;
        adopted.shareId = shareId;
        adopted.docId = docId;
        const Value* role = stored_json::memberOf(*membership, u"role");
        // Without a role the share starts with the viewer role; refreshInfo keeps it if its own
        // answer names none.
        adopted.myRole = role && !role->isNull() ? share_role::parse(textForm(role)) : ShareRole::viewer;
        // A provisional entry has to be in the store first: refreshInfo looks the share up there
        // and returns nothing when it is missing.
        ShareStore::put(adopted);
        auto step4 = refreshInfo(docId);
        const std::optional<ShareInfo> refreshed = co_await std::move(step4);
        if (epoch != _epoch) co_return;
        // refreshInfo removes the entry on 403 or 404, and the membership is then deleted on the
        // service too. Other service errors return the provisional entry, so they do not lead
        // here.
        if (!refreshed || !ShareStore::rootInfoFor(docId)) {
          auto step5 = deleteQuietly(
              b, QStringLiteral("/api/memberships/") + url_ids::segment(url_ids::IdKind::shareItem, shareId));
          co_await std::move(step5);
          _quarantined.remove(docId);
          continue;
        }
        const qint64 reMs = integerOf(stored_json::memberOf(*membership, u"reMs")).value_or(0);
        bool markOk = false;
        // The pointer leads into the map, so its text is turned into a number before the next
        // await.
        const QString* markText = _reBase.find(shareId);
        const qint64 mark = markText ? markText->toLongLong(&markOk) : 0;
        // A missing or unreadable mark counts as 0. With a mark of 1000, a reMs of 1500 purges and
        // a reMs of 1000 does not.
        if (reMs > 0 && reMs > (markOk ? mark : 0)) {
          try {
            if (b.rebaseline) {
              QCoro::Task<> purging = b.rebaseline(docId, refreshed->allDocIds());
              co_await std::move(purging);
              if (epoch != _epoch) co_return;
            }
          } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("share rebaseline purge failed (") + docId +
                                      QStringLiteral("): ") + error.what();
          }
          // Set after the purge was awaited, so a reset during it leaves the mark unwritten.
          _reBase.set(shareId, QString::number(reMs));
          _saveReBase();
        }
        // All documents of the adopted share are reported as added and none as removed, while the
        // root is still quarantined.
        if (b.docsChanged) b.docsChanged(docId, refreshed->allDocIds(), {});
      } catch (...) {
        // Lifts the quarantine before the error goes on to the outer catch, which ends the whole
        // poll.
        _quarantined.remove(docId);
        throw;
      }
      _quarantined.remove(docId);
    }

    for (auto it = known.cbegin(); it != known.cend(); ++it) {
      if (live.contains(it.key())) continue;
      const auto share = ShareStore::rootInfoFor(it.value());
      // Protects a document that moved to another share. If it was known under share A and has
      // just been adopted under B, A is not live, but the store now holds B, so nothing is
      // removed.
      if (!share || share->shareId != it.key()) continue;
      ShareStore::remove(it.value());
      _dropRoom(it.value());
      if (b.shareRemoved) b.shareRemoved(it.value());
    }

    // Follows both loops, so adopted shares are included and removed ones are not.
    ensureRooms(ShareStore::sharedDocIds());

    // The clock is read again because the awaits above may have taken a while.
    const qint64 sweep = Clock::nowMs();
    for (const ShareInfo& share : ShareStore::allShares()) {
      if (sweep - _lastInfoRefresh.value(share.shareId, 0) < kInfoRefreshMs) continue;
      // Stamped before the launch, so a failing refresh is also held to one try per interval. A
      // share with no stamp counts as 0 and is due at once.
      _lastInfoRefresh.insert(share.shareId, sweep);
      uncaught::launch(refreshQuietly(share.docId));
    }
  } catch (...) {
    // A failed poll ends silently; the next one runs at the earliest in 25 s.
  }
}

// Returns the fresh information, or nothing when the id has no share or a reset came in between.
// After a ShareException it returns what the store still holds, so a result is no proof that the
// service answered. Other exceptions reach the caller.
QCoro::Task<std::optional<ShareInfo>> ShareSync::refreshInfo(QString id) {
  const auto share = ShareStore::infoFor(id);
  if (!share) co_return std::nullopt;
  const QString root = share->docId;
  const quint64 epoch = _epoch;
  try {
    // Without a bridge this throws ShareException with status 0, which the catch below turns into
    // the stored information.
    const ShareBridge b = _b();
    QCoro::Task<Object> asking =
        share_api::call(b, QStringLiteral("GET"), share_api::sharePath(share->shareId));
    const Object answer = co_await std::move(asking);
    if (epoch != _epoch) co_return std::nullopt;
    // Built anew rather than merged: a list the answer lacks comes out empty. Only the role and
    // the link mode fall back to the stored values.
    ShareInfo fresh;
    fresh.shareId = share->shareId;
    fresh.docId = root;
    const Value* role = stored_json::memberOf(answer, u"myRole");
    fresh.myRole = role && !role->isNull() ? share_role::parse(textForm(role)) : share->myRole;
    if (const Array* members = share_client::arrayOf(answer, u"members")) {
      for (const Value& item : *members) {
        if (const Object* member = item.asObject()) fresh.members.append(Collaborator::fromJson(*member));
      }
    }
    const Value* meta = stored_json::memberOf(answer, u"meta");
    const Value* mode = meta ? meta->member(u"linkMode") : nullptr;
    fresh.linkRole = mode && !mode->isNull() ? textForm(mode) : share->linkRole;
    if (const Array* docs = share_client::arrayOf(answer, u"docs")) {
      for (const Value& item : *docs) {
        const QString docId = textForm(item.member(u"docId"));
        fresh.docIds.append(docId);
        const QString from = textForm(item.member(u"lastFrom"));
        // A document without a last sender stays in docIds but gets no edit entry.
        if (!from.isEmpty())
          fresh.docEdits.append({docId, DocEdit{from, integerOf(item.member(u"lastMs")).value_or(0)}});
      }
    }
    if (const Array* activity = share_client::arrayOf(answer, u"activity")) {
      for (const Value& item : *activity) {
        const Value* kind = item.member(u"kind");
        fresh.activity.append(ShareActivity{textForm(item.member(u"docId")), textForm(item.member(u"email")),
                                            kind && !kind->isNull() ? textForm(kind) : QStringLiteral("edit"),
                                            integerOf(item.member(u"ms")).value_or(0)});
      }
    }
    if (const Array* requests = share_client::arrayOf(answer, u"mergeReqs")) {
      for (const Value& item : *requests) {
        if (const Object* request = item.asObject()) fresh.mergeReqs.append(MergeReq::fromJson(*request));
      }
    }
    ShareStore::put(fresh);
    // There may be no room for this root. If there is, its set is replaced, so documents that left
    // the share drop out of it.
    if (const std::shared_ptr<RoomConn>* room = _conns.find(root)) {
      (*room)->docIds.clear();
      for (const QString& doc : fresh.allDocIds()) (*room)->docIds.insert(doc);
    }
    // Called last, when the store and the room already agree with the answer.
    if (onInfoRefreshed) onInfoRefreshed(fresh);
    co_return fresh;
  } catch (const ShareException& error) {
    // A late refusal meant for the previous account must not remove a share of the one that
    // followed.
    if (epoch != _epoch) co_return std::nullopt;
    if (error.status() == 403 || error.status() == 404) {
      // The share is gone for this user.
      ShareStore::remove(root);
      _dropRoom(root);
      if (bridge && bridge->shareRemoved) bridge->shareRemoved(root);
    }
  }
  co_return ShareStore::infoFor(id);
}

// Stores the service's time as the same mark pollInbox compares with. After a stamp of 5000,
// adopting the share again with reMs 5000 purges nothing, while 5001 does.
QCoro::Task<> ShareSync::stampRebaseline(QString id) {
  const auto share = ShareStore::infoFor(id);
  if (!share || !bridge) co_return;
  const quint64 epoch = _epoch;
  try {
    stored_json::Writer w;
    w.beginObject().key(u"shareId").string(share->shareId).endObject();
    QCoro::Task<Object> asking =
        share_api::call(*bridge, QStringLiteral("POST"), QStringLiteral("/api/inbox/rebaseline"), w.text());
    const Object answer = co_await std::move(asking);
    if (epoch != _epoch) co_return;
    const qint64 ms = integerOf(stored_json::memberOf(answer, u"ms")).value_or(0);
    // An answer without a usable time leaves the earlier mark in place.
    if (ms > 0) {
      _reBase.set(share->shareId, QString::number(ms));
      _saveReBase();
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share rebaseline stamp failed (") + id + QStringLiteral("): ") +
                              error.what();
  }
}
