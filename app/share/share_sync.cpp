// The share client's hub: the installed bridge, the rooms of the bound
// account, its caches of sequence numbers, ack floors and rebaseline marks.
#include <QtCore/QDebug>

#include "base/service_resets.h"
#include "share/share_client.h"
#include "share/share_room.h"

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;

std::optional<ShareBridge> ShareSync::bridge;
std::function<void(const ShareInfo&)> ShareSync::onInfoRefreshed;
Observable<QHash<QString, QStringList>> ShareSync::_presence;
OrderedMap<QString, std::shared_ptr<RoomConn>> ShareSync::_conns;
QString ShareSync::_ns;
storage_io::TextMap ShareSync::_seqs;
storage_io::TextMap ShareSync::_ackSvs;
storage_io::TextMap ShareSync::_reBase;
QSet<QString> ShareSync::_quarantined;
qint64 ShareSync::_lastInboxPoll = 0;
quint64 ShareSync::_epoch = 0;
QHash<QString, qint64> ShareSync::_lastInfoRefresh;

const ShareBridge& ShareSync::_b() {
  if (!bridge) throw ShareException(0, QStringLiteral("sharing not enabled"));
  return *bridge;
}

// The old rooms must be gone before _ns and the maps change. _saveSeqs and _saveAckSvs copy from
// _conns and write under _ns, so a room left over from the old account would have its numbers
// stored under the new one.
void ShareSync::bindNamespace(const QString& ns) {
  reset();
  _ns = ns;
  _seqs = storage_io::loadSyncCacheMap(kSeqKey, ns);
  _ackSvs = storage_io::loadSyncCacheMap(kAckKey, ns);
  _reBase = storage_io::loadSyncCacheMap(kReBaseKey, ns);
}

// Leaves the bridge, _ns and the three cache maps as they are; bindNamespace and resetForTests
// replace those themselves.
void ShareSync::reset() {
  ++_epoch;
  // The rooms move to a local map before any is disposed, so code reached from dispose finds no
  // room in _conns and cannot change the map being walked. The clear is needed because a
  // moved-from container need not be empty.
  const OrderedMap<QString, std::shared_ptr<RoomConn>> rooms = std::move(_conns);
  _conns.clear();
  for (const auto& [root, room] : rooms) room->dispose();
  _presence.set({});
  _resetMedia();
  _quarantined.clear();
}

// Changes a copy and sets it as a whole. No value removes the entry, while an empty list is stored
// as one; removing an entry that is not there returns before the set.
void ShareSync::_setPresence(const QString& rootId, std::optional<QStringList> emails) {
  QHash<QString, QStringList> next = _presence.value();
  if (emails)
    next.insert(rootId, *emails);
  else if (!next.remove(rootId))
    return;
  _presence.set(std::move(next));
}

void ShareSync::_dropRoom(const QString& rootId) {
  if (const std::shared_ptr<RoomConn>* found = _conns.find(rootId)) {
    // The copied pointer keeps the room alive for dispose, since found points into the map and is
    // no longer valid after the remove.
    const std::shared_ptr<RoomConn> room = *found;
    _conns.remove(rootId);
    room->dispose();
  }
}

void ShareSync::ensureRooms(const QStringList& rootIds) {
  if (!bridge || !bridge->syncAllowed()) return;
  OrderedSet<QString> wanted;
  for (const QString& id : rootIds) {
    if (!_quarantined.contains(id)) wanted.insert(id);
  }
  // Quarantined ids never entered wanted, so an open room of a quarantined root is closed here
  // too.
  for (const QString& root : _conns.keys()) {
    if (!wanted.contains(root)) _dropRoom(root);
  }
  for (const QString& id : wanted.values()) {
    const auto share = ShareStore::infoFor(id);
    // A room belongs to a share's root. An id whose info names another document as docId gets none
    // of its own.
    if (!share || share->docId != id) continue;
    // An open room keeps its connection, sequence number and ack floors; only its set of documents
    // is renewed.
    if (const std::shared_ptr<RoomConn>* room = _conns.find(id)) {
      (*room)->docIds.clear();
      for (const QString& doc : share->allDocIds()) (*room)->docIds.insert(doc);
      continue;
    }
    QHash<QString, QByteArray> floors;
    for (const QString& doc : share->allDocIds()) {
      const QString* text = _ackSvs.find(share->shareId + u'/' + doc);
      if (!text) continue;
      // Decoding is strict, so a damaged text yields no floor rather than wrong bytes.
      const auto decoded =
          QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (decoded) floors.insert(doc, *decoded);
    }
    bool ok = false;
    const QString* seqText = _seqs.find(share->shareId);
    // A missing or unreadable number leaves ok false, and the room starts from 0.
    const qint64 seq = seqText ? seqText->toLongLong(&ok) : 0;
    auto room =
        std::make_shared<RoomConn>(share->shareId, id, *bridge, ok ? seq : 0, floors, share->allDocIds());
    // Stored before connecting, so that whatever connect sets off can already find the room.
    _conns.set(id, room);
    room->connect();
  }
}

