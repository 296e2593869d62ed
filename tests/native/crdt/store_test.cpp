// The struct store's own pieces: the search by clock over a client's structs
// and the item pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "branch.h"
#include "crdt/crdt.h"
#include "item.h"
#include "lib0_encoding.h"
#include "store.h"

namespace crdt {
namespace {

// Structs of the given lengths, one after another from clock 0.
struct Fixture {
  ItemPool pool;
  StructList list;
  std::vector<Item*> made;

  explicit Fixture(const std::vector<uint64_t>& lengths) {
    uint64_t clock = 0;
    for (uint64_t length : lengths) {
      Item* item = pool.make();
      item->setId({1, clock});
      item->setLength(length);
      list.push_back(item);
      made.push_back(item);
      clock += length;
    }
  }
  ~Fixture() {
    for (Item* item : made) pool.release(item);
  }
};

// Every clock of every struct, for lists of 1 to 9 structs of uneven lengths:
// the halving must land on the last struct starting at or before the clock.
TEST(StructList, findIndexNamesTheStructHoldingEveryClock) {
  const std::vector<uint64_t> lengths = {3, 1, 4, 1, 5, 9, 2, 6, 5};
  for (size_t count = 1; count <= lengths.size(); ++count) {
    Fixture f({lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(count)});
    for (size_t i = 0; i < count; ++i) {
      const Item* s = f.list[i];
      for (uint64_t clock = s->clock(); clock < s->clock() + s->length(); ++clock)
        EXPECT_EQ(f.list.findIndex(clock), i) << count << " structs, clock " << clock;
    }
  }
}

TEST(StructList, insertAndEraseKeepTheSearchInStep) {
  Fixture f({2, 2, 2});
  // Split the middle struct by hand as splitItem does: [2,4) becomes [2,3) and [3,4).
  Item* right = f.pool.make();
  right->setId({1, 3});
  right->setLength(1);
  f.list[1]->setLength(1);
  f.list.insert(2, right);
  f.made.push_back(right);
  EXPECT_EQ(f.list.findIndex(2), 1u);
  EXPECT_EQ(f.list.findIndex(3), 2u);
  EXPECT_EQ(f.list.findIndex(5), 3u);
  // Merge it back: the list drops the right part.
  f.list[1]->setLength(2);
  f.list.erase(2, 3);
  EXPECT_EQ(f.list.findIndex(3), 1u);
  EXPECT_EQ(f.list.findIndex(4), 2u);
}

// The search from a nearby index, against the struct each clock lies in, for every start index
// and clocks of the structs around it (across chunk ends too), a far one, and starts past the end.
TEST(StructList, findIndexNearNamesTheSameStructAsAPlainSearch) {
  std::vector<uint64_t> lengths;
  uint32_t seed = 777;
  for (size_t i = 0; i < 2 * StructList::maxChunk + 100; ++i) {
    seed = seed * 1664525u + 1013904223u;
    lengths.push_back(1 + (seed >> 16) % 5);
  }
  Fixture f(lengths);
  const size_t n = f.made.size();
  auto expectFound = [&](size_t near, size_t target) {
    const Item* s = f.made[target];
    ASSERT_EQ(f.list.findIndexNear(near, s->clock()), target) << "from " << near;
    ASSERT_EQ(f.list.findIndexNear(near, s->clock() + s->length() - 1), target) << "from " << near;
  };
  for (size_t near = 0; near < n + 3; ++near) {
    size_t from = near > 12 ? near - 12 : 0;
    for (size_t target = from; target < std::min(n, near + 13); ++target) expectFound(near, target);
    expectFound(near, near * 7919 % n);
  }
}

// The list holds `model`'s structs in order: walked, by index, and each found by its clocks; its
// last is the one the client's state is read from.
void expectSameStructs(const StructList& list, const std::vector<Item*>& model) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_EQ(list.back(), model.back());
  size_t i = 0;
  for (Item* s : list) ASSERT_EQ(s, model[i++]) << "walk at " << i - 1;
  ASSERT_EQ(i, model.size());
  for (size_t k = 0; k < model.size(); ++k) {
    ASSERT_EQ(list[k], model[k]) << "index " << k;
    ASSERT_EQ(list.findIndex(model[k]->clock()), k);
    ASSERT_EQ(list.findIndex(model[k]->clock() + model[k]->length() - 1), k);
  }
}

// A search starts from the struct the last one found, while edits move the structs around it:
// for each edit near that struct (in its chunk, at the chunk's end), every clock around it is
// found where a plain search over the edited list finds it, also after a lookup by index moved
// the list's other cache elsewhere.
TEST(StructList, theSearchFromTheLastStructFoundFollowsEditsAroundIt) {
  struct Edit {
    const char* name;
    int at;      // from the struct found
    bool split;  // else: merge the next struct into it
  };
  const Edit edits[] = {{"split the one before", -1, true},
                        {"split it", 0, true},
                        {"split the one after", 1, true},
                        {"merge the one before into its left", -2, false},
                        {"merge it into the one before", -1, false},
                        {"merge the next into it", 0, false}};
  for (size_t found : {size_t{300}, StructList::maxChunk - 1, StructList::maxChunk}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + " of struct " + std::to_string(found));
      Fixture f(std::vector<uint64_t>(StructList::maxChunk + 40, 2));
      std::vector<Item*> model = f.made;
      const uint64_t primed = model[found]->clock() + 1;
      ASSERT_EQ(f.list.findIndex(primed), found);
      size_t at = found + static_cast<size_t>(edit.at);
      Item* s = model[at];
      if (edit.split) {
        Item* right = f.pool.make();
        right->setId({1, s->clock() + 1});
        right->setLength(1);
        s->setLength(1);
        f.list.insert(at + 1, right);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at) + 1, right);
        f.made.push_back(right);
      } else {
        s->setLength(4);
        f.list.erase(at + 1, at + 2);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      }
      auto holder =
          std::find_if(model.begin(), model.end(), [&](const Item* m) { return m->end() > primed; });
      for (bool byIndexFirst : {false, true}) {
        if (byIndexFirst) {
          ASSERT_EQ(f.list[0], model[0]);
        }
        ASSERT_EQ(f.list.findIndex(primed), static_cast<size_t>(holder - model.begin()));
        for (size_t k = found - 3; k < found + 4; ++k) {
          for (uint64_t clock : {model[k]->clock(), model[k]->end() - 1})
            ASSERT_EQ(f.list.findIndex(clock), k) << "clock " << clock;
        }
      }
    }
  }
}

