// Flashcards: cards, reviews, due lists and deck settings.
#include <algorithm>
#include <charconv>

#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Milliseconds in a day. It is a double because due times are doubles too, and sums such as 30 +
// kDay stay whole numbers far below 2^53, so they can be compared exactly.
constexpr double kDay = 86'400'000;

// Takes its own copy, so the caller's list keeps its order. It serves the checks that care which
// ids are listed but not in what order.
TextList sorted(TextList list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST(Cards, AddWritesTextsAndAFreshSchedule) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  EXPECT_TRUE(card_ids(id).empty());
  // The time is far beyond the due times used here, so the empty list comes from the deck having
  // no cards and not from the clock.
  EXPECT_TRUE(cards_due(id, 1e12).empty());
  card_add(id, "c", "front", "back", 1000);
  EXPECT_EQ(card_front(id, "c"), "front");
  EXPECT_EQ(card_back(id, "c"), "back");
  EXPECT_EQ(card_due_ms(id, "c"), 1000);
  EXPECT_EQ(card_level(id, "c"), "");
  EXPECT_EQ(card_media(id, "c"), "");
  EXPECT_EQ(card_order(id, "c"), 0);
  // A new card is due at the moment it was added, and the bound is inclusive: 1000 lists it, 999
  // does not.
  EXPECT_EQ(cards_due(id, 1000), TextList{"c"});
  EXPECT_TRUE(cards_due(id, 999).empty());
  EXPECT_EQ(doc_updated_ms(id), 1000);

  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map card = std::get<crdt::Map>(*txn.map("cards").get(txn, "c"));
  // Two texts and the five numbers checked below make seven keys. So adding a card stores no
  // level, media or order, and the "", "" and 0 read above are what absent keys give.
  EXPECT_EQ(card.size(txn), 7u);
  EXPECT_EQ(plain_value(txn, card, "interval_days"), crdt::Any(0.0));
  EXPECT_EQ(plain_value(txn, card, "ease"), crdt::Any(2.5));
  EXPECT_EQ(plain_value(txn, card, "reps"), crdt::Any(0.0));
  EXPECT_EQ(plain_value(txn, card, "lapses"), crdt::Any(0.0));
  EXPECT_EQ(plain_value(txn, card, "due_ms"), crdt::Any(1000.0));
}

TEST(Cards, AddAgainResetsTheScheduleAndKeepsOrderMediaAndLevel) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_add(id, "c", "f", "b", 10);
  card_set_order(id, "c", 3, 11);
  card_set_media(id, "c", "M", 12);
  // These three calls move the schedule well away from a new one: "good" makes reps 1, "again"
  // sets reps back to 0 with one lapse and ease 1.96, and the level review makes reps 1 again, due
  // at 5000.
  card_review(id, "c", "good", 13);
  card_review(id, "c", "again", 14);
  card_review_level(id, "c", "hard", 5000, 15);
  card_add(id, "c", "f2", "b2", 20);
  EXPECT_EQ(card_front(id, "c"), "f2");
  EXPECT_EQ(card_back(id, "c"), "b2");
  EXPECT_EQ(card_order(id, "c"), 3);
  EXPECT_EQ(card_media(id, "c"), "M");
  EXPECT_EQ(card_level(id, "c"), "hard");
  EXPECT_EQ(card_due_ms(id, "c"), 20);
  // The reset shows in the next review: a new card's first interval.
  const auto next = card_review(id, "c", "good", 30);
  ASSERT_TRUE(next);
  // The fields are interval in days, ease, reps, lapses and due time. Had the old schedule
  // survived, reps 1 would lead to the second interval of 6 days, with ease 1.96 and one lapse.
  EXPECT_EQ(*next, (CardSchedule{1, 2.5, 1, 0, 30 + kDay}));
}

