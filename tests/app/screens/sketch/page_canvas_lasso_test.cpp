// The lasso of a page canvas through the real event path: what a loop and a
// tap select, moving and scaling the selection as one undo step, the
// selection bar's actions, Esc, and paste from the ink clipboard.
#include <QtCore/QLineF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>
#include <numbers>

#include "kit/selection_bar.h"
#include "page_canvas_fixture.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "ui/controls.h"

namespace {

// Spreads n points evenly from x0 to x1 with both ends included, so n must be at least 2. The
// spacing matters to the loop tests, which count points: 0.1 to 0.6 in 10 points gives steps of
// about 0.056.
InkStroke dotted(double y, double x0, double x1, int n, QColor color = QColor(0x1565C0)) {
  InkStroke s;
  for (int i = 0; i < n; ++i) s.pts.append({x0 + (x1 - x0) * i / (n - 1), y});
  s.color = color;
  s.width = 0.01;
  return s;
}

// Text that does not parse becomes a default stroke instead of stopping the test here, so the
// checks on its fields have to show it.
InkStroke readBack(const QString& text) { return InkStroke::tryParse(text).value_or(InkStroke{}); }

// A closed loop of the rectangle's corners and edge midpoints (page fractions).
QList<QPointF> loop(QRectF r) {
  // The first corner is repeated at the end to close the loop. The midpoints give the drag more
  // moves, as a hand-drawn loop would have.
  return {r.topLeft(),     QPointF(r.center().x(), r.top()),
          r.topRight(),    QPointF(r.right(), r.center().y()),
          r.bottomRight(), QPointF(r.center().x(), r.bottom()),
          r.bottomLeft(),  QPointF(r.left(), r.center().y()),
          r.topLeft()};
}

class PageCanvasLassoTest : public PageCanvasTest {
 protected:
  PageCanvasLassoTest() { InkClipboard::reset(); }
  void lasso(QRectF r) {
    QList<QPointF> points;
    for (const QPointF& p : loop(r)) points.append(at(p.x(), p.y()));
    auto mouse = window->mouse();
    stroke(mouse, points);
    run();
  }
  SelectionBarButton* barButton(PageCanvas* canvas, const QString& tip) {
    QWidget* bar = canvas->selection().bar();
    if (!bar) return nullptr;
    for (auto* b : ui::test_kit::childrenOfType<SelectionBarButton>(bar))
      if (b->toolTip() == tip && b->isVisible()) return b;
    return nullptr;
  }
  void press(PageCanvas* canvas, const QString& tip) {
    SelectionBarButton* b = barButton(canvas, tip);
    ASSERT_NE(b, nullptr) << tip.toStdString();
    window->click(b->mapTo(window->widget(), b->rect().center()));
    run();
  }
};

// Whether r is inside poly by the even-odd rule, each edge looked at.
bool insideByEveryEdge(const QList<QPointF>& poly, QPointF r) {
  bool inside = false;
  for (qsizetype i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const QPointF a = poly[i], b = poly[j];
    if ((a.y() > r.y()) != (b.y() > r.y()) &&
        r.x() < (b.x() - a.x()) * (r.y() - a.y()) / (b.y() - a.y()) + a.x())
      inside = !inside;
  }
  return inside;
}

// The banded test answers as a look at every edge does, on loops long and short, concave, crossing
// themselves and with flat edges, at points inside, outside, on band edges and beyond the loop's rows.
TEST(LassoMaths, TheBandedInsideTestAgreesWithEveryEdgesTest) {
  QList<QPointF> wobbly;  // a long loop, as a lasso round a page draws
  for (int i = 0; i < 300; ++i) {
    const double a = 2 * std::numbers::pi * i / 300;
    const double rr = 0.4 + 0.08 * std::sin(7 * a);
    wobbly.append({0.5 + rr * std::cos(a), 0.5 + rr * std::sin(a)});
  }
  QList<QPointF> star;
  for (int i = 0; i < 10; ++i) {
    const double a = 2 * std::numbers::pi * i / 10;
    const double rr = i % 2 ? 0.15 : 0.45;
    star.append({0.5 + rr * std::cos(a), 0.5 + rr * std::sin(a)});
  }
  const QList<QList<QPointF>> loops{
      wobbly,
      star,
      {{0, 0}, {1, 1}, {1, 0}, {0, 1}},                                          // a bow tie
      {{0.1, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.5, 0.8}, {0.5, 0.4}, {0.1, 0.4}},  // flat edges, concave
      {{0.2, 0.5}, {0.8, 0.5}}};                                                 // no area
  for (qsizetype k = 0; k < loops.size(); ++k) {
    SCOPED_TRACE(k);
    const lasso_geometry::PolygonTest test(loops[k]);
    int inside = 0;
    for (int y = -2; y <= 42; ++y)
      for (int x = -2; x <= 42; ++x) {
        const QPointF r(x / 40.0, y / 40.0);
        ASSERT_EQ(test.inside(r), insideByEveryEdge(loops[k], r)) << r.x() << "," << r.y();
        inside += test.inside(r) ? 1 : 0;
      }
    if (k < 4) {
      EXPECT_GT(inside, 0);
    }
  }
}

TEST(LassoMaths, InsideTestAndMapsOfShapes) {
  const QList<QPointF> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(lasso_geometry::insidePolygon(square, {0.5, 0.5}));
  EXPECT_FALSE(lasso_geometry::insidePolygon(square, {1.5, 0.5}));

  InkStroke rect;
  rect.pts = {{0, 0}, {0.2, 0.1}};
  rect.shape = QStringLiteral("rect");
  InkStroke tri = rect;
  tri.shape = QStringLiteral("triangle");
  const InkStrokeList shapes{std::make_shared<InkStroke>(rect), std::make_shared<InkStroke>(tri)};
  const auto quarter = lasso_geometry::turn({0.1, 0.05}, std::numbers::pi / 2);
  const InkStrokeList right = lasso_geometry::mapStrokes(shapes, quarter, true);
  EXPECT_EQ(right[0]->shape, QStringLiteral("rect")) << "a rectangle turned by 90° stays one";
  EXPECT_FALSE(right[1]->shape.has_value()) << "a triangle becomes its outline";
  EXPECT_GT(right[1]->pts.size(), 2);
  const InkStrokeList slanted =
      lasso_geometry::mapStrokes(shapes, lasso_geometry::turn({0.1, 0.05}, 0.5), false);
  EXPECT_FALSE(slanted[0]->shape.has_value()) << "turned by 30° a rectangle becomes its outline";
}

TEST_F(PageCanvasLassoTest, ALoopSelectsStrokesMostlyInsideItAndATapSelectsOneStroke) {
  addStored(dotted(0.2, 0.1, 0.6, 10));  // 5 of 10 points inside the loop below
  addStored(dotted(0.3, 0.1, 0.5, 10));  // 4 of 10 inside
  addStored(dotted(0.6, 0.1, 0.9, 4));
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.35, 0.1, 0.4, 0.3));
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  EXPECT_EQ(tools.selectionOwner, canvas);
  ASSERT_NE(canvas->selection().bar(), nullptr);

  window->key(Qt::Key_Escape);
  run();
  EXPECT_TRUE(canvas->selection().selected().isEmpty()) << "Esc drops the selection";
  EXPECT_EQ(tools.mode(), QStringLiteral("lasso"));

  window->click(at(0.5, 0.6).toPoint());
  run();
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{2})) << "a tap on a stroke selects it";
  window->click(at(0.5, 0.9).toPoint());  // outside the frame: the selection goes, and lasso mode
  run();
  EXPECT_TRUE(canvas->selection().selected().isEmpty());
  EXPECT_EQ(tools.selectionOwner, nullptr);
  EXPECT_NE(tools.mode(), QStringLiteral("lasso"));
}

