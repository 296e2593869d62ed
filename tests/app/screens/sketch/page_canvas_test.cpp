// The page canvas over a real sketchpad, driven through the real event path:
// what it reads and paints, who may draw, strokes written at pen-up with
// their undo steps, pressure, straightening, taper, neatening, pointer
// cancels, and how its registration and loads follow the page it shows.
#include <QtCore/QLineF>
#include <cmath>

#include "ink/ink_paint.h"
#include "page_canvas_fixture.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "ui/pointer_router.h"

namespace {

using ui::test_kit::hex;

// A text that does not parse is recorded as a failure, but the test goes on with a default
// InkStroke: gtest's ASSERT macros return without a value and so cannot be used in a function that
// returns one.
InkStroke parsed(const QString& text) {
  auto s = InkStroke::tryParse(text);
  EXPECT_TRUE(s.has_value()) << text.toStdString();
  return s.value_or(InkStroke{});
}

// The two counts differ on purpose. The document keeps both texts, and the canvas leaves out the
// one it cannot parse, so an index into strokes() need not be an index into stored().
TEST_F(PageCanvasTest, ShowsItsPaperAndTheStoredStrokesAndSkipsUnreadableOnes) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}, QColor(0x1565C0), 0.03));
  EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, QStringLiteral("{not a stroke")))->succeeded());
  settings.bg = QStringLiteral("#fff3c4");
  PageCanvas* canvas = makeCanvas();

  EXPECT_EQ(canvas->strokes().size(), 1);
  EXPECT_EQ(stored().size(), 2) << "an unreadable text stays in the document";
  const QImage shot = window->grab();
  // The line is 0.03 of a 400 px page wide, that is 12 px, so a sample on its centre lies well
  // inside the ink and is not mixed with the paper by antialiasing.
  EXPECT_EQ(hex(shot.pixelColor(at(0.5, 0.2).toPoint())), hex(QColor(0x1565C0)));
  EXPECT_EQ(hex(shot.pixelColor(at(0.5, 0.5).toPoint())), hex(QColor(0xFFF3C4)));
  // The height follows from the page's proportions: 400 * 1123 / 794 is about 565.7, rounded to
  // 566.
  EXPECT_EQ(canvas->size(), QSize(400, qRound(400 * 1123.0 / 794)));
}

TEST_F(PageCanvasTest, AMouseStrokeIsWrittenAtOnceAndItsStepUndoesAndRedoesIt) {
  makeCanvas();
  auto mouse = window->mouse();
  stroke(mouse, {at(0.2, 0.3), at(0.3, 0.32), at(0.4, 0.35), at(0.5, 0.3)});
  // No turn of the event loop yet: the stroke is in the document already.
  const QStringList texts = stored();
  ASSERT_EQ(texts.size(), 1);
  const InkStroke s = parsed(texts[0]);
  EXPECT_EQ(s.pts.size(), 4);
  EXPECT_NEAR(s.pts.front().x(), 0.2, 0.005);
  EXPECT_NEAR(s.pts.back().y(), 0.3, 0.005);
  // Widths are stored as a fraction of the page width, with the pen's size measured on a page 794
  // units wide. Rounding to five places is off by at most 0.000005, which the tolerance covers.
  EXPECT_NEAR(s.width, tools.penSize() / 794, 1e-5);  // stored to five places
  EXPECT_EQ(hex(s.color), hex(tools.colorOnPage(false)));
  EXPECT_EQ(activated, QList<int>{0});
  EXPECT_TRUE(penStrokes.isEmpty()) << "only stylus strokes go to write-along";

  // The drawn stroke gives one edit, whose undo and redo each start a write that settle() waits
  // for. Redo has to bring back the very same text, so the whole list is compared.
  ASSERT_EQ(edits.size(), 1);
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), texts);
}

TEST_F(PageCanvasTest, AStylusStrokeCarriesItsPressureAndIsReportedToWriteAlong) {
  makeCanvas();
  auto pen = window->stylus();  // presses at pressure 0.6
  stroke(pen, {at(0.2, 0.3), at(0.3, 0.3), at(0.4, 0.31)});
  ASSERT_EQ(stored().size(), 1);
  const InkStroke s = parsed(stored()[0]);
  const double pf = tools.pen().pressureFactor;
  // The marker's test shows that a factor of 1 or more stores no pressures, so the checks below
  // need a pen under that limit.
  ASSERT_LT(pf, 1);
  ASSERT_TRUE(s.pressures.has_value());
  ASSERT_EQ(s.pressures->size(), s.pts.size());
  // The factor is the floor of the stored value and the pen's pressure fills the rest. With a
  // factor of 0.5, a pressure of 0.6 would be stored as 0.5 + 0.5 * 0.6 = 0.8.
  for (double p : *s.pressures) EXPECT_NEAR(p, pf + (1 - pf) * 0.6, 1e-3);
  ASSERT_EQ(penStrokes.size(), 1);
  // The reported rectangle is in page widths, like the stored points: the stroke runs from 0.2 to
  // 0.4, so its centre is at 0.3.
  EXPECT_NEAR(penStrokes[0].center().x(), 0.3, 0.02);

  // The eraser end draws like the tip in pen mode, but is not reported.
  auto eraser = window->eraser();
  stroke(eraser, {at(0.2, 0.5), at(0.4, 0.5)});
  EXPECT_EQ(stored().size(), 2);
  EXPECT_EQ(penStrokes.size(), 1);
}

