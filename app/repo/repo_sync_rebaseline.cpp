// A share's history reset: the share's local documents are stashed and
// purged so that the live room can deliver them afresh, and what the room
// does not deliver within two checks comes back as personal copies. The
// pending check is stored, so a restart in between loses nothing.
#include <QtCore/QDebug>
#include <QtCore/QFile>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy.h"

namespace {

const QString kRebasePending = QStringLiteral("qen:rebasePending");
const QString kRecovered = QStringLiteral(" (recovered)");

// The root is part of the key, so stashes of the same document made for different shares do not
// overwrite each other.
QString stashKey(const QString& rootId, const QString& id) {
  return QStringLiteral("mstash-rebase-") + rootId + u'-' + id;
}

// The namespace is asked for at each call rather than once, so the key follows the store in use at
// that moment.
QString pendingKey() { return storage_io::_nsKey(kRebasePending, Repo::_storeNs()); }

// The stored form of a check that still has to run. dueMs is a point in wall time, not a duration,
// so that after a restart only the remaining wait is left.
struct PendingCheck {
  QString root;
  QStringList ids;
  QString title;
  qint64 dueMs = 0;
  int round = 0;
};

// Unreadable text gives an empty list, as a missing one does. Entries without a root are dropped,
// since the root names both the stash files and the timer, and ids that are not strings are
// skipped.
QList<PendingCheck> loadPending() {
  QList<PendingCheck> checks;
  const auto text = KV::get(pendingKey());
  const auto json = text ? stored_json::parse(*text) : std::nullopt;
  const stored_json::Array* items = json ? json->asArray() : nullptr;
  if (!items) return checks;
  for (const stored_json::Value& item : *items) {
    PendingCheck check;
    check.root = stored_json::stringOr(item.member(u"root"));
    check.title = stored_json::stringOr(item.member(u"title"));
    check.dueMs = qint64(stored_json::numberOr(item.member(u"due"), 0));
    check.round = int(stored_json::numberOr(item.member(u"round"), 0));
    if (const stored_json::Value* ids = item.member(u"ids"); ids && ids->asArray())
      for (const stored_json::Value& id : *ids->asArray())
        if (const QString* text = id.asString()) check.ids.append(*text);
    if (!check.root.isEmpty()) checks.append(check);
  }
  return checks;
}

// An empty list removes the key, so nothing is left in the store once the last check is done.
void savePending(const QList<PendingCheck>& checks) {
  if (checks.isEmpty()) {
    KV::remove(pendingKey());
    return;
  }
  stored_json::Writer writer;
  writer.beginArray();
  for (const PendingCheck& check : checks) {
    writer.beginObject().key(u"root").string(check.root).key(u"ids").beginArray();
    for (const QString& id : check.ids) writer.string(id);
    writer.endArray().key(u"title").string(check.title).key(u"due").integer(check.dueMs);
    writer.key(u"round").integer(check.round).endObject();
  }
  writer.endArray();
  KV::set(pendingKey(), writer.text());
}

// Keeps at most one check for each root: a second reset of the same share replaces the first one's
// entry.
void storePending(const PendingCheck& check) {
  QList<PendingCheck> checks = loadPending();
  checks.removeIf([&](const PendingCheck& other) { return other.root == check.root; });
  checks.append(check);
  savePending(checks);
}

void dropPending(const QString& root) {
  QList<PendingCheck> checks = loadPending();
  checks.removeIf([&](const PendingCheck& other) { return other.root == root; });
  savePending(checks);
}

// The parameters are values because a coroutine may go on after the caller's variables are gone.
// Each file has its own try, so one that fails does not keep the rest from being removed.
QCoro::Task<> dropStash(QString root, QStringList ids) {
  for (const QString& id : ids) {
    try {
      QFile::remove(co_await MediaStore::fileForKey(stashKey(root, id)));
    } catch (const std::exception&) {
      // A stash file left behind holds only a copy.
    }
  }
}

// A file that cannot be found or opened is left out of the result; the check can then still run,
// but has no bytes to restore that document from.
QCoro::Task<DocBytesMap> readStash(QString root, QStringList ids) {
  DocBytesMap stash;
  for (const QString& id : ids) {
    try {
      QFile file(co_await MediaStore::fileForKey(stashKey(root, id)));
      if (file.open(QIODevice::ReadOnly)) stash.insert(id, file.readAll());
    } catch (const std::exception&) {
    }
  }
  co_return stash;
}

QHash<QString, QStringList> childrenOfFolders() {
  QHash<QString, QStringList> children;
  for (const QString& id : qen::listDocIds())
    if (qen::docKind(id) == doc_kinds::kFolder) children.insert(id, qen::folderChildren(id));
  return children;
}

}  // namespace

