// Removal marks and tile sessions: the files a document referenced while it
// was open are remembered, and once the last window closed those it no
// longer references are marked removed inside the document and deleted; a
// device that opens a document applies the marks it has not applied yet.
#include <algorithm>
#include <cmath>

#include "base/stored_json.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy_media.h"

namespace {

const QString kRemovedProp = QStringLiteral("qenRemoved");
// The session set is read this long after the first window opened, and
// committed this long after the last one closed.
constexpr qint64 kSessionFillMs = 500;
constexpr qint64 kSessionCommitMs = 3000;

// Writes one object with media ids as names and whole millisecond times as values, the shape
// _removedMarks reads back.
QString marksJson(const sync_policy::RemovedMarks& marks) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [id, at] : marks) writer.key(id).integer(at);
  writer.endObject();
  return writer.text();
}

QSet<QString> setOf(const OrderedSet<QString>& ids) {
  const QList<QString> values = ids.values();
  return QSet<QString>(values.begin(), values.end());
}

}  // namespace

// ---- stored values ----

QString Repo::_removedAppliedKey() {
  return storage_io::_nsKey(QStringLiteral("qen:removedApplied"), _storeNs());
}
IdListMap Repo::_removedApplied() { return media_records::readIdLists(_removedAppliedKey()); }

void Repo::_saveRemovedApplied(const QString& id, const QList<QString>& ids) {
  IdListMap applied = _removedApplied();
  // Equal size plus every new id already stored counts as the same set whatever the order, and
  // saves a write.
  if (const OrderedSet<QString>* stored = applied.find(id); stored && stored->size() == ids.size()) {
    if (std::all_of(ids.begin(), ids.end(), [stored](const QString& each) { return stored->contains(each); }))
      return;
  }
  // An empty list removes the document's entry instead of storing an empty set, and nothing is
  // written if there was no entry.
  if (ids.isEmpty()) {
    if (!applied.remove(id)) return;
  } else {
    OrderedSet<QString> set;
    for (const QString& each : ids) set.insert(each);
    applied.set(id, set);
  }
  media_records::writeIdLists(_removedAppliedKey(), applied);
}

QString Repo::_tileSessionsKey() {
  return storage_io::_nsKey(QStringLiteral("qen:tileSessions"), _storeNs());
}
IdListMap Repo::_savedSessions() { return media_records::readIdLists(_tileSessionsKey()); }

// Lays the sessions in memory over the saved ones, so saved sessions of documents not opened in
// this run survive. The drop comes after that overlay and so wins even if the document is still in
// memory.
void Repo::_saveSessions(const std::optional<QString>& drop) {
  IdListMap saved = _savedSessions();
  for (auto it = _state._media.sessionFiles.cbegin(); it != _state._media.sessionFiles.cend(); ++it)
    saved.set(it.key(), it.value());
  if (drop) saved.remove(*drop);
  media_records::writeIdLists(_tileSessionsKey(), saved);
}

sync_policy::RemovedMarks Repo::_removedMarks(const QString& id) {
  sync_policy::RemovedMarks marks;
  // A missing or unreadable property, or one that is not an object, gives no marks rather than an
  // error.
  const auto json = stored_json::parse(qen::noteProp(id, kRemovedProp));
  const stored_json::Object* members = json ? json->asObject() : nullptr;
  if (!members) return marks;
  for (const auto& [mediaId, value] : *members) {
    const double* at = value.asNumber();
    // Infinity and NaN have no whole-number value, so they are refused before the conversion. A
    // fraction is cut off: 1500.9 becomes 1500.
    if (at && std::isfinite(*at)) marks.set(mediaId, qint64(std::trunc(*at)));
  }
  return marks;
}

// ---- marks ----