TEST_F(PageCanvasLassoTest, MovingAndScalingWriteOneStepAndKeepTheChangedStrokesSelected) {
  addStored(dotted(0.2, 0.2, 0.4, 5, QColor(0x111111)));
  addStored(dotted(0.3, 0.2, 0.4, 5, QColor(0x222222)));
  addStored(dotted(0.8, 0.1, 0.9, 5, QColor(0x333333)));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.15, 0.15, 0.3, 0.2));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0, 1}));

  auto mouse = window->mouse();
  stroke(mouse, {at(0.3, 0.25), at(0.35, 0.3), at(0.4, 0.35)});
  run();
  QStringList after = stored();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[0], before[2]) << "the moved strokes come last";
  EXPECT_NEAR(readBack(after[1]).pts.front().x(), 0.3, 1e-4);
  EXPECT_NEAR(readBack(after[1]).pts.front().y(), 0.3, 1e-4);
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{1, 2}));
  ASSERT_EQ(edits.size(), 1);

  // The bottom-right handle dragged out to twice the size.
  const QRectF b = *canvas->selection().bounds();
  const QPointF corner =
      b.bottomRight() * kW + QPointF(LassoSelection::kFrameInset, LassoSelection::kFrameInset);
  // The scale follows the pointer's place against the opposite corner, not how far it moved.
  const QPointF twice = (b.topLeft() + 2 * (b.bottomRight() - b.topLeft())) * kW;
  stroke(mouse, {corner, (corner + twice) / 2, twice});
  run();
  after = stored();
  ASSERT_EQ(after.size(), 3);
  EXPECT_NEAR(readBack(after[2]).width, 0.02, 1e-3) << "twice the width and height double the stroke width";
  EXPECT_EQ(edits.size(), 2);

  EXPECT_TRUE(settle(edits[1].undo())->succeeded());
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  after = stored();
  std::sort(after.begin(), after.end());
  QStringList sorted = before;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(after, sorted);
}

