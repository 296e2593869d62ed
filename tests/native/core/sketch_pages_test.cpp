// Sketchpad pages and strokes.
#include <algorithm>
#include <functional>

#include "api_fixture.h"
#include "note/page_stamp.h"

namespace qen::test {
namespace {

using namespace qen::api;

// The stamp of zero text strokes: the count, a colon, then a 16-digit hash. The tests below expect
// it for an empty page, for an index beyond the pages and for an item that is not a page. A
// missing document gives an empty string instead.
constexpr const char* kNoStrokes = "0:0000000000000000";

// A sketchpad whose pages are named by their `text` field, in order.
std::string pad_with_pages(const std::string& id, const std::vector<std::string>& names) {
  // The times are fixed here: creation at 1, pages at 2, texts at 3. With at least one name the
  // pad comes back with an updated time of 3, and later tests compare against 3 to show that a
  // refused call changed nothing.
  create_doc(id, "sketchpad", 1);
  // sketch_add_page returns the index of the page it added, so the name goes to that page without
  // counting them.
  for (const auto& name : names) sketch_set_page_text(id, sketch_add_page(id, 2), name, 3);
  return id;
}

// A page whose text was never set reads as an empty string, so the list keeps one entry for each
// index that sketch_page_count covers.
std::vector<std::string> page_names(const std::string& id) {
  std::vector<std::string> names;
  for (U32 i = 0; i < sketch_page_count(id); ++i) names.push_back(sketch_page_text(id, i));
  return names;
}

// Both calls return the index where the page really landed, which can differ from the one asked
// for.
TEST(Pages, AddAndInsertClampTheirIndex) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1);
  EXPECT_EQ(sketch_page_count(id), 0u);
  EXPECT_EQ(sketch_insert_page(id, 0, 2), 0u);
  EXPECT_EQ(sketch_add_page(id, 3), 1u);
  // With two pages present, 99 is pulled back to 2, the end of the list, so the insert acts as an
  // append.
  EXPECT_EQ(sketch_insert_page(id, 99, 4), 2u);
  EXPECT_EQ(sketch_page_count(id), 3u);
  EXPECT_EQ(doc_updated_ms(id), 4);
  sketch_set_page_text(id, 1, "second", 5);
  // Inserting at 1 pushes the page named "second" from index 1 to index 2, as the list of names
  // then shows.
  EXPECT_EQ(sketch_insert_page(id, 1, 6), 1u);
  EXPECT_EQ(page_names(id), (std::vector<std::string>{"", "", "second", ""}));

  // On a missing document both calls return 0, which is also the valid index of a first page, as
  // seen above. The result alone can't tell the two apart, and no document is created along the
  // way.
  const std::string missing = doc_id("missing");
  EXPECT_EQ(sketch_add_page(missing, 1), 0u);
  EXPECT_EQ(sketch_insert_page(missing, 5, 1), 0u);
  EXPECT_EQ(sketch_page_count(missing), 0u);
  EXPECT_FALSE(doc_exists(missing));
}

// The page is read from a replica and not through the sketch calls, because those read a page
// without a strokes array just as they read one with an empty array.
TEST(Pages, ANewPageHoldsOnlyAnEmptyStrokesArray) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1);
  sketch_add_page(id, 2);
  sketch_insert_page(id, 0, 3);
  auto doc = replica_of(id);
  auto txn = doc->read();
  for (U32 i = 0; i < 2; ++i) {
    auto page = txn.array("pages").get(txn, i);
    ASSERT_TRUE(page && std::holds_alternative<crdt::Map>(*page));
    const auto& map = std::get<crdt::Map>(*page);
    // A size of 1 means that "strokes" is the sole key: the text and settings keys are absent
    // until someone sets them.
    EXPECT_EQ(map.size(txn), 1u);
    auto strokes = map.get(txn, "strokes");
    ASSERT_TRUE(strokes && std::holds_alternative<crdt::Array>(*strokes));
    EXPECT_EQ(std::get<crdt::Array>(*strokes).length(txn), 0u);
  }
  EXPECT_EQ(sketch_page_stamp(id, 0), kNoStrokes);
}

