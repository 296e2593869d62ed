// The selection bar's widths and colours, its portal's post-frame showing,
// the suggestion panel's widths, paddings, surface and emphasis, and the
// contrast menu's brightness.
#include <gtest/gtest.h>

#include "kit/selection_bar.h"
#include "kit/selection_toolbar.h"
#include "kit/suggestion_panel.h"
#include "theme/app_theme.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// The members are built in order before the constructor body runs, so the theme goes onto a window
// that already exists. The tests read it back from the same widget through Theme::of to work out
// the colours they expect.
class SelectionBarTest : public ::testing::Test {
 protected:
  SelectionBarTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 300)};
};

TEST_F(SelectionBarTest, WidthsAreButtonsDividersAndPadding) {
  // Both widths fit 44 per button, 9 per divider and 8 of padding: one button gives 44 + 8 = 52,
  // and six with one divider give 264 + 9 + 8 = 281.
  EXPECT_EQ(SelectionBar::widthFor(1, 0), 52);
  EXPECT_EQ(SelectionBar::widthFor(6, 1), 281);
  // The bar is on the stack but has the window as its parent. It is destroyed at the end of the
  // test body, before the fixture's window, and so leaves the parent's child list before the
  // parent deletes its children.
  SelectionBar bar(
      {new SelectionBarButton(QStringLiteral("✂"), QStringLiteral("Cut")), new SelectionBarDivider,
       new SelectionBarButton(QStringLiteral("⎘"), QStringLiteral("Copy"))},
      window.widget());
  EXPECT_EQ(bar.sizeHint().width(), SelectionBar::widthFor(2, 1));
}

TEST_F(SelectionBarTest, AnActiveDestructiveButtonIsPrimaryNotError) {
  const auto& c = ui::Theme::of(window.widget()).colors;
  // A row holds active, destructive and the expected ink. The last one settles the case where both
  // flags are set: active wins, so the ink is primary and not error.
  const std::tuple<bool, bool, QColor> rows[] = {
      {false, false, c.onSurface}, {false, true, c.error}, {true, false, c.primary}, {true, true, c.primary}};
  for (const auto& [active, destructive, ink] : rows) {
    SelectionBarButton b(QStringLiteral("x"), QStringLiteral("Delete"), active, destructive, window.widget());
    EXPECT_EQ(hex(b.iconColor()), hex(ink)) << active << destructive;
  }
}

TEST_F(SelectionBarTest, AnActiveButtonTintsItsDiscAndLeavesTheHitRimClear) {
  const auto& c = ui::Theme::of(window.widget()).colors;
  SelectionBarButton b(QString(), QStringLiteral("Crop"), true, false, window.widget());
  b.setGeometry(10, 10, 10, 10);
  // resize keeps the corner at (10, 10) and puts the hinted 44 by 44 in place of the temporary
  // size. The points sampled below are offsets from that corner.
  b.resize(b.sizeHint());
  b.show();
  env.settle();
  EXPECT_EQ(b.size(), QSize(44, 44));
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  const QColor ground = shot.pixelColor(5, 5);
  // Both samples lie on the button's vertical middle line, 22 in from its left. 8 down is on the
  // tinted disc and 1 down is still bare ground, so the disc's top edge has to fall between those
  // two rows.
  EXPECT_EQ(hex(shot.pixelColor(10 + 22, 10 + 8)),
            hex(ui::alphaBlend(ui::atOpacity(c.primary, 0.16), ground)))
      << "the disc inside";
  EXPECT_EQ(hex(shot.pixelColor(10 + 22, 10 + 1)), hex(ground)) << "the rim around it is hit area only";
}

TEST_F(SelectionBarTest, ThePortalShowsAfterTheFrameAndOnceForABurst) {
  auto* content = new QWidget;
  auto* portal = new SelectionBarPortal(content, window.widget());
  portal->setGeometry(20, 30, 300, 200);
  portal->show();
  env.settle();
  // The portal is handed a function that builds a bar, not a finished widget, so the same builder
  // can be given again after a removal.
  const auto bar = [] {
    return new SelectionBar({new SelectionBarButton(QStringLiteral("x"), QStringLiteral("Cut"))});
  };
  portal->setBar(bar, QPointF(10, 15));
  EXPECT_FALSE(portal->isShowing()) << "not during the frame it changed in";
  portal->setBar(nullptr);
  portal->setBar(bar, QPointF(10, 15));
  // Giving, removing and giving again within one frame share a single pending check, so it is the
  // last call before the frame that decides what shows.
  EXPECT_EQ(portal->scheduledChecks(), 1);
  env.pump(16);
  // Stops here when nothing is shown, because the next line dereferences shownBar. The expected
  // corner is the portal's (20, 30) plus the anchor (10, 15), which is (30, 45).
  ASSERT_TRUE(portal->isShowing());
  EXPECT_EQ(portal->shownBar()->geometry().topLeft(), QPoint(30, 45)) << "the anchor mapped into the window";
  portal->setBar(nullptr);
  portal->setBar(bar, QPointF(10, 15));
  env.pump(16);
  EXPECT_TRUE(portal->isShowing()) << "removed and given again within a frame: as it was";
  // Nothing is given back before the next frame this time, so the removal takes effect.
  portal->setBar(nullptr);
  env.pump(16);
  EXPECT_FALSE(portal->isShowing());
}

