// The document header in a pane: the title loaded, saved 400 ms after the
// last key and at once when the screen closes, the created date by width,
// the search row and its escape, the match count's ink, the back button, and the split and expand
// buttons as the shell's state changes.
#include <QtWidgets/QLineEdit>
#include <algorithm>

#include "kit/escape_stack.h"
#include "kit/floating_chrome.h"
#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "kit/tile_window.h"
#include "panes_fixture.h"
#include "screens/panes/doc_header.h"
#include "steady_typing.h"
#include "theme/app_theme.h"

namespace {

// Drives the document header inside a pane shell, with a registered note screen standing in for a
// document's own. The constructor just registers the factory; openNote() runs it later, so a test
// sets withFindNext or matchLabel before opening. The header's callbacks write to log, and the
// factory leaves the colour source under the header in underHeader, where a test can recolour it.
// Tests put run() and env.pump() between an action and its check, because saving, focusing and
// closing take time, and they look at opening to see that the document was left.
class DocHeaderTest : public PanesTest {
 protected:
  DocHeaderTest() {
    startRepo();
    open_doc::registerScreen("note", [this](const DocScreenArgs& args) {
      DocHeaderConfig config;
      config.docId = args.doc.id;
      config.searchHint = "Find in note…";
      config.onSearchChanged = [this](const QString& text) { log.append("changed " + text); };
      config.onSearchClosed = [this] { log.append("closed"); };
      // The handler stays unset unless a test asks for it, because the header goes by its
      // presence: without it there is no "Next match" button and Enter reports nothing.
      if (withFindNext) config.onFindNext = [this](const QString& text) { log.append("next " + text); };
      config.matchLabel = matchLabel;
      auto* screen = new HeaderScreen(config);
      // A page of its own colour under the header, as a document screen registers its pages.
      FloatingChromeScope scope;
      // The scope carries a pointer to the fixture's tints, not a copy.
      scope.tints = &tints;
      FloatingChromeScope::provide(screen, scope);
      underHeader = new EdgeTintSource(Qt::white, 0, screen);
      // At 2000 pixels the strip is wider than the 1280 pixel shell, the widest used here, so it
      // spans the header without following any resize.
      underHeader->setGeometry(0, 0, 2000, 44);
      // A child made last is stacked on top; lowering puts the strip behind the screen's other
      // children.
      underHeader->lower();
      return screen;
    });
  }
  // Opens the note from pane 0's home and waits out the transition. The opening does not finish
  // here: it completes when the document is left. The header can come back null, so callers assert
  // it before use.
  DocHeaderBar* openNote(const QString& id, AppThemeKey key = AppThemeKey::standardLight) {
    opening = watch(open_doc::openDoc(home(0), {id, "note", ""}, key));
    run();
    env.pump(400);
    run();
    return find<DocHeaderBar>(0);
  }
  // The click gives the field focus but lands the caret mid-text, so End comes first and the text
  // is appended: "Plan" and " B" give "Plan B".
  void typeInto(QLineEdit* field, const QString& text) {
    window->click(visibleCentre(field));
    run();
    window->key(Qt::Key_End);
    window->type(text);
    run();
  }
  // Reads the title from the repository, not from the field, so it tells what was really saved.
  QString storedTitle(const QString& id) { return Repo::docTitleOf(id); }

