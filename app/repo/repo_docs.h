#pragma once
// Repo's documents and folders: its start-up and state, the change notices,
// the local store and edit tracking, documents, folders and trash, what sync
// and sharing say of a document, per-user overlays and sort modes, previews,
// and new ids. Screens include the parts they use (this one, repo_notes.h,
// repo_tasks.h, repo_cards.h, repo_sync.h, repo_media.h), so that a change to
// one part recompiles only its users; repo/repo.h includes them all.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "base/housekeeping_task.h"
#include "base/observable.h"
#include "base/stored_json.h"
#include "repo/doc_changes.h"
#include "repo/doc_preview.h"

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

namespace Repo {

// ---- state (repo.cpp) ----
inline Observable<bool> ready{false};
// What changed beyond the content of documents (that comes through `changes`), each kind counted on its
// own, so that a view follows only what it shows:
//   account  — sign-in and sign-out, the account and its switch, Drive's connection;
//   shares   — shares, their members, invitations and merges;
//   contents — which documents there are and where: made, moved, purged, awaited or brought by sync;
//   settings — the per-user settings of documents and folders, and the synced preferences.
// The store becoming ready counts as each of them.
struct Notices {
  Observable<int> account{0};
  Observable<int> shares{0};
  Observable<int> contents{0};
  Observable<int> settings{0};
};
inline Notices notices;
// Calls `heard` at every notice of any of `kinds`, until the subscription goes.
Subscription listenNotices(std::initializer_list<Observable<int>*> kinds, std::function<void()> heard);
inline Observable<int> localEdits{0};
inline Observable<std::optional<QString>> storageError;

// Which documents changed and how, once per document per event-loop turn.
inline DocChanges changes;
inline std::function<void(const QString& id)> onDocPurged;

// ---- start-up (repo.cpp) ----
// Completes once the local store is in the core and ready is true;
// throws what a step throws, and may be called again after a failure.
QCoro::Task<> init();
// Back to the state before init; documents leave the core.
void resetForTests();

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
bool isViewOnly(const QString& id);
bool isInSharedShare(const QString& id);
// A share covers the document and is rooted at it.
bool isShareRoot(const QString& id);
std::optional<QString> shareRootOf(const QString& id);
bool isSyncHeld(const QString& id);

// ---- documents, folders and trash (repo_docs.cpp) ----
// Creations save at once; copies and restores take fresh ids.
QCoro::Task<> createDoc(QString id, QString kind);
QCoro::Task<QString> createDocInFolder(QString kind, QString folderId);
QCoro::Task<QString> createFolder(QString title);
QCoro::Task<QString> duplicateDoc(QString id);
// folderId "" copies to home.
QCoro::Task<QString> copyDoc(QString id, QString folderId);
// A new document of a state of the user's own document (one an editable PDF
// carries), read in as its file is; throws when the bytes hold none.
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

// ---- previews and summaries (repo_previews.cpp) ----
// The view builders list in the core's order; the views sort.
QCoro::Task<QList<DocPreview>> loadPreviews();
QCoro::Task<QList<DocPreview>> folderPreviews(QString folderId);
QCoro::Task<QList<DocPreview>> archivePreviews();
QCoro::Task<QList<DocPreview>> trashPreviews();
std::optional<DocPreview> docPreview(const QString& id);
// Whether a document of kind is still as it was created.
QCoro::Task<bool> isBlankFreshDoc(QString id, QString kind);

}  // namespace Repo

namespace repo {

// A new id: the time in microseconds since the epoch, strictly above the
// last one minted by this process.
QString newId();
// The current time in whole milliseconds since the epoch.
double nowMs();

}  // namespace repo