TEST_F(PageCanvasTest, APenWithoutPressureStoresNone) {
  tools.selectPen(QStringLiteral("marker"));
  // This is the condition the test rests on: with a factor of 1 or more, pressure cannot thin the
  // line, and the stroke is stored without a pressure list even though the stylus reports one.
  ASSERT_GE(tools.pen().pressureFactor, 1);
  makeCanvas();
  auto pen = window->stylus();
  stroke(pen, {at(0.2, 0.3), at(0.4, 0.3)});
  ASSERT_EQ(stored().size(), 1);
  const InkStroke s = parsed(stored()[0]);
  EXPECT_FALSE(s.pressures.has_value());
  EXPECT_TRUE(s.highlighter);
}

TEST_F(PageCanvasTest, OnlyThePointersAllowedToStartDraw) {
  struct Case {
    const char* name;
    ui::PointerDevice device;
    Qt::MouseButton button = Qt::LeftButton;
    bool fingerMode = false;
    bool drawingEnabled = true;
    bool viewOnly = false;
    bool textMode = false;
    // It stands last, so a row that sets it has to spell out every flag before it.
    bool draws;
  };
  using D = ui::PointerDevice;
  const Case cases[] = {
      {"a finger without finger drawing", D::Touch, Qt::LeftButton, false, true, false, false, false},
      {"a finger with finger drawing", D::Touch, Qt::LeftButton, true, true, false, false, true},
      {"the right mouse button opens the paste menu", D::Mouse, Qt::RightButton, false, true, false, false,
       false},
      {"the mouse while the tools are off writes as a pen", D::Mouse, Qt::LeftButton, false, false, false,
       false, true},
      {"the mouse in text mode", D::Mouse, Qt::LeftButton, false, true, false, true, false},
      {"the pen while the tools are off", D::Stylus, Qt::LeftButton, false, false, false, false, true},
      {"the pen in a view-only sketchpad", D::Stylus, Qt::LeftButton, false, true, true, false, false},
      {"the pen in text mode", D::Stylus, Qt::LeftButton, false, true, false, true, false},
  };
  PageCanvas* canvas = makeCanvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One canvas and one set of tools serve all the cases, so each case sets every flag again and
    // inherits none from the case before.
    tools.fingerMode = c.fingerMode;
    tools.drawingEnabled = c.drawingEnabled;
    tools.viewOnly = c.viewOnly;
    // Text mode reaches the canvas through its parameters, unlike the three flags above, which are
    // set on the tools. It therefore takes a setParams() call to change it.
    PageCanvasParams p = params();
    p.textMode = c.textMode;
    canvas->setParams(p);
    // Cases that draw leave their stroke on the page, so each case is measured by growth. Three of
    // the eight draw, and the page ends with three strokes.
    const qsizetype before = stored().size();
    auto pointer = c.device == D::Touch    ? window->finger(1)
                   : c.device == D::Stylus ? window->stylus()
                                           : window->mouse();
    pointer.down(at(0.2, 0.6), c.button);
    env.pump(16);
    pointer.moveTo(at(0.5, 0.6));
    pointer.up();
    run();
    EXPECT_EQ(stored().size(), before + (c.draws ? 1 : 0));
  }
}

// The fingers move in turns on separate rows, the first at y 0.3 and the second at 0.6. The row of
// the stored stroke's last point therefore tells whose moves it took, and a single stored stroke
// shows that the second finger started none.
TEST_F(PageCanvasTest, ASecondFingerDoesNotStartASecondStroke) {
  tools.fingerMode = true;
  makeCanvas();
  auto first = window->finger(1);
  auto second = window->finger(2);
  first.down(at(0.2, 0.3));
  env.pump(16);
  first.moveTo(at(0.3, 0.3));
  second.down(at(0.2, 0.6));
  env.pump(16);
  second.moveTo(at(0.5, 0.6));
  first.moveTo(at(0.4, 0.3));
  second.up();
  first.up();
  run();
  ASSERT_EQ(stored().size(), 1);
  EXPECT_NEAR(parsed(stored()[0]).pts.back().y(), 0.3, 0.005);
}

TEST_F(PageCanvasTest, ACanvasDroppedUnderARestingFingerLeavesFingerDrawingOn) {
  tools.fingerMode = true;
  PageCanvas* first = makeCanvas();
  auto resting = window->finger(1);
  resting.down(at(0.2, 0.3));
  env.pump(16);
  EXPECT_EQ(tools.fingersOnPages, 1);
  // The finger's release comes only after the canvas is gone, so destroying the canvas has to give
  // back the finger it counted. A count left at 1 would outlive the gesture.
  delete first;  // scrolled out of the cache extent with the finger still down
  EXPECT_EQ(tools.fingersOnPages, 0);
  resting.up();
  // A new canvas on another page and a new finger show that drawing still works after the loss,
  // not just that the counter reads zero.
  makeCanvas(1);
  auto next = window->finger(2);
  stroke(next, {at(0.2, 0.6), at(0.4, 0.6), at(0.5, 0.6)});
  run();
  EXPECT_EQ(stored(1).size(), 1);
}

