// The layers a page canvas paints around its committed ink: the glow of the
// word written at the playing moment of a recording, the highlighter being
// drawn under the ink, the lasso selection's frame, and the eraser ring, on
// light and dark paper and themes.
#include <cmath>
#include <numbers>

#include "audio/playback_center.h"
#include "page_canvas_fixture.h"
#include "screens/sketch/canvas/sketch_handles.h"
#include "ui/theme.h"

namespace {

const QString kRec = QStringLiteral("rec-1");

// A short stroke written rt ms into the recording.
InkStroke timed(QPointF a, QPointF b, qint64 rt, const QString& rec = kRec) {
  InkStroke s;
  s.pts = {a, b};
  s.color = QColor(0x111111);
  s.width = 0.005;
  s.rec = rec;
  s.rt = rt;
  return s;
}

void playAt(qint64 ms, const QString& rec = kRec) {
  SketchPlayback::current.set(SketchPlayback::Position{ms, rec});
}

// How far a colour leans to amber: red over blue.
int amberLean(const QColor& c) { return c.red() - c.blue(); }

}  // namespace

class PageCanvasGlowTest : public PageCanvasTest {
 protected:
  PageCanvasGlowTest() {
    // One word of two strokes written at 1.0 s and 1.3 s, and a stroke of another recording far below.
    addStored(timed({0.2, 0.3}, {0.3, 0.3}, 1000));
    addStored(timed({0.3, 0.3}, {0.4, 0.3}, 1300));
    addStored(timed({0.2, 0.9}, {0.4, 0.9}, 1000, QStringLiteral("rec-2")));
  }
  ~PageCanvasGlowTest() override { SketchPlayback::current.set(std::nullopt); }

  QColor shownAt(QPointF at) { return window->grab().pixelColor(at.toPoint()); }
};

TEST_F(PageCanvasGlowTest, TheWordGlowsFromItsStartUntilTheHaloHasFadedAfterItsEnd) {
  PageCanvas* canvas = makeCanvas();
  struct Case {
    qint64 ms;
    double strength;  // 0: no glow
  };
  // Fades in over 140 ms from 1000, full until 1500 ms after the last stroke (1300), gone at 1800 after it.
  const QList<Case> cases{{900, 0},  {1000, 0},   {1070, 0.5}, {1140, 1}, {1300, 1},
                          {2800, 1}, {2950, 0.5}, {3100, 0},   {3200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    playAt(c.ms);
    const std::optional<PageCanvas::Glow> glow = canvas->glow();
    if (c.strength == 0) {
      EXPECT_FALSE(glow);
      continue;
    }
    ASSERT_TRUE(glow);
    EXPECT_NEAR(glow->strength, c.strength, 1e-9);
    EXPECT_EQ(glow->word.indexes, (QList<qsizetype>{0, 1}));
    // The halo reaches 0.03 page widths around the word.
    EXPECT_NEAR(glow->area.left(), (0.2 - 0.0025 - 0.03) * kW, 1e-6);
    EXPECT_NEAR(glow->area.right(), (0.4 + 0.0025 + 0.03) * kW, 1e-6);
  }
}

TEST_F(PageCanvasGlowTest, NothingGlowsWithoutPlaybackOfThePagesRecordingOrWithReplayInkOff) {
  PageCanvas* canvas = makeCanvas();
  EXPECT_FALSE(canvas->glow());
  playAt(1500, QStringLiteral("rec-other"));
  EXPECT_FALSE(canvas->glow());
  playAt(1500, QStringLiteral("rec-2"));
  ASSERT_TRUE(canvas->glow());
  EXPECT_EQ(canvas->glow()->word.indexes, (QList<qsizetype>{2}));
  tools.replayInk = false;
  EXPECT_FALSE(canvas->glow());
}

// A move of the playback repaints where the glow was and where it goes, so none is left behind on screen.
TEST_F(PageCanvasGlowTest, APlaybackMoveRepaintsTheGlowsOldAndNewPlace) {
  PageCanvas* canvas = makeCanvas();
  struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } painted;
  canvas->installEventFilter(&painted);
  window->grab();
  run();
  painted.region = QRegion();
  playAt(1500);
  run();
  ASSERT_TRUE(canvas->glow());
  const QRect lit = canvas->glow()->area.toAlignedRect();
  EXPECT_TRUE(painted.region.contains(lit)) << "the glow's place painted";
  EXPECT_FALSE(painted.region.contains(QPoint(int(0.3 * kW), int(0.9 * kW)))) << "not the whole page";
  painted.region = QRegion();
  playAt(5000);
  run();
  EXPECT_FALSE(canvas->glow());
  EXPECT_TRUE(painted.region.contains(lit)) << "the old place painted again without the glow";
  canvas->removeEventFilter(&painted);
}

