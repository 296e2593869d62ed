// Accepting invitations and joining by link when this device already holds
// its own versions of the share's documents, and the merge requests that
// offer those versions to the owner.
#include <QtCore/QDebug>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "share/share_models.h"

namespace {

// Settles what happens to this device's own versions when a share brings the same documents.
// Accepting or joining quarantines the root, stashes and purges diverging documents, and then
// either clones them as separate copies or keeps their bytes in MediaStore beside a record in
// _mergePending. That record drives the merge: it is sent as a request, and later share refreshes
// apply or restore the stash according to the owner's answer. The stash has to be taken before the
// share's documents are put in place, and names in _mergeBusy keep two runs from handling the same
// root at once.
const QString kMyCopy = QStringLiteral(" (my copy)");
const QString kMyVersion = QStringLiteral(" (my version)");

// Writing, reading and removing a stash all go through this key; root r1 and document d2 give
// mstash-r1-d2.
QString mergeStashKey(const QString& root, const QString& id) {
  return QStringLiteral("mstash-") + root + u'-' + id;
}

QString titleOr(const QString& id) {
  const QString title = qen::docExists(id) ? qen::docTitle(id).trimmed() : QString();
  return title.isEmpty() ? doc_kinds::kUntitled : title;
}

// The share's documents, root first; just the root when no share is known.
QStringList shareDocsOf(const QString& root) {
  const auto share = Repo::_shareClient->infoFor(root);
  // infoFor also finds a share that merely lists the document. In that case root is not the
  // share's root, and the other documents of that share are left alone.
  return share && share->docId == root ? share->allDocIds() : QStringList{root};
}

// Holds a guard of Repo::_state._mergeBusy for its lifetime.
class MergeGuard {
 public:
  explicit MergeGuard(QString guard) : guard_(std::move(guard)) {
    // A second guard of the same name is created but not held, and its owner is expected to return
    // at once. As a local of a coroutine, a held guard keeps its name taken across suspensions.
    held_ = !Repo::_state._mergeBusy.contains(guard_);
    if (held_) Repo::_state._mergeBusy.insert(guard_);
  }
  ~MergeGuard() {
    // Only the holder gives the name back; otherwise the refused guard would release it while the
    // first run is still working.
    if (held_) Repo::_state._mergeBusy.remove(guard_);
  }
  MergeGuard(const MergeGuard&) = delete;
  MergeGuard& operator=(const MergeGuard&) = delete;
  bool held() const { return held_; }

 private:
  QString guard_;
  bool held_ = false;
};

}  // namespace

// ---- the pending merge record ----

std::optional<Repo::MergeRecord> Repo::_mergePendingRecord(const QString& rootId) {
  const QString* text = _state._mergePending.find(rootId);
  // No record and a text that does not parse to an object look the same to callers: there is
  // nothing to send or resolve.
  if (!text) return std::nullopt;
  const auto json = stored_json::parse(*text);
  const stored_json::Object* object = json ? json->asObject() : nullptr;
  if (!object) return std::nullopt;
  MergeRecord record;
  const stored_json::Value* requested = stored_json::memberOf(*object, u"requested");
  // A missing or non-boolean flag reads as false, so the request is sent again rather than taken
  // as sent.
  record.requested = requested && requested->asBool() && *requested->asBool();
  if (const stored_json::Value* ids = stored_json::memberOf(*object, u"ids"); ids && ids->asArray()) {
    for (const stored_json::Value& id : *ids->asArray()) {
      const QString text = stored_json::stringOr(&id);
      if (!text.isEmpty()) record.ids.append(text);
    }
  }
  if (const stored_json::Value* titles = stored_json::memberOf(*object, u"titles");
      titles && titles->asObject()) {
    for (const auto& [id, title] : *titles->asObject())
      record.titles.insert(id, stored_json::stringOr(&title));
  }
  const stored_json::Value* rootTitle = stored_json::memberOf(*object, u"rootTitle");
  record.rootTitle = rootTitle && rootTitle->asString() ? *rootTitle->asString() : Repo::kSharedFilesTitle;
  return record;
}

