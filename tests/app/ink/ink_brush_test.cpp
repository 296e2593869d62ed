// Textured brushes checked by their pixels and their grain; each image is also
// saved beside the test program for a reviewer to open.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <cmath>

#include "ink/ink_brush.h"
#include "ink/ink_paint.h"

namespace {

constexpr double kBrushW = 200;

int brushAlphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// A horizontal brush stroke across the middle, width in pixels.
std::shared_ptr<InkStroke> brushStroke(const QString& brush, double widthPx,
                                       std::optional<double> pressure = 1.0, double opacity = 1) {
  auto s = std::make_shared<InkStroke>();
  for (int i = 0; i <= 40; ++i) s->pts.append({0.1 + 0.8 * i / 40, 0.5});
  if (pressure) s->pressures = QList<double>(41, *pressure);
  s->width = widthPx / kBrushW;
  s->opacity = opacity;
  s->color = QColor(ink::kDefaultInk);
  s->brush = brush;
  return s;
}

QImage brushPainted(const InkStrokeList& strokes, const char* capture = nullptr, bool hlUnder = false) {
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter canvas(&image);
    ink::paintInk(canvas, strokes, kBrushW, nullptr, hlUnder);
  }
  if (capture) image.save(QString::fromLatin1(capture) + QStringLiteral(".png"));
  return image;
}

// The mean and spread of alpha over the stroke's middle, inside its edges.
struct Tone {
  double mean = 0;
  double spread = 0;
};

Tone toneOf(const QImage& image, int halfHeight) {
  std::vector<int> alphas;
  for (int y = 100 - halfHeight; y <= 100 + halfHeight; ++y)
    for (int x = 60; x < 140; ++x) alphas.push_back(brushAlphaAt(image, x, y));
  Tone t;
  for (int a : alphas) t.mean += a;
  t.mean /= alphas.size();
  for (int a : alphas) t.spread += (a - t.mean) * (a - t.mean);
  t.spread = std::sqrt(t.spread / alphas.size());
  return t;
}

// Grain off for the tests that read a tone, back on afterwards.
struct WithoutGrain {
  WithoutGrain() { ink_brush::setGrainUnavailable(true); }
  ~WithoutGrain() { ink_brush::setGrainUnavailable(false); }
};

TEST(InkBrush, HashAndPressure) {
  struct HashCase {
    double a, b, expected;
  };
  // Reference values of frac(sin(12.9898 a + 78.233 b) × 43758.5453).
  for (const HashCase& c :
       {HashCase{0, 0, 0.0}, HashCase{1, 977, 0.24945762768766144},
        HashCase{12345, 977, 0.012231811422680039}, HashCase{7920, 104729, 0.3066121362571721},
        HashCase{3.5, -2, 0.8430778798865504}})
    EXPECT_NEAR(ink_brush::hash(c.a, c.b), c.expected, 1e-9) << c.a << "," << c.b;

  struct PressureCase {
    double pressure, threshold, expected;
  };
  for (const PressureCase& c :
       {PressureCase{0.7, 0.7, 0}, PressureCase{0.2, 0.5, 0}, PressureCase{0.85, 0.7, 0.5},
        PressureCase{1, 0.35, 1}, PressureCase{1.4, 0.6, 1}})
    EXPECT_NEAR(ink_brush::pressureOf(c.pressure, c.threshold), c.expected, 1e-12);
}

TEST(InkBrush, TheGrainIsSixteenLevelsOfBlackOverAboutHalfThePaper) {
  const std::optional<QImage>& grain = ink_brush::grain();
  ASSERT_TRUE(grain);
  EXPECT_EQ(grain->size(), QSize(256, 256));
  int clear = 0, full = 0;
  bool onlyLevels = true, onlyBlack = true;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const QRgb p = grain->pixel(x, y);
      onlyLevels &= qAlpha(p) % 17 == 0;
      onlyBlack &= qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
      clear += qAlpha(p) == 0;
      full += qAlpha(p) == 255;
    }
  EXPECT_TRUE(onlyLevels);
  EXPECT_TRUE(onlyBlack);
  // Below the 45th percentile is clear; at and above the 90th is full.
  EXPECT_GE(clear, int(0.45 * 65536));
  EXPECT_LT(clear, int(0.65 * 65536));
  EXPECT_GE(full, int(0.09 * 65536));
  EXPECT_LT(full, int(0.2 * 65536));
  EXPECT_EQ(&ink_brush::grain(), &grain) << "built once and kept";
}

