#pragma once
// Repo: the one door through which every screen reads and changes documents.
// The native core holds the documents; Repo adds the per-account local
// store, edit tracking, the per-user overlays and the operations per kind.
// It has static members only. Its sources are split by concern:
//   repo.cpp        state, observable values and start-up
//   repo_store.cpp  local store, namespaces, flush and sync caches
//   repo_edits.cpp  edit marks, ink quiet time, change notices, ids
//   repo_links.cpp  what the repository asks of sync and sharing
//   repo_docs.cpp   documents, folders, trash and deletion
//   repo_overlays.cpp  per-user overlays and sort modes
//   repo_notes.cpp  notes and sketchpads, with the page-stroke cache
//   repo_tasks.cpp  task lists
//   repo_cards.cpp  flashcard decks and the review overlay
//   repo_previews.cpp  tile previews, summaries and the blank-document test
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/observable.h"
#include "platform/ordered_map.h"
#include "platform/shared_task.h"
#include "platform/stored_json.h"
#include "repo/doc_preview.h"
#include "repo/repo_services.h"
#include "repo/stroke_cache.h"
#include "storage_io.h"
#include "task_sort.h"

struct DocIdentity {
  QString kind;  // "note" when the core gives none
  QString title;
  bool operator==(const DocIdentity&) const = default;
};

// A document below a folder, as the walk of a folder's descendants finds it.
struct DescendantRecord {
  QString id;
  QString kind;  // "note" when the core gives none
  bool operator==(const DescendantRecord&) const = default;
};

enum class AuthGateState { unknown, needsSignIn, needsPermission, ready };

struct ProgressCount {
  int done = 0;
  int total = 0;
  bool operator==(const ProgressCount&) const = default;
};

struct MediaTransfer {
  QString mediaId;
  bool download = false;
  double fraction = 0;  // 0..1
  bool viaShare = false;
  bool operator==(const MediaTransfer&) const = default;
};

class Repo {
 public:
  Repo() = delete;

  // ---- observable values ----
  static Observable<bool> ready;
  static Observable<int> revision;
  static Observable<int> docUpdates;
  static Observable<int> localEdits;
  static Observable<std::optional<QString>> storageError;
  static Observable<std::optional<ProgressCount>> syncProgress;
  static Observable<std::optional<ProgressCount>> backupProgress;
  static Observable<int> syncHealth;
  static Observable<AuthGateState> authState;
  static Observable<bool> driveFull;
  static Observable<bool> reconsentNeeded;
  static Observable<bool> networkDown;
  static Observable<QSet<QString>> heldForSync;
  static Observable<std::optional<MediaTransfer>> mediaTransfer;
  static Observable<int> tilePrefsChecked;
  static Observable<int> preparingShares;
  static Observable<int> organizeOffer;
  static Observable<std::optional<int>> organizeRemaining;

  // Replaced as a whole, never changed in place.
  static QSet<QString> updatedDocIds;
  static QSet<QString> pendingRemoteIds;
  static std::function<void(const QString& id)> onDocPurged;

  // ---- services of other subsystems (never null) ----
  static std::shared_ptr<SyncService> _syncEngine;
  static std::shared_ptr<ShareService> _shareClient;
  static std::shared_ptr<MediaService> _mediaPipeline;

  // ---- start-up (repo.cpp) ----
  // Completes once the local store is in the core and ready is true;
  // throws what a step throws, and may be called again after a failure.
  static QCoro::Task<> init();
  // Back to the state before init; documents leave the core.
  static void resetForTests();

  // ---- local store (repo_store.cpp) ----
  static QCoro::Task<> flush();
  // Writes every dirty document now, before the application goes away.
  static void flushSync();
  static void _flushIfQuiet();
  static QCoro::Task<> _loadNamespace();
  static QCoro::Task<> _loadAll();
  static QCoro::Task<> _mergeStoreInto(std::shared_ptr<Storage> source, std::shared_ptr<IdbStorage> target);
  static void _loadSyncCaches();
  static void _saveSyncCaches();
  static void _saveTileOv();
  static void _saveCardOv();
  static void _saveTilePrefsSync();
  static void _saveCardPrefsSync();
  static QString _fingerprint(const QByteArray& bytes);
  static qint64 _deviceClientId();
  static QCoro::Task<> _purgeLocal(QString id);
  static QCoro::Task<> _purgeDocLocalOnly(QString id);
  static QString _storeNs();
  // Shows a failing save of the settings store in storageError, unless a
  // failing document save is shown; its end hides the settings text.
  static void _showSettingsSaveError(const std::optional<QString>& error);
  // The current store, created for the store owner's namespace on first use.
  static std::shared_ptr<IdbStorage> _docStore();
  // Writes the document's state into store after every earlier write of it
  // has landed; false when the core has no such document.
  static QCoro::Task<bool> _writeDoc(QString id, std::shared_ptr<IdbStorage> store);

