// Painted strokes checked by pixel facts; each image is also saved beside the
// test program for a reviewer to open.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <cmath>

#include "base/clock.h"
#include "ink/ink_paint.h"
#include "task_outcome.h"

namespace {

constexpr double kW = 200;  // page width in pixels

QImage blank(int width = 200, int height = 200) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage painted(const InkStrokeList& strokes, bool hlUnder = false, const char* capture = nullptr) {
  QImage image = blank();
  {
    QPainter canvas(&image);
    ink::paintInk(canvas, strokes, kW, nullptr, hlUnder);
  }
  if (capture) image.save(QString::fromLatin1(capture) + QStringLiteral(".png"));
  return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// Pixels of the column that are at least half covered.
int thickness(const QImage& image, int x) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) count += alphaAt(image, x, y) >= 128;
  return count;
}

// The ink's area in pixels.
double coverage(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += alphaAt(image, x, y) / 255.0;
  return sum;
}

int topInkRow(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (alphaAt(image, x, y) >= 64) return y;
  return -1;
}

// Points across the page from x0 to x1 (page units) at height y.
InkStrokePtr across(double x0, double x1, double y, double widthPx,
                    std::optional<QList<double>> pressures = {}, int count = 41) {
  auto s = std::make_shared<InkStroke>();
  for (int i = 0; i < count; ++i) s->pts.append({x0 + (x1 - x0) * i / (count - 1), y});
  s->color = QColor(ink::kDefaultInk);
  s->width = widthPx / kW;
  s->pressures = std::move(pressures);
  return s;
}

InkStrokePtr between(QPointF from, QPointF to, double widthPx, std::optional<QString> shape = {}) {
  auto s = std::make_shared<InkStroke>();
  s->pts = {from / kW, to / kW};
  s->color = QColor(ink::kDefaultInk);
  s->width = widthPx / kW;
  s->shape = std::move(shape);
  return s;
}

QList<double> constant(double pressure, int count = 41) { return QList<double>(count, pressure); }

TEST(PaintInk, DotsAreAtLeastAThirdOfAPixelAcrossAndFollowTheirPressure) {
  auto hairDot = std::make_shared<InkStroke>();
  hairDot->pts = {{0.5, 0.5}};
  hairDot->width = 0;
  const double tiny = coverage(painted({hairDot}, false, "ink_dot_hair"));
  EXPECT_GT(tiny, 0.05);  // a 0.35 px dot covers 0.096 px
  EXPECT_LT(tiny, 0.15);

  auto pressed = std::make_shared<InkStroke>(*hairDot);
  pressed->width = 10 / kW;
  pressed->pressures = QList<double>{0.5};
  const QImage image = painted({pressed}, false, "ink_dot_pressed");
  EXPECT_NEAR(coverage(image), 3.14159 * 2.5 * 2.5, 2.0);  // 5 px across
  EXPECT_NEAR(thickness(image, 100), 5, 1);
}

TEST(PaintInk, RibbonWidthFollowsPressure) {
  struct Case {
    const char* why;
    std::optional<QList<double>> pressures;
    int left;   // thickness at x = 40
    int right;  // thickness at x = 160
  };
  QList<double> ramp = constant(1.0);
  for (int i = 21; i < 41; ++i) ramp[i] = 0.2;
  const Case cases[] = {
      {"full pressure", constant(1.0), 10, 10},
      {"light pressure", constant(0.4), 4, 4},
      {"pressing less halfway", ramp, 10, 2},
      {"no pressures: the centre line at full width", std::nullopt, 10, 10},
      {"pressures that do not match the points: the centre line", QList<double>{0.2, 0.2}, 10, 10},
  };
  for (const Case& c : cases) {
    const QImage image = painted({across(0.1, 0.9, 0.5, 10, c.pressures)});
    EXPECT_NEAR(thickness(image, 40), c.left, 1) << c.why;
    EXPECT_NEAR(thickness(image, 160), c.right, 1) << c.why;
  }
}

TEST(PaintInk, RibbonEndsAreRoundCapsBeyondTheEndPoints) {
  // From x = 20 to 180 with a half width of 5.
  const QImage image = painted({across(0.1, 0.9, 0.5, 10, constant(1.0))}, false, "ink_ribbon");
  EXPECT_GE(alphaAt(image, 183, 100), 128);
  EXPECT_EQ(alphaAt(image, 187, 100), 0);
  EXPECT_GE(alphaAt(image, 16, 100), 128);
  EXPECT_EQ(alphaAt(image, 13, 100), 0);
  // The cap is round: its corner stays empty.
  EXPECT_EQ(alphaAt(image, 184, 104), 0);
}

