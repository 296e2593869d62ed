// The struct store's own pieces: the search by clock over a client's structs
// and the item pool.
#include <gtest/gtest.h>

#include <vector>

#include "item.h"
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
      item->id = {1, clock};
      item->length = length;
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
      for (uint64_t clock = s->id.clock; clock < s->id.clock + s->length; ++clock)
        EXPECT_EQ(f.list.findIndex(clock), i) << count << " structs, clock " << clock;
    }
  }
}

TEST(StructList, insertAndEraseKeepTheSearchInStep) {
  Fixture f({2, 2, 2});
  // Split the middle struct by hand as splitItem does: [2,4) becomes [2,3) and [3,4).
  Item* right = f.pool.make();
  right->id = {1, 3};
  right->length = 1;
  f.list[1]->length = 1;
  f.list.insert(2, right);
  f.made.push_back(right);
  EXPECT_EQ(f.list.findIndex(2), 1u);
  EXPECT_EQ(f.list.findIndex(3), 2u);
  EXPECT_EQ(f.list.findIndex(5), 3u);
  // Merge it back: the list drops the right part.
  f.list[1]->length = 2;
  f.list.erase(2, 3);
  EXPECT_EQ(f.list.findIndex(3), 1u);
  EXPECT_EQ(f.list.findIndex(4), 2u);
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
