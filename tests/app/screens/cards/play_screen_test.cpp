// The review session on the real repository: keys and swipes move through a
// run, a rating is written once per press, pausing holds the clock and the
// keys, the countdown reads "Time's up", and the summary counts the ratings
// under its emoji, drawn in colour; a tall face scrolls and a moving card is
// drawn from a picture of its face; a side of one very long paragraph shows
// only what is on show and is selected with the mouse, by words after a
// double-click, and copied from its right-click menu as any side is.
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "cards_fixture.h"
#include "screens/cards/play_face.h"
#include "screens/cards/rating_row.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/scroll_view.h"
#include "ui/sliced_text_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Acts on each menu once it is shown, a menu shown by exec too, then closes it.
class MenuWatcher : public QObject {
 public:
  explicit MenuWatcher(std::function<void(QMenu*)> act) : act_(std::move(act)) {
    qApp->installEventFilter(this);
  }
  ~MenuWatcher() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu && event->type() == QEvent::Show) {
      QMetaObject::invokeMethod(
          this,
          [this, menu = QPointer<QMenu>(menu)] {
            if (!menu) return;
            act_(menu);
            menu->close();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(QMenu*)> act_;
};

// The texts of a menu's items, and whether each can be chosen.
QStringList itemsOf(const QMenu* menu) {
  QStringList items;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    items << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
  }
  return items;
}

QAction* itemNamed(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text().remove(u'&').startsWith(text)) return action;
  return nullptr;
}

class PlayScreenTest : public CardsTest {
 protected:
  PlayScreen* open(const QString& deck, DeckSettings settings, bool practiceAll = false,
                   std::optional<QString> start = std::nullopt) {
    auto cards = settle(card_data::loadDeckCards(deck));
    EXPECT_TRUE(cards->succeeded());
    auto* play = new PlayScreen(deck, cards->value.value_or(QList<CardData>{}), settings, practiceAll, start);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(700, 600), play);
    run();
    play->setFocus();
    run();
    return play;
  }
  static DeckSettings ordered(const QString& timerMode = "stopwatch", int secs = 300) {
    DeckSettings s;
    s.playOrder = "ordered";
    s.timerMode = timerMode;
    s.timerSecs = secs;
    return s;
  }
  // A press on the side's text dragged down and across, over two lines and more.
  void dragOverLines(QWidget* text) {
    auto mouse = window->mouse();
    const QPointF from = text->mapTo(window->widget(), QPointF(text->width() * 0.3, 12));
    mouse.down(from);
    mouse.moveTo(from + QPointF(0, 12));
    pump(16);
    mouse.moveTo(from + QPointF(text->width() * 0.4, 60));
    pump(16);
    mouse.up();
    pump(100);
  }
  QString deck_ = makeDeck("Deck", {{"A", "a"}, {"B", "b"}, {"C", "c"}});
};

TEST_F(PlayScreenTest, KeysFlipAdvanceAndRateOnlyForTheLevelsThereAre) {
  PlayScreen* play = open(deck_, ordered());
  EXPECT_EQ(play->face()->shown().text, "A");
  window->key(Qt::Key_Enter);
  pump(500);
  EXPECT_TRUE(play->flipped());
  EXPECT_EQ(play->face()->shown().sideLabel, "BACK");
  EXPECT_EQ(play->face()->shown().text, "a");
  window->key(Qt::Key_0);
  window->key(Qt::Key_6);
  pump(300);
  EXPECT_EQ(play->ratedCount(), 0) << "0 and digits beyond the five levels are not ratings";
  // The card still shows its back here; the next one must come in with its question up.
  window->key(Qt::Key_Right);
  pump(600);
  EXPECT_EQ(play->index(), 1);
  EXPECT_FALSE(play->flipped());
  window->key(Qt::Key_Left);
  pump(600);
  EXPECT_EQ(play->index(), 0);
  window->key(Qt::Key_5);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 1);
  EXPECT_EQ(value(Repo::cardLevel(deck_, play->cards()[0].id)), "very_easy")
      << "5 rates with the fifth level";
}

