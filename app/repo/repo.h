#pragma once
// Repo: the one door through which every screen reads and changes documents.
// The native core holds the documents; Repo adds the per-account local
// store, edit tracking, the per-user overlays and the operations per kind.
// It is a namespace of functions and values; its own sources and the tests
// also use repo/repo_internal.h. Its sources are split by concern:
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
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/housekeeping_task.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "platform/share_links.h"
#include "platform/storage_io.h"
#include "repo/doc_changes.h"
#include "repo/doc_preview.h"
#include "repo/media_records.h"
#include "repo/repo_services.h"
#include "repo/stroke_cache.h"
#include "tasks/schedule.h"
#include "tasks/task_sort.h"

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

// ---- conversions, reminder triggers and notification state ----

struct ConversionToNote {
  DocSummary doc;
  int held = 0;  // attachments a note cannot show, left in the task rows
};

// The signatures of both forms at the end of the last conversion.
struct ConvStamp {
  QString n;
  QString t;
  bool operator==(const ConvStamp&) const = default;
};

// One scheduled moment of an open task.
struct ReminderTrigger {
  QDateTime at;
  QString body;
  QString docId;
  QString kind;  // "deadline" or "reminder"
  QString listTitle;
  QString name;
  QString taskId;
};

// The triggers of every live task list, list by list and task by task; a
// list's rows are read in one go (taskRowsFields) when the walk reaches it.
class TriggerWalk {
 public:
  TriggerWalk(QDateTime from, std::optional<QDateTime> to);
  std::optional<ReminderTrigger> next();

 private:
  bool nextList();
  bool readNextTask();

  QDateTime from_;
  std::optional<QDateTime> to_;
  QStringList lists_;
  qsizetype listIndex_ = 0;
  std::function<bool(const QString&)> inactive_;
  QSet<QString> demo_;
  QString list_;
  QString listTitle_;
  QStringList tasks_;  // the list's rows as qen::taskRowsFields gives them
  qsizetype taskIndex_ = 0;
  QList<ReminderTrigger> pending_;
};

struct NotifHorizon {
  int count = 7;
  QString unit = QStringLiteral("d");  // "d" days, "m" calendar months
  bool operator==(const NotifHorizon&) const = default;
};

struct NotifSyncState {
  QSet<QString> cleared;
  stored_json::Object entries;  // entry id → entry object
  QSet<QString> read;
};

struct NotifSyncChanges {
  QStringList read{};
  QStringList unread{};
  QStringList cleared{};
  stored_json::Object logged{};  // entry id → entry object
};

