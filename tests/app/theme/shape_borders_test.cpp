// The program's shape borders: the folder tab's geometry, the sheet rim as
// painted, and the value operations that themes rely on.
#include "theme/shape_borders.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::BorderRadius;
using ui::BorderSide;
using ui::ShapeBorder;
using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// The canvas is black, so white, red and unpainted pixels can be told apart by channel: white has
// full green, red has none, and black has neither green nor red.
const QColor kWhite(0xFFFFFFFFu);
const QColor kRed(0xFFFF0000u);

// Paints black, then whatever the test asks.
class Canvas : public QWidget {
 public:
  explicit Canvas(std::function<void(QPainter&)> draw) : draw_(std::move(draw)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The black fill goes down first, so a pixel that still reads black later proves the border
    // left it alone.
    painter.fillRect(rect(), Qt::black);
    draw_(painter);
  }

 private:
  // The drawing functions capture the test's locals by reference, so they must not run after the
  // test body ends. The window that triggers them lives inside one capture() call.
  std::function<void(QPainter&)> draw_;
};

// What the window shows, kept as a PNG beside the test for a reviewer.
QImage capture(QSize size, std::function<void(QPainter&)> draw, const QString& name) {
  // The drawing function is moved into the canvas and is empty here afterwards, so it must not be
  // called again in this function.
  TestWindow window(size, new Canvas(std::move(draw)));
  window.savePng(name + QStringLiteral(".png"));
  return window.grab();
}

// Positions are absolute, in the same coordinates as rect. With a 0.42 share of a 300 wide
// rectangle the shoulder is at 126; mirrored it is at 300 - 126 = 174, and with the left edge at
// 20 it is at 146.
struct TabCase {
  const char* why;
  QRectF rect;
  Qt::LayoutDirection direction;
  double shoulderX;  // the shoulder's centre
  // The rectangle's top plus the rise after clamping: 40 + 11 = 51, but 10 for a height of 30,
  // because a third of 30 is less than the asked 11.
  double bodyTop;
};

TEST(FolderTabBorderTest, TabGeometry) {
  const FolderTabBorder border(BorderSide::none(), 24, 11);
  const TabCase cases[] = {
      {"the shoulder sits at 0.42 of the width", {0, 0, 300, 200}, Qt::LeftToRight, 126, 11},
      {"right-to-left text mirrors the tab to the right", {0, 0, 300, 200}, Qt::RightToLeft, 174, 11},
      {"a rise over a third of the height is clamped", {0, 0, 300, 30}, Qt::LeftToRight, 126, 10},
      {"the rectangle's origin counts", {20, 40, 300, 200}, Qt::LeftToRight, 146, 51},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.why);
    const QPainterPath path = border.outerPath(c.rect, c.direction);
    const bool rtl = c.direction == Qt::RightToLeft;
    // The tab lies left of the shoulder in left-to-right text and right of it otherwise.
    // Multiplying each horizontal offset by this sign lets one set of probes serve both
    // directions.
    const double towardsTab = rtl ? 1 : -1;
    // Halfway down the rise the outline crosses the shoulder's centre, so points 1 px to either
    // side must fall on opposite sides of it. In the first case this height is 5.5.
    const double midRise = c.rect.top() + (c.bodyTop - c.rect.top()) / 2;
    EXPECT_TRUE(path.contains({c.shoulderX + towardsTab, midRise})) << "tab side of the shoulder";
    EXPECT_FALSE(path.contains({c.shoulderX - towardsTab, midRise})) << "body side of the shoulder";
    // The shoulder is 2 x 1.1 x the rise wide: 113.9 to 138.1 for the first case.
    const double bodyX = c.shoulderX - towardsTab * 12.1;
    // In the first case bodyX is 126 + 12.1 = 138.1, so the probes stand at x 138.6, just past the
    // shoulder, at y 10.5 and 11.5. The clamped case has a narrower shoulder, 11 to each side, so
    // the same offset still clears it.
    EXPECT_FALSE(path.contains({bodyX - towardsTab * 0.5, c.bodyTop - 0.5}));
    EXPECT_TRUE(path.contains({bodyX - towardsTab * 0.5, c.bodyTop + 0.5}));
    // 13 px is just beyond the shoulder's 12.1 px half-width, so this point lies under the flat
    // top of the tab: x 113 in the first case.
    EXPECT_TRUE(path.contains({c.shoulderX + towardsTab * 13, c.rect.top() + 0.5}))
        << "tab top is the rect's top";
    // QPainterPath::boundingRect() measures the curve itself and not its control points, so exact
    // equality with the rectangle's edges is a fair demand.
    EXPECT_DOUBLE_EQ(path.boundingRect().top(), c.rect.top());
    EXPECT_DOUBLE_EQ(path.boundingRect().bottom(), c.rect.bottom());
  }
}

