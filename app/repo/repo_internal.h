#pragma once
// What the repository's own sources and the tests use besides repo/repo.h: the
// helpers behind the operations, the services of other subsystems and the
// repository's state.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/debounce.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "drive/drive_storage.h"
#include "platform/storage_io.h"
#include "repo/content_reads.h"
#include "repo/media_refs.h"
#include "repo/media_state.h"
#include "repo/repo.h"
#include "repo/repo_services.h"
#include "repo/repo_sync_engine.h"
#include "repo/start_index.h"
#include "repo/stroke_cache.h"
#include "repo/sync_policy_media.h"
#include "repo/tiles_shown.h"

namespace Repo {
// ---- services of other subsystems (never null) ----
inline std::shared_ptr<SyncService> _syncEngine = std::make_shared<DriveSyncEngine>();
// The program shares live; a test reset leaves sharing out unless the test installs it.
inline std::shared_ptr<ShareService> _shareClient = std::make_shared<LiveShareClient>();
inline std::shared_ptr<MediaService> _mediaPipeline = std::make_shared<RepoMediaPipeline>();

// ---- local store (repo_store.cpp) ----
QCoro::Task<> _loadNamespace();
QCoro::Task<> _loadAll();
// How many bytes of the stored states of documents that their files hold the core keeps in memory,
// those used last (the tiles in and near the view, the documents open or just closed); the others
// are read from their files again when next used.
inline constexpr qint64 kHeldStatesBytes = qint64(32) << 20;
// The load reads the store's files in batches of about this many bytes, the next two on the load's
// workers while the one before goes into the core.
inline constexpr qint64 kLoadBatchBytes = qint64(8) << 20;
QCoro::Task<> _mergeStoreInto(std::shared_ptr<Storage> source, std::shared_ptr<IdbStorage> target);

// ---- the start-up index (repo_start_index.cpp) ----
// How long the index waits after a change before it is written, so that a
// run of saves writes it once.
inline constexpr qint64 kStartIndexDelayMs = 2000;
// The key that marks this installation's index files, made on first use.
QByteArray _startIndexKey();
// The index of the store as its file and log hold it; empty when they hold none.
start_index::Entries _readStartIndex(IdbStorage& store);
// Adds the record of id's entry (its removal when null) to the log's records
// not yet handed to the writer.
void _logStartIndex(const QString& id, const start_index::Entry* entry);
// Hands the writer those records once there are atLeast of them.
inline constexpr int kStartIndexLogBatch = 16;
void _handStartIndexLog(IdbStorage& store, int atLeast = 1);
// Begins a new log after the index file was handed to the writer.
void _restartStartIndexLog(IdbStorage& store, const QByteArray& file);
// The store now holds these bytes of the document, which the core summarised
// (absent: it could not) when they were exported.
void _noteStored(const IdbStorage& store, const QString& id, const QByteArray& bytes,
                 const std::optional<QByteArray>& summary);
// Keeps the entry of the document's stored bytes beside its file, written with the index.
void _keepDocHeads(const QString& id, const start_index::Entry& entry);
// Makes the index what the load found, and writes it when that differs from its file.
void _adoptStartIndex(start_index::Entries loaded, const start_index::Entries& read);
void _saveStartIndex();
QCoro::Task<> _writeStartIndex(std::shared_ptr<const bool> turn);
// Writes a changed index now, on this thread, once the writes before it have ended.
void _settleStartIndex();
void _loadSyncCaches();
// Copies the push fingerprints, Drive stamps and tombstone maps at once; their
// stored texts are made on a pool thread and reach the settings soon after.
void _saveSyncCaches();
// Stores the sync caches as they are now on this thread, and a write still on
// the pool lands no more: before the exit flush and before they load again.
void _settleSyncCaches();
QCoro::Task<> _writeSyncCaches(std::shared_ptr<const bool> turn);
void _saveTileOv();
void _saveCardOv();
void _saveTilePrefsSync();
void _saveCardPrefsSync();
QString _fingerprint(const QByteArray& bytes);
qint64 _deviceClientId();
QCoro::Task<> _purgeLocal(QString id);
QCoro::Task<> _purgeDocLocalOnly(QString id);
QString _storeNs();
// Shows a failing save of the settings store in storageError, unless a
// failing document save is shown; its end hides the settings text.
void _showSettingsSaveError(const std::optional<QString>& error);
// Tells once that the settings file could not be read at start-up.
void _showSettingsUnreadable();
// The current store, created for the store owner's namespace on first use.
std::shared_ptr<IdbStorage> _docStore();
// How a write takes a document: whole, or the update since the last save
// to the document's log where it can (while input goes on, up to a higher
// count of records).
enum class DocWrite { whole, logged, loggedDuringInput };
// Writes the document's state into store after every earlier write of it
// has landed; false when the core has no such document.
QCoro::Task<bool> _writeDoc(QString id, std::shared_ptr<IdbStorage> store, DocWrite how = DocWrite::whole);
// Repo::flush; duringInput: the save came at its longest wait, while edits go on.
QCoro::Task<> _flushDirty(bool duringInput);

// ---- the documents' logs of updates (repo_doc_log.cpp) ----
// A save appends the update since the last one to the document's log, so
// that steady input costs no export of the whole document. That is written
// again (and the log emptied) once saves and ink rest this long, when the log
// outgrows its bound, and when the application goes away.
inline constexpr qint64 kDocLogPauseMs = 2500;
inline constexpr int kDocLogMostRecords = 100;
// While input goes on (the pen not at rest, or a save at its longest wait), a
// whole write would cost a frame: the log takes records up to this ceiling,
// and the whole document waits for the pause.
inline constexpr int kDocLogMostRecordsDuringInput = 1000;
inline constexpr qint64 kDocLogLeastBound = 1024 * 1024;
// What the store holds of a document, as far as its writes were handed to
// the writer.
struct DocLogState {
  std::weak_ptr<IdbStorage> store;
  // The state vector of what the file and the log hold together; none when
  // not known, and the next save writes the whole document.
  std::optional<QByteArray> stored;
  int records = 0;  // 0: the next record starts a new log
  qint64 logBytes = 0;
  qint64 fileBytes = 0;
  bool logOnDisk = false;
};
// Appends the update since the stored state to the log; false when the
// whole document is to be written instead. A failed append throws, and the
// next save writes the whole document.
QCoro::Task<bool> _appendDocLog(QString id, std::shared_ptr<IdbStorage> store, bool duringInput);
// The document's file now holds the state of this state vector: its log is
// emptied, on the writer or (now) at once. A log left by a failure only
// holds what the file holds, and the next record replaces it.
void _noteWrittenWhole(const QString& id, const std::shared_ptr<IdbStorage>& store,
                       const QByteArray& stateVector, qint64 fileBytes, bool now = false);
// Applies the document's log to what the load read from its file (the core
// holding exactly that when fileOnly), up to the first damaged record.
void _applyDocLog(const QString& id, const std::shared_ptr<IdbStorage>& store, qint64 fileBytes,
                  const QByteArray* log, bool fileOnly);
// The documents whose logs hold records on the current store.
QStringList _loggedDocs();
QCoro::Task<> _compactDocLogs();

// ---- edit tracking (repo_edits.cpp) ----
// Marks a local edit of `what` (nothing to tell when empty) for the local store, Drive and the
// share's live room; `credit` records it as the user's own authored edit.
void _touch(const QString& id, DocChangeFlags what = doc_change::kAnyKind, bool credit = true);
// (Re)arms the 2 s push timer.
void _armPushTimer();
// From ready on, the wait for the home's tiles lasts at most kTilesWaitMs
// more; each slice of the home's previews and their end arm it again.
void _armTilesWait();
bool _inHousekeeping();
bool _inkQuiet();
// Counts a notice of each kind given (Repo::notices).
void _notify(std::initializer_list<Observable<int>*> kinds);
// Tells the listeners that these documents changed from elsewhere (a sync pass, a live room).
void _notifyDocUpdates(const QSet<QString>& ids);

// ---- sync and sharing as the repository sees them (repo_links.cpp) ----
bool _syncSafe();
const OrderedSet<QString>& _syncHeld();
void _saveSyncHeld();
void _saveShareMoveKeep();
// The owner deletes the share, a member leaves it; when the share service
// refuses, the share is forgotten here.
QCoro::Task<> _endShare(ShareInfo share);
void _bumpHealth();
void _pushIfQuiet();
void _startPolling();
void _autoSync();
void _syncFolderShare(const QString& rootId);
void _notePreparingShells(const QSet<QString>& ids);
void _shellResolved(const QString& id);
QHash<QString, qint64>& _authoredMap();
void _saveAuthored();
std::optional<qint64> _shareAuthoredAt(const QString& id);
void _shareAuthoredSent(const QString& id, qint64 ms);
ShareBridge _shareBridge();

// ---- documents, folders and trash (repo_docs.cpp) ----
// Copies of the documents under fresh ids, with media of their own and
// folder children pointing at the copies; the root copy's title gets the
// suffix. The root copy's id, none when bytesById is empty. The bytes are
// states of the user's own documents (a backup, a copy here, a share's stash
// of what was this device's), read in whole as the load reads their files,
// even where an earlier version wrote what only it let in (qen::docLoad);
// bytes that hold no document make no copy.
// Without a root copy, a containerTitle gathers the loose copies in a new
// folder of that title (with the suffix), whose id is given. backupKeys
// (media id -> backup content key) lets the copies' media come from a
// backup when their sources are gone.
QCoro::Task<std::optional<QString>> _cloneDocsFromBytes(
    DocBytesMap bytesById, QString rootId, QString titleSuffix,
    std::optional<QHash<QString, QString>> backupKeys = std::nullopt,
    std::optional<QString> containerTitle = std::nullopt);
// Depth first in child order, each document once, leaving out what the
// core lacks and what is trashed (and, when asked, share roots).
QList<DescendantRecord> _folderDescendants(const QString& folderId, bool skipShareRoots = true);

// ---- per-user overlays and sort modes (repo_overlays.cpp) ----
// Writes k and its stamp k + "T" into the overlay entry and saves it.
void _setOv(const QString& entryKey, const QString& k, stored_json::Value value, bool bump = true);
// The value k of the overlay entry; none when the entry or k is missing.
const stored_json::Value* _ovValue(const QString& entryKey, QStringView k);
bool _effFavorite(const QString& id);
double _effOrder(const QString& id);
// The same over the document's own value, already read.
bool _effFavorite(const QString& id, bool own);
double _effOrder(const QString& id, double own);
std::optional<QString> _effColor(const QString& id, const QString& own);

// ---- task lists (repo_tasks.cpp) ----
double _taskOrderMs(const QString& listId, const QString& taskId);
// The same from the task's stored order text, already read.
double _taskOrderOf(const QString& taskId, const std::optional<QString>& orderText);

// ---- flashcard decks and the review overlay (repo_cards.cpp) ----
QStringList _sortedCardIds(const QString& deckId);
QString _cardKey(const QString& deckId, const QString& cardId);
// The card's review value; a seed from the deck is stored once it says anything.
stored_json::Object _cardOvOrSeed(const QString& deckId, const QString& cardId);
void _setCardOv(const QString& deckId, const QString& cardId, const stored_json::Object& value);

// ---- previews and summaries (repo_previews.cpp) ----
// kidPreviews, when given, stand for the folder's own child previews.
DocPreview _preview(const QString& id, int depth = 2,
                    const std::optional<QList<DocPreview>>& kidPreviews = std::nullopt);
// The stopwatch belongs to the awaiting run and outlives the call.
QCoro::Task<DocPreview> _previewSliced(QString id, Stopwatch& stopwatch);
// Gives way to the event loop once the slice has run its time.
QCoro::Task<> _previewYield(Stopwatch& stopwatch);
QStringList _previewKids(const QString& folderId);
// The first page's strokes as they are now, through the page cache.
QStringList _previewStrokes(const QString& id);
// A preview with its document's content as read under `key` (contentKey).
struct KeptPreview {
  QString key;
  DocPreview preview;
};
// Forgets the kept content of documents that are not among `ids`.
void _dropGonePreviews(const QStringList& ids);
DocSummary _summary(const QString& id);

// ---- media references (repo_media_refs.cpp) ----
MediaRefCollector _docMediaRefs(const QString& id);
// Memoised per document updated time.
MediaRefCollector _refsOf(const QString& id);
// Rewrites the document's texts that name mapped ids; records no edit.
void _remapDocMedia(const QString& id, const MediaIdMap& map);
// folderOf, when given, stands for parentFolderOf.
std::optional<QString> _driveName(const QString& mediaId, const std::optional<QString>& owner,
                                  const QHash<QString, QString>* folderOf = nullptr);

// ---- media upload, download and transfer state (repo_media_transfer.cpp) ----
QCoro::Task<> _drainPendingMedia();
QString _pendingMediaKey();
QString _uploadedMediaKey();
QString _mediaJournalKey();
OrderedSet<QString> _pendingMedia();
OrderedSet<QString> _uploadedOk();
UploadJournal _mediaJournal();
void _savePendingMedia(const OrderedSet<QString>& ids);
void _saveMediaJournal(const UploadJournal& journal);
void _markUploadedOk(const QString& id);
void _setPending(const QString& id, bool pending);
// Ids deleted on the device leave the pending and uploaded sets and the journal.
void _forgetMediaUploads(const QList<QString>& ids);
std::optional<QString> _uploadOwner(const QString& id, const std::optional<QString>& forDoc);
void _noteUpload(const QString& id, const std::optional<QString>& owner);
void _dropUploadNote(const QString& id);
void _confirmUploadOwner(const QString& id, const std::optional<QString>& owner);
void _driveWriteOk();
void _seedIfShared(const QString& id);
OrderedSet<QString> _shareFiles(const ShareInfo& share);
void _collectDocMedia(const QString& id, OrderedSet<QString>& into);
QCoro::Task<bool> _fetchSharedMediaFallback(QString id, std::optional<QString> forDoc, bool force);
void _postTransfer(const QString& id, bool download, double fraction, bool viaShare = false);
// A Drive store is connected and the session owns the local store.
bool _driveUsable();
// One operation of the Drive gate on the connected store; DriveError without one.
QCoro::Task<> _driveDo(std::function<QCoro::Task<>(DriveStorage&)> operation);
template <typename T>
QCoro::Task<T> _driveCall(std::function<QCoro::Task<T>(DriveStorage&)> operation);
template <typename T>
QCoro::Task<> _keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out);

