// The deck's desktop keys and mouse through the real window, over the real
// repository and core, each journey checked after the repository is reopened
// from disk: Tab and Ctrl+Enter in the composer, which grows with its text;
// Delete on the selection; the card menu of a right click; the review's keys
// after "Run again" and Esc; a deck open in two panes following the other.
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include "cards_fixture.h"
#include "screens/cards/deck_select_bar.h"
#include "screens/panes/split_shell.h"
#include "ui/popups.h"

namespace {

class DeckKeysTest : public CardsTest {
 protected:
  // The composer opened from the bar's add button, its front with the keys.
  CardComposer* openComposer(FlashcardsScreen* screen) {
    click(screen->bottomBar()->addButton());
    pump(400);
    CardComposer* c = composer();
    if (!c) return nullptr;
    c->editor(false)->focusField();
    run();
    return c;
  }
  QString pendingText(FlashcardsScreen* screen, bool back) const {
    const std::optional<QString> id = screen->pendingNewId();
    const FindableTextController* ctl = id ? screen->controller(*id, back) : nullptr;
    return ctl ? ctl->text() : QStringLiteral("(no card)");
  }
  // A right click on the row beside its text fields, over its footer.
  void rightClickRow(CardRow* r) {
    ASSERT_TRUE(r);
    const QPointF at(r->width() * 0.6, r->height() - CardRow::kFooterHeight / 2);
    window->click(QPointF(r->mapTo(window->widget(), at.toPoint())), Qt::RightButton);
    run();
    pump(300);
  }
  // The visible dialog button with this text, newest first.
  ui::Button* dialogButton(const QString& text) const {
    ui::Button* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w);
          b && b->isVisible() && b->text() == text && dynamic_cast<ui::PopupCard*>(b->parentWidget()))
        found = b;
    return found;
  }
  // Whether the button's label is drawn in about this colour.
  bool drawnIn(const QWidget* button, const QColor& colour) const {
    const QImage shot = window->grab();
    const QRect box(button->mapTo(window->widget(), QPoint(0, 0)), button->size());
    const double ratio = shot.devicePixelRatio();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <
            36)
          return true;
      }
    return false;
  }
  FlashcardsScreen* deckIn(int pane) const { return findOn<FlashcardsScreen>(topPage(pane)); }
  // The deck's card ids once the deck is left and the repository is reopened from disk.
  QStringList idsAfterReopen(const QString& deck) {
    leaveTop();
    restart();
    return value(Repo::cardIds(deck));
  }
};