TEST_F(PlayScreenTest, ARatingIsWrittenOnceEvenWhenPressedTwiceOrClosedDuringTheCardChange) {
  PlayScreen* play = open(deck_, ordered());
  const QString first = play->cards()[0].id;
  // The argument is the level's index from 0, so 2 is good, the level key 3 gives. Nothing is
  // pumped between the two calls, so the second comes while the first card is still being rated;
  // both must finish well, with one rating counted.
  auto a = watch(play->_rate(2));
  auto b = watch(play->_rate(2));
  pump(100);
  EXPECT_TRUE(a->succeeded() && b->succeeded());
  EXPECT_EQ(play->ratedCount(), 1);
  pump(600);
  EXPECT_EQ(play->index(), 1);
  // The overlay counts one review.
  EXPECT_EQ(value(Repo::cardLevel(deck_, first)), "good");
  // A rating whose card change is still animating when the page closes is stored once.
  window->key(Qt::Key_4);
  // The other tests allow 600 ms for a card change, so after 100 ms the window closes in the
  // middle of it. The screen is gone by then, so the level is read from the repository, for the
  // second card.
  pump(100);
  window.reset();
  run();
  EXPECT_EQ(value(Repo::cardLevel(deck_, value(Repo::cardIds(deck_))[1])), "easy");
}

TEST_F(PlayScreenTest, SwipesAdvanceBeyondAThresholdOrAFlickAndSpringBackOtherwise) {
  PlayScreen* play = open(deck_, ordered());
  const double w = play->face()->width();
  // A negative distance is a drag to the left, which advances. With a speed of 0 the distance
  // alone decides: on a face 400 wide, 84 springs back and 92 goes on.
  play->_onDragUpdate(-0.21 * w);
  play->_onDragEnd(0);
  pump(400);
  EXPECT_EQ(play->index(), 0) << "21 % springs back";
  EXPECT_EQ(play->dragDx(), 0);
  play->_onDragUpdate(-0.23 * w);
  play->_onDragEnd(0);
  pump(600);
  EXPECT_EQ(play->index(), 1) << "23 % advances";
  // Five pixels are far below the distance threshold, so the speed given at the end of the drag is
  // what advances the card.
  play->_onDragUpdate(-5);
  play->_onDragEnd(-500);
  pump(600);
  EXPECT_EQ(play->index(), 2) << "a flick advances however short";
  auto mouse = window->mouse();
  const QPointF c = centre(play->face());
  mouse.down(c);
  // Five moves of 6 % each reach 30 % of the width, past the threshold. This swipe goes through
  // the window's mouse, so it also covers the way from mouse events to the drag.
  for (int i = 1; i <= 5; ++i) {
    mouse.moveTo(c + QPointF(0.06 * w * i, 0));
    pump(16);
  }
  mouse.up();
  pump(600);
  EXPECT_EQ(play->index(), 1) << "a swipe to the right goes back";
}

