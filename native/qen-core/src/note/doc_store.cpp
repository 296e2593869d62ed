#include "note/doc_store.h"

#include <algorithm>
#include <bit>
#include <random>
#include <stdexcept>

#include "note/schema.h"

namespace qen::doc_store {

namespace {

// Yjs and every lib0 decoder reject client ids beyond 2^53 - 1, so a larger
// CLIENT_ID would make documents whose updates no peer can read.
constexpr std::uint64_t kMaxClientId = (std::uint64_t{1} << 53) - 1;

std::uint64_t hash_seed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

std::atomic<std::uint64_t> ENTRIES_MADE{0};

}  // namespace

DocEntry::DocEntry()
    : doc(std::make_unique<crdt::Doc>(std::min(CLIENT_ID.load(std::memory_order_relaxed), kMaxClientId))),
      generation(++ENTRIES_MADE),
      meta(doc->read().map(schema::root::meta)) {}

std::size_t SeededHash::operator()(std::string_view key) const {
  std::uint64_t h = hash_seed();
  for (unsigned char byte : key) h = (std::rotl(h, 5) ^ byte) * 0x517cc1b727220a95ULL;
  // The final mix of splitmix64, so that every bit of h reaches the bucket index.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

DocStore& DocStore::process() {
  static DocStore store;
  return store;
}

void DocStore::throw_poisoned() {
  throw std::runtime_error("document store unavailable: its lock was poisoned by an earlier fault");
}

std::string change_stamp(const DocEntry& entry) {
  return std::to_string(entry.generation) + '.' + std::to_string(entry.doc->changes());
}

void touch_updated(crdt::WriteTransaction& txn, DocEntry& entry, std::int64_t now_ms) {
  schema::write_int(txn, entry.meta, "updated_ms", now_ms);
}

}  // namespace qen::doc_store
