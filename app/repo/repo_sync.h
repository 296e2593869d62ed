#pragma once
// Repo's sync and account: the sign-in gate, the Drive session, sync passes
// and their progress, the shown-offline state, organising Drive, and share
// invitations and merge requests.
#include <QCoro/QCoroTask>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "platform/share_links.h"
#include "share/share_models.h"

enum class AuthGateState { unknown, needsSignIn, needsPermission, ready };

struct ProgressCount {
  int done = 0;
  int total = 0;
  bool operator==(const ProgressCount&) const = default;
};

namespace Repo {

// ---- state (repo.cpp) ----
inline Observable<std::optional<ProgressCount>> syncProgress;
inline Observable<std::optional<ProgressCount>> backupProgress;
inline Observable<int> syncHealth{0};
inline Observable<AuthGateState> authState{AuthGateState::unknown};
inline Observable<bool> driveFull{false};
inline Observable<bool> reconsentNeeded{false};
inline Observable<bool> networkDown{false};
inline Observable<QSet<QString>> heldForSync;
inline Observable<int> tilePrefsChecked{0};
inline Observable<int> preparingShares{0};
inline Observable<int> organizeOffer{0};
inline Observable<std::optional<int>> organizeRemaining;

// Replaced as a whole, never changed in place.
inline QSet<QString> pendingRemoteIds;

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
QCoro::Task<std::optional<QString>> googleAccessToken();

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

}  // namespace Repo