TEST(FolderTabBorderTest, PaintsItsSideInsideTheOutline) {
  // Tests that open a window set up the environment first; the geometry test above only builds
  // paths and does without it.
  UiEnvironment env;
  const FolderTabBorder border(BorderSide{kRed, 2}, 24, 11);
  // The 10 px margin on every side leaves black canvas around the shape, where paint outside the
  // rectangle would show.
  const QRectF rect(10, 10, 300, 200);
  const QImage image = capture(
      QSize(320, 220),
      [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The white fill goes under the side. If the side reached further in than the inner path's
        // edge, it would cover white pixels that are checked below.
        p.fillPath(border.innerPath(rect, Qt::LeftToRight), kWhite);
        border.paint(p, rect, Qt::LeftToRight);
      },
      QStringLiteral("folder_tab_border"));
  // Row 110 is the middle of the rectangle's height, far from the corners, so the left edge is
  // straight here. Edges on whole pixels keep the colours exact even with antialiasing.
  EXPECT_EQ(image.pixelColor(10, 110), kRed) << "the 2 px side starts at the left edge";
  EXPECT_EQ(image.pixelColor(11, 110), kRed);
  EXPECT_EQ(image.pixelColor(12, 110), kWhite) << "and ends 2 px in, where the inner path begins";
  EXPECT_EQ(image.pixelColor(9, 110), QColor(Qt::black)) << "nothing outside the rectangle";
  // The flat top of the tab runs from 34, where the 24 px corner ends, to about 123.9, where the
  // shoulder begins (10 + 126 - 12.1). Column 60 is well inside it.
  EXPECT_EQ(image.pixelColor(60, 10), kRed) << "the tab's top edge";
  // Column 250 lies between the shoulder's end at 148.1 and the right corner's start at 286, so
  // the body's top edge is straight there.
  EXPECT_EQ(image.pixelColor(250, 10), QColor(Qt::black)) << "above the body, right of the shoulder";
  EXPECT_EQ(image.pixelColor(250, 21), kRed) << "the body's top edge, 11 px lower";
  // The body's side covers rows 21 and 22, so row 24 is clear of it by a whole pixel.
  EXPECT_EQ(image.pixelColor(250, 24), kWhite);
}

TEST(SheetRimBorderTest, SquareTopCornersDrawAStraightRimInsideTheTopEdge) {
  UiEnvironment env;
  const SheetRimBorder border(BorderSide::none(), BorderRadius{}, kWhite);
  const QImage image = capture(
      QSize(200, 100), [&](QPainter& p) { border.paint(p, QRectF(0, 0, 200, 100), Qt::LeftToRight); },
      QStringLiteral("sheet_rim_square"));
  // A 1.6 px line centred 0.8 px below the top: row 0 covered, row 1 partly.
  EXPECT_EQ(image.pixelColor(100, 0), kWhite);
  // The line covers 0.6 of row 1, which plain blending of white over black turns into about 153.
  // The wide bounds check for partial cover without fixing the rasteriser's exact result.
  const int partial = image.pixelColor(100, 1).red();
  EXPECT_GT(partial, 60);
  EXPECT_LT(partial, 255);
  // The line ends 1.6 px down, so row 2 must stay untouched.
  EXPECT_EQ(image.pixelColor(100, 2), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(100, 99), QColor(Qt::black)) << "no side, so nothing at the bottom";
}