// Just below the word's strokes the paper turns amber while the word plays, and is paper again when the
// playback moves on or stops; the ink itself stays on top, in its own colour.
TEST_F(PageCanvasGlowTest, TheGlowShowsAmberAroundTheInkOnLightAndDarkPaper) {
  for (const QString& paper : {QStringLiteral("#ffffff"), QStringLiteral("#1e1f24")}) {
    SCOPED_TRACE(paper.toStdString());
    settings.bg = paper;
    PageCanvas* canvas = makeCanvas();
    const QPointF onInk(0.25 * kW, 0.3 * kW);
    const QPointF beside(0.25 * kW, 0.3 * kW + 1);  // in the outline, past the 2 px stroke
    const QPointF halo(0.25 * kW, 0.3 * kW + 4);    // past the outline, in the blurred halo
    const QColor plain = shownAt(halo);
    const QColor plainBeside = shownAt(beside);
    playAt(1500);
    run();
    EXPECT_GT(amberLean(shownAt(beside)), amberLean(plainBeside) + 100);
    EXPECT_GT(amberLean(shownAt(halo)), amberLean(plain) + 30);
    EXPECT_LT(shownAt(onInk).red(), 0x40);  // the near-black ink lies over its glow
    playAt(5000);
    run();
    EXPECT_EQ(shownAt(halo), plain);
    EXPECT_EQ(shownAt(beside), plainBeside);
    SketchPlayback::current.set(std::nullopt);
    delete canvas;
  }
}

// The ring is the theme's ink: a faint fill and a stronger border, on either theme.
TEST_F(PageCanvasTest, TheEraserRingIsFilledAndBorderedInTheThemesInk) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    const std::shared_ptr<const ui::Theme> theme =
        dark ? ui::Theme::neutralDark() : ui::Theme::neutralLight();
    ui::Theme::provide(content, theme);
    settings.bg = dark ? QStringLiteral("#1e1f24") : QStringLiteral("#ffffff");
    PageCanvas* canvas = makeCanvas();
    tools.setMode(QStringLiteral("eraser"));
    tools.eraserMode = QStringLiteral("stroke");
    tools.eraserSize = 20;
    const QPointF at(200, 200);
    const QColor paper = window->grab().pixelColor(at.toPoint() + QPoint(10, 0));
    auto mouse = window->mouse();
    stroke(mouse, {at, at + QPointF(1, 0)}, false);
    run();
    ASSERT_TRUE(canvas->eraserAt());
    const QImage shown = window->grab();
    const QColor ink = theme->colors.onSurface;
    const QColor fill = ui::alphaBlend(ui::atOpacity(ink, 0.12), paper);
    const QColor inside = shown.pixelColor(at.toPoint() + QPoint(11, 0));
    EXPECT_NEAR(inside.red(), fill.red(), 3);
    EXPECT_NEAR(inside.green(), fill.green(), 3);
    EXPECT_NEAR(inside.blue(), fill.blue(), 3);
    EXPECT_NE(inside, paper);
    // On the border the theme's ink shows far more than in the fill.
    const auto gap = [](const QColor& a, const QColor& b) { return std::abs(a.lightness() - b.lightness()); };
    int edge = 0;
    for (int dx = 19; dx <= 21; ++dx)
      edge = std::max(edge, gap(shown.pixelColor(at.toPoint() + QPoint(dx, 0)), paper));
    EXPECT_GT(edge, 3 * gap(inside, paper));
    mouse.up();
    run();
    delete canvas;
    edits.clear();
  }
}