// ---- media copy and delete queues (repo_media_queues.cpp) ----
QCoro::Task<> _giveCopyOwnMedia(QString id, std::optional<QHash<QString, QString>> backupKeys = {});
QCoro::Task<bool> _copyLocal(QString source, QString target);
QCoro::Task<> _drainMediaCopies();
// The Drive backup blobs by content key.
QCoro::Task<OrderedMap<QString, DriveBackupBlob>> _listBackupBlobs();
// Re-creates the target on Drive from the backup blob of key; false when no
// blob holds it.
QCoro::Task<bool> _restoreCopyFromBackup(OrderedMap<QString, DriveBackupBlob> blobs, QString key,
                                         QString target, QString owner);
// The source fetched to this device and copied to the target.
QCoro::Task<bool> _fetchIntoCopy(QString source, QString target, QString owner);
void _queueMediaDeletes(const QList<QString>& ids, const std::optional<QString>& owner, bool local = false);
void _cancelMediaDeletes(const QList<QString>& ids);
void _releaseTileFiles(const QString& id, bool local = false);
QCoro::Task<> _drainMediaDeletes();
QCoro::Task<> _drainMediaDeletesOnce();
QCoro::Task<> _expandTileMarkers(bool usable);
void _adoptDeadMedia();
QCoro::Task<QSet<QString>> _filesInUse();
bool _holdsAllTiles();
QString _mediaCopiesKey();
MediaCopyQueue _mediaCopies();
void _saveMediaCopies(const MediaCopyQueue& queue);
QString _mediaDeletesKey();
MediaDeleteQueue _mediaDeletes();
void _saveMediaDeletes(const MediaDeleteQueue& queue);
QString _deadMediaKey();
OrderedSet<QString> _deadMedia();

