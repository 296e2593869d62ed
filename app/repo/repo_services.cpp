// The services' absence: nothing connected, nothing shared, no media kept.
#include "repo/repo_services.h"

#include <QtCore/QDebug>

#include "base/uncaught.h"

// Supplies do-nothing bodies for the three service interfaces, so calling code runs the same way
// whether or not a real subsystem has been installed. Queries answer with an empty, false or null
// value, and commands return or complete at once. The share operations that would have to deliver
// a share or reach its owner throw instead, so their callers can't take silence for success. A few
// bodies still do work: the member lookup goes through the virtual share lookup, the Drive gate
// runs its operation, and a Drive error is logged.
Subscription ShareService::listenRevision(std::function<void()>) { return {}; }
void ShareService::load(const QString&) {}
std::optional<ShareInfo> ShareService::infoFor(const QString&) { return std::nullopt; }
// Not virtual: it calls the virtual infoFor, so a subclass that overrides only the lookup also
// gets the right member list here.
QList<Collaborator> ShareService::collaboratorsFor(const QString& id) {
  const auto share = infoFor(id);
  return share ? share->members : QList<Collaborator>();
}
void ShareService::remove(const QString&) {}
QList<ShareInfo> ShareService::allShares() { return {}; }
void ShareService::setBridge(ShareBridge) {}
void ShareService::setInfoRefreshedHook(std::function<void(const ShareInfo&)>) {}
void ShareService::bindNamespace(const QString&) {}
void ShareService::noteLocalEdit(const QString&) {}
void ShareService::dropAckFloor(const QString&) {}
QCoro::Task<> ShareService::deleteShare(const QString&) { co_return; }
QCoro::Task<> ShareService::leaveShare(const QString&) { co_return; }
QCoro::Task<> ShareService::updateDocs(const QString&, const QStringList&) { co_return; }
QCoro::Task<bool> ShareService::fetchSharedMedia(QString, std::optional<QString>, bool,
                                                 std::function<void(qint64, qint64)>) {
  co_return false;
}
bool ShareService::hasPartialDownload(const QString&) { return false; }
void ShareService::seedMedia(const QString&, const QString&) {}
void ShareService::shareTick() {}
void ShareService::quarantineRoot(const QString&) {}
void ShareService::unquarantineRoot(const QString&) {}
QCoro::Task<ShareInfo> ShareService::acceptInvite(ShareInvite) {
  // Thrown inside a coroutine, so the exception is kept in the task and surfaces when the caller
  // awaits it. The co_return below is not reached, but its presence makes this function a
  // coroutine; without it the throw would leave the call itself.
  throw ShareException(0, QStringLiteral("sharing not enabled"));
  co_return ShareInfo{};
}
QCoro::Task<ShareInfo> ShareService::joinLink(QString, QString) {
  throw ShareException(0, QStringLiteral("sharing not enabled"));
  co_return ShareInfo{};
}
QCoro::Task<> ShareService::stampRebaseline(QString) { co_return; }
QCoro::Task<> ShareService::requestMerge(QString, QList<std::pair<QString, QString>>) {
  // A normal return would let Repo::_sendMergeRequest mark the request as sent.
  throw ShareException(0, QStringLiteral("sharing not enabled"));
  co_return;
}
QCoro::Task<> ShareService::ackMerge(QString) { co_return; }

bool SyncService::hasDriveStore() { return false; }
bool SyncService::syncSafe() { return false; }
QCoro::Task<std::optional<QString>> SyncService::accessToken() { co_return std::nullopt; }
void SyncService::pushPending() {}
void SyncService::pollRemote() {}
void SyncService::shareTick() {}
void SyncService::autoSync() {}
void SyncService::syncFolderShare(const QString&) {}
QCoro::Task<> SyncService::deleteFromDrive(const QStringList&) { co_return; }
std::shared_ptr<DriveStorage> SyncService::driveStorage() { return nullptr; }
// Runs the operation directly, with no queue behind earlier ones; what it throws reaches the
// awaiter.
QCoro::Task<> SyncService::drive(std::function<QCoro::Task<>()> operation) { co_await operation(); }
void SyncService::onDriveError(const std::exception_ptr& error) {
  qDebug().noquote() << QStringLiteral("drive failed: ") + uncaught::errorText(error);
}
void SyncService::applyShareRemote(const QString&, const QByteArray&) {}
void SyncService::onShareDocsChanged(const QString&, const QStringList&, const QStringList&) {}
QCoro::Task<> SyncService::onShareRebaseline(QString, QStringList) { co_return; }
void SyncService::onShareInfoRefreshed(const ShareInfo&) {}

void MediaService::releaseTileFiles(const QString&) {}
QCoro::Task<> MediaService::giveCopyOwnMedia(const QString&, const std::optional<QHash<QString, QString>>&) {
  co_return;
}
void MediaService::drainMediaDeletes() {}