// While the pen is still down, a highlighter crossing ink shows under it: the ink keeps its own colour
// where they cross, as it will once the stroke is committed.
TEST_F(PageCanvasTest, AHighlighterBeingDrawnShowsUnderTheInkItCrosses) {
  const QStringList papers{QStringLiteral("#ffffff"), QStringLiteral("#1e1f24")};
  for (int page = 0; page < papers.size(); ++page) {
    SCOPED_TRACE(papers[page].toStdString());
    settings.bg = papers[page];
    addStored(line({0.1, 0.5}, {0.9, 0.5}, QColor(0x1565C0), 0.02), page);
    PageCanvas* canvas = makeCanvas(page);
    tools.selectPen(QStringLiteral("marker"));
    const QPointF crossing(0.3 * kW, 0.5 * kW);
    const QPointF onPaper(0.3 * kW, 0.44 * kW);
    const QColor paperShown = window->grab().pixelColor(onPaper.toPoint());
    auto mouse = window->mouse();
    stroke(mouse, {QPointF(0.3 * kW, 0.42 * kW), QPointF(0.3 * kW, 0.5 * kW), QPointF(0.3 * kW, 0.58 * kW)},
           false);
    ASSERT_TRUE(canvas->input().live());
    ASSERT_TRUE(canvas->input().live()->highlighter);
    const QImage shot = window->grab();
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(crossing.toPoint())), ui::test_kit::hex(QColor(0x1565C0)));
    EXPECT_NE(shot.pixelColor(onPaper.toPoint()), paperShown) << "the highlighter shows on the paper";
    mouse.up();
    run();
    delete canvas;
  }
}

// A highlighter drawn across many strokes goes under each one it crosses, wherever the stroke lies: on
// the borders of the cells the page's strokes are filed by (a 32nd of the width), near the page's edge,
// first and last in the page's order and among a crowd of strokes it does not cross.
TEST_F(PageCanvasTest, AHighlighterBeingDrawnGoesUnderEveryStrokeItCrosses) {
  struct Case {
    const char* where;
    double x;
    QColor color;
  };
  const QList<Case> cases{
      {"on a cell border", 3.0 / 32, QColor(0x1565C0)},
      {"just before a cell border", 8.0 / 32 - 0.006, QColor(0x2E7D32)},
      {"mid page", 0.5, QColor(0xC62828)},
      {"near the right edge", 0.97, QColor(0x6A1B9A)},
  };
  // Strokes the highlighter does not cross, filed in the same cells, around the crossed ones.
  for (int k = 0; k < 200; ++k)
    addStored(line({0.02 + 0.0048 * k, 0.6}, {0.02 + 0.0048 * k, 0.7}, QColor(0x424242), 0.004));
  for (const Case& c : cases) addStored(line({c.x, 0.2}, {c.x, 0.4}, c.color, 0.012));
  PageCanvas* canvas = makeCanvas();
  tools.selectPen(QStringLiteral("marker"));
  auto mouse = window->mouse();
  stroke(mouse, {at(0.03, 0.3), at(0.5, 0.3), at(0.985, 0.3)}, false);
  ASSERT_TRUE(canvas->input().live());
  ASSERT_TRUE(canvas->input().live()->highlighter);
  const QImage shot = window->grab();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(at(c.x, 0.3).toPoint())), ui::test_kit::hex(c.color));
  }
  mouse.up();
  run();
}