// Two devices share a sketchpad with a new page and draw its first strokes
// before either has the other's: both strokes are kept on both devices.
TEST(Strokes, FirstStrokesOfANewPageFromTwoDevicesAreBothKept) {
  // The strokes array has to travel with the new page. If each device made its own array at the
  // first stroke, both would set the same map key, and a key keeps one value, so one device's
  // stroke would be lost.
  const std::string first = doc_id("first");
  create_doc(first, "sketchpad", 1);
  sketch_add_page(first, 2);
  const std::string second = doc_id("second");
  // An empty state vector says that the receiver has nothing yet, so the diff holds the whole
  // document.
  doc_import(second, *doc_diff(first, {}));
  ASSERT_EQ(sketch_page_count(second), 1u);

  sketch_add_stroke(first, 0, "from first", 3);
  sketch_add_stroke(second, 0, "from second", 3);
  // Both diffs are taken before either import. Importing one first would let the second diff build
  // on it, and the strokes would no longer be concurrent.
  const Bytes first_to_second = *doc_diff(first, *doc_state_vector(second));
  const Bytes second_to_first = *doc_diff(second, *doc_state_vector(first));
  doc_import(second, first_to_second);
  doc_import(first, second_to_first);

  for (const auto& id : {first, second}) {
    TextList strokes = sketch_strokes(id, 0);
    // Which of two concurrent strokes comes first is not fixed by this test, so the lists are
    // sorted before they are compared with the expected texts.
    std::sort(strokes.begin(), strokes.end());
    EXPECT_EQ(strokes, (TextList{"from first", "from second"})) << id;
  }
  // Unsorted this time: whatever order the merge picks, both devices must pick the same one.
  EXPECT_EQ(sketch_strokes(first, 0), sketch_strokes(second, 0));
}

// One move on a pad of A, B, C. The flag is the expected return value and also decides which
// updated time is expected.
struct MoveCase {
  const char* why;
  U32 source, target;
  bool moved;
  std::vector<std::string> after;
};