TEST(Cards, ASetterMakesACardWithOnlyItsKey) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_set_front(id, "c", "only front", 2);
  EXPECT_EQ(card_back(id, "c"), std::nullopt);
  // A card without a due time reads as due at 0, so the list for time 0 already holds it.
  EXPECT_EQ(card_due_ms(id, "c"), 0);
  EXPECT_EQ(cards_due(id, 0), TextList{"c"});
  // Missing schedule keys count as a new card's values, ease 2.5 and reps 0, so the first review
  // gives what it gives after card_add.
  EXPECT_EQ(card_review(id, "c", "good", 100), (CardSchedule{1, 2.5, 1, 0, 100 + kDay}));

  // An empty text is a stored value: the back reads as "" while the front, which nobody wrote,
  // reads as nullopt.
  card_set_back(id, "d", "", 3);
  card_set_order(id, "e", -1.5, 4);
  EXPECT_EQ(card_back(id, "d"), "");
  EXPECT_EQ(card_front(id, "d"), std::nullopt);
  EXPECT_EQ(card_order(id, "e"), -1.5);
  EXPECT_EQ(sorted(card_ids(id)), (TextList{"c", "d", "e"}));
}

TEST(Cards, RemoveTouchesEvenWithoutTheCard) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_add(id, "c", "f", "b", 2);
  // Removing an unknown id leaves the cards as they are but still moves the document's update time
  // from 2 to 3.
  card_remove(id, "x", 3);
  EXPECT_EQ(card_ids(id), TextList{"c"});
  EXPECT_EQ(doc_updated_ms(id), 3);
  card_remove(id, "c", 4);
  EXPECT_TRUE(card_ids(id).empty());
  EXPECT_EQ(card_front(id, "c"), std::nullopt);
}

TEST(Review, MissingCardIsLeftAloneWithoutATouch) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  // Unlike the setters, neither kind of review makes the card it is given. The update time stays
  // at 1, the time of creation.
  EXPECT_EQ(card_review(id, "nope", "good", 5), std::nullopt);
  card_review_level(id, "nope", "easy", 5, 5);
  EXPECT_EQ(doc_updated_ms(id), 1);
  EXPECT_TRUE(card_ids(id).empty());
}

// One grade given again and again, with the schedule expected after each review. The due times in
// steps are in days, and the loop below turns them into milliseconds.
struct ScheduleCase {
  const char* why;
  const char* grade;
  std::vector<CardSchedule> steps;  // due times relative to the review time
};

// Each review happens when the card falls due.
TEST(Review, WorkedSchedulesThroughTheDocument) {
  // From the third review on, the interval is the last one times the ease, rounded: 6 * 2.5 = 15,
  // 37.5 gives 38, then 95. The ease used is the one before this review changes it: the third
  // "hard" gives 6 * 2.22 = 13.32, so 13, where the lowered 2.08 would give 12. Eases are compared
  // as exact doubles, hence 2.2199999999999998 for 2.22.
  const ScheduleCase cases[] = {
      {"good",
       "good",
       {{1, 2.5, 1, 0, 1}, {6, 2.5, 2, 0, 6}, {15, 2.5, 3, 0, 15}, {38, 2.5, 4, 0, 38}, {95, 2.5, 5, 0, 95}}},
      {"hard",
       "hard",
       {{1, 2.36, 1, 0, 1},
        {6, 2.2199999999999998, 2, 0, 6},
        {13, 2.0799999999999996, 3, 0, 13},
        {27, 1.9399999999999997, 4, 0, 27}}},
      {"again", "again", {{1, 1.96, 0, 1, 1}}},
      {"easy", "easy", {{1, 2.6, 1, 0, 1}}},
      {"anything else is good", "Again", {{1, 2.5, 1, 0, 1}}},
      {"a space counts", "easy ", {{1, 2.5, 1, 0, 1}}},
      {"the empty grade is good", "", {{1, 2.5, 1, 0, 1}}},
  };
  for (const auto& c : cases) {
    const std::string id = doc_id(c.why);
    create_doc(id, "flashcards", 1);
    card_add(id, "c", "f", "b", 1);
    double now = 1'000'000;
    for (const auto& step : c.steps) {
      const auto got = card_review(id, "c", c.grade, now);
      CardSchedule want = step;
      // Makes the expected due time absolute: a step of 6 days means now + 518,400,000.
      want.due_ms = now + step.due_ms * kDay;
      ASSERT_TRUE(got) << c.why;
      EXPECT_EQ(*got, want) << c.why;
      EXPECT_EQ(card_due_ms(id, "c"), want.due_ms) << c.why;
      EXPECT_EQ(doc_updated_ms(id), now) << c.why;
      // The next review happens exactly when this one fell due, so the times add up from step to
      // step.
      now = want.due_ms;
    }
  }
}