// Replaces the root's whole record in memory and then on disk. One document a titled Plan under
// the root title Trip becomes
// {"requested":false,"ids":["a"],"titles":{"a":"Plan"},"rootTitle":"Trip"}; titles of ids that are
// not in the list are dropped.
void Repo::_storeMergeRecord(const QString& rootId, const MergeRecord& record) {
  stored_json::Writer w;
  w.beginObject().key(u"requested").boolean(record.requested).key(u"ids").beginArray();
  for (const QString& id : record.ids) w.string(id);
  w.endArray().key(u"titles").beginObject();
  for (const QString& id : record.ids)
    if (record.titles.contains(id)) w.key(id).string(record.titles.value(id));
  w.endObject().key(u"rootTitle").string(record.rootTitle).endObject();
  _state._mergePending.set(rootId, w.text());
  _saveMergePending();
}

// Writes the map as it stands for the current namespace, so callers change _mergePending first.
void Repo::_saveMergePending() {
  storage_io::saveSyncCacheMap(Repo::kMergePendingKey, _storeNs(), _state._mergePending);
}

bool Repo::hasPendingMerge(const QString& rootId) { return _state._mergePending.contains(rootId); }

// ---- divergence ----

bool Repo::hasDivergentLocalCopy(const QString& id) {
  // An empty shell does not count as a divergent copy, since it holds nothing that could be lost.
  return !_shareClient->infoFor(id) && qen::docExists(id) && !qen::isTrashed(id) && _docHasContent(id);
}

// A document counts as trashed when it is trashed itself or when every folder that holds it is,
// followed upwards. In a trashed folder A and a live top-level folder B it is live; in A alone it
// is trashed.
bool Repo::_effectivelyTrashed(const QString& id, QSet<QString> seen) {
  if (seen.isEmpty()) seen.insert(id);
  if (qen::isTrashed(id)) return true;
  QStringList parents;
  for (const QString& folder : qen::listDocIds()) {
    if (folder != id && qen::docKind(folder) == doc_kinds::kFolder &&
        qen::folderChildren(folder).contains(id))
      parents.append(folder);
  }
  // At the top level with no trash mark of its own, the document is live.
  if (parents.isEmpty()) return false;
  for (const QString& parent : parents) {
    // A folder already on this path is skipped, which ends the recursion when folders contain each
    // other.
    if (seen.contains(parent)) continue;
    // Each branch gets its own copy of the path, so a folder reached through one parent can still
    // be examined through another.
    QSet<QString> further = seen;
    further.insert(parent);
    if (!_effectivelyTrashed(parent, further)) return false;
  }
  // Also the result when every parent was skipped: two folders that hold only each other cannot be
  // reached from the top level and count as trashed.
  return true;
}

void Repo::_clearShareTombs(const QStringList& ids) {
  bool moved = false;
  for (const QString& id : ids) {
    if (!_state._tombs.contains(id)) continue;
    _state._tombs.remove(id);
    // The tomb goes at once here, while the id waits in _untomb until its tombstone on Drive is
    // gone too.
    _state._untomb.insert(id);
    moved = true;
  }
  if (!moved) return;
  // Saved before Drive is tried, so the waiting ids are kept even when there is no Drive store or
  // the removal fails.
  _saveSyncCaches();
  const auto drive = _state._remote;
  if (!drive || !_syncSafeNow()) return;
  uncaught::launch([](std::shared_ptr<DriveStorage> drive) -> QCoro::Task<> {
    try {
      auto removing = _drive<void>([drive]() -> QCoro::Task<> {
        // The loop runs over a copy of the set, because entries are removed inside it. It covers
        // all waiting ids, including those left from earlier failures, and one failure does not
        // stop the rest.
        for (const QString& id : _state._untomb.values()) {
          try {
            co_await drive->removeTombstone(id);
            _state._untomb.remove(id);
          } catch (const std::exception&) {
            // Left for the next time an id moves.
          }
        }
        _saveSyncCaches();
      });
      co_await std::move(removing);
    } catch (const std::exception&) {
    }
  }(drive));
}

// ---- accepting and joining ----