TEST_F(PageCanvasLassoTest, TheBarCopiesCutsDeletesTurnsAndFlips) {
  addStored(dotted(0.2, 0.2, 0.4, 5, QColor(0x111111)));
  addStored(dotted(0.8, 0.1, 0.9, 5, QColor(0x333333)));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.15, 0.15, 0.3, 0.1));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));

  press(canvas, QStringLiteral("Copy"));
  EXPECT_EQ(InkClipboard::strokes().size(), 1);
  EXPECT_EQ(stored(), before) << "copy changes nothing on the page";
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{0}));

  press(canvas, QStringLiteral("Rotate & flip"));
  EXPECT_TRUE(canvas->selection().turnBarShown());
  press(canvas, QStringLiteral("Rotate right 90°"));
  QStringList after = stored();
  const InkStroke turned = readBack(after.back());
  EXPECT_NEAR(turned.pts.front().x(), turned.pts.back().x(), 1e-4) << "the level line stands upright";
  EXPECT_FALSE(canvas->selection().turnBarShown()) << "the bar returns to its main actions";

  press(canvas, QStringLiteral("Rotate & flip"));
  press(canvas, QStringLiteral("Flip vertically"));
  press(canvas, QStringLiteral("Rotate & flip"));
  press(canvas, QStringLiteral("Flip vertically"));
  const InkStroke back = readBack(stored().back());
  ASSERT_EQ(back.pts.size(), turned.pts.size());
  for (qsizetype i = 0; i < back.pts.size(); ++i)
    EXPECT_LT(QLineF(back.pts[i], turned.pts[i]).length(), 1e-4) << "two flips put every point back";

  press(canvas, QStringLiteral("Cut"));
  EXPECT_EQ(stored(), QStringList{before[1]});
  EXPECT_EQ(InkClipboard::strokes().size(), 1);
  EXPECT_EQ(tools.mode(), QStringLiteral("lasso")) << "lasso mode stays after a cut";

  window->click(at(0.85, 0.8).toPoint());
  run();
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  InkClipboard::reset();
  press(canvas, QStringLiteral("Delete"));
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_FALSE(InkClipboard::hasContent()) << "delete leaves the clipboard alone";
}