TEST_F(DeckKeysTest, TabAndCtrlEnterComposeACardAndDeleteRemovesTheSelectionAfterAReopen) {
  const QString deck = makeDeck("Capitals", {{"France", "Paris"}, {"Spain", "Madrid"}, {"Italy", "Rome"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  CardComposer* c = openComposer(screen);
  ASSERT_TRUE(c);
  typeText("peru");
  // Tab goes to the back instead of typing a tab; Shift+Tab comes back, Tab goes again.
  window->key(Qt::Key_Tab);
  run();
  EXPECT_TRUE(c->editor(true)->fieldHasFocus());
  EXPECT_TRUE(c->backFocused());
  window->key(Qt::Key_Backtab, Qt::ShiftModifier);
  run();
  EXPECT_TRUE(c->editor(false)->fieldHasFocus()) << "Shift+Tab goes back to the front";
  window->key(Qt::Key_Tab);
  run();
  typeText("lima");
  EXPECT_EQ(pendingText(screen, false), "Peru") << "no tab character in the front";
  EXPECT_EQ(pendingText(screen, true), "Lima");
  // Ctrl+Enter adds it; without an active card it goes to the end.
  window->key(Qt::Key_Return, Qt::ControlModifier);
  pump(600);
  EXPECT_FALSE(composer());
  EXPECT_EQ(shownFronts(screen), (QStringList{"France", "Spain", "Italy", "Peru"}));

  // Spain held, Italy clicked: both selected; Delete asks, with "Delete" in the error colour.
  hold(row(screen, 1)->editor(false));
  ASSERT_TRUE(screen->multi());
  click(row(screen, 2));
  pump(100);
  ASSERT_EQ(screen->selected().size(), 2);
  window->key(Qt::Key_Delete);
  pump(300);
  ui::Button* remove = dialogButton("Delete");
  ui::Button* cancel = dialogButton("Cancel");
  ASSERT_TRUE(remove && cancel) << "Delete asks first";
  const QColor error = ui::Theme::of(screen).colors.error;
  EXPECT_TRUE(drawnIn(remove, error));
  EXPECT_FALSE(drawnIn(cancel, error));
  EXPECT_EQ(shownFronts(screen).size(), 4) << "nothing is gone before the answer";
  click(remove);
  pump(400);
  EXPECT_FALSE(screen->multi());
  EXPECT_EQ(shownFronts(screen), (QStringList{"France", "Peru"}));

  leaveTop();
  restart();
  EXPECT_EQ(storedFronts(deck), (QStringList{"France", "Peru"})) << "after a reopen from disk";
  EXPECT_EQ(value(Repo::cardBack(deck, value(Repo::cardIds(deck))[1])), "Lima");
}

// Without cards selected, or while a card's text has the keys, Delete is the text's own key.
TEST_F(DeckKeysTest, DeleteInACardsTextDeletesACharacterAndNoCard) {
  const QString deck = makeDeck("Capitals", {{"France", "Paris"}, {"Spain", "Madrid"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  row(screen, 0)->editor(false)->focusField();
  run();
  window->key(Qt::Key_Home);
  window->key(Qt::Key_Delete);
  pump(700);
  EXPECT_FALSE(dialogButton("Delete")) << "no question";
  EXPECT_EQ(shownFronts(screen), (QStringList{"rance", "Spain"}));
  leaveTop();
  restart();
  EXPECT_EQ(storedFronts(deck), (QStringList{"rance", "Spain"}));
}

TEST_F(DeckKeysTest, TheComposerGrowsWithItsTextAndKeepsItsButtonsInside) {
  const QString deck = makeDeck("Lines", {{"One", "1"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  CardComposer* c = openComposer(screen);
  ASSERT_TRUE(c);
  const int before = c->height();
  typeText("first");
  for (const char* line : {"second", "third", "fourth"}) {
    window->key(Qt::Key_Return);
    typeText(line);
  }
  pump(100);
  EXPECT_GT(c->height(), before + 40) << "three more lines make it taller";
  EXPECT_LE(c->geometry().bottom(), window->widget()->height());
  for (ui::Button* b : c->placements()) {
    EXPECT_LE(b->geometry().bottom(), c->height()) << b->text().toStdString() << " stays inside";
    EXPECT_TRUE(b->isEnabled());
  }
  window->key(Qt::Key_Return, Qt::ControlModifier);
  pump(600);
  ASSERT_FALSE(composer());
  leaveTop();
  restart();
  const QStringList fronts = storedFronts(deck);
  ASSERT_EQ(fronts.size(), 2);
  EXPECT_EQ(fronts[1].split('\n').size(), 4) << fronts[1].toStdString();
  EXPECT_EQ(fronts[1].toLower(), "first\nsecond\nthird\nfourth");
}

TEST_F(DeckKeysTest, ARightClickOpensTheCardsMenuWhoseActionsAreStored) {
  const QString deck = makeDeck("Capitals", {{"France", "Paris"}, {"Spain", "Madrid"}, {"Italy", "Rome"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  rightClickRow(row(screen, 1));
  ASSERT_TRUE(pressable("Swap front & back content")) << "the card's menu opens";
  EXPECT_TRUE(pressable("Delete card"));
  press("Swap front & back content");
  pump(400);
  EXPECT_EQ(screen->cards()[1].front, "Madrid");

  rightClickRow(row(screen, 2));
  press("Select");
  pump(100);
  ASSERT_TRUE(screen->multi());
  EXPECT_EQ(screen->selected(), (QList<QString>{screen->cards()[2].id}));
  window->key(Qt::Key_Delete);
  pump(300);
  ASSERT_TRUE(dialogButton("Delete"));
  click(dialogButton("Delete"));
  pump(400);

  rightClickRow(row(screen, 0));
  press("Delete card");
  pump(400);
  EXPECT_EQ(shownFronts(screen), (QStringList{"Madrid"}));

  const QStringList ids = idsAfterReopen(deck);
  ASSERT_EQ(ids.size(), 1);
  EXPECT_EQ(value(Repo::cardFront(deck, ids[0])), "Madrid") << "after a reopen from disk";
  EXPECT_EQ(value(Repo::cardBack(deck, ids[0])), "Spain");
}

TEST_F(DeckKeysTest, AfterRunAgainTheKeysWorkWithoutAClickAndEscLeavesTheReview) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}, {"Spain", "Madrid"}});
  PlayScreen* play = startReview(deck);
  ASSERT_TRUE(play);
  FlashcardsScreen* screen = findOn<FlashcardsScreen>(shell->pane(0));
  // "Hard" comes back at once, so the next run has both cards again.
  for (int i = 0; i < 2; ++i) {
    window->key(Qt::Key_2);
    pump(600);
  }
  ASSERT_TRUE(play->done());
  ASSERT_EQ(play->ratedCount(), 2);
  pressButton("Run again");
  pump(300);
  ASSERT_FALSE(play->done());
  ASSERT_EQ(play->queue().size(), 2);

  window->key(Qt::Key_Right);
  pump(600);
  EXPECT_EQ(play->index(), 1) << "the arrow keys change the card";
  window->key(Qt::Key_Left);
  pump(600);
  EXPECT_EQ(play->index(), 0);
  window->key(Qt::Key_Space);
  pump(500);
  EXPECT_TRUE(play->flipped()) << "Space turns it";
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 1) << "a digit rates it";
  EXPECT_EQ(play->index(), 1);

  window->key(Qt::Key_Escape);
  pump(600);
  EXPECT_FALSE(playScreen()) << "Esc leaves the review";
  EXPECT_EQ(deckScreen(), screen) << "back on the deck";
  const QStringList ids = idsAfterReopen(deck);
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[0])), "good") << "after a reopen from disk";
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[1])), "hard");
}

TEST_F(DeckKeysTest, EscOnTheSummaryLeavesTheReview) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}});
  PlayScreen* play = startReview(deck);
  ASSERT_TRUE(play);
  FlashcardsScreen* screen = findOn<FlashcardsScreen>(shell->pane(0));
  window->key(Qt::Key_4);
  pump(600);
  ASSERT_TRUE(play->done());
  window->key(Qt::Key_Escape);
  pump(600);
  EXPECT_FALSE(playScreen());
  EXPECT_EQ(deckScreen(), screen);
  const QStringList ids = idsAfterReopen(deck);
  ASSERT_EQ(ids.size(), 1);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[0])), "easy");
}