// A few far-apart points of a wide stroke make curves that flatten into
// dozens of pieces each, more outline than small writing ever needs: the
// whole stroke is still painted, out to its last point.
TEST(PaintInk, AWideZigzagWhoseCurvesFlattenIntoManyPiecesIsPaintedWhole) {
  auto s = std::make_shared<InkStroke>();
  for (int i = 0; i < 6; ++i) s->pts.append(QPointF(25 + 30 * i, i % 2 == 0 ? 40 : 160) / kW);
  s->pressures = constant(1.0, 6);
  s->color = QColor(ink::kDefaultInk);
  s->width = 40 / kW;
  const QImage image = painted({s}, false, "ink_zigzag");
  // The centre line passes through the midpoints of neighbouring points.
  for (qsizetype i = 0; i + 1 < s->pts.size(); ++i) {
    const QPointF middle = (s->pts[i] + s->pts[i + 1]) / 2 * kW;
    EXPECT_EQ(alphaAt(image, int(middle.x()), int(middle.y())), 255) << "segment " << i;
  }
  EXPECT_GE(alphaAt(image, 175, 160), 128);  // the last point
  EXPECT_EQ(alphaAt(image, 25, 160), 0);     // below the first point: outside every turn
  EXPECT_EQ(alphaAt(image, 196, 100), 0);    // past the end
}

TEST(PaintInk, ARibbonWhosePointsCollapseIsADot) {
  auto s = across(0.5, 0.5004, 0.5, 10, QList<double>{0.6, 1, 1, 1}, 4);  // within 0.15 px
  const QImage image = painted({s});
  EXPECT_NEAR(coverage(image), 3.14159 * 3 * 3, 2.5);  // 10 px × 0.6 across
}

// A chisel stroke of 20 px (half nib 10) from `from` to `to`, in pixels.
InkStrokePtr chisel(QPointF from, QPointF to, double opacity = 1) {
  auto s = std::make_shared<InkStroke>();
  for (int i = 0; i <= 40; ++i) s->pts.append((from + (to - from) * (i / 40.0)) / kW);
  s->pressures = constant(1.0);
  s->width = 20 / kW;
  s->color = QColor(ink::kDefaultInk);
  s->nib = QStringLiteral("chisel");
  s->opacity = opacity;
  return s;
}

TEST(PaintInk, TheChiselNibIsThickAcrossItsSlantAndThinAlongIt) {
  const QImage across = painted({chisel({40, 100}, {160, 100})}, false, "ink_nib_across");
  EXPECT_NEAR(thickness(across, 100), 14, 2);  // the 20 px nib at 45 degrees to the stroke
  const double along = coverage(painted({chisel({50, 150}, {150, 50})}, false, "ink_nib_along"));
  const double against = coverage(painted({chisel({50, 50}, {150, 150})}, false, "ink_nib_against"));
  EXPECT_NEAR(against, 20 * 141.4, 400);
  EXPECT_LT(along, 0.25 * against);  // only the thin spine
}

TEST(PaintInk, ASeeThroughNibIsLaidDownOnceWithoutDarkOverlaps) {
  const QImage image = painted({chisel({40, 60}, {160, 140}, 0.5)}, false, "ink_nib_half");
  int darkest = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) darkest = std::max(darkest, alphaAt(image, x, y));
  EXPECT_NEAR(darkest, 128, 3);
}

TEST(PaintInk, ArrowHeadsAreFourStrokeWidthsLongAndAtLeastTwelvePixels) {
  struct Case {
    double widthPx;
    double head;
  };
  for (const Case& c : {Case{1, 12}, Case{5, 20}}) {
    const QImage image = painted({between({20, 100}, {180, 100}, c.widthPx, QStringLiteral("arrow"))});
    // The heads leave the tip at 0.5 radians on either side.
    const double top = 100 - c.head * std::sin(0.5) - c.widthPx / 2;
    EXPECT_NEAR(topInkRow(image), top, 1.0) << c.widthPx;
  }
}