TEST_F(PageCanvasTest, ATaperStrokeThinsOnlyTheEndOfALongEnoughStroke) {
  InkStroke shortOne;
  shortOne.pressures = QList<double>{1, 1, 1};
  // Three pressures are too few to taper, so the list has to come back unchanged.
  PageInput::taperEnd(shortOne);
  EXPECT_EQ(*shortOne.pressures, (QList<double>{1, 1, 1}));

  InkStroke longOne;
  longOne.pressures = QList<double>(30, 1.0);
  PageInput::taperEnd(longOne);
  const QList<double> tail = longOne.pressures->mid(24);
  // The last six of the 30 pressures fall in even steps from 1 to 0.3. Each step is 0.7 / 6, about
  // 0.117, so index 24 gets 0.883, index 26 gets 0.65 and index 29 gets 0.3.
  const QList<double> want{0.883, 0.767, 0.65, 0.533, 0.417, 0.3};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(tail[i], want[i], 0.001) << i;
  // Index 23 is the last value before the taper and keeps its full pressure.
  EXPECT_EQ(longOne.pressures->at(23), 1);
}

TEST_F(PageCanvasTest, AHeldLineBecomesStraightAndItsEndFollowsThePen) {
  PageCanvas* canvas = makeCanvas();
  auto mouse = window->mouse();
  // 100 px long, wobbling by up to 8 px.
  stroke(mouse, {at(0.2, 0.3), at(0.26, 0.32), at(0.32, 0.28), at(0.38, 0.31), at(0.45, 0.3)}, false);
  // The mouse is still down here, because the last argument of stroke() was false. Time passing
  // without a move is what makes it a hold.
  env.pump(PageInput::kHoldMs + 20);
  ASSERT_TRUE(canvas->input().live().has_value());
  EXPECT_EQ(canvas->input().live()->pts.size(), 2);
  // After straightening, a move replaces the end point and adds none, so the stored line still has
  // two points: the original start and this last position.
  mouse.moveTo(at(0.5, 0.4));
  mouse.up();
  ASSERT_EQ(stored().size(), 1);
  const InkStroke s = parsed(stored()[0]);
  // A failure has to stop the test here, because pts[1] is read below.
  ASSERT_EQ(s.pts.size(), 2);
  EXPECT_NEAR(s.pts[0].x(), 0.2, 0.005);
  EXPECT_NEAR(s.pts[1].x(), 0.5, 0.005);
  EXPECT_NEAR(s.pts[1].y(), 0.4, 0.005);

  // Too short to straighten: 29 px.
  stroke(mouse, {at(0.2, 0.6), at(0.22, 0.6), at(0.2725, 0.6)}, false);
  env.pump(PageInput::kHoldMs + 20);
  // The live stroke keeps its three drawn points after the same hold that turned the 100 px line
  // into two.
  EXPECT_EQ(canvas->input().live()->pts.size(), 3);
  mouse.up();
}

TEST_F(PageCanvasTest, ShapeModeDrawsTheShapeBetweenTheDownAndTheLastPoint) {
  tools.selectShape(QStringLiteral("rect"));
  ASSERT_EQ(tools.mode(), QStringLiteral("shape"));
  tools.shapeSize = 4;
  makeCanvas();
  auto mouse = window->mouse();
  stroke(mouse, {at(0.2, 0.2), at(0.3, 0.35), at(0.6, 0.5)});
  ASSERT_EQ(stored().size(), 1);
  const InkStroke s = parsed(stored()[0]);
  EXPECT_EQ(s.shape, QStringLiteral("rect"));
  // The middle position at (0.3, 0.35) is not kept. A shape is stored as its two corners, and each
  // move replaces the second one.
  ASSERT_EQ(s.pts.size(), 2);
  EXPECT_NEAR(s.pts[1].x(), 0.6, 0.005);
  EXPECT_NEAR(s.pts[1].y(), 0.5, 0.005);
  // In shape mode the width comes from shapeSize and not from the pen: 4 / 794 is about 0.00504 of
  // the page width.
  EXPECT_NEAR(s.width, 4.0 / 794, 1e-5);
  EXPECT_FALSE(s.pressures.has_value());
}

TEST_F(PageCanvasTest, WithInkToShapeAHeldCircleIsShapedAndAScribbleStaysAsDrawn) {
  tools.inkToShape = true;
  PageCanvas* canvas = makeCanvas();
  auto mouse = window->mouse();
  QList<QPointF> circle;
  // These are 37 points in steps of 10 degrees, the last one back on the first, on a radius of
  // 0.15 * 400 = 60 px.
  for (int i = 0; i <= 36; ++i)
    circle.append(at(0.5 + 0.15 * std::cos(i * M_PI / 18), 0.4 + 0.15 * std::sin(i * M_PI / 18)));
  stroke(mouse, circle, false);
  env.pump(PageInput::kHoldMs + 20);
  // The list is copied so that the outline can be compared with itself after the next move.
  const QList<QPointF> fitted = canvas->input().live()->pts;
  EXPECT_NE(fitted.size(), circle.size()) << "the fitted outline took the stroke's place";
  mouse.moveTo(at(0.9, 0.9));  // ignored once shaped
  EXPECT_EQ(canvas->input().live()->pts, fitted);
  mouse.up();
  ASSERT_EQ(stored().size(), 1);

  // A zigzag that no shape fits keeps every point, with no line in its place.
  QList<QPointF> zigzag;
  // Odd points lie at y 0.8, while even ones climb from 0.7 by 0.01 for each index, so the teeth
  // shrink towards the right and the outline is not regular.
  for (int i = 0; i < 12; ++i) zigzag.append(at(0.1 + 0.03 * i, i % 2 ? 0.8 : 0.7 + 0.01 * i));
  stroke(mouse, zigzag, false);
  env.pump(PageInput::kHoldMs + 20);
  EXPECT_EQ(canvas->input().live()->pts.size(), zigzag.size());
  mouse.up();
}