// ---- media tidy (repo_media_tidy.cpp) ----
QString _tidyKey();
QCoro::Task<> _tidyMediaOnce();
QCoro::Task<> _tidyMediaPass(MediaTidySummary previous);
bool _tidyMayGoOn();
// Whether the media information or the cover names changed.
QCoro::Task<bool> _refreshMediaInfo();

// ---- removal marks and tile sessions (repo_media_sessions.cpp) ----
bool _tracksSession(const QString& id);
void _noteSessionFile(const QString& mediaId, const std::optional<QString>& owner);
QCoro::Task<> _fillTileSession(QString id);
QCoro::Task<> _commitTileSession(QString id, std::optional<qint64> cutoff);
void _commitStaleSessions();
void _markRemoved(const QString& id, const QList<QString>& ids);
void _applyRemovedMarks(const QString& id, const OrderedSet<QString>& files);
QCoro::Task<> _healRemovedFile(QString mediaId, QString id);
sync_policy::RemovedMarks _removedMarks(const QString& id);
QString _removedAppliedKey();
IdListMap _removedApplied();
void _saveRemovedApplied(const QString& id, const QList<QString>& ids);
QString _tileSessionsKey();
IdListMap _savedSessions();
void _saveSessions(const std::optional<QString>& drop = std::nullopt);

