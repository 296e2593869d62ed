/*
 * Exercises the repository's flashcard calls on a new deck for each test. The tests run the
 * asynchronous Repo calls to their end, then compare the results with the deck document, read
 * through qen, and with the personal review overlay in Repo::_state. Reading a card's level or due
 * time can itself store a seed in that overlay, so the order of reads and checks matters. The
 * clock moves only when a test moves it, which allows exact comparison of times.
 */
#include <limits>

#include "platform/kv_io.h"
#include "repo/deck_cards.h"
#include "repo_ops_test.h"

namespace {

class RepoCardsTest : public RepoOpsTest {
 protected:
  void SetUp() override {
    RepoOpsTest::SetUp();
    deck = makeDoc("flashcards");
  }
  // Looks into the overlay directly, because a read through Repo could store the very seed a test
  // is checking for. Gives null when the card has no entry, or when its "v" is missing or no
  // object. The pointer leads into the overlay's data, so fetch it again after a write.
  static const stored_json::Object* review(const QString& deckId, const QString& cardId) {
    const stored_json::Object* entry = Repo::_state._cardOv.find(Repo::_cardKey(deckId, cardId));
    const stored_json::Value* value = entry ? stored_json::memberOf(*entry, u"v") : nullptr;
    return value ? value->asObject() : nullptr;
  }
  QString deck;
};

// Review state is personal: rating writes this user's overlay only, so the
// deck's bytes, its edit time and what collaborators see stay as they were.
TEST_F(RepoCardsTest, RatingWritesOnlyTheOverlay) {
  // With a collaborator on the deck, any share call caused by a rating would appear in the service
  // log.
  services.shares->share(deck, deck, ShareRole::editor);
  const QString card = get(Repo::cardAdd(deck, "front", "back"));
  const QByteArray bytes = *qen::docExport(deck);
  const int edits = Repo::localEdits.value();
  const int revision = Repo::notices.settings.value();
  // Drops the calls made by the set-up, so that the log holds only what the ratings cause.
  services.log->clear();

  // The ratings are a second apart and set due times of 5000, 10000 and 15000. The last one wins,
  // while reps counts all three.
  for (int i = 1; i <= 3; ++i) {
    clock.advance(1000);
    await(Repo::cardReviewLevel(deck, card, "good", 5000.0 * i));
  }
  EXPECT_EQ(*qen::docExport(deck), bytes);
  EXPECT_EQ(Repo::localEdits.value(), edits);
  EXPECT_EQ(Repo::notices.settings.value(), revision);
  EXPECT_TRUE(services.calls("shares.").isEmpty());
  const stored_json::Object* value = review(deck, card);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(*value, u"reps"), 0), 3);
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(*value, u"lastReviewMs"), 0), double(clock.wallMs()));
  EXPECT_EQ(get(Repo::cardLevel(deck, card)), "good");
  EXPECT_EQ(get(Repo::cardDueMs(deck, card)), 15000);
  EXPECT_TRUE(Repo::_state._cardPrefsDirty);
  // The rating has reached the key-value store although the test never asked for a flush.
  EXPECT_TRUE(KV::get("qen:cardOverrides")->contains(R"("reps":3)"));
}

TEST_F(RepoCardsTest, TheFirstReadStoresTheDecksSeedWhenItSaysAnything) {
  const QString card = get(Repo::cardAdd(deck, "f", "b"));
  // Taken before the clock moves on by a minute, so a due time equal to it must come from the
  // card's creation and not from the moment of the read.
  const double created = repo::nowMs();
  clock.advance(60000);
  EXPECT_EQ(get(Repo::cardDueMs(deck, card)), created);
  ASSERT_NE(review(deck, card), nullptr);
  // The fallback of -1 tells a stored zero from a missing reps.
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(*review(deck, card), u"reps"), -1), 0);

  // A card whose deck fields say nothing (due time 0, no level) stores nothing.
  clock.setWallMs(0);
  // Goes past Repo to give the card a creation time of 0, which leaves its deck fields with
  // nothing to seed from.
  qen::cardAdd(deck, "blank", "f", "b", 0);
  EXPECT_EQ(get(Repo::cardLevel(deck, "blank")), "");
  EXPECT_EQ(get(Repo::cardDueMs(deck, "blank")), 0);
  EXPECT_EQ(review(deck, "blank"), nullptr);
}