TEST_F(DeckKeysTest, ADeckOpenInTwoPanesShowsACardAddedInTheOther) {
  const QString deck = makeDeck("Capitals", {{"France", "Paris"}});
  makeShell();
  FlashcardsScreen* left = openDeck(deck);
  ASSERT_TRUE(left);
  SplitScope::maybeOf(left)->toggleSplit(window->widget()->size());
  run();
  pump(600);
  ASSERT_TRUE(home(1));
  home(1)->reload();
  run();
  pump(400);
  DocTile* tile = home(1)->grid()->tileOf(deck);
  ASSERT_TRUE(tile);
  click(tile);
  pump(600);
  FlashcardsScreen* right = deckIn(1);
  ASSERT_TRUE(right && right != left) << "the deck in the second pane";

  CardComposer* c = openComposer(right);
  ASSERT_TRUE(c);
  typeText("spain");
  window->key(Qt::Key_Tab);
  typeText("madrid");
  window->key(Qt::Key_Return, Qt::ControlModifier);
  pump(600);
  ASSERT_EQ(shownFronts(right), (QStringList{"France", "Spain"}));
  EXPECT_EQ(shownFronts(left), (QStringList{"France", "Spain"})) << "the first pane follows";

  // A text typed in the first pane reaches the second after its save pause.
  row(left, 0)->editor(false)->focusField();
  run();
  window->key(Qt::Key_End);
  typeText("!");
  pump(700);
  EXPECT_EQ(left->cards().value(0).front, "France!")
      << "typed into "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  EXPECT_EQ(right->cards().value(0).front, "France!");
  EXPECT_EQ(right->controller(right->cards().value(0).id, false)->text(), "France!");

  // Both panes leave their deck, as their back buttons do.
  for (const int pane : {1, 0}) {
    auto* boundary = findOn<EscapeBoundary>(topPage(pane));
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  restart();
  EXPECT_EQ(storedFronts(deck), (QStringList{"France!", "Spain"})) << "after a reopen from disk";
}

}  // namespace