// Hands a failed Drive operation to the sync engine's error policy.
void _driveFailed(const std::exception_ptr& error);

// ---- Drive session and authentication state (repo_sync_auth.cpp) ----
bool _devBypassAuth();
bool _isOAuthReturn();
void _finishIdentityResolution();
void _restoreSessionIdentity();
QCoro::Task<bool> _tryLegacyAutoConnect(QString clientId, std::optional<DriveToken> savedToken,
                                        bool savedValid);
std::shared_ptr<DriveStorage> _newDrive(std::shared_ptr<DriveAuth> auth);
void _installSession(std::shared_ptr<DriveAuth> auth);
QCoro::Task<bool> _whenReady();
QCoro::Task<> _confirmIdentity();
QCoro::Task<> _bindSessionAccount(QString email);
QCoro::Task<> _bindOnce(QString email);
QCoro::Task<> _trySilentReconnect();
QString _clientIdInUse();
void _setRemote(std::shared_ptr<DriveStorage> remote);
void _setSessionEmail(std::optional<QString> email);
bool _syncSafeNow();
QCoro::Task<std::optional<QString>> _sessionAccessToken();

// ---- Drive gate, error policy and offline state (repo_sync_gate.cpp) ----
// Runs operation after every Drive operation queued before it; its outcome
// reaches this caller unchanged. Callers make the task in a statement of its
// own: GCC 12 destroys a capturing lambda that is a temporary of a co_await
// expression twice.
template <typename T>
QCoro::Task<T> _drive(std::function<QCoro::Task<T>()> operation);
// One step of the gate: a fresh token, then the operation; never fails.
QCoro::Task<> _gateStep(SharedTask<> previous, std::function<QCoro::Task<>()> run);
void _scheduleTokenRefresh();
void _onDriveError(const std::exception_ptr& error);
QString _errorText(const std::exception_ptr& error);
void _setNetworkDown(bool down);
QCoro::Task<> _probe();
void _ensureOfflineGate();
bool _rawOffline();
void _onOfflineInputs();
inline Observable<bool> _offlineShown{false};

