// Journeys through the real window over the real repository and core, each
// checked after the repository is reopened from disk: a deck made from the
// home, cards composed, reordered, deleted and brought back by undo; a review
// rated by keys and by the mouse, closed midway; a find in a card's back.
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

#include "cards_fixture.h"
#include "screens/cards/rating_row.h"
#include "ui/popups.h"

namespace {

class CardsJourneyTest : public CardsTest {};

TEST_F(CardsJourneyTest, ADeckMadeFromTheHomeKeepsItsComposedCardsReorderedDeletedAndUndoneAfterAReopen) {
  makeShell();
  const QString deck = createFromMenu("Flashcard deck");
  ASSERT_FALSE(deck.isEmpty());
  pump(600);
  FlashcardsScreen* screen = deckScreen();
  ASSERT_TRUE(screen) << "the deck screen opens for the new deck";
  const auto compose = [&](const QString& front, const QString& back, const QString& placement) {
    CardComposer* c = composer();
    ASSERT_TRUE(c) << "the composer is open for " << front.toStdString();
    EXPECT_TRUE(c->empty());
    for (ui::Button* b : c->placements()) EXPECT_FALSE(b->isEnabled()) << "nothing typed yet";
    c->editor(false)->focusField();
    typeText(front);
    window->click(centre(c->editor(true)));
    run();
    typeText(back);
    EXPECT_EQ(c->caption(), "Add to deck");
    press(placement);
    pump(600);
  };
  // A fresh deck opens the composer by itself; the next cards come from the bar's add button.
  compose("capital of france", "paris", "Add card");
  for (const auto& [front, back] :
       {std::pair{"Capital of Spain", "Madrid"}, std::pair{"Capital of Italy", "Rome"},
        std::pair{"Capital of Peru", "Lima"}, std::pair{"Capital of Chile", "Santiago"}}) {
    // Entering the last card's front makes it the active card, below which the next one goes.
    row(screen, int(screen->cards().size()) - 1)->editor(false)->focusField();
    run();
    ASSERT_EQ(screen->activeId(), screen->cards().last().id);
    click(screen->bottomBar()->addButton());
    pump(400);
    compose(front, back, "Below selected card");
  }
  EXPECT_EQ(shownFronts(screen), (QStringList{"Capital of france", "Capital of Spain", "Capital of Italy",
                                              "Capital of Peru", "Capital of Chile"}))
      << "sentence case capitalises the first letter typed";

  // Reorder the second card below the third, then select the fourth as a hold does.
  auto reordered = watch(screen->_reorder(1, 2));
  pump(300);
  ASSERT_TRUE(reordered->succeeded());
  EXPECT_EQ(shownFronts(screen).mid(0, 3),
            (QStringList{"Capital of france", "Capital of Italy", "Capital of Spain"}));
  screen->_longPressCard(screen->cards()[3].id);
  run();
  ASSERT_TRUE(screen->multi());
  EXPECT_EQ(screen->selected(), (QList<QString>{screen->cards()[3].id}));
  press("Delete");
  pump(200);
  pressButton("Delete");
  pump(300);
  EXPECT_FALSE(screen->multi());
  EXPECT_EQ(shownFronts(screen),
            (QStringList{"Capital of france", "Capital of Italy", "Capital of Spain", "Capital of Chile"}));

  // Undo brings the deleted card back at its place.
  ASSERT_TRUE(screen->undoCount() > 0);
  press("Undo");
  pump(300);
  const QStringList expected{"Capital of france", "Capital of Italy", "Capital of Spain", "Capital of Peru",
                             "Capital of Chile"};
  EXPECT_EQ(shownFronts(screen), expected);

  leaveTop();
  restart();
  EXPECT_EQ(storedFronts(deck), expected) << "after a reopen from disk";
  QStringList backs;
  for (const QString& id : value(Repo::cardIds(deck)))
    backs.append(value(Repo::cardBack(deck, id)).value_or("?"));
  EXPECT_EQ(backs, (QStringList{"Paris", "Rome", "Madrid", "Lima", "Santiago"}));
}

TEST_F(CardsJourneyTest, AReviewRatedByKeysAndMouseAndClosedMidwayKeepsTheStepTablesDueTimesAfterAReopen) {
  const QString deck = makeDeck("Capitals", {{"France", "Paris"}, {"Spain", "Madrid"}, {"Italy", "Rome"}});
  ASSERT_TRUE(settle(Repo::deckSetSettings(deck,
                                           [] {
                                             DeckSettings s;
                                             s.playOrder = "ordered";
                                             return s.encode();
                                           }()))
                  ->succeeded());
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->bottomBar()->playButton()->toolTip(), "Play · 3 due");
  click(screen->bottomBar()->playButton());
  pump(600);
  PlayScreen* play = playScreen();
  ASSERT_TRUE(play);
  ASSERT_EQ(play->queue().size(), 3);
  EXPECT_EQ(play->counterText(), "1 / 3");
  // Space flips; digit 3 rates "Good" (1 day). A second press while the rating is written counts nothing.
  window->key(Qt::Key_Space);
  run();
  EXPECT_TRUE(play->flipped());
  const double t1 = repo::nowMs();
  window->key(Qt::Key_3);
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 1);
  EXPECT_EQ(play->index(), 1);

  // The mouse: a click on the face flips, a click on "Easy" (3 days) rates; a double click rates once.
  window->click(centre(play->face()));
  pump(500);
  EXPECT_TRUE(play->flipped());
  ui::Pressable* easy = play->ratingRow()->buttons()[3];
  const double t2 = repo::nowMs();
  window->click(centre(easy));
  window->click(centre(easy));
  pump(600);
  EXPECT_EQ(play->ratedCount(), 2);
  EXPECT_EQ(play->index(), 2);

  // Closed midway: the third card keeps no rating.
  press("Back");
  pump(600);
  EXPECT_FALSE(playScreen());
  leaveTop();
  restart();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 3);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[0])), "good");
  EXPECT_DOUBLE_EQ(value(Repo::cardDueMs(deck, ids[0])), t1 + 86'400'000)
      << "the manual clock's time of the press";
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[1])), "easy");
  EXPECT_DOUBLE_EQ(value(Repo::cardDueMs(deck, ids[1])), t2 + 3 * 86'400'000);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[2])), "");
  EXPECT_LE(value(Repo::cardDueMs(deck, ids[2])), repo::nowMs()) << "still due";

  // Reopened, the deck counts one due card.
  makeShell();
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->_dueCount(), 1);
  EXPECT_EQ(screen->bottomBar()->playButton()->toolTip(), "Play · 1 due");
}

TEST_F(CardsJourneyTest, FindingAWordOfACardsBackShowsThatCardAndSteps) {
  const QString deck =
      makeDeck("Fruit", {{"Red fruit", "apple"}, {"Yellow fruit", "banana"}, {"Green", "pear"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  screen->header()->_openSearch();
  run();
  screen->header()->searchField()->setFocus();
  typeText("APP");
  EXPECT_EQ(screen->findQuery(), "APP");
  ASSERT_EQ(screen->_shown().size(), 1);
  EXPECT_EQ(screen->_shown()[0].back, "apple");
  EXPECT_EQ(screen->list()->cards().size(), 1) << "the list shows only the hit";
  EXPECT_EQ(screen->controller(screen->_shown()[0].id, true)->query, "APP") << "the field marks the match";
  screen->_findCardNext("zzz");
  run();
  EXPECT_TRUE(toasted("No matching cards."));
  EXPECT_EQ(screen->emptyText(), "No matching cards.");
}

}  // namespace