// The target is the index the page has once the move is done, not a gap counted before it. Moving
// A from 0 to 2 gives B, C, A; a gap reading would have left A between B and C.
TEST(Pages, MoveEndsAtTheTargetIndex) {
  const MoveCase cases[] = {
      {"forward", 0, 2, true, {"B", "C", "A"}},        {"backward", 2, 0, true, {"C", "A", "B"}},
      {"neighbours", 1, 2, true, {"A", "C", "B"}},     {"onto itself", 1, 1, false, {"A", "B", "C"}},
      {"source beyond", 3, 0, false, {"A", "B", "C"}}, {"target beyond", 0, 3, false, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    const std::string id = pad_with_pages(doc_id(c.why), {"A", "B", "C"});
    EXPECT_EQ(sketch_move_page(id, c.source, c.target, 50), c.moved) << c.why;
    EXPECT_EQ(page_names(id), c.after) << c.why;
    // A move onto itself or with an index out of range must leave the time at 3, where
    // pad_with_pages left it; a real move sets 50.
    EXPECT_EQ(doc_updated_ms(id), c.moved ? 50 : 3) << c.why;
  }
}

// The three texts are the page's name, its settings and "pdf". Other keys on the source page stay
// behind.
TEST(Pages, CopiesCarryStrokesAndTheThreeTextsOnly) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  sketch_add_stroke(id, 0, "s1", 4);
  sketch_add_stroke(id, 0, "s2", 4);
  sketch_set_page_settings(id, 0, "{\"paper\":\"grid\"}", 4);
  // The peer edit stores what the calls used above do not write: the "pdf" text, an unknown key,
  // and a number between the strokes, so the source array is s1, 9.0, s2.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
    page.set(txn, "pdf", crdt::Any("pdf-1"));
    page.set(txn, "extra", crdt::Any("not copied"));
    auto strokes = std::get<crdt::Array>(*page.get(txn, "strokes"));
    ASSERT_TRUE(strokes.insert(txn, 1, {crdt::Any(9.0)}));
  });
  EXPECT_TRUE(sketch_duplicate_page(id, 0, 10));
  EXPECT_EQ(doc_updated_ms(id), 10);
  // The copy goes in right after its source, which moves B from index 1 to index 2.
  EXPECT_EQ(page_names(id), (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_EQ(sketch_strokes(id, 1), (TextList{"s1", "s2"}));
  EXPECT_EQ(sketch_page_settings(id, 1), "{\"paper\":\"grid\"}");
  // The stamps agree although the source array holds one more item, since the number takes no part
  // in the hash.
  EXPECT_EQ(sketch_page_stamp(id, 1), sketch_page_stamp(id, 0));

  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map copy = std::get<crdt::Map>(*txn.array("pages").get(txn, 1));
  EXPECT_EQ(plain_value(txn, copy, "pdf"), crdt::Any("pdf-1"));
  EXPECT_FALSE(copy.has(txn, "extra"));
  // The source has three items and the copy two: items that are not texts are dropped and not
  // carried over.
  EXPECT_EQ(std::get<crdt::Array>(*copy.get(txn, "strokes")).length(txn), 2u);
}

// The last page has nothing after it, so the copy lands at the end. Its empty array matters for
// the same reason as on a new page: strokes added on two devices need one shared array.
TEST(Pages, DuplicateOfTheLastPageWithoutStrokesAppendsAPageWithAnEmptyStrokesArray) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  EXPECT_TRUE(sketch_duplicate_page(id, 1, 5));
  EXPECT_EQ(page_names(id), (std::vector<std::string>{"A", "B", "B"}));
  // With three pages, index 3 is one past the end. The call returns false and the time stays at 5.
  EXPECT_FALSE(sketch_duplicate_page(id, 3, 6));
  EXPECT_EQ(doc_updated_ms(id), 5);
  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map copy = std::get<crdt::Map>(*txn.array("pages").get(txn, 2));
  ASSERT_TRUE(copy.has(txn, "strokes"));
  EXPECT_EQ(std::get<crdt::Array>(*copy.get(txn, "strokes")).length(txn), 0u);
}

// Removal works on the raw array item, while moving, duplicating and stamping need a page there.
// This keeps a foreign item removable.
TEST(Pages, RemoveTakesWhateverStandsAtTheIndex) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    ASSERT_TRUE(txn.array("pages").insert(txn, 1, {crdt::Any("x")}));
  });
  // The count is the array length, so the text item at index 1 counts beside the two pages.
  EXPECT_EQ(sketch_page_count(id), 3u);
  EXPECT_FALSE(sketch_move_page(id, 1, 0, 4));  // not a page
  EXPECT_FALSE(sketch_duplicate_page(id, 1, 4));
  EXPECT_EQ(sketch_page_stamp(id, 1), kNoStrokes);
  EXPECT_TRUE(sketch_remove_page(id, 1, 5));
  EXPECT_EQ(page_names(id), (std::vector<std::string>{"A", "B"}));
  // After the removal two items are left, so index 2 is out of range and the time stays at 5.
  EXPECT_FALSE(sketch_remove_page(id, 2, 6));
  EXPECT_EQ(doc_updated_ms(id), 5);
}

