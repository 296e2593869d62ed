// The band raster against one painter drawing the whole page: the same pixels for every kind of stroke,
// at any number of lanes, the first time and again from what the lanes kept.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ink/ink_bands.h"
#include "ink/ink_paint.h"

namespace {

constexpr double kPage = 300;  // the page's width in its own units
const QSize kPageSize(300, 420);

// Handwriting with pressures (some above 1) down the whole page, highlighters across it, pen lines
// without pressures, dots, shapes, chisel nibs opaque and see-through, and textured brushes: enough of
// each that many cross from one band into the next.
InkStrokeList fixturePage() {
  std::mt19937 random(64);
  std::uniform_real_distribution<double> unit(0, 1);
  InkStrokeList page;
  const auto stroke = [&](QPointF from, int points, double step, double widthPx) {
    auto s = std::make_shared<InkStroke>();
    QPointF at = from;
    for (int i = 0; i < points; ++i) {
      s->pts.append(at / kPage);
      at += QPointF(step, (unit(random) - 0.5) * 2 * step);
    }
    s->color = QColor::fromHsv(int(unit(random) * 359), 200, 120);
    s->width = widthPx / kPage;
    return s;
  };
  for (int i = 0; i < 120; ++i) {
    auto s = stroke({10 + unit(random) * 250, 5 + unit(random) * 400}, 12 + i % 20, 1.5, 1.5 + i % 4);
    s->pressures.emplace();
    for (int k = 0; k < s->pts.size(); ++k) s->pressures->append(0.2 + unit(random) * (i % 7 ? 1 : 1.6));
    page.append(s);
  }
  for (int i = 0; i < 8; ++i) {
    auto s = stroke({5, 20 + 50 * i + unit(random) * 20}, 30, 9, 14);
    s->highlighter = true;
    s->opacity = 0.35;
    page.append(s);
  }
  for (int i = 0; i < 10; ++i) page.append(stroke(QPointF(20 + 25 * i, 30 + 35 * i), 25, 2.5, 2));
  for (int i = 0; i < 20; ++i) {
    auto s = stroke({unit(random) * 290, unit(random) * 410}, 1, 0, 2 + i % 5);
    s->pressures = QList<double>{0.5 + unit(random)};
    page.append(s);
  }
  const QString shapes[] = {QStringLiteral("rect"), QStringLiteral("oval"), QStringLiteral("arrow"),
                            QStringLiteral("line"), QStringLiteral("star"), QStringLiteral("triangle")};
  for (int i = 0; i < 12; ++i) {
    auto s = stroke(QPointF(15 + 20 * i, 60 + 25 * i), 1, 0, 2.5);
    s->pts.append(QPointF(60 + 18 * i, 130 + 22 * i) / kPage);
    s->shape = shapes[i % 6];
    page.append(s);
  }
  for (int i = 0; i < 6; ++i) {
    auto s = stroke(QPointF(30 + 30 * i, 100 + 50 * i), 20, 3, 8);
    s->pressures = QList<double>(s->pts.size(), 0.8);
    s->nib = QStringLiteral("chisel");
    s->opacity = i % 2 ? 0.5 : 1;
    page.append(s);
  }
  const QString brushes[] = {QStringLiteral("pencil"), QStringLiteral("charcoal"), QStringLiteral("crayon"),
                             QStringLiteral("watercolor"), QStringLiteral("airbrush")};
  for (int i = 0; i < 10; ++i) {
    auto s = stroke(QPointF(20 + 20 * i, 40 + 37 * i), 20, 4, 6);
    s->pressures = QList<double>(s->pts.size(), 0.9);
    s->brush = brushes[i % 5];
    page.append(s);
  }
  return page;
}

QImage paintedWhole(const InkStrokeList& strokes, double scale) {
  QImage image(kPageSize * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.scale(scale, scale);
  ink::paintInk(canvas, strokes, kPage, nullptr, true);
  return image;
}

int pixelsThatDiffer(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
  return differ;
}

// Each band's rows copied out as the lane hands them over, and how many times each row was.
struct HandedRows {
  QImage copy;
  uchar* bits;
  std::vector<int> times;

  explicit HandedRows(QSize pixels)
      : copy(pixels, QImage::Format_ARGB32_Premultiplied), bits(copy.bits()), times(size_t(pixels.height())) {
    copy.fill(Qt::transparent);
  }
  ink::BandDrawn onDrawn() {
    return [this](const QImage& image, int top, int bottom) {
      const qsizetype line = image.bytesPerLine();
      std::memcpy(bits + top * line, image.constBits() + top * line, size_t((bottom - top) * line));
      for (int row = top; row < bottom; ++row) ++times[size_t(row)];
    };
  }
};

TEST(RasterBands, DrawsThePixelsOfOnePainterOverTheWholePage) {
  const InkStrokeList page = fixturePage();
  for (double scale : {1.0, 2.0}) {
    const QImage whole = paintedWhole(page, scale);
    ASSERT_GT(whole.height(), 8 * 32) << "the page spans many bands";
    for (int lanes : {1, 2, 3, 4}) {
      // The second raster lays down what the lanes kept of the first.
      for (const char* time : {"first", "again"}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << lanes << " lanes, " << time);
        HandedRows handed(whole.size());
        const QImage bands =
            ink::rasterBands(page, whole.size(), scale, kPage, lanes, nullptr, handed.onDrawn());
        EXPECT_EQ(pixelsThatDiffer(bands, whole), 0) << "of " << whole.width() << "x" << whole.height();
        // Rows are handed over once each, already drawn: work done with them sees the finished ink.
        EXPECT_EQ(pixelsThatDiffer(handed.copy, whole), 0);
        EXPECT_EQ(std::count(handed.times.begin(), handed.times.end(), 1), whole.height());
      }
    }
  }
}

// The same strokes down the page moved by `dy` (page units), as new objects.
InkStrokeList movedCopies(const InkStrokeList& page, double dy) {
  InkStrokeList moved;
  for (const InkStrokePtr& s : page) {
    auto copy = std::make_shared<InkStroke>(*s);
    for (QPointF& p : copy->pts) p += QPointF(0, dy / kPage);
    moved.append(copy);
  }
  return moved;
}

// A page rastered again is not walked again: what the raster keeps of the page before must not stand
// for a page that has changed since, however little, nor for strokes made where freed ones lay.
TEST(RasterBands, APageChangedSinceItsLastRasterIsDrawnAsItIsNow) {
  struct Change {
    const char* why;
    std::function<InkStrokeList(InkStrokeList&)> after;  // may let go of the page before
  };
  const Change changes[] = {
      {"one stroke replaced by a copy lower down, the count the same",
       [](InkStrokeList& before) {
         InkStrokeList now = before;
         now[3] = movedCopies({before[3]}, before[3]->pts[0].y() * kPage > 200 ? -150 : 150).front();
         return now;
       }},
      {"the same strokes in another order",
       [](InkStrokeList& before) { return InkStrokeList(before.rbegin(), before.rend()); }},
      {"a stroke gone and another added",
       [](InkStrokeList& before) {
         InkStrokeList now = before.mid(1);
         now.append(movedCopies({before[0]}, before[0]->pts[0].y() * kPage > 200 ? -150 : 150).front());
         return now;
       }},
      {"every stroke freed and new ones made lower down, where the freed ones may have lain",
       [](InkStrokeList& before) {
         const InkStrokeList moved = movedCopies(before, 0);
         before.clear();
         return movedCopies(moved, 60);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.why);
    // The handwriting only: no stroke drawn by the pen holds the bands' edges back.
    InkStrokeList before = movedCopies(fixturePage().mid(0, 120), 0);
    ink::rasterBands(before, kPageSize, 1, kPage, 2);
    const InkStrokeList now = change.after(before);
    EXPECT_EQ(pixelsThatDiffer(ink::rasterBands(now, kPageSize, 1, kPage, 2), paintedWhole(now, 1)), 0);
  }
}

TEST(RasterBands, ClearsEveryBandAndGivesNothingWhenCancelledOrWithoutPixels) {
  const QImage none = ink::rasterBands({}, kPageSize, 1, kPage, 3);
  ASSERT_EQ(none.size(), kPageSize);
  int inked = 0;
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x) inked += none.pixel(x, y) != 0;
  EXPECT_EQ(inked, 0) << "a new image's memory is not left as it was";
  std::atomic<bool> cancel = true;
  EXPECT_TRUE(ink::rasterBands(fixturePage(), kPageSize, 1, kPage, 3, &cancel).isNull());
  EXPECT_TRUE(ink::rasterBands(fixturePage(), QSize(0, 420), 1, kPage, 3).isNull());
}

}  // namespace
