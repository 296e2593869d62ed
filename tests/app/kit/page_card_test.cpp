// List pages: the palette table, tile-window palettes, the list padding, the
// segmented tabs' drag and fling rules and labels, result boxes, and a card
// and tabs painted under a light and a dark theme.
#include "kit/page_card.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Palette, padding and drag rules are checked as plain calls against tables of expected values,
// with no window; the widget tests derive from PageCardTest, place widgets in a TestWindow, drive
// them by pointer and read back callbacks, decorations or pixels. Colours are written as
// 0xAARRGGBB numbers, turned into QColor here and compared as hex text. KV and Prefs are static
// state shared between tests, so the fixture resets them before a widget test begins.
QColor cardArgb(quint32 v) { return QColor::fromRgba(v); }
using ui::test_kit::hex;

// The three colours share a type and are filled by position, so a swapped pair in a row still
// compiles. `shadows` is the number of shadows, not their look.
struct PaletteRow {
  AppThemeKey key;
  quint32 page, card, hairline;
  size_t shadows;
  bool glass;
  quint32 ink;
};

TEST(PagePalette, EachThemesPageCardHairlineShadowsAndInk) {
  const PaletteRow rows[] = {
      {AppThemeKey::lucid, 0x8013110E, 0xFF221F1A, 0x1FFFFFFF, 0, true, 0xFFFFFFFF},
      {AppThemeKey::cyberObsidian, 0xFF09090B, 0xFF131316, 0xFF26262C, 0, false, 0xFFFFFFFF},
      {AppThemeKey::playfulCorporate, 0xFFF3F4F1, 0xFFFFFFFF, 0xFFDFE0DC, 0, false, 0xDD000000},
      {AppThemeKey::standardDark, 0xFF121212, 0xFF262626, 0x0FFFFFFF, 1, false, 0xFFFFFFFF},
      {AppThemeKey::standardLight, 0xFFF1F3F4, 0xFFFFFFFF, 0xFFE0E3E7, 1, false, 0xDD000000},
  };
  for (const PaletteRow& row : rows) {
    SCOPED_TRACE(AppThemeKeyMeta::name(row.key).toStdString());
    const PagePalette p = page_card::pagePalette(row.key);
    EXPECT_EQ(hex(p.page), hex(cardArgb(row.page)));
    EXPECT_EQ(hex(p.card), hex(cardArgb(row.card)));
    EXPECT_EQ(hex(p.hairline), hex(cardArgb(row.hairline)));
    EXPECT_EQ(p.shadows.size(), row.shadows);
    EXPECT_EQ(p.glass, row.glass);
    EXPECT_EQ(hex(p.ink), hex(cardArgb(row.ink)));
    // Muted needs no column of its own: it follows from the theme's ink, checked on the line
    // above.
    EXPECT_EQ(hex(p.muted), hex(ui::atOpacity(p.ink, 0.62)));
  }
  // Copied by value, because a reference into the palette could outlive it if the call returns a
  // temporary. front() needs a non-empty list, which the count of 1 in this theme's row stands
  // for. The expected 0x33 alpha is 51 of 255, black at 20 %.
  const auto dark = page_card::pagePalette(AppThemeKey::standardDark).shadows.front();
  EXPECT_EQ(hex(dark.color), hex(cardArgb(0x33000000)));
  EXPECT_EQ(dark.offset, QPointF(0, 2));
  EXPECT_EQ(dark.blurRadius, 10);
}

TEST(PagePalette, TileWindowCardsAreLightenedOnlyOnLightTiles) {
  const QColor light = cardArgb(0xFFFFE082), dark = cardArgb(0xFF1B3A57);
  const PagePalette l = page_card::windowPagePalette(AppThemeKey::standardLight, light);
  EXPECT_EQ(hex(l.page), hex(AppTheme::effectiveTileFill(AppThemeKey::standardLight, light)));
  // White at 65 % is laid over the page, so a page channel of 130 becomes about 0.65 * 255 + 0.35
  // * 130 = 211.
  EXPECT_EQ(hex(l.card), hex(ui::alphaBlend(ui::atOpacity(Qt::white, 0.65), l.page)));
  EXPECT_EQ(hex(l.hairline), hex(ui::atOpacity(l.ink, 0.12)));
  EXPECT_FALSE(l.glass);
  EXPECT_TRUE(l.shadows.empty());
  const PagePalette d = page_card::windowPagePalette(AppThemeKey::standardDark, dark);
  EXPECT_EQ(hex(d.card), hex(d.page)) << "a dark tile window's cards equal the page";
  // Without a tile colour the window falls back to the theme's own palette, compared here as a
  // whole.
  EXPECT_TRUE(page_card::windowPagePalette(AppThemeKey::lucid, std::nullopt) ==
              page_card::pagePalette(AppThemeKey::lucid));
}

