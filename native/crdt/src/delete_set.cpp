/*
 * Collects deleted clock ranges per client, compacts them and moves them through the lib0
 * encoding. Adding and reading only append, so a client's ranges may be unsorted and overlapping
 * until sortAndMerge() runs; write() puts out the ranges as they stand. Clearing may keep one
 * client's map node aside, which the next new client takes over.
 */
#include "delete_set.h"

#include <algorithm>

#include "lib0_encoding.h"

namespace crdt {

void DeleteSet::add(uint64_t client, uint64_t clock, uint64_t length) {
  rangesOf(client).push_back({clock, length});
}

// One lower_bound serves as both the lookup and the insertion hint. A new client takes the spare
// node if there is one: its key is rewritten while it is outside the map, and clearing its vector
// keeps the capacity.
std::vector<DeleteRange>& DeleteSet::rangesOf(uint64_t client) {
  auto it = clients.lower_bound(client);
  if (it != clients.end() && it->first == client) return it->second;
  clientOrder.push_back(client);
  if (!spare_) return clients.emplace_hint(it, client, std::vector<DeleteRange>{})->second;
  spare_.key() = client;
  spare_.mapped().clear();
  return clients.insert(it, std::move(spare_))->second;
}

namespace {
// Room kept by clear(): a transaction that deleted more gives its room back.
constexpr size_t keptRanges = 16;
constexpr size_t keptClients = 4;
}  // namespace

void DeleteSet::clear() {
  if (!spare_ && !clients.empty() && clients.begin()->second.capacity() <= keptRanges)
    spare_ = clients.extract(clients.begin());
  clients.clear();
  if (clientOrder.capacity() > keptClients) {
    std::vector<uint64_t>().swap(clientOrder);
  } else {
    clientOrder.clear();
  }
}

void DeleteSet::sortAndMerge() {
  auto byClock = [](const DeleteRange& a, const DeleteRange& b) { return a.clock < b.clock; };
  for (auto& [client, dels] : clients) {
    // Ranges mostly come in clock order (an update's deleted structs, typing backwards is rarer).
    if (!std::is_sorted(dels.begin(), dels.end(), byClock)) std::sort(dels.begin(), dels.end(), byClock);
    // j counts the ranges kept so far, and touching ranges join as overlapping ones do. As clock
    // and length, (0,3), (3,2), (4,5), (10,1) become (0,9), (10,1): 3 reaches 3, then 5 reaches 4,
    // but 9 falls short of 10.
    size_t j = 1;
    for (size_t i = 1; i < dels.size(); ++i) {
      DeleteRange& left = dels[j - 1];
      const DeleteRange& right = dels[i];
      if (left.clock + left.length >= right.clock) {
        left.length = std::max(left.length, right.clock + right.length - left.clock);
      } else {
        dels[j++] = right;
      }
    }
    // For an empty list j is still 1, so the minimum keeps resize() from adding a range.
    dels.resize(std::min(j, dels.size()));
  }
}

void DeleteSet::write(Encoder& e) const {
  e.writeVarUint(clients.size());
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
    e.writeVarUint(it->first);
    e.writeVarUint(it->second.size());
    for (const DeleteRange& r : it->second) {
      e.writeVarUint(r.clock);
      e.writeVarUint(r.length);
    }
  }
}

DeleteSet DeleteSet::read(Decoder& d) {
  DeleteSet ds;
  uint64_t n = d.readCount();
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t client = d.readVarUint();
    uint64_t ranges = d.readCount();
    // A client listed twice gets both lists in one entry, and enters clientOrder just once.
    auto [it, inserted] = ds.clients.try_emplace(client);
    auto& dels = it->second;
    dels.reserve(dels.size() + ranges);
    for (uint64_t r = 0; r < ranges; ++r) {
      uint64_t clock = d.readVarUint();
      uint64_t length = d.readVarUint();
      if (clock + length > maxSafeInteger) fail(ErrorCode::integerOutOfRange, "delete range beyond 2^53");
      // An empty range deletes nothing; kept, it would go out with every later update, and Yjs
      // refuses an update that carries one.
      if (length > 0) dels.push_back({clock, length});
    }
    if (dels.empty()) {
      ds.clients.erase(it);
    } else if (inserted) {
      ds.clientOrder.push_back(client);
    }
  }
  return ds;
}

DeleteSet DeleteSet::merge(const std::vector<DeleteSet>& sets) {
  DeleteSet merged;
  for (const DeleteSet& s : sets)
    for (const auto& [client, dels] : s.clients) {
      auto& out = merged.clients[client];
      out.insert(out.end(), dels.begin(), dels.end());
    }
  merged.sortAndMerge();
  return merged;
}

}  // namespace crdt