// Schedules as another device may have stored them.
TEST(Review, StoredScheduleKindsAndFloors) {
  // Keys not listed in stored are absent from the card. From reps 2 on, the interval is multiplied
  // by the ease: 5 * 2.5 = 12.5 gives 13, and a missing interval counts as 0. A stored 2.9 is cut
  // to 2 first, so the result is 5, where 2.9 * 2.5 = 7.25 would give 7. Ease stops at 1.3: "hard"
  // takes 1.4 to 1.26, which is raised to 1.3.
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, crdt::Any>> stored;
    const char* grade;
    CardSchedule want;  // due relative to now, in days
  } cases[] = {
      {"12.5 rounds away from zero",
       {{"reps", crdt::Any(2.0)}, {"interval_days", crdt::Any(5.0)}, {"ease", crdt::Any(2.5)}},
       "good",
       {13, 2.5, 3, 0, 13}},
      {"no interval gives 0: due at once",
       {{"reps", crdt::Any(2.0)}, {"ease", crdt::Any(2.5)}},
       "good",
       {0, 2.5, 3, 0, 0}},
      {"interval 2.9 reads as 2",
       {{"reps", crdt::Any(3.0)}, {"interval_days", crdt::Any(2.9)}},
       "good",
       {5, 2.5, 4, 0, 5}},
      {"integer ease reads as 2.0",
       {{"reps", crdt::Any(3.0)}, {"interval_days", crdt::Any(10.0)}, {"ease", crdt::Any::bigint(2)}},
       "good",
       {20, 2.0, 4, 0, 20}},
      {"ease at the floor stays", {{"ease", crdt::Any(1.3)}}, "again", {1, 1.3, 0, 1, 1}},
      {"ease falls to the floor", {{"ease", crdt::Any(1.4)}}, "hard", {1, 1.3, 1, 0, 1}},
      {"again after a history",
       {{"reps", crdt::Any(4.0)},
        {"lapses", crdt::Any(2.0)},
        {"ease", crdt::Any(2.5)},
        {"interval_days", crdt::Any(30.0)}},
       "again",
       {1, 1.96, 0, 3, 1}},
      {"text values read as missing",
       {{"reps", crdt::Any("7")}, {"ease", crdt::Any("3")}, {"lapses", crdt::Any(true)}},
       "good",
       {1, 2.5, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    const std::string id = doc_id(c.why);
    create_doc(id, "flashcards", 1);
    // Makes the card's map with its front alone, so that the peer's edit below finds a map to
    // write in and no schedule key is there beforehand.
    card_set_front(id, "c", "f", 1);
    edit_as_peer(id, [&](crdt::WriteTransaction& txn) {
      crdt::Map card = std::get<crdt::Map>(*txn.map("cards").get(txn, "c"));
      for (const auto& [key, value] : c.stored) card.set(txn, key, value);
    });
    const double now = 5'000;
    CardSchedule want = c.want;
    want.due_ms = now + c.want.due_ms * kDay;
    EXPECT_EQ(card_review(id, "c", c.grade, now), want) << c.why;
  }
}

TEST(Review, HugeStoredIntervalSaturatesTheDueTime) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_set_front(id, "c", "f", 1);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map card = std::get<crdt::Map>(*txn.map("cards").get(txn, "c"));
    card.set(txn, "reps", crdt::Any(5.0));
    // With the default ease of 2.5 the next interval would be 10^19 days, already beyond the
    // largest 64-bit integer of about 9.22 * 10^18, even before days become milliseconds.
    card.set(txn, "interval_days", crdt::Any::bigint(4'000'000'000'000'000'000));
  });
  const auto got = card_review(id, "c", "good", 1000);
  ASSERT_TRUE(got);
  // As a double this literal is 2^63, since 2^63-1 has no double of its own. The exact integer
  // shows only in the stored value, a bigint, which is checked through the replica below.
  EXPECT_EQ(got->due_ms, 9223372036854775807.0);
  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map card = std::get<crdt::Map>(*txn.map("cards").get(txn, "c"));
  EXPECT_EQ(plain_value(txn, card, "due_ms"), crdt::Any::bigint(9'223'372'036'854'775'807));
}

