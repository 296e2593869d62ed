// Documents, folders, trash and deletion: creating, copying and restoring
// documents, their identity, folder membership and moves, archive and trash,
// and deletion for good, one at a time or by the trash's automatic purge.
#include <QtCore/QDebug>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/doc_kinds.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy.h"

namespace {

using doc_kinds::kFolder;
using doc_kinds::kNote;
using doc_kinds::kSettingsEntry;
// Goes on the title of a copy's root only; documents inside a copied folder keep their titles.
const QString kCopySuffix = QStringLiteral(" (copy)");
using doc_kinds::kUntitled;
// An empty document exports as this many bytes.
const qsizetype kEmptyUpdateBytes = doc_kinds::kEmptyUpdate.size();
// The latest time a date can hold (100,000,000 days after the epoch).
constexpr double kLatestTimeMs = 8.64e15;

// An id without a kind gives none, which equals no kind name, so an unknown document counts as no
// folder.
bool isFolder(const QString& id) { return qen::docKind(id) == kFolder; }

// The folders the core holds, in its order, with their child lists.
std::vector<std::pair<QString, QStringList>> foldersWithChildren(const QStringList& ids) {
  // The child lists are copied out of the core, so callers can unlink children while they walk the
  // result.
  std::vector<std::pair<QString, QStringList>> folders;
  for (const QString& id : ids) {
    if (isFolder(id)) folders.emplace_back(id, qen::folderChildren(id));
  }
  return folders;
}

// Points the children of a copied folder at their copies, keeping the order.
void relinkCopiedFolder(const QString& copy, const QHash<QString, QString>& copyOf, double now) {
  // All the old children go before any copy is added, so the copies line up in the old order. A
  // child without a copy keeps its own id: children a, b, x with copies a2 and b2 become a2, b2,
  // x.
  const QStringList children = qen::folderChildren(copy);
  for (const QString& child : children) qen::folderRemoveChild(copy, child, now);
  for (const QString& child : children) qen::folderAddChild(copy, copyOf.value(child, child), now);
}

// A child entering a shared folder takes its personal look along, so that
// everyone in the share sees it. True when the child has an overlay entry.
bool moveOverlayIntoDoc(const QString& child, double now) {
  const stored_json::Object* entry = Repo::_state._tileOv.find(child);
  // Each key is copied only if the entry has it, so a missing one leaves the document's own value
  // alone. The overlay entry itself is not removed here.
  if (!entry) return false;
  if (const stored_json::Value* favorite = stored_json::memberOf(*entry, u"f"))
    qen::setFavorite(child, stored_json::boolOr(favorite, false), now);
  // An order that is not a number is skipped.
  if (const stored_json::Value* order = stored_json::memberOf(*entry, u"o"); order && order->asNumber())
    qen::setDocOrder(child, *order->asNumber(), now);
  const QString color = stored_json::stringOr(stored_json::memberOf(*entry, u"c"));
  if (!color.isEmpty()) qen::setDocColor(child, color, now);
  // True even if none of the three keys was there; the caller then marks the child as changed all
  // the same.
  return true;
}

// Reads a state of the user's own document in as the new document id, as
// its file is read; false, with nothing left of it, when the bytes hold no
// document (the core drops an update it cannot read and keeps an empty
// shell, without a kind).
bool readInNewDoc(const QString& id, const QByteArray& bytes) {
  qen::docLoad(id, bytes);
  if (qen::docKind(id)) return true;
  qen::docRemove(id);
  return false;
}

// Whether target lies below folder, trashed folders included: moving the
// folder there would close a cycle that no longer hangs from home.
bool liesBelow(const QString& target, const QString& folder) {
  // Seen folders are not opened twice, so child lists that already form a cycle still end the
  // walk. With A listing B and B listing C, a search for C below A takes B, adds C to pending,
  // then finds it.
  QSet<QString> seen{folder};
  QStringList pending = qen::folderChildren(folder);
  while (!pending.isEmpty()) {
    const QString id = pending.takeLast();
    if (id == target) return true;
    if (seen.contains(id)) continue;
    seen.insert(id);
    if (isFolder(id)) pending += qen::folderChildren(id);
  }
  return false;
}

}  // namespace