TEST(InkBrush, DryTonesFollowTheirTable) {
  const WithoutGrain noGrain;
  struct Case {
    const char* why;
    std::shared_ptr<InkStroke> stroke;
    double alpha;  // of the tone inside the stroke
  };
  const Case cases[] = {
      // Without pressures: one run at the stroke's opacity.
      {"a pencil without pressures", brushStroke("pencil", 12, std::nullopt, 0.9), 0.9 * 255},
      // At or below its threshold every level is round(40 × 0.85) = 34.
      {"a crayon pressed lightly", brushStroke("crayon", 12, 0.6), 34.0 / 40 * 255},
      {"a crayon pressed fully", brushStroke("crayon", 12, 1.0), 255},
      // floor 0.2 for graphite: 0.2 at the lowest pressure.
      {"graphite pressed lightly", brushStroke("graphite", 12, 0.3), 8.0 / 40 * 255},
  };
  for (const Case& c : cases) {
    const Tone tone = toneOf(brushPainted({c.stroke}), 2);
    EXPECT_NEAR(tone.mean, c.alpha, 4) << c.why;
    EXPECT_LT(tone.spread, 3) << c.why;
  }
  // The silhouette keeps the tone inside the stroke's width.
  const QImage pencil = brushPainted({brushStroke("pencil", 12, std::nullopt, 0.9)});
  EXPECT_GT(brushAlphaAt(pencil, 100, 104), 128);
  EXPECT_EQ(brushAlphaAt(pencil, 100, 109), 0);
}

TEST(InkBrush, GrainBreaksTheToneUp) {
  const Tone plain = [] {
    const WithoutGrain noGrain;
    return toneOf(brushPainted({brushStroke("charcoal", 20)}), 6);
  }();
  const Tone grainy = toneOf(brushPainted({brushStroke("charcoal", 20)}, "ink_brush_charcoal"), 6);
  EXPECT_LT(plain.spread, 3);
  EXPECT_GT(grainy.spread, 20);
  EXPECT_LT(grainy.mean, plain.mean - 30);
  EXPECT_GT(grainy.mean, 40) << "but ink remains";
}

TEST(InkBrush, NamesAndOddStrokes) {
  // An empty or unknown name draws as graphite.
  const QImage graphite = brushPainted({brushStroke("graphite", 10, 0.8)});
  EXPECT_EQ(brushPainted({brushStroke("", 10, 0.8)}), graphite);
  EXPECT_EQ(brushPainted({brushStroke("glitter", 10, 0.8)}), graphite);
  EXPECT_NE(brushPainted({brushStroke("pencil", 10, 0.8)}), graphite);

  // Points that collapse leave no ribbon: a small dot of the stroke's width.
  auto dot = brushStroke("pencil", 6, 1.0);
  for (QPointF& p : dot->pts) p = {0.5, 0.5};
  const QImage image = brushPainted({dot});
  int inked = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) inked += brushAlphaAt(image, x, y) > 0;
  // A dot 6 px across touches about 28 pixels and its soft fringe some more.
  EXPECT_GT(inked, 20);
  EXPECT_LT(inked, 80);
}

TEST(InkBrush, WatercolourHasAPaleBodyAndADarkerRimEvenWithoutGrain) {
  const WithoutGrain noGrain;
  const QImage image = brushPainted({brushStroke("watercolor", 30, 1.0, 0.35)}, "ink_brush_watercolor");
  // In the middle: the body (0.55 × opacity) under what the blurred cut
  // leaves of the rim there (0.77 × (1 − 0.77)).
  const double body = 0.55 * 0.35, rimLeft = 0.77 * (1 - 0.77);
  const int centre = brushAlphaAt(image, 100, 100);
  EXPECT_NEAR(centre, (body + rimLeft * (1 - body)) * 255, 6);
  const int rim = brushAlphaAt(image, 100, 86);  // just inside the 15 px half width
  EXPECT_GT(rim, centre + 8);
  EXPECT_EQ(brushAlphaAt(image, 100, 60), 0);
}

TEST(InkBrush, AirbrushSpraysSoftlyAndLiesOnTopOfTheInk) {
  const QImage image = brushPainted({brushStroke("airbrush", 24, 1.0, 0.8)}, "ink_brush_airbrush");
  // The line is 0.55 × 24 ≈ 13 px wide, blurred by 5.2 px: ink fades out
  // beyond it instead of stopping.
  const int middle = brushAlphaAt(image, 100, 100), edge = brushAlphaAt(image, 100, 108),
            outside = brushAlphaAt(image, 100, 114);
  EXPECT_GT(middle, edge);
  EXPECT_GT(edge, outside);
  EXPECT_GT(outside, 0);

  // Drawn "under", a brush still lays itself over the ink already there.
  auto pen = std::make_shared<InkStroke>();
  pen->pts = {{0.5, 0.1}, {0.5, 0.9}};
  pen->width = 8 / kBrushW;
  pen->color = QColor(255, 0, 0);
  auto spray = brushStroke("airbrush", 24, 1.0, 1.0);
  spray->color = QColor(0, 0, 255);
  const QImage both = brushPainted({pen, spray}, nullptr, true);
  EXPECT_GT(qBlue(both.pixel(100, 100)), qRed(both.pixel(100, 100)));
}

}  // namespace
