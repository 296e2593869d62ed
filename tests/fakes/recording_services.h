/*
 * Lets a test drive the repository without real share, sync or media engines and then read back
 * which calls it made. RecordingServices creates one log and gives the same pointer to its three
 * recorders, so calls to different services stand in a single list in the order they happened. A
 * test fills the public fields, calls install(), runs the code under test and reads the log
 * through calls(). Questions such as infoFor or accessToken leave no entry, and commands such as
 * remove only log, without changing the fields that later answers come from.
 */
#pragma once
// Recording stand-ins for the services the repository calls in other
// subsystems: each call is appended to one shared log as "service.call
// arguments", and the answers come from plain fields a test sets.
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <algorithm>
#include <memory>

#include "base/observable.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "repo/repo_services.h"

using CallLog = std::shared_ptr<QStringList>;

// A share record rooted at root with this user's role.
inline ShareInfo shareRecord(const QString& root, ShareRole role, const QList<Collaborator>& members = {}) {
  // The docId is the share's root, not the document the record is stored for. Fields not set here
  // keep ShareInfo's defaults.
  ShareInfo info;
  info.docId = root;
  info.myRole = role;
  info.members = members;
  return info;
}

class RecordingShares : public ShareService {
 public:
  explicit RecordingShares(CallLog log) : log_(std::move(log)) {}

  Subscription listenRevision(std::function<void()> listener) override {
    log_->append(QStringLiteral("shares.listenRevision"));
    // The subscription hangs on the revision field, so a test wakes listeners by changing that
    // field; the number itself is not passed on.
    return revision.listen([listener](const int&) { listener(); });
  }
  void load(const QString& ns) override { log_->append(QStringLiteral("shares.load ") + ns); }
  std::optional<ShareInfo> infoFor(const QString& id) override {
    const auto it = shares.constFind(id);
    if (it == shares.cend()) return std::nullopt;
    return *it;
  }
  // The record stays in shares, so infoFor keeps answering for it until the test takes it out
  // itself.
  void remove(const QString& rootId) override { log_->append(QStringLiteral("shares.remove ") + rootId); }
  // One record per root, listing the documents shared under it.
  QList<ShareInfo> allShares() override {
    // With the entries a, b and r all rooted at r, the result is one record with docId r and
    // docIds a and b. Their order follows the hash, so a test must not rely on it.
    QList<ShareInfo> out;
    for (const ShareInfo& info : shares) {
      const auto known =
          std::find_if(out.begin(), out.end(), [&](const ShareInfo& s) { return s.docId == info.docId; });
      // A new record takes its role from the first entry met for that root and carries no members.
      // The reference is used only within this round, because a later emplace_back may move the
      // list's elements.
      ShareInfo& root = known != out.end() ? *known : out.emplace_back(shareRecord(info.docId, info.myRole));
      for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        // The inner loop runs again for every entry of the same root, so the contains check is
        // what keeps ids from being listed twice. The root's own key is left out.
        if (it->docId == info.docId && it.key() != info.docId && !root.docIds.contains(it.key()))
          root.docIds.append(it.key());
      }
    }
    return out;
  }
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
    // Logged before the refusal, so a refused call still shows in the log; the exception reaches
    // whoever awaits the task.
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

  QCoro::Task<bool> fetchSharedMedia(QString mediaId, std::optional<QString>, bool,
                                     std::function<void(qint64, qint64)> progress) override {
    log_->append(QStringLiteral("shares.fetchSharedMedia ") + mediaId);
    const auto it = sharedMedia.constFind(mediaId);
    if (it == sharedMedia.cend()) co_return false;
    // A copy, because the await below may let other code change sharedMedia and leave the iterator
    // dangling.
    const QByteArray bytes = *it;
    co_await MediaStore::put(mediaId, bytes);
    // Reported once, after the file is stored: a file of 5 bytes gives progress(5, 5). Unknown
    // media returned false earlier, without storing or reporting anything.
    if (progress) progress(bytes.size(), bytes.size());
    co_return true;
  }
  bool hasPartialDownload(const QString& mediaId) override { return partial.contains(mediaId); }
  void seedMedia(const QString& rootId, const QString& mediaId) override {
    log_->append(QStringLiteral("shares.seedMedia ") + rootId + u' ' + mediaId);
  }

  // Makes id part of the share rooted at root, with this user's role.
  void share(const QString& id, const QString& root, ShareRole role = ShareRole::owner) {
    // Replaces an earlier record of the same id. share("a", "r") alone leaves infoFor("r") empty;
    // the root needs its own share("r", "r").
    shares.insert(id, shareRecord(root, role));
  }

  // Keyed by document id, while the docId inside the value names the root.
  QHash<QString, ShareInfo> shares;
  Observable<int> revision{0};
  ShareBridge bridge;
  std::function<void(const ShareInfo&)> infoRefreshed;
  // Makes deleteShare and leaveShare throw; updateDocs still succeeds.
  bool refuse = false;
  // What the share service holds of media, and the partial downloads.
  QHash<QString, QByteArray> sharedMedia;
  QSet<QString> partial;

 private:
  CallLog log_;
};

class RecordingSync : public SyncService {
 public:
  explicit RecordingSync(CallLog log) : log_(std::move(log)) {}

  bool hasDriveStore() override { return driveStore; }
  // Needs both fields: with the defaults the answer is false although safe is true, because there
  // is no drive store.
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
    // Only the size of the update is kept: 3 bytes for d1 give "sync.applyShareRemote d1 3".
    log_->append(QStringLiteral("sync.applyShareRemote %1 %2").arg(id).arg(update.size()));
  }
  void onShareDocsChanged(const QString& rootId, const QStringList& added,
                          const QStringList& removed) override {
    // Root r with a and b added and c removed ends in "r a,b -c". With nothing added, the space
    // after the root stays, so the entry ends in "r  -c" with two spaces.
    QString line = QStringLiteral("sync.onShareDocsChanged ") + rootId + u' ' + added.join(u',');
    if (!removed.isEmpty()) line += QStringLiteral(" -") + removed.join(u',');
    log_->append(line);
  }
  QCoro::Task<> onShareRebaseline(QString rootId, QStringList ids) override {
    log_->append(QStringLiteral("sync.onShareRebaseline ") + rootId + u' ' + ids.join(u','));
    co_return;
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
  QCoro::Task<> giveCopyOwnMedia(const QString& id, const std::optional<QHash<QString, QString>>&) override {
    log_->append(QStringLiteral("media.giveCopyOwnMedia ") + id);
    co_return;
  }
  void drainMediaDeletes() override { log_->append(QStringLiteral("media.drainMediaDeletes")); }

 private:
  CallLog log_;
};

// The three with one log; install() puts them into Repo.
struct RecordingServices {
  // Members are initialised in the order they are declared, so log must stay declared before the
  // three recorders that receive it.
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
    // The match is on plain text: "sync." picks one service, while "sync.onShare" picks three
    // different calls.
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
