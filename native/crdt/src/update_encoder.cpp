#include "update_encoder.h"

#include <algorithm>

#include "delete_set.h"
#include "doc_state.h"
#include "item.h"
#include "lib0_encoding.h"
#include "update_decoder.h"

namespace crdt {

namespace {

// Yjs LazyStructWriter: structs go out in client sections, counted as they come.
class LazyStructWriter {
 public:
  void write(const Item& s, uint64_t offset) {
    if (written_ > 0 && client_ != s.client()) flush();
    if (written_ == 0) {
      client_ = s.client();
      current_.writeVarUint(s.client());
      current_.writeVarUint(s.clock() + offset);
    }
    s.write(current_, offset);
    ++written_;
  }

  // Struct sections, then the delete set.
  Bytes finish(const DeleteSet& ds) {
    flush();
    Encoder e;
    e.writeVarUint(sections_.size());
    for (auto& [count, bytes] : sections_) {
      e.writeVarUint(count);
      e.writeRaw(bytes);
    }
    ds.write(e);
    return e.take();
  }

 private:
  void flush() {
    if (written_ == 0) return;
    sections_.emplace_back(written_, current_.take());
    current_ = Encoder();
    written_ = 0;
  }
  Encoder current_;
  uint64_t client_ = 0;
  uint64_t written_ = 0;
  std::vector<std::pair<uint64_t, Bytes>> sections_;
};

// Yjs LazyStructReader over one decoded update, in wire order.
class LazyStructReader {
 public:
  LazyStructReader(DecodedUpdate& u, bool filterSkips) : filterSkips_(filterSkips) {
    for (auto& section : u.sections)
      for (auto& s : section.structs) structs_.push_back(s.get());
    skip();
  }
  Item* curr() const { return pos_ < structs_.size() ? structs_[pos_] : nullptr; }
  Item* next() {
    ++pos_;
    skip();
    return curr();
  }
  // Replaces the current struct (by a slice of it).
  void replace(Item* s) { structs_[pos_] = s; }

