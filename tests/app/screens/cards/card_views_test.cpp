// The deck screen's small views in a window on the offscreen platform: a card
// row's labels, level pill and tools, the composer's placement choices, the
// bottom bar's chips and play pill, the rating levels dialog, the session
// clock sheet, the recording slide-out and the picture a review's page slides
// in as.
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include "cards_fixture.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "repo/repo_docs.h"
#include "screens/cards/deck_bottom_bar.h"
#include "screens/cards/deck_settings.h"
#include "screens/cards/recording_slide_out.h"
#include "screens/cards/slide_picture.h"
#include "screens/cards/srs_settings_dialog.h"
#include "screens/cards/timer_sheet.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_surface.h"
#include "screens/panes/players/recording_controls.h"
#include "theme/app_theme.h"
#include "theme/slide_over_route.h"
#include "ui/controls.h"

namespace {

// Each test here starts with an empty page on a navigator and puts its view on that page. The
// navigator matters beyond docked menus: the sliding tests push their routes on it and look it up
// again from the page.
class CardViewsTest : public CardsTest {
 protected:
  // A page on a navigator, which docked menus open on.
  CardViewsTest() {
    auto* navigator = new ui::Navigator;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 600), navigator);
    // The builder sets host as a side effect, so host stays null until the route has built its
    // page; a test can rely on it once this constructor has returned.
    navigator->push(std::make_unique<ui::PageRoute>([this] { return host = new QWidget; }));
    pump(400);
  }
  // Puts a view on the page at a fixed place and size, and returns the same pointer so that a test
  // can build and show it in one expression. The page becomes the view's Qt parent and deletes it.
  // setParent hides a widget, which is why show() has to come after it.
  template <typename T>
  T* show(T* view, QSize size) {
    view->setParent(host);
    view->setGeometry(QRect(QPoint(20, 20), size));
    view->show();
    run();
    return view;
  }
  QWidget* host = nullptr;
  // The texts of a card's two sides, handed by pointer to rows and composers. Tests that depend on
  // the text set it themselves.
  FindableTextController front, back;
};

// One row goes through three sets of inputs by way of setInputs and is never rebuilt, so this also
// covers labels, tools and pill changing in place.
TEST_F(CardViewsTest, ACardRowShowsItsSidesLevelAndToolsByItsInputs) {
  CardRowInputs in;
  in.card.id = "1";
  in.card.extras.swapped = true;
  in.frontCtl = &front;
  in.backCtl = &back;
  std::optional<QString> levelSet;
  CardRowCallbacks cb;
  // An empty key is stored as "none", so a request to clear the level can be told from a callback
  // that never ran, which leaves levelSet without a value.
  cb.onSetLevel = [&](std::optional<QString> key) { levelSet = key.value_or("none"); };
  auto* row = show(new CardRow(in, cb), QSize(500, 140));
  EXPECT_EQ(row->sideLabel(false), "FRONT · plays as answer");
  EXPECT_EQ(row->sideLabel(true), "BACK · plays as question");
  EXPECT_EQ(row->levelPill()->accessibleName(), "Set difficulty");
  for (CardToolButton* tool : row->tools())
    EXPECT_FALSE(tool->isVisible()) << "tools only on the active card";
  EXPECT_EQ(row->dueText(), "Due now");

  in.active = true;
  in.card.level = "good";
  // A day is 86,400,000 ms, so the card falls due 172,800,000 ms from now and the row has to say
  // "Due in 2 days". The card above left dueMs unset and read "Due now".
  in.card.dueMs = repo::nowMs() + 2 * 86'400'000;
  in.card.extras.swapped = false;
  row->setInputs(in);
  run();
  for (CardToolButton* tool : row->tools()) EXPECT_TRUE(tool->isVisible());
  EXPECT_EQ(row->dueText(), "Due in 2 days");
  click(row->levelPill());
  pump(800);
  EXPECT_TRUE(pressable("Clear rating")) << "a rated card offers to clear it";
  // The menu row is pressed by its label, "Easy", while the callback has to deliver the level's
  // key, "easy".
  press("Easy");
  pump(600);
  EXPECT_EQ(levelSet, std::optional<QString>("easy"));

  // The row is still active here, so the tools that disappear do so because of viewOnly alone.
  in.viewOnly = true;
  row->setInputs(in);
  run();
  EXPECT_FALSE(row->levelPill()->isEnabled());
  EXPECT_EQ(row->levelPill()->accessibleName(), "Difficulty");
  EXPECT_FALSE(row->tools()[0]->isVisible());
  EXPECT_FALSE(row->editable());
}

