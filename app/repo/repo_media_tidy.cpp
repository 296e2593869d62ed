// The media tidy, once per account: attachments uploaded twice with equal
// content inside one document are merged, and media files on Drive that no
// document references or mentions and that are old enough are deleted
// through the delete queue. And the refresh of the media information that
// the Drive organizer reads.
#include <QtCore/QDebug>
#include <QtCore/QLatin1StringView>
#include <algorithm>

#include "base/doc_kinds.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy_media.h"

namespace {

// A stored summary with a lower version makes the tidy run again: with 2 here, a stored 1 runs and
// a stored 2 does not.
constexpr qint64 kTidyVersion = 2;
// The walks over every document give the event loop a turn after this long.
constexpr qint64 kSliceMs = 2;

// One record per media id: the largest, the first listed among equals.
OrderedMap<QString, DriveListedMedia> largestPerId(const QList<DriveListedMedia>& files) {
  // The result keeps the order in which ids were first listed. Later code holds pointers into such
  // a map, so it must not change while they are in use.
  OrderedMap<QString, DriveListedMedia> kept;
  for (const DriveListedMedia& file : files) {
    const DriveListedMedia* known = kept.find(file.id);
    if (!known || file.size > known->size) kept.set(file.id, file);
  }
  return kept;
}

QSet<QString> setOf(const QList<QString>& ids) { return QSet<QString>(ids.begin(), ids.end()); }

}  // namespace

QString Repo::_tidyKey() { return storage_io::_nsKey(QStringLiteral("qen:mediaTidy"), _storeNs()); }

std::optional<MediaTidySummary> Repo::mediaTidy() { return media_records::readTidy(_tidyKey()); }

// Asked again after waits in the pass, because a window can open meanwhile and the tidy must not
// rewrite or judge documents during a session.
bool Repo::_tidyMayGoOn() { return _holdsAllTiles() && _state._media.sessionOpen.isEmpty(); }