  // The outcome of the latest openNote(); a second opening replaces it.
  std::shared_ptr<TaskOutcome<void>> opening;
  EdgeTints tints;
  EdgeTintSource* underHeader = nullptr;
  QStringList log;
  bool withFindNext = false;
  std::optional<QString> matchLabel;
};

// One header goes through all the cases, dark, light and dark again, so the ink has to return to
// the theme's as well as leave it.
TEST_F(DocHeaderTest, TheTitlesInkIsReadableOnTheToneUnderItsCapsule) {
  makeShell({1280, 800});
  DocHeaderBar* header = openNote(makeDoc("note", "Plan"));
  ASSERT_TRUE(header && underHeader);
  const QColor themeInk = ui::Theme::of(header).colors.onSurface;
  struct Case {
    const char* name;
    QColor page;
    QColor ink;
  } cases[] = {
      {"a dark page under a light theme's title", QColor(0x10, 0x20, 0x30), Qt::white},
      {"a light page keeps the theme's ink", QColor(0xF4, 0xF1, 0xE8), themeInk},
      {"a dark page again", QColor(0x20, 0x10, 0x10), Qt::white},
  };
  for (const Case& c : cases) {
    underHeader->setColor(c.page);
    // The grab renders the window with the new page colour before the header's tint and ink are
    // read.
    window->widget()->grab();
    run();
    EXPECT_EQ(header->tint(), c.page) << c.name << ": the haze reports the tone at the capsule's centre";
    EXPECT_EQ(header->titleField()->palette().color(QPalette::Text), c.ink) << c.name;
  }
  // A capsule at x 100 and 60 wide needs a haze at x 92 and 76 wide: 8 more on both sides, with
  // the same top and height.
  EXPECT_EQ(header->titleHaze()->geometry(),
            header->titleField()->parentWidget()->geometry().adjusted(-8, 0, 8, 0))
      << "the haze lies under the whole capsule";
}

// Needs no shell or repository, so it brings its own environment and window. The same chrome goes
// on two bars that differ in one thing, whether an ancestor provides a tile window scope.
TEST(DocBarChrome, ABottomBarIsAGlassBarThatKeepsItsPointersOnlyInsideATileWindow) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(400, 300));
  auto* tileWindow = new QWidget(window.widget());
  TileWindowScope::provide(tileWindow, {AppThemeKey::standardLight, QColor(0xFF, 0xE0, 0xB2)});
  auto* plain = new QWidget(window.widget());
  // The chip is there to be asked for its scope, as a control inside the bar would be. Nothing is
  // shown yet, so the chrome has had no show event to decide on.
  const auto makeBar = [](QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* chip = new QWidget(bar);
    doc_header::docBarChrome(bar);
    return std::pair{bar, chip};
  };
  const auto [inside, insideChip] = makeBar(tileWindow);
  const auto [outside, outsideChip] = makeBar(plain);
  EXPECT_FALSE(GlassBarScope::of(insideChip)) << "decided when shown";
  for (QWidget* w : {tileWindow, plain, inside, outside}) w->show();
  EXPECT_TRUE(GlassBarScope::of(insideChip));
  EXPECT_TRUE(inside->testAttribute(Qt::WA_NoMousePropagation));
  EXPECT_FALSE(GlassBarScope::of(outsideChip));
  EXPECT_FALSE(outside->testAttribute(Qt::WA_NoMousePropagation));

  // Qt hides a widget when its parent changes, so the bar has to be shown again. That second show
  // must undo both the glass scope and the pointer blocking set by the first.
  inside->setParent(plain);
  inside->show();
  EXPECT_FALSE(GlassBarScope::of(insideChip)) << "moved out of the tile window";
  EXPECT_FALSE(inside->testAttribute(Qt::WA_NoMousePropagation));
}

// A key every 200 ms never lets the title's 400 ms pause end: the local save
// asks for the title, so the repository lags the typing by at most 900 ms.
TEST_F(DocHeaderTest, ATitleTypedSteadilyReachesTheRepositoryWithinASecondWhileItGoesOn) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Plan");
  DocHeaderBar* header = openNote(id);
  ASSERT_TRUE(header && header->titleLoaded());
  // This blank counts as the first key, which is why keyTyped() is called once before the loop.
  typeInto(header->titleField(), " ");
  const QString keys = QStringLiteral("for the week");
  SteadyTyping typing;
  typing.keyTyped();
  int checks = 0;
  for (int key = 0; key < keys.size(); ++key) {
    env.pump(200);
    window->type(keys.mid(key, 1));
    typing.keyTyped();
    // The number of keys old enough that they should be stored by now; while it is 0 there is
    // nothing to demand.
    const int owed = typing.keysOwed();
    if (owed == 0) continue;
    ++checks;
    // After key 2 the field holds "Plan for". The stored title must be a beginning of that and
    // have at least 4 + owed characters, so with 2 owed "Plan f" is the shortest that passes.
    const QString typed = QStringLiteral("Plan ") + keys.left(key + 1);
    const QString stored = storedTitle(id);
    EXPECT_TRUE(typed.startsWith(stored)) << stored.toStdString();
    EXPECT_GE(stored.size(), QStringLiteral("Plan").size() + owed)
        << "key " << key << ": " << stored.toStdString();
  }
  // Keeps the test from passing with nothing checked: more than 5 of the 12 keys must have had
  // something owed.
  EXPECT_GT(checks, 5);
}

