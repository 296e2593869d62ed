// Live sharing as the repository runs it: the share store and client behind
// the repository's share interface, and the sync engine's share hooks.
#include <QtCore/QDebug>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"
#include "share/share_client.h"

// Carries the repository's share calls out to the static ShareStore and ShareSync, and brings what
// the share client reports back into the repository's documents. Outgoing calls are mostly plain
// forwards; the incoming hooks work on Repo's static state. A document new to a share begins as an
// empty shell in onShareDocsChanged and is filled when applyShareRemote imports its first update.
// Work that takes time is launched in the background, so the hooks return before writes and purges
// have finished.
Subscription LiveShareClient::listenRevision(std::function<void()> listener) {
  return ShareStore::revision.listen([listener = std::move(listener)](const int&) { listener(); });
}
void LiveShareClient::load(const QString& ns) { ShareStore::load(ns); }
std::optional<ShareInfo> LiveShareClient::infoFor(const QString& id) { return ShareStore::infoFor(id); }
void LiveShareClient::remove(const QString& rootId) { ShareStore::remove(rootId); }
QList<ShareInfo> LiveShareClient::allShares() { return ShareStore::allShares(); }
void LiveShareClient::setBridge(ShareBridge bridge) { ShareSync::bridge = std::move(bridge); }
void LiveShareClient::setInfoRefreshedHook(std::function<void(const ShareInfo&)> hook) {
  ShareSync::onInfoRefreshed = std::move(hook);
}
void LiveShareClient::bindNamespace(const QString& ns) { ShareSync::bindNamespace(ns); }
void LiveShareClient::noteLocalEdit(const QString& id) { ShareSync::noteLocalEdit(id); }
void LiveShareClient::dropAckFloor(const QString& id) { ShareSync::dropAckFloor(id); }
QCoro::Task<> LiveShareClient::deleteShare(const QString& rootId) { return ShareSync::deleteShare(rootId); }
QCoro::Task<> LiveShareClient::leaveShare(const QString& rootId) { return ShareSync::leaveShare(rootId); }

// The service wants (id, kind) pairs, so each id is looked up here. An id whose kind is not known
// yet goes out as kNote instead of being left out, since a missing entry would shorten the share's
// list.
QCoro::Task<> LiveShareClient::updateDocs(const QString& rootId, const QStringList& ids) {
  QList<std::pair<QString, QString>> descendants;
  for (const QString& id : ids) descendants.append({id, qen::docKind(id).value_or(doc_kinds::kNote)});
  return ShareSync::updateDocs(rootId, std::move(descendants));
}

QCoro::Task<bool> LiveShareClient::fetchSharedMedia(QString mediaId, std::optional<QString> forDoc,
                                                    bool force,
                                                    std::function<void(qint64, qint64)> progress) {
  // The parameters are taken by value so that they live in this coroutine's frame for as long as
  // the fetch is suspended, whatever happens to the caller's arguments.
  auto fetching = ShareSync::fetchSharedMedia(mediaId, forDoc, force, std::move(progress));
  co_return co_await std::move(fetching);
}
bool LiveShareClient::hasPartialDownload(const QString& mediaId) {
  return ShareSync::hasPartialDownload(mediaId);
}
void LiveShareClient::seedMedia(const QString& rootId, const QString& mediaId) {
  // Not awaited: the caller learns neither when the seeding ends nor whether it worked.
  uncaught::launch(ShareSync::seedMedia(rootId, mediaId));
}

void LiveShareClient::shareTick() {
  ShareSync::ensureRooms(ShareStore::sharedDocIds());
  uncaught::launch(ShareSync::pollInbox());
}

void LiveShareClient::quarantineRoot(const QString& rootId) { ShareSync::quarantineRoot(rootId); }
void LiveShareClient::unquarantineRoot(const QString& rootId) { ShareSync::unquarantineRoot(rootId); }
QCoro::Task<ShareInfo> LiveShareClient::acceptInvite(ShareInvite invite) {
  auto accepting = ShareSync::acceptInvite(std::move(invite));
  co_return co_await std::move(accepting);
}
QCoro::Task<ShareInfo> LiveShareClient::joinLink(QString shareId, QString secret) {
  auto joining = ShareSync::joinLink(std::move(shareId), std::move(secret));
  co_return co_await std::move(joining);
}
QCoro::Task<> LiveShareClient::stampRebaseline(QString rootId) {
  auto stamping = ShareSync::stampRebaseline(std::move(rootId));
  co_await std::move(stamping);
}
QCoro::Task<> LiveShareClient::requestMerge(QString rootId, QList<std::pair<QString, QString>> docs) {
  auto requesting = ShareSync::requestMerge(std::move(rootId), std::move(docs));
  co_await std::move(requesting);
}
QCoro::Task<> LiveShareClient::ackMerge(QString rootId) {
  auto acking = ShareSync::ackMerge(std::move(rootId));
  co_await std::move(acking);
}