// Opening a deck reads it whole in one pass: the same texts, media and review
// state as the card-by-card reads, and the seeds met on the way on disk.
TEST_F(RepoCardsTest, TheWholeDeckInOnePassMatchesTheCardReadsAndStoresItsSeeds) {
  const QString rated = get(Repo::cardAdd(deck, "rated", "r"));
  const QString fresh = get(Repo::cardAdd(deck, "fresh", "f"));
  ASSERT_TRUE(settle(Repo::cardSetMedia(deck, fresh, R"({"front":{"images":["img-1"]}})"))->succeeded());
  // The orders run against the order of creation: rated is made first but gets 2048, behind fresh
  // with 1024.
  ASSERT_TRUE(settle(Repo::cardSetOrder(deck, rated, 2048))->succeeded());
  ASSERT_TRUE(settle(Repo::cardSetOrder(deck, fresh, 1024))->succeeded());
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, rated, "good", 5e12))->succeeded());
  clock.setWallMs(0);
  qen::cardAdd(deck, "blank", "", "b", 0);
  qen::cardSetOrder(deck, "blank", 4096, 0);
  ASSERT_EQ(review(deck, fresh), nullptr) << "not read yet";

  // Comes before the card-by-card reads, so the pass meets the fresh card while it still has no
  // stored seed.
  const QList<CardRecord> cards = get(Repo::deckCards(deck));
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ((QStringList{cards[0].id, cards[1].id, cards[2].id}), (QStringList{fresh, rated, "blank"}));
  for (const CardRecord& c : cards) {
    // The single read may give no value where the record holds an empty text; value_or makes the
    // two compare equal.
    EXPECT_EQ(c.front, get(Repo::cardFront(deck, c.id)).value_or(QString())) << c.id.toStdString();
    EXPECT_EQ(c.back, get(Repo::cardBack(deck, c.id)).value_or(QString()));
    EXPECT_EQ(c.media, get(Repo::cardMedia(deck, c.id)));
    EXPECT_EQ(c.level, get(Repo::cardLevel(deck, c.id)));
    EXPECT_EQ(c.dueMs, get(Repo::cardDueMs(deck, c.id)));
  }
  EXPECT_EQ(cards[1].level, "good");
  EXPECT_EQ(cards[1].dueMs, 5e12);
  EXPECT_EQ(cards[0].media, R"({"front":{"images":["img-1"]}})");
  EXPECT_EQ(cards[2].dueMs, 0);
  EXPECT_EQ(review(deck, "blank"), nullptr) << "a seed that says nothing stays unstored";
  // Loads the overrides back from storage, so the check does not depend on the copy in memory.
  const storage_io::OverrideMap saved = storage_io::loadCardOverrides(Repo::_storeNs());
  EXPECT_TRUE(saved.find(Repo::_cardKey(deck, fresh))) << "the fresh card's seed is on disk";
}

TEST_F(RepoCardsTest, AnOverlayValueThatIsNoObjectIsSeededAgain) {
  const QString card = get(Repo::cardAdd(deck, "f", "b"));
  // Puts a text where the review object belongs. The rating must start again from a seed with reps
  // 0 and so end at 1.
  Repo::_state._cardOv.set(Repo::_cardKey(deck, card), {{"v", stored_json::Value(QStringLiteral("junk"))}});
  await(Repo::cardReviewLevel(deck, card, "hard", 1));
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(*review(deck, card), u"reps"), 0), 1);
}