TEST_F(PageCanvasTest, AStrokeDrawnWhileRecordingCarriesTheRecordingAndItsTime) {
  makeCanvas();
  tools.recordingId = QStringLiteral("rec-42");
  // The exact 5000 expected below needs the clock to stand still between this line and the
  // pen-down. The time that passes while the stroke is drawn must not be added.
  tools.recordingStartMs = Clock::nowMs() - 5000;  // five seconds recorded when the pen goes down
  auto pen = window->stylus();
  stroke(pen, {at(0.2, 0.3), at(0.4, 0.3)});
  ASSERT_EQ(stored().size(), 1);
  const InkStroke s = parsed(stored()[0]);
  EXPECT_EQ(s.rec, QStringLiteral("rec-42"));
  ASSERT_TRUE(s.rt.has_value());
  EXPECT_EQ(*s.rt, 5000);
}

TEST_F(PageCanvasTest, AShortTapInLassoModeLeavesItAndALongPressDoesNot) {
  makeCanvas();
  tools.enterLasso();
  auto finger = window->finger(1);  // may not start: finger drawing is off
  finger.down(at(0.5, 0.5));
  // The press outlasts the tap limit by 50 ms, so its release counts as a long press and the mode
  // stays.
  env.pump(PageInput::kLassoTapMs + 50);
  finger.up();
  run();
  EXPECT_EQ(tools.mode(), QStringLiteral("lasso"));

  finger.down(at(0.5, 0.5));
  // A press of 100 ms is within the tap limit, and leaving the lasso brings back pen mode.
  env.pump(100);
  finger.up();
  run();
  EXPECT_EQ(tools.mode(), QStringLiteral("pen"));
  // The tap changes the mode only; it must not leave a dot on the page.
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PageCanvasTest, APenStrokeCancelledByTheSystemIsKeptAndAFingerStrokeIsDropped) {
  PageCanvas* canvas = makeCanvas();
  auto pen = window->stylus();
  pen.down(at(0.2, 0.3));
  env.pump(16);
  pen.moveTo(at(0.4, 0.3));
  // The platform's cancel of the pen's pointer, as the router hands it on.
  ASSERT_TRUE(tools.lastPointer.has_value());
  ui::PointerEvent cancel;
  cancel.phase = ui::PointerPhase::Cancel;
  // The cancel has to carry the same pointer id as the press, or it would not match the gesture
  // that the canvas is following.
  cancel.pointer = *tools.lastPointer;
  cancel.device = ui::PointerDevice::Stylus;
  cancel.position = at(0.4, 0.3);
  cancel.window = window->widget();
  ui::PointerRouter::dispatch(cancel);
  EXPECT_EQ(stored().size(), 1);
  EXPECT_EQ(edits.size(), 1);
  // The pen's own release still arrives after the cancel. The stroke was written at the cancel
  // already, so this must not write it a second time; the count of 1 further down covers that too.
  pen.up();
  run();

  tools.fingerMode = true;
  auto finger = window->finger(1);
  finger.down(at(0.2, 0.5));
  env.pump(16);
  finger.moveTo(at(0.4, 0.5));
  ASSERT_TRUE(canvas->input().drawing());
  // With a finger the same cancel discards the stroke, so the document still holds just the pen's.
  finger.cancel();
  run();
  EXPECT_EQ(stored().size(), 1);
  EXPECT_FALSE(canvas->input().live().has_value());
  EXPECT_FALSE(canvas->input().drawing());
  EXPECT_FALSE(bool(tools.cancelStroke)) << "the viewport's hook is cleared with the gesture";
}