TEST_F(DocHeaderTest, TitleSavesAfter400MsAndAtOnceWhenTheScreenCloses) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Plan");
  DocHeaderBar* header = openNote(id);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->titleLoaded());
  EXPECT_EQ(header->titleField()->text(), "Plan");
  typeInto(header->titleField(), " B");
  env.pump(300);
  run();
  EXPECT_EQ(storedTitle(id), "Plan") << "not before 400 ms";
  // 300 + 150 makes 450 ms since the last key, just past the 400 ms pause.
  env.pump(150);
  run();
  EXPECT_EQ(storedTitle(id), "Plan B");

  // Typing and closing within 400 ms writes at once; blanks are stored as typed.
  header->titleField()->selectAll();
  // The old title is selected, so the three blanks replace "Plan B" instead of following it.
  window->type("   ");
  run();
  EscapeBoundary::leave(header);
  run();
  env.pump(400);
  run();
  EXPECT_TRUE(opening->succeeded());
  EXPECT_EQ(storedTitle(id), "   ");
}

TEST_F(DocHeaderTest, ABlankTitleMeasuresAsUntitledAndEnterEndsEditing) {
  makeShell({1280, 800});
  const QString id = makeDoc("note");
  DocHeaderBar* header = openNote(id);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->titleField()->placeholderText(), "Untitled");
  // An empty field has no ink of its own, so the placeholder's width stands in, plus a fixed 19
  // pixels: ink 50 wide would give a capsule of 69.
  EXPECT_DOUBLE_EQ(header->capsuleWidth(), doc_header::docTitleInkWidth("Untitled", header) + 19);
  typeInto(header->titleField(), "Trip ");
  EXPECT_TRUE(header->titleEditing());
  window->key(Qt::Key_Return);
  run();
  EXPECT_FALSE(header->titleEditing());
  // Ending the edit does not trim: the trailing blank is still there.
  EXPECT_EQ(header->titleField()->text(), "Trip ");
}

TEST_F(DocHeaderTest, CreatedDateShowsOnWideHeadersOnly) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Dated");
  DocHeaderBar* header = openNote(id);
  ASSERT_TRUE(header);
  // Without a label, the visibility checks below would say nothing about the date.
  ASSERT_FALSE(header->createdLabel().isEmpty());
  EXPECT_TRUE(header->wide());
  EXPECT_TRUE(header->createdText()->isVisible());
  window->widget()->resize(400, 800);
  shell->resize(400, 800);
  run();
  EXPECT_FALSE(header->wide());
  EXPECT_FALSE(header->createdText()->isVisible());
  EXPECT_TRUE(header->searchButton()->isVisible());
  // Editing on a narrow header shows "Created …" in place of the buttons.
  window->click(visibleCentre(header->titleField()));
  run();
  EXPECT_TRUE(header->createdText()->isVisible());
  EXPECT_FALSE(header->searchButton()->isVisible());
}