TEST(Strokes, AddListAndStamp) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  EXPECT_EQ(sketch_page_stamp(id, 0), kNoStrokes);
  sketch_add_stroke(id, 0, "abc", 4);
  // The stamps here are the ones page_stamp_test.cpp expects for the same texts, which ties the
  // document read to the plain hash over its strokes.
  EXPECT_EQ(sketch_page_stamp(id, 0), "1:08ee6325cb455e50");
  sketch_add_stroke(id, 0, "abcdefghij", 5);
  EXPECT_EQ(sketch_page_stamp(id, 0), "2:b9369173d5d37f27");
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"abc", "abcdefghij"}));
  EXPECT_EQ(doc_updated_ms(id), 5);
  // An empty text is still a stroke: it is listed, and it raises the count in the stamp from 2 to
  // 3.
  sketch_add_stroke(id, 0, "", 6);
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"abc", "abcdefghij", ""}));
  EXPECT_EQ(sketch_page_stamp(id, 0).substr(0, 2), "3:");

  // Page 1 does not exist, so the stroke is dropped without making a page, and the time stays at
  // 6.
  sketch_add_stroke(id, 1, "beyond", 7);
  EXPECT_EQ(doc_updated_ms(id), 6);
  EXPECT_TRUE(sketch_strokes(id, 1).empty());
  EXPECT_EQ(sketch_page_stamp(id, 1), kNoStrokes);
  EXPECT_EQ(sketch_page_stamp(doc_id("missing"), 0), "");
}

TEST(Strokes, RangesListTheStrokesFromAnIndex) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  for (const char* s : {"s0", "s1", "s2", "s3"}) sketch_add_stroke(id, 0, s, 4);
  // Items that are not texts take no place in the list, so ranges count as sketch_strokes does.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
    auto strokes = std::get<crdt::Array>(*page.get(txn, "strokes"));
    // The array becomes s0, 1.0, s1, s2, s3. A range from 1 must start at s1, although array
    // position 1 holds the number.
    ASSERT_TRUE(strokes.insert(txn, 1, {crdt::Any(1.0)}));
  });
  struct RangeCase {
    U32 page, first, count;
    TextList texts;
  };
  // A start equal to the number of strokes gives an empty range, and a count beyond the end is cut
  // off. The largest count checks for wrapping: 3 + 0xFFFFFFFF is 2 in 32 bits, yet s3 must still
  // come back. Page 1 has no strokes and page 7 does not exist.
  const RangeCase cases[] = {
      {0, 0, 2, {"s0", "s1"}}, {0, 1, 2, {"s1", "s2"}}, {0, 2, 99, {"s2", "s3"}},
      {0, 4, 1, {}},           {0, 0, 0, {}},           {0, 3, 0xFFFFFFFFu, {"s3"}},
      {1, 0, 5, {}},           {7, 0, 5, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sketch_strokes_range(id, c.page, c.first, c.count), c.texts)
        << "page " << c.page << " from " << c.first << " count " << c.count;
  EXPECT_TRUE(sketch_strokes_range(doc_id("missing"), 0, 0, 5).empty());
}

// The page's strokes read as the app reads them: range after range, each from the count read so far.
TextList strokes_in_ranges(const std::string& id, U32 page, U32 range) {
  TextList all;
  for (;;) {
    // The next start is the number of strokes gathered so far, so the ranges neither overlap nor
    // skip. The range size must be above zero, because an empty answer is taken as the end of the
    // page.
    TextList next = sketch_strokes_range(id, page, static_cast<U32>(all.size()), range);
    if (next.empty()) return all;
    all.insert(all.end(), next.begin(), next.end());
  }
}