TEST_F(PageCanvasTest, TheViewportsCancelHookAbandonsTheStrokeInProgress) {
  makeCanvas();
  auto mouse = window->mouse();
  stroke(mouse, {at(0.2, 0.3), at(0.4, 0.3)}, false);
  // The hook is set while a stroke is in progress, which lets the viewport end a gesture that it
  // did not start itself.
  ASSERT_TRUE(bool(tools.cancelStroke));
  tools.cancelStroke();
  // The release after the abandoned stroke must find no gesture left to write.
  mouse.up();
  run();
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(PageCanvasTest, MovingToAnotherPageMovesTheRegistrationWithoutRemovingANewerCanvas) {
  PageCanvas* a = makeCanvas(0);
  EXPECT_EQ(apis.value(0), static_cast<PageCanvasApi*>(a));
  // Registration follows setParams(): the canvas enters itself under the new page and takes its
  // entry for the old one away.
  a->setParams(params(1));
  EXPECT_EQ(apis.value(1), static_cast<PageCanvasApi*>(a));
  EXPECT_FALSE(apis.contains(0));

  // b takes page 2 while a still stands there; a moving on leaves b registered.
  a->setParams(params(2));
  PageCanvas* b = makeCanvas(2);
  // Page 2 now belongs to b, so a may remove the entry of the page it leaves only if that entry is
  // still its own. Removing by page number alone would unregister b.
  a->setParams(params(3));
  EXPECT_EQ(apis.value(2), static_cast<PageCanvasApi*>(b));
  EXPECT_EQ(apis.value(3), static_cast<PageCanvasApi*>(a));
  // Destroying a canvas clears its own entry and leaves the others in place.
  delete a;
  EXPECT_FALSE(apis.contains(3));
  EXPECT_EQ(apis.value(2), static_cast<PageCanvasApi*>(b));
}

TEST_F(PageCanvasTest, ALoadOvertakenByAMoveToAnotherPageStoresOnlyTheNewPage) {
  addStored(line({0.1, 0.1}, {0.2, 0.1}), 3);
  addStored(line({0.1, 0.1}, {0.2, 0.1}), 4);
  addStored(line({0.1, 0.3}, {0.2, 0.3}), 4);
  // The canvas is built directly here, so that the move to page 4 comes before its first read has
  // landed.
  auto* canvas = new PageCanvas(params(3), content);
  canvas->setParams(params(4));
  env.pump(100);
  run();
  // Page 3 holds one stroke and page 4 holds two, so the count tells which page was read.
  EXPECT_EQ(canvas->strokes().size(), 2);
  // The overtaken read is dropped without being counted: one finished load, not two.
  EXPECT_EQ(canvas->loadsDone(), 1);
}

TEST_F(PageCanvasTest, APageIsNotReadWhileTheViewFlingsFast) {
  addStored(line({0.1, 0.1}, {0.2, 0.1}));
  // The speed is a static member shared by all canvases, so it can be set before this canvas
  // exists and holds for its first read.
  PageCanvas::viewFlingSpeed = 4000;
  PageCanvas* canvas = makeCanvas();
  env.pump(200);
  run();
  EXPECT_EQ(canvas->loadsDone(), 0);
  EXPECT_TRUE(canvas->strokes().isEmpty());
  // No parameter changes here. The canvas that held its read back has to notice the lower speed by
  // itself and read within the next 50 ms. The limit lies somewhere from 2000 up to 4000.
  PageCanvas::viewFlingSpeed = 2000;
  env.pump(50);
  run();
  EXPECT_EQ(canvas->strokes().size(), 1);
}

TEST_F(PageCanvasTest, ANewGenerationReadsThePageAgain) {
  PageCanvas* canvas = makeCanvas();
  addStored(line({0.1, 0.1}, {0.2, 0.1}));
  run();
  // A change in the document alone does not reach a canvas that has already read its page; a
  // different generation number is what asks for a new read.
  EXPECT_TRUE(canvas->strokes().isEmpty());
  PageCanvasParams p = params();
  p.generation = 1;
  canvas->setParams(p);
  env.pump(100);  // the read waits for a drawn frame while the UI counts as busy
  run();
  EXPECT_EQ(canvas->strokes().size(), 1);
}

TEST_F(PageCanvasTest, AReadThatLandsWhileThePenIsDownKeepsTheStrokeBeingDrawn) {
  PageCanvas* canvas = makeCanvas();
  auto pen = window->stylus();
  stroke(pen, {at(0.2, 0.3), at(0.3, 0.3), at(0.4, 0.3)}, false);
  addStored(line({0.1, 0.1}, {0.2, 0.1}));  // a change from elsewhere, read by a new generation
  PageCanvasParams p = params();
  p.generation = 1;
  canvas->setParams(p);
  run();
  // The read brings in the stroke from elsewhere while the pen's own stroke stays live and outside
  // this list.
  ASSERT_EQ(canvas->strokes().size(), 1);
  ASSERT_TRUE(canvas->input().live().has_value());
  pen.moveTo(at(0.5, 0.3));
  pen.up();
  EXPECT_EQ(stored().size(), 2);
  EXPECT_EQ(canvas->strokes().size(), 2);
  // The other stroke was written first, so the pen's is at index 1. Its end at 0.5 shows that the
  // move made after the read still went into it.
  EXPECT_NEAR(parsed(stored()[1]).pts.back().x(), 0.5, 0.005);
}

TEST_F(PageCanvasTest, AWordIsNeatenedAfterAPauseAsOneStepAndAMarkerNeverIs) {
  tools.neatInk = true;
  settings.lines = true;
  makeCanvas();
  auto mouse = window->mouse();
  // A slanted "word" of two strokes written 0.3 s apart.
  stroke(mouse, {at(0.20, 0.30), at(0.22, 0.25), at(0.24, 0.31), at(0.26, 0.24), at(0.28, 0.30)});
  // This gap is shorter than the neatening pause, so both strokes belong to one word and the pause
  // starts again with the second.
  env.pump(300);
  stroke(mouse, {at(0.30, 0.29), at(0.32, 0.23), at(0.34, 0.28), at(0.36, 0.22), at(0.38, 0.27)});
  const QStringList drawn = stored();
  ASSERT_EQ(drawn.size(), 2);
  env.pump(PageInput::kNeatenMs - 100);
  EXPECT_EQ(stored(), drawn) << "still within the pause";
  // Together with the wait above this makes 100 ms more than the pause since the last stroke.
  env.pump(200);
  run();
  const QStringList neat = stored();
  ASSERT_EQ(neat.size(), 2);
  EXPECT_NE(neat, drawn);
  // Two steps come from the strokes and one from neatening the whole word, so a single undo
  // restores both strokes as drawn.
  ASSERT_EQ(edits.size(), 3);
  EXPECT_TRUE(settle(edits[2].undo())->succeeded());
  EXPECT_EQ(stored(), drawn);

  edits.clear();
  tools.selectPen(QStringLiteral("marker"));
  stroke(mouse, {at(0.20, 0.60), at(0.22, 0.55), at(0.24, 0.61), at(0.26, 0.54)});
  env.pump(PageInput::kNeatenMs + 200);
  run();
  // The one step is the marker stroke itself; neatening would have added a second.
  EXPECT_EQ(edits.size(), 1);
}

TEST_F(PageCanvasTest, AStrokeFarRightOfTheWordNeatensItAtOnce) {
  tools.neatInk = true;
  makeCanvas();
  auto mouse = window->mouse();
  stroke(mouse, {at(0.20, 0.30), at(0.22, 0.25), at(0.24, 0.31), at(0.26, 0.24), at(0.28, 0.30)});
  ASSERT_EQ(edits.size(), 1);
  mouse.down(at(0.8, 0.3));
  // No time is pumped between the strokes, so the pause cannot have caused this step. The press is
  // 0.52 of the page width right of the word's end, and the far stroke itself is not written yet.
  EXPECT_EQ(edits.size(), 2) << "the word is neatened when the far stroke starts";
  mouse.up();
}

// Pixels of the current find match's colour within a rectangle of the page.
int currentFindPixels(const QImage& shot, QRectF area) {
  int n = 0;
  // The area is cut to the picture, because pixelColor() has no valid answer outside the image.
  const QRect r = area.toAlignedRect() & shot.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Ranges are used and not one exact value, so that pixels slightly mixed with their
      // surroundings still count. White paper fails on blue, which has to be below 70.
      if (c.red() > 240 && c.green() > 160 && c.green() < 205 && c.blue() < 70) ++n;
    }
  return n;
}