TEST_F(DocHeaderTest, SearchRowReportsTextAndEscClosesItBeforeTheScreen) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Find");
  DocHeaderBar* header = openNote(id);
  ASSERT_TRUE(header);
  window->click(centre(header->searchButton()));
  run();
  // Focus arrives a little after the row opens, and typing before that would miss the field.
  env.pump(200);
  ASSERT_TRUE(header->searchOpen());
  EXPECT_TRUE(header->searchField()->hasFocus()) << "focused soon after opening";
  EXPECT_EQ(header->searchField()->placeholderText(), "Find in note…");
  window->type(" milk ");
  run();
  EXPECT_EQ(log.last(), "changed milk") << "trimmed, as typed";
  const QList<DocHeaderButton*> buttons = ui::test_kit::childrenOfType<DocHeaderButton>(header);
  EXPECT_TRUE(std::none_of(buttons.begin(), buttons.end(),
                           [](const DocHeaderButton* b) { return b->toolTip() == "Next match"; }));
  window->key(Qt::Key_Return);
  run();
  EXPECT_FALSE(log.contains("next milk")) << "no next handler: Enter does nothing more";
  // Emptied so that the exact entries made by Escape, and their order, can be compared.
  log.clear();
  window->key(Qt::Key_Escape);
  run();
  // Closing first reports an empty search, logged as "changed " with nothing after the blank, so a
  // listener sees the text go before it hears of the close.
  EXPECT_EQ(log, (QStringList{"changed ", "closed"})) << "the change to empty, then the close";
  EXPECT_FALSE(header->searchOpen());
  EXPECT_EQ(find<DocHeaderBar>(0), header) << "the document is still open";
  header->_openSearch();
  run();
  EXPECT_EQ(header->searchField()->text(), "") << "the old text is gone";
}

TEST_F(DocHeaderTest, NextMatchTakesEnterAndItsButton) {
  // Set before openNote(), since the screen factory reads it while building the config.
  withFindNext = true;
  makeShell({1280, 800});
  DocHeaderBar* header = openNote(makeDoc("note", "Find"));
  ASSERT_TRUE(header);
  header->_openSearch();
  run();
  env.pump(200);
  window->type("egg");
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(log.last(), "next egg");
  DocHeaderButton* next = nullptr;
  for (auto* button : ui::test_kit::childrenOfType<DocHeaderButton>(header))
    if (button->toolTip() == "Next match") next = button;
  ASSERT_TRUE(next);
  window->click(centre(next));
  run();
  // One from Enter and one from the button; count() matches whole entries, so "changed egg" is not
  // among them.
  EXPECT_EQ(log.count("next egg"), 2);
}

