// Erasing on a page canvas through the real event path: the pixel eraser's
// cuts, its single write and undo step, its cancel, and erasing and
// neatening while a stroke from another device has landed in the document
// but not yet on the page.
#include <array>
#include <cmath>
#include <functional>

#include "bridge/qen.h"
#include "page_canvas_fixture.h"

namespace {

// Text that does not parse turns into a default InkStroke, so a caller carries on with a value and
// its own checks on the points have to show the failure.
InkStroke storedStroke(const QString& text) { return InkStroke::tryParse(text).value_or(InkStroke{}); }

// The fields besides the points get set values, so that one lost in cutting shows up as a
// difference from the source stroke. Callers pass one pressure for each point, because the cut
// interpolates between the pressures of neighbouring points.
InkStroke pressured(QList<QPointF> pts, QList<double> pressures) {
  InkStroke s;
  s.pts = std::move(pts);
  s.pressures = std::move(pressures);
  s.color = QColor(0x2E7D32);
  s.width = 0.01;
  s.opacity = 0.8;
  s.brush = QStringLiteral("pencil");
  s.nib = QStringLiteral("chisel");
  s.rec = QStringLiteral("rec-1");
  s.rt = 1200;
  return s;
}

TEST(CutStroke, KeepsEverythingButTheErasedPoints) {
  const InkStroke cut = pressured({{0, 0}, {0.4, 0}, {0.6, 0}, {1, 0}}, {0.2, 0.4, 0.6, 0.8});
  // A circle of radius 0.15 about (0.5, 0): both middle points inside; the segments cross its edge at
  // x = 0.35 and x = 0.65.
  const auto pieces = PageCanvas::_cutStroke(cut, {0.5, 0}, 0.15);
  // An empty optional would mean that the circle missed the stroke, so it is ruled out before the
  // pieces are read.
  ASSERT_TRUE(pieces.has_value());
  ASSERT_EQ(pieces->size(), 2);
  const InkStroke& left = *(*pieces)[0];
  const InkStroke& right = *(*pieces)[1];
  // QPointF compares with a small tolerance, so rounding in the computed crossing points does not
  // fail this equality.
  EXPECT_EQ(left.pts, (QList<QPointF>{{0, 0}, {0.35, 0}}));
  EXPECT_EQ(right.pts, (QList<QPointF>{{0.65, 0}, {1, 0}}));
  ASSERT_TRUE(left.pressures && right.pressures);
  // The cut at x = 0.35 lies 0.35 / 0.4 = 0.875 of the way along the first segment, whose
  // pressures run from 0.2 to 0.4, which gives 0.375. On the other side, 0.65 lies 0.05 / 0.4 =
  // 0.125 into the last segment, which gives 0.625.
  EXPECT_NEAR((*left.pressures)[1], 0.2 + 0.2 * 0.875, 1e-9) << "interpolated at the cut";
  EXPECT_NEAR((*right.pressures)[0], 0.6 + 0.2 * 0.125, 1e-9);
  for (const InkStrokePtr& piece : *pieces) {
    EXPECT_EQ(piece->color, cut.color);
    EXPECT_EQ(piece->width, cut.width);
    EXPECT_EQ(piece->opacity, cut.opacity);
    EXPECT_EQ(piece->brush, cut.brush);
    EXPECT_EQ(piece->nib, cut.nib);
    EXPECT_EQ(piece->rec, cut.rec);
    EXPECT_EQ(piece->rt, cut.rt);
    EXPECT_FALSE(piece->shape.has_value());
  }
}

TEST(CutStroke, CasesAtTheEdges) {
  InkStroke plain;
  plain.pts = {{0, 0}, {1, 0}};
  InkStroke three;
  three.pts = {{0, 0}, {0.5, 0}, {1, 0}};
  struct Case {
    const char* name;
    InkStroke stroke;
    QPointF c;
    double r;
    // Zero differs from none: with zero the stroke was hit and nothing of it remains, so the
    // caller has to remove it.
    std::optional<int> pieces;  // none: untouched
  };
  const Case cases[] = {
      {"a segment crossing without a point inside is cut in two", plain, {0.5, 0.05}, 0.1, 2},
      {"near the line only through its width it stays untouched", plain, {0.5, 0.02}, 0.01, std::nullopt},
      {"a stroke wholly inside disappears without pieces", three, {0.5, 0}, 2, 0},
      // The first point is left alone on its side: a piece of one point is dropped.
      {"a piece of a single point is dropped", three, {0.6, 0}, 0.45, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = PageCanvas::_cutStroke(c.stroke, c.c, c.r);
    // Both sides must agree on whether there is a result before the counts are compared. The
    // assertion also keeps the dereference of c.pieces below from reading an empty optional.
    ASSERT_EQ(pieces.has_value(), c.pieces.has_value());
    if (pieces) {
      EXPECT_EQ(pieces->size(), *c.pieces);
    }
  }
  EXPECT_FALSE(PageCanvas::_cutStroke(plain, {0.5, 0}, 0.1)->front()->pressures.has_value())
      << "a stroke without pressures gives pieces without";
}

// A piece ends where an earlier cut left it, on the edge of a circle; a circle as far from the stroke on
// its other side meets that end again and must leave the piece, not drop it.
TEST(CutStroke, APieceEndingOnTheCirclesEdgeIsKept) {
  const double r = 6.0 / 794;
  for (int i = 0; i < 300; ++i) {
    const double x = 0.1 + 0.0025 * i;
    InkStroke line;
    line.pts = {{x, 0.2}, {x, 0.8}};
    const auto first = PageCanvas::_cutStroke(line, {x - 0.0025, 0.4}, r);
    ASSERT_TRUE(first && first->size() == 2) << x;
    const auto again = PageCanvas::_cutStroke(*first->front(), {x + 0.0025, 0.4}, r);
    const qsizetype left = again ? again->size() : 1;
    EXPECT_EQ(left, 1) << "the piece above the cut at " << x;
    if (again && !again->isEmpty()) {
      EXPECT_LE(again->front()->pts.back().y(), first->front()->pts.back().y() + 1e-12) << x;
    }
  }
}

TEST_F(PageCanvasTest, ThePixelEraserCutsAStrokeInTwoAndWritesThePiecesAsOneStep) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}, QColor(0x111111)));
  InkStroke rect = line({0.3, 0.5}, {0.5, 0.6}, QColor(0x222222));
  rect.shape = QStringLiteral("rect");
  addStored(rect);
  addStored(line({0.1, 0.8}, {0.9, 0.8}, QColor(0x333333)));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = QStringLiteral("pixel");
  tools.eraserSize = 10;
  auto mouse = window->mouse();
  // Down through the first line's middle, then over the rectangle's top edge.
  stroke(mouse, {at(0.5, 0.16), at(0.5, 0.2), at(0.5, 0.24), at(0.4, 0.5)}, false);
  EXPECT_EQ(canvas->strokes().size(), 3) << "two pieces and the last line, shown at once";
  EXPECT_EQ(stored(), before) << "nothing is written while the pointer moves";
  ASSERT_TRUE(canvas->eraserAt().has_value());
  mouse.up();
  run();
  EXPECT_FALSE(canvas->eraserAt().has_value());
  const QStringList after = stored();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[2], before[2]) << "the pieces where the line stood, before the untouched line";
  const InkStroke left = storedStroke(after[0]), right = storedStroke(after[1]);
  EXPECT_NEAR(left.pts.back().x(), 0.5 - 10.0 / 794, 1e-4) << "the radius is the size in page units";
  EXPECT_NEAR(right.pts.front().x(), 0.5 + 10.0 / 794, 1e-4);
  EXPECT_EQ(canvas->strokes().size(), 3);
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_EQ(stored(), before) << "the line and the rectangle back at their places";
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), after);
}

