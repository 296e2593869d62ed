// Housekeeping on Drive after a successful pass: the one-time purge of the
// app's files from Google Drive's trash, the offer of role folders to a
// flat folder, and organize runs in bounded batches.
#include <QtCore/QDebug>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo_internal.h"

// The trash is tested before the archive, so a document that is both counts as trash. An unknown
// id has no place.
std::optional<QString> Repo::_drivePlace(const QString& id) {
  if (!qen::docExists(id)) return std::nullopt;
  if (qen::isTrashed(id)) return QStringLiteral("trash");
  if (qen::isArchived(id)) return QStringLiteral("archive");
  return QStringLiteral("files");
}

// The key carries the store's namespace, so each namespace has its own purge record.
QString Repo::_drivePurgeKey() {
  return storage_io::_nsKey(QStringLiteral("qen:driveTrashPurged"), _storeNs());
}

QString Repo::_organizeOfferKey() {
  return storage_io::_nsKey(QStringLiteral("qen:organizeOffered"), _storeNs());
}

// Runs until one purge goes through without a failure, then never again for this namespace. The
// busy flag is set with no wait after its check, so two calls cannot both pass.
QCoro::Task<> Repo::_maybePurgeDriveTrash() {
  const auto drive = _state._remote;
  if (!drive || !_syncSafeNow() || _state._drivePurgeBusy || KV::get(_drivePurgeKey())) co_return;
  _state._drivePurgeBusy = true;
  try {
    auto listing = _drive<QStringList>([drive] { return drive->listTrashedAppFiles(); });
    const QStringList ids = co_await std::move(listing);
    int deleted = 0;
    int failed = 0;
    for (const QString& id : ids) {
      // Caught for each file, so one refusal does not keep the rest from being deleted.
      try {
        auto deleting = _drive<void>([drive, id] { return drive->deleteFilePermanently(id); });
        co_await std::move(deleting);
        ++deleted;
      } catch (const std::exception&) {
        ++failed;
      }
    }
    // With four files deleted and one failed the key stays unset, and a later pass lists the trash
    // again. An empty listing counts as done.
    if (failed == 0) KV::set(_drivePurgeKey(), QString::number(Clock::nowMs()));
    QString line =
        QStringLiteral("drive trash purge: %1 app file(s) deleted from Google Drive's trash").arg(deleted);
    if (failed) line += QStringLiteral(", %1 failed (retrying)").arg(failed);
    qDebug().noquote() << line;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qDebug().noquote() << "drive trash purge: failed — " + _errorText(error);
    _onDriveError(error);
  }
  _state._drivePurgeBusy = false;
}

// Layout 1 is the only one that gets the offer; organizeDrive() and markOrganizeOffered() each
// work against a further one.
bool Repo::shouldOfferOrganize() {
  return _syncSafeNow() && _state._remote && _state._remote->layout == 1 && !KV::get(_organizeOfferKey());
}

// Raises a counter rather than a flag, so each offer is a change to its listeners. It repeats
// after every successful pass until markOrganizeOffered() has stored its key.
void Repo::_offerOrganize() {
  if (shouldOfferOrganize()) organizeOffer.set(organizeOffer.value() + 1);
}

void Repo::markOrganizeOffered() { KV::set(_organizeOfferKey(), QStringLiteral("1")); }

std::optional<int> Repo::driveLayout() {
  if (!_state._remote) return std::nullopt;
  return _state._remote->layout;
}

// True means the layout was enabled, not that files have moved. The moves come from
// _maybeOrganize(), which the sync pass launched here starts once it succeeds.
QCoro::Task<bool> Repo::organizeDrive() {
  const auto drive = _state._remote;
  if (!drive || !_syncSafeNow()) co_return false;
  try {
    auto enabling = _drive<void>([drive] { return drive->enableOrganizedLayout(); });
    co_await std::move(enabling);
  } catch (...) {
    _onDriveError(std::current_exception());
    co_return false;
  }
  qDebug().noquote() << "drive layout: organized layout enabled";
  uncaught::launch([]() -> QCoro::Task<> {
    try {
      co_await syncNow();
    } catch (const std::exception&) {
      // The pass has logged and classified it.
    }
  }());
  co_return true;
}

// Moves at most about kOrganizeRunMoves files in a run and leaves the rest to a run after a later
// pass. Folders still on the flat layout are left alone.
QCoro::Task<> Repo::_maybeOrganize() {
  const auto drive = _state._remote;
  if (!drive || !_syncSafeNow() || _state._organizeBusy || drive->layout <= 1) co_return;
  // Busy already while the refresh walks the documents: it gives way to the event loop.
  _state._organizeBusy = true;
  // The moves are planned anew only when the refresh returns true; otherwise the plan already held
  // by the storage is carried on.
  auto refreshing = _refreshMediaInfo();
  if (co_await std::move(refreshing)) {
    QCoro::Task<> planning = drive->replanMoves();
    co_await std::move(planning);
  }
  const int planned = int(drive->plannedMoves.size());
  organizeRemaining.set(planned > 0 ? std::optional(planned) : std::nullopt);
  if (planned == 0) {
    _state._organizeBusy = false;
    co_return;
  }
  int moved = 0;
  int progress = 0;
  std::optional<QString> firstFailure;
  try {
    // Progress is measured by how far the plan shrinks, not by files moved: from 10 entries to 7
    // counts as 3, even if only 2 files moved. The last step may overshoot the limit.
    while (progress < kOrganizeRunMoves && !drive->plannedMoves.isEmpty()) {
      const int before = int(drive->plannedMoves.size());
      auto step = _drive<int>([drive] { return drive->organizeStep(); });
      moved += co_await std::move(step);
      if (!firstFailure) firstFailure = drive->firstMoveError;
      const int decrease = before - int(drive->plannedMoves.size());
      // A step that does not shrink the plan would repeat forever, so it ends the run. The clipped
      // text matches both rateLimit and userRateLimit, after which further requests would only be
      // refused.
      if (decrease <= 0 || (firstFailure && firstFailure->contains(QStringLiteral("ateLimit")))) break;
      progress += decrease;
    }
    // Entries that left the plan without a move still count as left: of 12 planned with 9 moved, 3
    // are reported.
    const int left = planned - moved;
    QString line = QStringLiteral("drive layout: moved %1 file(s), %2 left").arg(moved).arg(left);
    if (firstFailure) line += QStringLiteral(" — first failure: ") + *firstFailure;
    qDebug().noquote() << line;
    organizeRemaining.set(left >= 1 ? std::optional(left) : std::nullopt);
  } catch (...) {
    // The remaining count keeps the planned number set before the loop.
    _onDriveError(std::current_exception());
  }
  _state._organizeBusy = false;
}