TEST(PaintInk, ShapesAreOutlinesWithNothingInside) {
  const QImage image = painted({between({40, 40}, {160, 120}, 2, QStringLiteral("rect")),
                                between({40, 140}, {160, 190}, 2, QStringLiteral("oval"))},
                               false, "ink_shapes");
  EXPECT_GE(alphaAt(image, 100, 40), 128);
  EXPECT_EQ(alphaAt(image, 100, 80), 0);
  EXPECT_GE(alphaAt(image, 40, 80), 128);
  EXPECT_GE(alphaAt(image, 100, 140), 128);  // the oval's top
  EXPECT_EQ(alphaAt(image, 42, 141), 0);     // not its box's corner
  EXPECT_EQ(alphaAt(image, 100, 165), 0);
}

InkStrokePtr highlighter() {
  auto s = std::make_shared<InkStroke>(*across(0.1, 0.9, 0.5, 16));
  s->color = QColor(255, 255, 0);
  s->opacity = 0.35;
  s->highlighter = true;
  return s;
}

TEST(PaintInk, HighlightsGoUnderTheInkOnlyWhenAsked) {
  const auto pen = between({100, 20}, {100, 180}, 8);
  const QImage under = painted({pen, highlighter()}, true, "ink_highlight_under");
  const QImage over = painted({pen, highlighter()}, false, "ink_highlight_over");
  EXPECT_LT(qRed(under.pixel(100, 100)), 40);   // the pen's dark ink shows
  EXPECT_GT(qRed(over.pixel(100, 100)), 70);    // yellow laid over it
  EXPECT_NEAR(alphaAt(under, 50, 100), 89, 3);  // the highlight alone, at its opacity
}

TEST(PaintInkMask, CutsStrokesOutAtTheirOpacity) {
  const auto bar = across(0.1, 0.9, 0.5, 10);
  auto faint = std::make_shared<InkStroke>(*bar);
  faint->opacity = 0.5;
  auto brushed = std::make_shared<InkStroke>(*bar);
  brushed->brush = QStringLiteral("charcoal");
  struct Case {
    const char* why;
    InkStrokePtr cut;
    int alpha;
  };
  for (const Case& c :
       {Case{"opaque", bar, 0}, Case{"half", faint, 128}, Case{"a brush cuts as a pen", brushed, 0}}) {
    QImage image = blank();
    image.fill(Qt::white);
    {
      QPainter canvas(&image);
      ink::paintInkMask(canvas, {c.cut}, kW);
    }
    EXPECT_NEAR(alphaAt(image, 100, 100), c.alpha, 2) << c.why;
    EXPECT_EQ(alphaAt(image, 100, 60), 255) << c.why;
  }
}

TEST(ShapeOutline, FollowsEachKindsRule) {
  const QList<QPointF> star = ink::shapeOutline(u"star", {0, 0}, {100, 60});
  ASSERT_EQ(star.size(), 11);
  EXPECT_NEAR(star[0].x(), 50, 1e-9);  // the top tip at the middle of the top edge
  EXPECT_NEAR(star[0].y(), 0, 1e-9);
  EXPECT_NEAR(std::hypot((star[1].x() - 50) / 50, (star[1].y() - 30) / 30), 0.4, 1e-9);
  EXPECT_EQ(star.last(), star.first());

  const QList<QPointF> rect = ink::shapeOutline(u"rect", {100, 60}, {0, 0});
  EXPECT_EQ(rect, (QList<QPointF>{{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}}));
  EXPECT_EQ(ink::shapeOutline(u"oval", {0, 0}, {10, 10}).size(), 25);
  EXPECT_EQ(ink::shapeOutline(u"diamond", {0, 0}, {10, 20}),
            (QList<QPointF>{{5, 0}, {10, 10}, {5, 20}, {0, 10}, {5, 0}}));
  EXPECT_EQ(ink::shapeOutline(u"triangle", {0, 0}, {10, 20}),
            (QList<QPointF>{{5, 0}, {10, 20}, {0, 20}, {5, 0}}));
  // Kinds without an outline of their own: the two points as given.
  EXPECT_EQ(ink::shapeOutline(u"arrow", {10, 20}, {0, 0}), (QList<QPointF>{{10, 20}, {0, 0}}));
  EXPECT_EQ(ink::shapeOutline(u"cloud", {10, 20}, {0, 0}), (QList<QPointF>{{10, 20}, {0, 0}}));
}