// ---- push, full pass and poll (repo_sync_push.cpp, repo_sync_pass.cpp, repo_sync_poll.cpp) ----
QCoro::Task<> _pushRemote();
QCoro::Task<int> _syncDrive(std::shared_ptr<DriveStorage> drive);
QCoro::Task<> _pollRemote();
QCoro::Task<> _autoSyncRun();

// ---- tile and card preference sync (repo_sync_prefs.cpp) ----
struct PrefsMerge {
  bool localChanged = false;
  bool remoteBehind = false;
};
QCoro::Task<> _syncTilePrefs(std::shared_ptr<DriveStorage> drive, std::optional<DriveFileStamp> file);
QCoro::Task<> _syncCardPrefs(std::shared_ptr<DriveStorage> drive, std::optional<DriveFileStamp> file);
PrefsMerge _mergeTilePrefs(const stored_json::Object& remote);
PrefsMerge _mergeCardPrefs(const stored_json::Object& remote);
void _markTilePrefsChecked();
stored_json::Object _unionNoEmail(const stored_json::Value* local, const stored_json::Value* remote);
stored_json::Object _unionNotifState(const stored_json::Value* local, const stored_json::Value* remote);
stored_json::Object _sortedKeys(const stored_json::Object& object);
stored_json::Object _notifEntryMap(const stored_json::Value* state);
OrderedMap<QString, qint64> _notifTsMap(const stored_json::Value* state, const QString& key);

// ---- rebaseline and document stash (repo_sync_rebaseline.cpp) ----
inline constexpr qint64 kRebaselineCheckMs = 120'000;
bool _docHasContent(const QString& id);
// Stashes the exports of stashIds, then removes purgeIds from this device
// and from Drive.
QCoro::Task<DocBytesMap> _stashAndPurgeDocs(QStringList purgeIds, QStringList stashIds,
                                            bool detachFromFolders = true);
QCoro::Task<> _onShareRebaseline(QString rootDocId, QStringList allDocIds);
void _verifyRebaseline(QString rootDocId, QStringList docIds, DocBytesMap stash, QString title, int round,
                       qint64 waitMs = kRebaselineCheckMs);
// The checks a previous run left pending.
QCoro::Task<> _resumeRebaselines();

// ---- share invitations and merge requests (repo_share_invites.cpp) ----
struct MergeRecord {
  QStringList ids;
  bool requested = false;
  QString rootTitle;
  QHash<QString, QString> titles;
};
// Read leniently; none when missing or malformed.
std::optional<MergeRecord> _mergePendingRecord(const QString& rootId);
void _storeMergeRecord(const QString& rootId, const MergeRecord& record);
void _saveMergePending();
bool _effectivelyTrashed(const QString& id, QSet<QString> seen = {});
QCoro::Task<> _handleDivergenceAndMaterialize(QString root, std::optional<QString> intoFolder, QString choice,
                                              DivergenceAsk ask);
QCoro::Task<> _finishDivergentReaccept(QString root, QString choice, DocBytesMap stash,
                                       QHash<QString, QString> titles, QString rootTitle);
QCoro::Task<> _materializeSharedDoc(QString root, std::optional<QString> intoFolder);
QCoro::Task<> _sendMergeRequest(QString root);
void _onShareInfoRefreshed(const ShareInfo& info);
QCoro::Task<> _applyMergeStash(QString root, QStringList ids);
// The stashed versions as copies titled with suffix; notice afterwards.
QCoro::Task<> _restoreMergeStash(QString root, QStringList ids, QString suffix, QString notice);
// Tombstones of documents shared again: dropped here, then on Drive.
void _clearShareTombs(const QStringList& ids);