// Each refresh of a share's record moves a pending merge request forward: Repo sends it again or
// acts on the owner's answer.
void DriveSyncEngine::onShareInfoRefreshed(const ShareInfo& info) { Repo::_onShareInfoRefreshed(info); }

void DriveSyncEngine::shareTick() {
  // While syncing is not safe the tick is dropped, not queued, so the rooms wait for a later tick.
  if (Repo::_syncSafe()) Repo::_shareClient->shareTick();
}

void DriveSyncEngine::syncFolderShare(const QString& rootId) {
  QStringList ids;
  for (const DescendantRecord& doc : Repo::_folderDescendants(rootId, true)) ids.append(doc.id);
  const auto client = Repo::_shareClient;
  // The values are passed as parameters because a capture would die with the temporary lambda at
  // the first suspension. The shared pointer keeps the service alive until the update ends.
  uncaught::launch([](std::shared_ptr<ShareService> shares, QString root, QStringList docs) -> QCoro::Task<> {
    try {
      co_await shares->updateDocs(root, docs);
    } catch (...) {
      // The next edit of the folder sends its list again.
    }
    // Reached after a refused update too, since the handler above swallows the failure.
    Repo::seedShareMedia(root);
  }(client, rootId, ids));
}

void DriveSyncEngine::applyShareRemote(const QString& id, const QByteArray& update) {
  if (Repo::_state._tombs.contains(id)) {
    qDebug().noquote() << QStringLiteral("share: dropped remote update for tombed doc ") + id +
                              QStringLiteral(" (delete-forever still set — re-accept clears it)");
    return;
  }
  qen::docImport(id, update);
  // The rebaselining mark stays until real content has arrived; an update that leaves the document
  // empty does not lift it.
  if (Repo::_state._rebaselining.contains(id) && Repo::_docHasContent(id))
    Repo::_state._rebaselining.remove(id);
  // A document without a kind is still a shell, so it stays pending until a later update gives it
  // one.
  if (qen::docKind(id)) {
    if (Repo::pendingRemoteIds.contains(id))
      Repo::pendingRemoteIds = Repo::pendingRemoteIds - QSet<QString>{id};
    Repo::_shellResolved(id);
  }
  // Updates come in a stream while the others edit: each goes to the log, the whole document at the pause.
  uncaught::launch([](QString doc) -> QCoro::Task<> {
    auto writing = Repo::_writeDoc(doc, Repo::_docStore(), Repo::DocWrite::loggedDuringInput);
    co_await std::move(writing);
  }(id));
  // Changes that arrive from the share must reach the user's Drive as well, so the document is
  // marked and the push timer started.
  if (hasDriveStore()) {
    Repo::_state._remoteDirty.insert(id);
    Repo::_armPushTimer();
  }
  Repo::_notify({&Repo::notices.shares});
  Repo::_notifyDocUpdates({id});
}

void DriveSyncEngine::onShareDocsChanged(const QString& rootId, const QStringList& added,
                                         const QStringList& removed) {
  bool shelled = false;
  for (const QString& id : added) {
    // A document deleted for good is not revived, and one that already exists keeps its content.
    if (Repo::_state._tombs.contains(id) || qen::docExists(id)) continue;
    // An empty shell until the room delivers the document.
    qen::docImport(id, QByteArray(2, '\0'));
    shelled = true;
  }
  const auto share = Repo::_shareClient->infoFor(rootId);
  // With no share known, the removal is handled as for the owner: only the keep marks go and no
  // local copy is purged.
  if (!share || share->myRole == ShareRole::owner) {
    bool changed = false;
    // The removal stands left of the || so that it runs for each id. With a and b both marked, a
    // sets changed and b is still removed; the other way round b would be skipped.
    for (const QString& id : removed) changed = Repo::_state._shareMoveKeep.remove(id) || changed;
    if (changed) Repo::_saveShareMoveKeep();
  } else {
    for (const QString& id : removed) {
      // The mark works once: it is used up here, so a later removal of the same document does
      // purge it.
      if (Repo::_state._shareMoveKeep.remove(id)) {
        // Moved into a place of the user's own: the local copy stays.
        Repo::_saveShareMoveKeep();
        continue;
      }
      const auto other = Repo::_shareClient->infoFor(id);
      // Another share still covers the document, so its local copy is needed there.
      if (other && other->docId != rootId) continue;
      if (!qen::docExists(id)) continue;
      // The notification follows each purge, because listeners told earlier would still find the
      // document.
      uncaught::launch([](QString doc) -> QCoro::Task<> {
        auto purging = Repo::_purgeLocal(doc);
        co_await std::move(purging);
        Repo::_notify({&Repo::notices.shares, &Repo::notices.contents});
      }(id));
    }
  }
  if (shelled || !added.isEmpty()) Repo::_notify({&Repo::notices.shares, &Repo::notices.contents});
}
