// The painter's own polygon filler against QPainter's anti-aliased fill, and
// the caching and skipping that spare a page's repaints work.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "ink/ink_paint.h"
#include "ink/ink_raster.h"

namespace {

QImage blankRaster(QColor fill = Qt::transparent) {
  QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

// The largest difference of any channel of any pixel, and the difference of
// the summed alpha (the painted area) in pixels.
struct Difference {
  int channel = 0;
  double area = 0;
  double painted = 0;  // the alpha summed over the first image
};

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  double sumA = 0, sumB = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      d.channel = std::max({d.channel, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      sumA += qAlpha(p) / 255.0;
      sumB += qAlpha(q) / 255.0;
    }
  d.area = std::abs(sumA - sumB);
  d.painted = sumA;
  return d;
}

QList<QPointF> star(QPointF centre, double radius, int tips) {
  QList<QPointF> points;
  for (int i = 0; i < tips; ++i) {
    const double angle = i * 2 * std::numbers::pi * 2 / tips;  // every second tip: crosses itself
    points.append(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
  }
  return points;
}

TEST(InkRaster, FillsAsQPainterFillsWithinRounding) {
  struct Case {
    const char* why;
    QList<QPointF> polygon;
    QColor color;
    QPainter::CompositionMode blend;
    QColor background;
  };
  const QList<QPointF> triangle{{10.3, 5.7}, {70.2, 20.1}, {30.6, 60.9}};
  const QList<QPointF> sliver{{5, 40}, {110, 41.2}, {110, 41.6}, {5, 40.3}};
  const QList<QPointF> offPage{{-20, -10}, {50, 8}, {60, 120}, {-5, 70}};
  const Case cases[] = {
      {"a triangle", triangle, QColor(20, 30, 200), QPainter::CompositionMode_SourceOver, Qt::transparent},
      {"a sliver thinner than a pixel", sliver, Qt::black, QPainter::CompositionMode_SourceOver,
       Qt::transparent},
      {"a self-crossing star fills by the non-zero rule", star({60, 45}, 38, 5), QColor(200, 0, 0),
       QPainter::CompositionMode_SourceOver, Qt::transparent},
      {"a polygon reaching off the image", offPage, Qt::black, QPainter::CompositionMode_SourceOver,
       Qt::transparent},
      {"see-through ink over paper", triangle, QColor(0, 120, 0, 90), QPainter::CompositionMode_SourceOver,
       QColor(250, 240, 200)},
      {"laid under what is drawn", triangle, QColor(0, 0, 255), QPainter::CompositionMode_DestinationOver,
       QColor(255, 0, 0, 128)},
      {"cut out of what is drawn", triangle, QColor(0, 0, 0, 160), QPainter::CompositionMode_DestinationOut,
       QColor(10, 10, 10)},
  };
  for (const Case& c : cases) {
    QImage own = blankRaster(c.background), qt = blankRaster(c.background);
    {
      QPainter canvas(&own);
      canvas.setRenderHint(QPainter::Antialiasing);
      auto target = ink_raster::Target::of(canvas);
      ASSERT_TRUE(target) << c.why;
      EXPECT_TRUE(target->fill(c.polygon.constData(), int(c.polygon.size()), c.color, c.blend)) << c.why;
    }
    {
      QPainter canvas(&qt);
      canvas.setRenderHint(QPainter::Antialiasing);
      canvas.setCompositionMode(c.blend);
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(c.color);
      canvas.drawPolygon(c.polygon.constData(), int(c.polygon.size()), Qt::WindingFill);
    }
    const Difference d = compare(own, qt);
    EXPECT_LE(d.channel, 8) << c.why;
    // Edge pixels round apart by a level or two, which adds up along long
    // edges: a thousandth of the area, and half a pixel for small shapes.
    EXPECT_LT(d.area, 0.5 + 0.001 * d.painted) << c.why;
  }
}

// The exact coverage of a pixel: the signed area of the polygon clipped to
// the pixel's square (the winding number summed over the pixel), as far as
// it reaches 1.
double exactCoverage(const QList<QPointF>& polygon, int px, int py) {
  QList<QPointF> clipped = polygon;
  // Each side of the square keeps what lies at or inside it.
  const auto clipTo = [&clipped](auto inside, auto cross) {
    QList<QPointF> kept;
    for (qsizetype i = 0; i < clipped.size(); ++i) {
      const QPointF a = clipped[i], b = clipped[(i + 1) % clipped.size()];
      if (inside(a)) kept.append(a);
      if (inside(a) != inside(b)) kept.append(cross(a, b));
    }
    clipped = kept;
  };
  const auto onX = [](QPointF a, QPointF b, double x) {
    return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
  };
  const auto onY = [](QPointF a, QPointF b, double y) {
    return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
  };
  clipTo([px](QPointF p) { return p.x() >= px; }, [&](QPointF a, QPointF b) { return onX(a, b, px); });
  clipTo([px](QPointF p) { return p.x() <= px + 1; },
         [&](QPointF a, QPointF b) { return onX(a, b, px + 1); });
  clipTo([py](QPointF p) { return p.y() >= py; }, [&](QPointF a, QPointF b) { return onY(a, b, py); });
  clipTo([py](QPointF p) { return p.y() <= py + 1; },
         [&](QPointF a, QPointF b) { return onY(a, b, py + 1); });
  double area = 0;
  for (qsizetype i = 0; i < clipped.size(); ++i) {
    const QPointF a = clipped[i], b = clipped[(i + 1) % clipped.size()];
    area += a.x() * b.y() - b.x() * a.y();
  }
  return std::min(std::abs(area / 2), 1.0);
}

// The outline of a jagged ribbon, as hurried writing leaves it: a random
// walk of short steps out and the same walk, moved aside, back, so that it
// has many edges shorter than a pixel turning every which way and crossing
// each other.
QList<QPointF> scribble(QPointF from, int points, double step, unsigned seed) {
  QList<QPointF> walk{from};
  for (int i = 1; i < points; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double angle = (seed >> 8) % 6283 / 1000.0;
    walk.append(walk.last() + step * QPointF(0.4 + std::cos(angle), std::sin(angle)));
  }
  QList<QPointF> outline = walk;
  for (qsizetype i = walk.size() - 1; i >= 0; --i) outline.append(walk[i] + QPointF(0.3, 2.6));
  return outline;
}

// The filler's arithmetic is single precision, in pieces of four: each
// pixel's coverage must still be the exact area, rounded to a byte. Sums of
// a few dozen single-precision terms err by about a millionth of a pixel,
// so a byte may land one level off where the exact value lies on a rounding
// boundary, and never further.
TEST(InkRaster, CoverageIsEachPixelsAreaWithinOneLevel) {
  struct Case {
    const char* why;
    QList<QPointF> polygon;
    QTransform transform;
  };
  QList<QPointF> longEdges{{2.5, 1.2}, {9.7, 40.4}, {3.1, 38.8}};         // edges across many rows
  QList<QPointF> flat{{1.2, 3.3}, {58.9, 4.1}, {57.5, 6.8}, {0.4, 5.2}};  // pieces across many cells
  QList<QPointF> onGrid{{2, 2}, {12, 2}, {12, 9}, {2, 9}};                // edges on pixel edges
  QList<QPointF> tilted{{3.3, 4.4}, {18.1, 2.2}, {20.6, 17.9}, {4.2, 15.3}};
  const Case cases[] = {
      {"a triangle", {{10.3, 5.7}, {30.2, 10.1}, {16.6, 28.9}}, {}},
      {"edges across many rows", longEdges, {}},
      {"pieces across many cells", flat, {}},
      {"edges on the pixel grid", onGrid, {}},
      {"a self-crossing star", star({20, 20}, 15, 5), {}},
      {"a jagged ribbon of short edges", scribble({10, 20}, 60, 0.9, 7), {}},
      {"a jagged ribbon of longer edges", scribble({10, 25}, 30, 2.4, 11), {}},
      {"through a scale and a part-pixel move", tilted, QTransform(1.7, 0, 0, 1.3, 0.37, 0.61)},
      {"through a turn", tilted, QTransform().rotate(23).translate(9.2, -3.4)},
  };
  for (const Case& c : cases) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setTransform(c.transform);
    auto target = ink_raster::Target::of(canvas);
    ASSERT_TRUE(target) << c.why;
    ink_raster::Coverage coverage;
    ASSERT_TRUE(target->cover(c.polygon.constData(), int(c.polygon.size()), coverage)) << c.why;
    const QList<QPointF> mapped = c.transform.map(QPolygonF(c.polygon));
    ASSERT_FALSE(coverage.box.isEmpty()) << c.why;
    int worst = 0;
    double covered = 0;
    for (int y = coverage.box.top(); y <= coverage.box.bottom(); ++y)
      for (int x = coverage.box.left(); x <= coverage.box.right(); ++x) {
        const double exact = exactCoverage(mapped, x, y);
        const int got =
            coverage.alpha[size_t(y - coverage.box.top()) * coverage.box.width() + (x - coverage.box.left())];
        worst = std::max(worst, std::abs(got - int(std::lround(exact * 255))));
        covered += exact;
      }
    EXPECT_LE(worst, 1) << c.why;
    EXPECT_GT(covered, 5) << c.why;  // the case does cover pixels
  }
}

// A point that is not finite anywhere in an outline (a stroke scaled past
// the range of doubles, a NaN read from a damaged page) leaves the outline
// to QPainter: the filler neither draws nor makes coverage of it.
TEST(InkRaster, AnOutlineWithAPointThatIsNotFiniteIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    QPointF odd;
    QTransform transform;
  };
  const Case cases[] = {
      {"x infinite", {inf, 5}, {}},
      {"y below minus infinity", {5, -inf}, {}},
      {"x not a number", {nan, 5}, {}},
      {"y not a number, scaled", {5, nan}, QTransform::fromScale(2, 1.5)},
      {"x not a number, turned", {nan, 5}, QTransform().rotate(30)},
      {"finite, but past the doubles once scaled", {1e308, 5}, QTransform::fromScale(10, 1)},
  };
  for (const Case& c : cases) {
    // The odd point sits in the middle, so that the points on either side
    // of it are read too.
    const QList<QPointF> outline{{10, 10}, {30, 12}, c.odd, {28, 30}, {12, 28}};
    QImage image = blankRaster();
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setTransform(c.transform);
    auto target = ink_raster::Target::of(canvas);
    ASSERT_TRUE(target) << c.why;
    ink_raster::Coverage coverage;
    EXPECT_FALSE(target->cover(outline.constData(), int(outline.size()), coverage)) << c.why;
    EXPECT_FALSE(target->fill(outline.constData(), int(outline.size()), Qt::black,
                              QPainter::CompositionMode_SourceOver))
        << c.why;
    canvas.end();
    EXPECT_EQ(image, blankRaster()) << c.why;
  }
}

// Eight edges side by side (AVX2), the rows of a steep one eight at a time, and
// four (SSE2), row by row, must give the very same coverage: the exact-area
// test above checks whichever this processor takes, and this one ties the
// other to it. The tall zigzag's edges cross up to 97 rows; the long slanted
// edges move over more than two pixels in each row.
TEST(InkRaster, FourAndEightEdgesSideBySideGiveTheSameCoverage) {
  if (ink_raster::widestEdgeLanes() < 8) GTEST_SKIP() << "the processor has no AVX2";
  const QList<QList<QPointF>> outlines{
      {{10.3, 5.7}, {30.2, 10.1}, {16.6, 28.9}},
      {{2.5, 1.2}, {9.7, 40.4}, {3.1, 38.8}},
      {{1.2, 3.3}, {58.9, 4.1}, {57.5, 6.8}, {0.4, 5.2}},
      star({20, 20}, 15, 5),
      scribble({10, 20}, 60, 0.9, 7),
      scribble({10, 25}, 31, 2.4, 11),
      {{5.2, 1.3}, {7.9, 88.6}, {9.4, 2.2}, {12.7, 97.1}, {4.1, 99.5}},
      {{1.5, 2.5}, {110.2, 44.7}, {108.9, 60.3}, {0.7, 9.8}},
  };
  const auto coverOf = [](const QList<QPointF>& outline, int lanes, const QTransform& transform) {
    ink_raster::useEdgeLanes(lanes);
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setTransform(transform);
    ink_raster::Coverage coverage;
    EXPECT_TRUE(ink_raster::Target::of(canvas)->cover(outline.constData(), int(outline.size()), coverage));
    return coverage;
  };
  for (const QTransform& transform : {QTransform(), QTransform(1.7, 0, 0, 1.3, 0.37, 0.61)})
    for (qsizetype i = 0; i < outlines.size(); ++i) {
      const ink_raster::Coverage four = coverOf(outlines[i], 4, transform);
      const ink_raster::Coverage eight = coverOf(outlines[i], 8, transform);
      EXPECT_EQ(four.box, eight.box) << "outline " << i;
      EXPECT_EQ(four.alpha, eight.alpha) << "outline " << i;
      EXPECT_GT(std::count_if(four.alpha.begin(), four.alpha.end(), [](quint8 a) { return a > 0; }), 20)
          << "outline " << i;
    }
  ink_raster::useEdgeLanes(8);
}

// Eight pixels blended at a time must give the very pixels four at a time give, over paper and ink of
// every shade, for opaque and see-through colours, and at the ends of rows that are no multiple of eight,
// within the image and at its edge.
TEST(InkRaster, FourAndEightPixelsSideBySideBlendTheSame) {
  if (ink_raster::widestEdgeLanes() < 8) GTEST_SKIP() << "the processor has no AVX2";
  QImage under(120, 90, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y)
    for (int x = 0; x < under.width(); ++x) {
      const int a = (x * 7 + y * 13) % 256;
      under.setPixel(x, y, qPremultiply(qRgba((x * 29) % 256, (y * 31) % 256, (x * y) % 256, a)));
    }
  // The last star reaches the image's right edge, where a row has no room for a last group of eight.
  const QList<QList<QPointF>> outlines{scribble({7, 20}, 61, 2.4, 11), star({47, 45}, 33, 5),
                                       star({100.5, 45}, 19.3, 5)};
  const auto laid = [&](int lanes, const QColor& colour) {
    ink_raster::useEdgeLanes(lanes);
    QImage image = under.copy();
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    for (const QList<QPointF>& outline : outlines)
      EXPECT_TRUE(ink_raster::Target::of(canvas)->fill(outline.constData(), int(outline.size()), colour,
                                                       QPainter::CompositionMode_SourceOver));
    return image;
  };
  for (const QColor& colour : {QColor(0x1A1A1A), QColor(200, 30, 90, 120), QColor(255, 255, 255, 255)}) {
    const QImage four = laid(4, colour), eight = laid(8, colour);
    EXPECT_EQ(four, eight) << colour.name(QColor::HexArgb).toStdString();
    EXPECT_NE(four, under) << "nothing was laid";
  }
  ink_raster::useEdgeLanes(8);
}

TEST(InkRaster, KeepsToTheClipAndTheTransform) {
  const QList<QPointF> square{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  QImage own = blankRaster(), qt = blankRaster();
  for (QImage* image : {&own, &qt}) {
    QPainter canvas(image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.translate(30, 20);
    canvas.setClipRect(QRect(5, 5, 20, 50));  // in the moved coordinates
    if (image == &own) {
      auto target = ink_raster::Target::of(canvas);
      ASSERT_TRUE(target);
      target->fill(square.constData(), int(square.size()), Qt::black, QPainter::CompositionMode_SourceOver);
    } else {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(Qt::black);
      canvas.drawPolygon(square.constData(), int(square.size()));
    }
  }
  EXPECT_EQ(compare(own, qt).channel, 0);
  EXPECT_EQ(qAlpha(own.pixel(40, 30)), 255);  // inside square and clip
  EXPECT_EQ(qAlpha(own.pixel(32, 30)), 0);    // in the square, left of the clip
  EXPECT_EQ(qAlpha(own.pixel(60, 30)), 0);    // in the square, right of the clip
}

TEST(InkRaster, LeavesToQPainterWhatItCannotWrite) {
  struct Case {
    const char* why;
    QImage::Format format;
    double opacity;
    bool turned;  // a rotated painter with a clip
    bool hasTarget;
  };
  const Case cases[] = {
      {"premultiplied ARGB at full opacity", QImage::Format_ARGB32_Premultiplied, 1, false, true},
      {"another pixel format", QImage::Format_RGB32, 1, false, false},
      {"a painter at half opacity", QImage::Format_ARGB32_Premultiplied, 0.5, false, false},
      {"a clip seen through a turn", QImage::Format_ARGB32_Premultiplied, 1, true, false},
  };
  for (const Case& c : cases) {
    QImage image(20, 20, c.format);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setOpacity(c.opacity);
    if (c.turned) {
      canvas.rotate(30);
      canvas.setClipRect(QRect(0, 0, 10, 10));
    }
    EXPECT_EQ(ink_raster::Target::of(canvas).has_value(), c.hasTarget) << c.why;
  }
}

// A pressure stroke of 20 points from (x0, y) to (x1, y) in page units.
std::shared_ptr<InkStroke> ribbon(double x0, double x1, double y, double width) {
  auto s = std::make_shared<InkStroke>();
  for (int i = 0; i < 20; ++i) s->pts.append({x0 + (x1 - x0) * i / 19, y});
  s->pressures = QList<double>(20, 1.0);
  s->width = width;
  s->color = QColor(ink::kDefaultInk);
  return s;
}

QImage paint(const InkStrokeList& strokes, double pageWidth, QImage::Format format) {
  QImage image(120, 90, format);
  image.fill(Qt::white);
  QPainter canvas(&image);
  ink::paintInk(canvas, strokes, pageWidth);
  return image;
}

TEST(PaintInkRepaint, AStrokeRepaintsAsItIsNowAfterGrowingOrAtAnotherWidth) {
  auto live = ribbon(0.1, 0.4, 0.3, 0.04);
  const QImage first = paint({live}, 100, QImage::Format_ARGB32_Premultiplied);
  EXPECT_LT(qRed(first.pixel(35, 30)), 128);
  EXPECT_EQ(qRed(first.pixel(60, 30)), 255);

  // The live stroke grows in place: its new end is painted.
  for (int i = 1; i <= 10; ++i) {
    live->pts.append({0.4 + 0.03 * i, 0.3});
    live->pressures->append(1.0);
  }
  const QImage grown = paint({live}, 100, QImage::Format_ARGB32_Premultiplied);
  EXPECT_LT(qRed(grown.pixel(60, 30)), 128);

  // At twice the page width the stroke lies twice as far along.
  const QImage wide = paint({live}, 200, QImage::Format_ARGB32_Premultiplied);
  EXPECT_LT(qRed(wide.pixel(100, 60)), 128);
  EXPECT_EQ(qRed(wide.pixel(100, 30)), 255);
}

// Sixty wavy ribbons of growing width in rows, every fourth one red.
InkStrokeList wavyPage() {
  InkStrokeList page;
  for (int i = 0; i < 60; ++i) {
    auto s = ribbon(0.05 + (i % 10) * 0.09, 0.12 + (i % 10) * 0.09, 0.05 + (i / 10) * 0.12, 0.01 + 0.002 * i);
    for (qsizetype p = 0; p < s->pts.size(); ++p) s->pts[p].ry() += 0.01 * std::sin(p + i);
    if (i % 4 == 0) s->color = QColor(220, 20, 60);
    page.append(s);
  }
  return page;
}

TEST(PaintInkRepaint, ThePageLooksTheSameThroughEitherFillerAndThroughAClip) {
  const InkStrokeList page = wavyPage();
  // RGB32 is painted by QPainter alone; the premultiplied image by the filler.
  const QImage own = paint(page, 120, QImage::Format_ARGB32_Premultiplied);
  const QImage qt =
      paint(page, 120, QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Difference d = compare(own, qt);
  EXPECT_LE(d.channel, 8);

  // Painted through a clip, strokes outside it are skipped and those inside
  // come out as in the whole page.
  QImage clipped(120, 90, QImage::Format_ARGB32_Premultiplied);
  clipped.fill(Qt::white);
  const QRect area(30, 20, 40, 30);
  {
    QPainter canvas(&clipped);
    canvas.setClipRect(area);
    ink::paintInk(canvas, page, 120);
  }
  EXPECT_LE(compare(clipped.copy(area), own.copy(area)).channel, 1);
  EXPECT_EQ(clipped.pixel(10, 10), qRgb(255, 255, 255));
  int inked = 0;  // the clip does hold ink
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) inked += qRed(own.pixel(x, y)) < 128;
  EXPECT_GT(inked, 50);
}

// The image laid over white: pixels that the eraser left nearly clear
// compare by what they show.
QImage overWhite(const QImage& image) {
  QImage shown(image.size(), QImage::Format_RGB32);
  shown.fill(Qt::white);
  QPainter(&shown).drawImage(0, 0, image);
  return shown;
}

// A repainted stroke reuses the pixels of its last paint where it can: it
// must come out as a stroke never painted before does, whatever changed in
// between.
TEST(PaintInkRepaint, ARepaintedPageMatchesAPageNeverPaintedBefore) {
  using Paint = std::function<void(QPainter&, const InkStrokeList&)>;
  const Paint plain = [](QPainter& canvas, const InkStrokeList& strokes) {
    ink::paintInk(canvas, strokes, 120);
  };
  struct Case {
    const char* why;
    Paint before;  // what painted the strokes first
    Paint now;
    int tolerance;  // per channel
  };
  const Case cases[] = {
      {"painted the same way again", plain, plain, 0},
      {"first through a zoom, now at 1:1",
       [](QPainter& canvas, const InkStrokeList& strokes) {
         canvas.scale(1.5, 1.5);
         ink::paintInk(canvas, strokes, 120);
       },
       plain, 0},
      {"now moved by whole pixels", plain,
       [](QPainter& canvas, const InkStrokeList& strokes) {
         canvas.translate(7, -3);
         ink::paintInk(canvas, strokes, 120);
       },
       1},
      {"now moved by part of a pixel", plain,
       [](QPainter& canvas, const InkStrokeList& strokes) {
         canvas.translate(0.5, 0.25);
         ink::paintInk(canvas, strokes, 120);
       },
       0},
      {"now through a clip that cuts strokes", plain,
       [](QPainter& canvas, const InkStrokeList& strokes) {
         canvas.setClipRect(QRect(33, 17, 41, 29));
         ink::paintInk(canvas, strokes, 120);
       },
       1},
      {"now cut out as the eraser's mask", plain,
       [](QPainter& canvas, const InkStrokeList& strokes) { ink::paintInkMask(canvas, strokes, 120); }, 0},
      {"now at another page width", plain,
       [](QPainter& canvas, const InkStrokeList& strokes) { ink::paintInk(canvas, strokes, 90); }, 0},
  };
  const InkStrokeList page = wavyPage();
  for (const Case& c : cases) {
    InkStrokeList fresh, primed;
    for (const InkStrokePtr& s : page) {
      fresh.append(std::make_shared<InkStroke>(*s));
      primed.append(std::make_shared<InkStroke>(*s));
    }
    QImage scratch = blankRaster(Qt::white);
    {
      QPainter canvas(&scratch);
      c.before(canvas, primed);
    }
    // QPainter alone paints the image without premultiplied pixels.
    const QColor ground(40, 60, 80);
    QImage once = blankRaster(ground), again = blankRaster(ground);
    QImage qt = blankRaster(ground).convertToFormat(QImage::Format_ARGB32);
    for (auto [image, strokes] : {std::pair{&once, &fresh}, {&again, &primed}, {&qt, &fresh}}) {
      QPainter canvas(image);
      c.now(canvas, *strokes);
    }
    EXPECT_LE(compare(again, once).channel, c.tolerance) << c.why;
    EXPECT_LE(compare(overWhite(again), overWhite(qt)).channel, 8) << c.why;
    EXPECT_NE(once, blankRaster(ground)) << c.why;  // something was painted
  }
}

// A brush stroke is cut out of a mask as a plain ribbon, and the filler
// keeps those pixels; painted after that, it still shows its brush.
TEST(PaintInkRepaint, ABrushStrokeCutOutAsAMaskIsStillPaintedWithItsBrush) {
  const auto brushed = [] {
    auto s = ribbon(0.1, 0.8, 0.4, 0.08);
    for (qsizetype p = 0; p < s->pts.size(); ++p) (*s->pressures)[p] = 0.4 + 0.03 * p;
    s->brush = QStringLiteral("charcoal");
    return s;
  };
  const auto painted = [](const InkStrokePtr& stroke) {
    QImage image = blankRaster(Qt::white);
    QPainter canvas(&image);
    ink::paintInk(canvas, {stroke}, 120);
    return image;
  };
  const InkStrokePtr masked = brushed();
  {
    QImage scratch = blankRaster(Qt::black);
    QPainter canvas(&scratch);
    ink::paintInkMask(canvas, {masked}, 120);
  }
  const QImage afterMask = painted(masked);
  EXPECT_EQ(afterMask, painted(brushed()));
  auto plain = std::make_shared<InkStroke>(*brushed());
  plain->brush.reset();
  EXPECT_NE(afterMask, painted(plain));  // the brush shows
}

}  // namespace