TEST_F(CardViewsTest, AnUnratedCardsMenuHasNoClearRowAndItsPillReadsRate) {
  CardRowInputs in;
  in.card.id = "1";
  in.frontCtl = &front;
  in.backCtl = &back;
  auto* row = show(new CardRow(in, {}), QSize(500, 140));
  click(row->levelPill());
  pump(300);
  // Finding "Very Hard" proves that the menu is open; without it, the missing "Clear rating" would
  // also pass on a menu that never appeared.
  EXPECT_TRUE(pressable("Very Hard"));
  EXPECT_FALSE(pressable("Clear rating"));
}

TEST_F(CardViewsTest, TheComposerOffersThePlacementsTheDeckAllowsOnlyOnceSomethingIsTyped) {
  struct Case {
    const char* name;
    bool selection;
    int count;
    QStringList labels;
  };
  // The count leaves out the card being written. With 0 there is no position to choose, with 1
  // there is no middle, and a selection puts its own choice ahead of the others.
  const Case cases[] = {
      {"an empty deck", false, 0, {"Add card"}},
      {"one other card", false, 1, {"Top", "Bottom"}},
      {"one other card and a selection", true, 1, {"Below selected card", "Top", "Bottom"}},
      {"five cards", false, 5, {"Top", "Middle", "Bottom"}},
  };
  for (const Case& c : cases) {
    front.setText("");
    // Three spaces rather than an empty text, so the check fails if blanks are taken for content.
    back.setText("   ");
    ComposerArgs args;
    args.frontCtl = &front;
    args.backCtl = &back;
    args.hasSelection = c.selection;
    args.cardCount = c.count;
    CardComposer composer(args);
    QStringList labels;
    for (ui::Button* b : composer.placements()) {
      labels.append(b->text());
      EXPECT_FALSE(b->isEnabled()) << c.name << ": blanks count as empty";
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    EXPECT_EQ(composer.caption(), "Type a question or an answer to add it");
    // The front is still empty, so a single non-blank character on one side has to be enough to
    // enable every placement.
    back.setText(" x");
    composer._onTyped(true);
    for (ui::Button* b : composer.placements()) EXPECT_TRUE(b->isEnabled()) << c.name;
  }
  EXPECT_DOUBLE_EQ(CardComposer::frontWidth(614, 30), 180);
}

TEST_F(CardViewsTest, TheComposersButtonsCloseItWithTheirOutcomeAndADismissKeeps) {
  // The front needs text and the deck three cards, or there would be no enabled "Middle" button to
  // press.
  front.setText("Q");
  ComposerArgs args;
  args.frontCtl = &front;
  args.backCtl = &back;
  args.cardCount = 3;
  // The composer's task ends only when the composer closes, so it is watched rather than awaited:
  // the test must go on to press the button that ends it.
  auto outcome = watch(card_composer::showCardComposer(host, args));
  run();
  press("Middle");
  ASSERT_TRUE(outcome->succeeded());
  EXPECT_EQ(outcome->value, ComposerOutcome::middle);
  auto discarded = watch(card_composer::showCardComposer(host, args));
  run();
  press("Discard this card");
  EXPECT_EQ(discarded->value, ComposerOutcome::discard);
  auto dismissed = watch(card_composer::showCardComposer(host, args));
  run();
  // Closing the widget without one of its buttons has to give keep, which callers can tell apart
  // from the explicit discard above.
  composer()->close();
  run();
  EXPECT_EQ(dismissed->value, ComposerOutcome::keep);
}

TEST_F(CardViewsTest, TheBottomBarShowsTheDeckStateAndHidesEditingChipsOnAViewOnlyDeck) {
  int played = 0;
  DeckBarActions actions;
  actions.onPlay = [&] { ++played; };
  auto* bar = show(new DeckBottomBar(actions), QSize(860, 44));
  DeckBarState s;
  s.playOrder = "shuffle";
  s.timerMode = "timer";
  // 300 seconds appear on the clock chip as 5:00.
  s.timerSecs = 300;
  s.dueCount = 2;
  s.hasCards = true;
  bar->sync(s);
  run();
  EXPECT_EQ(bar->chipLabels(),
            (QStringList{"AI cards (Gemini)", "Collapse all", "Shuffled — click for deck order",
                         "Timer: 5:00", "Deck settings"}));
  EXPECT_EQ(bar->playButton()->toolTip(), "Play · 2 due");
  // The zones: the add button in the middle of the bar, clear of the chips on either side.
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
  // box gives a widget's rectangle in the bar's coordinates, so widgets can be compared even when
  // their direct parents differ.
  const QRect add = box(bar->addButton());
  // The bar is 860 wide, so its middle is 430. QRect::center works in whole pixels, and the
  // tolerance of 1 accepts 429 to 431.
  EXPECT_NEAR(add.center().x(), bar->width() / 2, 1);
  const QRect play = box(bar->playButton());
  EXPECT_GT(play.left(), add.right());
  // The rectangles are collected by label from visible chips, and the size check below keeps the
  // overlap loop from passing on an empty list.
  QList<QRect> chips;
  for (const QString& label : bar->chipLabels())
    for (auto* chip : ui::test_kit::childrenOfType<BarChipButton>(bar))
      if (chip->isVisible() && chip->accessibleName() == label) chips.append(box(chip));
  ASSERT_GE(chips.size(), 5);
  int rightmost = 0;
  for (const QRect& chip : chips) {
    EXPECT_FALSE(chip.intersects(add));
    EXPECT_FALSE(chip.intersects(play));
    rightmost = std::max(rightmost, chip.right());
  }
  // With a width of 860 the last chip has to reach at least x = 844. QRect::right is the last
  // pixel inside the rectangle, not the one after it.
  EXPECT_GE(rightmost, bar->width() - 16) << "the right zone ends at the bar's right edge";
  click(bar->playButton());
  EXPECT_EQ(played, 1);
  // The shuffle and timer values stay in the state, so their chips have to go because the deck is
  // view-only, not because the modes were turned off.
  s.viewOnly = true;
  s.allCollapsed = true;
  s.hasCards = false;
  s.dueCount = 0;
  bar->sync(s);
  run();
  EXPECT_EQ(bar->chipLabels(), (QStringList{"Expand all"}));
  EXPECT_FALSE(bar->addButton()->isVisible());
  EXPECT_FALSE(bar->playButton()->isEnabled()) << "no cards, nothing to play";
  EXPECT_EQ(bar->playButton()->toolTip(), "Play");
}

// In a tile window the deck's bar is a glass bar: its chips lose their own fill, and their text stays
// readable on the glass under every theme, in a light and a dark deck window and one of no colour.
TEST_F(CardViewsTest, InATileWindowTheBarIsGlassAndItsChipsStayReadable) {
  // Five themes times three deck colours make fifteen bars, each with its own surface; the trace
  // names the pair that failed.
  const AppThemeKey keys[] = {AppThemeKey::lucid, AppThemeKey::cyberObsidian, AppThemeKey::playfulCorporate,
                              AppThemeKey::standardDark, AppThemeKey::standardLight};
  const QString colours[] = {QStringLiteral("#FFE0B2"), QStringLiteral("#1B2438"), QString()};
  for (const QString& colour : colours) {
    const QString deck = makeDoc("flashcards", "Verbs");
    // The empty colour is not written at all, so that deck stays as it was created.
    if (!colour.isEmpty()) settle(Repo::setDocColor(deck, colour));
    for (AppThemeKey key : keys) {
      SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString() + " in " + colour.toStdString());
      auto* bar = new DeckBottomBar(DeckBarActions{});
      doc_header::docBarChrome(bar);
      auto* surface = new DocSurface(deck, key, bar, host);
      surface->setGeometry(0, 0, 880, 44);
      // Two chips active (the shuffle and the clock), three not.
      DeckBarState s;
      s.playOrder = "shuffle";
      s.timerMode = "timer";
      s.timerSecs = 90;
      s.hasCards = true;
      bar->sync(s);
      surface->show();
      run(300);
      const QList<BarChipButton*> chips = ui::test_kit::childrenOfType<BarChipButton>(bar);
      ASSERT_FALSE(chips.empty());
      const QImage shot = surface->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      for (BarChipButton* chip : chips) {
        if (!chip->isVisible()) continue;
        SCOPED_TRACE(chip->accessibleName().toStdString());
        EXPECT_TRUE(GlassBarScope::of(chip));
        // Only inactive chips must be without a fill. An active chip may paint one, and the pixel
        // sampled below then includes it, so its text is measured against what is really behind
        // it.
        if (!chip->isActive()) {
          EXPECT_EQ(chip->fillColor(), QColor(Qt::transparent));
        }
        // What lies under the chip's text: a point inside the pill, left of its label.
        const QPoint inPill = chip->mapTo(surface, QPoint(4, chip->height() / 2));
        // The grabbed image is in device pixels while the point is in logical ones. At a ratio of
        // 2, the point (4, 15) is read at (8, 30).
        const QColor under = QColor::fromRgb(shot.pixel(inPill * shot.devicePixelRatio()));
        // The ink may be translucent, so it is first blended over the sampled colour; the contrast
        // is then taken between the two colours as they are seen.
        const QColor ink = ui::alphaBlend(chip->inkColor(), under);
        EXPECT_GE(app_theme::contrastRatio(ink, under), 4.5)
            << "ink " << ink.name().toStdString() << " on " << under.name().toStdString();
      }
      // The next pass places its surface at the same spot on the same page, so this one is removed
      // first.
      delete surface;
    }
  }
}