// Structs made one after another are kept as runs of the pool's slots: erasing a run's start or
// end keeps it one (and two runs that meet again become one), while a merge in its middle, a split,
// or a struct in a slot taken again turns it into indices.
TEST(StructList, runsOfStructsMadeInTurnKeepTheirOrderThroughEdits) {
  Fixture f(std::vector<uint64_t>(StructList::maxChunk + 88, 2));
  std::vector<Item*> model = f.made;
  std::vector<Item*> gone;
  auto erase = [&](size_t from, size_t to) {
    f.list.erase(from, to);
    gone.insert(gone.end(), model.begin() + static_cast<std::ptrdiff_t>(from),
                model.begin() + static_cast<std::ptrdiff_t>(to));
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(from),
                model.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // The first run's start: its rest, next to the second chunk's run in the pool, joins it.
  erase(0, 400);
  expectSameStructs(f.list, model);
  // A run's end, then its middle, each merged into the struct before.
  model[150]->setLength(2 * 50);
  erase(151, 200);
  expectSameStructs(f.list, model);
  model[20]->setLength(2 * 10);
  erase(21, 30);
  expectSameStructs(f.list, model);
  // A split in the middle.
  Item* right = f.pool.make();
  right->setId({1, model[5]->clock() + 1});
  right->setLength(1);
  model[5]->setLength(1);
  f.list.insert(6, right);
  model.insert(model.begin() + 6, right);
  f.made.push_back(right);
  expectSameStructs(f.list, model);
  // A struct at the end in the slot of one erased before.
  f.made.erase(std::find(f.made.begin(), f.made.end(), gone[7]));
  f.pool.release(gone[7]);
  Item* tail = f.pool.make();
  ASSERT_EQ(tail, gone[7]);
  tail->setId({1, model.back()->end()});
  tail->setLength(1);
  f.list.push_back(tail);
  model.push_back(tail);
  f.made.push_back(tail);
  expectSameStructs(f.list, model);
}

// Splits and merges all over a list several chunks long, as editing an old
// document makes them, checked after each step against a plain vector: the
// structs in order, every start clock found, the walk visiting each once. Structs of 2^30 clocks
// take the clocks past 32 bits.
void splitAndMergeAcrossChunks(uint64_t structLength) {
  Fixture f(std::vector<uint64_t>(3 * StructList::maxChunk, structLength));
  std::vector<Item*> model = f.made;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto check = [&](int step) {
    SCOPED_TRACE(step);
    expectSameStructs(f.list, model);
  };
  for (int step = 0; step < 4000; ++step) {
    size_t at = (next() >> 8) % model.size();
    Item* s = model[at];
    bool split = s->length() > 1 && (step < 1500 || next() % 3 != 0);
    if (split) {
      Item* right = f.pool.make();
      uint64_t cut = 1 + (next() >> 8) % (s->length() - 1);
      right->setId({1, s->clock() + cut});
      right->setLength(s->length() - cut);
      s->setLength(cut);
      f.list.insert(at + 1, right);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at) + 1, right);
      f.made.push_back(right);
    } else if (at + 2 < model.size()) {
      // Merge the next two structs into this one.
      s->setLength(s->length() + model[at + 1]->length() + model[at + 2]->length());
      f.list.erase(at + 1, at + 3);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  model.begin() + static_cast<std::ptrdiff_t>(at) + 3);
    }
    if (step % 50 == 0 || step > 3950) check(step);
  }
  // Erasing nearly everything leaves a list that still searches and grows.
  f.list.erase(1, model.size());
  model.resize(1);
  model[0]->setLength(1000000);
  check(-1);
  Item* tail = f.pool.make();
  tail->setId({1, 1000000});
  tail->setLength(1);
  f.list.push_back(tail);
  f.made.push_back(tail);
  model.push_back(tail);
  check(-2);
}

