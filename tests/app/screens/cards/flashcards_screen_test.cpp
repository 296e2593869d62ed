// The deck screen over the real repository: typed text is written once per
// pause and on close, steady typing reaches the repository while it goes on, a reload keeps text still
// waiting for its save, undo holds 100 entries, levels set by hand record only real changes, collapse and
// order chips, the chips' ground over scrolled cards, find steps and the review start.
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "cards_fixture.h"
#include "editor/body_layout.h"
#include "screens/cards/srs_settings_dialog.h"
#include "steady_typing.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

class FlashcardsScreenTest : public CardsTest {
 protected:
  FlashcardsScreen* openFresh(const QList<std::pair<QString, QString>>& cards) {
    deck = makeDeck("Deck", cards);
    makeShell();
    return openDeck(deck);
  }
  void typeInto(FlashcardsScreen* screen, int index, bool back, const QString& text) {
    CardRow* r = row(screen, index);
    ASSERT_TRUE(r);
    r->editor(back)->focusField();
    run();
    typeText(text);
  }
  QString deck;
};

TEST_F(FlashcardsScreenTest, AFrontOf200000UnbrokenCharactersOpensWrappedWithinItsRowAndKeptWhole) {
  const QString front = ui::test_kit::unbrokenText(200'000);
  FlashcardsScreen* screen = openFresh({{front, "Back"}, {"Second", "Card"}});
  ASSERT_TRUE(screen);
  const QString id = screen->cards()[0].id;
  EXPECT_EQ(screen->controller(id, false)->text(), front);
  QTextEdit* field = row(screen, 0)->editor(false)->field();
  // Wrapped anywhere, the mode whose cost stays linear in the line's length; the back keeps word wrapping.
  EXPECT_EQ(field->document()->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(row(screen, 0)->editor(true)->field()->document()->defaultTextOption().wrapMode(),
            QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_EQ(field->toPlainText(), front);
  field->document()->documentLayout()->documentSize();
  const auto* layout = static_cast<const BodyLayout*>(field->document()->documentLayout());
  ui::SlicedParagraph* slices = layout->slicesOf(0);
  ASSERT_TRUE(slices);
  const auto laidLines = [&] {
    int lines = 0;
    for (int s = 0; s < slices->sliceCount(); ++s)
      if (slices->isLaidOut(s)) lines += slices->layOut(s).lineCount();
    return lines;
  };
  // Only the top of the front is laid out at the opening; the rest when it is reached.
  EXPECT_LT(laidLines(), 300);
  EXPECT_FALSE(slices->isLaidOut(slices->sliceCount() - 1));
  layout->layOutPosition(int(front.size()));
  ASSERT_TRUE(slices->isLaidOut(slices->sliceCount() - 1));
  int overflowing = 0;
  for (int s = 0; s < slices->sliceCount(); ++s) {
    if (!slices->isLaidOut(s)) continue;
    const QTextLayout& lines = slices->layOut(s);
    for (int k = 0; k < lines.lineCount(); ++k)
      if (lines.lineAt(k).naturalTextWidth() > field->viewport()->width()) ++overflowing;
  }
  EXPECT_EQ(overflowing, 0);
  leaveTop();
  EXPECT_EQ(value(Repo::cardFront(deck, id)), std::optional<QString>(front))
      << "opening and leaving change nothing";
}

TEST_F(FlashcardsScreenTest, TypingIsWrittenOncePerPauseAndTheCloseWritesWhatWaits) {
  FlashcardsScreen* screen = openFresh({{"Front", "Back"}});
  ASSERT_TRUE(screen);
  const QString id = screen->cards()[0].id;
  CardRow* r = row(screen, 0);
  r->editor(false)->field()->moveCursor(QTextCursor::End);
  typeInto(screen, 0, false, "ab");
  pump(300);
  EXPECT_EQ(value(Repo::cardFront(deck, id)), std::optional<QString>("Front")) << "not before the pause";
  EXPECT_EQ(screen->undoCount(), 0);
  pump(300);
  EXPECT_EQ(value(Repo::cardFront(deck, id)), std::optional<QString>("Frontab"));
  EXPECT_EQ(screen->undoCount(), 1) << "one entry for the pause";
  // Typing that ends where it started writes nothing.
  window->key(Qt::Key_Backspace);
  typeText("b");
  pump(700);
  EXPECT_EQ(screen->undoCount(), 1);
  // A reload while the back's save waits keeps the typed text; the close writes it.
  r->editor(true)->field()->moveCursor(QTextCursor::End);
  typeInto(screen, 0, true, "!");
  auto reload = watch(screen->_load());
  run();
  EXPECT_EQ(screen->controller(id, true)->text(), "Back!");
  leaveTop();
  EXPECT_EQ(value(Repo::cardBack(deck, id)), std::optional<QString>("Back!")) << "written on close";
}

// A key every 200 ms never lets the side's 500 ms pause end: the local save
// asks for the side's text, so the repository lags the typing by at most 900 ms.
TEST_F(FlashcardsScreenTest, SteadyTypingOnACardSideReachesTheRepositoryWithinASecondWhileItGoesOn) {
  FlashcardsScreen* screen = openFresh({{"Front", "Back"}});
  ASSERT_TRUE(screen);
  const QString id = screen->cards()[0].id;
  row(screen, 0)->editor(true)->field()->moveCursor(QTextCursor::End);
  typeInto(screen, 0, true, " ");
  const QString keys = QStringLiteral("of the card");
  SteadyTyping typing;
  typing.keyTyped();
  int checks = 0;
  for (int key = 0; key < keys.size(); ++key) {
    pump(200);
    typeText(keys.mid(key, 1));
    typing.keyTyped();
    const int owed = typing.keysOwed();
    if (owed == 0) continue;
    ++checks;
    const QString typed = QStringLiteral("Back ") + keys.left(key + 1);
    const QString back = value(Repo::cardBack(deck, id)).value_or(QString());
    EXPECT_TRUE(typed.startsWith(back)) << back.toStdString();
    EXPECT_GE(back.size(), QStringLiteral("Back").size() + owed)
        << "key " << key << ": " << back.toStdString();
  }
  EXPECT_GT(checks, 5);
}

TEST_F(FlashcardsScreenTest, UndoKeepsAHundredEntriesAndANewEntryEmptiesRedo) {
  FlashcardsScreen* screen = openFresh({{"A", ""}, {"B", ""}});
  ASSERT_TRUE(screen);
  for (int i = 0; i < 101; ++i)
    screen->edits().record([]() -> QCoro::Task<> { co_return; }, []() -> QCoro::Task<> { co_return; });
  EXPECT_EQ(screen->undoCount(), 100);
  await(screen->edits().undo());
  EXPECT_EQ(screen->redoCount(), 1);
  screen->edits().record([]() -> QCoro::Task<> { co_return; }, []() -> QCoro::Task<> { co_return; });
  EXPECT_EQ(screen->redoCount(), 0);
}

TEST_F(FlashcardsScreenTest, ReorderSwapAndLevelChangesAreUndoneAndRedone) {
  FlashcardsScreen* screen = openFresh({{"A", "a"}, {"B", "b"}, {"C", "c"}});
  ASSERT_TRUE(screen);
  await(screen->edits().reorder(0, 2));
  EXPECT_EQ(storedFronts(deck), (QStringList{"B", "C", "A"}));
  await(screen->edits().undo());
  EXPECT_EQ(storedFronts(deck), (QStringList{"A", "B", "C"}));
  await(screen->edits().redo());
  EXPECT_EQ(storedFronts(deck), (QStringList{"B", "C", "A"}));

  await(screen->edits().swap(screen->cards()[0]));
  EXPECT_EQ(value(Repo::cardFront(deck, screen->cards()[0].id)), std::optional<QString>("b"));
  EXPECT_EQ(screen->controller(screen->cards()[0].id, false)->text(), "b");
  await(screen->edits().undo());
  EXPECT_EQ(value(Repo::cardFront(deck, screen->cards()[0].id)), std::optional<QString>("B"));

  const qsizetype before = screen->undoCount();
  await(screen->edits().setLevel(screen->cards()[0], QStringLiteral("hard")));
  await(screen->edits().setLevel(screen->cards()[0], QStringLiteral("hard")));
  EXPECT_EQ(screen->undoCount(), before + 1) << "a 0-day level set again with due 0 records nothing";
  await(screen->edits().setLevel(screen->cards()[0], QStringLiteral("good")));
  env.pump(5);
  await(screen->edits().setLevel(screen->cards()[0], QStringLiteral("good")));
  EXPECT_EQ(screen->undoCount(), before + 3) << "a 1-day level moves the due time on";
  EXPECT_EQ(value(Repo::cardLevel(deck, screen->cards()[0].id)), "good");
  await(screen->edits().undo());
  await(screen->edits().undo());
  EXPECT_EQ(value(Repo::cardLevel(deck, screen->cards()[0].id)), "hard");
  // While the find field holds text the list is filtered, and nothing reorders.
  screen->find().setQuery("c");
  await(screen->edits().reorder(0, 1));
  screen->find().setQuery("");
  EXPECT_EQ(storedFronts(deck), (QStringList{"B", "C", "A"}));
}

TEST_F(FlashcardsScreenTest, AddingPlacesTheCardByTheComposerAndRenumbersTheDeck) {
  FlashcardsScreen* screen = openFresh({{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}});
  ASSERT_TRUE(screen);
  auto added = watch(screen->adding().add());
  pump(300);
  ASSERT_TRUE(composer());
  typeText("New");
  press("Middle");
  pump(600);
  ASSERT_TRUE(added->succeeded());
  EXPECT_EQ(storedFronts(deck), (QStringList{"A", "B", "New", "C", "D", "E"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(qen::cardOrder(deck, screen->cards()[i].id), (i + 1) * 1024.0);
  EXPECT_EQ(screen->focus().activeId(), screen->cards()[2].id) << "the new card is active";
  // Dismissing an empty composer removes the card and records nothing.
  const qsizetype entries = screen->undoCount();
  auto empty = watch(screen->adding().add());
  pump(300);
  ASSERT_TRUE(composer());
  composer()->close();
  pump(300);
  EXPECT_EQ(value(Repo::cardIds(deck)).size(), 6);
  EXPECT_EQ(screen->undoCount(), entries);
  // Dismissing it with text keeps the card below the active one.
  auto kept = watch(screen->adding().add());
  pump(300);
  typeText("Kept");
  composer()->close();
  pump(600);
  EXPECT_EQ(storedFronts(deck), (QStringList{"A", "B", "New", "Kept", "C", "D", "E"}));
  await(screen->edits().undo());
  EXPECT_EQ(storedFronts(deck), (QStringList{"A", "B", "New", "C", "D", "E"}));
}

TEST_F(FlashcardsScreenTest, CollapseOrderAndFindSteps) {
  FlashcardsScreen* screen =
      openFresh({{"one apple", ""}, {"two", "apple pie"}, {"three", ""}, {"apple", ""}});
  ASSERT_TRUE(screen);
  press("Collapse all");
  EXPECT_EQ(screen->collapsed().size(), 4);
  EXPECT_TRUE(screen->bottomBar()->chipLabels().contains("Expand all"));
  press("Expand all");
  EXPECT_TRUE(screen->collapsed().isEmpty());
  press("Shuffled — click for deck order");
  pump(100);
  EXPECT_EQ(DeckSettings::parse(value(Repo::deckSettings(deck))).playOrder, "ordered");
  screen->find().next("apple");
  EXPECT_EQ(screen->find().shown().size(), 3);
  EXPECT_EQ(screen->find().locatedId(), screen->cards()[0].id);
  screen->find().next("apple");
  screen->find().next("apple");
  EXPECT_EQ(screen->find().locatedId(), screen->cards()[3].id);
  screen->find().next("apple");
  EXPECT_EQ(screen->find().locatedId(), screen->cards()[0].id)
      << "next from the third hit wraps to the first";
  screen->find().prev("pie");
  EXPECT_EQ(screen->find().locatedId(), screen->cards()[1].id);

  // The found card's row pulses once; the pulse ends with the located card.
  // Frames one by one: settling would run the pulse to its end.
  CardRow* found = row(screen, 1);
  ASSERT_TRUE(found);
  for (int i = 0; i < 20; ++i) env.pump(16);
  EXPECT_GT(found->pulseLevel(), 0);
  EXPECT_EQ(screen->find().locatedId(), screen->cards()[1].id);
  pump(1500);
  EXPECT_FALSE(screen->find().locatedId());
  EXPECT_EQ(found->pulseLevel(), 0);
}

TEST_F(FlashcardsScreenTest, TheBarsChipsReadOverTheGlassySeasBrightFoot) {
  deck = makeDeck("Deck", {{"one", "1"}});
  makeShell(AppThemeKey::lucid);
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  pump(400);
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  // The relative luminance of a colour.
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // An active chip (the order and the clock of a new deck) writes in the primary colour; what lies under its
  // label is mostly its ground.
  int active = 0;
  for (BarChipButton* chip : ui::test_kit::childrenOfType<BarChipButton>(screen->bottomBar())) {
    if (!chip->isVisible() || !chip->isActive()) continue;
    ++active;
    SCOPED_TRACE(chip->label().toStdString());
    const QRect box(chip->mapTo(window->widget(), QPoint()), chip->QWidget::size());
    QList<double> grounds;
    for (int y = box.top() + 4; y < box.bottom() - 4; ++y)
      for (int x = box.left() + 10; x < box.right() - 10; ++x)
        grounds.append(luminance(shot.pixelColor(x, y)));
    std::sort(grounds.begin(), grounds.end());
    const double ground = grounds.value(grounds.size() / 2);
    const double ink = luminance(chip->inkColor());
    EXPECT_GE((std::max(ground, ink) + 0.05) / (std::min(ground, ink) + 0.05), 3.5)
        << "its label stands out from the ground it is drawn on";
  }
  EXPECT_GT(active, 0);
}

// Cards scrolled under the bar do not show through its chips, in a plain and a glassy theme.
TEST_F(FlashcardsScreenTest, TheBarsChipsKeepTheirGroundOverScrolledCards) {
  const QString words = ui::test_kit::wordsText(600);
  QList<std::pair<QString, QString>> cards;
  for (int i = 0; i < 12; ++i) cards.append({words, words});
  deck = makeDeck("Deck", cards);
  for (const AppThemeKey theme : {AppThemeKey::standardLight, AppThemeKey::lucid}) {
    SCOPED_TRACE(int(theme));
    makeShell(theme);
    FlashcardsScreen* screen = openDeck(deck);
    ASSERT_TRUE(screen);
    pump(400);
    QList<QWidget*> chips;
    for (BarChipButton* chip : ui::test_kit::childrenOfType<BarChipButton>(screen->bottomBar()))
      if (chip->isVisible()) chips.append(chip);
    ASSERT_EQ(chips.size(), 5);
    // Each chip as drawn: the window's shot, and the chip's shape a little inside its rim.
    const auto shot = [&] { return window->grab().convertToFormat(QImage::Format_ARGB32); };
    const auto inside = [&](QWidget* chip) {
      const QRectF box =
          QRectF(QRect(chip->mapTo(window->widget(), QPoint()), chip->size())).adjusted(3, 3, -3, -3);
      QPainterPath shape;
      shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
      return shape;
    };
    const QImage before = shot();
    for (const double by : {37.0, 81.0}) {
      screen->list()->scroll()->jumpTo(by);
      pump(300);
      const QImage after = shot();
      for (QWidget* chip : chips) {
        const QPainterPath shape = inside(chip);
        const QRect box = shape.boundingRect().toAlignedRect();
        int changed = 0, seen = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
          for (int x = box.left(); x <= box.right(); ++x) {
            if (!shape.contains(QPointF(x + 0.5, y + 0.5))) continue;
            ++seen;
            if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
          }
        EXPECT_GT(seen, 100);
        EXPECT_EQ(changed, 0) << chip->accessibleName().toStdString() << " scrolled by " << by;
      }
    }
    window.reset();
    run();
  }
}

TEST_F(FlashcardsScreenTest, TheDeckSettingsMenuLeadsToTheReviewScheduleAndItsDeleteAsksAndTrashesTheDeck) {
  FlashcardsScreen* screen = openFresh({{"one", "1"}});
  ASSERT_TRUE(screen);
  press("Deck settings");
  pump(400);
  // The row shows its tune icon in the primary colour in its mark at the start.
  QWidget* schedule = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (w->isVisible() && w->accessibleName() == "Review schedule…") schedule = w;
  ASSERT_TRUE(schedule);
  const QImage row = schedule->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor primary = ui::Theme::of(schedule).colors.primary;
  int iconInk = 0;
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < 60 * row.devicePixelRatio(); ++x) {
      const QColor c = row.pixelColor(x, y);
      iconInk += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                             std::abs(c.blue() - primary.blue()) <
                         60
                     ? 1
                     : 0;
    }
  EXPECT_GT(iconInk, 10) << "the review schedule row has its icon";
  press("Review schedule…");
  pump(400);
  EXPECT_TRUE(find<SrsSettingsDialog>()) << "the review levels dialog";
  press("Cancel");
  pump(400);
  ASSERT_FALSE(find<SrsSettingsDialog>());

  press("Deck settings");
  pump(400);
  press("Delete Flashcards");
  pump(400);
  ui::Button* trash = dialogFilledButton();
  ASSERT_TRUE(trash) << "it asks first";
  click(trash);
  pump(700);
  EXPECT_TRUE(value(Repo::isTrashed(deck))) << "in the trash";
  EXPECT_FALSE(deckScreen()) << "and the screen left";
}

TEST_F(FlashcardsScreenTest, TheReviewLevelsShowTheirNamesInTheDialogsInkAndTheirWholeActionLabels) {
  deck = makeDeck("Deck", {{"one", "1"}});
  makeShell();
  ASSERT_TRUE(openDeck(deck));
  // Dialogs over the window take its dark theme: light ink, unlike the theme of a widget not yet shown.
  ui::Theme::provide(window->widget(), ui::Theme::neutralDark());
  press("Deck settings");
  pump(400);
  press("Review schedule…");
  pump(400);
  auto* dialog = find<SrsSettingsDialog>();
  ASSERT_TRUE(dialog);
  const QColor ink = ui::Theme::of(dialog).colors.onSurface;
  for (const Difficulty& level : dialog->levels()) {
    QLineEdit* name = dialog->nameField(level.key);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->palette().color(QPalette::Text).rgba(), ink.rgba())
        << level.label.toStdString() << " in the dialog's theme, not the one of before it was shown";
  }
  QRect previous;
  for (const ui::Button* b : dialog->actionButtons()) {
    EXPECT_GE(b->width(), b->sizeHint().width()) << "all of " << b->text().toStdString();
    EXPECT_FALSE(b->geometry().intersects(previous)) << b->text().toStdString();
    previous = b->geometry();
  }
}

// The window grows shorter while a card is edited: the list scrolls so the card's bottom edge stays above the
// bar.
TEST_F(FlashcardsScreenTest, AnEditedCardStaysInViewWhenTheListGrowsShorter) {
  QList<std::pair<QString, QString>> cards;
  for (int i = 0; i < 12; ++i)
    cards.append({QStringLiteral("Front %1").arg(i), QStringLiteral("Back %1").arg(i)});
  FlashcardsScreen* screen = openFresh(cards);
  ASSERT_TRUE(screen);
  CardRow* r = row(screen, 4);
  ASSERT_TRUE(r);
  r->editor(false)->focusField();
  run();
  ASSERT_TRUE(screen->focus().editAnchor());
  ui::ScrollView* scroll = screen->list()->scroll();
  const double before = scroll->pixels();
  const double anchor = *screen->focus().editAnchor();
  ASSERT_GT(anchor, r->y() + r->height()) << "below the card, by the bar and a gap";
  shell->resize(shell->width(), int(anchor - before) - 200);
  run();
  EXPECT_GT(scroll->pixels(), before);
  EXPECT_LE(anchor, scroll->pixels() + scroll->height() + 0.5) << "the anchor is in view";
  // Once the field is left, a shrinking list keeps its place.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  run();
  EXPECT_FALSE(screen->focus().editAnchor());
  const double kept = scroll->pixels();
  shell->resize(shell->width(), shell->height() - 100);
  run();
  EXPECT_EQ(scroll->pixels(), kept);
}

TEST_F(FlashcardsScreenTest, StartingAReviewWithNothingDueAsksAndCancelOpensNothing) {
  FlashcardsScreen* screen = openFresh({{"A", "a"}});
  ASSERT_TRUE(screen);
  const QString id = screen->cards()[0].id;
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, id, "easy", repo::nowMs() + 1e9))->succeeded());
  await(screen->_load());
  EXPECT_EQ(screen->bottomBar()->playButton()->toolTip(), "Play");
  click(screen->bottomBar()->playButton());
  pump(200);
  pressButton("Cancel");
  pump(400);
  EXPECT_FALSE(playScreen());
  click(screen->bottomBar()->playButton());
  pump(200);
  pressButton("Practice all");
  pump(600);
  ASSERT_TRUE(playScreen());
  EXPECT_EQ(playScreen()->queue().size(), 1);
  // The deck shows the card with its pulse, which ends by itself: frames one by one until then.
  ui::Pressable* show = pressable("Show this card in the deck");
  ASSERT_TRUE(show);
  window->click(centre(show));
  bool located = false;
  for (int i = 0; i < 120 && !located; ++i) {
    env.pump(16);
    settleTurn();
    located = screen->find().locatedId() == id;
  }
  EXPECT_TRUE(located);
  pump(1600);
  EXPECT_FALSE(playScreen());
  EXPECT_FALSE(screen->find().locatedId());
}

}  // namespace