TEST(SelRotateKnob, StandsRightOfTheFrameElseLeftElseInsideItsRightEdge) {
  struct Case {
    const char* name;
    QRectF frame;
    double x;
  };
  const QList<Case> cases{
      {"room on the right", QRectF(100, 50, 100, 40), 232},
      {"right up to 14 from the edge", QRectF(100, 50, 254, 40), 386},
      {"near the right edge", QRectF(200, 50, 160, 40), 168},
      {"wider than the page less 60", QRectF(10, 50, 360, 40), 346},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF knob = page_canvas::selRotateKnob(c.frame, 400);
    EXPECT_DOUBLE_EQ(knob.x(), c.x);
    EXPECT_DOUBLE_EQ(knob.y(), c.frame.center().y());
  }
}

class PageCanvasFrameTest : public PageCanvasTest {
 protected:
  // A selected stroke whose frame is about 100 by 60 px, with room for the knob on its right.
  PageCanvas* selectedLine(int page = 0) {
    addStored(line({0.3, 0.25}, {0.5, 0.35}, QColor(0x111111), 0.005), page);
    PageCanvas* canvas = makeCanvas(page);
    tools.enterLasso();
    canvas->selection().selectAll();
    run();
    return canvas;
  }
  QRectF frame(const PageCanvas* canvas) const {
    const QRectF b = *canvas->selection().bounds();
    return QRectF(b.topLeft() * kW, b.size() * kW)
        .adjusted(-LassoSelection::kFrameInset, -LassoSelection::kFrameInset, LassoSelection::kFrameInset,
                  LassoSelection::kFrameInset);
  }
  static int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  }
};

// Blue dots with a white ring at the four corners and the knob, the knob on a solid connector and with
// the white rotate glyph, and a soft shadow under each dot; the same on light and dark paper.
TEST_F(PageCanvasFrameTest, TheFrameShowsItsHandlesKnobAndConnectorOnLightAndDarkPaper) {
  const QColor blue(0x1E88E5);
  const QStringList papers{QStringLiteral("#ffffff"), QStringLiteral("#1e1f24")};
  for (int page = 0; page < papers.size(); ++page) {
    SCOPED_TRACE(papers[page].toStdString());
    settings.bg = papers[page];
    PageCanvas* canvas = selectedLine(page);
    ASSERT_TRUE(canvas->selection().bounds());
    const QRectF f = frame(canvas);
    const QPointF knob = page_canvas::selRotateKnob(f, kW);
    ASSERT_GT(knob.x(), f.right());
    const QImage shot = window->grab();
    const QColor paper = QColor(papers[page]);
    // The pixel whose centre lies nearest the point.
    const auto at = [&](QPointF pt) { return shot.pixelColor(qRound(pt.x() - 0.5), qRound(pt.y() - 0.5)); };
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const QPointF corner = sketch_handles::cornerOf(f, i);
      EXPECT_LT(distance(at(corner), blue), 12);
      EXPECT_LT(distance(at(corner + QPointF(8, 0)), Qt::white), 60) << "the ring, 1 px in from the edge";
    }
    EXPECT_LT(distance(at(knob + QPointF(0, 12)), Qt::white), 60) << "the knob's ring at radius 12";
    EXPECT_LT(distance(at(knob + QPointF(-9, 0)), blue), 12) << "the knob's dot, outside its glyph";
    EXPECT_LT(distance(at(knob + QPointF(0, 5.5)), Qt::white), 120) << "the glyph's arc below the centre";
    EXPECT_LT(distance(at(knob + QPointF(0, -5.5)), blue), 12) << "the glyph's gap at the top";
    EXPECT_LT(distance(at(QPointF(f.right() + 16, f.center().y())), blue), 120) << "the connector";
    EXPECT_LT(distance(at(QPointF(f.right() + 5, f.center().y() + 4)), paper), 4) << "the connector is thin";
    if (page == 0) {
      EXPECT_LT(at(knob + QPointF(0, 15)).lightness(), paper.lightness() - 4) << "the shadow under the knob";
    }
    tools.exitLasso();
    delete canvas;
  }
}