TEST(HighlightsFirst, MovesTranslucentStrokesToTheFrontInOrder) {
  const auto a = across(0.1, 0.2, 0.1, 2), b = across(0.1, 0.2, 0.2, 2);
  const InkStrokeList plain{a, b};
  EXPECT_EQ(ink::highlightsFirst(plain).constData(), plain.constData());  // the very same list
  auto seeThrough = std::make_shared<InkStroke>(*a);
  seeThrough->opacity = 0.5;
  const auto h = highlighter();
  const InkStrokeList mixed{a, h, b, seeThrough};
  EXPECT_EQ(ink::highlightsFirst(mixed), (InkStrokeList{h, seeThrough, a, b}));
}

// Each reading of the time moves it on by 2 ms, so every second stroke of a
// slice passes the 3 ms budget.
class SteppingClock : public ManualClock {
 public:
  qint64 monotonicUs() const override { return now_ += 2000; }

 private:
  mutable qint64 now_ = 0;
};

InkStrokeList manyStrokes(int count) {
  InkStrokeList strokes;
  for (int i = 0; i < count; ++i) strokes.append(across(0.1, 0.9, 0.1 + 0.15 * i, 6, constant(0.8)));
  return strokes;
}

TEST(PaintInkSlice, DrawsAtLeastOneStrokeAndStopsOnceTheBudgetIsSpent) {
  const InkStrokeList strokes = manyStrokes(4);
  QImage image = blank();
  QPainter canvas(&image);
  EXPECT_EQ(ink::paintInkSlice(canvas, strokes, 0, -1, kW), 1);
  EXPECT_EQ(ink::paintInkSlice(canvas, strokes, 3, -1, kW), 4);
  EXPECT_EQ(ink::paintInkSlice(canvas, strokes, 1, 1'000'000'000, kW), 4);
  EXPECT_EQ(ink::paintInkSlice(canvas, strokes, 4, 0, kW), 4);
}

TEST(BakeInkSliced, PaintsInSlicesWhatOnePassPaints) {
  SteppingClock clock;
  Clock::install(&clock);
  const InkStrokeList strokes = manyStrokes(5);
  int pauses = 0, asked = 0;
  auto baked = watch(ink::bakeInkSliced(
      strokes, QSizeF(kW, kW), [&] { return ++asked, true; }, 2.0,
      [&]() -> QCoro::Task<> {
        ++pauses;
        co_return;
      }));
  Clock::install(nullptr);
  ASSERT_TRUE(baked->succeeded());
  ASSERT_TRUE(baked->value->has_value());
  const QImage& image = **baked->value;
  EXPECT_EQ(image.size(), QSize(400, 400));
  EXPECT_EQ(pauses, 2);  // slices of two, two and one strokes
  EXPECT_EQ(asked, 2);
  QImage whole = blank(400, 400);
  {
    QPainter canvas(&whole);
    canvas.scale(2, 2);
    ink::paintInk(canvas, strokes, kW, nullptr, true);
  }
  EXPECT_EQ(image, whole);
}

TEST(BakeInkSliced, GivesNothingWhenCancelledOrWithoutPixels) {
  SteppingClock clock;
  Clock::install(&clock);
  int asked = 0;
  const auto pause = []() -> QCoro::Task<> { co_return; };
  auto cancelled = watch(ink::bakeInkSliced(
      manyStrokes(5), QSizeF(kW, kW), [&] { return ++asked, false; }, 1, pause));
  auto empty = watch(ink::bakeInkSliced(
      manyStrokes(5), QSizeF(0, kW), [&] { return ++asked, true; }, 1, pause));
  auto none = watch(ink::bakeInkSliced(
      {}, QSizeF(10, 10), [&] { return ++asked, true; }, 1, pause));
  Clock::install(nullptr);
  ASSERT_TRUE(cancelled->succeeded());
  EXPECT_FALSE(cancelled->value->has_value());
  EXPECT_EQ(asked, 1);  // once for the cancelled bake, never for the others
  ASSERT_TRUE(empty->succeeded());
  EXPECT_FALSE(empty->value->has_value());
  ASSERT_TRUE(none->succeeded());
  ASSERT_TRUE(none->value->has_value());
  EXPECT_EQ(coverage(**none->value), 0);
}

}  // namespace