void Repo::_markRemoved(const QString& id, const QList<QString>& ids) {
  if (isViewOnly(id) || isDemoDoc(id)) return;
  // No merged value means there is nothing to write, and neither the document nor the applied list
  // is touched.
  const auto merged = sync_policy::mergeRemovedMarks(_removedMarks(id), ids, Clock::nowMs());
  if (!merged) return;
  // The document's own time stays: housekeeping is not an edit of the user.
  qen::noteSetProp(id, kRemovedProp, marksJson(*merged), qen::docUpdatedMs(id));
  _touch(id, DocChange::media, false);
  // The marks just written count as applied here, so the next opening on this device does not
  // handle them as news from another one.
  _saveRemovedApplied(id, merged->keys());
}

void Repo::_applyRemovedMarks(const QString& id, const OrderedSet<QString>& files) {
  const sync_policy::RemovedMarks marks = _removedMarks(id);
  const IdListMap applied = _removedApplied();
  const OrderedSet<QString>* appliedHere = applied.find(id);
  // Both sides must be empty to stop here. With no marks left but an applied list still stored,
  // the run goes on so that the list is cleared as well.
  if (marks.isEmpty() && (!appliedHere || appliedHere->isEmpty())) return;
  const auto apply = sync_policy::removedMarksToApply(
      marks, appliedHere ? setOf(*appliedHere) : QSet<QString>(), setOf(files));
  // The applied list is replaced by the present marks, not extended, so marks that have left the
  // document drop out of it.
  _saveRemovedApplied(id, marks.keys());
  if (!apply.deleteIds.isEmpty()) {
    _queueMediaDeletes(apply.deleteIds, id, !isShareCovered(id));
    uncaught::launch(_drainMediaDeletes());
  }
  for (const QString& heal : apply.healIds) uncaught::launch(_healRemovedFile(heal, id));
}

// Both ids are taken by value because the coroutine outlives the loop variable and the reference
// its caller had.
QCoro::Task<> Repo::_healRemovedFile(QString mediaId, QString id) {
  // This has to come before the upload: uploadMedia returns at once for an id that is still in the
  // delete queue.
  _cancelMediaDeletes({mediaId});
  bool present = false;
  try {
    present = co_await MediaStore::contains(mediaId);
  } catch (const std::exception&) {
    co_return;
  }
  if (!present) co_return;
  // The old note that the file is on Drive is taken back first. If the upload then fails,
  // ensureMediaUploaded will not skip the file on the strength of that note.
  OrderedSet<QString> uploaded = _uploadedOk();
  if (uploaded.remove(mediaId)) media_records::writeIds(_uploadedMediaKey(), uploaded);
  co_await uploadMedia(mediaId, id);
}

// ---- sessions ----

bool Repo::_tracksSession(const QString& id) {
  return !isDemoDoc(id) && !isViewOnly(id) && qen::docExists(id);
}

bool Repo::isTileOpen(const QString& id) { return _state._media.sessionOpen.value(id) > 0; }

// Counts windows per document. Opening one drops a waiting commit, so closing and reopening within
// the three seconds continues the same session. The first window alone starts the fill.
void Repo::beginTileSession(const QString& id) {
  if (!_tracksSession(id)) return;
  const int count = ++_state._media.sessionOpen[id];
  _state._media.sessionCommit.erase(id);
  if (count == 1) uncaught::launch(_fillTileSession(id));
}

QCoro::Task<> Repo::_fillTileSession(QString id) {
  co_await Clock::delay(kSessionFillMs);
  // The window may have closed or the document vanished during the delay; then no session set is
  // made and endTileSession finds nothing to commit.
  if (!isTileOpen(id) || !qen::docExists(id)) co_return;
  const OrderedSet<QString> files = _refsOf(id).files();
  _applyRemovedMarks(id, files);
  // The set is a union of what memory holds, what an earlier unfinished session saved and what the
  // document references now. Files from a session that never reached its commit are therefore
  // still compared at the next one.
  OrderedSet<QString> seen = _state._media.sessionFiles.value(id);
  const IdListMap savedSessions = _savedSessions();
  if (const OrderedSet<QString>* saved = savedSessions.find(id)) {
    for (const QString& file : saved->values()) seen.insert(file);
  }
  for (const QString& file : files.values()) seen.insert(file);
  _state._media.sessionFiles.insert(id, seen);
  _saveSessions();
}