// ---- Drive trash purge and organize runs (repo_sync_organize.cpp) ----
QCoro::Task<> _maybePurgeDriveTrash();
QString _drivePurgeKey();
void _offerOrganize();
QString _organizeOfferKey();
QCoro::Task<> _maybeOrganize();
std::optional<QString> _drivePlace(const QString& id);

inline constexpr qint64 kTokenRefreshLeadMs = 300'000;
inline constexpr qint64 kTokenRefreshFloorMs = 30'000;
inline constexpr qint64 kProbeIntervalMs = 3000;
inline constexpr qint64 kOfflineGraceMs = 4000;
inline constexpr qint64 kReconnectSpacingMs = 60'000;
inline constexpr qint64 kIdentitySpacingMs = 30'000;
inline constexpr qint64 kReadyWaitMs = 30'000;
inline constexpr int kPullWorkers = 4;
inline constexpr qint64 kPullBumpSpacingMs = 600;
inline constexpr int kOrganizeRunMoves = 200;

// ---- shared state ----

// The stored maps of a namespace that more than one source reads or writes.
inline const QString kMergePendingKey = QStringLiteral("qen:mergePending");
inline const QString kBackupPrefsKey = QStringLiteral("qen:backupPrefs");
// The title of a share's root folder that names none.
inline const QString kSharedFilesTitle = QStringLiteral("Shared files");

// Save and push delays, and how long ink postpones the push.
inline constexpr qint64 kFlushDelayMs = 600;
// The local save comes at the latest this long after the first edit it holds (a screen's held edit
// included), even while edits go on: what was typed is on disk within a second, the export and the
// write given the rest of it.
inline constexpr qint64 kFlushLongestWaitMs = 900;
inline constexpr qint64 kPushDelayMs = 2000;
inline constexpr qint64 kPushRetryMs = 1000;
inline constexpr qint64 kInkQuietMs = 2500;
inline constexpr qint64 kFolderShareDelayMs = 2000;
inline constexpr qint64 kPollIntervalMs = 30'000;
inline constexpr qint64 kPreparingShellsMs = 25'000;
// Longest stretch a sliced preview run holds the UI thread.
inline constexpr qint64 kPreviewSliceMs = 4;

// ---- note and task-list conversion (repo_convert.cpp) ----
QCoro::Task<DocSummary> _finishConversion(QString id, QString kind, double now);
QString _noteSig(const QString& id);
QCoro::Task<QString> _taskSig(QString id);
QString _convSig(const QString& text);
std::optional<ConvStamp> _convStamp(const QString& id);
QStringList _mediaColumns(const QString& id);
stored_json::Object _listSettingsMap(const QString& id);
QList<stored_json::Object> _cellEntries(QStringView text);
QString _addMediaColumn(const QString& id, double now);
QCoro::Task<bool> _adoptLegacyList(QString id, QString noteText, double now);
QCoro::Task<QString> _legacyTaskListMarkdown(QString id);

// ---- reminder triggers (repo_reminders.cpp) ----
// Memoised per id over one snapshot of the folders (the core's, or the places given).
std::function<bool(const QString&)> _inactiveTest();
std::function<bool(const QString&)> _inactiveTest(const QList<content_reads::DocPlace>& places);
QSet<QString> _demoDocIds();

// A task list as the load took it in: the digest of its stored bytes and
// the core's change stamp then.
struct LoadedList {
  quint64 digest = 0;
  QString stamp;
};

// The trigger rows of a task list as its stored bytes hold them: the rows of
// its open scheduled tasks in qen::taskRowsFields' form, kept by the digest of
// the bytes they were read from, as the span of a text from `from`, `size`
// long, read on each use: the stored record's text, or the rows a scan read
// since, written out as the record writes them.
struct ListTriggers {
  quint64 digest = 0;
  QString stored;
  qsizetype from = 0;
  qsizetype size = 0;
};

// The record of trigger rows is stored in parts of about this many UTF-16 units or fewer, each list's
// line in the part its id falls in, so that a save joins and encodes one part at a time (not a copy of
// the whole record, some 16 MB at 2,000 lists of 40 scheduled tasks) and rewrites only the parts that
// changed.
inline constexpr qsizetype kTriggerPartChars = qsizetype(1) << 20;