TEST_F(PageCanvasLassoTest, ARightClickPastesOnAnotherPageCentredOnThePointAndSelected) {
  addStored(dotted(0.2, 0.2, 0.4, 5));
  PageCanvas* first = makeCanvas(0);
  tools.enterLasso();
  lasso(QRectF(0.15, 0.15, 0.3, 0.1));
  press(first, QStringLiteral("Copy"));
  delete first;
  run();

  PageCanvas* second = makeCanvas(1);
  tools.setMode(QStringLiteral("pen"));
  window->click(at(0.99, 0.5).toPoint(), Qt::RightButton);
  run();
  ui::Button* row = nullptr;
  for (auto* b : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
    if (b->isVisible() && b->text() == u"Paste") row = b;
  ASSERT_NE(row, nullptr) << "the menu's one row";
  window->click(row->mapTo(window->widget(), row->rect().center()));
  run();
  const QStringList pasted = stored(1);
  ASSERT_EQ(pasted.size(), 1);
  const InkStroke s = readBack(pasted[0]);
  EXPECT_NEAR(s.pts.back().x(), 1.0, 1e-4) << "moved inside the page";
  EXPECT_NEAR(s.pts.front().y(), 0.5, 1e-4);
  EXPECT_EQ(second->selection().selected(), (QSet<int>{0}));
  EXPECT_EQ(tools.mode(), QStringLiteral("lasso"));
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_TRUE(stored(1).isEmpty());
}

TEST_F(PageCanvasLassoTest, TheKnobTurnsTheSelectionSnappingNear45AndATurnBackTo0WritesNothing) {
  addStored(dotted(0.3, 0.3, 0.5, 5));
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.25, 0.25, 0.3, 0.1));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  const QRectF b = *canvas->selection().bounds();
  const QPointF c = b.center() * kW;
  // The knob stands right of the frame on its centre line, at angle 0 about the centre.
  const double reach = b.width() / 2 * kW + LassoSelection::kFrameInset + 32;
  const auto around = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return c + reach * QPointF(std::cos(a), std::sin(a));
  };
  auto mouse = window->mouse();
  stroke(mouse, {around(0), around(20), around(3)});
  run();
  EXPECT_TRUE(edits.isEmpty()) << "a turn released within the snap of 0° writes nothing";
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{0}));

  stroke(mouse, {around(0), around(20), around(43)});
  run();
  ASSERT_EQ(edits.size(), 1);
  const InkStroke turned = readBack(stored().back());
  const QPointF d = turned.pts.back() - turned.pts.front();
  EXPECT_NEAR(std::atan2(d.y(), d.x()) * 180 / std::numbers::pi, 45, 0.1) << "43° snaps to 45°, clockwise";
}

TEST_F(PageCanvasLassoTest, TheDockRestylesTheSelectionAndItStaysSelected) {
  InkStroke s = dotted(0.3, 0.3, 0.5, 5);
  s.brush = QStringLiteral("pencil");
  s.opacity = 0.5;
  addStored(s);
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.25, 0.25, 0.3, 0.1));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  canvas->restyleColor(QColor(0xC62828));
  run();
  EXPECT_EQ(readBack(stored().back()).color, QColor(0xC62828));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  // The ballpoint has no adjustable opacity: the strokes take 1, whatever is passed; the brush stays.
  canvas->restylePen(sketch_model::penToolById(QStringLiteral("ballpoint")), 4, 0.3);
  run();
  const InkStroke restyled = readBack(stored().back());
  EXPECT_NEAR(restyled.width, 4.0 / 794, 1e-5);
  EXPECT_EQ(restyled.opacity, 1);
  EXPECT_EQ(restyled.brush, s.brush);
  EXPECT_EQ(restyled.color, QColor(0xC62828));
  EXPECT_EQ(edits.size(), 2);
}