// ---- creation and copies ----

QCoro::Task<> Repo::createDoc(QString id, QString kind) {
  qen::createDoc(id, kind, repo::nowMs());
  _touch(id, DocChange::structure);
  co_await flush();
}

// The document and its entry in the folder are both made and marked before the one flush, so
// neither is flushed without the other.
QCoro::Task<QString> Repo::createDocInFolder(QString kind, QString folderId) {
  const QString id = repo::newId();
  const double now = repo::nowMs();
  qen::createDoc(id, kind, now);
  qen::folderAddChild(folderId, id, now);
  _touch(id, DocChange::structure);
  _touch(folderId, DocChange::structure, false);
  co_await flush();
  co_return id;
}

QCoro::Task<QString> Repo::createFolder(QString title) {
  const QString id = repo::newId();
  const double now = repo::nowMs();
  qen::createDoc(id, kFolder, now);
  qen::setDocTitle(id, title, now);
  qen::setDocOrder(id, now, now);
  _touch(id, DocChange::structure);
  co_await flush();
  co_return id;
}

QCoro::Task<QString> Repo::restoreDocFromBytes(QByteArray bytes) {
  const QString id = repo::newId();
  // A state of the user's own document, written out beside its pages (an
  // earlier version's export held what it let in).
  if (!readInNewDoc(id, bytes)) throw std::invalid_argument("the bytes hold no document to restore");
  const double now = repo::nowMs();
  qen::setDocOrder(id, now, now);
  _touch(id, doc_change::kAnyKind);
  co_await flush();
  co_return id;
}

// A folder is copied together with its untrashed descendants through _cloneDocsFromBytes. Other
// documents, and a folder whose own export was missing or empty, take the single copy below.
QCoro::Task<QString> Repo::duplicateDoc(QString id) {
  if (isFolder(id)) {
    DocBytesMap exports;
    // The folder itself is put first because _folderDescendants leaves it out; without it the
    // clone would have no root to return.
    QList<DescendantRecord> docs{{id, kFolder}};
    docs += _folderDescendants(id, false);
    for (const DescendantRecord& doc : docs) {
      const auto bytes = qen::docExport(doc.id);
      if (bytes && bytes->size() > kEmptyUpdateBytes) exports.insert(doc.id, *bytes);
    }
    if (const auto root = co_await _cloneDocsFromBytes(exports, id, kCopySuffix)) co_return *root;
  }
  const QString copy = repo::newId();
  const double now = repo::nowMs();
  const auto bytes = qen::docExport(id);
  if (!bytes) {
    // With nothing to export, the copy is a new document of the same kind, without a title.
    qen::createDoc(copy, qen::docKind(id).value_or(kNote), now);
  } else {
    qen::docImport(copy, *bytes);
    const QString title = qen::docTitle(id);
    qen::setDocTitle(copy, (title.isEmpty() ? kUntitled : title) + kCopySuffix, now);
    qen::setDocOrder(copy, now, now);
    // The pointer is taken before the wait, so the work stays with this pipeline even if
    // _mediaPipeline is replaced meanwhile.
    const auto media = _mediaPipeline;
    co_await media->giveCopyOwnMedia(copy, std::nullopt);
  }
  _touch(copy, doc_change::kAnyKind);
  co_await flush();
  co_return copy;
}

// duplicateDoc has already flushed the copy when it is linked; folderAddChild only marks the
// folder as changed and leaves its saving to a later flush.
QCoro::Task<QString> Repo::copyDoc(QString id, QString folderId) {
  const QString copy = co_await duplicateDoc(id);
  if (!folderId.isEmpty()) co_await folderAddChild(folderId, copy);
  co_return copy;
}