// The play pill widens for its count in place, between the clock chip and "Deck settings", over neither.
TEST_F(CardViewsTest, ThePlayPillKeepsClearOfTheChipsBesideItAsItsCountChanges) {
  auto* bar = show(new DeckBottomBar(DeckBarActions{}), QSize(860, 44));
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
  // The pairs cover a count that appears, one that goes away, one that grows from one digit to
  // three, and one that goes from none to four digits.
  const struct { int before, after; } cases[] = {{0, 7}, {7, 0}, {7, 128}, {0, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " due, then " << c.after);
    DeckBarState s;
    s.playOrder = "shuffle";
    s.timerMode = "timer";
    s.timerSecs = 90;
    s.hasCards = true;
    s.dueCount = c.before;
    bar->sync(s);
    run();
    // The bar has already been laid out for the first count, so this second sync tests a change of
    // width in place, not a first layout.
    s.dueCount = c.after;
    bar->sync(s);
    run();
    const QRect play = box(bar->playButton());
    EXPECT_GE(play.width(), bar->playButton()->sizeHint().width()) << "the pill has the room it asks for";
    // Counting the chips keeps the loop honest: if none were visible, the overlap checks would
    // pass without having compared anything.
    int chipsSeen = 0;
    for (auto* chip : ui::test_kit::childrenOfType<BarChipButton>(bar)) {
      if (!chip->isVisible()) continue;
      ++chipsSeen;
      EXPECT_FALSE(box(chip).intersects(play)) << chip->accessibleName().toStdString();
      if (chip->accessibleName() == "Deck settings") {
        EXPECT_GT(box(chip).left(), play.right());
      }
    }
    EXPECT_EQ(chipsSeen, 5);
  }
}