TEST(ReviewLevel, CountsRepsAndLeavesTheScheduleAlone) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_set_front(id, "bare", "f", 1);
  card_review_level(id, "bare", "", 7000.9, 50);
  // Takes a new replica at each call, so it shows the document as it is then, with the keys that
  // the single reads do not give.
  auto read_card = [&](const std::string& card_id) {
    auto doc = replica_of(id);
    auto txn = doc->read();
    crdt::Map card = std::get<crdt::Map>(*txn.map("cards").get(txn, card_id));
    return card.toJson(txn);
  };
  const crdt::Any bare = read_card("bare");
  EXPECT_EQ(*bare.find("reps"), crdt::Any(1.0));
  EXPECT_EQ(*bare.find("level"), crdt::Any(""));
  // The given due time of 7000.9 is stored cut to whole milliseconds.
  EXPECT_EQ(*bare.find("due_ms"), crdt::Any(7000.0));
  EXPECT_EQ(*bare.find("last_review_ms"), crdt::Any(50.0));
  // A level review writes no ease for a card that lacks one. The key stays absent, while the empty
  // level above is stored as a text.
  EXPECT_EQ(bare.find("ease"), nullptr);
  EXPECT_EQ(doc_updated_ms(id), 50);

  card_add(id, "full", "f", "b", 1);
  // A review need not wait for the due time: four "good" in four milliseconds still walk the
  // intervals 1, 6, 15 and 38.
  card_review(id, "full", "good", 2);
  card_review(id, "full", "good", 3);
  card_review(id, "full", "good", 4);
  card_review(id, "full", "good", 5);
  card_review_level(id, "full", "easy", 123, 60);
  const crdt::Any full = read_card("full");
  // Four graded reviews and one level review make 5 reps. The interval stays at 38 days, though
  // the due time is now the 123 that the caller gave.
  EXPECT_EQ(*full.find("reps"), crdt::Any(5.0));
  EXPECT_EQ(*full.find("interval_days"), crdt::Any(38.0));
  EXPECT_EQ(*full.find("ease"), crdt::Any(2.5));
  EXPECT_EQ(*full.find("lapses"), crdt::Any(0.0));
  EXPECT_EQ(card_level(id, "full"), "easy");
  EXPECT_EQ(card_due_ms(id, "full"), 123);
}

TEST(CardsDue, ListsCardsDueAtOrBeforeNowAndSkipsNonCards) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_add(id, "now", "f", "b", 100);
  card_add(id, "later", "f", "b", 200);
  // Puts a plain number where a card's map belongs, as a peer could.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) { txn.map("cards").set(txn, "junk", crdt::Any(1.0)); });
  // Ids are the keys of the map whatever their values are, so "junk" is listed here. The due list
  // takes only real cards; read as a card without a due time, "junk" would be due at 0 and show up
  // in the lists below.
  EXPECT_EQ(sorted(card_ids(id)), (TextList{"junk", "later", "now"}));
  EXPECT_EQ(cards_due(id, 100), TextList{"now"});
  EXPECT_EQ(sorted(cards_due(id, 200)), (TextList{"later", "now"}));
  EXPECT_TRUE(cards_due(id, 99).empty());
  EXPECT_EQ(card_front(id, "junk"), std::nullopt);
  // A setter replaces the value that is not a card with a new card, so the write is not lost.
  card_set_back(id, "junk", "healed", 300);
  EXPECT_EQ(card_back(id, "junk"), "healed");
}