QCoro::Task<std::optional<QString>> Repo::_cloneDocsFromBytes(
    DocBytesMap bytesById, QString rootId, QString titleSuffix,
    std::optional<QHash<QString, QString>> backupKeys, std::optional<QString> containerTitle) {
  if (bytesById.isEmpty()) co_return std::nullopt;
  QHash<QString, QString> copyOf;
  QStringList copies;
  for (auto it = bytesById.cbegin(); it != bytesById.cend(); ++it) {
    const QString copy = repo::newId();
    if (!readInNewDoc(copy, it.value())) {
      qWarning().noquote() << "no copy of " + it.key() + ": its bytes hold no document to read";
      continue;
    }
    copyOf.insert(it.key(), copy);
    copies.push_back(copy);
  }
  const auto media = _mediaPipeline;
  for (const QString& copy : copies) co_await media->giveCopyOwnMedia(copy, backupKeys);
  const double now = repo::nowMs();
  QSet<QString> placed;
  for (const QString& copy : copies) {
    if (!isFolder(copy)) continue;
    relinkCopiedFolder(copy, copyOf, now);
    for (const QString& child : qen::folderChildren(copy)) placed.insert(child);
  }
  const auto root = copyOf.constFind(rootId);
  if (root != copyOf.cend()) {
    const QString title = qen::docTitle(*root);
    qen::setDocTitle(*root, (title.trimmed().isEmpty() ? kUntitled : title) + titleSuffix, now);
    qen::setDocOrder(*root, now, now);
  }
  for (const QString& copy : copies) _touch(copy, doc_change::kAnyKind, false);
  std::optional<QString> shown;
  if (root != copyOf.cend()) {
    shown = *root;
  } else if (containerTitle) {
    // Loose copies are gathered in a folder of their own, so that they are
    // found together.
    QStringList loose;
    for (const QString& copy : copies)
      if (!placed.contains(copy) && qen::docExists(copy)) loose.append(copy);
    if (!loose.isEmpty()) {
      const QString folder = repo::newId();
      const QString title = containerTitle->trimmed();
      qen::createDoc(folder, kFolder, now);
      qen::setDocTitle(folder, (title.isEmpty() ? kUntitled : title) + titleSuffix, now);
      for (const QString& copy : loose) qen::folderAddChild(folder, copy, now);
      qen::setDocOrder(folder, now, now);
      _touch(folder, DocChange::structure, false);
      shown = folder;
    }
  }
  co_await flush();
  _notify({&notices.contents});
  co_return shown;
}

// ---- identity ----

QCoro::Task<std::optional<QByteArray>> Repo::docExportBytes(QString id) { co_return qen::docExport(id); }

// The wrappers from here to folderChildren wait for nothing, so the answer is already there when
// the call returns.
QCoro::Task<QStringList> Repo::docIds() { co_return qen::listDocIds(); }

QCoro::Task<bool> Repo::docExists(QString id) { co_return qen::docExists(id); }

QCoro::Task<std::optional<QString>> Repo::docKind(QString id) { co_return qen::docKind(id); }

QCoro::Task<QString> Repo::docTitle(QString id) { co_return qen::docTitle(id); }

QCoro::Task<bool> Repo::isArchived(QString id) { co_return qen::isArchived(id); }

QCoro::Task<bool> Repo::isTrashed(QString id) { co_return qen::isTrashed(id); }

QCoro::Task<QStringList> Repo::folderChildren(QString folderId) { co_return qen::folderChildren(folderId); }

// Gives an empty title before the store is ready, which looks the same as a document without a
// title.
QString Repo::docTitleOf(const QString& id) {
  if (!ready.value()) return {};
  return qen::docTitle(id);
}

bool Repo::isDemoDoc(const QString& id) { return _state._demoSandboxIds.contains(id); }

// Only records the id and its bytes; the import is the caller's work or that of resetDemoDoc. The
// recorded id also keeps deleteForever from writing a tombstone for the document.
void Repo::holdDemoDoc(const QString& id, const QByteArray& pristine) {
  _state._demoSandboxIds.insert(id);
  _state._demoPristine.insert(id, pristine);
}