TEST_F(CardViewsTest, TheRatingLevelsDialogStepsAddsRemovesResetsAndSaves) {
  // 42 is a value the dialog never edits, used at the end to show that saving carries the other
  // settings through.
  DeckSettings given;
  given.timerSecs = 42;
  auto* dialog = show(new SrsSettingsDialog(given), QSize(480, 640));
  EXPECT_EQ(dialog->tierText("very_hard"), "Comes back: Every session · Times per session: 2");
  // The built-in levels have no remove button.
  for (ui::Pressable* b : dialog->tierButtons("good")) EXPECT_NE(b->toolTip(), "Remove this rating");
  // The steps are not single days: from 8 days one step up gives 10, while from 1 day it gives 2.
  dialog->_set(2, dialog->levels()[2].copyWith(8));
  EXPECT_EQ(deck_settings::stepScheduleDays(dialog->levels()[2].days, +1), 10);
  // "More" on "Good" from 1 day: 2 days.
  dialog->_set(2, dialog->levels()[2].copyWith(1));
  run();
  // The buttons are fetched after run(), once the dialog has taken in the new level. A built-in
  // level has two, and the second one lengthens the interval.
  QList<ui::Pressable*> good = dialog->tierButtons("good");
  ASSERT_EQ(good.size(), 2);
  click(good[1]);
  EXPECT_EQ(dialog->levels()[2].days, 2);
  EXPECT_EQ(dialog->tierText("good"), "Comes back: In 2 days");
  for (int i = 0; i < 5; ++i) dialog->_addLevel();
  EXPECT_EQ(dialog->levels().size(), 10);
  EXPECT_FALSE(dialog->addButton()->isVisible()) << "ten levels at most";
  const QString custom = dialog->levels()[9].key;
  EXPECT_TRUE(custom.startsWith("custom_"));
  EXPECT_EQ(dialog->levels()[9].label, "New rating");
  // Dropping from ten levels to nine has to bring the add button back.
  dialog->_remove(9);
  run();
  EXPECT_TRUE(dialog->addButton()->isVisible());
  QLineEdit* name = dialog->nameField("easy");
  ASSERT_TRUE(name);
  name->setFocus();
  // Selecting the whole name first makes the typed text replace it instead of adding to it.
  name->selectAll();
  typeText("   ");
  QLineEdit* hard = dialog->nameField("hard");
  hard->setFocus();
  hard->selectAll();
  typeText(" Tough ");
  // Levels are read by position: 1 is "hard" and 3 is "easy". Blankness decides whether a label is
  // replaced, but a label that is kept also keeps its outer spaces.
  const DeckSettings saved = dialog->_save();
  EXPECT_EQ(saved.levels[3].label, "Untitled") << "blanks are saved as Untitled";
  EXPECT_EQ(saved.levels[1].label, " Tough ") << "other labels exactly as typed";
  EXPECT_EQ(saved.timerSecs, 42) << "the rest of the settings unchanged";
  // Resetting has to restore the name fields as well as the list behind them, so both are checked
  // after the edits above.
  dialog->_reset();
  run();
  EXPECT_EQ(dialog->levels(), DeckSettings::defaultLevels());
  EXPECT_EQ(dialog->nameField("hard")->text(), "Hard");
}