TEST_F(PageCanvasTest, FindMatchesAreNumberedThroughThePageTextThenEveryBoxInOrder) {
  EXPECT_TRUE(settle(Repo::sketchSetPageText(doc, 0, QStringLiteral("a cat sat")))->succeeded());
  const auto box = [](QString id, double y, QString md) {
    PageTextBox b;
    b.id = std::move(id);
    b.x = 0.1;
    b.y = y;
    b.w = 0.8;
    b.h = 0.1;
    b.md = std::move(md);
    return b;
  };
  // The edited box is not drawn but its match keeps its number (3).
  settings.texts = {box("a", 0.5, "cat cat"), box("b", 0.7, "cat"), box("c", 0.9, "cat")};
  PageCanvasParams p = params();
  p.editingBoxId = QStringLiteral("b");
  // The search ignores case. Matches count from 0: the page text has number 0, box a has 1 and 2,
  // box b has 3 and box c has 4, so index 4 is in the last box.
  p.find = PageFind{QStringLiteral("CAT"), 4};
  PageCanvas* canvas = new PageCanvas(p, content);
  canvas->show();
  env.pump(100);
  run();
  // The total includes the match in the box being edited, though it is not drawn. Leaving it out
  // would shift the numbers of all that follow.
  EXPECT_EQ(canvas->findMatchesBeforePdf(), 5);
  const auto rows = [](double y) { return QRectF(0, y * kW, kW, 0.1 * kW); };
  QImage shot = window->grab();
  EXPECT_GT(currentFindPixels(shot, rows(0.9)), 20) << "match 4 is in the last box";
  EXPECT_EQ(currentFindPixels(shot, rows(0.5)), 0);
  EXPECT_EQ(currentFindPixels(shot, QRectF(0, 0, kW, 0.2 * kW)), 0);

  // Number 0 is in the page text and 1 is the first match of box a, so 2 is that box's second one.
  p.find.activeIndex = 2;  // the second match of the first box
  canvas->setParams(p);
  env.pump(50);
  run();
  shot = window->grab();
  EXPECT_GT(currentFindPixels(shot, rows(0.5)), 20);
  EXPECT_EQ(currentFindPixels(shot, rows(0.9)), 0);
}

TEST_F(PageCanvasTest, APaperBetweenTheTwoThresholdsGetsDarkTextAndDarkPageInk) {
  settings.bg = QStringLiteral("#aaaaaa");  // luminance about 0.4
  PageCanvas* canvas = makeCanvas();
  // Two separate limits apply to the same paper. At about 0.4 the canvas takes it as light for its
  // text, while the tool controller takes it as dark.
  EXPECT_FALSE(canvas->darkPage());
  EXPECT_EQ(hex(canvas->textColor()), hex(QColor::fromRgba(PageCanvas::kLightText)));
  EXPECT_TRUE(SketchToolController::isDarkPage(settings.bg));
}

}  // namespace

TEST_F(PageCanvasTest, TheStrokeEraserRemovesEveryStrokeItTouchesWholeAsOneStep) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}, QColor(0x111111)));
  addStored(line({0.1, 0.4}, {0.9, 0.4}, QColor(0x222222)));
  addStored(line({0.1, 0.6}, {0.9, 0.6}, QColor(0x333333)));
  const QStringList before = stored();
  PageCanvas* canvas = makeCanvas();
  ASSERT_EQ(canvas->strokes().size(), 3);
  tools.setMode(QStringLiteral("eraser"));
  auto mouse = window->mouse();
  // Across the first and the last line, well clear of the middle one.
  stroke(mouse, {at(0.5, 0.15), at(0.5, 0.2), at(0.52, 0.25)}, false);
  // The set holds indexes into the canvas's strokes, so 0 is the first line. It changes only what
  // is shown until the pointer is lifted.
  EXPECT_EQ(canvas->erasedNow(), (QSet<int>{0})) << "hidden as soon as it is touched";
  EXPECT_EQ(stored(), before) << "nothing is written while the pointer moves";
  // This jump from y 0.25 to 0.6 passes over the middle line at 0.4 and still leaves it alone:
  // strokes are hit at the pointer's reported positions, not along the way between them.
  mouse.moveTo(at(0.7, 0.6));
  mouse.up();
  run();
  EXPECT_EQ(stored(), QStringList{before[1]});
  EXPECT_EQ(canvas->strokes().size(), 1);
  EXPECT_TRUE(canvas->erasedNow().isEmpty());
  ASSERT_EQ(edits.size(), 1) << "one step for the whole gesture";
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  QStringList back = stored();
  EXPECT_EQ(back.size(), 3);
  // Undo has to bring both strokes back, but the test does not ask for their old order, so it
  // looks for each text and does not compare the lists.
  EXPECT_TRUE(back.contains(before[0]) && back.contains(before[2]));
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), QStringList{before[1]});
}