TEST(SheetRimBorderTest, RoundedTopCornersFadeTheRimOutDownTheCorners) {
  UiEnvironment env;
  const SheetRimBorder border(BorderSide{kRed, 1}, BorderRadius::top(28), kWhite);
  const QImage image = capture(
      QSize(240, 120), [&](QPainter& p) { border.paint(p, QRectF(0, 0, 240, 120), Qt::LeftToRight); },
      QStringLiteral("sheet_rim_rounded"));
  // Green tells the two strokes apart: the red side adds none, so a high value here can come only
  // from the white rim lying over it.
  const QColor top = image.pixelColor(120, 0);
  EXPECT_GT(top.green(), 200) << "the rim over the side along the top";
  // Row 3 is below both the 1 px side and the rim, and no fill is painted, so the canvas shows
  // through.
  EXPECT_EQ(image.pixelColor(120, 3), QColor(Qt::black));
  // Row 60 is far below the 28 px corner, so the rim must have faded out completely and left pure
  // red.
  EXPECT_EQ(image.pixelColor(0, 60), kRed) << "the side alone down the left edge";
  // Down the corner arc the rim fades: near its top it is strong, near its end gone.
  const auto rimAt = [&](int y) {
    // The arc crosses each row at a different column, so the strongest green among the first 30
    // columns stands for the rim in that row. That span takes in the whole 28 px corner.
    int best = 0;
    for (int x = 0; x < 30; ++x) best = std::max(best, image.pixelColor(x, y).green());
    return best;
  };
  EXPECT_GT(rimAt(4), 150);
  EXPECT_LT(rimAt(27), 60);
  // This also rules out a rim that breaks off early: if it were gone by row 20, both rows would
  // read the same and the strict comparison would fail.
  EXPECT_GT(rimAt(20), rimAt(27));
}

TEST(SheetRimBorderTest, CopyWithKeepsTheRadiusAndTakesANewSide) {
  const SheetRimBorder border(BorderSide{kRed, 1}, BorderRadius::circular(24), kWhite);
  // An empty side means keep the present one. The radius argument is deliberately different from
  // the border's own, to show that it is ignored: 24 stays, not 8.
  const auto same = border.copyWith(std::nullopt, BorderRadius::circular(8));
  EXPECT_EQ(same->radius(), BorderRadius::circular(24));
  const auto sided = border.copyWith(BorderSide{kWhite, 2}, std::nullopt);
  EXPECT_EQ(sided->side(), (BorderSide{kWhite, 2}));
  // copyWith has no argument for the rim colour, so the copy has to carry it over by itself.
  EXPECT_EQ(sided->rim(), kWhite);
}

TEST(FrostBorderTest, InterpolationKeepsTheTargetsFlag) {
  const auto light = std::make_shared<FrostBorder>(BorderSide::none(), BorderRadius::circular(16), true);
  const auto dark = std::make_shared<FrostBorder>(BorderSide::none(), BorderRadius::circular(24), false);
  // The flag does not switch halfway: even at t = 0, where the radius is still the start's, it
  // already has the target's value.
  for (const double t : {0.0, 0.25, 0.5, 1.0}) {
    SCOPED_TRACE(t);
    // lerp returns the base type. The cast gives null if the result has fallen back to another
    // kind of border, so the assertion below also checks the type.
    const auto mid = std::dynamic_pointer_cast<const FrostBorder>(ShapeBorder::lerp(light, dark, t));
    ASSERT_TRUE(mid);
    EXPECT_FALSE(mid->light());
    // The radius moves linearly from 16 to 24; at t = 0.25 it is 18.
    EXPECT_DOUBLE_EQ(mid->radius().topLeft.width(), 16 + 8 * t);
    const auto back = std::dynamic_pointer_cast<const FrostBorder>(ShapeBorder::lerp(dark, light, t));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->light());
  }
}