TEST_F(PlayScreenTest, PausingHoldsTheClockAndTheKeysAndTheCountdownReadsTimesUp) {
  PlayScreen* play = open(deck_, ordered("timer", 30));
  EXPECT_EQ(play->_clockLabel(), "0:30");
  pump(10'000);
  // The count is read rather than taken to be exactly 10, and the expected label is worked out
  // from it: 10 seconds counted leave 20 on the clock.
  const int counted = play->elapsed();
  EXPECT_GE(counted, 10);
  EXPECT_EQ(play->_clockLabel(), sketch_audio::formatClock(30 - counted)) << "the countdown";
  press("Pause");
  pump(5000);
  EXPECT_EQ(play->elapsed(), counted) << "the clock does not count while paused";
  EXPECT_TRUE(play->face()->paused);
  // Both keys would act on a running session: one would advance, the other would rate the card.
  window->key(Qt::Key_Right);
  window->key(Qt::Key_1);
  pump(300);
  EXPECT_EQ(play->index(), 0);
  EXPECT_EQ(play->ratedCount(), 0);
  window->key(Qt::Key_Space);
  run();
  EXPECT_FALSE(play->paused()) << "Space resumes";
  // With the 10 seconds or more from before the pause, this makes at least 35, past the 30 set.
  pump(25'000);
  EXPECT_EQ(play->_clockLabel(), "Time's up");
  EXPECT_TRUE(play->_timerExpired());
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(play->index(), 1) << "the run goes on";
}

TEST_F(PlayScreenTest, TheSummaryCountsTheRatingsAndRunAgainTakesTheNewSchedule) {
  PlayScreen* play = open(deck_, ordered());
  pump(42'000);
  // Only the first card is rated; the other two are passed with the arrow. The run still ends, and
  // the summary counts 1 card, not 3.
  window->key(Qt::Key_3);
  pump(600);
  window->key(Qt::Key_Right);
  pump(600);
  window->key(Qt::Key_Right);
  pump(600);
  ASSERT_TRUE(play->done());
  // The card changes take time too, so the elapsed seconds can exceed 42 and the summary is
  // compared with the clock's own reading.
  EXPECT_GE(play->elapsed(), 42);
  EXPECT_EQ(play->summaryText(),
            "You reviewed 1 card in " + sketch_audio::formatClock(play->elapsed()) + ".");
  press("Run again");
  EXPECT_EQ(play->queue().size(), 2) << "the card rated Good is no longer due";

  // This session loads the cards again, so a queue of 2 shows that the first card's rating was
  // stored and not just kept by the earlier screen.
  PlayScreen* off = open(deck_, ordered("off"));
  ASSERT_EQ(off->queue().size(), 2);
  window->key(Qt::Key_1);
  pump(600);
  window->key(Qt::Key_2);
  pump(600);
  ASSERT_TRUE(off->done());
  EXPECT_EQ(off->summaryText(), "You reviewed 2 cards.");
  EXPECT_EQ(off->elapsed(), 0);
}

TEST_F(PlayScreenTest, NoDueCardsGiveTheCaughtUpSummaryWithoutAClock) {
  const QString deck = makeDeck("Done", {{"X", "x"}});
  const QString id = value(Repo::cardIds(deck))[0];
  // The due time lies 1e9 ms ahead, about eleven and a half days, so the deck's only card is not
  // due and the session opens on its summary.
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, id, "easy", repo::nowMs() + 1e9))->succeeded());
  PlayScreen* play = open(deck, ordered());
  EXPECT_TRUE(play->done());
  EXPECT_TRUE(play->queue().isEmpty());
  pump(3000);
  EXPECT_EQ(play->elapsed(), 0);
  EXPECT_EQ(play->summaryText(), "");
  // The third argument asks for the whole deck, which queues the card although it is not due.
  PlayScreen* all = open(deck, ordered(), true);
  EXPECT_EQ(all->queue().size(), 1) << "practising the whole deck";
}

// The summary's emoji is drawn in its colours, over a run and when nothing was due.
TEST_F(PlayScreenTest, TheSummarysEmojiIsDrawnInColour) {
  const QString rested = makeDeck("Done", {{"X", "x"}});
  ASSERT_TRUE(
      settle(Repo::cardReviewLevel(rested, value(Repo::cardIds(rested))[0], "easy", repo::nowMs() + 1e9))
          ->succeeded());
  const struct {
    QString deck;
    int ratings;
  } cases[] = {{deck_, 3}, {rested, 0}};
  // The first deck is rated through to its end; the second has nothing due and must be done
  // without a key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratings);
    PlayScreen* play = open(c.deck, ordered());
    for (int i = 0; i < c.ratings; ++i) {
      window->key(Qt::Key_4);
      pump(600);
    }
    ASSERT_TRUE(play->done());
    pump(100);
    const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
    // The box is in the widget's coordinates, the grabbed image in device pixels: at a ratio of 2,
    // x 310 is read from pixel 620.
    const double ratio = shot.devicePixelRatio();
    // Where the emoji stands: centred, above the heading.
    const QRect box(play->width() / 2 - 40, play->height() / 2 - 110, 80, 56);
    int coloured = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor px = shot.pixelColor(int(x * ratio), int(y * ratio));
        // The saturation limit leaves out white and greys, the value limit near-black pixels,
        // whose saturation says little. The loops sample 80 by 56 points, so 300 is about 7 % of
        // 4480.
        if (px.hsvSaturationF() > 0.4 && px.valueF() > 0.3) ++coloured;
      }
    EXPECT_GT(coloured, 300) << "a missing glyph draws a box in the ink, not a coloured face";
  }
}

