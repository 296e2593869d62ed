// The services' absence: nothing connected, nothing shared, no media kept.
#include "repo/repo_services.h"

Subscription ShareService::listenRevision(std::function<void()>) { return {}; }
void ShareService::load(const QString&) {}
std::optional<ShareInfo> ShareService::infoFor(const QString&) { return std::nullopt; }
QList<Collaborator> ShareService::collaboratorsFor(const QString& id) {
  const auto share = infoFor(id);
  return share ? share->members : QList<Collaborator>();
}
void ShareService::remove(const QString&) {}
void ShareService::setBridge(ShareBridge) {}
void ShareService::setInfoRefreshedHook(std::function<void(const ShareInfo&)>) {}
void ShareService::bindNamespace(const QString&) {}
void ShareService::noteLocalEdit(const QString&) {}
void ShareService::dropAckFloor(const QString&) {}
QCoro::Task<> ShareService::deleteShare(const QString&) { co_return; }
QCoro::Task<> ShareService::leaveShare(const QString&) { co_return; }
QCoro::Task<> ShareService::updateDocs(const QString&, const QStringList&) { co_return; }

bool SyncService::hasDriveStore() { return false; }
bool SyncService::syncSafe() { return false; }
QCoro::Task<std::optional<QString>> SyncService::accessToken() { co_return std::nullopt; }
void SyncService::pushPending() {}
void SyncService::pollRemote() {}
void SyncService::shareTick() {}
void SyncService::autoSync() {}
void SyncService::syncFolderShare(const QString&) {}
QCoro::Task<> SyncService::deleteFromDrive(const QStringList&) { co_return; }
void SyncService::applyShareRemote(const QString&, const QByteArray&) {}
void SyncService::onShareDocsChanged(const QString&, const QStringList&) {}
void SyncService::onShareRebaseline(const QString&) {}
void SyncService::onShareInfoRefreshed(const ShareInfo&) {}

void MediaService::releaseTileFiles(const QString&) {}
QCoro::Task<> MediaService::giveCopyOwnMedia(const QString&) { co_return; }
void MediaService::drainMediaDeletes() {}