TEST(FrostBorderTest, InterpolationWithAPlainRoundedRectangleIsTheToolkits) {
  const auto frost = std::make_shared<FrostBorder>(BorderSide::none(), BorderRadius::circular(16), true);
  const auto plain =
      std::make_shared<ui::RoundedRectangleBorder>(BorderSide{kRed, 2}, BorderRadius::circular(8));
  // Halfway between radius 16 and radius 8 is 12, and the side is mixed by the toolkit's own lerp
  // so that the expectation follows its rules.
  const ui::RoundedRectangleBorder expected(BorderSide::lerp(BorderSide::none(), BorderSide{kRed, 2}, 0.5),
                                            BorderRadius::circular(12));
  // The static lerp and the border's own lerpTo must agree. Comparing with a plain rounded
  // rectangle also checks the result's type, since a frost border never equals a plain one of the
  // same shape.
  for (const auto& result : {ShapeBorder::lerp(frost, plain, 0.5), frost->lerpTo(plain.get(), 0.5)}) {
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result == expected);
  }
}

TEST(ShapeBordersTest, EqualityAndHash) {
  const BorderSide thin{kRed, 1};
  const BorderSide none = BorderSide::none();
  const FolderTabBorder tab(none, 24, 11);
  const FrostBorder frost(none, BorderRadius::circular(16), true);
  const SheetRimBorder rim(thin, BorderRadius::top(28), kWhite);
  struct Pair {
    const char* why;
    // References keep the real type of each border. Copying into the base class would slice off
    // the very fields that the comparison depends on.
    const ShapeBorder& a;
    const ShapeBorder& b;
    bool equal;
  };
  const FolderTabBorder tabSided(thin, 24, 11);
  const FolderTabBorder tabAgain(none, 24, 11);
  const FrostBorder frostDark(none, BorderRadius::circular(16), false);
  const ui::RoundedRectangleBorder plain(none, BorderRadius::circular(16));
  const SheetRimBorder rimAgain(thin, BorderRadius::top(28), kWhite);
  const SheetRimBorder rimRed(thin, BorderRadius::top(28), kRed);
  const Pair pairs[] = {
      {"folder tabs differing only in side", tab, tabSided, false},
      {"the same folder tab", tab, tabAgain, true},
      {"frost borders differing in brightness", frost, frostDark, false},
      {"a frost border and a plain one of the same shape", frost, plain, false},
      {"the same sheet rim", rim, rimAgain, true},
      {"sheet rims differing in rim colour", rim, rimRed, false},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.why);
    EXPECT_EQ(p.a == p.b, p.equal);
    // Equality must be symmetric. This matters most for the frost and plain pair, where the two
    // operands have different classes.
    EXPECT_EQ(p.b == p.a, p.equal);
    // Equal values must have equal hashes, while unequal ones may collide, so the loop makes no
    // demand on the hashes of unequal pairs.
    if (p.equal) {
      EXPECT_EQ(p.a.hash(), p.b.hash());
    }
  }
  EXPECT_NE(frost.hash(), frostDark.hash());
}

TEST(ShapeBordersTest, ScaleScalesLengthsAndKeepsTheRest) {
  // scale() is called on a temporary, so the result must own its values and not refer back to the
  // source border.
  const auto tab = std::dynamic_pointer_cast<const FolderTabBorder>(
      FolderTabBorder(BorderSide{kRed, 2}, 24, 11).scale(0.5));
  ASSERT_TRUE(tab);
  EXPECT_DOUBLE_EQ(tab->cornerRadius(), 12);
  EXPECT_DOUBLE_EQ(tab->tabRise(), 5.5);
  // The side's width is a length too: 2 x 0.5 = 1.
  EXPECT_DOUBLE_EQ(tab->side().width, 1);

  const auto frost = std::dynamic_pointer_cast<const FrostBorder>(
      FrostBorder(BorderSide::none(), BorderRadius::circular(16), true).scale(2));
  ASSERT_TRUE(frost);
  EXPECT_TRUE(frost->light());
  EXPECT_EQ(frost->radius(), BorderRadius::circular(32));

  const auto rim = std::dynamic_pointer_cast<const SheetRimBorder>(
      SheetRimBorder(BorderSide{kRed, 1}, BorderRadius::top(28), kWhite).scale(0.5));
  ASSERT_TRUE(rim);
  // Colours and flags are not lengths, so they pass through scale() unchanged.
  EXPECT_EQ(rim->rim(), kWhite);
  EXPECT_EQ(rim->radius(), BorderRadius::top(14));
}

}  // namespace