QCoro::Task<> Repo::resetDemoDoc(QString id) {
  const auto pristine = _state._demoPristine.constFind(id);
  if (pristine == _state._demoPristine.cend()) co_return;
  try {
    // An import merges into what the document holds, so edits would survive unless the document is
    // removed first. Nothing is marked as changed here.
    if (qen::docExists(id)) qen::docRemove(id);
    qen::docImport(id, *pristine);
  } catch (const std::exception&) {
    // A core call that fails leaves the document as it is.
  }
}

std::optional<DocIdentity> Repo::docIdentity(const QString& id) {
  if (!qen::docExists(id)) return std::nullopt;
  return DocIdentity{qen::docKind(id).value_or(kNote), qen::docTitle(id)};
}

std::optional<double> Repo::docUpdatedMs(const QString& id) {
  if (!ready.value() || !qen::docExists(id)) return std::nullopt;
  return qen::docUpdatedMs(id);
}

// Looks through the folders' child lists up to the first match in the core's order, so the cost
// grows with the number of documents. A document listed only by trashed folders has no parent
// here.
std::optional<QString> Repo::parentFolderOf(const QString& id) {
  for (const QString& folder : qen::listDocIds()) {
    if (folder == id || !isFolder(folder) || qen::isTrashed(folder)) continue;
    if (qen::folderChildren(folder).contains(id)) return folder;
  }
  return std::nullopt;
}

// Only a viewer's documents inside a share are held back, because moving one would change the
// shared folder's list. The root of the share can be moved even by a viewer.
bool Repo::canMoveDoc(const QString& id) {
  const auto share = _shareClient->infoFor(id);
  return !(share && share->docId != id && share->myRole == ShareRole::viewer);
}

// An unchanged title returns early, so that it neither gets a new edit time nor marks the document
// as changed.
QCoro::Task<> Repo::setDocTitle(QString id, QString title) {
  if (qen::docTitle(id) == title) co_return;
  qen::setDocTitle(id, title, repo::nowMs());
  _touch(id, DocChange::settings);
}

// ---- folders and moves ----

QCoro::Task<> Repo::folderAddChild(QString folderId, QString childId) {
  const double now = repo::nowMs();
  qen::folderAddChild(folderId, childId, now);
  _touch(folderId, DocChange::structure, false);
  // The child is marked as changed only if the folder is shared and an overlay entry was there to
  // copy; otherwise only the folder was edited.
  if (_shareClient->infoFor(folderId) && moveOverlayIntoDoc(childId, now))
    _touch(childId, DocChange::settings, false);
  co_return;
}

QCoro::Task<> Repo::folderRemoveChild(QString folderId, QString childId) {
  qen::folderRemoveChild(folderId, childId, repo::nowMs());
  _touch(folderId, DocChange::structure, false);
  co_return;
}

// Lists parents before their children, in child order: a folder holding a and G, with b inside G,
// gives a, G, b. The folder itself is never in the list.
QList<DescendantRecord> Repo::_folderDescendants(const QString& folderId, bool skipShareRoots) {
  QList<DescendantRecord> out;
  QSet<QString> visited{folderId};
  // Child lists still being walked, innermost last: no recursion, so a deep
  // chain of folders from another device cannot exhaust the call stack.
  std::vector<std::pair<QStringList, qsizetype>> stack;
  stack.emplace_back(qen::folderChildren(folderId), 0);
  while (!stack.empty()) {
    // These are references into the top of the stack, and the emplace_back below can move its
    // elements. So next is advanced and child copied before that, and neither reference is used
    // after it.
    auto& [children, next] = stack.back();
    if (next == children.size()) {
      stack.pop_back();
      continue;
    }
    const QString child = children[next++];
    // A document listed by two folders, or a folder inside its own descendants, is reported once.
    if (visited.contains(child)) continue;
    visited.insert(child);
    // A trashed folder is not opened, so the untrashed documents below it are left out as well.
    if (!qen::docExists(child) || qen::isTrashed(child)) continue;
    if (skipShareRoots && isShareRoot(child)) continue;
    const QString kind = qen::docKind(child).value_or(kNote);
    out.push_back(DescendantRecord{child, kind});
    if (kind == kFolder) stack.emplace_back(qen::folderChildren(child), 0);
  }
  return out;
}