TEST(SuggestionPanel, WidthsPaddingsSurfaceAndEmphasis) {
  // Both ends of the range are raised to at least 200: 120 to 150 collapses to 200 to 200, while
  // 250 to 320 passes through unchanged.
  EXPECT_EQ(SuggestionPanel::widthRange(120, 150), std::make_pair(200.0, 200.0));
  EXPECT_EQ(SuggestionPanel::widthRange(250, 320), std::make_pair(250.0, 320.0));
  EXPECT_EQ(SuggestionPanel::verticalPadding({QStringLiteral("a"), QStringLiteral("A"), QString(), {}}), 7)
      << "an empty secondary text still counts";
  EXPECT_EQ(SuggestionPanel::verticalPadding({QStringLiteral("a"), QStringLiteral("A"), std::nullopt, {}}),
            9);

  // The query is trimmed and matched without regard to case, so "  AN " finds the "an" at index 1.
  // The runs keep the label's own letters, and joined together they give the label back.
  const auto runs = SuggestionPanel::emphasis(QStringLiteral("Banana"), QStringLiteral("  AN "));
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->before, QStringLiteral("B"));
  EXPECT_EQ(runs->match, QStringLiteral("an"));
  EXPECT_EQ(runs->after, QStringLiteral("ana")) << "only the first occurrence";
  // A query of spaces trims to nothing and yields no runs, the same result as a query that does
  // not occur.
  EXPECT_FALSE(SuggestionPanel::emphasis(QStringLiteral("Banana"), QStringLiteral("   ")));
  EXPECT_FALSE(SuggestionPanel::emphasis(QStringLiteral("Banana"), QStringLiteral("kiwi")));

  ui::ColorRoles scheme;
  scheme.surface = QColor(0x20, 0x20, 0x20);
  scheme.primary = QColor(0x00, 0x80, 0xFF);
  // The order of the layers matters: white at 10% lifts the surface first, taking a channel of 32
  // to about 54, and primary at 14% goes over that. With the flag false the white layer is left
  // out and primary is halved to 7%.
  EXPECT_EQ(hex(SuggestionPanel::surfaceOf(scheme, true)),
            hex(ui::alphaBlend(ui::atOpacity(scheme.primary, 0.14),
                               ui::alphaBlend(ui::atOpacity(Qt::white, 0.10), scheme.surface))));
  EXPECT_EQ(hex(SuggestionPanel::surfaceOf(scheme, false)),
            hex(ui::alphaBlend(ui::atOpacity(scheme.primary, 0.07), scheme.surface)));
}

// Steps of the arrow keys over three items, from no highlight; a step past either end leaves none.
TEST(SuggestionPanel, TheHighlightStepsOverTheItemsAndOffEitherEnd) {
  ui::test_kit::UiEnvironment env;
  SuggestionPanel panel({{"a", "A", {}, {}}, {"b", "B", {}, {}}, {"c", "C", {}, {}}}, QString(), 200, 320);
  EXPECT_FALSE(panel.highlightedValue());
  // The pairs are a step and the index expected after it, and they build on each other, so their
  // order counts. The positions form a ring of four, the three items and -1 for none: a step
  // forward from 2 gives -1, and a step back from -1 gives 2.
  const std::pair<int, int> steps[] = {{1, 0}, {1, 1}, {1, 2}, {1, -1}, {-1, 2}, {-1, 1}, {-1, 0}, {-1, -1}};
  for (const auto& [step, after] : steps) {
    panel.stepHighlight(step);
    EXPECT_EQ(panel.highlighted(), after) << "after a step of " << step;
  }
  panel.stepHighlight(1);
  panel.stepHighlight(1);
  EXPECT_EQ(panel.highlightedValue(), "b");
  SuggestionPanel empty({}, QString(), 200, 320);
  empty.stepHighlight(1);
  EXPECT_EQ(empty.highlighted(), -1);
}

TEST(ContrastChrome, LightInkMeansADarkMenu) {
  ui::test_kit::UiEnvironment env;
  QWidget page;
  ui::Theme::provide(&page, AppTheme::data(AppThemeKey::standardLight));
  // Greys either side of luminance 0.4 (0x99 is about 0.32, 0xB0 about 0.43).
  EXPECT_EQ(selection_toolbar::contrastChrome(&page, Qt::white).brightness, ui::Brightness::dark);
  EXPECT_EQ(selection_toolbar::contrastChrome(&page, Qt::black).brightness, ui::Brightness::light);
  // 0x99 is above the middle of the channel range, yet its luminance is below the threshold, so it
  // counts as dark ink and gets a light menu. A test on the plain channel value would fail here.
  EXPECT_EQ(selection_toolbar::contrastChrome(&page, QColor(0x99, 0x99, 0x99)).brightness,
            ui::Brightness::light);
  EXPECT_EQ(selection_toolbar::contrastChrome(&page, QColor(0xB0, 0xB0, 0xB0)).brightness,
            ui::Brightness::dark);
  const auto chrome = selection_toolbar::contrastChrome(&page, Qt::black);
  EXPECT_EQ(hex(chrome.onSurface), hex(Qt::black));
  // For black ink the base is white moved 12% towards the ink, a grey of about 224 per channel.
  // Primary at 20% is then blended over it, so the page's theme still tints the menu.
  const QColor base = ui::lerpColor(QColor(Qt::white), QColor(Qt::black), 0.12);
  EXPECT_EQ(hex(chrome.surface),
            hex(ui::alphaBlend(ui::atOpacity(ui::Theme::of(&page).colors.primary, 0.2), base)));
}

}  // namespace