TEST(PageListPadding, ACentredColumnAtMost760Wide) {
  // Each pair is a width and its side margin, the larger of 12 and (width - 760) / 2. At 800 that
  // is 20; at 600 the minimum of 12 wins and leaves a 576 px column; at 784 both give 12.
  const std::pair<double, double> rows[] = {{800, 20}, {600, 12}, {784, 12}, {1760, 500}};
  for (const auto& [width, side] : rows) {
    const QMarginsF m = page_card::pageListPadding(width);
    EXPECT_EQ(m, QMarginsF(side, 12, side, 32)) << width;
  }
}

// `reported` is what the release returns: a tab index, or none when the drag ends on the tab that
// was already selected. Positive distances and velocities point right.
struct DragRow {
  const char* name;
  int selected;
  double moveBy;    // in segment widths
  double velocity;  // px/s at release
  std::optional<int> reported;
};

TEST(SegmentedDrag, ReleasesSnapToTheNearestTabAndFastFlingsMoveOneOn) {
  const double w = 100;
  // A slow release rounds the position to the nearest tab: 1.4 gives 1, 1.6 gives 2. A fling takes
  // the tab on its own side of the position instead, not one beyond the nearest: flung left, both
  // 1.6 and 1.4 give 1, which is news only when tab 2 was selected. The last row asks for 200 +
  // 500 = 700 px and is held at 300, tab 3.
  const DragRow rows[] = {
      {"slow, 40 % towards tab 2", 1, 0.4, 0, std::nullopt},
      {"slow, 60 % towards tab 2", 1, 0.6, 0, 2},
      {"fling right 10 % past tab 1", 1, 0.1, 500, 2},
      {"fling left from exactly tab 0", 0, 0, -500, std::nullopt},
      {"exactly 350 px/s is no fling", 1, 0.1, 350, std::nullopt},
      {"just over 350 px/s flings", 1, 0.1, 351, 2},
      {"fling left from 60 % past tab 1 stays on 1", 1, 0.6, -400, std::nullopt},
      {"fling left from 60 % short of tab 2", 2, -0.6, -400, 1},
      {"fling right at the last tab stays", 3, 0, 900, std::nullopt},
      {"dragged past the end is clamped", 2, 5, 0, 3},
  };
  for (const DragRow& row : rows) {
    SCOPED_TRACE(row.name);
    SegmentedDrag drag(4, row.selected, w);
    drag.start();
    EXPECT_EQ(drag.position(), row.selected * w);
    drag.update(row.moveBy * w);
    EXPECT_EQ(drag.end(row.velocity), row.reported);
    // The drag must be over even when the release reported no tab.
    EXPECT_FALSE(drag.isDragging());
  }
}

TEST(SegmentedDrag, OneClickForEachChangeOfTheNearestTab) {
  SegmentedDrag drag(3, 0, 100);
  EXPECT_FALSE(drag.update(30)) << "not started";
  drag.start();
  // From 0 the position runs 30, 60, 70, 130, 160 and then -40, held at 0. The nearest tab is thus
  // 0, 1, 1, 1, 2, 0; the last step jumps across two tabs yet gives a single click.
  const std::pair<double, bool> steps[] = {{30, false}, {30, true}, {10, false},
                                           {60, false}, {30, true}, {-200, true}};
  for (const auto& [dx, click] : steps) EXPECT_EQ(drag.update(dx), click) << dx;
  EXPECT_EQ(drag.position(), 0);
  // With a width of 0 a position cannot be divided into segments, so 500 px must not decide the
  // tab.
  EXPECT_EQ(SegmentedDrag(3, 2, 0).nearest(500), 2) << "no width: the selected tab";
  SegmentedDrag zero(3, 1, 0);
  zero.start();
  EXPECT_EQ(zero.end(0), std::nullopt) << "no width: the drag is cancelled";
}

class PageCardTest : public ::testing::Test {
 protected:
  PageCardTest() {
    KV::resetForTests();
    Prefs::resetForTests();
  }
  // Clears preferences a test has set, such as the wallpaper in the result box test, so they don't
  // reach later tests. The body runs before `env` is destroyed.
  ~PageCardTest() override { Prefs::resetForTests(); }
  ui::test_kit::UiEnvironment env;
};