TEST(StructList, splitsAndMergesAcrossChunksMatchAPlainList) {
  for (uint64_t length : {uint64_t{4}, uint64_t{1} << 30}) {
    SCOPED_TRACE(length);
    splitAndMergeAcrossChunks(length);
  }
}

// An item keeps its clocks in 24 bits, its length in 8 and its origins as its own client's; values
// past that are kept out of line, and each setter must keep the others whichever form the item is in.
TEST(Item, keepsEveryValueWhetherItFitsInlineOrNot) {
  constexpr uint64_t big = (uint64_t{1} << 40) + 3;
  constexpr uint64_t inlineClocks = uint64_t{1} << 24;
  struct Case {
    const char* name;
    ID id;
    uint64_t length;
    ID origin;
    ID rightOrigin;
  };
  const Case cases[] = {
      {"inline", {7, 10}, 5, {7, 9}, {7, 15}},
      {"no origins", {7, 10}, 5, {}, {}},
      {"the origin client 0 at clock 0", {7, 10}, 5, {0, 0}, {7, 15}},
      {"a clock past 32 bits", {7, big}, 5, {7, 9}, {7, 15}},
      {"the largest inline clock", {7, inlineClocks - 1}, 5, {7, inlineClocks - 2}, {7, inlineClocks - 2}},
      {"a clock past 24 bits", {7, inlineClocks}, 5, {7, 9}, {7, 15}},
      {"an origin past 24 bits", {7, inlineClocks + 3}, 5, {7, inlineClocks - 1}, {7, 15}},
      {"clocks past 32 bits", {7, UINT32_MAX}, UINT32_MAX, {7, UINT32_MAX - 1}, {}},
      {"a length past 32 bits", {7, 10}, big, {7, 9}, {}},
      {"the longest inline length", {7, 10}, 255, {7, 9}, {7, 70000}},
      {"a length past 8 bits", {7, 10}, 256, {7, 9}, {7, 70000}},
      {"a length past 16 bits", {7, 10}, UINT16_MAX + 1, {7, 9}, {7, 70000}},
      {"another client's origin", {7, 10}, 5, {8, 9}, {7, 15}},
      {"another client's right origin", {7, 10}, 5, {7, 9}, {8, 15}},
      {"an origin clock past 32 bits", {7, 10}, 5, {7, big}, {7, UINT32_MAX}},
  };
  ItemPool pool;
  for (const Case& c : cases) {
    Item* item = pool.make();
    item->setId(c.id);
    item->setLength(c.length);
    item->setOrigin(c.origin);
    item->setRightOrigin(c.rightOrigin);
    item->setFlags(hasOrigin | deletedFlag);
    EXPECT_EQ(item->id(), c.id) << c.name;
    EXPECT_EQ(item->length(), c.length) << c.name;
    EXPECT_EQ(item->origin(), c.origin) << c.name;
    EXPECT_EQ(item->rightOrigin(), c.rightOrigin) << c.name;
    EXPECT_EQ(item->flags & ~wideFlag, hasOrigin | deletedFlag) << c.name;
    // Another client and clock: the origins stay as they were.
    item->setId({9, 2});
    EXPECT_EQ(item->id(), (ID{9, 2})) << c.name;
    EXPECT_EQ(item->length(), c.length) << c.name;
    EXPECT_EQ(item->origin(), c.origin) << c.name;
    EXPECT_EQ(item->rightOrigin(), c.rightOrigin) << c.name;
    // Back to values that fit: the item reads them as set.
    item->setOrigin({9, 1});
    item->setRightOrigin({});
    item->setLength(3);
    EXPECT_EQ(item->origin(), (ID{9, 1})) << c.name;
    EXPECT_EQ(item->rightOrigin(), ID{}) << c.name;
    EXPECT_EQ(item->length(), 3u) << c.name;
    EXPECT_EQ(item->id(), (ID{9, 2})) << c.name;
    pool.release(item);
  }
}