// The regions a widget is asked to paint.
class PaintedRegions : public QObject {
 public:
  // Qt drops an event filter when the filter object is destroyed, so the watcher may go before the
  // widget it watches.
  explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    // Regions add up over several paint events. A test empties the sum just before the step whose
    // repaint it wants to measure.
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    // Returning false passes the event on, so the widget still paints as usual.
    return false;
  }
  QRegion painted;
  // Every pixel of r painted (QRegion::contains asks only for an overlap).
  bool covers(const QRect& r) const { return (QRegion(r) - painted).isEmpty(); }
};

TEST_F(PageCanvasLassoTest, ALoopAndAMovedSelectionRepaintWhereTheyWereAndAreAndNoMore) {
  addStored(dotted(0.2, 0.2, 0.3, 5));
  PageCanvas* canvas = makeCanvas();
  PaintedRegions regions(canvas);
  const QPoint farCorner(int(kW) - 4, 590);
  tools.enterLasso();
  auto mouse = window->mouse();
  mouse.down(at(0.1, 0.1));
  env.pump(16);
  mouse.moveTo(at(0.4, 0.1));
  env.pump(16);
  regions.painted = QRegion();
  mouse.moveTo(at(0.4, 0.4));
  env.pump(16);
  EXPECT_TRUE(regions.covers(QRect(at(0.4, 0.1).toPoint(), at(0.4, 0.4).toPoint()))) << "the new edge";
  EXPECT_FALSE(regions.painted.intersects(QRect(at(0.2, 0.2).toPoint(), at(0.3, 0.3).toPoint())))
      << "the loop's inside, where nothing is drawn";
  EXPECT_FALSE(regions.painted.contains(farCorner));
  mouse.moveTo(at(0.1, 0.4));
  env.pump(16);
  mouse.moveTo(at(0.1, 0.1));
  mouse.up();
  run();
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));

  const auto frame = [canvas] {
    const QRectF b = canvas->selection().bounds().value_or(QRectF());
    const double inset = LassoSelection::kFrameInset;
    return QRectF(b.topLeft() * kW, b.size() * kW).adjusted(-inset, -inset, inset, inset);
  };
  mouse.down(frame().center());
  env.pump(16);
  mouse.moveTo(frame().center() + QPointF(4, 4));
  env.pump(16);
  const QRect before = frame().toAlignedRect();
  regions.painted = QRegion();
  mouse.moveTo(frame().center() + QPointF(60, 30));
  env.pump(16);
  const QRect after = frame().toAlignedRect();
  EXPECT_TRUE(regions.covers(before)) << "where the selection was";
  EXPECT_TRUE(regions.covers(after)) << "where it is now";
  EXPECT_FALSE(regions.painted.contains(farCorner));
  mouse.up();
  run();
}

