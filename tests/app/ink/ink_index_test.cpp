#include <gtest/gtest.h>

#include <QtCore/QLineF>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "ink/ink_bounds.h"
#include "ink/ink_index.h"

namespace {

InkStrokePtr lineOf(QList<QPointF> pts, double width = 0.003) {
  auto s = std::make_shared<InkStroke>();
  s->pts = std::move(pts);
  s->color = QColor(ink::kDefaultInk);
  s->width = width;
  return s;
}

// Bounds and area meet, edges included (QRectF::intersects passes over boxes of no width).
bool meets(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QList<int> scanMeeting(const InkStrokeList& strokes, const QRectF& area) {
  QList<int> out;
  for (int i = 0; i < strokes.size(); ++i)
    if (meets(ink::strokeBounds(strokes[i]), area)) out << i;
  return out;
}

QList<int> indexMeeting(const ink::StrokeIndex& index, const InkStrokeList& strokes, const QRectF& area) {
  QList<int> out;
  for (int i : index.near(area)) {
    EXPECT_TRUE(i >= 0 && i < strokes.size()) << "position " << i << " of " << strokes.size();
    if (i >= 0 && i < strokes.size() && meets(ink::strokeBounds(strokes[i]), area)) out << i;
  }
  return out;
}

// The strokes whose bounds intersect the area, as the painter's bands and redraws pick them.
QList<int> scanIntersecting(const InkStrokeList& strokes, const QRectF& area) {
  QList<int> out;
  for (int i = 0; i < strokes.size(); ++i)
    if (ink::strokeBounds(strokes[i]).intersects(area)) out << i;
  return out;
}

// The strokes an eraser of radius r at p touches, by a look at every stroke and through the index.
QList<int> scanHits(const InkStrokeList& strokes, QPointF p, double r) {
  QList<int> out;
  for (int i = 0; i < strokes.size(); ++i)
    if (ink::strokeHit(strokes[i], p, r)) out << i;
  return out;
}

QList<int> indexHits(const ink::StrokeIndex& index, const InkStrokeList& strokes, QPointF p, double r) {
  QList<int> out;
  for (int i : index.near(QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r))))
    if (ink::strokeHit(strokes[i], p, r)) out << i;
  return out;
}

// Probes on every stroke and over the page and past its edges.
void expectSameHitsAsScan(const ink::StrokeIndex& index, const InkStrokeList& strokes, const char* when) {
  ASSERT_EQ(index.size(), strokes.size()) << when;
  for (qsizetype i = 0; i < strokes.size(); ++i) {
    const InkStrokePtr& s = strokes[i];
    const QRectF bounds = ink::strokeBounds(s);
    ASSERT_EQ(indexMeeting(index, strokes, bounds), scanMeeting(strokes, bounds)) << when;
    // Small areas: some strokes' own bounds.
    if (i % 8 == 0) {
      ASSERT_EQ(index.meeting(bounds), scanIntersecting(strokes, bounds)) << when;
    }
    ASSERT_EQ(indexHits(index, strokes, s->pts.front(), 0.002), scanHits(strokes, s->pts.front(), 0.002))
        << when;
  }
  // Bands across the page, of a few cells' height up to most of it.
  for (double height : {0.05, 0.3, 1.2})
    for (double top = -0.3; top <= 2.2; top += 0.29) {
      const QRectF band(-0.5, top, 2, height);
      ASSERT_EQ(index.meeting(band), scanIntersecting(strokes, band)) << when << " band at " << top;
    }
  for (double x = -0.1; x <= 1.1; x += 0.037)
    for (double y = -0.1; y <= 2.2; y += 0.041)
      ASSERT_EQ(indexHits(index, strokes, {x, y}, 0.01), scanHits(strokes, {x, y}, 0.01))
          << when << " at " << x << ", " << y;
}

// A page of every kind of stroke the grid has to file.
InkStrokeList mixedPage() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  InkStrokeList page;
  page << lineOf({{0.1, 0.1}, {0.12, 0.11}});              // inside one cell
  page << lineOf({{0.03, 0.5}, {0.97, 0.52}});             // across a row of cells
  page << lineOf({{0.5, 0.05}, {0.51, 1.35}});             // down a column
  page << lineOf({{0.0, 0.0}, {1.0, 1.41}});               // over the whole page: wide
  page << lineOf({{0.3, 0.3}});                            // a dot
  page << lineOf({{-0.4, -0.3}, {-0.2, -0.25}});           // left of and above the page
  page << lineOf({{0.9, 2.5}, {1.4, 2.6}});                // below the grid's rows
  page << lineOf({{0.6, 0.6}, {nan, 0.61}, {0.62, 0.6}});  // a point that is not a number
  page << lineOf({{0.0625, 0.0625}, {0.0625, 0.09}}, 0);   // on a cell's edge, no width
  auto star = std::make_shared<InkStroke>(*lineOf({{0.7, 0.2}, {0.8, 0.3}}));
  star->shape = QStringLiteral("star");
  page << star;
  return page;
}