// Home is the absence of a parent: the move unlinks the document from every folder but the target,
// then links it there if there is a target. The folder lists are read once, before any change.
QCoro::Task<> Repo::moveDoc(QString id, QString target) {
  if (id == target) co_return;
  if (!target.isEmpty() && liesBelow(target, id))
    throw std::invalid_argument("a folder cannot move into a folder inside it");
  const std::optional<QString> targetRoot = target.isEmpty() ? std::nullopt : shareRootOf(target);
  const auto folders = foldersWithChildren(qen::listDocIds());

  // Leaving a share for a place outside it: the share stops listing the
  // document, so it must be kept on this device.
  bool leavesShare = false;
  for (const auto& [folder, children] : folders) {
    if (folder == id || folder == target || !children.contains(id)) continue;
    const auto root = shareRootOf(folder);
    // Compares share roots and not folders: a move between two folders of one share is no
    // departure, while one from share S to home or to share T is.
    if (root && root != targetRoot) leavesShare = true;
  }
  if (leavesShare) {
    // The keep marks are saved before the unlinking below, so the document is on record as kept by
    // the time the share stops listing it. A folder's descendants leave with it and are marked
    // too.
    _state._shareMoveKeep.insert(id);
    if (isFolder(id)) {
      for (const DescendantRecord& doc : _folderDescendants(id, false)) _state._shareMoveKeep.insert(doc.id);
    }
    _saveShareMoveKeep();
  }

  const double now = repo::nowMs();
  for (const auto& [folder, children] : folders) {
    if (folder == target || !children.contains(id)) continue;
    qen::folderRemoveChild(folder, id, now);
    _touch(folder, DocChange::structure, false);
  }
  // A target that already lists the document was skipped above and is not given it twice.
  if (!target.isEmpty() && !qen::folderChildren(target).contains(id)) co_await folderAddChild(target, id);
  _notify({&notices.contents});
}

// ---- archive and trash ----

QCoro::Task<> Repo::archiveDoc(QString id) {
  qen::archiveDoc(id, repo::nowMs());
  _touch(id, DocChange::trash, false);
  co_return;
}

QCoro::Task<> Repo::unarchiveDoc(QString id) {
  qen::unarchiveDoc(id, repo::nowMs());
  _touch(id, DocChange::trash, false);
  co_return;
}

QCoro::Task<> Repo::restoreDoc(QString id) {
  qen::restoreDoc(id, repo::nowMs());
  _touch(id, DocChange::trash, false);
  co_return;
}

QCoro::Task<> Repo::trashDoc(QString id) {
  // Trashing the root of a share ends the share first; if that throws, the document stays
  // untrashed. A document that merely lies inside a share is trashed without touching the share.
  if (const auto share = _shareClient->infoFor(id); share && share->docId == id) co_await _endShare(*share);
  qen::trashDoc(id, repo::nowMs());
  _touch(id, DocChange::trash, false);
}

// ---- deletion for good ----