TEST_F(PageCardTest, TabLabelsCountsAndATapOnTheSelectedTab) {
  ui::test_kit::TestWindow window(QSize(400, 100));
  for (const AppThemeKey key : {AppThemeKey::standardLight, AppThemeKey::cyberObsidian}) {
    SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString());
    ui::Theme::provide(window.widget(), AppTheme::data(key));
    // A count of 0 is shown in the label, while -1 leaves the count out.
    auto* tabs =
        new PageSegmentedTabs(page_card::pagePalette(key),
                              {{QStringLiteral("All"), 0}, {QStringLiteral("Mine"), -1}}, 0, window.widget());
    tabs->setGeometry(0, 0, 306, tabs->sizeHint().height());
    tabs->show();
    const bool styled = key == AppThemeKey::cyberObsidian;
    EXPECT_EQ(tabs->height(), styled ? 44 : 40);
    EXPECT_EQ(tabs->labelOf(0), styled ? QStringLiteral("All · 0") : QStringLiteral("All  0"));
    EXPECT_EQ(tabs->labelOf(1), QStringLiteral("Mine"));
    // Of the 306 px, 6 are not shared out among the segments: (306 - 6) / 2 = 150.
    EXPECT_EQ(tabs->segmentWidth(), 150);
    std::vector<int> chosen;
    tabs->onSelect = [&](int i) { chosen.push_back(i); };
    window.click({50, 20});
    window.click({250, 20});
    EXPECT_EQ(chosen, (std::vector<int>{0, 1})) << "a tap reports its tab, the selected one too";
    // Both themes use the same window, so this row of tabs must go before the next is placed on
    // the same spot. It also goes before `chosen`, which its callback holds by reference.
    delete tabs;
  }
}

TEST_F(PageCardTest, ASingleTabIgnoresDragsAndADragAcrossReportsTheNewTab) {
  ui::test_kit::TestWindow window(QSize(400, 100));
  ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardDark));
  auto* one = new PageSegmentedTabs(page_card::pagePalette(AppThemeKey::standardDark),
                                    {{QStringLiteral("Only"), 3}}, 0, window.widget());
  one->setGeometry(0, 0, 300, 40);
  one->show();
  std::vector<int> chosen;
  one->onSelect = [&](int i) { chosen.push_back(i); };
  auto finger = window.finger(1);
  window.drag(finger, {100, 20}, {250, 20}, 6, &env);
  // Settling before the tap gives a late report from the drag time to land in `chosen`, where it
  // would break the check below.
  env.settle();
  window.click({100, 20});
  EXPECT_EQ(chosen, (std::vector<int>{0})) << "only the tap";
  delete one;

  auto* three = new PageSegmentedTabs(
      page_card::pagePalette(AppThemeKey::standardDark),
      {{QStringLiteral("A"), -1}, {QStringLiteral("B"), -1}, {QStringLiteral("C"), -1}}, 0, window.widget());
  three->setGeometry(0, 0, 306, 40);
  three->show();
  int clicks = 0;
  three->onHaptic = [&] { ++clicks; };
  three->onSelect = [&](int i) { chosen.push_back(i); };
  // A slow drag of two segments, 20 px a step.
  auto slow = window.finger(2);
  // Segments are (306 - 6) / 3 = 100 px wide, so ten steps carry the finger from 50 to 250, inside
  // the third tab.
  slow.down({50, 20});
  for (int i = 0; i < 10; ++i) {
    slow.moveBy({20, 0});
    // 20 px in 100 ms is 200 px/s, below the 350 px/s of a fling, so the release is decided by
    // position alone.
    env.pump(100);
  }
  slow.up();
  env.settle();
  // `chosen` still holds the 0 from the single tab, so a drag that reports nothing fails here too.
  EXPECT_EQ(chosen.back(), 2);
  EXPECT_EQ(clicks, 2) << "one click per change of the nearest tab";
}