namespace Repo {
// ---- observable values ----
inline Observable<bool> ready{false};
inline Observable<int> revision{0};
inline Observable<int> localEdits{0};
inline Observable<std::optional<QString>> storageError;
inline Observable<std::optional<ProgressCount>> syncProgress;
inline Observable<std::optional<ProgressCount>> backupProgress;
inline Observable<int> syncHealth{0};
inline Observable<AuthGateState> authState{AuthGateState::unknown};
inline Observable<bool> driveFull{false};
inline Observable<bool> reconsentNeeded{false};
inline Observable<bool> networkDown{false};
inline Observable<QSet<QString>> heldForSync;
inline Observable<std::optional<MediaTransfer>> mediaTransfer;
inline Observable<int> tilePrefsChecked{0};
inline Observable<int> preparingShares{0};
inline Observable<int> organizeOffer{0};
inline Observable<std::optional<int>> organizeRemaining;

// Which documents changed and how, once per document per event-loop turn.
inline DocChanges changes;
// Replaced as a whole, never changed in place.
inline QSet<QString> pendingRemoteIds;
inline std::function<void(const QString& id)> onDocPurged;

// ---- start-up (repo.cpp) ----
// Completes once the local store is in the core and ready is true;
// throws what a step throws, and may be called again after a failure.
QCoro::Task<> init();
// Back to the state before init; documents leave the core.
void resetForTests();

// ---- Drive session, sync and housekeeping (repo_sync_*.cpp) ----
inline Observable<std::optional<QString>> sessionAccount;
// The error of the last interactive sign-in.
inline std::optional<QString> lastSignInError;
// Sets authState from what is saved and the session in this process.
void _recomputeAuthState();
QCoro::Task<> startupAuth();
// Reconnects from saved credentials without any window; never throws.
QCoro::Task<bool> tryAutoConnect();
// Never throws; a failure lands in lastSignInError.
QCoro::Task<> beginDriveSignIn(std::optional<QString> hintEmail = std::nullopt);
// Raises what the sign-in raises and changes nothing then.
QCoro::Task<> connectDrive(QString clientId, std::optional<QString> hintEmail = std::nullopt,
                           bool silent = false);
QCoro::Task<> signOutDrive();
QCoro::Task<> switchAccount(QString clientId, std::optional<QString> hintEmail = std::nullopt);
void beginAccountSwitch();
void endAccountSwitch();
QCoro::Task<bool> handleOAuthReturn();
// Whether an error's text names a failure to reach the network.
bool isNetworkError(const QString& errorText);
bool isOffline();
// Fires when the shown-offline flag or one of its inputs changes.
Notifier& offlineListenable();
// The number of documents kept in sync; 0 when no pass ran.
QCoro::Task<int> syncNow();
QCoro::Task<int> autoSyncNow();
QCoro::Task<int> manualSync();
void holdDocSync(const QString& id);
bool shouldOfferOrganize();
void markOrganizeOffered();
std::optional<int> driveLayout();
QCoro::Task<bool> organizeDrive();
// The sync pass's pauses between slices and the UI's busy test, set by the
// shell; without them a pause only yields to the event loop.
inline std::function<std::function<QCoro::Task<>()>()> syncBreather;
inline std::function<bool()> uiBusy;

// ---- local store (repo_store.cpp) ----
QCoro::Task<> flush();
// Writes every dirty document now, before the application goes away.
void flushSync();

// ---- edit tracking (repo_edits.cpp) ----
void noteInkActivity();
// Runs body with its edit marks not credited as authored: work done on the
// user's behalf, such as seeding a document created from a launch request.
// A body that is a HousekeepingTask keeps the zone across its waits; a plain
// task has it up to its first wait. Edits made meanwhile by anything else
// stay credited.
QCoro::Task<> housekeeping(std::function<HousekeepingTask()> body);
QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> body);
// An account switch is under way.
bool accountSwitching();

// ---- sync and sharing as the repository sees them (repo_links.cpp) ----
bool driveConnected();
QCoro::Task<std::optional<QString>> googleAccessToken();
bool isViewOnly(const QString& id);
bool isInSharedShare(const QString& id);
// A share covers the document and is rooted at it.
bool isShareRoot(const QString& id);
std::optional<QString> shareRootOf(const QString& id);
bool isSyncHeld(const QString& id);

// ---- share invitations and merge requests (repo_share_invites.cpp) ----
// Given the titles of local documents that differ from the share's, the
// user's choice: "merge", "separate", or none (counted as "separate").
using DivergenceAsk = std::function<QCoro::Task<std::optional<QString>>(QStringList titles)>;
// choice "" asks through ask; intoFolder none places the share on Home.
QCoro::Task<> acceptShareInvite(ShareInvite invite, QString choice, std::optional<QString> intoFolder,
                                DivergenceAsk ask);
// The shared root document's id.
QCoro::Task<QString> joinShareLink(ShareLink link, std::optional<QString> intoFolder, DivergenceAsk ask);
bool hasDivergentLocalCopy(const QString& id);
// Whether this user's merge request for the root waits on this device.
bool hasPendingMerge(const QString& rootId);
QCoro::Task<> cancelMergeRequest(QString rootId);
// Drops the document's hold and saves the holds; a held document that
// still exists is then edit-marked without credit when push is true.
void releaseDocSync(const QString& id, bool push = true);

