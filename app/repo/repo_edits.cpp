// Edit marks and what follows them, the pen's quiet time, the change
// notices, and the minting of ids and edit times.
#include <memory>
#include <vector>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "repo/held_edits.h"
#include "repo/repo_internal.h"

namespace {

void arm(std::unique_ptr<Timer>& timer, qint64 ms, void (*callback)()) {
  if (!timer) timer = std::make_unique<Timer>(callback);
  timer->start(ms);
}

// The screens' held edits go with the save; the edit marks of their writes belong to this save, not
// to the next one. Ink does not hold the save back, so strokes drawn steadily reach the disk while
// the pen goes on; the push alone waits for the pen to rest.
void flushWithHeldEdits() {
  const bool duringInput = Repo::_state._flushTimer->inputWithinPause();
  Repo::writeHeldEdits.notify();
  Repo::_state._flushTimer->stop();
  uncaught::launch(Repo::_flushDirty(duringInput));
}

void armFlush() {
  auto& timer = Repo::_state._flushTimer;
  if (!timer)
    timer = std::make_unique<Debounce>(Repo::kFlushDelayMs, Repo::kFlushLongestWaitMs, &flushWithHeldEdits);
  timer->poke();
}

void armFolderShare(const QString& rootId) {
  auto& timer = Repo::_state._folderShareTimers[rootId];
  if (!timer) timer = std::make_unique<Timer>([rootId] { Repo::_syncFolderShare(rootId); });
  timer->start(Repo::kFolderShareDelayMs);
}

}  // namespace

void Repo::_touch(const QString& id, DocChangeFlags what, bool credit) {
  if (_state._demoSandboxIds.contains(id)) return;
  if (isViewOnly(id)) return;
  changes.mark(id, what);
  localEdits.set(localEdits.value() + 1);
  _state._dirty.insert(id);
  armFlush();
  if (isSyncHeld(id)) return;

  const bool firstMark = !_state._remoteDirty.contains(id);
  _state._remoteDirty.insert(id);
  const bool connected = driveConnected();
  if (firstMark && !connected) _bumpHealth();
  if (connected) _armPushTimer();

  const auto share = _shareClient->infoFor(id);
  if (!share) return;
  if (credit && !_inHousekeeping()) {
    auto& authored = _authoredMap();
    const bool known = authored.contains(id);
    authored.insert(id, qint64(repo::nowMs()));
    if (!known) _saveAuthored();
  }
  _shareClient->noteLocalEdit(id);
  if (qen::docKind(id) == doc_kinds::kFolder) armFolderShare(share->docId);
}

void Repo::noteHeldEdit() { armFlush(); }

void Repo::_armPushTimer() { arm(_state._pushTimer, kPushDelayMs, &Repo::_pushIfQuiet); }

bool Repo::_inHousekeeping() { return HousekeepingTask::running(); }

QCoro::Task<> Repo::housekeeping(std::function<HousekeepingTask()> body) {
  HousekeepingTask running = body();
  co_await running;
}

QCoro::Task<> Repo::housekeeping(std::function<QCoro::Task<>()> body) {
  const std::function<HousekeepingTask()> zoned = [&body]() -> HousekeepingTask { co_await body(); };
  co_await housekeeping(zoned);
}

bool Repo::accountSwitching() { return _state._accountSwitching; }

void Repo::noteInkActivity() { _state._lastInk = Clock::monotonicMs(); }

bool Repo::_inkQuiet() { return !_state._lastInk || Clock::monotonicMs() - *_state._lastInk > kInkQuietMs; }

void Repo::_notify(std::initializer_list<Observable<int>*> kinds) {
  for (Observable<int>* kind : kinds) kind->set(kind->value() + 1);
}

Subscription Repo::listenNotices(std::initializer_list<Observable<int>*> kinds, std::function<void()> heard) {
  auto subscriptions = std::make_shared<std::vector<Subscription>>();
  for (Observable<int>* kind : kinds)
    subscriptions->push_back(kind->listen([heard](const int&) { heard(); }));
  return Subscription([subscriptions] { subscriptions->clear(); });
}

void Repo::_notifyDocUpdates(const QSet<QString>& ids) {
  for (const QString& id : ids) changes.mark(id, doc_change::kRemote);
}

namespace repo {

QString newId() {
  qint64 micros = Clock::nowMs() * 1000;
  if (micros <= Repo::_state._lastId) micros = Repo::_state._lastId + 1;
  Repo::_state._lastId = micros;
  return QString::number(micros);
}

double nowMs() { return double(Clock::nowMs()); }

}  // namespace repo