TEST_F(PageCanvasTest, TheStrokeEraserRadiusIsTheSizeOnScreenAndAMissWritesNothing) {
  // At a page width of 400 px an eraser of size 6 reaches 6 px, that is 0.015 of the page width; the
  // line's own half width (0.005) adds to it.
  struct Case {
    double gap;  // from the line's centre, in page widths
    bool erased;
  };
  // The reach is 0.015 + 0.005 = 0.02. The first gap, 0.016, is beyond the eraser alone and hits
  // only because the line's half width counts; 0.025 is past both.
  const QList<Case> cases{{0.016, true}, {0.025, false}};
  // Each case has a page of its own, so the stroke left by a miss cannot mix with another case.
  for (int page = 0; page < cases.size(); ++page) {
    const Case& c = cases[page];
    SCOPED_TRACE(c.gap);
    addStored(line({0.1, 0.5}, {0.9, 0.5}, QColor(0x111111), 0.01), page);
    PageCanvas* canvas = makeCanvas(page);
    tools.setMode(QStringLiteral("eraser"));
    auto mouse = window->mouse();
    stroke(mouse, {at(0.5, 0.5 - c.gap), at(0.52, 0.5 - c.gap)});
    run();
    EXPECT_EQ(stored(page).size(), c.erased ? 0 : 1);
    EXPECT_EQ(edits.size(), c.erased ? 1 : 0) << "a miss adds no step";
    // The canvas has to go before the next one is built in the same window, and the steps are
    // cleared so that each case counts from zero.
    delete canvas;
    edits.clear();
  }
}

TEST_F(PageCanvasTest, ACancelledEraseShowsTheHiddenStrokesAgainAndWritesNothing) {
  addStored(line({0.1, 0.2}, {0.9, 0.2}));
  PageCanvas* canvas = makeCanvas();
  tools.setMode(QStringLiteral("eraser"));
  auto mouse = window->mouse();
  stroke(mouse, {at(0.5, 0.18), at(0.5, 0.2)}, false);
  ASSERT_EQ(canvas->erasedNow().size(), 1);
  tools.cancelStroke();
  // The release comes after the cancel and must not carry out the erase.
  mouse.up();
  run();
  EXPECT_TRUE(canvas->erasedNow().isEmpty());
  EXPECT_EQ(stored().size(), 1);
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(PageCanvasTest, AFinishedStrokeShowsAtOnceAndAHighlighterGoesUnderTheInk) {
  addStored(line({0.1, 0.5}, {0.9, 0.5}, QColor(0x1565C0), 0.02));
  makeCanvas();
  window->grab();  // the layer of committed ink is drawn
  auto mouse = window->mouse();
  // This stroke ends at y 0.4, short of the blue line at 0.5, so the sample below shows the new
  // ink alone, added to a layer that was already drawn.
  stroke(mouse, {at(0.5, 0.2), at(0.5, 0.3), at(0.5, 0.4)});
  QImage shot = window->grab();
  EXPECT_LT(shot.pixelColor(at(0.5, 0.3).toPoint()).red(), 0x90) << "dark ink where the paper was";

  tools.selectPen(QStringLiteral("marker"));
  stroke(mouse, {at(0.3, 0.45), at(0.3, 0.5), at(0.3, 0.55)});
  shot = window->grab();
  // The exact blue is expected: a see-through marker laid over the line would have tinted it.
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(at(0.3, 0.5).toPoint())), ui::test_kit::hex(QColor(0x1565C0)))
      << "the blue line stays on top of the marker crossing it";
}