TEST_F(PageCardTest, ResultBoxesAreGlassInGlassySeaUnlessGivenAFill) {
  ui::test_kit::TestWindow window(QSize(300, 200));
  ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::lucid));
  // The boxes live on the stack but have a parent. Declared after the window, they are destroyed
  // first and leave its child list, so the window doesn't delete them.
  ResultBox glass(AppThemeKey::lucid, nullptr, false, window.widget());
  EXPECT_EQ(glass.decoration().gradient, page_card::glassGradient());
  EXPECT_FALSE(glass.decoration().color.isValid());
  // The decoration follows `fill` as it is at the time of the call, and a given fill replaces the
  // gradient rather than lying over it.
  glass.fill = Qt::red;
  EXPECT_EQ(glass.decoration().color, QColor(Qt::red));
  EXPECT_FALSE(glass.decoration().gradient);
  ResultBox plain(AppThemeKey::standardLight, nullptr, false, window.widget());
  // The window provides the lucid theme, so this box gets its own.
  ui::Theme::provide(&plain, AppTheme::data(AppThemeKey::standardLight));
  EXPECT_EQ(hex(plain.decoration().color), hex(cardArgb(0xA8FFFFFF))) << "white at 66 %";
  EXPECT_EQ(hex(plain.decoration().border->color), hex(cardArgb(0x14000000))) << "black at 8 %";
  EXPECT_TRUE(ResultBox::blurs(AppThemeKey::lucid));
  EXPECT_FALSE(ResultBox::blurs(AppThemeKey::standardLight));
  Prefs::setBgImage(QStringLiteral("data:image/png;base64,AAAA"));
  EXPECT_TRUE(ResultBox::blurs(AppThemeKey::standardLight)) << "any theme while a wallpaper is set";
}

// A box keeps its painting until its size or its look changes; either change shows as a box made
// afresh with the new size and look paints.
TEST_F(PageCardTest, AResultBoxPaintsAnewAfterItsSizeOrItsFillChanged) {
  struct Change {
    const char* name;
    QSize size;
    QColor fill;
  };
  // Each row changes one thing from the 120 x 60 red box, so a failure tells which change was
  // missed.
  const Change changes[] = {{"size", QSize(200, 90), Qt::red}, {"fill", QSize(120, 60), Qt::blue}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ui::test_kit::TestWindow window(QSize(300, 200));
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    auto* box = ui::test_kit::place(window, new ResultBox(AppThemeKey::standardLight, nullptr, false),
                                    QRect(0, 0, 120, 60));
    box->fill = Qt::red;
    // This grab makes the box paint once with its old look; without it there would be no kept
    // painting that could be stale.
    const QImage before = box->grab().toImage();
    box->fill = change.fill;
    box->resize(change.size);
    // Placed at y = 100, below the first box even at its larger height of 90, so the two don't
    // overlap.
    auto* fresh = ui::test_kit::place(window, new ResultBox(AppThemeKey::standardLight, nullptr, false),
                                      QRect(QPoint(0, 100), change.size));
    fresh->fill = change.fill;
    const QImage after = box->grab().toImage();
    EXPECT_NE(after, before);
    // This is the stronger check: images of different sizes differ anyway, but a stale or
    // stretched painting would not match a fresh box.
    EXPECT_EQ(after, fresh->grab().toImage());
  }
}

TEST_F(PageCardTest, CardsFillTheirPaletteColourInsideAHairline) {
  // Both themes have opaque page and card colours, so a pixel can equal the palette value exactly;
  // lucid's page is half transparent.
  for (const AppThemeKey key : {AppThemeKey::standardLight, AppThemeKey::standardDark}) {
    SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString());
    ui::test_kit::TestWindow window(QSize(300, 160));
    ui::Theme::provide(window.widget(), AppTheme::data(key));
    const PagePalette palette = page_card::pagePalette(key);
    auto* background = new PageBackground(key, palette, new QWidget, window.widget());
    background->setGeometry(window.widget()->rect());
    background->show();
    // Created after the background, the card is the later sibling and so is stacked above it.
    auto* card = new PageCard(palette, new QWidget, {16, 16, 16, 16}, window.widget());
    card->setGeometry(40, 30, 220, 100);
    card->show();
    env.settle();
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    shot.save(QStringLiteral("page-card-%1.png").arg(AppThemeKeyMeta::name(key)));
    EXPECT_EQ(hex(shot.pixelColor(150, 80)), hex(palette.card)) << "the card's fill";
    EXPECT_EQ(hex(shot.pixelColor(5, 5)), hex(palette.page)) << "the page around it";
    // The point is 1 px inside the card's rectangle, but about 32 px from the corner circle's
    // centre at (64, 54), beyond its 24 px radius.
    EXPECT_EQ(hex(shot.pixelColor(41, 31)), hex(palette.page)) << "outside the 24 px corner";
  }
}

}  // namespace