QCoro::Task<> Repo::deleteForever(QString id) {
  // Goes in a fixed order: choose the doomed documents, unlink id from the folders that stay, save
  // tombstones, release media, purge locally, and delete from Drive last.
  const QStringList ids = qen::listDocIds();
  const auto folders = foldersWithChildren(ids);
  QHash<QString, QStringList> childrenByFolder;
  for (const auto& [folder, children] : folders) childrenByFolder.insert(folder, children);
  QSet<QString> trashed;
  for (const QString& doc : ids) {
    if (qen::isTrashed(doc)) trashed.insert(doc);
  }
  // The fourth argument tells whether id is a folder: the map has a key for each folder, even an
  // empty one.
  const OrderedSet<QString> doomed = sync_policy::deleteForeverDoomed(
      QSet<QString>(ids.begin(), ids.end()), childrenByFolder, id, childrenByFolder.contains(id), trashed);

  const double now = repo::nowMs();
  for (const auto& [folder, children] : folders) {
    if (doomed.contains(folder) || !children.contains(id)) continue;
    qen::folderRemoveChild(folder, id, now);
    _touch(folder, DocChange::structure, false);
  }

  // Tombstones keep other devices from bringing the documents back; held
  // documents never reached Drive, and demo documents never leave memory.
  QStringList tombstoned;
  QStringList held;
  bool newTomb = false;
  for (const QString& doc : doomed.values()) {
    if (isSyncHeld(doc)) {
      held.push_back(doc);
      continue;
    }
    if (_state._demoSandboxIds.contains(doc)) continue;
    // Listed even if its tombstone is already there, so that a repeated deletion asks Drive again;
    // only a new tombstone makes the caches be saved.
    tombstoned.push_back(doc);
    if (!_state._tombs.contains(doc)) {
      _state._tombs.insert(doc);
      newTomb = true;
    }
  }
  // Saved before the first purge, so that a stop halfway leaves no purged document without its
  // tombstone.
  if (newTomb) _saveSyncCaches();

  // Reads the documents' media references: before the core lets go of them.
  const auto media = _mediaPipeline;
  for (const QString& doc : doomed.values()) media->releaseTileFiles(doc);
  for (const QString& doc : doomed.values()) {
    co_await _purgeLocal(doc);
    // The hold is released only after the purge, so the document is never both present and free to
    // sync.
    if (held.contains(doc)) releaseDocSync(doc, false);
  }
  media->drainMediaDeletes();

  // Without a connection the deletion ends here, complete on this device, with the tombstones
  // kept.
  if (tombstoned.isEmpty() || !driveConnected() || !_syncSafe()) co_return;
  const auto engine = _syncEngine;
  co_await engine->deleteFromDrive(tombstoned);
}

QCoro::Task<> Repo::runTrashAutoPurge() {
  // Each deletion waits, so a second call can come in while the first is still running; it returns
  // at once.
  if (_state._trashPurgeBusy) co_return;
  _state._trashPurgeBusy = true;
  struct ClearBusy {
    // Runs on every way out, the early return and a throwing deletion included; otherwise the flag
    // would block later purges.
    ~ClearBusy() { Repo::_state._trashPurgeBusy = false; }
  } clearBusy;
  const auto days = trashRetentionDays();
  if (!days) co_return;
  OrderedMap<QString, qint64> trashedAt;
  for (const QString& id : qen::listDocIds()) {
    if (!qen::isTrashed(id)) continue;
    // A time another device wrote may be anything; only real times convert.
    const double ms = qen::docTrashedMs(id);
    // The test comes before the conversion because turning a NaN or a number too large into qint64
    // is undefined. NaN fails both comparisons, and a document with time 0 or less is never purged
    // automatically.
    if (ms > 0 && ms <= kLatestTimeMs) trashedAt.set(id, qint64(ms));
  }
  for (const QString& id : sync_policy::autoPurgeCandidates(Clock::nowMs(), *days, trashedAt)) {
    co_await deleteForever(id);
  }
}

// Hands the policy both the per-user overlay value and the one stored on this device;
// setTrashRetentionDays writes the two together.
std::optional<qint64> Repo::trashRetentionDays() {
  return sync_policy::trashRetentionDays(_ovValue(kSettingsEntry, u"r"),
                                         storage_io::loadTrashRetentionDays());
}

void Repo::setTrashRetentionDays(std::optional<qint64> days) {
  // A negative number becomes 0 and one above the limit becomes the limit. None passes through
  // unchanged and is written to the overlay as the text "off", so that never purging is a stored
  // choice as well.
  if (days) days = std::clamp<qint64>(*days, 0, sync_policy::kMaxRetentionDays);
  storage_io::saveTrashRetentionDays(days);
  _setOv(kSettingsEntry, QStringLiteral("r"),
         days ? stored_json::Value(double(*days)) : stored_json::Value(QStringLiteral("off")));
}