// An export of two bytes or fewer counts as no content, and so does a document whose kind is not
// known. The rebaseline uses this both to choose what to stash and to see what the room has
// delivered.
bool Repo::_docHasContent(const QString& id) {
  const auto bytes = qen::docExport(id);
  return bytes && bytes->size() > 2 && qen::docKind(id);
}

// Collects the bytes, takes the documents out of their folders if asked, then purges them one by
// one here and on Drive. The returned stash exists only in memory; keeping it on disk is up to the
// caller.
QCoro::Task<DocBytesMap> Repo::_stashAndPurgeDocs(QStringList purgeIds, QStringList stashIds,
                                                  bool detachFromFolders) {
  DocBytesMap stash;
  // The bytes have to be read before the purge below, after which there is nothing left to export.
  for (const QString& id : stashIds) {
    const auto bytes = qen::docExport(id);
    if (bytes && bytes->size() > 2) stash.insert(id, *bytes);
  }
  const QSet<QString> purge(purgeIds.begin(), purgeIds.end());
  // The child lists are a snapshot, so removing children in the loop does not disturb the list
  // being walked.
  const QHash<QString, QStringList> children = childrenOfFolders();
  const double now = repo::nowMs();
  for (const QString& folder : sync_policy::purgeDetachSet(detachFromFolders, children, purge)) {
    for (const QString& child : children.value(folder))
      if (purge.contains(child)) qen::folderRemoveChild(folder, child, now);
    _touch(folder, DocChange::structure, false);
  }
  // The purge waits at several points, and the Drive connection may be replaced meanwhile.
  // Deletions go only to the storage that was current at the start; the local purge goes on either
  // way.
  const auto noted = _state._remote;
  for (const QString& id : purgeIds) {
    if (!qen::docExists(id)) continue;
    co_await _purgeDocLocalOnly(id);
    // Its Drive file would otherwise bring it back as a document of the
    // user's own on the next pass.
    if (!noted || _state._remote != noted || !_syncSafeNow()) continue;
    try {
      auto deleting = _drive<void>([noted, id] { return noted->deleteDoc(id); });
      co_await std::move(deleting);
    } catch (const std::exception&) {
      // The next pass reconciles.
    }
  }
  _notify({&notices.shares, &notices.contents});
  co_return stash;
}