// A loop drawn edge by edge, each frame repainting only what it asked for, and a selection moved the
// same way, show the pixels of the canvas painted whole, and the loop those of its points dashed at once
// over the page: at the loop's joins, where it crosses ink and itself, and where the moved selection was
// and is.
TEST_F(PageCanvasLassoTest, RepaintsOfALoopAndAMoveLeaveTheWholePaintsPixels) {
  addStored(dotted(0.2, 0.2, 0.3, 5));
  addStored(dotted(0.35, 0.15, 0.45, 7, QColor(0x2E7D32)));
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  KeptPicture kept(canvas);
  const QImage page = kept.picture;
  auto mouse = window->mouse();
  const auto step = [&](QPointF to) {
    mouse.moveTo(to);
    env.pump(16);
    kept.catchUp();
  };
  mouse.down(at(0.1, 0.1));
  env.pump(16);
  kept.catchUp();
  // Round the strokes and back across the loop's own start, with short and long edges.
  for (int i = 1; i <= 40; ++i) {
    const double a = 2 * std::numbers::pi * i / 36;
    step(at(0.28 + 0.22 * std::cos(a + 3.9), 0.27 + 0.17 * std::sin(a + 3.9)));
  }
  step(at(0.6, 0.12));
  const QImage loop = kept.whole();
  EXPECT_EQ(differingPixels(kept.picture, loop, loop.rect()), 0) << "the loop";
  QImage dashed = page;
  {
    const QList<QPointF> points = canvas->selection().loop().value_or(QList<QPointF>());
    ASSERT_GT(points.size(), 40);
    QPainter p(&dashed);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(points.front() * kW);
    for (const QPointF& pt : points) path.lineTo(pt * kW);
    p.setPen(page_canvas::selDashPen());
    p.drawPath(path);
  }
  EXPECT_EQ(differingPixels(loop, dashed, loop.rect()), 0) << "the loop dashed at once";
  mouse.up();
  run();
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0, 1}));
  kept.picture = kept.whole();

  const QRectF b = canvas->selection().bounds().value_or(QRectF());
  const QPointF c = b.center() * kW;
  mouse.down(c);
  env.pump(16);
  kept.catchUp();
  for (int i = 1; i <= 3; ++i) step(c + QPointF(40 * i, 30 * i));
  EXPECT_EQ(differingPixels(kept.picture, kept.whole(), kept.picture.rect()), 0) << "the move";
  mouse.up();
  run();
}

// A page taller than the view, scrolled down: the loop drawn in the part on screen is there, where its
// points are.
TEST_F(PageCanvasLassoTest, ALoopOnAPagePartlyOutOfViewShowsWhereItsPointsAre) {
  addStored(dotted(0.6, 0.2, 0.3, 5));
  PageCanvas* canvas = makeCanvas();
  const QPoint scrolled(0, -150);
  canvas->move(scrolled);
  env.pump(16);
  tools.enterLasso();
  KeptPicture kept(canvas);
  const QImage page = kept.picture;
  auto mouse = window->mouse();
  const auto on = [&](double x, double y) { return at(x, y) + QPointF(scrolled); };
  mouse.down(on(0.1, 0.5));
  for (int i = 1; i <= 24; ++i) {
    const double a = 2 * std::numbers::pi * i / 24;
    mouse.moveTo(on(0.3 - 0.2 * std::cos(a), 0.6 - 0.12 * std::sin(a)));
    env.pump(16);
    kept.catchUp();
  }
  QImage dashed = page;
  {
    const QList<QPointF> points = canvas->selection().loop().value_or(QList<QPointF>());
    ASSERT_GT(points.size(), 20);
    QPainter p(&dashed);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(points.front() * kW);
    for (const QPointF& pt : points) path.lineTo(pt * kW);
    p.setPen(page_canvas::selDashPen());
    p.drawPath(path);
  }
  const QRect shown = QRect(QPoint(0, 0), window->widget()->size()).translated(-scrolled) & canvas->rect();
  EXPECT_EQ(differingPixels(kept.picture, dashed, shown), 0);
  EXPECT_GT(differingPixels(page, dashed, shown), 0) << "the loop is there to see";
  mouse.up();
  run();
}

TEST_F(PageCanvasLassoTest, AFingerHeldStillOpensThePasteMenuAndAMovingOneDoesNot) {
  InkStroke s = dotted(0, 0, 0.2, 3);
  InkClipboard::copy({s}, QRectF(0, 0, 0.2, 0));
  makeCanvas();
  const auto pasteRow = [&]() -> ui::Button* {
    for (auto* b : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
      if (b->isVisible() && b->text() == u"Paste") return b;
    return nullptr;
  };
  auto finger = window->finger(1);
  finger.down(at(0.5, 0.5));
  env.pump(200);
  finger.moveTo(at(0.5, 0.5) + QPointF(12, 0));  // beyond the 10 px the hold allows
  env.pump(500);
  finger.up();
  run();
  EXPECT_EQ(pasteRow(), nullptr);

  finger = window->finger(2);
  finger.down(at(0.5, 0.5));
  env.pump(PageInput::kHoldMs + 50);
  finger.up();
  run();
  ui::Button* row = pasteRow();
  ASSERT_NE(row, nullptr);
  window->click(row->mapTo(window->widget(), row->rect().center()));
  run();
  EXPECT_EQ(stored().size(), 1);
}

}  // namespace