// A drag that cuts hundreds of strokes twice: every line is left in three pieces clear of the eraser's
// path (the second row cuts pieces the first row made), each line's pieces where the line stood, top to
// bottom; written and read back in that order, and the drag undoes as one step to the page as it was.
TEST_F(PageCanvasTest, APixelEraseOfManyCutsLeavesEveryPieceClearOfTheEraserAndUndoesAsOneStep) {
  constexpr int kLines = 300;
  for (int i = 0; i < kLines; ++i)
    addStored(line({0.1 + 0.0025 * i, 0.2}, {0.1 + 0.0025 * i, 0.8}, QColor(0x111111), 0.001));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = QStringLiteral("pixel");
  tools.eraserSize = 6;
  // The radius in page units, less the pointer's rounding to a whole pixel.
  const double r = 6.0 / 794 - 0.5 / 794;
  // Across at 0.4, down past the lines' right end, back across at 0.6.
  QList<QPointF> path;
  for (double x = 0.05; x <= 0.95; x += 0.004) path << at(x, 0.4);
  for (double x = 0.95; x >= 0.05; x -= 0.004) path << at(x, 0.6);
  auto mouse = window->mouse();
  stroke(mouse, path, false);
  const auto bandOf = [](const InkStrokePtr& s) {
    return s->pts.front().y() < 0.4 ? 0 : s->pts.front().y() < 0.6 ? 1 : 2;
  };
  const auto bandCounts = [&](const auto& strokes) {
    std::array<int, 3> bands{};
    for (const InkStrokePtr& s : strokes) {
      for (const QPointF& p : s->pts) {
        EXPECT_GE(std::abs(p.y() - 0.4), r) << "a point left under the eraser at " << p.x();
        EXPECT_GE(std::abs(p.y() - 0.6), r) << "a point left under the eraser at " << p.x();
      }
      bands[bandOf(s)]++;
    }
    return bands;
  };
  const std::array<int, 3> shown = bandCounts(canvas->strokes());
  EXPECT_EQ(shown, (std::array<int, 3>{kLines, kLines, kLines})) << "every line in three pieces";
  QStringList shownTexts;
  for (qsizetype i = 0; i < canvas->strokes().size(); ++i) {
    const InkStrokePtr& s = canvas->strokes()[i];
    shownTexts << s->toJson();
    ASSERT_NEAR(s->pts.front().x(), 0.1 + 0.0025 * double(i / 3), 1e-9)
        << "piece " << i << " of another line";
    ASSERT_EQ(bandOf(s), i % 3) << "piece " << i << " out of its line's order";
  }
  mouse.up();
  run();
  QStringList after = stored();
  EXPECT_EQ(after, shownTexts) << "written in the order shown";
  ASSERT_EQ(canvas->strokes().size(), after.size());
  for (qsizetype i = 0; i < after.size(); ++i)
    ASSERT_EQ(canvas->strokes()[i]->toJson(), after[i]) << "read back as written, at " << i;
  InkStrokeList read;
  for (const QString& text : after) read << std::make_shared<InkStroke>(storedStroke(text));
  EXPECT_EQ(bandCounts(read), shown) << "written as shown";
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_EQ(stored(), before) << "every stroke was cut: undone, each is back in its place";
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), after);
}