TEST(StrokeIndex, FindsEveryStrokeAFullScanFinds) {
  const InkStrokeList page = mixedPage();
  ink::StrokeIndex index;
  index.rebuild(page);
  struct AreaCase {
    const char* why;
    QRectF area;
  };
  const AreaCase cases[] = {
      {"a small area in one cell", QRectF(0.105, 0.105, 0.001, 0.001)},
      {"an area of no size on a cell's edge", QRectF(0.0625, 0.07, 0, 0)},
      {"the middle of the long row", QRectF(0.45, 0.5, 0.01, 0.01)},
      {"far down the long column", QRectF(0.505, 1.3, 0.002, 0.002)},
      {"the whole page", QRectF(0, 0, 1, 1.5)},
      {"above and left of the page", QRectF(-0.35, -0.28, 0.01, 0.01)},
      {"below the grid's rows", QRectF(1.0, 2.55, 0.01, 0.01)},
      {"an area that is not a number", QRectF(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.1, 0.1)},
      {"where only the star's outline reaches", QRectF(0.75, 0.205, 0.001, 0.001)},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.why);
    const QList<int> near = index.near(c.area);
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
    EXPECT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << "a stroke named twice";
    EXPECT_EQ(indexMeeting(index, page, c.area), scanMeeting(page, c.area));
    EXPECT_EQ(index.meeting(c.area), scanIntersecting(page, c.area));
  }
  expectSameHitsAsScan(index, page, "as filed");
}

TEST(StrokeIndex, LooksAtFewStrokesFarFromTheArea) {
  InkStrokeList page;
  for (int i = 0; i < 400; ++i) page << lineOf({{0.05 + 0.002 * (i % 20), 0.05 + 0.06 * (i / 20)}});
  ink::StrokeIndex index;
  index.rebuild(page);
  // The dots near the top left corner only, not the page.
  EXPECT_LE(index.near(QRectF(0.05, 0.05, 0.001, 0.001)).size(), 40);
}

// A page of small strokes along a row, one per cell.
InkStrokeList rowOfStrokes(int n) {
  InkStrokeList page;
  for (int i = 0; i < n; ++i) page << lineOf({{0.01 + 0.04 * i, 0.2}, {0.02 + 0.04 * i, 0.21}});
  return page;
}

TEST(StrokeIndex, CutsMoveTheStrokesAfterThem) {
  struct CutCase {
    const char* why;
    std::vector<std::pair<int, int>> cuts;  // position, pieces
  };
  const CutCase cases[] = {
      {"a stroke gone and the next in two balance out, yet the strokes between move", {{2, 0}, {4, 2}}},
      {"neighbours cut: gone, then one piece", {{3, 0}, {4, 1}}},
      {"the first and the last cut", {{0, 3}, {9, 0}}},
      {"a stroke cut into one piece only", {{5, 1}}},
      {"one stroke cut in three, the strokes after it moving up", {{2, 3}}},
      {"one stroke gone, the strokes after it moving down", {{6, 0}}},
      {"the last stroke cut in two", {{9, 2}}},
      {"a stroke cut into more pieces than a stretch of the order holds", {{4, 600}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.why);
    InkStrokeList page = rowOfStrokes(10);
    ink::StrokeIndex index;
    index.rebuild(page);
    std::vector<ink::StrokeCut> cuts;
    for (auto [at, n] : c.cuts) {
      InkStrokeList pieces;
      // The pieces lie where their stroke lay, as an eraser leaves them.
      for (int k = 0; k < n; ++k) pieces << lineOf(page[at]->pts);
      cuts.push_back({at, pieces});
    }
    index.cut(cuts, ink::PageStrokes(page));
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
      page.removeAt(cut->index);
      for (qsizetype k = 0; k < cut->pieces.size(); ++k) page.insert(cut->index + k, cut->pieces[k]);
    }
    expectSameHitsAsScan(index, page, "after the cuts");
  }
}