// While the selection moves, the rest of the page shows as it was, the lifted strokes where the pointer
// took them and paper where they were; once they are put down the page shows the same, read anew.
TEST_F(PageCanvasLassoTest, AMoveShowsTheRestOfThePageAndTheLiftedStrokesWhereThePointerIs) {
  const QColor lifted(0x111111), rest(0xC62828);
  addStored(dotted(0.2, 0.2, 0.4, 5, lifted));
  addStored(dotted(0.6, 0.1, 0.9, 9, rest));
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  lasso(QRectF(0.15, 0.15, 0.3, 0.1));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  const QColor paper = window->grab().pixelColor(at(0.3, 0.45).toPoint());
  auto mouse = window->mouse();
  stroke(mouse, {at(0.3, 0.2), at(0.3, 0.3), at(0.3, 0.45)}, false);
  const auto shows = [&](const QImage& shot) {
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(at(0.3, 0.45).toPoint())), ui::test_kit::hex(lifted))
        << "the lifted strokes at the pointer";
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(at(0.3, 0.2).toPoint())), ui::test_kit::hex(paper))
        << "paper where they were";
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(at(0.75, 0.6).toPoint())), ui::test_kit::hex(rest))
        << "the rest of the page";
  };
  {
    SCOPED_TRACE("while moving");
    shows(window->grab());
    EXPECT_FALSE(canvas->flatPicture().isNull()) << "the rest of the page as one picture";
  }
  mouse.up();
  run();
  SCOPED_TRACE("put down");
  ASSERT_EQ(edits.size(), 1);
  shows(window->grab());
}

// A move of the whole page's selection shows, while the pointer holds it, what the page shows once the
// strokes are put down and read anew: the strokes and the frame round them where the pointer took them.
TEST_F(PageCanvasLassoTest, AMoveOfEverythingShowsWhileItMovesWhatThePutDownPageShows) {
  for (int i = 0; i < 12; ++i) {
    InkStroke s = dotted(0.1 + 0.09 * i, 0.1 + 0.02 * i, 0.6 + 0.02 * i, 8,
                         i % 2 ? QColor(0xC62828) : QColor(0x1565C0));
    s.pressures = QList<double>(8, 0.4 + 0.05 * i);
    addStored(s);
  }
  PageCanvas* canvas = makeCanvas();
  tools.enterLasso();
  canvas->selection().selectAll();
  run();
  ASSERT_EQ(canvas->selection().selected().size(), 12);
  const QImage before = window->grab();
  const QRectF b = *canvas->selection().bounds();
  const QPointF from = at(b.center().x(), b.center().y()).toPoint();
  auto mouse = window->mouse();
  stroke(mouse, {from, from + QPointF(9, 5), from + QPointF(23, 17)}, false);
  const QImage during = window->grab();
  mouse.up();
  run();
  ASSERT_EQ(edits.size(), 1);
  window->grab();
  const QImage after = window->grab();
  const QRect page(0, 0, int(kW), 600);
  ASSERT_GT(differingPixels(before, after, page), 0) << "the strokes moved";
  QWidget* bar = canvas->selection().bar();
  ASSERT_NE(bar, nullptr);
  const QRect barArea(bar->mapTo(window->widget(), QPoint(0, 0)), bar->size());
  EXPECT_EQ(differingPixels(during, after, page, barArea.adjusted(-16, -16, 16, 16)), 0)
      << "the bar shows once the strokes are put down";
}
