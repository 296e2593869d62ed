#pragma once
// Recording stand-ins for the services the repository calls in other
// subsystems: each call is appended to one shared log as "service.call
// arguments", and the answers come from plain fields a test sets.
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <memory>

#include "base/observable.h"
#include "repo/repo_internal.h"
#include "repo/repo_services.h"

using CallLog = std::shared_ptr<QStringList>;

class RecordingShares : public ShareService {
 public:
  explicit RecordingShares(CallLog log) : log_(std::move(log)) {}

  Subscription listenRevision(std::function<void()> listener) override {
    log_->append(QStringLiteral("shares.listenRevision"));
    return revision.listen([listener](const int&) { listener(); });
  }
  void load(const QString& ns) override { log_->append(QStringLiteral("shares.load ") + ns); }
  std::optional<ShareInfo> infoFor(const QString& id) override {
    const auto it = shares.constFind(id);
    if (it == shares.cend()) return std::nullopt;
    return *it;
  }
  void remove(const QString& rootId) override { log_->append(QStringLiteral("shares.remove ") + rootId); }
  void setBridge(ShareBridge value) override {
    log_->append(QStringLiteral("shares.setBridge"));
    bridge = std::move(value);
  }
  void setInfoRefreshedHook(std::function<void(const ShareInfo&)> hook) override {
    log_->append(QStringLiteral("shares.setInfoRefreshedHook"));
    infoRefreshed = std::move(hook);
  }
  void bindNamespace(const QString& ns) override {
    log_->append(QStringLiteral("shares.bindNamespace ") + ns);
  }
  void noteLocalEdit(const QString& id) override {
    log_->append(QStringLiteral("shares.noteLocalEdit ") + id);
  }
  void dropAckFloor(const QString& id) override { log_->append(QStringLiteral("shares.dropAckFloor ") + id); }
  QCoro::Task<> deleteShare(const QString& rootId) override {
    log_->append(QStringLiteral("shares.deleteShare ") + rootId);
    if (refuse) throw std::runtime_error("share service refused");
    co_return;
  }
  QCoro::Task<> leaveShare(const QString& rootId) override {
    log_->append(QStringLiteral("shares.leaveShare ") + rootId);
    if (refuse) throw std::runtime_error("share service refused");
    co_return;
  }
  QCoro::Task<> updateDocs(const QString& rootId, const QStringList& ids) override {
    log_->append(QStringLiteral("shares.updateDocs ") + rootId + u' ' + ids.join(u','));
    co_return;
  }

  // Makes id part of the share rooted at root, with this user's role.
  void share(const QString& id, const QString& root, ShareRole role = ShareRole::owner) {
    shares.insert(id, ShareInfo{root, role, {}});
  }

  QHash<QString, ShareInfo> shares;
  Observable<int> revision{0};
  ShareBridge bridge;
  std::function<void(const ShareInfo&)> infoRefreshed;
  bool refuse = false;

 private:
  CallLog log_;
};

class RecordingSync : public SyncService {
 public:
  explicit RecordingSync(CallLog log) : log_(std::move(log)) {}

  bool hasDriveStore() override { return driveStore; }
  bool syncSafe() override { return driveStore && safe; }
  QCoro::Task<std::optional<QString>> accessToken() override { co_return token; }
  void pushPending() override { log_->append(QStringLiteral("sync.pushPending")); }
  void pollRemote() override { log_->append(QStringLiteral("sync.pollRemote")); }
  void shareTick() override { log_->append(QStringLiteral("sync.shareTick")); }
  void autoSync() override { log_->append(QStringLiteral("sync.autoSync")); }
  void syncFolderShare(const QString& rootId) override {
    log_->append(QStringLiteral("sync.syncFolderShare ") + rootId);
  }
  QCoro::Task<> deleteFromDrive(const QStringList& ids) override {
    log_->append(QStringLiteral("sync.deleteFromDrive ") + ids.join(u','));
    co_return;
  }
  void applyShareRemote(const QString& id, const QByteArray& update) override {
    log_->append(QStringLiteral("sync.applyShareRemote %1 %2").arg(id).arg(update.size()));
  }
  void onShareDocsChanged(const QString& rootId, const QStringList& ids) override {
    log_->append(QStringLiteral("sync.onShareDocsChanged ") + rootId + u' ' + ids.join(u','));
  }
  void onShareRebaseline(const QString& rootId) override {
    log_->append(QStringLiteral("sync.onShareRebaseline ") + rootId);
  }
  void onShareInfoRefreshed(const ShareInfo& info) override {
    log_->append(QStringLiteral("sync.onShareInfoRefreshed ") + info.docId);
  }

  bool driveStore = false;
  bool safe = true;
  std::optional<QString> token;

 private:
  CallLog log_;
};

class RecordingMedia : public MediaService {
 public:
  explicit RecordingMedia(CallLog log) : log_(std::move(log)) {}

  void releaseTileFiles(const QString& id) override {
    log_->append(QStringLiteral("media.releaseTileFiles ") + id);
  }
  QCoro::Task<> giveCopyOwnMedia(const QString& id) override {
    log_->append(QStringLiteral("media.giveCopyOwnMedia ") + id);
    co_return;
  }
  void drainMediaDeletes() override { log_->append(QStringLiteral("media.drainMediaDeletes")); }

 private:
  CallLog log_;
};

// The three with one log; install() puts them into Repo.
struct RecordingServices {
  RecordingServices()
      : log(std::make_shared<QStringList>()),
        shares(std::make_shared<RecordingShares>(log)),
        sync(std::make_shared<RecordingSync>(log)),
        media(std::make_shared<RecordingMedia>(log)) {}

  void install() const {
    Repo::_shareClient = shares;
    Repo::_syncEngine = sync;
    Repo::_mediaPipeline = media;
  }
  // The entries of the log that start with prefix, in order.
  QStringList calls(const QString& prefix) const {
    QStringList out;
    for (const QString& entry : *log)
      if (entry.startsWith(prefix)) out.append(entry);
    return out;
  }

  CallLog log;
  std::shared_ptr<RecordingShares> shares;
  std::shared_ptr<RecordingSync> sync;
  std::shared_ptr<RecordingMedia> media;
};