TEST_F(PlayScreenTest, ADecksChangedLevelsApplyToCardsAlreadyScheduled) {
  const QString deck = makeDeck("Levels", {{"A", "a"}, {"B", "b"}, {"C", "c"}});
  const QStringList ids = value(Repo::cardIds(deck));
  const double now = repo::nowMs();
  // A rated Good a day ahead, B rated with a level the deck has since removed, C rated Easy.
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, ids[0], "good", now + 86'400'000))->succeeded());
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, ids[1], "custom_1", now + 86'400'000))->succeeded());
  ASSERT_TRUE(settle(Repo::cardReviewLevel(deck, ids[2], "easy", now + 3 * 86'400'000))->succeeded());
  DeckSettings changed = ordered();
  // Index 2 is Good. Only the deck's settings change: the card keeps its stored due time a day
  // ahead.
  changed.levels[2] =
      changed.levels[2].copyWith(0, std::nullopt, 3);  // Good now comes back every session, 3 times
  PlayScreen* play = open(deck, changed);
  QStringList queue;
  for (const CardData* c : play->queue()) queue.append(c->front);
  // A comes in although its stored due time is still ahead, because the level's present days
  // decide. Its repeats do not crowd out B, which follows A's first showing.
  EXPECT_EQ(queue, (QStringList{"A", "B", "A", "A"}))
      << "Good turned 0-day shows A three times; the removed level leaves B due once; Easy keeps C away";
  EXPECT_EQ(play->face()->badge, std::optional<QString>("Rated: Good"));
  window->key(Qt::Key_Right);
  pump(600);
  EXPECT_EQ(play->face()->shown().text, "B");
  EXPECT_FALSE(play->face()->badge) << "a level the deck no longer has shows no badge";
}

// A face taller than the card scrolls under the wheel. While the card turns
// or slides, it is drawn from pictures of its faces taken at rest (not from
// its views on every frame); only a card that comes in during a slide has its
// question taken then. Its views come back at rest, where it was scrolled.
TEST_F(PlayScreenTest, ATallFaceScrollsAndAMovingCardIsDrawnFromPicturesTakenAtRest) {
  QStringList lines;
  for (int i = 1; i <= 40; ++i) lines.append(QStringLiteral("Line %1").arg(i));
  const QString deck = makeDeck("Long", {{lines.join(u'\n'), "short"}, {"B", "b"}});
  PlayScreen* play = open(deck, ordered());
  pump(100);
  PlayFaceBody* front = play->face()->shownBody();
  ASSERT_GT(front->scrollView()->metrics().maxExtent, 0) << "the text is taller than the card";
  window->wheel(centre(play->face()), QPoint(0, -240));
  pump(600);
  // Kept to compare with after the card has turned away and back.
  const double scrolled = front->scrollView()->pixels();
  EXPECT_GT(scrolled, 0) << "the wheel scrolls the face";
  EXPECT_FALSE(play->flipped());

  // The cases run on one screen, each starting where the last one ended: question, answer,
  // question, next card. Changing their order changes what each has to expect. The turns take no
  // new picture, the slide takes one, for the card that comes in.
  const struct {
    const char* movement;
    Qt::Key key;
    int picturesWhileMoving;
    int index;
    bool flipped;
  } cases[] = {{"a turn shows the question, then the answer", Qt::Key_Space, 0, 0, true},
               {"a turn back", Qt::Key_Space, 0, 0, false},
               {"a slide takes the question out and the next one in", Qt::Key_Right, 1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movement);
    const int before = play->face()->pictureCount();
    window->key(c.key);
    bool viewsHidden = true;
    int movingFrames = 0;
    // The first two frames run whether or not the card is moving, since a movement need not have
    // begun right after the key. The limit of 40 frames, 640 ms, ends the loop if it never
    // settles.
    for (int frame = 0; frame < 40 && (frame < 2 || play->face()->moving()); ++frame) {
      env.pump(16);
      if (play->face()->moving()) {
        ++movingFrames;
        viewsHidden =
            viewsHidden && !play->face()->body(false)->isVisible() && !play->face()->body(true)->isVisible();
      }
    }
    // viewsHidden starts as true, so without moving frames the next check would pass with nothing
    // looked at.
    EXPECT_GT(movingFrames, 10);
    EXPECT_TRUE(viewsHidden) << "the pictures stand in for the views";
    EXPECT_EQ(play->face()->pictureCount() - before, c.picturesWhileMoving);
    EXPECT_FALSE(play->face()->moving());
    EXPECT_EQ(play->index(), c.index);
    EXPECT_EQ(play->flipped(), c.flipped);
    EXPECT_TRUE(play->face()->shownBody()->isVisible()) << "the views at rest";
    // Only the turn back meets this: the first case ends flipped and the last on the next card.
    if (c.index == 0 && !c.flipped) {
      EXPECT_EQ(front->scrollView()->pixels(), scrolled) << "the question as it was scrolled";
    }
    pump(100);
  }
  EXPECT_EQ(play->face()->shownBody()->textLabel()->text(), "B");
  // The scroll position belongs to the card that was left and must not carry over to B.
  EXPECT_EQ(play->face()->shownBody()->scrollView()->pixels(), 0) << "the next card from its top";
}