// A turn draws the frame turned with the angle's badge above it and none of the handles; no bar, not
// even the one a second showing replaced, covers the badge.
TEST_F(PageCanvasFrameTest, ATurnShowsTheAngleBadgeAboveTheFrameInsteadOfTheHandles) {
  settings.bg = QStringLiteral("#ffffff");
  PageCanvas* canvas = selectedLine();
  const QRectF f = frame(canvas);
  const QPointF c = f.center();
  const double reach = page_canvas::selRotateKnob(f, kW).x() - c.x();
  const auto around = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return c + reach * QPointF(std::cos(a), std::sin(a));
  };
  auto mouse = window->mouse();
  stroke(mouse, {around(0), around(10), around(30)}, false);
  const QImage shot = window->grab();
  const QPointF badge(c.x(), std::max(f.top() - 30, 18.0));
  EXPECT_FALSE(canvas->selection().bar()) << "the bar hides while the selection turns";
  // Below the text, inside the pill: its dark fill over white paper.
  const QColor pill = ui::alphaBlend(QColor::fromRgba(0xE6202124), Qt::white);
  EXPECT_LT(distance(shot.pixelColor((badge + QPointF(0.5, 9.5)).toPoint()), pill), 12);
  int whiteInPill = 0;
  for (int dx = -12; dx <= 12; ++dx)
    if (shot.pixelColor((badge + QPointF(dx, 0)).toPoint()).lightness() > 200) ++whiteInPill;
  EXPECT_GT(whiteInPill, 2) << "the angle's white text";
  const QPointF corner = sketch_handles::cornerOf(f, 0);
  EXPECT_GT(distance(shot.pixelColor((corner).toPoint()), QColor(0x1E88E5)), 100)
      << "no corner handle while turning";
  mouse.up();
  run();
}

// A stroke drawn over ink is drawn into the shown page in place: while it is drawn and once it is
// committed the ink under and around it shows, and the page then looks as when it is read anew.
TEST_F(PageCanvasTest, AStrokeDrawnOverInkShowsTheInkAroundItAndThenAsThePageReadAnew) {
  addStored(line({0.1, 0.3}, {0.9, 0.3}, QColor(0x1565C0), 0.02));
  addStored(line({0.2, 0.1}, {0.8, 0.5}, QColor(0xC62828), 0.012));
  PageCanvas* canvas = makeCanvas();
  const QImage untouched = window->grab();
  ASSERT_FALSE(canvas->flatPicture().isNull()) << "paper and ink painted as one picture";
  const QColor blue(0x1565C0);
  auto mouse = window->mouse();
  stroke(mouse, {at(0.5, 0.1), at(0.5, 0.2), at(0.5, 0.35), at(0.5, 0.5)}, false);
  ASSERT_TRUE(canvas->input().live());
  const QImage live = window->grab();
  EXPECT_EQ(ui::test_kit::hex(live.pixelColor(at(0.3, 0.3).toPoint())), ui::test_kit::hex(blue))
      << "the ink beside the live stroke";
  EXPECT_NE(live.pixelColor(at(0.5, 0.45).toPoint()), untouched.pixelColor(at(0.5, 0.45).toPoint()))
      << "the live stroke";
  mouse.up();
  run();
  ASSERT_EQ(canvas->strokes().size(), 3);
  const QImage drawn = window->grab();
  EXPECT_FALSE(canvas->flatPicture().isNull());
  delete canvas;
  makeCanvas();
  const QImage read = window->grab();
  EXPECT_EQ(differingPixels(drawn, read, QRect(0, 0, int(kW), 600)), 0);
}
