#include "store.h"

#include "item.h"
#include "transaction.h"

namespace crdt {

StructStore::~StructStore() {
  for (auto& [client, structs] : clients)
    for (Item* s : structs) delete s;
}

uint64_t StructStore::getState(uint64_t client) const {
  auto it = clients.find(client);
  if (it == clients.end() || it->second.empty()) return 0;
  const Item* last = it->second.back();
  return last->id.clock + last->length;
}

StateMap StructStore::stateVector() const {
  StateMap sv;
  sv.reserve(clients.size());
  for (const auto& [client, structs] : clients) {
    if (structs.empty()) continue;
    sv[client] = structs.back()->id.clock + structs.back()->length;
  }
  return sv;
}

size_t StructStore::findIndex(const std::vector<Item*>& structs, uint64_t clock) {
  size_t lo = 0, hi = structs.size() - 1;
  // Most lookups hit near the end (recent typing); check it first.
  const Item* last = structs[hi];
  if (last->id.clock <= clock) return hi;
  while (lo <= hi) {
    size_t mid = (lo + hi) / 2;
    const Item* s = structs[mid];
    if (s->id.clock <= clock) {
      if (clock < s->id.clock + s->length) return mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return lo;  // unreachable for clocks below the state
}

Item* StructStore::find(ID id) const {
  const auto& structs = clients.at(id.client);
  return structs[findIndex(structs, id.clock)];
}

void StructStore::add(Item* item) { clients[item->id.client].push_back(item); }

Item* StructStore::getItemCleanStart(TxnState& txn, ID id) {
  auto& structs = clients.at(id.client);
  size_t index = findIndex(structs, id.clock);
  Item* s = structs[index];
  if (s->id.clock < id.clock && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->id.clock);
    structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(index) + 1, right);
    return right;
  }
  return s;
}

Item* StructStore::getItemCleanEnd(TxnState& txn, ID id) {
  auto& structs = clients.at(id.client);
  size_t index = findIndex(structs, id.clock);
  Item* s = structs[index];
  if (id.clock != s->id.clock + s->length - 1 && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->id.clock + 1);
    structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(index) + 1, right);
  }
  return s;
}

size_t StructStore::tryToMergeWithLefts(std::vector<Item*>& structs, size_t pos) {
  Item* right = structs[pos];
  size_t i = pos;
  for (; i > 0; --i) {
    Item* left = structs[i - 1];
    if (left->deleted() != right->deleted() || left->isGC() != right->isGC() || !tryMergeItems(left, right)) break;
    if (right->parentSub && right->parent && right->parent->mapGet(right->parentSub) == right)
      right->parent->mapSet(right->parentSub, left);
    delete right;
    right = left;
  }
  size_t merged = pos - i;
  if (merged) {
    structs.erase(structs.begin() + static_cast<std::ptrdiff_t>(pos + 1 - merged),
                  structs.begin() + static_cast<std::ptrdiff_t>(pos + 1));
  }
  return merged;
}

}  // namespace crdt