// ---- documents, folders and trash (repo_docs.cpp) ----
// Creations save at once; copies and restores take fresh ids.
QCoro::Task<> createDoc(QString id, QString kind);
QCoro::Task<QString> createDocInFolder(QString kind, QString folderId);
QCoro::Task<QString> createFolder(QString title);
QCoro::Task<QString> duplicateDoc(QString id);
// folderId "" copies to home.
QCoro::Task<QString> copyDoc(QString id, QString folderId);
QCoro::Task<QString> restoreDocFromBytes(QByteArray bytes);
QCoro::Task<std::optional<QByteArray>> docExportBytes(QString id);
QCoro::Task<QStringList> docIds();
QCoro::Task<bool> docExists(QString id);
QCoro::Task<std::optional<QString>> docKind(QString id);
QCoro::Task<QString> docTitle(QString id);
QCoro::Task<bool> isArchived(QString id);
QCoro::Task<bool> isTrashed(QString id);
QCoro::Task<QStringList> folderChildren(QString folderId);
QString docTitleOf(const QString& id);
std::optional<DocIdentity> docIdentity(const QString& id);
// A demo-sandbox document: never saved, uploaded, backed up or resumed.
bool isDemoDoc(const QString& id);
// Makes the document a demo-sandbox document that returns to these bytes.
void holdDemoDoc(const QString& id, const QByteArray& pristine);
// Puts a demo-sandbox document back to its pristine bytes; others are left alone.
QCoro::Task<> resetDemoDoc(QString id);
// The published demo documents (id, full update) as sandbox documents; the user's own ids are
// skipped. Gives the number imported.
QCoro::Task<int> materializeDemoDocs(QList<std::pair<QString, QByteArray>> docs);
// Sandbox documents built from tile previews, folders with their children; gives the number built.
QCoro::Task<int> materializeDemoFromPreviews(QList<DocPreview> previews);
// Removes every sandbox document; of `mediaIds` (the demo's registered media), deletes the files
// that no document of the user refers to.
QCoro::Task<> disposeDemoDocs(QStringList mediaIds);
std::optional<double> docUpdatedMs(const QString& id);
// The first untrashed folder, other than id, that lists it; none at home.
std::optional<QString> parentFolderOf(const QString& id);
bool canMoveDoc(const QString& id);
QCoro::Task<> setDocTitle(QString id, QString title);
QCoro::Task<> folderAddChild(QString folderId, QString childId);
QCoro::Task<> folderRemoveChild(QString folderId, QString childId);
// target "" moves to home.
QCoro::Task<> moveDoc(QString id, QString target);
QCoro::Task<> archiveDoc(QString id);
QCoro::Task<> unarchiveDoc(QString id);
QCoro::Task<> trashDoc(QString id);
QCoro::Task<> restoreDoc(QString id);
QCoro::Task<> deleteForever(QString id);
QCoro::Task<> runTrashAutoPurge();
// Days to keep trashed documents; none: never purge.
std::optional<qint64> trashRetentionDays();
void setTrashRetentionDays(std::optional<qint64> days);

// ---- per-user overlays and sort modes (repo_overlays.cpp) ----
QCoro::Task<bool> isFavorite(QString id);
QCoro::Task<> setFavorite(QString id, bool favorite);
// "" shows no colour.
QCoro::Task<> setDocColor(QString id, QString color);
// The colour the document is shown in (its own inside a shared folder, else the overlay's); none without.
std::optional<QString> _effColor(const QString& id);
QCoro::Task<> setDocOrder(QString id, double order);
// folderId none: the home level.
QString sortMode(const std::optional<QString>& folderId);
void setSortMode(const std::optional<QString>& folderId, const QString& mode);
void sortChildIds(QStringList& ids, const QString& mode);
// key "sa" (archive) or "ss" (shared files).
QString pageSort(const QString& key);
void setPageSort(const QString& key, const QString& mode);
std::optional<stored_json::Object> tasklistViewPrefs(const QString& id);
void setTasklistViewPrefs(const QString& id, const stored_json::Object& prefs);
std::optional<int> sketchLastPage(const QString& id);
void setSketchLastPage(const QString& id, int page);