// A range goes on from where the last one ended; each kind of change, between two ranges, here or
// from another device, gives the ranges of what the page then holds, as do ranges read out of order.
TEST(Strokes, RangesAfterEachChangeListWhatThePageHolds) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  // Thirty strokes need five ranges of 7, four full ones and one of 2, so the changes below can
  // fall before, inside and after a range already read.
  for (int i = 0; i < 30; ++i) sketch_add_stroke(id, 0, "s" + std::to_string(i), 4);
  sketch_add_stroke(id, 1, "other", 4);
  const auto peer_insert = [&](U32 page, U32 at, crdt::Any value) {
    edit_as_peer(id, [&](crdt::WriteTransaction& txn) {
      auto map = std::get<crdt::Map>(*txn.array("pages").get(txn, page));
      auto strokes = std::get<crdt::Array>(*map.get(txn, "strokes"));
      ASSERT_TRUE(strokes.insert(txn, at, {std::move(value)}));
    });
  };
  // The changes build on each other and their order counts. Removing position 3 takes the number
  // the entry before it put there, and the undo names page 1 because the move has just brought the
  // long page to that index.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"nothing", [] {}},
      {"a stroke added", [&] { sketch_add_stroke(id, 0, "added", 5); }},
      {"a stroke removed inside the first range", [&] { sketch_remove_strokes(id, 0, {2}, 6); }},
      {"strokes removed across two ranges",
       [&] {
         sketch_remove_strokes(id, 0, {6, 7, 8, 9, 10}, 7);
       }},
      {"a stroke from another device before the read ones", [&] { peer_insert(0, 1, crdt::Any("peer")); }},
      {"an item that is not a text before the read ones", [&] { peer_insert(0, 3, crdt::Any(1.0)); }},
      {"that item removed", [&] { sketch_remove_strokes(id, 0, {3}, 8); }},
      {"another one after the read ones", [&] { peer_insert(0, 9, crdt::Any(2.0)); }},
      {"a read of the other page between", [&] { sketch_strokes_range(id, 1, 0, 1); }},
      {"the pages moved", [&] { sketch_move_page(id, 1, 0, 9); }},
      {"the last stroke undone", [&] { sketch_undo(id, 1, 10); }},
  };
  for (const auto& [why, change] : changes) {
    sketch_strokes_range(id, 0, 0, 7);  // a read left halfway
    change();
    for (U32 page = 0; page < 2; ++page) {
      const TextList all = sketch_strokes(id, page);
      // The page with one stroke is shorter than 7, so the start is capped at its size to keep the
      // iterator within the list.
      const TextList rest(all.begin() + std::min<std::size_t>(7, all.size()), all.end());
      // This read comes first after the change, because it starts at 7, just where the halfway
      // read stopped. The full reads below start from 0 and would hide a stale position.
      EXPECT_EQ(sketch_strokes_range(id, page, 7, 99), rest) << why << ": the read going on, page " << page;
      EXPECT_EQ(strokes_in_ranges(id, page, 7), all) << why << ", page " << page;
      EXPECT_EQ(strokes_in_ranges(id, page, 1), all) << why << ", page " << page;
      // The starts jump both ways, and none is where the range before it ended: 20 to 24 is
      // followed by 3, then 3 to 7 by 11.
      for (U32 first : {20u, 3u, 11u, 0u, 12u}) {
        const TextList expected(all.begin() + std::min<std::size_t>(first, all.size()),
                                all.begin() + std::min<std::size_t>(first + 4, all.size()));
        EXPECT_EQ(sketch_strokes_range(id, page, first, 4), expected)
            << why << ", page " << page << " from " << first;
      }
    }
  }
}

// A stamp is kept between reads; each kind of change, here or from another device, gives the stamp of
// what the page then holds.
TEST(Strokes, KeptStampsFollowEveryChange) {
  const std::string id = pad_with_pages(doc_id(), {"A", "B"});
  // The expected stamp is hashed afresh from the listed strokes, so it does not depend on a stamp
  // kept earlier.
  const auto stamp_of_list = [&](U32 page) {
    page_stamp::StrokeHash hash;
    for (const std::string& s : sketch_strokes(id, page)) hash.add(s);
    return hash.stamp();
  };
  // These changes also build on each other. After the move, page 1 is the page emptied by the
  // removal, so the peer's stroke is its only one and a single undo clears it.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a stroke added", [&] { sketch_add_stroke(id, 0, "abc", 4); }},
      {"one on the other page", [&] { sketch_add_stroke(id, 1, "xyz", 5); }},
      {"a stroke removed", [&] { sketch_remove_strokes(id, 0, {0}, 6); }},
      {"pages moved", [&] { sketch_move_page(id, 1, 0, 7); }},
      {"a stroke from another device",
       [&] {
         edit_as_peer(id, [](crdt::WriteTransaction& txn) {
           auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 1));
           auto strokes = std::get<crdt::Array>(*page.get(txn, "strokes"));
           ASSERT_TRUE(strokes.insert(txn, 0, {crdt::Any("peer")}));
         });
       }},
      {"the page cleared by undo", [&] { sketch_undo(id, 1, 8); }},
      {"a page inserted before", [&] { sketch_insert_page(id, 0, 9); }},
  };
  for (const auto& [why, change] : changes) {
    // The pad has two pages until the last change inserts a third. Before that, index 2 is out of
    // range, and both the stamp and the hash of its empty list give the value for no strokes.
    for (U32 page = 0; page < 3; ++page) sketch_page_stamp(id, page);  // kept before the change
    change();
    for (U32 page = 0; page < 3; ++page) EXPECT_EQ(sketch_page_stamp(id, page), stamp_of_list(page)) << why;
  }
}