// The right part of a split starts `diff` clocks in, after the left part, with the left's right
// origin, whether the values fit inline or not.
TEST(Item, theRightPartOfASplitTakesTheLeftsValues) {
  struct Case {
    const char* name;
    ID id;
    uint64_t length;
    ID rightOrigin;
    uint64_t diff;
  };
  const Case cases[] = {
      {"inline", {7, 10}, 5, {7, 40}, 2},
      {"no right origin", {7, 10}, 5, {}, 4},
      {"a part starting past 24 bits", {7, (1u << 24) - 1}, 6, {7, 3}, 3},
      {"a part starting past 32 bits", {7, UINT32_MAX - 1}, 6, {7, 3}, 3},
      {"a part ending past 32 bits", {7, UINT32_MAX - 6}, 12, {}, 2},
      {"another client's right origin", {7, 10}, 5, {8, 15}, 1},
      {"a clock past 32 bits", {7, uint64_t{1} << 40}, 5, {7, 3}, 2},
      {"a left part longer than 8 bits, the right one not", {7, 10}, 255 + 9, {7, 3}, 10},
      {"a left part longer than 16 bits, the right one not", {7, 10}, UINT16_MAX + 9, {7, 3}, 10},
      {"both parts longer than 16 bits", {7, 10}, 3 * UINT16_MAX, {}, UINT16_MAX + 1},
  };
  ItemPool pool;
  for (const Case& c : cases) {
    Item* left = pool.make();
    left->setValues(c.id, c.length, {7, 1}, c.rightOrigin);
    Item* right = pool.make();
    right->setRightPartOf(*left, c.diff);
    uint64_t at = c.id.clock + c.diff;
    EXPECT_EQ(right->id(), (ID{7, at})) << c.name;
    EXPECT_EQ(right->length(), c.length - c.diff) << c.name;
    EXPECT_EQ(right->origin(), (ID{7, at - 1})) << c.name;
    EXPECT_EQ(right->rightOrigin(), c.rightOrigin) << c.name;
    EXPECT_EQ(right->end(), c.id.clock + c.length) << c.name;
    pool.release(right);
    pool.release(left);
  }
}

// A document whose structs hold clocks and lengths past 32 bits, and another client's origin,
// reads them in and writes them out unchanged.
TEST(Item, valuesPastThirtyTwoBitsSurviveAnUpdate) {
  constexpr uint64_t big = (uint64_t{1} << 33) + 5;
  Encoder e;
  e.writeVarUint(2);  // clients
  // Client 2: "c", after client 1's "ab".
  e.writeVarUint(1);
  e.writeVarUint(2);
  e.writeVarUint(0);
  e.writeUint8(0x84);  // a string with an origin
  e.writeVarUint(1);
  e.writeVarUint(big + 1);
  e.writeString("c");
  // Client 1: `big` deleted clocks in root "t", then "ab" after them.
  e.writeVarUint(2);
  e.writeVarUint(1);
  e.writeVarUint(0);
  e.writeUint8(0x01);  // deleted content, its parent spelled out
  e.writeVarUint(1);
  e.writeString("t");
  e.writeVarUint(big);
  e.writeUint8(0x84);
  e.writeVarUint(1);
  e.writeVarUint(big - 1);
  e.writeString("ab");
  // The delete set: client 1's first `big` clocks.
  e.writeVarUint(1);
  e.writeVarUint(1);
  e.writeVarUint(1);
  e.writeVarUint(0);
  e.writeVarUint(big);
  Bytes update = e.take();

  Doc doc(3);
  ASSERT_TRUE(doc.applyUpdate(update));
  {
    auto txn = doc.read();
    EXPECT_EQ(txn.text("t").toString(txn), "abc");
  }
  EXPECT_EQ(doc.encodeStateAsUpdate(), update);
  {
    auto txn = doc.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 1, "x"));
    txn.commit();
  }
  Doc copy(4);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  auto txn = copy.read();
  EXPECT_EQ(txn.text("t").toString(txn), "axbc");
}

