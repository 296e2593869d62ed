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

class DriveStorage;

// ---- live sharing ----

enum class ShareRole { owner, editor, viewer };

struct Collaborator {
  QString email;
  QString name;
  QString photo;
  ShareRole role = ShareRole::viewer;
  bool pending = false;
  bool operator==(const Collaborator&) const = default;
};

// The share record of a shared document or folder.
struct ShareInfo {
  QString docId;  // the share's root document
  ShareRole myRole = ShareRole::viewer;
  QList<Collaborator> members;
  QStringList docIds;  // the documents the share lists besides its root
  bool operator==(const ShareInfo&) const = default;

  // The root, then the listed documents.
  QStringList allDocIds() const { return QStringList{docId} + docIds; }
};

// What the repository hands to the share client, in this order.
struct ShareBridge {
  std::function<QCoro::Task<std::optional<QString>>()> accessToken;
  std::function<std::optional<DriveAccount>()> savedAccount;
  std::function<bool()> syncAllowed;
  std::function<bool()> inkQuiet;
  std::function<std::optional<QByteArray>(const QString& id)> exportDoc;
  std::function<std::optional<QByteArray>(const QString& id)> stateVector;
  std::function<std::optional<QByteArray>(const QString& id, const QByteArray& stateVector)> diff;
  std::function<qint64()> deviceClientId;
  std::function<std::optional<qint64>(const QString& id)> authoredAt;
  std::function<void(const QString& id, qint64 ms)> authoredSent;
  std::function<void(const QString& id, const QByteArray& update)> applyRemote;
  std::function<void(const QString& rootId)> shareRemoved;
  std::function<void(const QString& rootId, const QStringList& ids)> docsChanged;
  std::function<void(const QString& rootId)> rebaseline;
};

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
  virtual void onShareDocsChanged(const QString& rootId, const QStringList& ids);
  virtual void onShareRebaseline(const QString& rootId);
  virtual void onShareInfoRefreshed(const ShareInfo& info);
};

// ---- media pipeline ----

// The media pipeline and backups as the repository uses them.
class MediaService {
 public:
  virtual ~MediaService() = default;

  // Queues the media files of a document that leaves this device.
  virtual void releaseTileFiles(const QString& id);
  // Gives a copied document media files of its own.
  virtual QCoro::Task<> giveCopyOwnMedia(const QString& id);
  // Starts the queued media deletions (one run at a time).
  virtual void drainMediaDeletes();
};

// The repository's own media pipeline (repo_media_*.cpp).
class RepoMediaPipeline final : public MediaService {
 public:
  void releaseTileFiles(const QString& id) override;
  QCoro::Task<> giveCopyOwnMedia(const QString& id) override;
  void drainMediaDeletes() override;
};