TEST_F(CardViewsTest, TheSessionClockSheetKeepsTheSecondsAcrossModesAndReadsTheCustomLength) {
  // 179 seconds is 2 × 60 + 59 and matches no preset, so the custom label spells it out as 2m 59s.
  // 300 is a preset, and the label goes back to "Custom…".
  auto* sheet = show(new TimerSheet("stopwatch", 179), QSize(340, 240));
  EXPECT_FALSE(sheet->presets()[0]->isVisible()) << "presets only for the timer";
  click(sheet->modes()[2]);
  EXPECT_EQ(sheet->mode(), "timer");
  EXPECT_EQ(sheet->customLabel(), "Custom: 2m 59s");
  click(sheet->modes()[0]);
  click(sheet->modes()[2]);
  EXPECT_EQ(sheet->secs(), 179) << "switching the mode keeps the seconds";
  click(sheet->presets()[2]);
  EXPECT_EQ(sheet->secs(), 300);
  EXPECT_EQ(sheet->customLabel(), "Custom…");
  // The question stays open until it is answered, so its task is watched while the test fills in
  // the fields and presses "Set".
  auto asked = watch(sheet->_askCustom());
  run();
  QLineEdit* minutes = nullptr;
  // The fields are looked for in the whole window by accessible name, and hidden ones are passed
  // over so that the text lands in the open question.
  for (QLineEdit* f : window->widget()->findChildren<QLineEdit*>())
    if (f->accessibleName() == "min" && f->isVisible()) minutes = f;
  ASSERT_TRUE(minutes);
  minutes->setText("0");
  for (QLineEdit* f : window->widget()->findChildren<QLineEdit*>())
    if (f->accessibleName() == "sec" && f->isVisible()) f->setText("0");
  press("Set");
  ASSERT_TRUE(asked->succeeded());
  EXPECT_EQ(sheet->secs(), 300) << "0:00 changes nothing";
}