// Sends only the difference. With root R sharing A and B, and descendants B and C, it adds C and
// removes A; the root itself is never removed.
QCoro::Task<> ShareSync::updateDocs(QString rootId, QList<std::pair<QString, QString>> descendants) {
  const auto share = ShareStore::infoFor(rootId);
  if (!share || share->docId != rootId) co_return;
  QSet<QString> current;
  for (const QString& id : share->allDocIds()) {
    if (id != rootId) current.insert(id);
  }
  QSet<QString> wanted;
  for (const auto& [id, kind] : descendants) wanted.insert(id);
  stored_json::Writer w;
  w.beginObject().key(u"add").beginArray();
  int added = 0;
  for (const auto& [id, kind] : descendants) {
    if (current.contains(id)) continue;
    w.beginObject().key(u"docId").string(id).key(u"kind").string(kind).endObject();
    ++added;
  }
  w.endArray().key(u"remove").beginArray();
  int removed = 0;
  for (const QString& id : share->allDocIds()) {
    if (id == rootId || wanted.contains(id)) continue;
    w.string(id);
    ++removed;
  }
  w.endArray().endObject();
  if (added == 0 && removed == 0) co_return;
  // A copy, because the static bridge may be replaced or cleared while the request is awaited.
  const ShareBridge b = _b();
  QCoro::Task<Object> posting = share_api::call(
      b, QStringLiteral("POST"), share_api::sharePath(share->shareId) + QStringLiteral("/docs"), w.text());
  const Object answer = co_await std::move(posting);
  QStringList ids;
  const Value* value = stored_json::memberOf(answer, u"value");
  if (const Array* list = value ? value->asArray() : nullptr) {
    for (const Value& item : *list) ids.append(stored_json::textForm(item.member(u"docId")));
  }
  // An answer without a document list leaves the stored share and the room untouched instead of
  // emptying them.
  if (ids.isEmpty()) co_return;
  // Info and room are looked up again, since either may have changed during the wait.
  if (auto fresh = ShareStore::rootInfoFor(rootId)) {
    fresh->docIds = ids;
    ShareStore::put(*fresh);
  }
  if (const std::shared_ptr<RoomConn>* room = _conns.find(rootId)) {
    (*room)->docIds.clear();
    for (const QString& id : ids) (*room)->docIds.insert(id);
  }
}

void ShareSync::noteLocalEdit(const QString& id) {
  const auto share = ShareStore::infoFor(id);
  if (!share) return;
  if (const std::shared_ptr<RoomConn>* room = _conns.find(share->docId)) (*room)->noteLocalEdit(id);
}

// The floor must leave both places: _saveAckSvs copies each room's ackSv back into _ackSvs, so one
// left in the room would return with the next save.
void ShareSync::dropAckFloor(const QString& id) {
  const auto share = ShareStore::infoFor(id);
  if (!share) return;
  const bool existed = _ackSvs.remove(share->shareId + u'/' + id);
  if (const std::shared_ptr<RoomConn>* room = _conns.find(share->docId)) (*room)->ackSv.remove(id);
  if (existed) storage_io::saveSyncCacheMap(kAckKey, _ns, _ackSvs);
}

// Only marks the root; an open room stays until the next ensureRooms, and reset forgets the marks.
void ShareSync::quarantineRoot(const QString& rootId) { _quarantined.insert(rootId); }
void ShareSync::unquarantineRoot(const QString& rootId) { _quarantined.remove(rootId); }

// Open rooms overwrite their own entries and the others stay, so a closed room's number is still
// there when ensureRooms opens it again.
void ShareSync::_saveSeqs() {
  for (const auto& [root, room] : _conns) _seqs.set(room->shareId, QString::number(room->seq));
  storage_io::saveSyncCacheMap(kSeqKey, _ns, _seqs);
}

void ShareSync::_saveAckSvs() {
  for (const auto& [root, room] : _conns) {
    for (auto it = room->ackSv.cbegin(); it != room->ackSv.cend(); ++it)
      _ackSvs.set(room->shareId + u'/' + it.key(), QString::fromLatin1(it.value().toBase64()));
  }
  storage_io::saveSyncCacheMap(kAckKey, _ns, _ackSvs);
}

void ShareSync::_saveReBase() { storage_io::saveSyncCacheMap(kReBaseKey, _ns, _reBase); }

void ShareSync::resetForTests() {
  reset();
  _mediaUploadsInFlight.clear();
  bridge.reset();
  onInfoRefreshed = {};
  _ns.clear();
  _seqs.clear();
  _ackSvs.clear();
  _reBase.clear();
  _lastInboxPoll = 0;
  _lastInfoRefresh.clear();
}

namespace {
// Exists for its initializer, which registers the reset at program start.
[[maybe_unused]] const bool joinedShareSyncResets =
    ServiceResets::join("ShareSync", &ShareSync::resetForTests);
}  // namespace