  // ---- edit tracking (repo_edits.cpp) ----
  static void _touch(const QString& id, bool credit = true);
  // (Re)arms the 2 s push timer.
  static void _armPushTimer();
  // Runs body with its edit marks not credited as authored.
  template <typename Body>
  static auto housekeeping(Body body) -> decltype(body());
  static bool _inHousekeeping();
  static void noteInkActivity();
  static bool _inkQuiet();
  static void _bump();
  static void _notifyDocUpdates(const QSet<QString>& ids);

  // ---- sync and sharing as the repository sees them (repo_links.cpp) ----
  static bool driveConnected();
  static bool _syncSafe();
  static QCoro::Task<std::optional<QString>> googleAccessToken();
  static bool isViewOnly(const QString& id);
  static bool isInSharedShare(const QString& id);
  static std::optional<QString> shareRootOf(const QString& id);
  static const OrderedSet<QString>& _syncHeld();
  static void _saveSyncHeld();
  static bool isSyncHeld(const QString& id);
  // Drops the document's hold and saves the holds; a held document that
  // still exists is then edit-marked without credit when push is true.
  static void releaseDocSync(const QString& id, bool push = true);
  static void _saveShareMoveKeep();
  // The owner deletes the share, a member leaves it; when the share service
  // refuses, the share is forgotten here.
  static QCoro::Task<> _endShare(ShareInfo share);
  static void _bumpHealth();
  static void _pushIfQuiet();
  static void _startPolling();
  static void _autoSync();
  static void _syncFolderShare(const QString& rootId);
  static void _notePreparingShells(const QSet<QString>& ids);
  static void _shellResolved(const QString& id);
  static QHash<QString, qint64>& _authoredMap();
  static void _saveAuthored();
  static std::optional<qint64> _shareAuthoredAt(const QString& id);
  static void _shareAuthoredSent(const QString& id, qint64 ms);
  static ShareBridge _shareBridge();

  // ---- documents, folders and trash (repo_docs.cpp) ----
  // Creations save at once; copies and restores take fresh ids.
  static QCoro::Task<> createDoc(QString id, QString kind);
  static QCoro::Task<QString> createDocInFolder(QString kind, QString folderId);
  static QCoro::Task<QString> createFolder(QString title);
  static QCoro::Task<QString> duplicateDoc(QString id);
  // folderId "" copies to home.
  static QCoro::Task<QString> copyDoc(QString id, QString folderId);
  static QCoro::Task<QString> restoreDocFromBytes(QByteArray bytes);
  // Copies of the documents under fresh ids, with media of their own and
  // folder children pointing at the copies; the root copy's title gets the
  // suffix. The root copy's id, none when bytesById is empty.
  static QCoro::Task<std::optional<QString>> _cloneDocsFromBytes(DocBytesMap bytesById, QString rootId,
                                                                 QString titleSuffix);
  static QCoro::Task<std::optional<QByteArray>> docExportBytes(QString id);
  static QCoro::Task<QStringList> docIds();
  static QCoro::Task<bool> docExists(QString id);
  static QCoro::Task<std::optional<QString>> docKind(QString id);
  static QCoro::Task<QString> docTitle(QString id);
  static QCoro::Task<bool> isArchived(QString id);
  static QCoro::Task<bool> isTrashed(QString id);
  static QCoro::Task<QStringList> folderChildren(QString folderId);
  static QString docTitleOf(const QString& id);
  static std::optional<DocIdentity> docIdentity(const QString& id);
  static std::optional<double> docUpdatedMs(const QString& id);
  // The first untrashed folder, other than id, that lists it; none at home.
  static std::optional<QString> parentFolderOf(const QString& id);
  static bool canMoveDoc(const QString& id);
  static QCoro::Task<> setDocTitle(QString id, QString title);
  static QCoro::Task<> folderAddChild(QString folderId, QString childId);
  static QCoro::Task<> folderRemoveChild(QString folderId, QString childId);
  // target "" moves to home.
  static QCoro::Task<> moveDoc(QString id, QString target);
  static QCoro::Task<> archiveDoc(QString id);
  static QCoro::Task<> unarchiveDoc(QString id);
  static QCoro::Task<> trashDoc(QString id);
  static QCoro::Task<> restoreDoc(QString id);
  static QCoro::Task<> deleteForever(QString id);
  static QCoro::Task<> runTrashAutoPurge();
  // Days to keep trashed documents; none: never purge.
  static std::optional<qint64> trashRetentionDays();
  static void setTrashRetentionDays(std::optional<qint64> days);
  // Depth first in child order, each document once, leaving out what the
  // core lacks and what is trashed (and, when asked, share roots).
  static QList<DescendantRecord> _folderDescendants(const QString& folderId, bool skipShareRoots = true);