TEST_F(PageCanvasTest, APixelEraseThatTouchesNothingOrIsCancelledWritesNothing) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = QStringLiteral("pixel");
  auto mouse = window->mouse();
  // The drag runs at y = 0.6, far below the line at y = 0.2, and lifting the pointer must not
  // produce an empty undo step.
  stroke(mouse, {at(0.5, 0.6), at(0.6, 0.6)});
  run();
  EXPECT_TRUE(edits.isEmpty());

  // The pointer stays down so that the cancel arrives in the middle of the gesture, when the cut
  // is already shown but not yet written.
  stroke(mouse, {at(0.5, 0.15), at(0.5, 0.2), at(0.5, 0.25)}, false);
  ASSERT_EQ(canvas->strokes().size(), 2);
  tools.cancelStroke();
  // Lifting after the cancel is part of the check: the release must not write the pieces that were
  // dropped.
  mouse.up();
  run();
  EXPECT_EQ(canvas->strokes().size(), 1) << "the page is read again as stored";
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(PageCanvasTest, AReadOfThePageDuringAPixelEraseEndsItUnwritten) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}));
  addStored(line({0.1, 0.4}, {0.9, 0.4}));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = QStringLiteral("pixel");
  auto mouse = window->mouse();
  stroke(mouse, {at(0.5, 0.15), at(0.5, 0.2)}, false);
  // Two pieces and the second line are on show, which proves that an erase was under way before
  // the new read comes in.
  ASSERT_EQ(canvas->strokes().size(), 3);
  PageCanvasParams p = canvas->params();
  // A changed generation makes the canvas read the page again, and that replaces the strokes from
  // which the pieces were cut.
  ++p.generation;  // as after a change from elsewhere
  canvas->setParams(p);
  run();
  // This move reaches the second line, so an erase that was still alive would cut it and leave
  // more than two strokes.
  mouse.moveTo(at(0.5, 0.4));  // the rest of the drag erases nothing more
  mouse.up();
  run();
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(edits.isEmpty());
  EXPECT_EQ(canvas->strokes().size(), 2);
}