QCoro::Task<> Repo::acceptShareInvite(ShareInvite invite, QString choice, std::optional<QString> intoFolder,
                                      DivergenceAsk ask) {
  const auto shares = _shareClient;
  const QString root = invite.docId;
  // Quarantined before accepting, because a room opened now could mix the share's content into
  // local documents that are not stashed yet.
  shares->quarantineRoot(root);
  std::exception_ptr failure;
  try {
    auto accepting = shares->acceptInvite(invite);
    co_await std::move(accepting);
    auto stamping = shares->stampRebaseline(root);
    co_await std::move(stamping);
    auto placing = _handleDivergenceAndMaterialize(root, intoFolder, choice, ask);
    co_await std::move(placing);
  } catch (...) {
    // The failure is held so that the clean-up below runs on both paths, and it reaches the caller
    // only afterwards.
    failure = std::current_exception();
  }
  // The quarantine is lifted and the rooms are brought up whatever happened.
  shares->unquarantineRoot(root);
  // This has to follow the lifting of the quarantine, since a quarantined root gets no room.
  _syncEngine->shareTick();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QString> Repo::joinShareLink(ShareLink link, std::optional<QString> intoFolder,
                                         DivergenceAsk ask) {
  const auto shares = _shareClient;
  bool known = false;
  // Must be worked out before joining, after which the new share could be in the list itself.
  for (const ShareInfo& share : shares->allShares()) known = known || share.shareId == link.shareId;
  auto joining = shares->joinLink(link.shareId, link.secret);
  const ShareInfo joined = co_await std::move(joining);
  const QString root = joined.docId;
  // The root's id comes only with the reply, so the quarantine starts here, with no suspension in
  // between.
  shares->quarantineRoot(root);
  std::exception_ptr failure;
  try {
    // For a share the account already had, local documents are the share's own state and not a
    // divergence, so nothing is stashed.
    if (known) {
      auto placing = _materializeSharedDoc(root, intoFolder);
      co_await std::move(placing);
    } else {
      auto stamping = shares->stampRebaseline(root);
      co_await std::move(stamping);
      auto placing = _handleDivergenceAndMaterialize(root, intoFolder, QString(), ask);
      co_await std::move(placing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  shares->unquarantineRoot(root);
  _syncEngine->shareTick();
  if (failure) std::rethrow_exception(failure);
  // Reached only on success; after a failure the link has not been consumed.
  ShareLinks::consume();
  co_return root;
}

QCoro::Task<> Repo::_handleDivergenceAndMaterialize(QString root, std::optional<QString> intoFolder,
                                                    QString choice, DivergenceAsk ask) {
  QStringList ids = shareDocsOf(root);
  // The local folder may hold documents that the share does not list; they are checked for
  // divergence as well.
  if (qen::docExists(root) && qen::docKind(root) == doc_kinds::kFolder) {
    for (const DescendantRecord& doc : _folderDescendants(root, true))
      if (!ids.contains(doc.id)) ids.append(doc.id);
  }
  QStringList trashed;
  QStringList live;
  for (const QString& id : ids) {
    if (!qen::docExists(id) || !_docHasContent(id)) continue;
    const auto covering = _shareClient->infoFor(id);
    // Documents that belong to another share stay with it and are neither stashed nor purged.
    if (covering && covering->docId != root) continue;
    (_effectivelyTrashed(id) ? trashed : live).append(id);
  }
  // Read now because the purge below may take the root document and its title with it.
  const QString rootTitle = qen::docExists(root) ? qen::docTitle(root).trimmed() : QString();
  if (!trashed.isEmpty()) {
    // Kept apart as the user's own, never offered to the owner.
    auto stashing = _stashAndPurgeDocs(trashed, trashed, true);
    const DocBytesMap stash = co_await std::move(stashing);
    if (!stash.isEmpty()) {
      auto cloning = _cloneDocsFromBytes(stash, root, QString());
      co_await std::move(cloning);
    }
  }
  if (!live.isEmpty()) {
    QHash<QString, QString> titles;
    QStringList shown;
    for (const QString& id : live) {
      // Titles are collected before the purge as well; the question to the user and the merge
      // record both need them.
      titles.insert(id, titleOr(id));
      shown.append(titleOr(id));
    }
    if (choice.isEmpty()) {
      std::optional<QString> answer;
      if (ask) {
        auto asking = ask(shown);
        answer = co_await std::move(asking);
      }
      // With no way to ask, or no answer, the versions are kept as separate copies, so nothing is
      // offered to the owner without a clear choice.
      choice = answer.value_or(QStringLiteral("separate"));
    }
    auto stashing = _stashAndPurgeDocs(live, live, true);
    const DocBytesMap stash = co_await std::move(stashing);
    auto finishing = _finishDivergentReaccept(root, choice, stash, titles,
                                              rootTitle.isEmpty() ? Repo::kSharedFilesTitle : rootTitle);
    co_await std::move(finishing);
  }
  // Runs whether or not anything diverged. By now the diverging versions are purged, so the
  // share's documents start from empty shells.
  auto placing = _materializeSharedDoc(root, intoFolder);
  co_await std::move(placing);
}

QCoro::Task<> Repo::_finishDivergentReaccept(QString root, QString choice, DocBytesMap stash,
                                             QHash<QString, QString> titles, QString rootTitle) {
  if (stash.isEmpty()) co_return;
  // Any choice other than merge ends in separate copies.
  if (choice != u"merge") {
    auto cloning = _cloneDocsFromBytes(stash, root, kMyCopy, std::nullopt, rootTitle);
    co_await std::move(cloning);
    co_return;
  }
  MergeRecord record;
  record.rootTitle = rootTitle;
  // The bytes are stored before the record that names them. If a write throws midway, no record
  // points at a stash that was never written.
  for (auto it = stash.cbegin(); it != stash.cend(); ++it) {
    auto putting = MediaStore::put(mergeStashKey(root, it.key()), it.value());
    co_await std::move(putting);
    record.ids.append(it.key());
    record.titles.insert(it.key(), titles.value(it.key(), doc_kinds::kUntitled));
  }
  _storeMergeRecord(root, record);
  // Not awaited, so accepting does not wait for the request. If it fails, the record stays
  // unrequested and the next share refresh sends it again.
  uncaught::launch(_sendMergeRequest(root));
}

QCoro::Task<> Repo::_materializeSharedDoc(QString root, std::optional<QString> intoFolder) {
  const QStringList ids = shareDocsOf(root);
  // Has to come before the rooms deliver: applyShareRemote drops updates for a document that still
  // has a tomb.
  _clearShareTombs(ids);
  QSet<QString> shells;
  for (const QString& id : ids) {
    if (!qen::docExists(id)) {
      qen::docImport(id, QByteArray(2, '\0'));
      auto writing = _writeDoc(id, _docStore());
      co_await std::move(writing);
    }
    // Shells left from an earlier attempt are included, not just those created above.
    if (!qen::docKind(id)) shells.insert(id);
  }
  _notePreparingShells(shells);
  // The root is placed only in an existing folder that does not hold it yet, so a repeated join
  // adds no second entry.
  if (intoFolder && qen::docExists(*intoFolder) && qen::docKind(*intoFolder) == doc_kinds::kFolder &&
      !qen::folderChildren(*intoFolder).contains(root)) {
    qen::folderAddChild(*intoFolder, root, repo::nowMs());
    _touch(*intoFolder, DocChange::structure, false);
  }
  // When accepting or joining, the root is still quarantined at this point; those callers tick
  // again once it is lifted.
  _syncEngine->shareTick();
  _notify({&notices.shares, &notices.contents});
}

// ---- merge requests ----

QCoro::Task<> Repo::_sendMergeRequest(QString root) {
  // This name differs from the one used for resolving, so a request under way does not block a
  // withdrawal.
  MergeGuard guard(QStringLiteral("req-") + root);
  if (!guard.held()) co_return;
  const std::optional<MergeRecord> record = _mergePendingRecord(root);
  if (!record || record->requested) co_return;
  QList<std::pair<QString, QString>> docs;
  for (const QString& id : record->ids) {
    const QString title = record->titles.value(id);
    docs.append({id, title.isEmpty() ? doc_kinds::kUntitled : title});
  }
  try {
    const auto shares = _shareClient;
    auto requesting = shares->requestMerge(root, docs);
    co_await std::move(requesting);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share merge request failed (") + root + QStringLiteral("): ") +
                              error.what();
    // The record keeps requested as false, which is what makes the next refresh try again.
    co_return;
  }
  // Read again: the record may have been withdrawn meanwhile.
  if (std::optional<MergeRecord> now = _mergePendingRecord(root)) {
    // Only a freshly read record is updated. Storing the one read before the request would bring
    // back a merge that was withdrawn during the wait.
    now->requested = true;
    _storeMergeRecord(root, *now);
  }
}

void Repo::_onShareInfoRefreshed(const ShareInfo& info) {
  const std::optional<MergeRecord> record = _mergePendingRecord(info.docId);
  if (!record) return;
  // An earlier request did not go through, so this refresh sends it and leaves the answer to a
  // later one.
  if (!record->requested) {
    uncaught::launch(_sendMergeRequest(info.docId));
    return;
  }
  const auto account = storage_io::loadDriveAccount();
  const QString me = account ? account->email.toLower() : QString();
  // Without an account address no request can be matched to this user, and the record stays
  // pending.
  if (me.isEmpty()) return;
  const MergeReq* mine = nullptr;
  // The loop does not stop at a match, so of several requests from this address the last in the
  // list counts.
  for (const MergeReq& req : info.mergeReqs)
    if (req.email.toLower() == me) mine = &req;
  // The service does not list the request, so there is no answer to act on.
  if (!mine) return;
  // Only a member who may edit can have changes merged into the share.
  const bool mayEdit = info.myRole != ShareRole::viewer;
  // Any status other than approved or declined leaves the stash and the record as they are.
  if (mine->status == u"approved" && mayEdit) {
    uncaught::launch(_applyMergeStash(info.docId, record->ids));
  } else if (mine->status == u"declined" || mine->status == u"approved") {
    uncaught::launch(_restoreMergeStash(
        info.docId, record->ids, kMyVersion,
        QStringLiteral("The owner declined the merge — your changes were saved as a separate copy.")));
  }
}

QCoro::Task<> Repo::_applyMergeStash(QString root, QStringList ids) {
  // Shares its name with _restoreMergeStash, so a stash is never merged and restored as copies at
  // the same time, even when refreshes follow quickly on each other.
  MergeGuard guard(QStringLiteral("res-") + root);
  if (!guard.held()) co_return;
  for (const QString& id : ids) {
    const QString key = mergeStashKey(root, id);
    auto reading = MediaStore::get(key);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // A stash that is gone was handled by an earlier run, so a run that was cut short goes on with
    // the remaining documents.
    if (!bytes || bytes->isEmpty()) continue;
    if (!qen::docExists(id)) qen::docImport(id, QByteArray(2, '\0'));
    // What was this device's version, kept here: read in whole as its file
    // is, even where an earlier version wrote it; the room gets it again as
    // this version exports it.
    qen::docLoad(id, *bytes);
    // Credited, so that the room carries the merged state to the others.
    _touch(id, doc_change::kAnyKind, true);
    // Removed only after its content is loaded, one document at a time.
    auto removing = MediaStore::remove(key);
    co_await std::move(removing);
  }
  // Without this the next refresh would find the approved request and start again.
  _state._mergePending.remove(root);
  _saveMergePending();
  const auto shares = _shareClient;
  auto acking = shares->ackMerge(root);
  co_await std::move(acking);
  ShareStore::pushNotices(
      {QStringLiteral("Your changes were merged into \"") + titleOr(root) + QStringLiteral("\".")});
  auto flushing = flush();
  co_await std::move(flushing);
  _notify({&notices.shares});
}

QCoro::Task<> Repo::_restoreMergeStash(QString root, QStringList ids, QString suffix, QString notice) {
  // A withdrawal that meets a resolution already running returns here without effect.
  MergeGuard guard(QStringLiteral("res-") + root);
  if (!guard.held()) co_return;
  // Needed only for the title given to the copies; a record that cannot be read falls back to the
  // shared files title.
  const std::optional<MergeRecord> record = _mergePendingRecord(root);
  DocBytesMap stash;
  for (const QString& id : ids) {
    auto reading = MediaStore::get(mergeStashKey(root, id));
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (bytes && !bytes->isEmpty()) stash.insert(id, *bytes);
  }
  const QString rootTitle =
      record && !record->rootTitle.trimmed().isEmpty() ? record->rootTitle : Repo::kSharedFilesTitle;
  // All documents are cloned in one call, under the share's title, so that they stay together.
  auto cloning = _cloneDocsFromBytes(stash, root, suffix, std::nullopt, rootTitle);
  co_await std::move(cloning);
  // The stash is deleted only once the copies exist. If cloning throws, stash and record both
  // remain for another attempt.
  for (const QString& id : ids) {
    auto removing = MediaStore::remove(mergeStashKey(root, id));
    co_await std::move(removing);
  }
  _state._mergePending.remove(root);
  _saveMergePending();
  const auto shares = _shareClient;
  // Sent on withdrawal too, so the service hears that the request is settled on this device.
  auto acking = shares->ackMerge(root);
  co_await std::move(acking);
  ShareStore::pushNotices({notice});
  _notify({&notices.shares});
}

// Withdrawing takes the same path as a declined request, with a different suffix and notice.
// Without a record there is nothing to restore.
QCoro::Task<> Repo::cancelMergeRequest(QString rootId) {
  const std::optional<MergeRecord> record = _mergePendingRecord(rootId);
  if (!record) co_return;
  auto restoring = _restoreMergeStash(
      rootId, record->ids, kMyCopy,
      QStringLiteral("Merge request withdrawn — your changes were saved as a separate copy."));
  co_await std::move(restoring);
}
