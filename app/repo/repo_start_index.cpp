// The start-up index of the store: read before the load, kept as the store's
// files change, and written off the UI thread a while after changes.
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
  try {
    return start_index::decode(store.loadStartIndex(), _startIndexKey());
  } catch (const IoError& error) {
    qWarning().noquote() << "start-up index unreadable: " + QString::fromUtf8(error.what());
    return {};
  }
}

void Repo::_noteStored(const IdbStorage& store, const QString& id, const QByteArray& bytes,
                       const std::optional<QByteArray>& summary) {
  if (&store != _state._store.get()) return;
  if (summary) {
    _state._startIndex.insert(id, start_index::entryOf(bytes, *summary));
  } else if (!_state._startIndex.remove(id)) {
    return;
  }
  _saveStartIndex();
}

void Repo::_adoptStartIndex(start_index::Entries loaded, const start_index::Entries& read) {
  const bool changed = loaded != read;
  _state._startIndex = std::move(loaded);
  if (changed) _saveStartIndex();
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
    auto work = [entries = _state._startIndex, key = _startIndexKey()] {
      return start_index::encode(entries, key);
    };
    QByteArray file = co_await off_thread::run(std::move(work));
    // Settled or reset meanwhile: what is stored is at least this new.
    if (_state._startIndexTurn != turn) co_return;
    try {
      co_await store->putStartIndex(std::move(file));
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
  try {
    _state._store->putStartIndexNow(start_index::encode(_state._startIndex, _startIndexKey()));
  } catch (const IoError& error) {
    qWarning().noquote() << "start-up index not written: " + QString::fromUtf8(error.what());
  }
}