TEST(Strokes, AddReplacesAStrokesValueThatIsNotAnArray) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  // A text under "strokes" reads as a page without strokes. The first add puts an array in its
  // place, and "oops" does not turn into a stroke.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    std::get<crdt::Map>(*txn.array("pages").get(txn, 0)).set(txn, "strokes", crdt::Any("oops"));
  });
  EXPECT_TRUE(sketch_strokes(id, 0).empty());
  EXPECT_EQ(sketch_page_stamp(id, 0), kNoStrokes);
  sketch_add_stroke(id, 0, "abc", 4);
  EXPECT_EQ(sketch_strokes(id, 0), TextList{"abc"});
  EXPECT_EQ(sketch_page_stamp(id, 0), "1:08ee6325cb455e50");
}

TEST(Strokes, RemoveByPositionsAsTheArrayStoodBefore) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  for (const char* s : {"s0", "s1", "s2", "s3", "s4"}) sketch_add_stroke(id, 0, s, 4);
  // Positions all refer to the array before the call: 3 and 0 take s3 and s0, the repeated 3 takes
  // nothing more and 99 is ignored. Applied one after another from 0, position 3 would have hit
  // s4.
  sketch_remove_strokes(id, 0, {3, 0, 3, 99}, 5);
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"s1", "s2", "s4"}));
  EXPECT_EQ(doc_updated_ms(id), 5);
  sketch_remove_strokes(id, 0, {}, 6);  // a strokes array is there: touches
  EXPECT_EQ(doc_updated_ms(id), 6);
  EXPECT_EQ(sketch_strokes(id, 0).size(), 3u);

  // A page stored before pages were made with their strokes array.
  const std::string bare = doc_id("bare");
  create_doc(bare, "sketchpad", 3);
  edit_as_peer(bare, [](crdt::WriteTransaction& txn) { ASSERT_TRUE(txn.array("pages").insertMap(txn, 0)); });
  ASSERT_EQ(sketch_page_count(bare), 1u);
  // Neither call touches the document: the first page has no strokes array, and page 5 does not
  // exist. That differs from the empty removal above, where an array was present.
  sketch_remove_strokes(bare, 0, {0}, 9);
  sketch_remove_strokes(bare, 5, {0}, 9);
  EXPECT_EQ(doc_updated_ms(bare), 3);
}

// An item that is not a text, written by another device, is no stroke for
// listing, stamps and copies, but still a position.
TEST(Strokes, ForeignItemsKeepTheirPositions) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  sketch_add_stroke(id, 0, "abc", 4);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
    auto strokes = std::get<crdt::Array>(*page.get(txn, "strokes"));
    // The array is now 1.0, "abc", and after the next insert a map at position 2.
    ASSERT_TRUE(strokes.insert(txn, 0, {crdt::Any(1.0)}));
    ASSERT_TRUE(strokes.insertMap(txn, 2));
  });
  EXPECT_EQ(sketch_strokes(id, 0), TextList{"abc"});
  EXPECT_EQ(sketch_page_stamp(id, 0), "1:08ee6325cb455e50");
  // Undo takes the last array item whatever its type, so it returns true although the listed
  // strokes stay the same.
  EXPECT_TRUE(sketch_undo(id, 0, 5));  // takes the map at the end
  EXPECT_EQ(sketch_strokes(id, 0), TextList{"abc"});
  // sketch_remove_strokes counts array positions, foreign items included, while
  // sketch_splice_strokes counts places in the list of texts.
  sketch_remove_strokes(id, 0, {1}, 6);  // position 1 is "abc"
  EXPECT_TRUE(sketch_strokes(id, 0).empty());
  EXPECT_EQ(sketch_page_stamp(id, 0), kNoStrokes);
  EXPECT_TRUE(sketch_clear(id, 0, 7));  // the number still counts
  EXPECT_FALSE(sketch_clear(id, 0, 8));
  EXPECT_EQ(doc_updated_ms(id), 7);
}