// Strokes put in, taken out and cut into pieces in a seeded run, the index followed after every step.
TEST(StrokeIndex, FollowsInsertionsRemovalsAndCuts) {
  std::mt19937 random(7);
  const auto unit = [&random] { return std::uniform_real_distribution<double>(-0.05, 1.05)(random); };
  const auto stroke = [&] {
    const QPointF from(unit(), unit() * 1.4);
    const double reach = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? 0.8 : 0.06;
    return lineOf({from, from + QPointF(reach * (unit() - 0.5), reach * (unit() - 0.5))});
  };
  InkStrokeList page;
  for (int i = 0; i < 60; ++i) page << stroke();
  ink::StrokeIndex index;
  index.rebuild(page);
  for (int step = 0; step < 40; ++step) {
    const int kind = step % 3;
    if (kind == 0) {
      const int at = std::uniform_int_distribution<int>(0, int(page.size()))(random);
      const InkStrokeList added{stroke(), stroke()};
      index.insert(at, added);
      page.insert(at, added[0]);
      page.insert(at + 1, added[1]);
    } else if (kind == 1 && !page.isEmpty()) {
      const int at = std::uniform_int_distribution<int>(0, int(page.size()) - 1)(random);
      index.remove(at, page[at]);
      page.removeAt(at);
    } else {
      // Some strokes cut into none, one or three pieces, in one renumbering.
      std::vector<ink::StrokeCut> cuts;
      for (int i = 0; i < page.size(); i += std::uniform_int_distribution<int>(1, 6)(random)) {
        InkStrokeList pieces;
        const int n = std::uniform_int_distribution<int>(0, 3)(random);
        for (int k = 0; k < n; ++k) pieces << stroke();
        cuts.push_back({i, pieces});
      }
      index.cut(cuts, ink::PageStrokes(page));
      for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
        page.removeAt(c->index);
        for (qsizetype k = 0; k < c->pieces.size(); ++k) page.insert(c->index + k, c->pieces[k]);
      }
    }
    expectSameHitsAsScan(index, page,
                         kind == 0   ? "after an insertion"
                         : kind == 1 ? "after a removal"
                                     : "after cuts");
  }
}

// A page long enough that its order is kept in many stretches: thousands of cuts, a long stretch cut
// away to nothing, hundreds put in at one place and strokes taken from the front, the index followed
// after each kind of step.
TEST(StrokeIndex, FollowsThousandsOfEditsOnALongPage) {
  std::mt19937 random(11);
  const auto unit = [&random] { return std::uniform_real_distribution<double>(0.0, 1.0)(random); };
  const auto stroke = [&] {
    const QPointF from(unit(), unit() * 1.4);
    return lineOf({from, from + QPointF(0.02 * unit(), 0.02 * unit())});
  };
  InkStrokeList page;
  for (int i = 0; i < 2000; ++i) page << stroke();
  ink::StrokeIndex index;
  index.rebuild(page);
  const auto applyCuts = [&](const std::vector<ink::StrokeCut>& cuts) {
    index.cut(cuts, ink::PageStrokes(page));
    for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
      page.removeAt(c->index);
      for (qsizetype k = 0; k < c->pieces.size(); ++k) page.insert(c->index + k, c->pieces[k]);
    }
  };
  InkStrokeList added;
  for (int i = 0; i < 700; ++i) added << stroke();
  index.insert(300, added);
  for (qsizetype k = 0; k < added.size(); ++k) page.insert(300 + k, added[k]);
  expectSameHitsAsScan(index, page, "after strokes put in at one place");
  // Eraser moves: a few strokes each cut into none to three pieces.
  for (int move = 0; move < 1500; ++move) {
    std::vector<ink::StrokeCut> cuts;
    int at = std::uniform_int_distribution<int>(0, int(page.size()) - 1)(random);
    for (int k = 0; k < 3 && at < page.size(); ++k, at += std::uniform_int_distribution<int>(1, 40)(random)) {
      InkStrokeList pieces;
      for (int n = std::uniform_int_distribution<int>(0, 3)(random); n > 0; --n) pieces << stroke();
      cuts.push_back({at, pieces});
    }
    applyCuts(cuts);
  }
  expectSameHitsAsScan(index, page, "after many eraser moves");
  std::vector<ink::StrokeCut> away;
  for (int i = 500; i < 900; ++i) away.push_back({i, {}});
  applyCuts(away);
  expectSameHitsAsScan(index, page, "after a long stretch cut away");
  for (int i = 0; i < 200; ++i) {
    index.remove(0, page.front());
    page.removeFirst();
  }
  expectSameHitsAsScan(index, page, "after strokes taken from the front");
}

}  // namespace