  // ---- per-user overlays and sort modes (repo_overlays.cpp) ----
  // Writes k and its stamp k + "T" into the overlay entry and saves it.
  static void _setOv(const QString& entryKey, const QString& k, stored_json::Value value, bool bump = true);
  static bool _effFavorite(const QString& id);
  static double _effOrder(const QString& id);
  static std::optional<QString> _effColor(const QString& id);
  static QCoro::Task<bool> isFavorite(QString id);
  static QCoro::Task<> setFavorite(QString id, bool favorite);
  // "" shows no colour.
  static QCoro::Task<> setDocColor(QString id, QString color);
  static QCoro::Task<> setDocOrder(QString id, double order);
  // folderId none: the home level.
  static QString sortMode(const std::optional<QString>& folderId);
  static void setSortMode(const std::optional<QString>& folderId, const QString& mode);
  static void sortChildIds(QStringList& ids, const QString& mode);
  // key "sa" (archive) or "ss" (shared files).
  static QString pageSort(const QString& key);
  static void setPageSort(const QString& key, const QString& mode);
  static std::optional<stored_json::Object> tasklistViewPrefs(const QString& id);
  static void setTasklistViewPrefs(const QString& id, const stored_json::Object& prefs);
  static std::optional<int> sketchLastPage(const QString& id);
  static void setSketchLastPage(const QString& id, int page);

  // ---- notes and sketchpads (repo_notes.cpp) ----
  static QCoro::Task<QString> noteText(QString id);
  static QCoro::Task<> noteSetText(QString id, QString text);
  static QCoro::Task<QString> noteProp(QString id, QString name);
  static QCoro::Task<> noteSetProp(QString id, QString name, QString value);
  static QCoro::Task<QString> noteRecordings(QString id);
  static QCoro::Task<> noteSetRecordings(QString id, QString recordings);
  // Shared with the page-stroke cache: read only.
  static QCoro::Task<QStringList> sketchStrokes(QString id, int page);
  static QCoro::Task<> sketchAddStroke(QString id, int page, QString stroke);
  static QCoro::Task<> sketchRemoveStrokes(QString id, int page, QList<qint64> indexes);
  static QCoro::Task<> sketchReplaceStrokes(QString id, int page, QList<qint64> remove, QStringList add);
  static QCoro::Task<int> sketchPageCount(QString id);
  static QCoro::Task<int> sketchAddPage(QString id);
  static QCoro::Task<int> sketchInsertPage(QString id, int index);
  static QCoro::Task<bool> sketchRemovePage(QString id, int index);
  static QCoro::Task<bool> sketchDuplicatePage(QString id, int index);
  static QCoro::Task<bool> sketchMovePage(QString id, int from, int to);
  static QCoro::Task<std::optional<QString>> sketchPageSettings(QString id, int page);
  static QCoro::Task<> sketchSetPageSettings(QString id, int page, QString settings);
  static QCoro::Task<QString> sketchPageText(QString id, int page);
  static QCoro::Task<> sketchSetPageText(QString id, int page, QString text);
  static QCoro::Task<QString> sketchPaper(QString id);
  static QCoro::Task<QString> sketchToolPrefs(QString id);
  static QCoro::Task<> sketchSetToolPrefs(QString id, QString prefs);
  static QCoro::Task<QString> sketchRecordings(QString id);
  static QCoro::Task<> sketchSetRecordings(QString id, QString recordings);
  static QStringList sketchDocIds();