TEST_F(PageCanvasTest, ThePixelEraserRadiusFollowsTheZoom) {
  // A page 397 px wide shows 794 page units at half size: size 6 reaches 3 px on screen.
  struct Case {
    double gapPx;  // from the line's centre on screen
    bool cut;
  };
  const QList<Case> cases{{2.5, true}, {3.5, false}};
  // Each case has a page of its own, so the line cut in the first case does not affect the count
  // in the second.
  for (int page = 0; page < cases.size(); ++page) {
    SCOPED_TRACE(cases[page].gapPx);
    addStored(line({0.1, 0.5}, {0.9, 0.5}, QColor(0x111111), 0.001), page);
    PageCanvasParams p = params(page);
    // The canvas is built by hand because makeCanvas uses the fixture's own page width. The line
    // is only 0.001 wide, about 0.4 px here, so its thickness hardly matters for the reach.
    p.pageWidth = 397;
    auto* canvas = new PageCanvas(p, content);
    canvas->show();
    env.pump(100);
    run();
    tools.setMode(QStringLiteral("eraser"));
    tools.eraserMode = QStringLiteral("pixel");
    tools.eraserSize = 6;
    auto mouse = window->mouse();
    // Vertical positions are fractions of the page width too: the line lies at 198.5 px, so the
    // pointer passes at 196 px, within reach, and then at 195 px, out of reach.
    const double y = 0.5 * 397 - cases[page].gapPx;
    stroke(mouse, {QPointF(195, y), QPointF(196, y)});
    run();
    EXPECT_EQ(stored(page).size(), cases[page].cut ? 2 : 1);
    delete canvas;
    edits.clear();
  }
}

// The button held at the press makes the gesture an erase while the mode remains pen. It uses the
// eraser mode and size set in the tools, and no pen stroke may be left behind.
TEST_F(PageCanvasTest, AStylusBarrelButtonErasesInPenModeWithTheToolsEraser) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  ASSERT_EQ(tools.mode(), QStringLiteral("pen"));
  tools.eraserMode = QStringLiteral("pixel");
  tools.eraserSize = 10;
  auto pen = window->stylus();
  pen.down(at(0.5, 0.17), Qt::RightButton);
  env.pump(16);
  pen.moveTo(at(0.5, 0.2));
  env.pump(16);
  pen.moveTo(at(0.5, 0.23));
  pen.up();
  run();
  const QStringList after = stored();
  ASSERT_EQ(after.size(), 2) << "cut in two by the pixel eraser, no stroke drawn";
  EXPECT_FALSE(after.contains(before[0]));
  EXPECT_NEAR(storedStroke(after[0]).pts.back().x(), 0.5 - 10.0 / 794, 1e-4);
  EXPECT_EQ(canvas->strokes().size(), 2);
  EXPECT_EQ(tools.mode(), QStringLiteral("pen")) << "the tool stays";
}