// What a document holds, as the tables below compare it: the map's keys in order, as replicas
// list them in the order they learnt them.
std::string contentsOf(Doc& doc) {
  auto txn = doc.read();
  Any::Map entries = txn.map("m").toJson(txn).asMap();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return txn.text("t").toString(txn) + "|" + toJson(Any(std::move(entries)));
}

// A text typed one character a transaction, which merges into one struct of `count` clocks.
void typeRun(Doc& doc, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    auto txn = doc.write();
    ASSERT_TRUE(txn.text("t").insert(txn, i, std::string(1, static_cast<char>('a' + i % 26))));
  }
}

// Documents whose structs cross each limit of the items' inline form: a merged run at and past the
// longest inline length, clocks and origins past 24 bits, clients past the inline indices, map keys
// past the inline parent indices. Each must read in and write out byte for byte, take an edit on
// either side to the same bytes, and read the same after.
TEST(Item, documentsAcrossThePackingLimitsReadEditAndWriteAsTheyWere) {
  struct Case {
    const char* name;
    void (*build)(Doc& doc);
  };
  const Case cases[] = {
      {"a run of the longest inline length", [](Doc& doc) { typeRun(doc, 255); }},
      {"a run one past it", [](Doc& doc) { typeRun(doc, 256); }},
      {"clocks and origins past 24 bits",
       [](Doc& doc) {
         constexpr size_t long24 = (size_t{1} << 24) + 5;
         auto txn = doc.write();
         Text t = txn.text("t");
         ASSERT_TRUE(t.insert(txn, 0, std::string(long24, 'a')));
         ASSERT_TRUE(t.remove(txn, 2, long24 - 4));
         ASSERT_TRUE(t.insert(txn, 1, "xyz"));
         ASSERT_TRUE(t.insert(txn, 6, "q"));
       }},
      {"clients past the inline indices",
       [](Doc& doc) {
         typeRun(doc, 3);
         for (ClientId client = 100; client < 400; ++client) {
           Doc other(client);
           ASSERT_TRUE(other.applyUpdate(doc.encodeStateAsUpdate()));
           auto txn = other.write(Capture::update);
           Text t = txn.text("t");
           ASSERT_TRUE(t.insert(txn, client % (t.length(txn) + 1), "c"));
           ASSERT_TRUE(doc.applyUpdate(txn.commit()));
         }
       }},
      {"map keys past the inline parent indices",
       [](Doc& doc) {
         auto txn = doc.write();
         Map m = txn.map("m");
         for (int key = 0; key < 70000; ++key) m.set(txn, "k" + std::to_string(key), key);
         m.set(txn, "k7", "again");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc original(1);
    c.build(original);
    Bytes update = original.encodeStateAsUpdate();
    Doc copy(2);
    ASSERT_TRUE(copy.applyUpdate(update));
    EXPECT_EQ(copy.encodeStateAsUpdate(), update);
    EXPECT_EQ(contentsOf(copy), contentsOf(original));
    // An edit on each side, exchanged.
    Bytes fromCopy, fromOriginal;
    {
      auto txn = copy.write(Capture::update);
      Text t = txn.text("t");
      ASSERT_TRUE(t.insert(txn, t.length(txn) / 2, "EDIT"));
      txn.map("m").set(txn, "k69999", "edited");
      fromCopy = txn.commit();
    }
    {
      auto txn = original.write(Capture::update);
      Text t = txn.text("t");
      if (t.length(txn) > 1) {
        ASSERT_TRUE(t.remove(txn, 0, 1));
      }
      txn.map("m").set(txn, "k1", true);
      fromOriginal = txn.commit();
    }
    ASSERT_TRUE(original.applyUpdate(fromCopy));
    ASSERT_TRUE(copy.applyUpdate(fromOriginal));
    EXPECT_EQ(contentsOf(copy), contentsOf(original));
    Bytes edited = original.encodeStateAsUpdate();
    Doc reread(3);
    ASSERT_TRUE(reread.applyUpdate(edited));
    EXPECT_EQ(reread.encodeStateAsUpdate(), edited);
    EXPECT_EQ(contentsOf(reread), contentsOf(original));
  }
}

// Neighbours are named by their index in the pool, read through the header of the item's block:
// a chain over many blocks (the pool's list of blocks moving as it grows), with slots released and
// taken again in its middle, links back and forth to the same items, and the null ends.
TEST(ItemPool, linksNameTheSameItemsAcrossBlocks) {
  ItemPool pool;
  std::vector<Item*> chain;
  for (int i = 0; i < 2000; ++i) chain.push_back(pool.make());
  for (int i = 500; i < 1500; i += 3) pool.release(chain[static_cast<size_t>(i)]);
  for (int i = 500; i < 1500; i += 3) chain[static_cast<size_t>(i)] = pool.make();
  for (int i = 0; i < 300; ++i) chain.push_back(pool.make());
  for (size_t i = 0; i < chain.size(); ++i) {
    chain[i]->setLeft(i > 0 ? chain[i - 1] : nullptr);
    chain[i]->setRight(i + 1 < chain.size() ? chain[i + 1] : nullptr);
  }
  EXPECT_EQ(chain.front()->left(), nullptr);
  EXPECT_EQ(chain.back()->right(), nullptr);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    ASSERT_EQ(chain[i]->right(), chain[i + 1]) << i;
    ASSERT_EQ(chain[i + 1]->left(), chain[i]) << i;
    ASSERT_TRUE(chain[i]->rightIs(chain[i + 1])) << i;
    ASSERT_FALSE(chain[i]->rightIs(chain[i])) << i;
  }
  // A link to an item far off, either way.
  chain[7]->setRight(chain[2200]);
  chain[2200]->setLeft(chain[7]);
  EXPECT_EQ(chain[7]->right(), chain[2200]);
  EXPECT_EQ(chain[2200]->left(), chain[7]);
  for (Item* item : chain) pool.release(item);
}

// An item keeps its client as an index in its pool's table: ids up to 53 bits, client 0 among
// them, each read back after the table and the list of blocks have grown past them.
TEST(ItemPool, eachItemKeepsItsClientAsTheTableGrows) {
  ItemPool pool;
  std::vector<Item*> items;
  std::vector<uint64_t> clients;
  for (uint64_t i = 0; i < 1000; ++i) {
    uint64_t client = i % 3 == 0 ? i / 3 : (uint64_t{1} << 53) - 1 - i;
    Item* item = pool.make();
    item->setValues({client, i}, 1, i % 2 ? ID{client, 0} : ID{}, {});
    items.push_back(item);
    clients.push_back(client);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(items[i]->id(), (ID{clients[i], i})) << i;
    ASSERT_EQ(items[i]->origin(), (i % 2 ? ID{clients[i], 0} : ID{})) << i;
  }
  for (Item* item : items) pool.release(item);
}

// The inline form holds the index of one of the first 256 clients of a pool; items of the later
// ones keep it out of line (here far past that, as the table grows too). Both forms read back their values,
// and compare as one run when one struct continues another of the same client.
TEST(ItemPool, itemsOfClientsPastTheInlineIndicesKeepTheirValues) {
  constexpr uint64_t clients = (uint64_t{1} << 16) + 40;
  ItemPool pool;
  std::vector<Item*> items;
  for (uint64_t client = 0; client < clients; ++client) {
    Item* item = pool.make();
    item->setValues({client + 100, 4}, 2, {client + 100, 3}, client % 2 ? ID{client + 100, 9} : ID{});
    items.push_back(item);
  }
  for (uint64_t client = 0; client < clients; ++client) {
    const Item* item = items[client];
    ASSERT_EQ(item->id(), (ID{client + 100, 4})) << client;
    ASSERT_EQ(item->length(), 2u) << client;
    ASSERT_EQ(item->origin(), (ID{client + 100, 3})) << client;
    ASSERT_EQ(item->rightOrigin(), (client % 2 ? ID{client + 100, 9} : ID{})) << client;
  }
  // A struct after the last one, of its client: it continues it and holds its origin.
  for (uint64_t client : {uint64_t{5}, clients - 1}) {
    SCOPED_TRACE(client);
    Item* left = items[client];
    Item* next = pool.make();
    next->setValues({client + 100, 6}, 1, {client + 100, 5}, left->rightOrigin());
    next->setLeft(left);
    left->setRight(next);
    EXPECT_TRUE(next->continues(*left));
    EXPECT_TRUE(next->originIsLastOf(*left));
    EXPECT_TRUE(left->holdsOriginOf(*next));
    EXPECT_TRUE(next->sameRightOriginAs(*left));
    EXPECT_FALSE(next->continues(*items[client - 1]));
    pool.release(next);
  }
  for (Item* item : items) pool.release(item);
}

// An item keeps its parent as an index in its pool's table: branches and map entries each get one
// index however many items name them, and a named parent read from an update holds one until it is
// dropped, when the index serves the next. Each is read back after the table and the list of blocks
// have grown past it.
TEST(ItemPool, eachItemKeepsItsParentAsTheTableGrows) {
  ItemPool pool;
  std::vector<Branch> branches(700);
  std::vector<MapEntry> entries(700);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].branch = &branches[i];
  std::vector<std::string> keys(700);
  std::vector<Item*> items;
  auto check = [&](size_t i) {
    const Item* item = items[i];
    switch (i % 4) {
      case 0:
        ASSERT_EQ(item->parent(), &branches[i / 4]) << i;
        ASSERT_FALSE(item->inMap()) << i;
        break;
      case 1:
        ASSERT_EQ(item->entry(), &entries[i / 4]) << i;
        ASSERT_EQ(item->parent(), &branches[i / 4]) << i;
        break;
      case 2:
        ASSERT_EQ(item->parent(), nullptr) << i;
        ASSERT_EQ(item->named()->key, &keys[i / 4]) << i;
        break;
      default:
        ASSERT_EQ(item->parent(), nullptr) << i;
    }
  };
  for (size_t i = 0; i < 4 * branches.size(); ++i) {
    Item* item = pool.make();
    if (i % 4 == 0) item->setParent(&branches[i / 4]);
    if (i % 4 == 1) item->setEntry(&entries[i / 4]);
    if (i % 4 == 2) item->setNamedParent({nullptr, {}, &keys[i / 4]});
    if (i % 4 == 3) item->setParent(nullptr);
    items.push_back(item);
  }
  for (size_t i = 0; i < items.size(); ++i) check(i);
  // Items that take the parent of another, the same branch again, and named parents integrating as
  // others are read.
  for (size_t i = 0; i < items.size(); i += 8) {
    Item* copy = pool.make();
    copy->setParentOf(*items[i + 1]);
    EXPECT_EQ(copy->entry(), &entries[i / 4 + 0]) << i;
    copy->setParentOf(*items[i + 2]);
    EXPECT_FALSE(copy->inMap()) << i;
    EXPECT_EQ(copy->parent(), nullptr) << i;
    pool.release(copy);
    items[i + 2]->setParent(&branches[0]);
    EXPECT_EQ(items[i + 2]->parent(), &branches[0]) << i;
    items[i + 2]->setNamedParent({nullptr, {}, &keys[i / 4]});
    items[i + 6]->setParent(&branches[i / 4]);
    EXPECT_EQ(items[i + 6]->parent(), &branches[i / 4]) << i;
    items[i + 6]->setNamedParent({nullptr, {}, &keys[i / 4 + 1]});
  }
  for (size_t i = 0; i < items.size(); ++i) check(i);
  for (Item* item : items) pool.release(item);
}

#if defined(__SANITIZE_ADDRESS__)
// Items live in the pool's own blocks, so AddressSanitizer would not see a
// use after release unless the pool poisons the slot.
TEST(ItemPoolDeathTest, aReleasedItemIsPoisonedUnderTheSanitizer) {
  ItemPool pool;
  Item* item = pool.make();
  pool.release(item);
  EXPECT_DEATH({ [[maybe_unused]] volatile uint8_t flags = item->flags; }, "use-after-poison");
}
#endif

}  // namespace
}  // namespace crdt