 private:
  void skip() {
    while (filterSkips_ && pos_ < structs_.size() && structs_[pos_]->isSkip()) ++pos_;
  }
  std::vector<Item*> structs_;
  size_t pos_ = 0;
  bool filterSkips_;
};

PooledItem sliceStruct(ItemPool& items, Item& left, uint64_t diff) {
  PooledItem s(items.make(), ItemReleaser{&items});
  s->setId({left.client(), left.clock() + diff});
  s->setLength(left.length() - diff);
  if (left.isGC() || left.isSkip()) {
    s->setFlags(left.flags);
    return s;
  }
  s->setOrigin({left.client(), left.clock() + diff - 1});
  s->setRightOrigin(left.rightOrigin());
  // With its origin set, the slice is written without its parent, but with the mark of its key.
  s->setFlags(static_cast<uint8_t>(hasOrigin | (left.flags & hasRightOrigin)));
  if (left.flags & namedParentFlag) s->setNamedParent(*left.named());
  s->content = left.content.splice(diff);
  return s;
}

// Item.mergeWith never holds for decoded items (their right is unset); GC
// and Skip structs merge with their kind.
bool mergeDecoded(Item& left, const Item& right) {
  if ((left.isGC() && right.isGC()) || (left.isSkip() && right.isSkip())) {
    left.setLength(left.length() + right.length());
    return true;
  }
  return false;
}

uint64_t endOf(const Item& s) { return s.end(); }

// Adds a deleted struct to the client's ranges, extending the last one when they touch.
void addDeleted(std::vector<DeleteRange>& ranges, const Item* s) {
  if (!s->deleted()) return;
  if (!ranges.empty() && ranges.back().clock + ranges.back().length == s->clock()) {
    ranges.back().length += s->length();
  } else {
    ranges.push_back({s->clock(), s->length()});
  }
}

// Yjs writeClientsStructs followed by the store's delete set, gathered on the
// same walk over the structs that writes them.
void writeStoreAndDeleteSet(Encoder& e, const StructStore& store, const StateMap& known, size_t textBytes) {
  std::vector<std::pair<uint64_t, uint64_t>> sections;
  DeleteSet ds;
  for (const auto& [client, structs] : store.clients) {
    if (structs.empty()) continue;
    auto it = known.find(client);
    uint64_t clock = it == known.end() ? 0 : it->second;
    if (store.getState(client) > clock) sections.emplace_back(client, clock);
  }
  std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Room for the result at once, without a walk over the structs to measure them: a header of a few
  // bytes each (ids of 32-bit clients), and the text the caller expects.
  constexpr size_t headerBytes = 12;
  size_t hint = textBytes + 16;
  for (const auto& [client, clock] : sections) {
    const StructList& structs = store.clients.at(client);
    hint += (structs.size() - structs.findIndex(clock)) * headerBytes;
  }
  e.reserve(e.size() + hint);
  e.writeVarUint(sections.size());
  for (const auto& [client, clock] : sections) {
    const StructList& structs = store.clients.at(client);
    std::vector<DeleteRange>& deleted = ds.clients[client];
    auto it = structs.begin();
    for (size_t i = 0, start = structs.findIndex(clock); i < start; ++i, ++it) addDeleted(deleted, *it);
    writeStructs(e, structs, client, clock, &deleted);
  }
  for (const auto& [client, structs] : store.clients) {
    if (ds.clients.count(client)) continue;
    std::vector<DeleteRange> deleted;
    for (const Item* s : structs) addDeleted(deleted, s);
    if (!deleted.empty()) ds.clients[client] = std::move(deleted);
  }
  std::erase_if(ds.clients, [](const auto& entry) { return entry.second.empty(); });
  ds.write(e);
}

void forEachRun(const std::vector<Item*>& structs, size_t from, auto f) {
  f(std::span<Item* const>(structs).subspan(from));
}

void forEachRun(const StructList& structs, size_t from, auto f) { structs.forEachRun(from, f); }

template <class Structs>
void writeStructsOf(Encoder& e, const Structs& structs, uint64_t client, uint64_t clock,
                    std::vector<DeleteRange>* deleted) {
  clock = std::max(clock, structs.front()->clock());
  size_t start = StructStore::findIndex(structs, clock);
  e.writeVarUint(structs.size() - start);
  e.writeVarUint(client);
  e.writeVarUint(clock);
  uint64_t offset = clock - structs[start]->clock();
  forEachRun(structs, start, [&](const auto& run) {
    for (size_t i = 0; i < run.size(); ++i) {
      // Structs and their strings lie scattered over the heap; asking for the
      // ones a few steps ahead overlaps their loads (about 8% off the full
      // encoding of the B4 document).
      if (i + 8 < run.size()) {
        const char* ahead = reinterpret_cast<const char*>(run[i + 8]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
      }
      if (i + 4 < run.size()) __builtin_prefetch(run[i + 4]->content.storage());
      const Item* s = run[i];
      s->write(e, offset);
      offset = 0;
      if (deleted && s->deleted()) addDeleted(*deleted, s);
    }
  });
}

}  // namespace

void writeStructs(Encoder& e, const StructList& structs, uint64_t client, uint64_t clock,
                  std::vector<DeleteRange>* deleted) {
  writeStructsOf(e, structs, client, clock, deleted);
}

void writeStructs(Encoder& e, const std::vector<Item*>& structs, uint64_t client, uint64_t clock,
                  std::vector<DeleteRange>* deleted) {
  writeStructsOf(e, structs, client, clock, deleted);
}

Bytes encodeStateAsUpdate(const DocState& doc, const StateMap& known) {
  // The live text is what a whole document's strings mostly hold; a diff holds less of it.
  size_t textBytes = 0;
  if (known.empty())
    for (const auto& b : doc.branches) textBytes += b->textBytes;
  Encoder e;
  writeStoreAndDeleteSet(e, doc.store, known, textBytes);
  std::vector<Bytes> updates;
  updates.push_back(e.take());
  if (doc.pendingDs) updates.push_back(*doc.pendingDs);
  if (doc.pending) {
    // Pending structs add only clocks the store does not hold: where an update repeats held clocks
    // with other content and waits, the held structs are the ones that go out.
    StateMap held = doc.store.stateVector();
    for (const auto& [client, clock] : known) held[client] = std::max(held[client], clock);
    updates.push_back(diffUpdate(doc.pending->update, held));
  }
  if (updates.size() == 1) return std::move(updates.front());
  return mergeDecodableUpdates(updates);
}

Bytes mergeDecodableUpdates(const std::vector<Bytes>& updates) {
  if (updates.size() == 1) return updates.front();
  StringPool strings;
  ItemPool items;
  std::vector<DecodedUpdate> decoded;
  decoded.reserve(updates.size());
  for (const Bytes& u : updates) decoded.push_back(decodeUpdate(u, strings, items));
  std::vector<LazyStructReader> readers;
  readers.reserve(decoded.size());
  for (auto& d : decoded) readers.emplace_back(d, true);
  std::vector<LazyStructReader*> live;
  for (auto& r : readers) live.push_back(&r);
  std::vector<PooledItem> made;  // slices and skips made here
  Item* currWrite = nullptr;
  LazyStructWriter writer;

  while (true) {
    std::erase_if(live, [](LazyStructReader* r) { return r->curr() == nullptr; });
    std::stable_sort(live.begin(), live.end(), [](LazyStructReader* a, LazyStructReader* b) {
      const Item* x = a->curr();
      const Item* y = b->curr();
      if (x->client() != y->client()) return x->client() > y->client();
      return x->clock() < y->clock();
    });
    if (live.empty()) break;
    LazyStructReader& reader = *live.front();
    uint64_t firstClient = reader.curr()->client();
    if (currWrite) {
      Item* curr = reader.curr();
      bool iterated = false;
      while (curr && endOf(*curr) <= endOf(*currWrite) && curr->client() >= currWrite->client()) {
        curr = reader.next();
        iterated = true;
      }
      if (!curr || curr->client() != firstClient || (iterated && curr->clock() > endOf(*currWrite))) continue;
      if (firstClient != currWrite->client()) {
        writer.write(*currWrite, 0);
        currWrite = curr;
        reader.next();
      } else if (endOf(*currWrite) < curr->clock()) {
        if (currWrite->isSkip()) {
          currWrite->setLength(endOf(*curr) - currWrite->clock());
        } else {
          writer.write(*currWrite, 0);
          PooledItem skip(items.make(), ItemReleaser{&items});
          skip->setId({firstClient, endOf(*currWrite)});
          skip->setLength(curr->clock() - endOf(*currWrite));
          skip->setFlags(skipFlag);
          currWrite = skip.get();
          made.push_back(std::move(skip));
        }
      } else {
        uint64_t diff = endOf(*currWrite) - curr->clock();
        if (diff > 0) {
          if (currWrite->isSkip()) {
            currWrite->setLength(currWrite->length() - diff);
          } else {
            auto slice = sliceStruct(items, *curr, diff);
            curr = slice.get();
            reader.replace(curr);
            made.push_back(std::move(slice));
          }
        }
        if (!mergeDecoded(*currWrite, *curr)) {
          writer.write(*currWrite, 0);
          currWrite = curr;
          reader.next();
        }
      }
    } else {
      currWrite = reader.curr();
      reader.next();
    }
    for (Item* next = reader.curr();
         next && next->client() == firstClient && next->clock() == endOf(*currWrite) && !next->isSkip();
         next = reader.next()) {
      writer.write(*currWrite, 0);
      currWrite = next;
    }
  }
  if (currWrite) writer.write(*currWrite, 0);
  std::vector<DeleteSet> sets;
  for (auto& d : decoded) sets.push_back(std::move(d.deleteSet));
  return writer.finish(DeleteSet::merge(sets));
}

Bytes diffUpdate(std::span<const uint8_t> update, const StateMap& known) {
  StringPool strings;
  ItemPool items;
  DecodedUpdate decoded = decodeUpdate(update, strings, items);
  LazyStructReader reader(decoded, false);
  LazyStructWriter writer;
  auto knownClock = [&](uint64_t client) {
    auto it = known.find(client);
    return it == known.end() ? uint64_t{0} : it->second;
  };
  while (Item* curr = reader.curr()) {
    uint64_t client = curr->client();
    uint64_t svClock = knownClock(client);
    if (curr->isSkip()) {
      reader.next();
      continue;
    }
    if (endOf(*curr) > svClock) {
      writer.write(*curr, svClock > curr->clock() ? svClock - curr->clock() : 0);
      for (Item* s = reader.next(); s && s->client() == client; s = reader.next()) writer.write(*s, 0);
    } else {
      for (Item* s = reader.curr(); s && s->client() == client && endOf(*s) <= svClock; s = reader.next()) {
      }
    }
  }
  return writer.finish(decoded.deleteSet);
}

}  // namespace crdt