  // ---- task lists (repo_tasks.cpp) ----
  static QCoro::Task<QList<TaskRow>> loadTasks(QString listId);
  static QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field);
  static QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value);
  static QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order);
  static QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed);
  static QCoro::Task<QStringList> taskColumns(QString listId);
  static QCoro::Task<> taskAddColumn(QString listId, QString column);
  static QCoro::Task<> taskRemoveColumn(QString listId, QString column);
  static QCoro::Task<QString> taskListSettings(QString listId);
  static QCoro::Task<> taskSetListSettings(QString listId, QString settings);
  // order none: one minute above the first task.
  static QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub);
  static QCoro::Task<> taskRemove(QString listId, QString taskId);
  static QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                                   bool completed);
  static QCoro::Task<QString> taskCopyTo(QString sourceId, QString targetId, QString taskId);
  static QCoro::Task<QStringList> taskCopyBlockTo(QString sourceId, QString targetId, QString taskId,
                                                  QStringList subIds);
  static QCoro::Task<> taskMoveBlockTo(QString sourceId, QString targetId, QString taskId,
                                       QStringList subIds);
  static QCoro::Task<QString> taskDuplicate(QString listId, QString taskId);
  // subIds none: the sub-tasks of the task's block.
  static QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                                     std::optional<QStringList> subIds);
  static QCoro::Task<QList<DocSummary>> taskListTargets(std::optional<QString> excludeId = std::nullopt);
  static double _taskOrderMs(const QString& listId, const QString& taskId);

  // ---- flashcard decks and the review overlay (repo_cards.cpp) ----
  static QCoro::Task<QStringList> cardIds(QString deckId);
  static QCoro::Task<std::optional<QString>> cardFront(QString deckId, QString cardId);
  static QCoro::Task<std::optional<QString>> cardBack(QString deckId, QString cardId);
  static QCoro::Task<QString> cardMedia(QString deckId, QString cardId);
  static QCoro::Task<> cardSetFront(QString deckId, QString cardId, QString text);
  static QCoro::Task<> cardSetBack(QString deckId, QString cardId, QString text);
  static QCoro::Task<> cardSetMedia(QString deckId, QString cardId, QString media);
  static QCoro::Task<> cardSetOrder(QString deckId, QString cardId, double order);
  static QCoro::Task<QString> cardAdd(QString deckId, QString front, QString back);
  static QCoro::Task<> cardRemove(QString deckId, QString cardId);
  static QCoro::Task<> cardRestore(QString deckId, QString cardId, QString front, QString back,
                                   QString media);
  static QCoro::Task<QString> cardCopyTo(QString sourceId, QString cardId, QString targetId);
  static QCoro::Task<> cardMoveTo(QString sourceId, QString cardId, QString targetId);
  static QCoro::Task<QString> cardLevel(QString deckId, QString cardId);
  static QCoro::Task<double> cardDueMs(QString deckId, QString cardId);
  // This user's rating; the deck document is not written.
  static QCoro::Task<> cardReviewLevel(QString deckId, QString cardId, QString level, double dueMs);
  static QCoro::Task<QList<DocSummary>> otherDecks(QString deckId);
  static QCoro::Task<QString> deckSettings(QString deckId);
  static QCoro::Task<> deckSetSettings(QString deckId, QString settings);
  static QStringList _sortedCardIds(const QString& deckId);
  static QString _cardKey(const QString& deckId, const QString& cardId);
  // The card's review value; a seed from the deck is stored once it says anything.
  static stored_json::Object _cardOvOrSeed(const QString& deckId, const QString& cardId);
  static void _setCardOv(const QString& deckId, const QString& cardId, const stored_json::Object& value);

  // ---- previews and summaries (repo_previews.cpp) ----
  // The view builders list in the core's order; the views sort.
  static QCoro::Task<QList<DocPreview>> loadPreviews();
  static QCoro::Task<QList<DocPreview>> folderPreviews(QString folderId);
  static QCoro::Task<QList<DocPreview>> archivePreviews();
  static QCoro::Task<QList<DocPreview>> trashPreviews();
  static std::optional<DocPreview> docPreview(const QString& id);
  // kidPreviews, when given, stand for the folder's own child previews.
  static DocPreview _preview(const QString& id, int depth = 2,
                             const std::optional<QList<DocPreview>>& kidPreviews = std::nullopt);
  // The stopwatch belongs to the awaiting run and outlives the call.
  static QCoro::Task<DocPreview> _previewSliced(QString id, Stopwatch& stopwatch);
  // Gives way to the event loop once the slice has run its time.
  static QCoro::Task<> _previewYield(Stopwatch& stopwatch);
  static QStringList _previewKids(const QString& folderId);
  static QStringList _previewStrokes(const QString& id);
  static DocSummary _summary(const QString& id);
  // Whether a document of kind is still as it was created.
  static QCoro::Task<bool> isBlankFreshDoc(QString id, QString kind);

  // ---- shared state ----
  static std::shared_ptr<IdbStorage> _store;
  static QSet<QString> _dirty;
  static QSet<QString> _remoteDirty;
  static QSet<QString> _demoSandboxIds;
  static std::unique_ptr<Timer> _flushTimer;
  static std::unique_ptr<Timer> _pushTimer;
  // One pending re-sync per share root.
  static std::map<QString, std::unique_ptr<Timer>> _folderShareTimers;
  static std::unique_ptr<Timer> _pollTimer;
  static std::unique_ptr<Timer> _preparingTimer;
  static QSet<QString> _preparingShells;
  // Monotonic time of the last pen input; none counts as long ago.
  static std::optional<qint64> _lastInk;
  static qint64 _lastId;
  static bool _nativeReady;
  static bool _hooksInstalled;
  static Subscription _shareRevisionListener;
  static Subscription _settingsErrorListener;
  // The last pass of Repo::flush had a failing write.
  static bool _localSaveFailing;
  static bool _accountSwitching;
  static bool _trashPurgeBusy;
  static int _housekeepingDepth;
  static storage_io::OverrideMap _tileOv;
  static storage_io::OverrideMap _cardOv;
  static QString _tilePrefsMod;
  static QString _cardPrefsMod;
  static bool _tilePrefsDirty;
  static bool _cardPrefsDirty;
  static StrokeCache _pageStrokes;
  // Document id -> (state vector, first-page strokes); lives for the process.
  static QHash<QString, std::pair<QByteArray, QStringList>> _page0Strokes;
  // Documents purged for a share rebaseline whose return is not verified yet.
  static QSet<QString> _rebaselining;
  static double _lastCopyOrder;
  static OrderedSet<QString> _tombs;
  static OrderedSet<QString> _untomb;
  static storage_io::TextMap _lastPushFp;
  static storage_io::TextMap _remoteMod;
  static OrderedSet<QString> _shareMoveKeep;
  static storage_io::TextMap _mergePending;
  static storage_io::TextMap _backupPrefs;
  // The chain of writes of each document, so that they land in order.
  static QHash<QString, SharedTask<bool>> _docWrites;
  static std::optional<QHash<QString, qint64>> _authored;
  static std::optional<std::pair<QString, OrderedSet<QString>>> _syncHeldCache;

  // Save and push delays, and how long ink postpones them.
  static constexpr qint64 kFlushDelayMs = 600;
  static constexpr qint64 kPushDelayMs = 2000;
  static constexpr qint64 kPushRetryMs = 1000;
  static constexpr qint64 kInkQuietMs = 2500;
  static constexpr qint64 kFolderShareDelayMs = 2000;
  static constexpr qint64 kPollIntervalMs = 30'000;
  static constexpr qint64 kPreparingShellsMs = 25'000;
  // Longest stretch a sliced preview run holds the UI thread.
  static constexpr qint64 kPreviewSliceMs = 4;
};

namespace repo {

// A new id: the time in microseconds since the epoch, strictly above the
// last one minted by this process.
QString newId();
// The current time in whole milliseconds since the epoch.
double nowMs();

}  // namespace repo

// Marks the edit marks of the code that runs meanwhile as housekeeping.
class HousekeepingZone {
 public:
  HousekeepingZone() { ++Repo::_housekeepingDepth; }
  ~HousekeepingZone() { --Repo::_housekeepingDepth; }
  HousekeepingZone(const HousekeepingZone&) = delete;
  HousekeepingZone& operator=(const HousekeepingZone&) = delete;
};

template <typename Body>
auto Repo::housekeeping(Body body) -> decltype(body()) {
  const HousekeepingZone zone;
  co_return co_await body();
}