// The slide-out widens from its right edge over 180 ms of the clock (frames
// pumped without settling) while a
// recording runs and its host shows it, and narrows when either ends. A stop
// turns the stop button into a spinner, both buttons off, until the save is
// done, also when the save fails; a second press meanwhile stops nothing.
TEST_F(CardViewsTest, TheRecordingSlideOutSlidesOnTheClockAndStopsOnceBehindASpinner) {
  auto* slide = show(new RecordingSlideOut(6), QSize(68, RecordingSlideOut::kHeight));
  ASSERT_EQ(slide->fullWidth(), 68);
  int toggles = 0, stops = 0;
  // The stop handler reads this by reference, so one handler serves both the save that works and
  // the one that fails.
  bool failStop = false;
  slide->onTogglePause = [&] { ++toggles; };
  slide->onStop = [&]() -> QCoro::Task<> {
    ++stops;
    co_await Clock::delay(500);
    if (failStop) throw std::runtime_error("disk full");
  };
  const struct {
    const char* what;
    bool open, running;
    // Widths in pixels 90 ms and 200 ms after the change; -1 stands for any width strictly between
    // closed and full. The steps build on each other: the last one can slide back only because the
    // one before left the buttons fully out.
    int shownAfter90, shownAfter200;
  } steps[] = {
      {"open without a recording shows nothing", true, false, 0, 0},
      {"a recording slides the buttons out", true, true, -1, 68},
      {"the host closing them slides them back", false, true, -1, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    slide->set(step.open, step.running, false);
    env.pump(90);
    if (step.shownAfter90 < 0) {
      EXPECT_GT(slide->shownWidth(), 0);
      EXPECT_LT(slide->shownWidth(), 68) << "half way through the slide";
    } else {
      EXPECT_EQ(slide->shownWidth(), step.shownAfter90);
    }
    // 90 + 110 = 200 ms, which is 20 ms past the end of the slide, so the width must be final.
    env.pump(110);
    EXPECT_EQ(slide->shownWidth(), step.shownAfter200);
    EXPECT_EQ(slide->stopButton()->isVisible(), step.shownAfter200 > 0);
  }

  slide->set(true, true, false);
  pump(200);
  // The 6 given to the constructor is the gap at the right, so the stop button has to end at x =
  // 62.
  EXPECT_EQ(slide->stopButton()->mapTo(slide, QPoint()).x() + RecordingSlideOut::kButton, 68 - 6)
      << "the buttons stand at the right edge";
  EXPECT_EQ(slide->pauseButton()->toolTip(), "Pause recording");
  click(slide->pauseButton());
  // The click only reports to the host. The button turns into "Resume" once the host passes the
  // paused state back in through set.
  slide->set(true, true, true);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(slide->pauseButton()->toolTip(), "Resume recording");
  EXPECT_EQ(slide->pauseButton()->glyph(), recording_views::Glyph::play);

  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failing save" : "a save");
    failStop = fails;
    const int before = stops;
    // Nothing is pumped between this call and the checks below, so the busy state has to be in
    // place before the handler's first wait.
    auto stopping = watch(slide->_stop());
    EXPECT_TRUE(slide->stopping());
    EXPECT_TRUE(slide->stopButton()->busy()) << "the spinner";
    EXPECT_FALSE(slide->stopButton()->isEnabled());
    EXPECT_FALSE(slide->pauseButton()->isEnabled());
    // The second call arrives while the first waits out its 500 ms. It has to end without an error
    // even when the save fails, since the failure belongs to the first call.
    auto again = watch(slide->_stop());
    pump(600);
    EXPECT_EQ(stops, before + 1) << "one stop per press while stopping";
    EXPECT_TRUE(again->succeeded());
    EXPECT_TRUE(stopping->done);
    EXPECT_EQ(stopping->failed(), fails) << "the failure passes on";
    // The buttons have to recover after a failure too, or the recording could not be stopped with
    // another press.
    EXPECT_FALSE(slide->stopping());
    EXPECT_FALSE(slide->stopButton()->busy());
    EXPECT_TRUE(slide->stopButton()->isEnabled());
  }
  slide->set(true, false, false);
  pump(200);
  EXPECT_EQ(slide->shownWidth(), 0) << "the recording ended";
}

