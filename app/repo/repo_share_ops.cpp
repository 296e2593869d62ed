// The repository's share operations behind the share dialog: sharing a
// document or folder, its link access and its activity.
#include "repo/repo_share_ops.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "platform/share_links.h"
#include "repo/repo_internal.h"
#include "share/share_client.h"

namespace {

// Ids deleted for good here that a new share brings back: their Drive
// tombstones go, in the Drive gate, one by one; a failure leaves the id for
// the next time.
void clearShareTombs(const QStringList& ids) {
  bool moved = false;
  for (const QString& id : ids) {
    if (!Repo::_state._tombs.contains(id)) continue;
    Repo::_state._tombs.remove(id);
    Repo::_state._untomb.insert(id);
    moved = true;
  }
  if (!moved) return;
  Repo::_saveSyncCaches();
  if (!Repo::_syncSafe()) return;
  const auto engine = Repo::_syncEngine;
  uncaught::launch([](std::shared_ptr<SyncService> sync) -> QCoro::Task<> {
    try {
      co_await sync->drive([sync]() -> QCoro::Task<> {
        const std::shared_ptr<DriveStorage> drive = sync->driveStorage();
        if (!drive) co_return;
        const QList<QString> pending = Repo::_state._untomb.values();
        for (const QString& id : pending) {
          try {
            co_await drive->removeTombstone(id);
            Repo::_state._untomb.remove(id);
          } catch (...) {
            // Kept for the next share that moves an id.
          }
        }
        Repo::_saveSyncCaches();
      });
    } catch (...) {
    }
  }(engine));
}

QStringList descendantIds(const QString& folderId, bool skipShareRoots) {
  QStringList ids;
  for (const DescendantRecord& doc : Repo::_folderDescendants(folderId, skipShareRoots)) ids.append(doc.id);
  return ids;
}

}  // namespace

QCoro::Task<ShareInfo> Repo::shareDoc(QString id) {
  const QString kind = qen::docKind(id).value_or(doc_kinds::kNote);
  const bool folder = kind == doc_kinds::kFolder;
  QStringList ids{id};
  if (folder) ids += descendantIds(id, false);
  clearShareTombs(ids);
  auto creating = ShareSync::createShare(id, kind, docTitleOf(id));
  const ShareInfo created = co_await std::move(creating);
  if (folder) {
    const auto client = _shareClient;
    try {
      auto sending = client->updateDocs(id, descendantIds(id, true));
      co_await std::move(sending);
    } catch (...) {
      // The next edit of the folder sends its list again.
    }
  }
  seedShareMedia(id);
  const std::optional<ShareInfo> stored = ShareStore::rootInfoFor(id);
  co_return stored ? *stored : created;
}

QCoro::Task<std::optional<QString>> Repo::setShareLinkMode(QString rootId, QString mode) {
  auto setting = ShareSync::setLinkMode(rootId, mode);
  const std::optional<QString> answer = co_await std::move(setting);
  if (!answer) co_return std::nullopt;
  const qsizetype slash = answer->indexOf(u'/');
  if (slash < 0) co_return std::nullopt;
  co_return ShareLinks::buildUrl(answer->left(slash), answer->mid(slash + 1));
}

QStringList Repo::shareHistoryScope(const QString& id) {
  QStringList scope{id};
  if (qen::docExists(id) && qen::docKind(id) == doc_kinds::kFolder) scope += descendantIds(id, false);
  return scope;
}

QCoro::Task<std::optional<QList<ShareActivity>>> Repo::fetchShareHistory(QString shareDocId, QString docId) {
  auto fetching = ShareSync::fetchActivity(shareDocId, shareHistoryScope(docId));
  co_return co_await std::move(fetching);
}