// Notes the task lists the load took in, and keeps of the stored record of
// their trigger rows the entries that still describe them.
void _noteListsLoaded();
// The recorded trigger rows of a list that is as the load took it in, so that
// the reminder scan need not read it; none when it must be read.
std::optional<QStringList> _recordedTriggers(const QString& id);
// Records the trigger rows a scan read of a list whose change stamp was
// `stamp` when read.
void _noteListScanned(const QString& id, const QString& stamp, const QStringList& rows);
// Reads in a stored document as qen::docLoad does; when it is a task list, keeps the trigger rows of its open
// tasks with a deadline from the same decode, for the first scan to take.
void _importKeepingTriggerRows(const QString& id, const QByteArray& bytes);
// The names of the fields a trigger reads of a task, one per line.
QString _triggerFieldNames();
// Of a task list's rows packed with its summary (qen::docSummaryOf), those of its open tasks with a
// deadline, laid out as _importKeepingTriggerRows keeps them. Pure data work, for any thread.
QStringList _scheduledTriggerRows(const QByteArray& packed);
// Trigger rows written out as the record and the rows kept for the first scan hold them.
QString _triggerRowsText(const QStringList& rows);
// Keeps those rows, as _triggerRowsText wrote them, for the first scan when the document the load read
// in from its summary is a task list.
void _keepTriggerRows(const QString& id, QString text);
// The rows kept by _importKeepingTriggerRows while the list's change stamp is still `stamp`, given once.
std::optional<QStringList> _takeImportedTriggerRows(const QString& id, const QString& stamp);

// A task list the load left without trigger rows (none recorded of its bytes, none kept from a decode),
// whose rows are read off the UI thread after the load: from the file that alone holds it, as it was
// loaded.
struct ListToRead {
  QString id;
  QString path;
  LoadedList loaded;
};

// Notes the task lists of the last load whose rows are to be read so, of the documents that the
// file at `files[id]` alone held.
void _noteListsToRead(const QHash<QString, QString>& files);