// Each pen move repaints the end of the live stroke it changed, not the whole stroke: every pixel the
// move changes lies in the repainted region, and the start of a long stroke is left alone.
TEST_F(PageCanvasTest, APenMoveRepaintsOnlyTheEndOfTheLiveStrokeItChanged) {
  struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      // The regions of all paint events are added up, because one move may be painted in several
      // parts. Returning false lets the canvas still handle the event.
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  };
  // The live stroke is drawn alone on a transparent image, so comparing two such images gives just
  // the pixels that a move changed.
  const auto drawn = [](const InkStroke& s, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ink::paintInk(p, {}, kW, &s);
    return image;
  };
  struct Case {
    const char* pen;
    bool wholeStroke;  // a textured brush repaints all of it
  } cases[] = {
      {"fountain", false}, {"marker", false}, {"calligraphy", false}, {"brushpen", false}, {"pencil", true}};
  PageCanvas* canvas = makeCanvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pen);
    tools.selectPen(QString::fromLatin1(c.pen));
    window->grab();
    run();
    auto pen = window->stylus();
    const QPointF start = at(0.1, 0.3);
    pen.down(start);
    // Long enough that the start lies far from the end; every move repaints, with the rounds of
    // the loop in between.
    for (int i = 1; i <= 40; ++i) {
      // Painting is given its turn after each move. Otherwise repaints from these moves could pile
      // up and be counted with the one measured below.
      env.pump(16);
      pen.moveTo(at(0.1 + 0.015 * i, 0.3 + 0.02 * std::sin(i * 0.5)));
      run();
    }
    ASSERT_TRUE(canvas->input().live());
    const QImage before = drawn(*canvas->input().live(), canvas->size());
    PaintedRegion painted;
    // The filter goes in after the first 40 moves, so only the final move is recorded.
    canvas->installEventFilter(&painted);
    env.pump(16);
    pen.moveTo(at(0.72, 0.31));
    run();
    canvas->removeEventFilter(&painted);
    const QImage after = drawn(*canvas->input().live(), canvas->size());
    int changed = 0, missed = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) {
          ++changed;
          // A changed pixel outside the painted region would keep its old content on screen,
          // leaving a stale edge of the stroke.
          if (!painted.region.contains(QPoint(x, y))) ++missed;
        }
    // Without any changed pixel, the check for missed ones would pass while proving nothing.
    EXPECT_GT(changed, 0) << "the move drew something";
    EXPECT_EQ(missed, 0) << "every pixel the move changed is repainted";
    // The start is at x 40 px and the pen is now at 288 px, so a repaint of the end alone cannot
    // reach it. Only the pencil is expected to repaint it.
    EXPECT_EQ(painted.region.contains(start.toPoint()), c.wholeStroke);
    pen.up();
    run();
  }
}

// A stroke being drawn, repainted frame by frame where each move asked, shows the pixels of the canvas
// painted whole, and those are the page with the stroke drawn on a layer of its own laid over it (a
// see-through one with the ink it crosses cut out of its layer): no part of it is lost at the edge of
// what a frame repaints or at a band of the rows it is filled in, nor moved or drawn twice.
TEST_F(PageCanvasTest, AStrokeBeingDrawnShowsFrameByFrameWhatThePagePaintedWholeShows) {
  // The upright line at x 0.4 lies across the path of each pen, so that the strokes cross ink
  // already on the page.
  addStored(line({0.4, 0.2}, {0.4, 0.8}, QColor(0x1565C0), 0.02));
  PageCanvas* canvas = makeCanvas();
  for (const char* pen : {"fountain", "marker", "calligraphy", "pencil"}) {
    SCOPED_TRACE(pen);
    tools.selectPen(QString::fromLatin1(pen));
    window->grab();
    run();
    KeptPicture kept(canvas);
    // The page is taken anew for each pen, because the strokes of the earlier pens stay on it.
    const QImage page = kept.picture;
    auto stylus = window->stylus();
    stylus.down(at(0.1, 0.3));
    env.pump(16);
    kept.catchUp();
    for (int i = 1; i <= 40; ++i) {
      // Down across the page, so that the stroke is filled in bands of rows.
      stylus.moveTo(at(0.1 + 0.015 * i, 0.3 + 0.012 * i + 0.02 * std::sin(i * 0.5)));
      env.pump(16);
      // The kept picture is brought up to date after each frame, so an area that a move failed to
      // ask for stays wrong in it and shows up in the comparison with the whole picture.
      kept.catchUp();
    }
    ASSERT_TRUE(canvas->input().live());
    // The live stroke is copied because it is needed for the expected picture, which is put
    // together apart from the canvas.
    const InkStroke live = *canvas->input().live();
    const QImage whole = kept.whole();
    EXPECT_EQ(differingPixels(kept.picture, whole, whole.rect()), 0) << "frame by frame as painted whole";
    QImage layer(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      // This painter lives in a block of its own so that it has finished with the layer before the
      // layer is drawn onto the page.
      QPainter c(&layer);
      c.setRenderHint(QPainter::Antialiasing);
      ink::paintInk(c, {}, kW, &live);
      // Cutting the page's ink out of a see-through stroke's layer makes the stroke look as if it
      // lay under that ink, though the layer is drawn on top.
      if (live.translucent()) ink::paintInkMask(c, canvas->strokes().list(), kW);
    }
    QImage expected = page;
    QPainter(&expected).drawImage(0, 0, layer);
    // This keeps the comparisons from passing on a stroke that was not drawn at all.
    EXPECT_GT(differingPixels(page, whole, whole.rect()), 200) << "the stroke shows";
    EXPECT_EQ(differingPixels(expected, whole, whole.rect()), 0) << "the page with the stroke laid over it";
    stylus.up();
    run();
  }
}

TEST_F(PageCanvasTest, ACanvasBuiltAgainForItsPageTakesOverTheInkDrawnBefore) {
  // The cache is static and outlives a canvas, so it is emptied first to make the counts below
  // depend on this test alone.
  InkBakeCache::reset();
  addStored(line({0.1, 0.5}, {0.9, 0.5}, QColor(0x1565C0), 0.02));
  PageCanvas* canvas = makeCanvas();
  window->grab();
  // The grab has painted the canvas, which puts its drawn ink in the cache; the entry has to
  // survive the deletion that follows.
  ASSERT_EQ(InkBakeCache::entries(), 1);
  delete canvas;
  makeCanvas();
  const QImage shot = window->grab();
  EXPECT_EQ(InkBakeCache::entries(), 1) << "taken over, not drawn and kept again";
  // The count alone would not show that the entry was usable, so the line is also looked for in
  // the new canvas's picture.
  EXPECT_EQ(hex(shot.pixelColor(at(0.5, 0.5).toPoint())), hex(QColor(0x1565C0)));
}
