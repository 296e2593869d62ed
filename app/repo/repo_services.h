#pragma once
// The services of other subsystems that the repository calls: the Drive sync
// engine, live sharing and the media pipeline. Each is an interface whose
// base class is the service's absence (nothing is connected, nothing is
// shared, no media is kept); the real subsystem installs its own into Repo.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "platform/storage_io.h"
#include "share/share_bridge.h"
#include "share/share_models.h"

class DriveStorage;

// ---- live sharing ----

// The share store and the share client as the repository uses them.
class ShareService {
 public:
  virtual ~ShareService() = default;

  // Share store: its revision notifier, the account's shares, one record.
  virtual Subscription listenRevision(std::function<void()> listener);
  virtual void load(const QString& ns);
  // The share rooted at the document, else the share that lists it.
  virtual std::optional<ShareInfo> infoFor(const QString& id);
  // The members of that share; empty when the document is not shared.
  QList<Collaborator> collaboratorsFor(const QString& id);
  virtual void remove(const QString& rootId);
  // Every share of the account, in the store's order.
  virtual QList<ShareInfo> allShares();

  // Share client: its two slots, its account, and what it is told.
  virtual void setBridge(ShareBridge bridge);
  virtual void setInfoRefreshedHook(std::function<void(const ShareInfo&)> hook);
  virtual void bindNamespace(const QString& ns);
  virtual void noteLocalEdit(const QString& id);
  virtual void dropAckFloor(const QString& id);
  // Both throw when the share service refuses.
  virtual QCoro::Task<> deleteShare(const QString& rootId);
  virtual QCoro::Task<> leaveShare(const QString& rootId);
  virtual QCoro::Task<> updateDocs(const QString& rootId, const QStringList& ids);

  // Media through the share service: a file fetched into the media store
  // (whether it is now local; progress gets the bytes received and the
  // total), whether a ranged download of it is partial, and a file offered
  // to the share's members.
  virtual QCoro::Task<bool> fetchSharedMedia(QString mediaId, std::optional<QString> forDoc, bool force,
                                             std::function<void(qint64 received, qint64 total)> progress);
  virtual bool hasPartialDownload(const QString& mediaId);
  virtual void seedMedia(const QString& rootId, const QString& mediaId);
  // The 30 s share tick: the rooms of every share, then the inbox poll.
  virtual void shareTick();

  // Invitations, links and merge requests. A quarantined root gets no room.
  // Accepting, joining and requesting throw when the service refuses;
  // without sharing they throw ShareException 0.
  virtual void quarantineRoot(const QString& rootId);
  virtual void unquarantineRoot(const QString& rootId);
  virtual QCoro::Task<ShareInfo> acceptInvite(ShareInvite invite);
  virtual QCoro::Task<ShareInfo> joinLink(QString shareId, QString secret);
  // Remembers the share's current rebaseline mark; never fails.
  virtual QCoro::Task<> stampRebaseline(QString rootId);
  // docs: (document id, title) pairs.
  virtual QCoro::Task<> requestMerge(QString rootId, QList<std::pair<QString, QString>> docs);
  // Tells the service the outcome was applied; never fails.
  virtual QCoro::Task<> ackMerge(QString rootId);
};