// A side of one 200,000-character line is shown by laying out only the slices of it on show; scrolled
// far down, the slices there are laid out and painted.
TEST_F(PlayScreenTest, AFrontOfOne200000CharacterLineShowsItsTopAndScrollsThroughIt) {
  const QString front = ui::test_kit::unbrokenText(200'000);
  const QString deck = makeDeck("Line", {{front, "back"}, {"B", "b"}});
  PlayScreen* play = open(deck, ordered());
  pump(100);
  PlayFaceBody* body = play->face()->shownBody();
  ui::SlicedTextView* text = body->longText();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(text->text(), front);
  EXPECT_TRUE(body->textLabel()->text().isEmpty()) << "the label lays none of it out";
  const ui::SlicedParagraph& paragraph = text->paragraph();
  ASSERT_GT(paragraph.sliceCount(), 30);
  EXPECT_TRUE(paragraph.isLaidOut(0));
  EXPECT_FALSE(paragraph.isLaidOut(paragraph.sliceCount() / 2));
  // The text is painted: the card's middle holds ink darker than its surface.
  const auto inkIn = [&](const QRect& area) {
    const QImage shot = window->grab();
    int dark = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
      for (int x = area.left(); x < area.right(); x += 2)
        if (qGray(shot.pixel(x, y)) < 128) ++dark;
    return dark;
  };
  const QRect card(body->mapTo(window->widget(), QPoint(40, 80)), QSize(body->width() - 80, 200));
  EXPECT_GT(inkIn(card), 50);

  ASSERT_GT(body->scrollView()->metrics().maxExtent, 100'000) << "as tall as the whole line";
  const int middle = paragraph.sliceCount() / 2;
  body->scrollView()->jumpTo(text->y() + paragraph.sliceTop(middle) + 10);
  pump(100);
  EXPECT_TRUE(paragraph.isLaidOut(middle));
  EXPECT_FALSE(paragraph.isLaidOut(paragraph.sliceCount() - 2));
  EXPECT_GT(inkIn(card), 50);
}

// The two ways a side's text is shown, an ordinary side first: the long one must do as it does.
struct SideCase {
  const char* name;
  QString front;
  bool sliced;
};
std::vector<SideCase> sideCases() {
  return {{"ordinary", ui::test_kit::wordsText(300), false},
          {"one long paragraph", ui::test_kit::wordsText(40'000), true}};
}

// A side of one very long paragraph is selected as an ordinary side is: a press dragged down selects
// (and paints the selection) without turning the card, the copy key copies it, and a double-click takes a
// word.
TEST_F(PlayScreenTest, ALongSideIsSelectedDraggedCopiedAndDoubleClickedAsAnOrdinarySideIs) {
  for (const SideCase& c : sideCases()) {
    SCOPED_TRACE(c.name);
    PlayScreen* play = open(makeDeck("Words", {{c.front, "back"}, {"B", "b"}}), ordered());
    pump(100);
    PlayFaceBody* body = play->face()->shownBody();
    ASSERT_EQ(body->longText()->isVisible(), c.sliced);
    QWidget* text = c.sliced ? static_cast<QWidget*>(body->longText()) : body->textLabel();
    const auto inWindow = [&](QPointF at) { return text->mapTo(window->widget(), at); };
    const QColor highlight = text->palette().color(QPalette::Highlight);
    const auto highlighted = [&] {
      const QImage shot = window->grab();
      const QRect area(inWindow(QPointF(0, 0)).toPoint(),
                       QSize(text->width(), std::min(text->height(), 200)));
      int count = 0;
      for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) count += shot.pixelColor(x, y) == highlight;
      return count;
    };
    ASSERT_EQ(highlighted(), 0);

    dragOverLines(text);
    const QString selected = body->selectedText();
    EXPECT_GT(selected.size(), 40) << "over two lines and more";
    EXPECT_TRUE(c.front.contains(selected));
    EXPECT_FALSE(play->flipped()) << "a selection turns nothing";
    EXPECT_EQ(play->index(), 0);
    EXPECT_GT(highlighted(), 100) << "the selection is painted";

    QGuiApplication::clipboard()->clear();
    window->key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

    // A word in the middle of the third line.
    QTest::mouseDClick(window->handle(), Qt::LeftButton, Qt::NoModifier,
                       inWindow(QPointF(text->width() * 0.5, 60)).toPoint());
    pump(100);
    const QString word = body->selectedText();
    EXPECT_FALSE(word.isEmpty());
    EXPECT_FALSE(word.contains(u' ')) << word.toStdString();
    EXPECT_TRUE(QStringLiteral("lorem ipsum dolor sit amet").split(u' ').contains(word))
        << word.toStdString();
    pump(600);
    EXPECT_FALSE(play->flipped()) << "a double-click turns nothing";
    EXPECT_EQ(body->selectedText(), word);
    // A single click on the text still turns the card, and the selection goes.
    window->click(inWindow(QPointF(text->width() * 0.5, 30)));
    pump(600);
    EXPECT_TRUE(play->flipped());
    EXPECT_TRUE(body->selectedText().isEmpty());
    window.reset();
  }
}

// A right-click on a side shows the menu an ordinary side shows: its Copy copies the selection, and with
// nothing selected it cannot be chosen; its Select All takes the whole side.
TEST_F(PlayScreenTest, ALongSideShowsTheCopyMenuOfAnOrdinarySide) {
  QStringList ordinaryItems;
  for (const SideCase& c : sideCases()) {
    SCOPED_TRACE(c.name);
    PlayScreen* play = open(makeDeck("Words", {{c.front, "back"}, {"B", "b"}}), ordered());
    pump(100);
    PlayFaceBody* body = play->face()->shownBody();
    ASSERT_EQ(body->longText()->isVisible(), c.sliced);
    QWidget* text = c.sliced ? static_cast<QWidget*>(body->longText()) : body->textLabel();
    const auto inWindow = [&](QPointF at) { return text->mapTo(window->widget(), at); };
    const auto rightClick = [&](const QString& choice) {
      QStringList shown;
      MenuWatcher watcher([&](QMenu* menu) {
        shown = itemsOf(menu);
        if (QAction* action = itemNamed(menu, choice); action && action->isEnabled()) action->trigger();
      });
      window->click(inWindow(QPointF(text->width() * 0.5, 40)), Qt::RightButton);
      pump(100);
      return shown;
    };

    const QStringList unselected = rightClick(QStringLiteral("Copy"));
    ASSERT_FALSE(unselected.isEmpty()) << "a menu was shown";

    dragOverLines(text);
    const QString selected = body->selectedText();
    ASSERT_GT(selected.size(), 40);

    QGuiApplication::clipboard()->clear();
    const QStringList items = rightClick(QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    EXPECT_EQ(body->selectedText(), selected) << "the right-click keeps the selection";
    EXPECT_NE(items, unselected) << "Copy can be chosen only with a selection";
    rightClick(QStringLiteral("Select All"));
    EXPECT_EQ(body->selectedText(), c.front);
    EXPECT_FALSE(play->flipped()) << "a right-click turns nothing";

    if (!c.sliced) {
      ordinaryItems = unselected + QStringList{QStringLiteral("|")} + items;
    } else {
      EXPECT_EQ(unselected + QStringList{QStringLiteral("|")} + items, ordinaryItems);
    }
    window.reset();
  }
}

// A double-click takes a word, and a drag from it with the button still down takes whole words, on
// either side of it, as an ordinary side does.
TEST_F(PlayScreenTest, ADragAfterADoubleClickOnALongSideExtendsByWords) {
  struct Drag {
    const char* name;
    QPointF by;  // as parts of the side's width, and pixels down
  };
  const Drag drags[] = {{"on and down", {0.3, 30}}, {"back and up", {-0.3, -30}}};
  for (const SideCase& c : sideCases()) {
    for (const Drag& d : drags) {
      SCOPED_TRACE(std::string(c.name) + ", " + d.name);
      PlayScreen* play = open(makeDeck("Words", {{c.front, "back"}, {"B", "b"}}), ordered());
      pump(100);
      PlayFaceBody* body = play->face()->shownBody();
      QWidget* text = c.sliced ? static_cast<QWidget*>(body->longText()) : body->textLabel();
      const QPoint at = text->mapTo(window->widget(), QPoint(text->width() / 2, 60));
      const QPoint to = at + QPoint(int(text->width() * d.by.x()), int(d.by.y()));

      // A press, a release and a press, as a double-click held down is.
      using QTestPrivate::qtestMouseButtons;
      const QPointF global = window->handle()->mapToGlobal(QPointF(at));
      for (const QEvent::Type type :
           {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress}) {
        qtestMouseButtons.setFlag(Qt::LeftButton, type == QEvent::MouseButtonPress);
        qt_handleMouseEvent(window->handle(), QPointF(at), global, qtestMouseButtons, Qt::LeftButton, type,
                            Qt::NoModifier, ++QTest::lastMouseTimestamp);
      }
      QCoreApplication::processEvents();
      const QString word = body->selectedText();
      ASSERT_FALSE(word.isEmpty());
      ASSERT_FALSE(word.contains(u' ')) << word.toStdString();
      const int wordStart =
          c.sliced ? body->longText()->selectionStart() : body->textLabel()->selectionStart();
      for (int step = 1; step <= 6; ++step) QTest::mouseMove(window->handle(), at + (to - at) * step / 6);
      QTest::mouseRelease(window->handle(), Qt::LeftButton, Qt::NoModifier, to);
      pump(100);

      const int start = c.sliced ? body->longText()->selectionStart() : body->textLabel()->selectionStart();
      const QString selected = body->selectedText();
      const int end = start + int(selected.size());
      EXPECT_GT(selected.size(), word.size() + 10);
      EXPECT_EQ(selected, c.front.mid(start, selected.size()));
      // Qt's label extends to the nearer end of the word under the pointer, so either side of a space
      // is a word's edge.
      const auto atWordEdge = [&](int at) {
        return at == 0 || at == c.front.size() || c.front[at - 1] == u' ' || c.front[at] == u' ';
      };
      EXPECT_TRUE(atWordEdge(start)) << "from a word's edge: " << start;
      EXPECT_TRUE(atWordEdge(end)) << "to a word's edge: " << end;
      if (d.by.y() > 0) {
        EXPECT_EQ(start, wordStart) << "the double-clicked word stays in";
      } else {
        EXPECT_EQ(end, wordStart + word.size()) << "the double-clicked word stays in";
      }
      pump(600);
      EXPECT_FALSE(play->flipped());
      window.reset();
    }
  }
}

}  // namespace
