// Map (Yjs YMap): last writer per key wins; overwritten values are deleted.
#include "access.h"
#include "item.h"
#include "types.h"

namespace crdt {

namespace {

// Each write adds a new item to the right of the key's current one, even if that is deleted or
// holds an equal value. Nothing is deleted here; settling the old value is left to integrate.
Item* setContent(WriteTransaction& wt, Branch* b, std::string_view key, Content content) {
  TxnState& txn = Access::txn(wt);
  MapEntry* entry = b->entryOf(txn.doc.strings.intern(key));
  Item* left = entry->item;
  Item* item = txn.store().pool.make();
  item->setId(txn.nextId());
  item->setLeft(left);
  if (left) {
    // The origin is the last id of the previous item, not its first, as an item can cover several
    // clocks. The first write to a key has no origin.
    item->setOrigin(left->lastId());
    item->flags |= hasOrigin;
  }
  item->setEntry(entry);
  // The length must be taken before the next line moves the content away.
  item->setLength(content.length());
  item->content = std::move(content);
  // Comes last because integrate works from the id, neighbours, entry and content set above.
  integrate(txn, item, 0);
  return item;
}

// A removed key can still have an entry whose item is deleted, so finding an item does not mean
// the key is present.
const Item* liveEntry(const Branch* b, std::string_view key) {
  const Item* item = b->mapGet(key);
  return item && !item->deleted() ? item : nullptr;
}

}  // namespace

std::optional<Value> Map::get(const Transaction&, std::string_view key) const {
  const Item* item = liveEntry(branch_, key);
  if (!item) return std::nullopt;
  // The last value in an item is the current one: with length 3, index 2 is read. forEach follows
  // the same rule.
  return contentValue(item, item->length() - 1);
}

bool Map::has(const Transaction&, std::string_view key) const { return liveEntry(branch_, key) != nullptr; }

// Counted by a walk over the entries, since their number would include removed keys.
size_t Map::size(const Transaction&) const {
  size_t n = 0;
  for (const auto& entry : branch_->entries) n += entry->item && !entry->item->deleted() ? 1 : 0;
  return n;
}

std::vector<std::pair<std::string, Value>> Map::entries(const Transaction& txn) const {
  std::vector<std::pair<std::string, Value>> out;
  forEach(txn, [&](std::string_view key, const ValueView& v) { out.emplace_back(key, v.value()); });
  return out;
}

void Map::forEach(const Transaction&, FunctionRef<void(std::string_view, const ValueView&)> visit) const {
  for (const auto& entry : branch_->entries) {
    const Item* item = entry->item;
    if (!item || item->deleted()) continue;
    visitContent(item, item->length() - 1, [&](const ValueView& v) { visit(*entry->key, v); });
  }
}

Any Map::toJson(const Transaction& txn) const {
  Any::Map out;
  for (auto& [key, value] : entries(txn)) out.emplace_back(key, valueToJson(value, txn));
  return Any(std::move(out));
}

void Map::set(WriteTransaction& txn, std::string_view key, Any value) {
  if (value.kind() == Any::Kind::bytes) {
    setContent(txn, branch_, key, Content::makeBinary(value.asBytes()));
  } else {
    setContent(txn, branch_, key, Content::makeAny({std::move(value)}));
  }
}

// Replaces whatever the key held, even another map, and returns a handle to the new, empty one.
Map Map::setMap(WriteTransaction& txn, std::string_view key) {
  return Access::map(setContent(txn, branch_, key, Content::makeType(TypeRef::map))->content.type());
}

Array Map::setArray(WriteTransaction& txn, std::string_view key) {
  return Access::array(setContent(txn, branch_, key, Content::makeType(TypeRef::array))->content.type());
}

Text Map::setText(WriteTransaction& txn, std::string_view key) {
  return Access::text(setContent(txn, branch_, key, Content::makeType(TypeRef::text))->content.type());
}

void Map::remove(WriteTransaction& txn, std::string_view key) {
  TxnState& t = Access::txn(txn);
  Item* item = branch_->mapGet(key);
  // An absent or already removed key is left as it is, without an error.
  if (item && !item->deleted()) deleteItem(t, item);
}

}  // namespace crdt
