// The deck screen's and the review's rules that need no window: where a new
// card goes, the due label of a row, the bottom bar's labels and zones, and
// the review queue with its repeats and rotation.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "screens/cards/card_row.h"
#include "screens/cards/deck_bottom_bar.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/cards/play_queue.h"
#include "screens/cards/selection_fade.h"
#include "service_test.h"

namespace {

// The defaults make a card that was never rated: an empty level and due time 0, which the rules
// below treat as due at once.
CardData card(const QString& id, const QString& level = {}, double dueMs = 0) {
  CardData c;
  c.id = id;
  c.level = level;
  c.dueMs = dueMs;
  return c;
}

// Reduces a queue to ids so that order and repeats compare in one step; a card queued twice gives
// its id twice.
QStringList idsOf(const QList<CardData*>& queue) {
  QStringList ids;
  for (const CardData* c : queue) ids.append(c->id);
  return ids;
}

TEST(CardPlacementTest, TheComposersOutcomePlacesTheCardAmongTheOldOnes) {
  struct Case {
    ComposerOutcome outcome;
    int count, anchor, at;
  };
  // Each row reads outcome, card count, index of the anchor card (-1 for none) and expected index.
  // The middle of 5 is 5 / 2 = 2, below anchor 2 is 3, and below the last card, 4, is 5, the end.
  // Keep acts like below, so without an anchor it gives -1 + 1 = 0, the top.
  const Case cases[] = {
      {ComposerOutcome::middle, 5, -1, 2}, {ComposerOutcome::bottom, 5, -1, 5},
      {ComposerOutcome::top, 5, 3, 0},     {ComposerOutcome::below, 5, 2, 3},
      {ComposerOutcome::keep, 5, 2, 3},    {ComposerOutcome::keep, 5, -1, 0},
      {ComposerOutcome::below, 5, 4, 5},   {ComposerOutcome::bottom, 0, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(card_ops::placementIndex(c.outcome, c.count, c.anchor), c.at)
        << int(c.outcome) << " " << c.anchor;
}

TEST(CardRowRulesTest, TheDueLabelCountsCalendarDays) {
  const DeckSettings s;
  // Noon on a fixed local day, so that "later today" and "tomorrow" are unambiguous.
  const double now = double(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch());
  const double hour = 3'600'000;
  EXPECT_EQ(card_row::dueLabel(card("a"), s, now), "Due now") << "never rated";
  // The level outweighs the stored time: the card is due now although its due time is five hours
  // ahead.
  EXPECT_EQ(card_row::dueLabel(card("a", "hard", now + 5 * hour), s, now), "Due now") << "a 0-day level";
  EXPECT_EQ(card_row::dueLabel(card("a", "good", now - 1), s, now), "Due now");
  EXPECT_EQ(card_row::dueLabel(card("a", "good", now + 3 * hour), s, now), "Due today");
  // Noon plus 13 hours is 01:00 on 11 March, so the date decides and not the hours left; plus 3
  // hours is 15:00, still the same day.
  EXPECT_EQ(card_row::dueLabel(card("a", "good", now + 13 * hour), s, now), "Due tomorrow")
      << "the next calendar day, under 24 hours away";
  EXPECT_EQ(card_row::dueLabel(card("a", "easy", now + 3 * 24 * hour), s, now), "Due in 3 days");
  EXPECT_EQ(card_row::dueLabel(card("a", "good", 0), s, now), "Due now") << "due time 0 is due";
  // The position is 7 + 175.8 = 182.8 in a width of 600. Without 7 at each side 586 remain, and
  // 175.8 of 586 is 30, a percentage and not a fraction.
  EXPECT_DOUBLE_EQ(card_row::frontShareAt(7 + 0.3 * 586, 600), 30);
}

TEST(DeckBottomBarRulesTest, Labels) {
  EXPECT_EQ(deck_bottom_bar::orderLabel("shuffle"), "Shuffled — click for deck order");
  EXPECT_EQ(deck_bottom_bar::orderLabel("random"), "Deck order — click to shuffle")
      << "an unknown order shows as deck order";
  EXPECT_EQ(deck_bottom_bar::clockLabel("timer", 300), "Timer: 5:00");
  EXPECT_EQ(deck_bottom_bar::clockLabel("timer", 90), "Timer: 1:30");
  // The 90 seconds matter to the timer alone; the other two modes leave them out of the label.
  EXPECT_EQ(deck_bottom_bar::clockLabel("off", 90), "Session clock: off");
  EXPECT_EQ(deck_bottom_bar::clockLabel("stopwatch", 90), "Stopwatch on");
  EXPECT_EQ(deck_bottom_bar::playTooltip(0), "Play");
  EXPECT_EQ(deck_bottom_bar::playTooltip(2), "Play · 2 due");
}

TEST(PlayQueueTest, DueCardsInDeckOrderWithTheRepeatsOfZeroDayLevelsAfterThem) {
  const double now = 1e12;
  const DeckSettings s;
  // A is due because it has no level, B since yesterday; C is due in two days and stays out.
  QList<CardData> deck{card("A"), card("B", "good", now - 86'400'000),
                       card("C", "easy", now + 2 * 86'400'000)};
  EXPECT_EQ(idsOf(play_screen::buildSessionQueue(deck, s, false, std::nullopt, now)),
            (QStringList{"A", "B"}));

  QList<CardData> hard{card("A"), card("B", "very_hard"), card("C")};
  EXPECT_EQ(idsOf(play_screen::buildSessionQueue(hard, s, false, std::nullopt, now)),
            (QStringList{"A", "B", "C", "B"}))
      << "a Very Hard card is shown twice";
  QStringList shuffled = idsOf(play_screen::buildSessionQueue(hard, s, true, std::nullopt, now));
  // The shuffled order is random, so sorting leaves only the content to compare, with B still in
  // it twice.
  shuffled.sort();
  EXPECT_EQ(shuffled, (QStringList{"A", "B", "B", "C"})) << "the repeats are shuffled in";

  // A's due time lies ahead, yet its unknown level makes it due. B's is NaN, which compares false
  // with every time.
  QList<CardData> gone{card("A", "removed_level", now + 1e9), card("B", "good", std::nan(""))};
  EXPECT_EQ(idsOf(play_screen::buildSessionQueue(gone, s, false, std::nullopt, now)), (QStringList{"A"}))
      << "a level the deck no longer has is due once; an unreadable due time is skipped";
}

TEST(PlayQueueTest, RotatesToTheStartCardOrTheNextDueOneAfterIt) {
  const double now = 1e12;
  const DeckSettings s;
  // C is due about 11.6 days from now, so it is in the deck but not in the session queue, which a
  // start at C relies on.
  QList<CardData> deck{card("A"), card("B"), card("C", "easy", now + 1e9), card("D"), card("E")};
  const auto queue = [&](std::optional<QString> start) {
    return idsOf(play_screen::buildSessionQueue(deck, s, false, start, now));
  };
  EXPECT_EQ(queue(std::nullopt), (QStringList{"A", "B", "D", "E"}));
  EXPECT_EQ(queue(QStringLiteral("A")), (QStringList{"A", "B", "D", "E"}))
      << "the first card changes nothing";
  EXPECT_EQ(queue(QStringLiteral("X")), (QStringList{"A", "B", "D", "E"})) << "no such card";
  EXPECT_EQ(queue(QStringLiteral("B")), (QStringList{"B", "D", "E", "A"}));
  // C is not in the queue, so its place in the deck decides: D is the next due card after it, and
  // the cards before it follow at the end.
  EXPECT_EQ(queue(QStringLiteral("C")), (QStringList{"D", "E", "A", "B"})) << "a card that is not due";
  // Practice takes cards whether due or not, so here C itself can lead.
  EXPECT_EQ(idsOf(play_screen::practiceQueue(deck, false, QStringLiteral("C"))),
            (QStringList{"C", "D", "E", "A", "B"}));
}

class SelectionFadeTest : public ServiceTest {
 protected:
  SelectionFadeTest() {
    // The callbacks read the fixture's fields at the moment they are called, so a test changes the
    // state by assigning a field. A fade shows as an empty active.
    fade.selected = [this] { return active; };
    fade.heldFor = [this](const QString& id) { return id == recording; };
    fade.busy = [this] { return busy; };
    fade.onFade = [this] { active.reset(); };
  }
  SelectionFade fade;
  std::optional<QString> active = QStringLiteral("c1");
  QString recording;
  bool busy = false;
};

TEST_F(SelectionFadeTest, TheActiveCardFadesThreeSecondsAfterTheLastRelease) {
  fade.pointerDown();
  advance(10'000);
  EXPECT_TRUE(active) << "a press held 10 s keeps the card";
  fade.pointerUp();
  advance(2'900);
  EXPECT_TRUE(active);
  // 2.9 s and 0.2 s make 3.1 s since the release, just past the limit; the 10 s of the press do
  // not count.
  advance(200);
  EXPECT_FALSE(active);
}

TEST_F(SelectionFadeTest, EditingAndRecordingHoldTheCardAndABusyScreenPostponesInStepsOfThreeSeconds) {
  fade.editing("c1", true);
  advance(5'000);
  EXPECT_TRUE(active) << "the card being edited never fades";
  // Set before the editing ends, so that one hold takes over from the other without a gap.
  recording = "c1";
  fade.editing("c1", false);
  advance(5'000);
  EXPECT_TRUE(active) << "nor the card being recorded";
  recording.clear();
  busy = true;
  fade.restart();
  advance(3'100);
  EXPECT_TRUE(active) << "a dialog above the screen";
  // Assigning the field tells the fade nothing; it finds out at its next retry. Counted from the
  // restart, the try at 3 s was postponed to 6 s, so the card is still there at 5.9 s and gone at
  // 6.1 s.
  busy = false;
  advance(2'800);
  EXPECT_TRUE(active);
  advance(200);
  EXPECT_FALSE(active) << "at the first retry after the dialog closed";
}

}  // namespace