// Removed by their places as listed, then each put at its place in the list the call leaves; a place past
// the end (the page changed meanwhile) appends.
TEST(Strokes, SpliceRemovesThenPutsEachStrokeAtItsPlaceInTheList) {
  // Entries of `at` and `strokes` pair up by index. `removed` counts places in the list before the
  // call, `at` places in the list it leaves.
  struct SpliceCase {
    const char* why;
    U32List removed, at;
    TextList strokes;
    TextList after;
  };
  // In the first case removing 1 and 2 leaves a, d; the pieces then go to 1, 2, 3 and 4, and d
  // ends at 5. Repeated places remove once, and place 9 of a list of four removes nothing.
  const SpliceCase cases[] = {
      {"each cut stroke's pieces where it stood",
       {1, 2},
       {1, 2, 3, 4},
       {"b1", "b2", "c1", "c2"},
       {"a", "b1", "b2", "c1", "c2", "d"}},
      {"one stroke back between two", {}, {2}, {"x"}, {"a", "b", "x", "c", "d"}},
      {"runs apart, the first at the start", {0, 3}, {0, 3}, {"a2", "d2"}, {"a2", "b", "c", "d2"}},
      {"a removal only", {3, 0, 3}, {}, {}, {"b", "c"}},
      {"places past the end append", {9}, {7, 8}, {"y", "z"}, {"a", "b", "c", "d", "y", "z"}},
  };
  for (const auto& c : cases) {
    const std::string id = pad_with_pages(doc_id(c.why), {"A"});
    for (const char* s : {"a", "b", "c", "d"}) sketch_add_stroke(id, 0, s, 4);
    sketch_splice_strokes(id, 0, c.removed, c.at, c.strokes, 5);
    EXPECT_EQ(sketch_strokes(id, 0), c.after) << c.why;
    EXPECT_EQ(doc_updated_ms(id), 5) << c.why;
  }
}

// Items that are not texts take no place in the list the app reads, so the places it names skip them.
TEST(Strokes, SpliceCountsPlacesAsTheListDoes) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  for (const char* s : {"a", "b", "c"}) sketch_add_stroke(id, 0, s, 4);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
    auto strokes = std::get<crdt::Array>(*page.get(txn, "strokes"));
    ASSERT_TRUE(strokes.insert(txn, 0, {crdt::Any(1.0)}));
    ASSERT_TRUE(strokes.insert(txn, 2, {crdt::Any(2.0)}));  // 1.0 a 2.0 b c
  });
  // Place 1 of the list a, b, c is "b", which sits at array position 3. Array position 1 would
  // have been "a".
  sketch_splice_strokes(id, 0, {1}, {1, 2}, {"b1", "b2"}, 5);
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"a", "b1", "b2", "c"}));
  auto doc = replica_of(id);
  auto txn = doc->read();
  const auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
  // Five items, less the removed "b", plus two new ones make 6, so both numbers are still in the
  // array.
  EXPECT_EQ(std::get<crdt::Array>(*page.get(txn, "strokes")).length(txn), 6u) << "the other items stay";
}