// A page that slides in or out is drawn from one picture of it per movement,
// its views hidden meanwhile (frames pumped without settling); at rest its
// views stand again.
TEST_F(CardViewsTest, ASlidingPageIsDrawnFromOnePicturePerMovementAndShowsItsViewsAtRest) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(host);
  ASSERT_TRUE(navigator);
  auto* page = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Run again"));
  // The slide goes away with its route, so guarded pointers are used: they turn null instead of
  // dangling, and the frame loop below can test them.
  QPointer<SlidePicture> slide;
  QPointer<QWidget> livePage(page);
  auto closed = watch([&]() -> QCoro::Task<> {
    co_await navigator->push(
        std::make_unique<SlideOverRoute>([&] { return slide = new SlidePicture(page); }));
  }());
  const struct {
    const char* movement;
    // pictureCount adds up over the slide's life, so one picture per movement reads as 1 after
    // sliding in and 2 after sliding out.
    int pictures;
  } movements[] = {{"sliding in", 1}, {"sliding out", 2}};
  for (const auto& movement : movements) {
    SCOPED_TRACE(movement.movement);
    if (movement.pictures == 2) navigator->pop({});
    int movingFrames = 0, pictures = 0;
    bool pictured = true;
    // At most 30 frames of 16 ms, 480 ms in all. Only frames in which the route is animating are
    // counted, because at rest the picture is meant to be gone.
    for (int frame = 0; frame < 30; ++frame) {
      env.pump(16);
      if (!slide) break;
      if (ui::Route* route = ui::Navigator::routeOf(slide); route && route->animation().isAnimating()) {
        ++movingFrames;
        pictures = slide->pictureCount();
        // The result is carried from frame to frame, so a single moving frame that shows the live
        // page makes the check fail.
        pictured = pictured && slide->showsPicture() && livePage && livePage->isHidden();
      }
    }
    // Without a minimum of moving frames, the picture checks could pass although nothing had
    // moved.
    EXPECT_GT(movingFrames, 5);
    EXPECT_EQ(pictures, movement.pictures) << "one picture per movement";
    EXPECT_TRUE(pictured) << "the picture stands in for the page while it moves";
    if (movement.pictures == 1) {
      ASSERT_TRUE(slide);
      EXPECT_FALSE(slide->showsPicture());
      EXPECT_TRUE(page->isVisible()) << "its views at rest";
      EXPECT_EQ(page->geometry(), slide->rect());
    }
  }
  pump(400);
  EXPECT_TRUE(closed->done);
}

}  // namespace