// The number a row's text gives, whatever the process's locale (std::stod reads "0.3" as 0 under de_DE).
double numberOf(const std::string& text) {
  // from_chars leaves the value untouched when it finds no number. An unreadable text thus gives
  // -1, which matches none of the orders and due times expected here.
  double value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(CardRows, EveryCardWithTheFieldsOfItsSingleReads) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  card_add(id, "a", "Front\nline", "", 1000);
  card_set_media(id, "a", "{\"front\":{}}", 2);
  card_set_order(id, "a", 0.1 + 0.2, 3);  // no short decimal: the text must give back the same double
  card_review_level(id, "a", "good", 86'401'000, 4);
  card_set_back(id, "only-back", "b", 5);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) { txn.map("cards").set(txn, "junk", crdt::Any(1.0)); });
  const TextList rows = card_rows(id);
  // Rows come as one flat list of seven texts per card: id, front, back, media, level, order, due
  // time. "junk" gets its seven as well, filled with the values that absent keys give.
  ASSERT_EQ(rows.size(), 3 * 7u);
  TextList ids;
  for (std::size_t at = 0; at < rows.size(); at += 7) {
    const std::string& card = rows[at];
    ids.push_back(card);
    // A row cannot tell a missing text from an empty one; both are "". "only-back" has no front
    // and "a" has an empty back, so both cases pass here.
    EXPECT_EQ(rows[at + 1], card_front(id, card).value_or("")) << card;
    EXPECT_EQ(rows[at + 2], card_back(id, card).value_or("")) << card;
    EXPECT_EQ(rows[at + 3], card_media(id, card)) << card;
    EXPECT_EQ(rows[at + 4], card_level(id, card)) << card;
    EXPECT_EQ(numberOf(rows[at + 5]), card_order(id, card)) << card;
    EXPECT_EQ(numberOf(rows[at + 6]), card_due_ms(id, card)) << card;
  }
  EXPECT_EQ(ids, card_ids(id)) << "the same order as the ids";
  EXPECT_EQ(sorted(ids), (TextList{"a", "junk", "only-back"}));
  EXPECT_TRUE(card_rows(id + "-missing").empty());
}

TEST(DeckSettings, ReplacedWhole) {
  const std::string id = doc_id();
  create_doc(id, "flashcards", 1);
  EXPECT_EQ(cards_settings(id), "");
  cards_set_settings(id, "X", 2);
  EXPECT_EQ(cards_settings(id), "X");
  cards_set_settings(id, "Y", 3);
  EXPECT_EQ(cards_settings(id), "Y");
  EXPECT_EQ(doc_updated_ms(id), 3);
  auto doc = replica_of(id);
  auto txn = doc->read();
  // The settings are kept in a root map of their own under the key "ui", apart from the cards.
  EXPECT_EQ(plain_value(txn, txn.map("card_settings"), "ui"), crdt::Any("Y"));
}

TEST(Cards, MissingDeck) {
  const std::string id = doc_id();
  EXPECT_EQ(card_front(id, "c"), std::nullopt);
  EXPECT_EQ(card_back(id, "c"), std::nullopt);
  EXPECT_EQ(card_level(id, "c"), "");
  EXPECT_EQ(card_media(id, "c"), "");
  EXPECT_EQ(cards_settings(id), "");
  EXPECT_EQ(card_order(id, "c"), 0);
  EXPECT_EQ(card_due_ms(id, "c"), 0);
  EXPECT_TRUE(card_ids(id).empty());
  EXPECT_TRUE(cards_due(id, 1).empty());
  EXPECT_EQ(card_review(id, "c", "good", 1), std::nullopt);
  // Every writer is called on the unknown id with valid arguments. Each must return quietly, and
  // none may create the document, which the last check shows.
  card_add(id, "c", "f", "b", 1);
  card_set_front(id, "c", "f", 1);
  card_set_back(id, "c", "b", 1);
  card_set_media(id, "c", "m", 1);
  card_set_order(id, "c", 1, 1);
  card_remove(id, "c", 1);
  card_review_level(id, "c", "l", 1, 1);
  cards_set_settings(id, "s", 1);
  EXPECT_FALSE(doc_exists(id));
}

}  // namespace
}  // namespace qen::test