// Another device's change, made on its copy from `base`, merged into the document; the page on screen has
// not read it.
void landFromElsewhere(const QString& doc, const QByteArray& base, const std::function<void(QString)>& change,
                       double clientId) {
  const QString peer = doc + QStringLiteral("-peer");
  qen::setClientId(clientId);
  qen::docImport(peer, base);
  change(peer);
  qen::docImport(doc, *qen::docExport(peer));
  qen::docRemove(peer);
}

void landFromElsewhere(const QString& doc, const QByteArray& base, const InkStroke& s, double clientId) {
  landFromElsewhere(
      doc, base, [&](const QString& peer) { qen::sketchAddStroke(peer, 0, s.toJson(), repo::nowMs()); },
      clientId);
}

class PageCanvasRemoteTest : public PageCanvasTest {
 protected:
  PageCanvasRemoteTest() { freshDoc(); }
  // A document made under a known client id, so that a remote stroke of a lower id lands before the user's.
  void freshDoc() {
    qen::setClientId(500);
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
    // The page's stroke list exists before the copy: two devices that each made it would clash over it.
    qen::sketchAddStroke(doc, 0, QStringLiteral("seed"), repo::nowMs());
    // Removing index 0 takes the seed out again, so the tests start from a list that exists but is
    // empty.
    qen::sketchRemoveStrokes(doc, 0, QList<qint64>{0}, repo::nowMs());
  }
  // It lies at y = 0.9, away from the words and the eraser paths in these tests, so if it goes
  // missing, a write removed it and not a gesture.
  const InkStroke remote = line({0.1, 0.9}, {0.9, 0.9}, QColor(0xAA0000));
};

TEST_F(PageCanvasRemoteTest, NeateningAWordKeepsAStrokeThatLandedFromAnotherDevice) {
  tools.neatInk = true;
  settings.lines = true;
  makeCanvas();
  const QByteArray base = *qen::docExport(doc);
  auto mouse = window->mouse();
  stroke(mouse, {at(0.20, 0.30), at(0.22, 0.25), at(0.24, 0.31), at(0.26, 0.24), at(0.28, 0.30)});
  env.pump(300);
  stroke(mouse, {at(0.30, 0.29), at(0.32, 0.23), at(0.34, 0.28), at(0.36, 0.22), at(0.38, 0.27)});
  const QStringList word = stored();
  landFromElsewhere(doc, base, remote, 100);
  ASSERT_EQ(stored(), (QStringList{remote.toJson(), word[0], word[1]})) << "it landed before the word";
  env.pump(PageInput::kNeatenMs + 100);
  run();
  const QStringList neat = stored();
  ASSERT_EQ(neat.size(), 3);
  EXPECT_EQ(neat[0], remote.toJson()) << "the other device's stroke is kept";
  EXPECT_FALSE(neat.contains(word[0]) || neat.contains(word[1])) << "the word was neatened";
  ASSERT_EQ(edits.size(), 3);
  EXPECT_TRUE(settle(edits[2].undo())->succeeded());
  EXPECT_EQ(stored(), (QStringList{remote.toJson(), word[0], word[1]}));
  EXPECT_TRUE(settle(edits[1].undo())->succeeded());
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_EQ(stored(), QStringList{remote.toJson()}) << "undoing the strokes leaves the remote one";
}