// The repository's state, in one value so that a reset for tests is one
// assignment and no member can be left out of it.
struct State {
  std::shared_ptr<IdbStorage> _store;
  QSet<QString> _dirty;
  // Documents whose dropped state their file no longer holds: not saved again in this run.
  QSet<QString> _fileChangedOutside;
  OrderedSet<QString> _remoteDirty;  // in the order of the first edit since the last upload
  QSet<QString> _demoSandboxIds;
  QHash<QString, QByteArray> _demoPristine;  // the bytes a demo document returns to
  std::unique_ptr<Debounce> _flushTimer;
  std::unique_ptr<Timer> _pushTimer;
  // One pending re-sync per share root.
  std::map<QString, std::unique_ptr<Timer>> _folderShareTimers;
  std::unique_ptr<Timer> _pollTimer;
  // Ends the wait for the home's tiles when no tile ever paints.
  std::unique_ptr<Timer> _tilesWaitTimer;
  QSet<QString> _preparingShells;
  // Each preparing shell's own time limit.
  std::map<QString, std::unique_ptr<Timer>> _preparingTimers;
  // Monotonic time of the last pen input; none counts as long ago.
  std::optional<qint64> _lastInk;
  qint64 _lastId = 0;
  bool _nativeReady = false;
  bool _hooksInstalled = false;
  Subscription _shareRevisionListener;
  Subscription _settingsErrorListener;
  // The last pass of Repo::flush had a failing write.
  bool _localSaveFailing = false;
  bool _accountSwitching = false;
  bool _trashPurgeBusy = false;
  storage_io::OverrideMap _tileOv;
  storage_io::OverrideMap _cardOv;
  QString _tilePrefsMod;
  QString _cardPrefsMod;
  bool _tilePrefsDirty = false;
  bool _cardPrefsDirty = false;
  // Recently read pages' strokes, the previews' first pages among them.
  StrokeCache _pageStrokes;
  // The content of each document's last preview, by id; folders are not kept.
  QHash<QString, KeptPreview> _previewContent;
  // Documents purged for a share rebaseline whose return is not verified yet.
  QSet<QString> _rebaselining;
  double _lastCopyOrder = 0;
  OrderedSet<QString> _tombs;
  OrderedSet<QString> _untomb;
  storage_io::TextMap _lastPushFp;
  storage_io::TextMap _remoteMod;
  // The sync caches changed since their texts last reached the settings, and
  // the namespace they were changed in.
  bool _syncCachesDirty = false;
  QString _syncCachesNs;
  // The token of the write of the sync caches now running; settling takes it.
  std::shared_ptr<const bool> _syncCachesTurn;
  SharedTask<> _syncCachesWrite;
  OrderedSet<QString> _shareMoveKeep;
  storage_io::TextMap _mergePending;
  // The merge steps running now, by guard text ("req-" or "res-" + root).
  QSet<QString> _mergeBusy;
  storage_io::TextMap _backupPrefs;
  // The start-up index as the store's files are now, whether it changed since
  // it was last handed to the writer, the pending write and the token of the
  // one running.
  start_index::Entries _startIndex;
  // The log's records not handed to the writer yet and how many; what a new
  // log must begin with when the one read at start cannot be added to; the
  // ids noted since the copy that the running write of the index was made from.
  QByteArray _startIndexLog;
  int _startIndexLogCount = 0;
  std::optional<QByteArray> _startIndexLogStart;
  QSet<QString> _startIndexNoted;
  // How many documents the last load read in from their index entries, and
  // how many from the heads beside their files.
  int _startIndexTaken = 0;
  int _startHeadsTaken = 0;
  // The entries to keep beside their documents' files with the next write of the index.
  start_index::Entries _docHeadsPending;
  // The task lists of the last load, the recorded trigger rows of their
  // stored bytes, whether that record changed since it was stored; how many
  // lists reminder scans have read and how many task schedules they read.
  QHash<QString, LoadedList> _listsLoaded;
  QHash<QString, ListTriggers> _listTriggers;
  bool _listTriggersChanged = false;
  // Trigger rows of the lists the last load decoded, by id, until the first scan takes them: the change
  // stamp then and the rows as the record writes them (a fraction of the rows' own size).
  QHash<QString, std::pair<QString, QString>> _importedTriggerRows;
  // The lists whose rows are to be read after the load, their read once started and its token; how many
  // lists' rows they read.
  QList<ListToRead> _listsToRead;
  SharedTask<> _listRowsTask;
  std::shared_ptr<const bool> _listRowsTurn;
  int _triggerListsReadBehind = 0;
  int _triggerListsRead = 0;
  int _triggerSchedulesRead = 0;
  // The home lists being built now; how many times a preview's content was
  // read from the core.
  int _homeListsBuilding = 0;
  int _previewContentReads = 0;
  bool _startIndexDirty = false;
  std::unique_ptr<Timer> _startIndexTimer;
  std::shared_ptr<const bool> _startIndexTurn;
  std::optional<QByteArray> _indexKey;
  // The chain of writes of each document, so that they land in order.
  QHash<QString, SharedTask<bool>> _docWrites;
  QHash<QString, std::shared_ptr<DocLogState>> _docLogs;
  std::unique_ptr<Timer> _docLogPauseTimer;
  std::optional<QHash<QString, qint64>> _authored;
  std::optional<std::pair<QString, OrderedSet<QString>>> _syncHeldCache;
  // The namespace of the account whose last full sync pass completed.
  std::optional<QString> _syncedNs;
  MediaPipelineState _media;
  // ---- Drive sync ----
  std::shared_ptr<DriveAuth> _driveAuth;
  std::shared_ptr<DriveStorage> _remote;  // set through _setRemote
  std::optional<QString> _sessionEmail;
  bool _startupAuthDone = false;
  std::unique_ptr<Timer> _tokenRefreshTimer;
  qint64 _lastIdentityFetch = 0;
  bool _reconnecting = false;
  qint64 _lastReconnectAttempt = 0;
  // The tail of the Drive gate's chain.
  SharedTask<> _driveGate;
  std::unique_ptr<Timer> _probeTimer;
  bool _probing = false;
  std::unique_ptr<Timer> _offlineTimer;
  bool _offlineGateOn = false;
  std::vector<Subscription> _offlineInputs;
  // Stray Drive files adopted in this run, with their modified time.
  QHash<QString, QString> _strayMod;
  bool _autoSyncBusy = false;
  std::optional<qint64> _tilePrefsCheckedAt;
  bool _drivePurgeBusy = false;
  bool _organizeBusy = false;
  std::map<QString, std::unique_ptr<Timer>> _rebaselineTimers;
  // Runs after a sync pass that succeeded or found Drive full: the backup schedule, when installed.
  std::function<void()> _afterSyncPass;
};
inline State _state;

}  // namespace Repo

template <typename T>
QCoro::Task<> Repo::_keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

template <typename T>
QCoro::Task<T> Repo::_driveCall(std::function<QCoro::Task<T>(DriveStorage&)> operation) {
  auto result = std::make_shared<std::optional<T>>();
  // Made outside the co_await: GCC 12 destroys a capturing lambda that is a temporary of a co_await
  // expression twice.
  auto running =
      _driveDo([operation, result](DriveStorage& drive) { return _keepResult<T>(operation(drive), result); });
  co_await std::move(running);
  co_return std::move(**result);
}

template <typename T>
QCoro::Task<T> Repo::_drive(std::function<QCoro::Task<T>()> operation) {
  const SharedTask<> previous = _state._driveGate;
  auto result = std::make_shared<std::optional<SharedTask<T>>>();
  const SharedTask<> step(_gateStep(previous, [operation = std::move(operation), result]() -> QCoro::Task<> {
    result->emplace(operation());
    co_await result->value();
  }));
  _state._driveGate = step;
  co_await step;
  co_return co_await result->value();
}