void Repo::endTileSession(const QString& id) {
  // An id without an open session reads as 0 and falls through to the removal, so a surplus call
  // does not drive the count below zero.
  const int count = _state._media.sessionOpen.value(id);
  if (count > 1) {
    _state._media.sessionOpen[id] = count - 1;
    return;
  }
  _state._media.sessionOpen.remove(id);
  if (!_state._media.sessionFiles.contains(id)) return;
  _state._media.sessionCommit.erase(id);
  const QString ns = _storeNs();
  // The moment of closing is kept, not the moment the timer fires. With a close at 10000 and the
  // commit at 13000, a journal entry from 11000 is left alone.
  const qint64 cutoff = Clock::nowMs();
  auto timer = std::make_unique<Timer>([id, ns, cutoff] {
    // The timer forgets itself, and its captures with it: copies first.
    const QString doc = id;
    const QString wasNs = ns;
    const qint64 cut = cutoff;
    _state._media.sessionCommit.erase(doc);
    // If the storage namespace changed while the timer ran, the commit is dropped, since it would
    // work on the stored sets of another namespace.
    if (_storeNs() == wasNs) uncaught::launch(_commitTileSession(doc, cut));
  });
  timer->start(kSessionCommitMs);
  _state._media.sessionCommit[id] = std::move(timer);
}

void Repo::_noteSessionFile(const QString& mediaId, const std::optional<QString>& owner) {
  if (!owner || !isTileOpen(*owner)) return;
  const auto it = _state._media.sessionFiles.find(*owner);
  // Before the fill there is no set to add to. Creating one here would let endTileSession commit a
  // session whose references were never read.
  if (it == _state._media.sessionFiles.end() || it->contains(mediaId)) return;
  it->insert(mediaId);
  _saveSessions();
}

// Takes the session set out of memory and storage, compares it with the present references and
// hands the difference to the marks and the delete queue. With seen files a, b, c and references
// a, c, the file b is gone. A document opened again in the meantime keeps its session untouched.
QCoro::Task<> Repo::_commitTileSession(QString id, std::optional<qint64> cutoff) {
  if (isTileOpen(id)) co_return;
  std::optional<OrderedSet<QString>> seen;
  const IdListMap savedSessions = _savedSessions();
  // The set in memory is preferred; the saved one serves sessions left over from an earlier run.
  if (const auto it = _state._media.sessionFiles.find(id); it != _state._media.sessionFiles.end()) {
    seen = *it;
    _state._media.sessionFiles.erase(it);
  } else if (const OrderedSet<QString>* saved = savedSessions.find(id)) {
    seen = *saved;
  }
  // The saved entry is dropped before the comparison, so a document that no longer exists does not
  // come back as a stale session.
  _saveSessions(id);
  if (!seen || !qen::docExists(id)) co_return;
  const OrderedSet<QString> files = _refsOf(id).files();
  _applyRemovedMarks(id, files);
  OrderedSet<QString> gone;
  for (const QString& file : seen->values()) {
    if (!files.contains(file)) gone.insert(file);
  }
  const qint64 cut = cutoff.value_or(Clock::nowMs());
  // Uploads can belong to the document without having reached its session set. The journal
  // supplies those noted up to the cutoff that the document does not reference.
  for (const auto& [mediaId, note] : _mediaJournal()) {
    if (note.owner == id && note.at <= cut && !files.contains(mediaId)) gone.insert(mediaId);
  }
  if (gone.isEmpty()) co_return;
  _markRemoved(id, gone.values());
  _queueMediaDeletes(gone.values(), id, false);
  uncaught::launch(_drainMediaDeletes());
}

// Picks up saved sessions that have neither an open window nor a waiting timer, such as those left
// when the program ended before the commit. They have no closing time, so _commitTileSession uses
// the present one.
void Repo::_commitStaleSessions() {
  for (const QString& id : _savedSessions().keys()) {
    if (!isTileOpen(id) && !_state._media.sessionCommit.contains(id))
      uncaught::launch(_commitTileSession(id, std::nullopt));
  }
}