TEST_F(PageCanvasRemoteTest, ErasingKeepsAStrokeThatLandedFromAnotherDevice) {
  for (QString mode : {QStringLiteral("stroke"), QStringLiteral("pixel")}) {
    SCOPED_TRACE(mode.toStdString());
    // Both modes start from a new document, so neither the strokes nor the remote change of the
    // first pass reach the second.
    freshDoc();
    const QByteArray base = *qen::docExport(doc);
    addStored(line({0.1, 0.2}, {0.9, 0.2}, QColor(0x111111)));
    addStored(line({0.1, 0.4}, {0.9, 0.4}, QColor(0x222222)));
    const QStringList mine = stored();
    PageCanvas* canvas = makeCanvas();
    landFromElsewhere(doc, base, remote, 100);
    ASSERT_EQ(stored(), (QStringList{remote.toJson(), mine[0], mine[1]}));
    tools.setMode(QStringLiteral("eraser"));
    tools.eraserMode = mode;
    tools.eraserSize = 8;
    auto mouse = window->mouse();
    // The drag hits the second line, which is number 1 for the canvas but number 2 in the
    // document. An erase by the canvas's number would remove mine[0].
    stroke(mouse, {at(0.5, 0.37), at(0.5, 0.4), at(0.5, 0.43)});
    run();
    const QStringList after = stored();
    EXPECT_EQ(after.mid(0, 2), (QStringList{remote.toJson(), mine[0]}))
        << "the other device's stroke is kept";
    EXPECT_EQ(after.size(), mode == u"stroke" ? 2 : 4) << "the erased line, or its two pieces";
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(settle(edits[0].undo())->succeeded());
    // The erased line was the last one, so appending it on undo also restores the original order.
    EXPECT_EQ(stored(), (QStringList{remote.toJson(), mine[0], mine[1]}));
    delete canvas;
    edits.clear();
  }
}

// A page of A B C D, each stroke known by its colour: lines across at the top and the bottom, and two
// lines down between them that a drag of the pixel eraser across the middle cuts in two each.
class PixelEraseOrderTest : public PageCanvasRemoteTest {
 protected:
  void addAbcd() {
    addStored(line({0.1, 0.2}, {0.9, 0.2}, colors[0]));
    addStored(line({0.3, 0.1}, {0.3, 0.9}, colors[1]));
    addStored(line({0.5, 0.1}, {0.5, 0.9}, colors[2]));
    addStored(line({0.1, 0.8}, {0.9, 0.8}, colors[3]));
  }
  // The drag through B and C, the mouse still down.
  ui::test_kit::TestWindow::Pointer cutBAndC() {
    tools.setMode(QStringLiteral("eraser"));
    tools.eraserMode = QStringLiteral("pixel");
    tools.eraserSize = 10;
    auto mouse = window->mouse();
    stroke(mouse, {at(0.25, 0.5), at(0.3, 0.5), at(0.4, 0.5), at(0.5, 0.5), at(0.55, 0.5)}, false);
    return mouse;
  }
  // The strokes by the letters of their colours; R for another colour.
  QString lettersOf(const QStringList& texts) const {
    QString out;
    for (const QString& text : texts) {
      const qsizetype k = colors.indexOf(storedStroke(text).color);
      out += k < 0 ? QChar(u'R') : QChar(char16_t(u'A' + k));
    }
    return out;
  }
  const QList<QColor> colors{QColor(0x111111), QColor(0x222222), QColor(0x333333), QColor(0x444444)};
};

// B and C are cut: the page keeps the order the drag showed when written, read again from disk, and
// undone and redone.
TEST_F(PixelEraseOrderTest, TheDrawingOrderStaysThroughTheWriteAReopenAndUndo) {
  addAbcd();
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  auto mouse = cutBAndC();
  QStringList shown;
  for (const InkStrokePtr& s : canvas->strokes()) shown << s->toJson();
  ASSERT_EQ(lettersOf(shown), "ABBCCD");
  mouse.up();
  run();
  EXPECT_EQ(stored(), shown) << "written as shown";
  restartRepo();
  EXPECT_EQ(stored(), shown) << "read again from disk";
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), shown);
}