// ---- notes and sketchpads (repo_notes.cpp) ----
QCoro::Task<QString> noteText(QString id);
QCoro::Task<> noteSetText(QString id, QString text);
QCoro::Task<QString> noteProp(QString id, QString name);
QCoro::Task<> noteSetProp(QString id, QString name, QString value);
QCoro::Task<QString> noteRecordings(QString id);
QCoro::Task<> noteSetRecordings(QString id, QString recordings);
// Shared with the page-stroke cache: read only.
QCoro::Task<QStringList> sketchStrokes(QString id, int page);
QCoro::Task<> sketchAddStroke(QString id, int page, QString stroke);
QCoro::Task<> sketchRemoveStrokes(QString id, int page, QList<qint64> indexes);
QCoro::Task<> sketchReplaceStrokes(QString id, int page, QList<qint64> remove, QStringList add);
QCoro::Task<int> sketchPageCount(QString id);
QCoro::Task<int> sketchAddPage(QString id);
QCoro::Task<int> sketchInsertPage(QString id, int index);
QCoro::Task<bool> sketchRemovePage(QString id, int index);
QCoro::Task<bool> sketchDuplicatePage(QString id, int index);
QCoro::Task<bool> sketchMovePage(QString id, int from, int to);
QCoro::Task<std::optional<QString>> sketchPageSettings(QString id, int page);
QCoro::Task<> sketchSetPageSettings(QString id, int page, QString settings);
QCoro::Task<QString> sketchPageText(QString id, int page);
// A text that changes whenever the page's strokes do; it begins with "0:" for a page without strokes.
QCoro::Task<QString> sketchPageStamp(QString id, int page);
QCoro::Task<> sketchSetPageText(QString id, int page, QString text);
QCoro::Task<QString> sketchPaper(QString id);
QCoro::Task<QString> sketchToolPrefs(QString id);
QCoro::Task<> sketchSetToolPrefs(QString id, QString prefs);
QCoro::Task<QString> sketchRecordings(QString id);
QCoro::Task<> sketchSetRecordings(QString id, QString recordings);
QStringList sketchDocIds();

// ---- task lists (repo_tasks.cpp) ----
QCoro::Task<QList<TaskRow>> loadTasks(QString listId);
QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field);
QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value);
// The same for a value that a calendar pass merged in from the task's event: its notice says it came
// from elsewhere, so an open list takes it in.
QCoro::Task<> taskMergeField(QString listId, QString taskId, QString field, QString value);
QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order);
QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed);
QCoro::Task<QStringList> taskColumns(QString listId);
QCoro::Task<> taskAddColumn(QString listId, QString column);
QCoro::Task<> taskRemoveColumn(QString listId, QString column);
QCoro::Task<QString> taskListSettings(QString listId);
QCoro::Task<> taskSetListSettings(QString listId, QString settings);
// order none: one minute above the first task.
QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub);
QCoro::Task<> taskRemove(QString listId, QString taskId);
QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields, bool completed);
QCoro::Task<QString> taskCopyTo(QString sourceId, QString targetId, QString taskId);
QCoro::Task<QStringList> taskCopyBlockTo(QString sourceId, QString targetId, QString taskId,
                                         QStringList subIds);
QCoro::Task<> taskMoveBlockTo(QString sourceId, QString targetId, QString taskId, QStringList subIds);
QCoro::Task<QString> taskDuplicate(QString listId, QString taskId);
// subIds none: the sub-tasks of the task's block.
QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                            std::optional<QStringList> subIds);
QCoro::Task<QList<DocSummary>> taskListTargets(std::optional<QString> excludeId = std::nullopt);

// ---- note and task-list conversion (repo_convert.cpp) ----
QCoro::Task<DocSummary> convertNoteToTaskList(QString id);
QCoro::Task<ConversionToNote> convertTaskListToNote(QString id);
// before: the document as it was before the conversion.
QCoro::Task<std::optional<DocSummary>> revertConversion(QString id, DocSummary before);

// ---- reminder triggers, notification and calendar state (repo_reminders.cpp) ----
// to none: at most five occurrences after from per repeating task.
TriggerWalk _reminderTriggers(const QDateTime& from, const std::optional<QDateTime>& to);
// from < at <= to, sorted by at.
QList<ReminderTrigger> upcomingTriggers(const QDateTime& from, const QDateTime& to);
NotifHorizon notifHorizon();
void setNotifHorizon(int count, const QString& unit);
NotifSyncState notifSyncState();
void notifSyncAdd(const NotifSyncChanges& changes);
void notifSyncPrune(qint64 cutoffMs);
std::optional<QSet<QString>> liveTaskIds(const QString& listId);
FieldList liveTaskSchedule(const QString& listId, const QString& taskId);
bool gcalNoEmail();
// The task's own choice that its calendar reminders send no e-mail; without
// one, the choice once kept for the whole list under the account's address,
// else the global default.
bool gcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account = {});
// Turns the task's choice off when it reads as on.
void setGcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account = {});
QStringList googleLinkDocs();
// true: gone, false: live, none: not known here.
std::function<std::optional<bool>(const QString&)> listGoneTest();
std::function<std::optional<bool>(const QString&)> calendarListGoneTest();
bool accountSettingsKnown();