TEST_F(DocHeaderTest, TheMatchCountTakesTheVariantInkOfADarkTheme) {
  matchLabel = QStringLiteral("88 / 88");
  makeShell({1280, 800});
  // The window gets the dark theme too, and the expected ink is then taken from the theme the
  // header itself resolves.
  ui::Theme::provide(window->widget(), AppTheme::data(AppThemeKey::standardDark));
  DocHeaderBar* header = openNote(makeDoc("note", "Find"), AppThemeKey::standardDark);
  ASSERT_TRUE(header);
  header->_openSearch();
  run();
  env.pump(200);
  ASSERT_TRUE(header->matchText()->isVisible());
  const QColor ink = ui::variantInk(ui::Theme::of(header).colors);
  const QImage image =
      header->grab(header->matchText()->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  // The glyph pixel farthest from the ground is the text's ink, at full coverage.
  const QRgb ground = image.pixel(0, 0);
  // The sum of the three channel differences, from 0 to 765: #000000 to #0A0A0A is 30.
  auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  QRgb farthest = ground;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (distance(image.pixel(x, y), ground) > distance(farthest, ground)) farthest = image.pixel(x, y);
  // If no text were drawn, farthest would still be the ground and the distance 0, so the ink
  // comparison below would mean nothing.
  ASSERT_GT(distance(farthest, ground), 60) << "the count is drawn";
  // Leaves room for small rendering differences: the channels together may be off by at most 39.
  EXPECT_LT(distance(farthest, ink.rgb()), 40)
      << "drawn in " << QColor(farthest).name().toStdString() << ", not " << ink.name().toStdString();
}

TEST_F(DocHeaderTest, BackLeavesTheDocumentAndAHeaderThatCannotPopHasNone) {
  makeShell({1280, 800});
  DocHeaderBar* header = openNote(makeDoc("note", "Back"));
  ASSERT_TRUE(header);
  ASSERT_TRUE(header->backButton()->isVisible());
  {
    // The chevron shows over the button's glass disc.
    QWidget* back = header->backButton();
    const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
    const QPoint c = back->mapTo(window->widget(), QPoint(back->width() / 2 + 3, back->height() / 2));
    // Taken 11 pixels to the right of c, outside the 9 pixels scanned on either side below, so the
    // sample is glass and not chevron.
    const QColor glass = shot.pixelColor(c + QPoint(11, 0));
    int inked = 0;
    // Covers 19 by 19 pixels, 361 in all, and counts those with a contrast of 3 or more against
    // the glass.
    for (int y = -9; y <= 9; ++y)
      for (int x = -9; x <= 9; ++x)
        if (app_theme::contrastRatio(shot.pixelColor(c + QPoint(x, y)), glass) >= 3) ++inked;
    EXPECT_GE(inked, 12) << "ink pixels of the chevron on " << ui::test_kit::hex(glass);
  }
  window->click(centre(header->backButton()));
  run();
  env.pump(400);
  run();
  EXPECT_TRUE(opening->succeeded());

  // A header at the bottom of its navigator shows no back button.
  auto* navigator = new ui::Navigator;
  ui::test_kit::TestWindow lone(QSize(600, 400), navigator);
  DocHeaderConfig config;
  config.docId = makeDoc("note");
  DocHeaderBar* bottom = nullptr;
  // The route is the first on this navigator, so there is nothing to pop back to. The builder also
  // hands the header out through bottom, which stays null until the page is built.
  navigator->push(std::make_unique<ui::PageRoute>([&] { return bottom = new DocHeaderBar(config); }));
  env.settle();
  ASSERT_TRUE(bottom);
  EXPECT_FALSE(bottom->backButton()->isVisible());
  EXPECT_FALSE(bottom->splitButton()->isVisible()) << "outside the shell: no split button";
  EXPECT_FALSE(bottom->expandButton()->isVisible());
}

// In a pane narrower than the header's actions the back button stays clear of them and takes its clicks;
// the actions run past the pane's edge instead.
TEST_F(DocHeaderTest, ANarrowPaneKeepsTheBackButtonClearOfTheActions) {
  makeShell({160, 600});
  DocHeaderBar* header = openNote(makeDoc("note", "Narrow"));
  ASSERT_TRUE(header);
  QWidget* back = header->backButton();
  ASSERT_TRUE(back->isVisible());
  // Makes sure the pane really is too narrow, or the position check below would hold without any
  // special handling.
  ASSERT_GT(header->island()->sizeHint().width(), header->width() - back->width())
      << "actions wider than the row";
  // QRect::right() is the last column inside the rectangle, hence the + 1: a button at x 0 and 40
  // wide ends at 39, and the actions may begin at 40.
  EXPECT_GE(header->island()->x(), back->geometry().right() + 1);
  // childAt() gives the innermost widget at the point, which may be a child of the button.
  QWidget* hit = window->widget()->childAt(centre(back).toPoint());
  EXPECT_TRUE(hit == back || back->isAncestorOf(hit)) << "the back button takes the click at its centre";
  window->click(centre(back));
  run();
  env.pump(400);
  run();
  EXPECT_TRUE(opening->succeeded()) << "the document is left";
}

// The same header is kept throughout, so its buttons must change in place as the shell goes from
// single to split to expanded.
TEST_F(DocHeaderTest, SplitAndExpandButtonsFollowTheShell) {
  makeShell({1280, 800});
  DocHeaderBar* header = openNote(makeDoc("note", "Split"));
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->splitButton()->isVisible());
  EXPECT_FALSE(header->expandButton()->isVisible()) << "single pane: only the split button";
  EXPECT_EQ(header->splitButton()->toolTip(), "Split side by side");
  window->click(centre(header->splitButton()));
  run();
  env.pump(600);
  run();
  EXPECT_EQ(shell->axis(), split_layout::Axis::horizontal);
  EXPECT_TRUE(header->expandButton()->isVisible());
  EXPECT_EQ(header->splitButton()->toolTip(), "Switch to top / bottom");
  window->click(centre(header->expandButton()));
  run();
  EXPECT_EQ(shell->expandedPane(), 0);
  EXPECT_FALSE(header->expandButton()->isVisible()) << "while expanded only the split button";
  EXPECT_EQ(header->splitButton()->toolTip(), "Split side by side");
}

}  // namespace