// While B and C are being cut, another device's change lands: the pieces still take their strokes' places
// on the page as it then is, and undo puts the strokes back there. A stroke the other device added or
// removed elsewhere stays so; one it removed while it was being cut comes back as pieces.
TEST_F(PixelEraseOrderTest, TheOrderHoldsOnAPageAnotherDeviceChangedMeanwhile) {
  const auto remove = [](qint64 at) {
    return [at](const QString& peer) { qen::sketchRemoveStrokes(peer, 0, {at}, repo::nowMs()); };
  };
  struct Case {
    const char* name;
    std::function<void(QString)> change;
    QString after;  // the page written, by letter
    QString undone;
  };
  const Case cases[] = {
      {"a stroke appended",
       [this](const QString& peer) { qen::sketchAddStroke(peer, 0, remote.toJson(), repo::nowMs()); },
       "ABBCCDR", "ABCDR"},
      {"the first stroke removed", remove(0), "BBCCD", "BCD"},
      {"a cut stroke removed", remove(2), "ABBCCD", "ABCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshDoc();
    addAbcd();
    const QByteArray base = *qen::docExport(doc);
    PageCanvas* canvas = makeCanvas();
    landFromElsewhere(doc, base, c.change, 900);
    cutBAndC().up();
    run();
    EXPECT_EQ(lettersOf(stored()), c.after);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(settle(edits[0].undo())->succeeded());
    EXPECT_EQ(lettersOf(stored()), c.undone);
    delete canvas;
    edits.clear();
  }
}

}  // namespace

// The pixel eraser redraws the shown page in place round the eraser as it moves (the bake, and the
// picture of paper and ink composed from it): what it shows is what the page read anew after the write
// shows, crossing and pressured strokes included, with no erased ink left and no piece's end missing.
TEST_F(PageCanvasTest, APixelEraseShowsWhileItMovesWhatThePageReadAnewShows) {
  addStored(line({0.1, 0.3}, {0.9, 0.3}, QColor(0x1565C0), 0.02));
  addStored(line({0.1, 0.1}, {0.9, 0.5}, QColor(0xC62828), 0.012));
  addStored(line({0.5, 0.05}, {0.5, 0.6}, QColor(0x2E7D32), 0.006));
  InkStroke wave;
  for (int i = 0; i <= 80; ++i) {
    wave.pts.append({0.1 + 0.01 * i, 0.32 + 0.04 * std::sin(i * 0.3)});
    wave.pressures = wave.pressures.value_or(QList<double>()) << 0.3 + 0.6 * (i % 7) / 6.0;
  }
  wave.color = QColor(0x6A1B9A);
  wave.width = 0.008;
  addStored(wave);
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  const QImage untouched = window->grab();
  ASSERT_FALSE(canvas->flatPicture().isNull()) << "paper and ink painted as one picture";
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = QStringLiteral("pixel");
  tools.eraserSize = 8;
  auto mouse = window->mouse();
  const QPointF last = at(0.8, 0.34);
  stroke(mouse, {at(0.2, 0.28), at(0.3, 0.3), at(0.42, 0.31), at(0.5, 0.3), at(0.62, 0.33), last}, false);
  const QImage during = window->grab();
  EXPECT_FALSE(canvas->flatPicture().isNull());
  EXPECT_NE(during.pixelColor(at(0.3, 0.3).toPoint()), untouched.pixelColor(at(0.3, 0.3).toPoint()))
      << "the erase shows while the pointer is down";
  mouse.up();
  run();
  ASSERT_EQ(edits.size(), 1);
  ASSERT_NE(stored(), before);
  window->grab();
  const QImage after = window->grab();
  // The eraser's ring is shown at its last place while the pointer is down only.
  const int ring = int(std::ceil(8.0 * kW / 794)) + 4;
  const QRect ringArea = QRectF(last - QPointF(ring, ring), QSizeF(2 * ring, 2 * ring)).toAlignedRect();
  EXPECT_EQ(differingPixels(during, after, QRect(0, 0, int(kW), 600), ringArea), 0);
}