// ---- flashcard decks and the review overlay (repo_cards.cpp) ----
QCoro::Task<QStringList> cardIds(QString deckId);
QCoro::Task<std::optional<QString>> cardFront(QString deckId, QString cardId);
QCoro::Task<std::optional<QString>> cardBack(QString deckId, QString cardId);
QCoro::Task<QString> cardMedia(QString deckId, QString cardId);
QCoro::Task<> cardSetFront(QString deckId, QString cardId, QString text);
QCoro::Task<> cardSetBack(QString deckId, QString cardId, QString text);
QCoro::Task<> cardSetMedia(QString deckId, QString cardId, QString media);
QCoro::Task<> cardSetOrder(QString deckId, QString cardId, double order);
QCoro::Task<QString> cardAdd(QString deckId, QString front, QString back);
QCoro::Task<> cardRemove(QString deckId, QString cardId);
QCoro::Task<> cardRestore(QString deckId, QString cardId, QString front, QString back, QString media);
QCoro::Task<QString> cardCopyTo(QString sourceId, QString cardId, QString targetId);
QCoro::Task<> cardMoveTo(QString sourceId, QString cardId, QString targetId);
QCoro::Task<QString> cardLevel(QString deckId, QString cardId);
QCoro::Task<double> cardDueMs(QString deckId, QString cardId);
// This user's rating; the deck document is not written.
QCoro::Task<> cardReviewLevel(QString deckId, QString cardId, QString level, double dueMs);
QCoro::Task<QList<DocSummary>> otherDecks(QString deckId);
QCoro::Task<QString> deckSettings(QString deckId);
QCoro::Task<> deckSetSettings(QString deckId, QString settings);

// ---- previews and summaries (repo_previews.cpp) ----
// The view builders list in the core's order; the views sort.
QCoro::Task<QList<DocPreview>> loadPreviews();
QCoro::Task<QList<DocPreview>> folderPreviews(QString folderId);
QCoro::Task<QList<DocPreview>> archivePreviews();
QCoro::Task<QList<DocPreview>> trashPreviews();
std::optional<DocPreview> docPreview(const QString& id);
// Whether a document of kind is still as it was created.
QCoro::Task<bool> isBlankFreshDoc(QString id, QString kind);

// ---- media: uploads and downloads, tile sessions, the tidy (repo_media_*.cpp) ----
QCoro::Task<> uploadMedia(QString id, std::optional<QString> forDoc = std::nullopt);
QCoro::Task<> ensureMediaUploaded(QList<QString> ids, std::optional<QString> forDoc = std::nullopt);
QCoro::Task<> ensureDocMediaUploaded(QString id);
// Whether the set of held uploads changed.
bool holdMediaUpload(const QString& id);
bool releaseMediaUpload(const QString& id);
// Whether the file is now local.
QCoro::Task<bool> fetchMedia(QString id, std::optional<QString> forDoc = std::nullopt, bool force = false);
bool canFetchMedia(const QString& id);
bool hasPartialMediaDownload(const QString& id);
// Offers every file of the share's documents to its members.
void seedShareMedia(const QString& rootId);
bool isShareCovered(const QString& id);
QCoro::Task<std::optional<QByteArray>> fetchSketchCover(QString id);
QCoro::Task<> pushSketchCover(QString id, QByteArray png);
std::optional<MediaTidySummary> mediaTidy();
void beginTileSession(const QString& id);
void endTileSession(const QString& id);
bool isTileOpen(const QString& id);

}  // namespace Repo

namespace repo {

// A new id: the time in microseconds since the epoch, strictly above the
// last one minted by this process.
QString newId();
// The current time in whole milliseconds since the epoch.
double nowMs();

}  // namespace repo