// A page under a route that slides over it is drawn from one picture per movement of that route: its
// views paint only for the picture, the picture shows them where they stand, and once the route has left,
// the picture goes and the views paint themselves again.
TEST_F(CardViewsTest, APageUnderASlidingRouteIsDrawnFromOnePicturePerMovementThatShowsIt) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(host);
  ASSERT_TRUE(navigator);
  // A view that fills itself in one colour and counts its paints.
  class Painted : public QWidget {
   public:
    using QWidget::QWidget;
    // Counts every paint, including those caused by grabbing the window.
    int paints = 0;

   protected:
    void paintEvent(QPaintEvent*) override {
      ++paints;
      QPainter(this).fillRect(rect(), QColor(20, 140, 60));
    }
  };
  auto* view = show(new Painted, QSize(300, 200));
  QPointer<QWidget> over;
  auto route = std::make_unique<SlideOverRoute>([&] { return over = new QWidget; });
  // The picture needs the route itself, so it is made before the push, which moves the route away
  // and leaves the local pointer empty.
  QPointer<CoveredPicture> picture = new CoveredPicture(host, *route);
  auto closed = watch([&]() -> QCoro::Task<> { co_await navigator->push(std::move(route)); }());
  const QPoint inView = view->mapTo(window->widget(), QPoint(10, 100));
  for (const bool in : {true, false}) {
    SCOPED_TRACE(in ? "sliding in" : "sliding out");
    if (!in) navigator->pop({});
    // Paints are counted from the start of each movement, so the limit below applies to sliding in
    // and sliding out separately.
    const int paints = view->paints;
    int movingFrames = 0, shownFrames = 0, trueFrames = 0;
    for (int frame = 0; frame < 30 && picture; ++frame) {
      env.pump(16);
      ui::Route* moving = over ? ui::Navigator::routeOf(over) : nullptr;
      // Pumping a frame can delete both the picture and the route's page, so they are checked
      // again after it.
      if (!picture || !moving || !moving->animation().isAnimating()) continue;
      ++movingFrames;
      shownFrames += picture->showsPicture();
      // Each grab renders the window anew. If the live view were drawn instead of the picture, the
      // colour would still match but the paint count would rise with every frame, so this check
      // and the paint limit need each other.
      trueFrames += window->widget()->grab().toImage().pixelColor(inView) == QColor(20, 140, 60);
    }
    EXPECT_GT(movingFrames, 5);
    EXPECT_EQ(shownFrames, movingFrames) << "the picture stands in while the route moves";
    EXPECT_EQ(trueFrames, movingFrames) << "it shows the page's views";
    EXPECT_LE(view->paints - paints, 1) << "the views paint once at most, for the picture";
    if (in) {
      ASSERT_TRUE(picture);
      EXPECT_FALSE(picture->showsPicture()) << "at rest the page is not on screen";
    }
  }
  pump(400);
  EXPECT_TRUE(closed->done);
  EXPECT_FALSE(picture) << "gone with the route";
  const int paints = view->paints;
  // update() only schedules a paint, so the count can rise only after the events have been pumped.
  view->update();
  pump(50);
  EXPECT_GT(view->paints, paints) << "the views paint themselves again";
}
