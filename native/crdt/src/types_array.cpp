// Array (Yjs YArray): inserts go right after the live item ending at the
// index, before any tombstones that follow it.
#include "access.h"
#include "item.h"
#include "types.h"

namespace crdt {

namespace {

Error outOfRange(const char* what) { return Error{ErrorCode::indexOutOfRange, what}; }

// The item to insert after for `index` (splitting one that spans it), null at the start;
// false when no live item holds the position before the index.
bool leftOfIndex(TxnState& txn, Branch* b, uint64_t index, Item*& left) {
  // The result is null only for index 0 or on failure, so callers must check the return value
  // before reading a null as the start.
  left = nullptr;
  if (index == 0) return true;
  uint64_t start = 0;
  // Looking up index - 1 rather than index finds the item that ends at or spans the position,
  // which keeps the insert ahead of tombstones and makes index == length work as an append.
  Item* n = b->findItem(index - 1, start);
  if (!n) return false;
  uint64_t offset = index - start;
  // With an item starting at 3 and holding 5 values, index 5 gives offset 2: the item is split at
  // its clock + 2 and keeps two values. An offset equal to the length needs no split.
  if (offset < n->length()) txn.store().getItemCleanStart(txn, {n->client(), n->clock() + offset});
  left = n;
  return true;
}

Item* insertContents(TxnState& txn, Branch* b, Item* left, std::vector<Any>& values) {
  // Read after leftOfIndex has split, so this is the second half of a split item. It stays fixed
  // while `left` moves along, which keeps the new items in the order of the values.
  Item* right = left ? left->right() : b->start;
  std::vector<Any> run;
  // Consecutive plain values share one item, while bytes need an item of their own. The values 1,
  // 2, bytes, 3 become three items of lengths 2, 1 and 1. The pending run must be flushed before
  // the bytes, or it would land after them.
  auto flush = [&]() {
    if (run.empty()) return;
    left = insertItemAfter(txn, b, left, right, Content::makeAny(std::move(run)));
    run.clear();
  };
  for (Any& v : values) {
    if (v.kind() == Any::Kind::bytes) {
      flush();
      left = insertItemAfter(txn, b, left, right, Content::makeBinary(v.asBytes()));
    } else {
      run.push_back(std::move(v));
    }
  }
  flush();
  return left;
}

// `ref` picks the type the new item holds and `make` the handle wrapped around its branch, so
// callers must pass a matching pair. A nested type takes one index whatever it later contains.
template <class Handle>
Result<Handle> insertType(WriteTransaction& wt, Branch* b, size_t index, TypeRef ref,
                          Handle (*make)(Branch*)) {
  if (index > b->length) return outOfRange("array index beyond its length");
  TxnState& txn = Access::txn(wt);
  Item* left;
  if (!leftOfIndex(txn, b, index, left)) return outOfRange("array index beyond its content");
  Item* item = insertItemAfter(txn, b, left, left ? left->right() : b->start, Content::makeType(ref));
  b->insertedAt(index, 1);
  return make(item->content.type());
}

}  // namespace

size_t Array::length(const Transaction&) const { return branch_->length; }

std::optional<Value> Array::get(const Transaction&, size_t index) const {
  if (index >= branch_->length) return std::nullopt;
  uint64_t start = 0;
  Item* n = branch_->findItem(index, start);
  if (!n) return std::nullopt;
  // `start` is the index of the item's first value, so the difference is the place within the
  // item.
  return contentValue(n, index - start);
}

std::vector<Value> Array::values(const Transaction& txn) const {
  std::vector<Value> out;
  out.reserve(branch_->length);
  forEach(txn, [&](const ValueView& v) { out.push_back(v.value()); });
  return out;
}

void Array::forEach(const Transaction&, FunctionRef<void(const ValueView&)> visit) const {
  for (const Item* n = branch_->start; n; n = n->right()) {
    if (n->deleted() || !n->countable()) continue;
    for (uint64_t i = 0; i < n->length(); ++i) visitContent(n, i, visit);
  }
}

void Array::forEachFrom(const Transaction&, size_t index, FunctionRef<bool(const ValueView&)> visit) const {
  if (index >= branch_->length) return;
  uint64_t start = 0;
  const Item* n = branch_->findItem(index, start);
  // Only the first item is entered partway: index 5 in an item starting at 3 begins at its value
  // 2. The loop step resets i to 0, also after a skipped item.
  for (uint64_t i = n ? index - start : 0; n; n = n->right(), i = 0) {
    if (n->deleted() || !n->countable()) continue;
    for (bool more = true; i < n->length(); ++i) {
      // visitContent takes a visitor without a result, so the caller's wish to stop is carried out
      // through `more`.
      visitContent(n, i, [&](const ValueView& v) { more = visit(v); });
      if (!more) return;
    }
  }
}

Any Array::toJson(const Transaction& txn) const {
  Any::Array out;
  for (const Value& v : values(txn)) out.push_back(valueToJson(v, txn));
  return Any(std::move(out));
}

Result<void> Array::insert(WriteTransaction& wt, size_t index, std::vector<Any> values) {
  if (index > branch_->length) return outOfRange("array index beyond its length");
  if (values.empty()) return {};
  TxnState& txn = Access::txn(wt);
  size_t count = values.size();
  Item* left;
  if (!leftOfIndex(txn, branch_, index, left)) return outOfRange("array index beyond its content");
  insertContents(txn, branch_, left, values);
  branch_->insertedAt(index, count);
  return {};
}

Result<Map> Array::insertMap(WriteTransaction& txn, size_t index) {
  return insertType<Map>(txn, branch_, index, TypeRef::map, &Access::map);
}

Result<Array> Array::insertArray(WriteTransaction& txn, size_t index) {
  return insertType<Array>(txn, branch_, index, TypeRef::array, &Access::array);
}

Result<Text> Array::insertText(WriteTransaction& txn, size_t index) {
  return insertType<Text>(txn, branch_, index, TypeRef::text, &Access::text);
}

Result<void> Array::remove(WriteTransaction& wt, size_t index, size_t count) {
  // The first test keeps the subtraction from wrapping, and comparing with the remainder avoids
  // overflow in index + count. For length 5 and index 3, a count of 3 exceeds the remaining 2 and
  // is refused.
  if (index > branch_->length || count > branch_->length - index) return outOfRange("range beyond the array");
  if (count == 0) return {};
  TxnState& txn = Access::txn(wt);
  uint64_t start = 0;
  Item* n = branch_->findItem(index, start);
  if (!n) return outOfRange("range beyond the array's content");
  // Here the second half is wanted: the range must begin on an item boundary, so that values
  // before index survive.
  if (start < index) n = txn.store().getItemCleanStart(txn, {n->client(), n->clock() + (index - start)});
  uint64_t left = count;
  for (; left > 0 && n; n = n->right()) {
    if (n->deleted()) continue;
    // Trims the last item to what is left of the range. Removing 4 values from items of 3 and 5
    // deletes the first whole, then splits the second after one value.
    if (left < n->length()) txn.store().getItemCleanStart(txn, {n->client(), n->clock() + left});
    deleteItem(txn, n);
    // Length and right neighbour are read after the deletion, so this loop relies on deleted items
    // keeping both.
    left -= std::min(left, n->length());
  }
  branch_->deletedAt(index, count);
  return {};
}

}  // namespace crdt
