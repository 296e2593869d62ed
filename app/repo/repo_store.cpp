// The local store: what is stored where for the signed-in account, the load
// into the core at start-up, the saves after edits and when going away, the
// sync caches, fingerprints, the device client id and local purges.
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "base/app_dirs.h"
#include "base/doc_kinds.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/held_edits.h"
#include "repo/repo_calendar.h"
#include "repo/repo_internal.h"

namespace {

const QString kClientId = QStringLiteral("qen:clientId");
const QString kDrivePushFp = QStringLiteral("qen:drivePushFp");
const QString kDriveStamps = QStringLiteral("qen:driveStamps");
const QString kTombs = QStringLiteral("qen:tombs");
const QString kUntomb = QStringLiteral("qen:untomb");
const QString kShareMoveKeep = QStringLiteral("qen:shareMoveKeep");
const QString kTilePrefsSync = QStringLiteral("qen:tilePrefsSync");
const QString kCardPrefsSync = QStringLiteral("qen:cardPrefsSync");
const QString kGeminiApiKey = QStringLiteral("qen:geminiApiKey");
using doc_kinds::kSettingsEntry;

const QString kSettingsSaveFailing = QStringLiteral("Saving settings to this device is failing (");

std::optional<QString> settingsSaveErrorText(const std::optional<QString>& error) {
  if (!error) return std::nullopt;
  return kSettingsSaveFailing + uncaught::shownReason(*error) +
         QStringLiteral(") — your changes are held in memory and will retry.");
}

const QString kLocalSaveFailing = QStringLiteral("Saving to this device is failing (");

// The core's words for a dropped state that its file no longer holds (it crosses the bridge as text).
bool fileChangedOutside(const QString& message) {
  return message.startsWith(QStringLiteral("a document's file no longer holds it")) ||
         message.startsWith(QStringLiteral("a document's file can no longer be read"));
}

QString docNameOf(const QString& id) {
  QString title;
  try {
    title = Repo::docTitleOf(id).trimmed();
  } catch (const std::exception&) {
  }
  return title.isEmpty() ? doc_kinds::kUntitled : title;
}

QString fileChangedOutsideText(const QString& id) {
  return QStringLiteral("“") + docNameOf(id) +
         QStringLiteral(
             "” was changed on this device by another program, so Marrowleaf can no longer read or "
             "save it. Restart Marrowleaf to open it as it is now.");
}

QString settingsUnreadableText() {
  return QStringLiteral(
             "Some settings could not be read and were set back to their defaults. The settings file "
             "as it was is kept in ") +
         QDir::toNativeSeparators(app_dirs::supportDir()) + u'.';
}

// Client ids at or below 1 are taken by the core itself.
constexpr qint64 kClientIdBase = 1000;
constexpr quint32 kClientIdRange = 0x7FFFFFF0;

QStringList sortedIds(const DocBytesMap& docs) {
  QStringList ids = docs.keys();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The store refuses the empty id, so no stored document can have it.
const QString kProbeId;

// The core drops an update that it cannot read and keeps an empty document
// in its place: a new document that holds nothing after other bytes than
// the empty update's was not read, and must not be saved over its source.
// With the summary of exactly these bytes, the core reads the document in
// from it instead of decoding it. Gives whether it did.
// With keepTriggerRows, a task list decoded here keeps its trigger rows for the first reminder scan.
// With the path of a file that holds exactly these bytes, a summarised document is left in that file,
// for the core to read when it is first used.
bool importNew(const QString& id, const QByteArray& bytes, const QByteArray* summary = nullptr,
               bool keepTriggerRows = false, const QString& storedPath = {}) {
  const bool summarized = summary && (storedPath.isEmpty() ? qen::docImportSummarized(id, *summary, bytes)
                                                           : qen::docImportStored(id, *summary, storedPath));
  if (!summarized && keepTriggerRows) {
    Repo::_importKeepingTriggerRows(id, bytes);
  } else if (!summarized) {
    qen::docLoad(id, bytes);
  }
  // A document that knows any client holds structs, so its export is not
  // the empty update; only one that knows none is exported to tell.
  const auto stateVector = qen::docStateVector(id);
  if (stateVector && stateVector->size() > 1) return summarized;
  const auto held = qen::docExport(id);
  if (held && held->size() <= 2 && *held != bytes) {
    qen::docRemove(id);
    throw IoError(QStringLiteral("not a readable document"));
  }
  return summarized;
}

// Into a document the core already holds, unreadable bytes would vanish
// unseen: they are read first as a new document of their own.
void importStored(const QString& id, const QByteArray& bytes) {
  if (!qen::docExists(id)) {
    importNew(id, bytes);
    return;
  }
  importNew(kProbeId, bytes);
  qen::docRemove(kProbeId);
  qen::docLoad(id, bytes);
}

// The entry of a document's bytes as the load read them in (absent when the
// core cannot summarise them), whether they were read from the index, whether
// the core left them in their file, and whether they were read from the heads
// beside their file.
struct IndexedImport {
  std::optional<start_index::Entry> entry;
  bool taken = false;
  bool leftInFile = false;
  bool fromHeads = false;
};

// The entry of a document the load decoded, of bytes with this digest.
IndexedImport decodedEntry(const QString& id, const QByteArray& bytes, quint64 digest) {
  const auto summary = qen::docSummary(id);
  if (!summary) return {};
  return {start_index::Entry{bytes.size(), digest, *summary}, false};
}

// The index's entry of exactly the bytes of this size and digest; null when it has none.
const start_index::Entry* indexedEntry(const start_index::Entries& index, const QString& id, qint64 size,
                                       quint64 digest) {
  const auto found = index.constFind(id);
  return found != index.cend() && found->size == size && found->digest == digest ? &*found : nullptr;
}

// A document the load reads in as new: from its index entry when that entry
// is of these bytes and its summary reads as one, left in the file at
// storedPath when one is given.
IndexedImport importIndexed(const QString& id, const QByteArray& bytes, quint64 digest,
                            const start_index::Entries& index, const QString& storedPath) {
  const start_index::Entry* indexed = indexedEntry(index, id, bytes.size(), digest);
  if (importNew(id, bytes, indexed ? &indexed->summary : nullptr, true, storedPath))
    return {*indexed, true, !storedPath.isEmpty()};
  return decodedEntry(id, bytes, digest);
}

// What the load's workers made of the bytes of a document that the start-up index has no entry for: its
// entry, and for a task list that the core decoded for it the trigger rows of its scheduled tasks (one
// read from its structs alone has them read by the first reminder scan).
struct MadeEntry {
  start_index::Entry entry;
  std::optional<QString> triggerRows;
};

// The entry of a document's bytes; none for bytes the core cannot read here: the load decodes them on
// its own thread, which reports them and leaves their file as it is.
std::optional<MadeEntry> madeEntryOf(const QByteArray& bytes, quint64 digest, const QString& fields) {
  try {
    const QByteArray read = qen::docSummaryOf(fields, bytes);
    if (read.size() < 4) return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(read.constData());
    if (length >= quint32(read.size() - 4)) return std::nullopt;
    MadeEntry made{start_index::Entry{bytes.size(), digest, read.mid(4, length)}, std::nullopt};
    if (read.at(4 + length) != 0)
      made.triggerRows = Repo::_triggerRowsText(Repo::_scheduledTriggerRows(read.sliced(5 + length)));
    return made;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A document file as the load's workers read it: its bytes, in a buffer that the load made at the
// file's size on its own thread (so that its memory is reused there once the core holds the document,
// which memory freed in a worker's heap is not), their digest, and the entry made of them when the
// index has none: from the heads beside its file when they are of these bytes, else made from the
// bytes. The path is of the file that holds exactly these bytes, empty when none does.
struct ReadDoc {
  QString id;
  QString path;
  QString headsPath;
  QByteArray bytes;
  bool read = false;
  quint64 digest = 0;
  std::optional<start_index::Entry> kept;
  std::optional<MadeEntry> made;
};

// What the workers need to know of which documents get an entry there: the start-up index, the
// documents the load decodes itself, the fields a task list's trigger rows are read from, and the
// key that marks the heads beside the files.
struct EntryPlan {
  start_index::Entries index;
  QSet<QString> decodedInLoad;
  QString fields;
  QByteArray key;
};

// The entry that the heads beside a document's file keep, when it is of exactly the bytes read.
std::optional<start_index::Entry> keptEntryOf(const ReadDoc& doc, const QByteArray& key) {
  const auto file = file_io::readAll(doc.headsPath);
  if (!file) return std::nullopt;
  auto entry = start_index::entryOfHeads(*file, doc.id, key);
  if (!entry || entry->size != doc.bytes.size() || entry->digest != doc.digest) return std::nullopt;
  return entry;
}

// Reads one document of a batch on a load worker; false for a file that cannot be read, which the
// load passes over, as the store's load passes it over.
bool readDoc(ReadDoc& doc, const EntryPlan& plan) {
  if (!doc.read && !file_io::readInto(doc.path, doc.bytes)) {
    // Changed since it was listed: read as it is now.
    auto now = file_io::readAll(doc.path);
    if (!now) return false;
    doc.bytes = std::move(*now);
  }
  doc.digest = start_index::digestOf(doc.bytes);
  if (indexedEntry(plan.index, doc.id, doc.bytes.size(), doc.digest) || plan.decodedInLoad.contains(doc.id))
    return true;
  doc.kept = keptEntryOf(doc, plan.key);
  if (!doc.kept) doc.made = madeEntryOf(doc.bytes, doc.digest, plan.fields);
  return true;
}

// The shares of `count` items that the threads of a pool read, each taking the next item not yet taken,
// so that none waits on another's share of larger files; `read(at)` reads one item, on one thread alone.
// Every share is to be awaited.
std::vector<QCoro::Task<bool>> readOnWorkers(QThreadPool& pool, qsizetype count,
                                             const std::function<void(qsizetype)>& read) {
  const int workers = pool.maxThreadCount();
  auto next = std::make_shared<std::atomic<qsizetype>>(0);
  std::vector<QCoro::Task<bool>> shares;
  for (qsizetype worker = 0; worker < std::min(qsizetype(std::max(workers, 1)), count); ++worker) {
    shares.push_back(off_thread::run(
        [next, count, read] {
          for (qsizetype at = (*next)++; at < count; at = (*next)++) read(at);
          return true;
        },
        pool));
  }
  return shares;
}

// A batch that the load's workers read together.
struct SharedBatch {
  QList<ReadDoc> docs;
  QList<bool> readable;
};

// The next files from `next` on, up to kLoadBatchBytes of them, with their buffers made here.
QList<ReadDoc> takeBatch(QList<IdbStorage::DocFile>& files, qsizetype& next, IdbStorage& store) {
  QList<ReadDoc> batch;
  qint64 bytes = 0;
  while (next < files.size() && (batch.isEmpty() || bytes < Repo::kLoadBatchBytes)) {
    IdbStorage::DocFile& file = files[next++];
    ReadDoc doc;
    doc.id = file.id;
    doc.headsPath = store.docHeadsPath(file.id);
    doc.read = file.bytes.has_value();
    if (doc.read) {
      doc.bytes = std::move(*file.bytes);
      file.bytes.reset();
    } else {
      doc.path = file.path;
      doc.bytes = QByteArray(file.size, Qt::Uninitialized);
    }
    bytes += doc.bytes.size();
    batch.append(std::move(doc));
  }
  return batch;
}

bool byId(const ReadDoc& a, const ReadDoc& b) { return a.id < b.id; }

// A batch read on the load's workers, in the order of its ids.
QCoro::Task<QList<ReadDoc>> readBatch(QList<ReadDoc> docs, EntryPlan plan) {
  auto batch = std::make_shared<SharedBatch>();
  batch->readable = QList<bool>(docs.size(), false);
  batch->docs = std::move(docs);
  std::vector<QCoro::Task<bool>> shares =
      readOnWorkers(off_thread::loadPool(), batch->docs.size(),
                    [batch, plan](qsizetype at) { batch->readable[at] = readDoc(batch->docs[at], plan); });
  for (auto& share : shares) co_await std::move(share);
  QList<ReadDoc> read;
  read.reserve(batch->docs.size());
  for (qsizetype at = 0; at < batch->docs.size(); ++at) {
    if (batch->readable[at]) read.append(std::move(batch->docs[at]));
  }
  std::sort(read.begin(), read.end(), byId);
  co_return read;
}

// An entry a load worker made, its summary copied on this thread: what the session keeps stays out of
// the workers' malloc arenas, which go back to the system whole once the load is done.
start_index::Entry entryMadeHere(const start_index::Entry& made) {
  return {made.size, made.digest, QByteArray(made.summary.constData(), made.summary.size())};
}

// A document the load reads in as new from the entry the heads beside its file keep.
IndexedImport importKept(const QString& id, const QByteArray& bytes, const start_index::Entry& kept,
                         const QString& storedPath) {
  if (!importNew(id, bytes, &kept.summary, true, storedPath)) return decodedEntry(id, bytes, kept.digest);
  return {entryMadeHere(kept), false, !storedPath.isEmpty(), true};
}

// A document the load reads in as new from the entry its workers made: the trigger rows they read of a
// task list are kept for the first reminder scan, as a decode in the load keeps them.
IndexedImport importMade(const QString& id, const QByteArray& bytes, const MadeEntry& made,
                         const QString& storedPath) {
  if (!importNew(id, bytes, &made.entry.summary, true, storedPath))
    return decodedEntry(id, bytes, made.entry.digest);
  if (made.triggerRows)
    Repo::_keepTriggerRows(id, QString(made.triggerRows->constData(), made.triggerRows->size()));
  return {entryMadeHere(made.entry), false, !storedPath.isEmpty()};
}

// What the load's workers freed stays in their malloc arenas (glibc keeps one for each thread), where the
// UI thread never reuses it: once the load is done, its pages go back to the system, on a pool thread
// (some 10 ms at 10,000 documents), so that the first tiles do not wait for it.
void releaseLoadHeaps() {
#if defined(__GLIBC__)
  QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

// Longest stretch that the keeping of the lists' rows read after the load holds the UI thread.
constexpr qint64 kListRowsSliceMs = 4;

// The task lists whose rows are read after the load, and the rows read of each: the text
// the record writes of its open tasks with a deadline, none where the file no longer holds the bytes the
// load read or they do not read as a task list.
struct ListRows {
  QList<Repo::ListToRead> lists;
  QList<std::optional<QString>> rows;
  QString fields;
};

std::optional<QString> rowsOfFile(const Repo::ListToRead& list, const QString& fields) {
  const auto bytes = file_io::readAll(list.path);
  if (!bytes || start_index::digestOf(*bytes) != list.loaded.digest) return std::nullopt;
  try {
    const auto packed = qen::docTaskRowsOf(fields, *bytes);
    if (!packed) return std::nullopt;
    return Repo::_triggerRowsText(Repo::_scheduledTriggerRows(*packed));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Keeps the rows read of a list for the scan, copied onto this thread, unless a scan recorded the list's
// rows meanwhile. A list still as it was loaded whose file gave none is told of; the scan reads it in the
// core.
void keepListRows(const Repo::ListToRead& list, const std::optional<QString>& rows) {
  if (Repo::_state._listTriggers.contains(list.id)) return;
  if (!rows) {
    if (qen::docChangeStamp(list.id) == list.loaded.stamp)
      qWarning().noquote()
          << "trigger rows of " + list.id +
                 " not read from its file, which no longer reads as the list loaded from it; "
                 "the reminder scan reads the list itself";
    return;
  }
  Repo::_state._importedTriggerRows.insert(list.id,
                                           {list.loaded.stamp, QString(rows->constData(), rows->size())});
  ++Repo::_state._triggerListsReadBehind;
}

// Reads the lists' rows on the pool of idle priority, so that the UI thread and the covers keep the cores.
QCoro::Task<> readListRows(QList<Repo::ListToRead> lists, std::shared_ptr<const bool> turn) {
  auto read = std::make_shared<ListRows>();
  read->rows = QList<std::optional<QString>>(lists.size());
  read->lists = std::move(lists);
  read->fields = Repo::_triggerFieldNames();
  std::vector<QCoro::Task<bool>> shares =
      readOnWorkers(off_thread::idlePool(), read->lists.size(),
                    [read](qsizetype at) { read->rows[at] = rowsOfFile(read->lists[at], read->fields); });
  for (auto& share : shares) co_await std::move(share);
  // Copied in slices: the rows of thousands of lists are some megabytes.
  Stopwatch slice;
  for (qsizetype at = 0; at < read->lists.size(); ++at) {
    co_await giveWayAfter(slice, kListRowsSliceMs);
    if (Repo::_state._listRowsTurn != turn) co_return;
    keepListRows(read->lists[at], read->rows[at]);
  }
  releaseLoadHeaps();
}

QCoro::Task<bool> doneWrite() { co_return true; }

QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

OrderedSet<QString> keySet(const storage_io::TextMap& map) {
  OrderedSet<QString> out;
  for (const auto& [key, value] : map) out.insert(key);
  return out;
}

using CachePairs = QList<std::pair<QString, QString>>;

// The sync caches as _saveSyncCaches found them: plain lists, cheap to copy.
struct SyncCacheCopy {
  QString ns;
  CachePairs pushFp;
  CachePairs stamps;
  QStringList tombs;
  QStringList untomb;
};

struct SyncCacheTexts {
  QString ns;
  QString pushFp;
  QString stamps;
  QString tombs;
  QString untomb;
};

CachePairs pairsOf(const storage_io::TextMap& map) {
  CachePairs out;
  out.reserve(map.size());
  for (const auto& item : map) out.append(item);
  return out;
}

CachePairs flagPairs(const QStringList& ids) {
  CachePairs out;
  out.reserve(ids.size());
  for (const QString& id : ids) out.emplaceBack(id, QStringLiteral("1"));
  return out;
}

SyncCacheCopy copySyncCaches() {
  return SyncCacheCopy{Repo::_state._syncCachesNs, pairsOf(Repo::_state._lastPushFp),
                       pairsOf(Repo::_state._remoteMod), Repo::_state._tombs.values(),
                       Repo::_state._untomb.values()};
}

SyncCacheTexts textsOf(const SyncCacheCopy& copy) {
  return SyncCacheTexts{
      copy.ns, storage_io::syncCacheText(copy.pushFp), storage_io::syncCacheText(copy.stamps),
      storage_io::syncCacheText(flagPairs(copy.tombs)), storage_io::syncCacheText(flagPairs(copy.untomb))};
}

void storeSyncCacheTexts(const SyncCacheTexts& texts) {
  storage_io::saveSyncCacheText(kDrivePushFp, texts.ns, texts.pushFp);
  storage_io::saveSyncCacheText(kDriveStamps, texts.ns, texts.stamps);
  storage_io::saveSyncCacheText(kTombs, texts.ns, texts.tombs);
  storage_io::saveSyncCacheText(kUntomb, texts.ns, texts.untomb);
}

// Reads a synced overlay file's state: its Drive stamp and dirty flag.
void loadPrefsSync(const QString& baseKey, const QString& ns, QString& mod, bool& dirty) {
  const auto state = storage_io::loadSyncCacheMap(baseKey, ns);
  const QString* stamp = state.find(QStringLiteral("mod"));
  mod = stamp ? *stamp : QString();
  const QString* flag = state.find(QStringLiteral("dirty"));
  dirty = flag && *flag == QStringLiteral("1");
}

void savePrefsSync(const QString& baseKey, const QString& ns, const QString& mod, bool dirty) {
  storage_io::TextMap state;
  state.set(QStringLiteral("mod"), mod);
  if (dirty) state.set(QStringLiteral("dirty"), QStringLiteral("1"));
  storage_io::saveSyncCacheMap(baseKey, ns, state);
}

// Blanks the legacy value "g" of the settings entry, so that the blank also
// replaces the synced copy.
void blankLegacySettingsValue() {
  const stored_json::Object* entry = Repo::_state._tileOv.find(kSettingsEntry);
  const stored_json::Value* g = entry ? stored_json::memberOf(*entry, QStringLiteral("g")) : nullptr;
  const QString* text = g ? g->asString() : nullptr;
  const bool blank = !g || g->isNull() || (text && text->trimmed().isEmpty());
  if (blank) return;
  stored_json::Object changed = *entry;
  stored_json::setMember(changed, QStringLiteral("g"), stored_json::Value(QString()));
  stored_json::setMember(changed, QStringLiteral("gT"), stored_json::Value(repo::nowMs()));
  Repo::_state._tileOv.set(kSettingsEntry, std::move(changed));
  Repo::_saveTileOv();
  Repo::_state._tilePrefsDirty = true;
  Repo::_saveTilePrefsSync();
}

// Moves the sort modes of older versions into the overlay with the stamp 1,
// so that any synced value wins over them.
void moveLegacySortModes() {
  for (const auto& [folder, mode] : storage_io::loadAllSortModes()) {
    const QString key = folder.value_or(kSettingsEntry);
    const stored_json::Object* found = Repo::_state._tileOv.find(key);
    stored_json::Object entry = found ? *found : stored_json::Object{};
    if (stored_json::memberOf(entry, QStringLiteral("s"))) continue;
    stored_json::setMember(entry, QStringLiteral("s"), stored_json::Value(mode));
    stored_json::setMember(entry, QStringLiteral("sT"), stored_json::Value(1.0));
    Repo::_state._tileOv.set(key, std::move(entry));
    Repo::_state._tilePrefsDirty = true;
  }
  if (!Repo::_state._tilePrefsDirty) return;
  Repo::_saveTileOv();
  Repo::_saveTilePrefsSync();
}

std::optional<qint64> storedClientId() {
  const auto text = KV::get(kClientId);
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 id = text->toLongLong(&ok);
  if (!ok || id <= 1) return std::nullopt;
  return id;
}

}  // namespace

QString Repo::_storeNs() { return storage_io::storeNamespace(storage_io::loadStoreOwner()); }

void Repo::_showSettingsUnreadable() {
  if (KV::takeUnreadableNotice() && !storageError.value()) storageError.set(settingsUnreadableText());
}

void Repo::_showSettingsSaveError(const std::optional<QString>& error) {
  if (_state._localSaveFailing) return;
  if (error) {
    storageError.set(settingsSaveErrorText(error));
    return;
  }
  const auto& shown = storageError.value();
  if (shown && shown->startsWith(kSettingsSaveFailing)) storageError.set(std::nullopt);
}

std::shared_ptr<IdbStorage> Repo::_docStore() {
  if (!_state._store) _state._store = storage_io::createStorage(_storeNs());
  return _state._store;
}

// ---- saving ----

QCoro::Task<bool> Repo::_writeDoc(QString id, std::shared_ptr<IdbStorage> store, DocWrite how) {
  auto writeInTurn = [](SharedTask<bool> previous, QString id, std::shared_ptr<IdbStorage> store,
                        DocWrite how) -> QCoro::Task<bool> {
    try {
      co_await previous;
    } catch (...) {
    }
    // Exported only now, so a later write never carries an older state.
    if (how != DocWrite::whole && co_await _appendDocLog(id, store, how == DocWrite::loggedDuringInput))
      co_return true;
    const auto bytes = qen::docExport(id);
    if (!bytes) co_return false;
    const QString stamp = qen::docChangeStamp(id);
    const auto summary = qen::docSummary(id);
    const QByteArray stateVector = qen::docStateVector(id).value_or(QByteArray());
    co_await store->putDoc(id, *bytes);
    _noteStored(*store, id, *bytes, summary);
    _noteWrittenWhole(id, store, stateVector, bytes->size());
    // The file holds the document as exported: unless it changed since, the core may drop its state.
    if (const auto path = store->plainDocPath(id)) qen::docKeepStored(id, *path, stamp);
    co_return true;
  };
  const auto previous = _state._docWrites.find(id);
  const SharedTask<bool> mine(
      writeInTurn(previous == _state._docWrites.end() ? SharedTask<bool>(doneWrite()) : *previous, id,
                  std::move(store), how));
  _state._docWrites.insert(id, mine);
  auto forget = [&] {
    if (const auto last = _state._docWrites.find(id); last != _state._docWrites.end() && last->isDone())
      _state._docWrites.erase(last);
  };
  try {
    const bool written = co_await mine;
    forget();
    co_return written;
  } catch (...) {
    forget();
    throw;
  }
}

QCoro::Task<> Repo::flush() { co_await _flushDirty(false); }

QCoro::Task<> Repo::_flushDirty(bool duringInput) {
  QStringList ids(_state._dirty.begin(), _state._dirty.end());
  std::sort(ids.begin(), ids.end());
  _state._dirty.clear();
  bool failed = false;
  for (const QString& id : ids) {
    if (_state._fileChangedOutside.contains(id)) continue;
    try {
      co_await _writeDoc(id, _docStore(), duringInput ? DocWrite::loggedDuringInput : DocWrite::logged);
    } catch (const std::exception& error) {
      const QString text = uncaught::errorText(error);
      qWarning().noquote() << "local save failed for " + id + ": " + text;
      // Each try would fail alike, and nothing unsaved is held for it: said once, not retried.
      if (fileChangedOutside(text)) {
        _state._fileChangedOutside.insert(id);
        storageError.set(fileChangedOutsideText(id));
        continue;
      }
      _state._dirty.insert(id);
      storageError.set(kLocalSaveFailing + uncaught::shownReason(text) +
                       QStringLiteral(") — your edits are held in memory and will retry, but don't close "
                                      "Marrowleaf yet."));
      failed = true;
    }
  }
  _state._localSaveFailing = failed;
  // A clean pass takes down its own banner only.
  const std::optional<QString>& shown = storageError.value();
  if (!failed && shown && shown->startsWith(kLocalSaveFailing))
    storageError.set(settingsSaveErrorText(KV::saveError.value()));
}

void Repo::flushSync() {
  // No write of an older state may land after these, nor run on while the
  // process ends.
  file_io::waitForWrites();
  if (!ready.value()) return;
  writeHeldEdits.notify();
  const auto store = _docStore();
  // The logged documents are written whole too, and their logs emptied.
  QSet<QString> ids = _state._dirty;
  for (const QString& id : _loggedDocs()) ids.insert(id);
  for (const QString& id : std::as_const(ids)) {
    if (_state._fileChangedOutside.contains(id)) continue;
    try {
      const auto bytes = qen::docExport(id);
      if (!bytes) continue;
      const QString stamp = qen::docChangeStamp(id);
      const auto summary = qen::docSummary(id);
      const QByteArray stateVector = qen::docStateVector(id).value_or(QByteArray());
      if (!store->putDocUnload(id, *bytes)) continue;
      _noteStored(*store, id, *bytes, summary);
      _noteWrittenWhole(id, store, stateVector, bytes->size(), true);
      if (const auto path = store->plainDocPath(id)) qen::docKeepStored(id, *path, stamp);
    } catch (const std::exception& error) {
      qWarning().noquote() << "going-away save failed for " + id + ": " + uncaught::errorText(error);
    }
  }
  _state._dirty.clear();
  if (_state._docLogPauseTimer) _state._docLogPauseTimer->stop();
  _settleStartIndex();
  // The settings copies, the sync caches and every other pending setting
  // reach the disk before the process may end.
  _settleSyncCaches();
  KV::flushNow();
}

// ---- loading ----

QCoro::Task<> Repo::_loadNamespace() {
  if (_storeNs().isEmpty()) {
    co_await _loadAll();
    co_return;
  }
  // The account's own files go into the core first, so that an anonymous
  // copy of the same document merges into them instead of replacing them.
  co_await _loadAll();
  const auto anonymous = storage_io::createStorage();
  const auto target = _docStore();
  // An anonymous store that cannot be read stays as it is for a later
  // start; the account's own documents are loaded already.
  try {
    co_await _mergeStoreInto(anonymous, target);
    co_await _mergeStoreInto(std::shared_ptr<Storage>(anonymous, &anonymous->settingsCopy()), target);
  } catch (const std::exception& error) {
    qWarning().noquote() << "anonymous store merge failed: " + uncaught::errorText(error);
  }
}

QCoro::Task<> Repo::_mergeStoreInto(std::shared_ptr<Storage> source, std::shared_ptr<IdbStorage> target) {
  DocBytesMap docs = co_await source->loadAll();
  // A file store's documents come with their logs.
  const auto files = std::dynamic_pointer_cast<IdbStorage>(source);
  const DocBytesMap logs = files ? files->loadDocLogs(sortedIds(docs)) : DocBytesMap();
  for (const QString& id : sortedIds(docs)) {
    // Each document's bytes go once the core has read them.
    const QByteArray bytes = docs.take(id);
    try {
      if (_state._tombs.contains(id)) {
        co_await source->deleteDoc(id);
        continue;
      }
      importStored(id, bytes);
      const auto log = logs.constFind(id);
      if (log != logs.cend()) _applyDocLog(id, files, bytes.size(), &*log, false);
      if (!co_await _writeDoc(id, target))
        throw IoError(QStringLiteral("the core did not take the document"));
      co_await source->deleteDoc(id);
    } catch (const std::exception& error) {
      qWarning().noquote() << "doc migration failed for " + id + ": " + uncaught::errorText(error);
    }
  }
}

QCoro::Task<> Repo::_loadAll() {
  const auto store = _docStore();
  qen::docSetHeldBudget(double(kHeldStatesBytes));
  QList<IdbStorage::DocFile> files = store->docFiles();
  QStringList ids;
  for (const IdbStorage::DocFile& file : files) ids.append(file.id);
  const DocBytesMap logs = store->loadDocLogs(ids);
  // Documents the core holds already, and those deleted, are decoded in the load.
  EntryPlan plan{_readStartIndex(*store), {}, _triggerFieldNames(), _startIndexKey()};
  const QSet<QString> withHeads = store->docsWithHeads(ids);
  for (const QString& id : ids) {
    if (_state._tombs.contains(id) || qen::docExists(id)) plan.decodedInLoad.insert(id);
  }
  const start_index::Entries& index = plan.index;
  start_index::Entries loaded;
  int taken = 0;
  int fromHeads = 0;
  _state._importedTriggerRows.clear();
  _state._listsToRead.clear();
  _state._listRowsTurn.reset();
  // The documents that their file alone holds, by id.
  QHash<QString, QString> aloneInFile;
  qsizetype next = 0;
  // Two batches on the workers while the one before goes into the core, so that the workers go on
  // to the next as the last documents of one are read.
  std::deque<QCoro::Task<QList<ReadDoc>>> reading;
  const auto readNext = [&] {
    if (next < files.size()) reading.push_back(readBatch(takeBatch(files, next, *store), plan));
  };
  readNext();
  readNext();
  while (!reading.empty()) {
    QList<ReadDoc> batch = co_await std::move(reading.front());
    reading.pop_front();
    readNext();
    for (ReadDoc& doc : batch) {
      const QString& id = doc.id;
      // Each document's bytes go once the core has read them: the store's
      // bytes and the core's documents are never all held at once.
      const QByteArray bytes = std::move(doc.bytes);
      if (_state._tombs.contains(id)) {
        if (!_shareClient->infoFor(id)) {
          ignoringFailure(store->deleteDoc(id));
          continue;
        }
        _state._tombs.remove(id);
        _state._untomb.insert(id);
        _saveSyncCaches();
      }
      try {
        const auto log = logs.constFind(id);
        const QByteArray* logged = log == logs.cend() ? nullptr : &*log;
        if (qen::docExists(id)) {
          importStored(id, bytes);
          _applyDocLog(id, store, bytes.size(), logged, false);
          continue;
        }
        // A file that alone holds the document keeps it: the core reads it from there when it is used.
        const QString storedPath = logged ? QString() : doc.path;
        // Each made entry goes once the core has it, as the bytes go.
        const IndexedImport imported = doc.made   ? importMade(id, bytes, *doc.made, storedPath)
                                       : doc.kept ? importKept(id, bytes, *doc.kept, storedPath)
                                                  : importIndexed(id, bytes, doc.digest, index, storedPath);
        doc.made.reset();
        doc.kept.reset();
        taken += imported.taken ? 1 : 0;
        fromHeads += imported.fromHeads ? 1 : 0;
        // The heads go beside every file that lacks them or whose heads were not of its bytes.
        if (imported.entry && !imported.fromHeads && !(imported.taken && withHeads.contains(id)))
          _keepDocHeads(id, *imported.entry);
        // An entry the index lacked goes to its log as it is made, so that a
        // start cut short leaves it to the next one.
        if (imported.entry) loaded.insert(id, *imported.entry);
        if (imported.entry && !storedPath.isEmpty()) aloneInFile.insert(id, storedPath);
        if (imported.entry && !imported.taken) {
          _logStartIndex(id, &*imported.entry);
        } else if (!imported.entry && index.contains(id)) {
          _logStartIndex(id, nullptr);
        }
        _handStartIndexLog(*store, kStartIndexLogBatch);
        // The index describes the file alone; the log's records follow it.
        _applyDocLog(id, store, bytes.size(), logged, true);
        // The file alone holds the document: the core may drop its state and read it from there.
        if (!storedPath.isEmpty() && !imported.leftInFile)
          qen::docKeepStored(id, storedPath, qen::docChangeStamp(id));
      } catch (const std::exception& error) {
        qWarning().noquote() << "doc import failed for " + id + ": " + uncaught::errorText(error);
      }
    }
  }
  _handStartIndexLog(*store);
  releaseLoadHeaps();
  _state._startIndexTaken = taken;
  _state._startHeadsTaken = fromHeads;
  _adoptStartIndex(std::move(loaded), index);
  _noteListsLoaded();
  _noteListsToRead(aloneInFile);
  co_await _mergeStoreInto(std::shared_ptr<Storage>(store, &store->settingsCopy()), store);

  QSet<QString> shells;
  for (const QString& id : qen::listDocIds()) {
    if (!qen::docKind(id) && _shareClient->infoFor(id)) shells.insert(id);
  }
  _notePreparingShells(shells);
}

void Repo::_noteListsToRead(const QHash<QString, QString>& files) {
  for (auto it = _state._listsLoaded.cbegin(); it != _state._listsLoaded.cend(); ++it) {
    const auto file = files.constFind(it.key());
    if (file == files.cend() || _state._listTriggers.contains(it.key()) ||
        _state._importedTriggerRows.contains(it.key()))
      continue;
    _state._listsToRead.append(ListToRead{it.key(), *file, *it});
  }
}

SharedTask<> Repo::_listRowsRead() {
  if (_state._listsToRead.isEmpty()) return _state._listRowsTask;
  auto turn = std::make_shared<const bool>(true);
  _state._listRowsTurn = turn;
  _state._listRowsTask = SharedTask<>(readListRows(std::exchange(_state._listsToRead, {}), std::move(turn)));
  return _state._listRowsTask;
}

bool Repo::_listRowsReading() { return !_state._listRowsTask.isDone(); }

// ---- sync caches and overlays ----

void Repo::_loadSyncCaches() {
  _settleSyncCaches();
  const QString ns = _storeNs();
  _state._tileOv = storage_io::loadTileOverrides(ns);
  loadPrefsSync(kTilePrefsSync, ns, _state._tilePrefsMod, _state._tilePrefsDirty);
  _state._cardOv = storage_io::loadCardOverrides(ns);
  loadPrefsSync(kCardPrefsSync, ns, _state._cardPrefsMod, _state._cardPrefsDirty);
  KV::remove(kGeminiApiKey);
  blankLegacySettingsValue();
  moveLegacySortModes();

  _state._lastPushFp = storage_io::loadSyncCacheMap(kDrivePushFp, ns);
  _state._shareMoveKeep = keySet(storage_io::loadSyncCacheMap(kShareMoveKeep, ns));
  _state._mergePending = storage_io::loadSyncCacheMap(Repo::kMergePendingKey, ns);
  _state._backupPrefs = storage_io::loadSyncCacheMap(Repo::kBackupPrefsKey, ns);
  _state._untomb = keySet(storage_io::loadSyncCacheMap(kUntomb, ns));
  _state._tombs.clear();
  for (const auto& [id, flag] : storage_io::loadSyncCacheMap(kTombs, ns)) {
    if (!_state._untomb.contains(id)) _state._tombs.insert(id);
  }
  _state._remoteMod = storage_io::loadSyncCacheMap(kDriveStamps, ns);

  _shareClient->load(ns);
  for (const QString& id : _state._tombs.values()) {
    if (!_shareClient->infoFor(id)) continue;
    _state._tombs.remove(id);
    _state._untomb.insert(id);
  }
  _shareClient->bindNamespace(ns);
}

void Repo::_saveSyncCaches() {
  _state._syncCachesNs = _storeNs();
  _state._syncCachesDirty = true;
  if (_state._syncCachesTurn) return;
  auto turn = std::make_shared<const bool>(true);
  _state._syncCachesTurn = turn;
  _state._syncCachesWrite = SharedTask<>(_writeSyncCaches(std::move(turn)));
}

QCoro::Task<> Repo::_writeSyncCaches(std::shared_ptr<const bool> turn) {
  // Changes made while a copy is on the pool are copied again after it.
  while (_state._syncCachesTurn == turn && _state._syncCachesDirty) {
    _state._syncCachesDirty = false;
    auto work = [copy = copySyncCaches()] { return textsOf(copy); };
    const SyncCacheTexts texts = co_await off_thread::run(std::move(work));
    // Settled or reset meanwhile: what is stored is at least this new.
    if (_state._syncCachesTurn != turn) co_return;
    storeSyncCacheTexts(texts);
  }
  if (_state._syncCachesTurn == turn) _state._syncCachesTurn.reset();
}

void Repo::_settleSyncCaches() {
  if (!_state._syncCachesDirty && !_state._syncCachesTurn) return;
  storeSyncCacheTexts(textsOf(copySyncCaches()));
  _state._syncCachesDirty = false;
  _state._syncCachesTurn.reset();
}

void Repo::_saveTileOv() { storage_io::saveTileOverrides(_storeNs(), _state._tileOv); }

void Repo::_saveCardOv() { storage_io::saveCardOverrides(_storeNs(), _state._cardOv); }

void Repo::_saveTilePrefsSync() {
  savePrefsSync(kTilePrefsSync, _storeNs(), _state._tilePrefsMod, _state._tilePrefsDirty);
}

void Repo::_saveCardPrefsSync() {
  savePrefsSync(kCardPrefsSync, _storeNs(), _state._cardPrefsMod, _state._cardPrefsDirty);
}

// ---- fingerprints and the device client id ----

QString Repo::_fingerprint(const QByteArray& bytes) {
  quint32 h1 = 0x811C9DC5;
  quint32 h2 = 0xCBF29CE4;
  for (const char byte : bytes) {
    h1 = (h1 ^ quint8(byte)) * 16777619u;
    h2 = (h2 ^ quint8(byte)) * 0x8002A3u;
  }
  return QString::number(bytes.size()) + u':' + QString::number(h1, 16) + u':' + QString::number(h2, 16);
}

qint64 Repo::_deviceClientId() {
  if (const auto stored = storedClientId()) return *stored;
  const qint64 id = kClientIdBase + qint64(QRandomGenerator::system()->bounded(kClientIdRange));
  KV::set(kClientId, QString::number(id));
  return id;
}

// ---- purges ----

QCoro::Task<> Repo::_purgeDocLocalOnly(QString id) {
  _shareClient->dropAckFloor(id);
  if (qen::docExists(id)) qen::docRemove(id);
  _state._dirty.remove(id);
  _state._docLogs.remove(id);
  _state._remoteDirty.remove(id);
  _state._remoteMod.remove(id);
  _state._lastPushFp.remove(id);
  if (pendingRemoteIds.contains(id)) {
    QSet<QString> pending = pendingRemoteIds;
    pending.remove(id);
    pendingRemoteIds = std::move(pending);
  }
  _shellResolved(id);
  if (onDocPurged) onDocPurged(id);
  // A write still on its way would bring the file back after the deletion.
  if (const auto pending = _state._docWrites.find(id); pending != _state._docWrites.end()) {
    const SharedTask<bool> write = *pending;
    try {
      co_await write;
    } catch (...) {
    }
  }
  const auto store = _docStore();
  co_await store->deleteDoc(id);
}

QCoro::Task<> Repo::_purgeLocal(QString id) {
  const auto info = _shareClient->infoFor(id);
  if (info && info->docId == id) _endShare(*info);  // runs on while the purge goes on
  co_await _purgeDocLocalOnly(id);
}