TEST_F(RepoCardsTest, CopyCarriesTheSidesAndMediaButNeitherOrderNorReviewState) {
  const QString target = makeDoc("flashcards");
  const QString card = get(Repo::cardAdd(deck, "front", "back"));
  await(Repo::cardSetMedia(deck, card, R"([{"id":"m1"}])"));
  await(Repo::cardSetOrder(deck, card, 5));
  await(Repo::cardReviewLevel(deck, card, "easy", 99));
  // Moves the time on, so the copy's due time can be told from the creation time of its source.
  clock.advance(1000);

  const QString copy = get(Repo::cardCopyTo(deck, card, target));
  EXPECT_EQ(qen::cardFront(target, copy), "front");
  EXPECT_EQ(qen::cardBack(target, copy), "back");
  EXPECT_EQ(qen::cardMedia(target, copy), R"([{"id":"m1"}])");
  // The source has order 5; the copy starts at 0, which sorts it by its own creation time.
  EXPECT_EQ(qen::cardOrder(target, copy), 0);
  EXPECT_EQ(get(Repo::cardLevel(target, copy)), "");
  EXPECT_EQ(get(Repo::cardDueMs(target, copy)), repo::nowMs());  // the target deck's seed

  await(Repo::cardMoveTo(deck, card, target));
  EXPECT_TRUE(qen::cardIds(deck).isEmpty());
  // The earlier copy and the card just moved.
  EXPECT_EQ(qen::cardIds(target).size(), 2);
}

TEST_F(RepoCardsTest, CardsSortByOrderWithZeroAsTheCreationTime) {
  // A NaN order from another device goes last, wherever the deck keeps it.
  const QString broken = get(Repo::cardAdd(deck, "broken", ""));
  // NaN compares false with every number, so a plain less-than would give the sort no consistent
  // order.
  await(Repo::cardSetOrder(deck, broken, std::numeric_limits<double>::quiet_NaN()));
  // The id is the creation time in microseconds. An id of 5000000 gives 5000 ms, and adding 500
  // puts placed at 5500, between early at 5000 and late at 6000.
  const QString early = get(Repo::cardAdd(deck, "early", ""));
  clock.advance(1000);
  const QString late = get(Repo::cardAdd(deck, "late", ""));
  const QString placed = get(Repo::cardAdd(deck, "placed", ""));
  // Between the two creation times, in ms.
  await(Repo::cardSetOrder(deck, placed, early.toLongLong() / 1000.0 + 500));
  const QString top = get(Repo::cardAdd(deck, "nz", ""));
  // Any order below the creation times sorts first, even for the card made last.
  await(Repo::cardSetOrder(deck, top, -1));
  EXPECT_EQ(get(Repo::cardIds(deck)), QStringList({top, early, placed, late, broken}));
}

TEST_F(RepoCardsTest, OtherDecksAreLiveDecksByTitle) {
  // beta is made before Alpha, so the expected order can't come from the order of creation.
  const QString b = makeDoc("flashcards", "beta"), a = makeDoc("flashcards", "Alpha");
  const QString demo = makeDoc("flashcards", "demo"), archived = makeDoc("flashcards", "old");
  // The demo deck, the archived deck and the deck that asks must all be left out of the result.
  Repo::_state._demoSandboxIds.insert(demo);
  qen::archiveDoc(archived, repo::nowMs());
  EXPECT_EQ(get(Repo::otherDecks(deck)),
            QList<DocSummary>({{a, "flashcards", "Alpha"}, {b, "flashcards", "beta"}}));
}

TEST_F(RepoCardsTest, DeckSettingsWriteOnlyWhenChanged) {
  const int edits = Repo::localEdits.value();
  await(Repo::deckSetSettings(deck, R"({"n":1})"));
  await(Repo::deckSetSettings(deck, R"({"n":1})"));
  // The second call carries the same text and must not count as another edit.
  EXPECT_EQ(Repo::localEdits.value(), edits + 1);
  EXPECT_EQ(get(Repo::deckSettings(deck)), R"({"n":1})");
}

}  // namespace