// A page written this way is a list of texts as any other: a device that has the document from before
// takes the change in and reads the same strokes in the same order.
TEST(Strokes, ASpliceReachesAnotherDeviceAsTheSameList) {
  const std::string first = pad_with_pages(doc_id("first"), {"A"});
  for (const char* s : {"a", "b", "c", "d"}) sketch_add_stroke(first, 0, s, 4);
  const std::string second = doc_id("second");
  doc_import(second, *doc_diff(first, {}));
  sketch_splice_strokes(first, 0, {1, 2}, {1, 2, 3}, {"b1", "b2", "c1"}, 5);
  // The second device's state vector limits the diff to what it lacks, so the splice arrives as an
  // update to the list it already holds.
  doc_import(second, *doc_diff(first, *doc_state_vector(second)));
  EXPECT_EQ(sketch_strokes(second, 0), (TextList{"a", "b1", "b2", "c1", "d"}));

  // With no strokes array yet, strokes to put make one; a removal alone on a page without one is no change.
  const std::string bare = doc_id("bare");
  create_doc(bare, "sketchpad", 3);
  edit_as_peer(bare, [](crdt::WriteTransaction& txn) { ASSERT_TRUE(txn.array("pages").insertMap(txn, 0)); });
  sketch_splice_strokes(bare, 0, {0}, {}, {}, 6);
  EXPECT_EQ(doc_updated_ms(bare), 3);
  sketch_splice_strokes(bare, 0, {}, {0}, {"s"}, 7);
  EXPECT_EQ(sketch_strokes(bare, 0), TextList{"s"});
  // A page index out of range drops the strokes even when there are some to put, so the time stays
  // at 7.
  sketch_splice_strokes(bare, 4, {}, {0}, {"s"}, 8);
  EXPECT_EQ(doc_updated_ms(bare), 7);
}

TEST(Strokes, UndoAndClearTouchOnlyWhenTheyRemove) {
  const std::string id = pad_with_pages(doc_id(), {"A"});
  // The array exists but is empty, so there is nothing to remove: both calls return false and the
  // time stays at 3.
  EXPECT_FALSE(sketch_undo(id, 0, 4));
  EXPECT_FALSE(sketch_clear(id, 0, 4));
  EXPECT_EQ(doc_updated_ms(id), 3);
  sketch_add_stroke(id, 0, "a", 5);
  sketch_add_stroke(id, 0, "b", 5);
  sketch_add_stroke(id, 0, "c", 5);
  EXPECT_TRUE(sketch_undo(id, 0, 6));
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"a", "b"}));
  EXPECT_TRUE(sketch_clear(id, 0, 7));
  EXPECT_EQ(doc_updated_ms(id), 7);
  EXPECT_TRUE(sketch_strokes(id, 0).empty());
  EXPECT_EQ(sketch_page_stamp(id, 0), kNoStrokes);
  EXPECT_FALSE(sketch_undo(id, 0, 8));
  EXPECT_EQ(doc_updated_ms(id), 7);
  // The emptied array stays on the page.
  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
  ASSERT_TRUE(page.has(txn, "strokes"));
  // Clearing deletes the items and keeps the array itself, so later strokes from several devices
  // still go into one shared array.
  EXPECT_EQ(std::get<crdt::Array>(*page.get(txn, "strokes")).length(txn), 0u);
}

TEST(Strokes, MissingDocumentGivesEmptyResults) {
  const std::string id = doc_id();
  EXPECT_TRUE(sketch_strokes(id, 0).empty());
  EXPECT_FALSE(sketch_undo(id, 0, 1));
  EXPECT_FALSE(sketch_clear(id, 0, 1));
  EXPECT_FALSE(sketch_duplicate_page(id, 0, 1));
  EXPECT_FALSE(sketch_move_page(id, 0, 1, 1));
  EXPECT_FALSE(sketch_remove_page(id, 0, 1));
  // These two calls return nothing, so the check that the document still doesn't exist is what
  // shows they had no effect.
  sketch_add_stroke(id, 0, "s", 1);
  sketch_remove_strokes(id, 0, {0}, 1);
  EXPECT_FALSE(doc_exists(id));
}

}  // namespace
}  // namespace qen::test