QCoro::Task<> Repo::_tidyMediaOnce() {
  const auto previous = mediaTidy();
  if (_state._media.tidyRunning || (previous && previous->version >= kTidyVersion)) co_return;
  if (!_driveUsable() || !_tidyMayGoOn()) co_return;
  _state._media.tidyRunning = true;
  std::exception_ptr failure;
  try {
    // Without a stored summary the totals start at zero and the version at 1, below the present
    // one.
    co_await _tidyMediaPass(previous.value_or(MediaTidySummary{0, 1, 0, 0, 0}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // _driveFailed may throw itself. The running flag has to be cleared on that way out too, or
      // line one of this method would turn away each later attempt until the program restarts.
      _driveFailed(failure);
    } catch (...) {
      _state._media.tidyRunning = false;
      throw;
    }
  }
  _state._media.tidyRunning = false;
}

QCoro::Task<> Repo::_tidyMediaPass(MediaTidySummary previous) {
  auto listing =
      _driveCall<QList<DriveListedMedia>>([](DriveStorage& drive) { return drive.listMediaFiles(); });
  const QList<DriveListedMedia> listed = co_await std::move(listing);
  // Leaving here writes no summary, so a later drain starts the tidy afresh.
  if (!_tidyMayGoOn()) co_return;
  const OrderedMap<QString, DriveListedMedia> records = largestPerId(listed);

  qint64 merged = 0;
  qint64 freed = 0;
  // The walks start on a turn of their own, not in the one the listing came back in.
  co_await giveWay();
  Stopwatch slice;
  for (const QString& doc : qen::listDocIds()) {
    co_await giveWayAfter(slice, kSliceMs);
    // Demo, view-only and missing documents are passed over, since merging writes into the
    // document.
    if (!_tracksSession(doc)) continue;
    QHash<QString, QList<const DriveListedMedia*>> groups;
    QStringList groupOrder;
    // Groups are built anew for each document, so equal files in two different documents are not
    // merged with each other.
    for (const QString& id : _docMediaRefs(doc).bareIds.values()) {
      const DriveListedMedia* record = records.find(id);
      // Files without a content key or with no size cannot be compared and stay as they are.
      if (!record || !record->key || record->size < 1) continue;
      // Equal key and equal size make equal content: key k with 120 bytes gives the group k:120.
      const QString group = *record->key + u':' + QString::number(record->size);
      // The hash has no stable order, so the order in which groups first appear is kept beside it.
      if (!groups.contains(group)) groupOrder.append(group);
      groups[group].append(record);
    }
    MediaIdMap map;
    for (const QString& group : groupOrder) {
      QList<const DriveListedMedia*> members = groups.value(group);
      if (members.size() < 2) continue;
      // The oldest file comes first and survives; a missing creation time counts as 0 and so as
      // oldest, and equal times are settled by the id. The choice thus depends on the listing
      // alone, not on the order of references in the document.
      std::stable_sort(members.begin(), members.end(),
                       [](const DriveListedMedia* a, const DriveListedMedia* b) {
                         const qint64 createdA = a->createdMs.value_or(0);
                         const qint64 createdB = b->createdMs.value_or(0);
                         if (createdA != createdB) return createdA < createdB;
                         return a->id < b->id;
                       });
      for (qsizetype i = 1; i < members.size(); ++i) {
        // Members a, b, c in sorted order give b to a and c to a. The sizes of b and c are added
        // to the freed bytes, and merged grows by 2.
        map.insert(members[i]->id, members[0]->id);
        freed += members[i]->size;
      }
    }
    if (map.isEmpty()) continue;
    // References move to the surviving file before the others are marked and queued. In the
    // reverse order the document would for a while point at files already on their way out.
    _remapDocMedia(doc, map);
    _touch(doc, DocChange::media, false);
    _markRemoved(doc, map.keys());
    _queueMediaDeletes(map.keys(), doc, false);
    merged += map.size();
  }

  const QSet<QString> inUse = co_await _filesInUse();
  QSet<QString> mentioned;
  QSet<QString> aliases;
  for (const QString& doc : qen::listDocIds()) {
    co_await giveWayAfter(slice, kSliceMs);
    if (!qen::docExists(doc)) continue;
    // Uses the memo, which _remapDocMedia outdated for the merged documents by writing with a new
    // time.
    for (const QString& alias : _refsOf(doc).aliasIds.values()) aliases.insert(alias);
    const auto bytes = qen::docExport(doc);
    // The whole export is searched as Latin-1 text, so a media id counts as mentioned wherever it
    // stands, even in a field the collector does not read.
    if (bytes && !bytes->isEmpty()) sync_policy::addMentionedCores(QLatin1StringView(*bytes), mentioned);
  }
  // Cores of alias ids are taken out of the mentions. This waits until all documents are walked,
  // so the result does not depend on their order.
  for (const QString& alias : aliases) {
    if (const auto core = sync_policy::mediaDigitCore(alias)) mentioned.remove(*core);
  }
  // The last check before anything unused is queued. Merges already made stay in place, but
  // without a summary the tidy will run again.
  if (!_tidyMayGoOn()) co_return;

  // Files in motion are kept whatever the documents say: pending uploads, uploads noted in the
  // journal, files already queued for deletion, both ends of a media copy, and the sets of
  // sessions not yet committed.
  QSet<QString> protectedIds = setOf(_pendingMedia().values());
  protectedIds.unite(setOf(_mediaJournal().keys()));
  protectedIds.unite(setOf(_mediaDeletes().keys()));
  for (const auto& [name, entry] : _mediaCopies()) {
    protectedIds.insert(name);
    protectedIds.insert(entry.from);
  }
  for (auto it = _state._media.sessionFiles.cbegin(); it != _state._media.sessionFiles.cend(); ++it)
    protectedIds.unite(setOf(it->values()));

  QList<sync_policy::MediaCandidate> candidates;
  for (const auto& [id, record] : records) candidates.append({record.createdMs, id});
  const qint64 now = Clock::nowMs();
  const QStringList unused = sync_policy::unusedMediaFiles(candidates, mentioned, now, protectedIds, inUse);

  OrderedMap<QString, QStringList> byOwner;  // "" for files without an owner
  for (const QString& id : unused) {
    // The lookup relies on the unused ids coming from the candidates, which were built from these
    // same records.
    const DriveListedMedia* record = records.find(id);
    freed += record->size;
    const QString owner = record->owner.value_or(QString());
    // The list is copied, extended and set back. The empty string stands for no owner and becomes
    // no value again when the deletes are queued.
    QStringList ids = byOwner.find(owner) ? *byOwner.find(owner) : QStringList();
    ids.append(id);
    byOwner.set(owner, ids);
  }
  for (const auto& [owner, ids] : byOwner) {
    _queueMediaDeletes(ids, owner.isEmpty() ? std::nullopt : std::optional(owner), false);
  }

  // Written after the deletes are queued, so a pass that fails earlier counts as not done. The
  // totals include files that are queued but may not be gone yet.
  media_records::writeTidy(_tidyKey(),
                           MediaTidySummary{now, kTidyVersion, previous.merged + merged,
                                            previous.removed + unused.size(), previous.bytes + freed});
  qDebug().noquote()
      << QStringLiteral("media tidy: merged %1, removing %2 unused").arg(merged).arg(unused.size());
}

// Rebuilds the names and places in two walks, first from documents to files, then from files to
// names, and tells whether anything differs from the last result. Without all tiles it answers
// false and leaves the old maps.
QCoro::Task<bool> Repo::_refreshMediaInfo() {
  if (!_holdsAllTiles()) co_return false;
  // Its caller's turn may have run long already; the walk starts on a turn of its own.
  co_await giveWay();
  QHash<QString, QString> folderOf;
  QStringList walked;
  OrderedMap<QString, QStringList> referencedBy;
  Stopwatch slice;
  for (const QString& doc : qen::listDocIds()) {
    co_await giveWayAfter(slice, kSliceMs);
    if (!qen::docExists(doc) || isDemoDoc(doc)) continue;
    if (qen::docKind(doc) == doc_kinds::kFolder && !qen::isTrashed(doc)) {
      for (const QString& child : qen::folderChildren(doc)) {
        // The first folder listed wins if a document stands in several. Trashed folders do not
        // count as parents.
        if (!folderOf.contains(child)) folderOf.insert(child, doc);
      }
    }
    walked.append(doc);
    for (const QString& file : _refsOf(doc).files().values()) {
      QStringList docs = referencedBy.find(file) ? *referencedBy.find(file) : QStringList();
      // Documents are appended in listing order, which later decides the owner among several.
      docs.append(doc);
      referencedBy.set(file, docs);
    }
  }
  const auto live = [](const QString& doc) { return !qen::isTrashed(doc) && !qen::isArchived(doc); };

  QHash<QString, MediaFileInfo> info;
  for (const auto& [file, docs] : referencedBy) {
    co_await giveWayAfter(slice, kSliceMs);
    const auto firstLive = std::find_if(docs.cbegin(), docs.cend(), live);
    // An entry in referencedBy is made together with its first document, so the list is not empty
    // and front is valid.
    const QString owner = firstLive != docs.cend() ? *firstLive : docs.front();
    // The folder map built above is passed along, which spares a search for the parent folder per
    // file.
    const auto name = _driveName(file, owner, &folderOf);
    if (!name) continue;
    // One live document is enough for media; otherwise one trashed document makes it trash;
    // archive is left when all are archived and none is trashed. Trashed and archived together
    // give trash, live and trashed give media.
    QString place = QStringLiteral("archive");
    if (firstLive != docs.cend()) {
      place = QStringLiteral("media");
    } else if (std::any_of(docs.cbegin(), docs.cend(),
                           [](const QString& doc) { return qen::isTrashed(doc); })) {
      place = QStringLiteral("trash");
    }
    // An owner is stored when a single document references the file; a file used by several gets
    // none.
    info.insert(file,
                MediaFileInfo{*name, docs.size() == 1 ? std::optional(docs.front()) : std::nullopt, place});
  }
  QHash<QString, QString> covers;
  for (const QString& doc : walked) {
    co_await giveWayAfter(slice, kSliceMs);
    if (qen::docKind(doc) == doc_kinds::kFolder) continue;
    const auto folder = folderOf.constFind(doc);
    std::optional<QString> folderTitle;
    if (folder != folderOf.cend()) folderTitle = qen::docTitle(*folder);
    covers.insert(doc, mediaDriveName(folderTitle, QStringLiteral("thumbnail"), qen::docTitle(doc)));
  }
  // The new maps take the old ones' place now; they are compared, and the old ones and the walk's
  // maps freed, on a pool thread.
  QHash<QString, QString> oldCovers = std::exchange(_state._media.coverNames, covers);
  // Qt hashes share their data until one side writes, so handing the state a copy is cheap and the
  // lambda below can still take the local one.
  QHash<QString, MediaFileInfo> oldInfo = std::exchange(_state._media.mediaInfo, info);
  auto compare = [covers = std::move(covers), info = std::move(info), oldCovers = std::move(oldCovers),
                  oldInfo = std::move(oldInfo),
                  walk = std::make_tuple(std::move(folderOf), std::move(walked), std::move(referencedBy))] {
    // With equal sizes, finding each new key in the old map with equal fields is enough; no old
    // key can then be left over.
    bool changed = covers != oldCovers || info.size() != oldInfo.size();
    for (auto it = info.cbegin(); !changed && it != info.cend(); ++it) {
      const auto known = oldInfo.constFind(it.key());
      changed = known == oldInfo.cend() || known->name != it->name || known->owner != it->owner ||
                known->place != it->place;
    }
    return changed;
  };
  // The task is held in a variable before it is awaited, as _driveDo does with its own.
  QCoro::Task<bool> comparing = off_thread::run(std::move(compare));
  const bool changed = co_await std::move(comparing);
  co_return changed;
}