// The share store and share client of live sharing (repo_share.cpp).
class LiveShareClient final : public ShareService {
 public:
  Subscription listenRevision(std::function<void()> listener) override;
  void load(const QString& ns) override;
  std::optional<ShareInfo> infoFor(const QString& id) override;
  void remove(const QString& rootId) override;
  QList<ShareInfo> allShares() override;
  void setBridge(ShareBridge bridge) override;
  void setInfoRefreshedHook(std::function<void(const ShareInfo&)> hook) override;
  void bindNamespace(const QString& ns) override;
  void noteLocalEdit(const QString& id) override;
  void dropAckFloor(const QString& id) override;
  QCoro::Task<> deleteShare(const QString& rootId) override;
  QCoro::Task<> leaveShare(const QString& rootId) override;
  QCoro::Task<> updateDocs(const QString& rootId, const QStringList& ids) override;
  QCoro::Task<bool> fetchSharedMedia(QString mediaId, std::optional<QString> forDoc, bool force,
                                     std::function<void(qint64 received, qint64 total)> progress) override;
  bool hasPartialDownload(const QString& mediaId) override;
  void seedMedia(const QString& rootId, const QString& mediaId) override;
  void shareTick() override;
  void quarantineRoot(const QString& rootId) override;
  void unquarantineRoot(const QString& rootId) override;
  QCoro::Task<ShareInfo> acceptInvite(ShareInvite invite) override;
  QCoro::Task<ShareInfo> joinLink(QString shareId, QString secret) override;
  QCoro::Task<> stampRebaseline(QString rootId) override;
  QCoro::Task<> requestMerge(QString rootId, QList<std::pair<QString, QString>> docs) override;
  QCoro::Task<> ackMerge(QString rootId) override;
};

// ---- Drive sync engine ----

// The Drive sign-in, store and sync engine as the repository uses them.
class SyncService {
 public:
  virtual ~SyncService() = default;

  // A Drive store exists: the user is signed in to Drive in this process.
  virtual bool hasDriveStore();
  // A Drive store and a session whose account owns the local store.
  virtual bool syncSafe();
  virtual QCoro::Task<std::optional<QString>> accessToken();
  // Pushes every document waiting for Drive; called once ink is quiet.
  virtual void pushPending();
  // One tick of the 30 s poll: the remote poll, then the share tick.
  virtual void pollRemote();
  virtual void shareTick();
  // The foreground hook.
  virtual void autoSync();
  // Sends the shared folder's current documents to the share service.
  virtual void syncFolderShare(const QString& rootId);
  // Documents deleted for good here: through the Drive gate, one after the
  // other, writes each tombstone and then deletes the document's file; a
  // failure goes to the Drive error policy and never reaches the caller.
  virtual QCoro::Task<> deleteFromDrive(const QStringList& ids);
  // The connected Drive store; null when there is none.
  virtual std::shared_ptr<DriveStorage> driveStorage();
  // Runs operation as one operation of the Drive gate, behind every earlier one.
  virtual QCoro::Task<> drive(std::function<QCoro::Task<>()> operation);
  // The Drive error policy for a failed operation; a failure of the policy
  // itself is thrown.
  virtual void onDriveError(const std::exception_ptr& error);

  // The share client's hooks.
  virtual void applyShareRemote(const QString& id, const QByteArray& update);
  virtual void onShareDocsChanged(const QString& rootId, const QStringList& added,
                                  const QStringList& removed);
  // Completes once the share's documents are stashed and purged.
  virtual QCoro::Task<> onShareRebaseline(QString rootId, QStringList ids);
  virtual void onShareInfoRefreshed(const ShareInfo& info);
};

// ---- media pipeline ----

// The media pipeline and backups as the repository uses them.
class MediaService {
 public:
  virtual ~MediaService() = default;

  // Queues the media files of a document that leaves this device.
  virtual void releaseTileFiles(const QString& id);
  // Gives a copied document media files of its own; backupKeys names the
  // backup content of the source files, for a copy made from a backup.
  virtual QCoro::Task<> giveCopyOwnMedia(const QString& id,
                                         const std::optional<QHash<QString, QString>>& backupKeys);
  // Starts the queued media deletions (one run at a time).
  virtual void drainMediaDeletes();
};

// The repository's own media pipeline (repo_media_*.cpp).
class RepoMediaPipeline final : public MediaService {
 public:
  void releaseTileFiles(const QString& id) override;
  QCoro::Task<> giveCopyOwnMedia(const QString& id,
                                 const std::optional<QHash<QString, QString>>& backupKeys) override;
  void drainMediaDeletes() override;
};
