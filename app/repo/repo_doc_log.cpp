// The documents' logs of updates: a save appends what changed since the last
// one, off the UI thread; the whole document is written again at a pause.
#include <QtCore/QDebug>
#include <algorithm>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "repo/doc_log.h"
#include "repo/record_log.h"
#include "repo/repo_internal.h"

namespace {

bool ofStore(const Repo::DocLogState& state, const std::shared_ptr<IdbStorage>& store) {
  return store && state.store.lock() == store;
}

bool outgrown(const Repo::DocLogState& state, bool duringInput) {
  const int mostRecords = duringInput ? Repo::kDocLogMostRecordsDuringInput : Repo::kDocLogMostRecords;
  return state.records >= mostRecords ||
         state.logBytes > std::max(Repo::kDocLogLeastBound, state.fileBytes / 2);
}

// Runs once saves and ink have rested; until then it waits again.
void compactAtPause() {
  const bool saving = Repo::_state._flushTimer && Repo::_state._flushTimer->isActive();
  if (saving || !Repo::_inkQuiet()) {
    Repo::_state._docLogPauseTimer->start(Repo::kDocLogPauseMs);
    return;
  }
  uncaught::launch(Repo::_compactDocLogs());
}

void armPause() {
  auto& timer = Repo::_state._docLogPauseTimer;
  if (!timer) timer = std::make_unique<Timer>(&compactAtPause);
  timer->start(Repo::kDocLogPauseMs);
}

}  // namespace

QCoro::Task<bool> Repo::_appendDocLog(QString id, std::shared_ptr<IdbStorage> store, bool duringInput) {
  const auto state = _state._docLogs.value(id);
  if (!state || !ofStore(*state, store) || !state->stored || outgrown(*state, duringInput || !_inkQuiet()))
    co_return false;
  const auto diff = qen::docDiff(id, *state->stored);
  const auto stateVector = qen::docStateVector(id);
  if (!diff || !stateVector || diff->size() > record_log::kRecordLimit) co_return false;
  const bool fresh = state->records == 0;
  QByteArray bytes = doc_log::record(*diff);
  if (fresh) bytes.prepend(doc_log::header());
  auto next = std::make_shared<DocLogState>(*state);
  next->stored = *stateVector;
  next->records = state->records + 1;
  next->logBytes = (fresh ? 0 : state->logBytes) + bytes.size();
  next->logOnDisk = true;
  _state._docLogs.insert(id, next);
  try {
    co_await store->appendDocLog(id, std::move(bytes), fresh);
  } catch (...) {
    // Part of the record may have reached the log: the whole document goes next.
    if (_state._docLogs.value(id) == next) _state._docLogs.remove(id);
    throw;
  }
  armPause();
  co_return true;
}

void Repo::_noteWrittenWhole(const QString& id, const std::shared_ptr<IdbStorage>& store,
                             const QByteArray& stateVector, qint64 fileBytes, bool now) {
  const auto previous = _state._docLogs.value(id);
  const bool logged = !previous || !ofStore(*previous, store) || previous->logOnDisk;
  _state._docLogs.insert(id, std::make_shared<DocLogState>(
                                 DocLogState{.store = store, .stored = stateVector, .fileBytes = fileBytes}));
  if (!logged) return;
  if (now) {
    store->removeDocLogNow(id);
  } else {
    store->removeDocLog(id);
  }
}

void Repo::_applyDocLog(const QString& id, const std::shared_ptr<IdbStorage>& store, qint64 fileBytes,
                        const QByteArray* log, bool fileOnly) {
  const auto fileState = qen::docStateVector(id);
  const doc_log::Read read = log ? doc_log::read(*log) : doc_log::Read{};
  for (const QByteArray& update : read.updates) qen::docLoad(id, update);
  auto state = std::make_shared<DocLogState>();
  state->store = store;
  state->fileBytes = fileBytes;
  state->logOnDisk = bool(log);
  if (read.whole && !read.updates.isEmpty()) {
    // Records are added after those read.
    state->stored = fileOnly ? qen::docStateVector(id) : std::nullopt;
    state->records = int(read.updates.size());
    state->logBytes = log->size();
  } else {
    // A new log begins with all that the file lacks, what was read of the old one included.
    state->stored = fileOnly ? fileState : std::nullopt;
  }
  if (!read.updates.isEmpty()) armPause();
  _state._docLogs.insert(id, std::move(state));
}

QStringList Repo::_loggedDocs() {
  QStringList ids;
  for (auto it = _state._docLogs.cbegin(); it != _state._docLogs.cend(); ++it) {
    if (ofStore(**it, _state._store) && (*it)->logOnDisk) ids.append(it.key());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

QCoro::Task<> Repo::_compactDocLogs() {
  const auto store = _docStore();
  for (const QString& id : _loggedDocs()) {
    try {
      if (!co_await _writeDoc(id, store)) _state._docLogs.remove(id);
    } catch (const std::exception& error) {
      // The log stays; the next pause tries again.
      qWarning().noquote() << "document log not compacted for " + id + ": " + uncaught::errorText(error);
      armPause();
    }
  }
}
