// The start-up index of the store: read before the load, kept as the store's
// files change, each change added to the index's log as it is made, and the
// whole index written off the UI thread a while after changes.
#include <QtCore/QDebug>
#include <QtCore/QRandomGenerator>

#include "base/off_thread.h"
#include "base/uncaught.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/repo_internal.h"

namespace {

const QString kStartIndexKey = QStringLiteral("qen:startIndexKey");
constexpr qsizetype kStartIndexKeySize = 32;

QByteArray storedIndexKey() {
  const auto text = KV::get(kStartIndexKey);
  if (!text) return {};
  const QByteArray key = QByteArray::fromBase64(text->toLatin1());
  return key.size() == kStartIndexKeySize ? key : QByteArray();
}

QByteArray newIndexKey() {
  QByteArray key(kStartIndexKeySize, Qt::Uninitialized);
  QRandomGenerator::system()->generate(key.begin(), key.end());
  KV::set(kStartIndexKey, QString::fromLatin1(key.toBase64()));
  return key;
}

}  // namespace

QByteArray Repo::_startIndexKey() {
  if (!_state._indexKey) {
    QByteArray key = storedIndexKey();
    _state._indexKey = key.isEmpty() ? newIndexKey() : key;
  }
  return *_state._indexKey;
}

start_index::Entries Repo::_readStartIndex(IdbStorage& store) {
  _state._startIndexLogStart = start_index::logHeader({});
  try {
    const QByteArray file = store.loadStartIndex();
    const QByteArray log = store.loadStartIndexLog();
    start_index::Entries entries = start_index::decode(file, _startIndexKey());
    const qsizetype read = start_index::applyLog(entries, file, log, _startIndexKey());
    // A log cut short, or of another index, begins again with what it had of
    // this one before anything is added to it.
    if (read > 0 && read == log.size()) {
      _state._startIndexLogStart.reset();
    } else {
      _state._startIndexLogStart = read > 0 ? log.left(read) : start_index::logHeader(file);
    }
    return entries;
  } catch (const IoError& error) {
    qWarning().noquote() << "start-up index unreadable: " + QString::fromUtf8(error.what());
    return {};
  }
}

void Repo::_logStartIndex(const QString& id, const start_index::Entry* entry) {
  _state._startIndexLog += start_index::logRecord(id, entry, _startIndexKey());
  ++_state._startIndexLogCount;
  _state._startIndexNoted.insert(id);
}

void Repo::_handStartIndexLog(IdbStorage& store, int atLeast) {
  if (_state._startIndexLog.isEmpty() || _state._startIndexLogCount < atLeast) return;
  QByteArray bytes = std::exchange(_state._startIndexLog, {});
  _state._startIndexLogCount = 0;
  const bool fresh = bool(_state._startIndexLogStart);
  if (fresh) bytes.prepend(*std::exchange(_state._startIndexLogStart, std::nullopt));
  store.appendStartIndexLog(std::move(bytes), fresh);
}

void Repo::_keepDocHeads(const QString& id, const start_index::Entry& entry) {
  _state._docHeadsPending.insert(id, entry);
}

void Repo::_noteStored(const IdbStorage& store, const QString& id, const QByteArray& bytes,
                       const std::optional<QByteArray>& summary) {
  if (&store != _state._store.get()) return;
  if (summary) {
    const auto entry = _state._startIndex.insert(id, start_index::entryOf(bytes, *summary));
    _logStartIndex(id, &*entry);
    _keepDocHeads(id, *entry);
  } else {
    _state._docHeadsPending.remove(id);
    _state._store->removeDocHeads(id);
    if (!_state._startIndex.remove(id)) return;
    _logStartIndex(id, nullptr);
  }
  _handStartIndexLog(*_state._store);
  _saveStartIndex();
}

void Repo::_adoptStartIndex(start_index::Entries loaded, const start_index::Entries& read) {
  const bool changed = loaded != read;
  _state._startIndex = std::move(loaded);
  if (changed || !_state._docHeadsPending.isEmpty()) _saveStartIndex();
}

void Repo::_saveStartIndex() {
  _state._startIndexDirty = true;
  if (!_state._startIndexTimer) {
    _state._startIndexTimer = std::make_unique<Timer>([] {
      // A running write takes the changes along.
      if (_state._startIndexTurn) return;
      auto turn = std::make_shared<const bool>(true);
      _state._startIndexTurn = turn;
      uncaught::launch(_writeStartIndex(std::move(turn)));
    });
  }
  if (!_state._startIndexTimer->isActive()) _state._startIndexTimer->start(kStartIndexDelayMs);
}

QCoro::Task<> Repo::_writeStartIndex(std::shared_ptr<const bool> turn) {
  // Changes made while a copy is on the pool are written after it.
  while (_state._startIndexTurn == turn && _state._startIndexDirty && _state._store) {
    _state._startIndexDirty = false;
    const auto store = _state._store;
    auto work = [entries = _state._startIndex, heads = std::exchange(_state._docHeadsPending, {}),
                 key = _startIndexKey()] {
      return std::pair(start_index::encode(entries, key), start_index::headsFiles(heads, key));
    };
    _state._startIndexNoted.clear();
    auto [file, heads] = co_await off_thread::run(std::move(work));
    // Settled or reset meanwhile: what is stored is at least this new.
    if (_state._startIndexTurn != turn) co_return;
    try {
      store->putDocHeads(heads);
      // Handed to the writer at once, and the new log after it.
      QCoro::Task<> writing = store->putStartIndex(file);
      _restartStartIndexLog(*store, file);
      co_await std::move(writing);
    } catch (const IoError& error) {
      qWarning().noquote() << "start-up index not written: " + QString::fromUtf8(error.what());
    }
  }
  if (_state._startIndexTurn == turn) _state._startIndexTurn.reset();
}

void Repo::_settleStartIndex() {
  if (_state._startIndexTimer) _state._startIndexTimer->stop();
  // A write still running drops what it made once the turn is gone.
  const bool running = bool(_state._startIndexTurn);
  _state._startIndexTurn.reset();
  if (!(_state._startIndexDirty || running) || !_state._store) return;
  _state._startIndexDirty = false;
  _state._startIndexNoted.clear();
  try {
    const QByteArray file = start_index::encode(_state._startIndex, _startIndexKey());
    _state._store->putDocHeads(
        start_index::headsFiles(std::exchange(_state._docHeadsPending, {}), _startIndexKey()));
    _state._store->putStartIndexNow(file);
    _state._startIndexLog.clear();
    _state._startIndexLogCount = 0;
    _state._startIndexLogStart.reset();
    _state._store->putStartIndexLogNow(start_index::logHeader(file));
  } catch (const IoError& error) {
    qWarning().noquote() << "start-up index not written: " + QString::fromUtf8(error.what());
  }
}

void Repo::_restartStartIndexLog(IdbStorage& store, const QByteArray& file) {
  // What changed since the copy that file was made from goes into the new log.
  QByteArray log = start_index::logHeader(file);
  for (const QString& id : std::as_const(_state._startIndexNoted)) {
    const auto found = _state._startIndex.constFind(id);
    log +=
        start_index::logRecord(id, found == _state._startIndex.cend() ? nullptr : &*found, _startIndexKey());
  }
  _state._startIndexLog.clear();
  _state._startIndexLogCount = 0;
  _state._startIndexLogStart.reset();
  store.appendStartIndexLog(std::move(log), true);
}