QCoro::Task<> Repo::_onShareRebaseline(QString rootDocId, QStringList allDocIds) {
  const OrderedSet<QString> candidateSet = sync_policy::rebaselineCandidates(
      [](const QString& id) { return shareRootOf(id); }, allDocIds,
      [](const QString& id) { return qen::docExists(id) && _docHasContent(id); }, rootDocId,
      _state._shareMoveKeep);
  const QStringList candidates = candidateSet.values();
  if (candidates.isEmpty()) co_return;
  // The marks are set before the first wait, so they already stand while the documents are being
  // purged. The last check in _verifyRebaseline takes them off again.
  for (const QString& id : candidates) _state._rebaselining.insert(id);
  // Read now because the root may itself be among the purged documents, and the title is needed
  // later for the recovered copies.
  const QString title = qen::docExists(rootDocId) ? qen::docTitle(rootDocId).trimmed() : QString();
  // The check is stored before anything is purged. Its due time lies two check intervals ahead,
  // where the second and last check falls.
  storePending(PendingCheck{rootDocId, candidates, title, Clock::nowMs() + 2 * kRebaselineCheckMs, 0});
  const DocBytesMap stash = co_await _stashAndPurgeDocs(candidates, candidates, false);
  for (auto it = stash.cbegin(); it != stash.cend(); ++it) {
    try {
      // A failed write is only logged: the stash in memory is still handed to the check, so a
      // restore within this run does not depend on the file.
      co_await MediaStore::put(stashKey(rootDocId, it.key()), it.value());
    } catch (const std::exception& error) {
      qDebug().noquote() << "rebaseline stash failed for " + it.key() + ": " +
                                QString::fromUtf8(error.what());
    }
  }
  qDebug().noquote() << QStringLiteral(
                            "share rebaseline: purged %1 doc(s) for %2; bytes stashed under mstash-rebase-*")
                            .arg(candidates.size())
                            .arg(rootDocId);
  _verifyRebaseline(rootDocId, candidates, stash, title, 0);
}

// Runs one check after waitMs, with one timer for each root; a new call for the same root replaces
// the timer. Round 0 may ask for another wait, and any later round has to decide.
void Repo::_verifyRebaseline(QString rootDocId, QStringList docIds, DocBytesMap stash, QString title,
                             int round, qint64 waitMs) {
  auto& timer = _state._rebaselineTimers[rootDocId];
  timer = std::make_unique<Timer>([rootDocId, docIds, stash, title, round] {
    const auto outcome = sync_policy::verifyRebaselineOutcome(
        round != 0, docIds, _state._rebaselining, [](const QString& id) { return _docHasContent(id); });
    if (outcome.verdict == sync_policy::RebaselineVerdict::waitAnotherRound) {
      // This replaces the very timer whose callback is running, so nothing captured may be used
      // after the call.
      _verifyRebaseline(rootDocId, docIds, stash, title, 1);
      return;
    }
    // The marks and the stored check go first, for delivered and missing documents alike, since
    // from here on the outcome is settled.
    for (const QString& id : docIds) _state._rebaselining.remove(id);
    dropPending(rootDocId);
    // The values are passed as parameters, not captured: parameters are kept in the coroutine's
    // frame, while captures would end with the lambda object before the work is done.
    uncaught::launch([](QString root, QStringList ids, DocBytesMap stash, QStringList missing,
                        QString title) -> QCoro::Task<> {
      DocBytesMap restore;
      for (const QString& id : missing)
        if (stash.contains(id)) restore.insert(id, stash.value(id));
      if (!restore.isEmpty()) {
        co_await _cloneDocsFromBytes(restore, root, kRecovered, std::nullopt,
                                     title.isEmpty() ? Repo::kSharedFilesTitle : title);
        qDebug().noquote() << QStringLiteral(
                                  "share rebaseline: %1 doc(s) never re-delivered by the room, restored as "
                                  "personal copies")
                                  .arg(restore.size());
      }
      // The files go only after the copies have been made; if making them throws, the stash stays
      // on disk.
      co_await dropStash(root, ids);
      _notify({&notices.shares, &notices.contents});
    }(rootDocId, docIds, stash, outcome.missing, title));
  });
  timer->start(waitMs);
}

// Picks up the stored checks after a restart, with the bytes from the stash files. Documents that
// already have content are not marked again. Round 1 makes this the final check: due at 60000 with
// the clock at 45000, it waits 15000 ms; past its due time, it waits 0.
QCoro::Task<> Repo::_resumeRebaselines() {
  for (const PendingCheck& check : loadPending()) {
    const DocBytesMap stash = co_await readStash(check.root, check.ids);
    for (const QString& id : check.ids)
      if (!_docHasContent(id)) _state._rebaselining.insert(id);
    // The last check, when it would have come; at once when it is past.
    _verifyRebaseline(check.root, check.ids, stash, check.title, 1,
                      std::max<qint64>(check.dueMs - Clock::nowMs(), 0));
  }
}
