// The sketchpad screen on the real repository and core on a temporary store,
// in an offscreen window, driven through the real input path: what it shows
// when it opens, strokes written at once and taken back through its undo
// list, changes that arrive from elsewhere, view-only sketchpads, and text
// boxes inserted, typed into, styled and undone through the screen.
#include <QtCore/QLineF>
#include <QtWidgets/QLineEdit>
#include <memory>

#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/pop_out.h"
#include "platform/resume_state.h"
#include "repo_test.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/pane_scope.h"
#include "screens/sketch/canvas/sketch_add_page_button.h"
#include "screens/sketch/canvas/sketch_doc_scrollbar.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/sketch_attach_panel.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_dock.h"
#include "screens/sketch/chrome/sketch_gear_panel.h"
#include "screens/sketch/chrome/sketch_gestures_panel.h"
#include "screens/sketch/chrome/sketch_hover_preview.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "screens/sketch/overview/overview_grid.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_thumb.h"
#include "sketch_model/paper_painter.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "ui/ui_idle.h"

namespace {

using ui::test_kit::hex;

// One id serves every test of this file. A test that needs a second, fresh sketchpad has to delete
// the first for good, as the test of the empty sketchpad does between its two passes.
const QString kId = QStringLiteral("1700000000000777");
constexpr QRgb kBlue = 0xFF1565C0;

// The base for all the fixtures below. It keeps one screen at a time in a window of 420 by 700
// pixels, and its helpers split into two sides: drawWith and the window's pointers act as a user
// would, while makePad, remoteStroke and stored go straight to the core, so a test can compare
// what the screen shows with what is stored.
class SketchpadScreenTest : public RepoTest {
 protected:
  SketchpadScreenTest() {
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 700), messenger);
  }
  ~SketchpadScreenTest() override {
    // Deleted before the window, which owns host and through it the screen. In the other order the
    // window would take the screen down and this line would delete it a second time. Tests that
    // close the screen themselves set the pointer to null for the same reason.
    delete screen;
    window.reset();
    Repo::resetForTests();
    // The services above the repository that the screen reaches keep their state across tests otherwise.
    SketchThumbStore::resetForTests();
    StrokeIntern::reset();
    UiIdle::resetForTests();
  }

  // A sketchpad of `pages` pages, as the core holds it.
  static void makePad(int pages) {
    qen::createDoc(kId, QStringLiteral("sketchpad"), repo::nowMs());
    for (int i = 0; i < pages; ++i) qen::sketchAddPage(kId, repo::nowMs());
  }
  static QString blueLine(double y) {
    InkStroke s;
    // A level line from 0.1 to 0.9 of the page's width, so a pixel taken at x 0.5 and the same y
    // falls on its ink. The colour test relies on that.
    s.pts = {{0.1, y}, {0.9, y}};
    s.color = QColor::fromRgba(kBlue);
    s.width = 0.03;
    return s.toJson();
  }
  SketchpadScreen* open(std::optional<int> page = std::nullopt) {
    // Overwrites the pointer to the screen, so a test that opens twice deletes the first screen
    // beforehand. With no page given the sketchpad chooses its own place, which is the page last
    // read if one was kept.
    screen = new SketchpadScreen(kId, page, host);
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    run();
    return screen;
  }
  // Turns of the event loop before and after the wait let queued work start first and let work
  // queued by timers finish. Callers that need to look at a single frame use env.pump alone.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // A point of a page, in page-width fractions, in window coordinates.
  QPointF onPage(int page, double x, double y) const {
    // Both coordinates are multiplied by the page's width, so y can pass 1 on a page taller than
    // wide. On a page 420 wide, (0.5, 0.2) is the point (210, 84) of the canvas. The page must
    // have a canvas built, since the pointer is used without a check.
    PageCanvas* c = screen->pageCanvas(page);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
  // A press, three moves 16 ms apart and a release, drifting 0.01 downwards. It does not let the
  // event loop turn after the release, so a caller that reads the store directly afterwards sees
  // only what was written during the release itself.
  void drawWith(ui::test_kit::TestWindow::Pointer& pointer, int page, double y) {
    pointer.down(onPage(page, 0.2, y));
    for (double x : {0.3, 0.4, 0.5}) {
      env.pump(16);
      pointer.moveTo(onPage(page, x, y + 0.01));
    }
    pointer.up();
  }
  // What sync does: the core changes, and the repository tells the screens.
  void remoteStroke(double y) {
    // The stroke goes into the core without passing the screen's undo list. The notice that
    // follows is what makes the screen look; without it the change would stay unseen, which the
    // text box tests use when they write without a notice.
    qen::sketchAddStroke(kId, 0, blueLine(y), repo::nowMs());
    Repo::_notifyDocUpdates({kId});
  }
  // Asks the core and not the canvas. The tests keep the two apart, because a canvas may show a
  // stroke late, or the core may already hold strokes that the canvas has yet to read.
  static QStringList stored(int page = 0) { return qen::sketchStrokes(kId, page); }

  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;  // owned by the window
  QWidget* host = nullptr;                    // owned by the messenger
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
};

TEST_F(SketchpadScreenTest, OpensWithItsPagesTheirPaperAndTheirStrokes) {
  makePad(2);
  qen::sketchAddStroke(kId, 0, blueLine(0.2), repo::nowMs());
  PageSettings dark;
  dark.bg = QStringLiteral("#20252b");
  qen::sketchSetPageSettings(kId, 1, dark.toJson(), repo::nowMs());
  open();

  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->pageCount(), 2);
  ASSERT_TRUE(screen->pageCanvas(0) && screen->pageCanvas(1));
  EXPECT_EQ(screen->pageApis().size(), 2);
  EXPECT_EQ(screen->pages()[1].bg, dark.bg);
  EXPECT_EQ(screen->pageCanvas(0)->params().pageWidth, 420) << "as wide as a window taller than wide";

  const QImage shot = window->grab();
  EXPECT_EQ(hex(shot.pixelColor(onPage(0, 0.5, 0.2).toPoint())), hex(QColor::fromRgba(kBlue)));
  EXPECT_EQ(hex(shot.pixelColor(onPage(0, 0.5, 0.6).toPoint())),
            hex(PaperPainter::paperColorOf(PageSettings{})));
  // The second page is drawn from its own widget, because it starts below the first and its middle
  // need not lie in the window's picture.
  const QImage second = screen->pageCanvas(1)->grab().toImage();
  EXPECT_EQ(hex(second.pixelColor(second.rect().center())), hex(QColor(0x20252B)));
  EXPECT_GT(screen->pageCanvas(1)->geometry().top(), screen->pageCanvas(0)->geometry().bottom());
}

TEST_F(SketchpadScreenTest, AnEmptySketchpadGetsItsFirstPageUnlessItIsViewOnly) {
  for (bool viewOnly : {false, true}) {
    SCOPED_TRACE(viewOnly ? "view-only" : "editable");
    // Each pass starts from a new document of the same id, created without pages. The first pass
    // expects the opening to store a page; the second shows one page on screen while the core
    // still counts none, so a viewer's opening writes nothing.
    qen::createDoc(kId, QStringLiteral("sketchpad"), repo::nowMs());
    if (viewOnly) services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
    open();
    EXPECT_EQ(screen->pageCount(), 1);
    EXPECT_TRUE(screen->pageCanvas(0));
    EXPECT_EQ(qen::sketchPageCount(kId), viewOnly ? 0 : 1);
    delete screen;
    screen = nullptr;
    services.shares->shares.clear();
    // Removes the document for good, so that createDoc in the next pass does not meet the
    // sketchpad that already got its page.
    ASSERT_TRUE(settle(Repo::deleteForever(kId))->succeeded());
  }
}

TEST_F(SketchpadScreenTest, AMouseStrokeIsWrittenAtOnceAndUndoneAndRedoneThroughTheScreen) {
  makePad(1);
  open();
  ASSERT_FALSE(screen->toolsOn());
  auto mouse = window->mouse();
  drawWith(mouse, 0, 0.3);
  // No turn of the event loop lies between the release in drawWith and this check. Moving the
  // write into a queued call would fail here, and strokes could then be lost when the screen
  // closes right after one.
  ASSERT_EQ(stored().size(), 1)
      << "the mouse writes as a pen does, and before the next turn of the event loop";
  EXPECT_TRUE(screen->toolsOn()) << "writing on a page switches the sketch tools on";
  EXPECT_TRUE(screen->docks().dock());
  // The stored text is kept so that the redo can be compared with it as a whole. A redo that wrote
  // a similar stroke with other values would not pass.
  const QString text = stored()[0];
  EXPECT_EQ(screen->undoCount(), 1);
  EXPECT_EQ(screen->activePage(), 0);

  const int revision = screen->editRevision().value();
  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  run();
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_EQ(screen->undoCount(), 0);
  EXPECT_EQ(screen->redoCount(), 1);
  EXPECT_EQ(screen->editRevision().value(), revision + 1);
  EXPECT_TRUE(screen->pageCanvas(0)->strokes().isEmpty()) << "the page read itself again";

  EXPECT_TRUE(settle(screen->_redo())->succeeded());
  run();
  EXPECT_EQ(stored(), QStringList{text});
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 1);
  EXPECT_EQ(screen->undoCount(), 1);
  EXPECT_EQ(screen->redoCount(), 0);

  // A new step clears what could be redone.
  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  run();
  drawWith(mouse, 0, 0.5);
  EXPECT_EQ(screen->redoCount(), 0);
  EXPECT_EQ(screen->undoCount(), 1);
}

TEST_F(SketchpadScreenTest, APenDrawsWithItsPressureEvenWithTheToolsOffAndIsUndone) {
  makePad(2);
  open();
  auto pen = window->stylus();  // presses at pressure 0.6
  drawWith(pen, 0, 0.25);
  ASSERT_EQ(stored().size(), 1);
  const std::optional<InkStroke> s = InkStroke::tryParse(stored()[0]);
  ASSERT_TRUE(s && s->pressures);
  // The stylus presses at 0.6, and the stored pressure is moved up by the pen's own factor. With a
  // factor of 0.5, say, each value would be 0.5 + 0.5 * 0.6 = 0.8; the factor is read from the pen
  // so the check holds for whichever pen is chosen.
  const double pf = screen->tools().pen().pressureFactor;
  for (double p : *s->pressures) EXPECT_NEAR(p, pf + (1 - pf) * 0.6, 1e-3);

  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  run();
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SketchpadScreenTest, TheHistoryKeepsTheNewest100StepsAndIgnoresPushesWhileAStepRuns) {
  makePad(1);
  open();
  QStringList ran;
  // Makes a step that changes nothing and only writes its name into the log, so the order and the
  // number of the actions run can be read from ran.
  const auto step = [&ran](QString name) {
    SketchEdit edit;
    edit.undo = [&ran, name]() -> QCoro::Task<> {
      ran.append(QStringLiteral("undo ") + name);
      co_return;
    };
    edit.redo = [&ran, name]() -> QCoro::Task<> {
      ran.append(QStringLiteral("redo ") + name);
      co_return;
    };
    return edit;
  };
  // One step more than the history holds. Steps 0 to 100 are pushed and 0 falls out, so a hundred
  // undos run from 100 down to 1, and the next call completes without running an action, which
  // leaves the log at 100 entries.
  for (int i = 0; i < 101; ++i) screen->_pushEdit(step(QString::number(i)));
  EXPECT_EQ(screen->undoCount(), SketchUndo::kMaxUndo);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(settle(screen->_undo())->succeeded());
  EXPECT_EQ(ran.back(), QStringLiteral("undo 1")) << "step 0 was dropped";
  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  EXPECT_EQ(ran.size(), 100) << "nothing left to undo";

  // A step whose action pushes: that push is not recorded.
  ran.clear();
  SketchEdit pushing;
  // The undo itself pushes a step. Were that push taken, the undo list would hold one entry and
  // the redo list would be cleared; the counts of 0 and 1 below show that neither happened.
  pushing.undo = [this]() -> QCoro::Task<> {
    SketchEdit inner;
    inner.undo = inner.redo = []() -> QCoro::Task<> { co_return; };
    screen->_pushEdit(inner);
    co_return;
  };
  pushing.redo = pushing.undo;
  screen->_pushEdit(pushing);
  // A hundred steps lay in the redo list after the undos above, so the 0 comes from this push and
  // not from a list that was empty anyway.
  EXPECT_EQ(screen->redoCount(), 0) << "a push clears the redo list";
  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  EXPECT_EQ(screen->undoCount(), 0);
  EXPECT_EQ(screen->redoCount(), 1);
}

TEST_F(SketchpadScreenTest, AFailedUndoKeepsTheStepForRedoAndTheHistoryGoesOn) {
  makePad(1);
  open();
  int redone = 0;
  SketchEdit failing;
  failing.undo = []() -> QCoro::Task<> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself, before there was a task for the screen to
    // await.
    throw std::runtime_error("core refused");
    co_return;
  };
  failing.redo = [&redone]() -> QCoro::Task<> {
    ++redone;
    co_return;
  };
  screen->_pushEdit(failing);
  EXPECT_TRUE(settle(screen->_undo())->succeeded()) << "the failure is logged, not passed on";
  EXPECT_EQ(screen->undoCount(), 0);
  EXPECT_EQ(screen->redoCount(), 1);
  EXPECT_TRUE(settle(screen->_redo())->succeeded());
  EXPECT_EQ(redone, 1);
  EXPECT_EQ(screen->undoCount(), 1);
}

TEST_F(SketchpadScreenTest,
       AChangeFromElsewhereReloadsAtMostOnceInThreeSecondsAndLateOnesAtTheEndOfTheWindow) {
  makePad(1);
  open();
  screen->setToolsOn(true);
  auto mouse = window->mouse();
  drawWith(mouse, 0, 0.6);
  ASSERT_EQ(screen->undoCount(), 1);

  // The first change from elsewhere is read at once. It also empties the undo list, which held the
  // mouse stroke, as the pages have been read again from the core.
  remoteStroke(0.2);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 2);
  EXPECT_EQ(screen->undoCount(), 0);

  // With the 20 ms of the run above, about 2920 ms have passed since the reload, so this change
  // falls inside the three seconds and has to wait. The 100 ms further down carry the time past
  // the end of the window, where the waiting change is read.
  env.pump(2900);
  remoteStroke(0.3);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 2) << "2.9 s after the last remote reload";

  env.pump(100);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 3) << "one trailing reload at the end of the window";
  // The trailing reload has opened a window of its own. This change therefore waits again and
  // appears only after another 3000 ms.
  remoteStroke(0.4);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 3);
  env.pump(3000);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 4);

  // Not while a stroke is being drawn, nor for another document.
  env.pump(3000);
  mouse.down(onPage(0, 0.2, 0.8));
  env.pump(16);
  mouse.moveTo(onPage(0, 0.4, 0.8));
  remoteStroke(0.5);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 4);
  ASSERT_TRUE(screen->pageCanvas(0)->input().live().has_value());
  mouse.up();
  // Two strokes by the mouse and four from elsewhere make six in the core. The canvas shows five
  // at this point, the four it had and the one just drawn, until the held change is tried again.
  EXPECT_EQ(stored().size(), 6);
  Repo::_notifyDocUpdates({QStringLiteral("another")});
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 5) << "the drawn stroke, without a reload";
  env.pump(RemoteChangeFollower::kHeldRetryMs);
  run();
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 6) << "the change held back by the stroke, once it ends";
}

TEST_F(SketchpadScreenTest, AFingerPansTheViewUnlessFingerDrawingIsOn) {
  makePad(3);
  open();
  screen->setToolsOn(true);
  // The finger goes up by half a page width, 210 pixels. The check asks for more than 50, which
  // leaves room for the distance a finger covers before a pan begins.
  auto finger = window->finger(1);
  window->drag(finger, onPage(0, 0.5, 0.9), onPage(0, 0.5, 0.4), 8, &env);
  run();
  EXPECT_GT(screen->pageView()->vScroll(), 50);
  EXPECT_TRUE(stored().isEmpty());

  screen->pageView()->jumpTo(0);
  // The mode is a plain field, so setting it tells no one. The call after it passes the change on
  // to the pages; without that the same finger would go on panning.
  screen->tools().fingerMode = true;
  screen->_syncDrawingEnabled();
  window->drag(finger, onPage(0, 0.3, 0.9), onPage(0, 0.6, 0.5), 8, &env);
  run();
  EXPECT_EQ(screen->pageView()->vScroll(), 0);
  EXPECT_EQ(stored().size(), 1);
}

TEST_F(SketchpadScreenTest, AViewOnlySketchpadRefusesDrawing) {
  makePad(1);
  qen::sketchAddStroke(kId, 0, blueLine(0.2), repo::nowMs());
  // The share is entered before the opening. The tools can still be switched on afterwards, but
  // drawing stays disabled, and both the mouse and the pen leave the store and the undo list as
  // they were.
  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  open();
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->pageCanvas(0)->strokes().size(), 1) << "it is shown";
  screen->setToolsOn(true);
  EXPECT_FALSE(screen->tools().drawingEnabled);
  auto mouse = window->mouse();
  auto pen = window->stylus();
  drawWith(mouse, 0, 0.4);
  drawWith(pen, 0, 0.5);
  run();
  EXPECT_EQ(stored().size(), 1);
  EXPECT_EQ(screen->undoCount(), 0);
}

TEST_F(SketchpadScreenTest, OpensAtTheGivenPageClampedToTheLast) {
  struct Case {
    const char* name;
    std::optional<int> page;
    int shown;
  };
  // The page given is counted from 0. With five pages, 9 is clamped to 4, the last one.
  const Case cases[] = {{"none", std::nullopt, 0}, {"page 0", 0, 0}, {"page 3", 3, 3}, {"beyond", 9, 4}};
  makePad(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.page);
    run();
    const sketch_layout::Layout layout = screen->pageView()->pageLayout();
    // The row of a late page may lie further down than the view can scroll. Page 4 can then not
    // reach the top of the window, and the view rests at the end of the pages instead.
    EXPECT_NEAR(screen->pageView()->vScroll(), std::min(layout.rowOffset(c.shown), layout.vMaxExtent()), 1);
    EXPECT_EQ(screen->activePage(), c.shown);
    EXPECT_TRUE(screen->pageRestored());
    delete screen;
    screen = nullptr;
  }
}

TEST_F(SketchpadScreenTest, OnlyPagesNearTheViewHaveCanvasesAndTheWheelScrolls) {
  makePad(30);
  open();
  ASSERT_TRUE(screen->isLoaded());
  const QList<int> atTop = screen->pageView()->builtPages();
  ASSERT_FALSE(atTop.isEmpty());
  EXPECT_EQ(atTop.first(), 0);
  EXPECT_LT(atTop.size(), 6) << "the cache extent, not the page count";
  EXPECT_EQ(screen->pageApis().size(), atTop.size()) << "every built canvas is registered, and only those";

  // Far more notches than thirty pages need, so the view must stop at its end by itself. The
  // offset is compared for equality with the greatest one.
  for (int i = 0; i < 400; ++i) window->wheel(QPointF(200, 300), QPoint(0, -120));
  run();
  // The layout is fetched again after the scrolling and not before, since it is handed over as a
  // value and an old one would not follow a change of the pages.
  const sketch_layout::Layout layout = screen->pageView()->pageLayout();
  EXPECT_EQ(screen->pageView()->vScroll(), layout.vMaxExtent()) << "scrolled to the end";
  EXPECT_FALSE(screen->pageCanvas(0)) << "the first page went with its images";
  EXPECT_TRUE(screen->pageCanvas(29));
  EXPECT_LT(screen->pageView()->builtPages().size(), 6);
  EXPECT_EQ(screen->pageApis().size(), screen->pageView()->builtPages().size());
  EXPECT_EQ(screen->docks().pageIsland()->text(), "p.30/30");
}

// A long sketchpad with ink on every page scrolled through at 300 %: a page painted keeps the picture of
// its paper and ink only while it pays. With a budget of one such picture, no page scrolled out of view
// still holds one while they pass the budget, though its canvas stays built within the cache extent.
TEST_F(SketchpadScreenTest, PagesScrolledPastAtAHighZoomKeepTheirFlatPicturesWithinTheBudget) {
  makePad(20);
  for (int page = 0; page < 20; ++page) qen::sketchAddStroke(kId, page, blueLine(0.3), repo::nowMs());
  open();
  ASSERT_TRUE(screen->isLoaded());
  SketchPageView* view = screen->pageView();
  view->applyZoom(QPointF(210, 350), 3);
  run(400);
  // Painting happens when the window is grabbed, and a canvas has a flat picture only once it has
  // been painted. The size of that picture becomes the budget below.
  window->grab();
  ASSERT_FALSE(screen->pageCanvas(0)->flatPicture().isNull()) << "the page in view is painted as one picture";
  // The budget is a static shared by all canvases. The destructor puts the old value back however
  // the test ends, including a failed assertion that returns early, so later tests paint under the
  // usual budget.
  struct Budget {
    const qint64 saved = PageCanvas::flatBudgetBytes;
    ~Budget() { PageCanvas::flatBudgetBytes = saved; }
  } restore;
  // Room for a single picture of this size. Two pages in view at the same time already exceed it,
  // which is the state the loop wants to reach.
  PageCanvas::flatBudgetBytes = screen->pageCanvas(0)->flatPicture().sizeInBytes();

  QSet<int> painted;
  int keptPastView = 0;  // steps at which a built page that was painted lies out of view
  for (int step = 0; step < 60; ++step) {
    // Three notches, time to come to rest and a new painting make one step. The pictures are
    // counted only after the grab, when the pages now in view have been painted.
    for (int i = 0; i < 3; ++i) window->wheel(QPointF(210, 350), QPoint(0, -120));
    run(400);
    window->grab();
    int holding = 0, outOfViewHolding = 0;
    for (int page : view->builtPages()) {
      PageCanvas* c = screen->pageCanvas(page);
      const bool inView = !c->visibleRegion().isEmpty(), holds = !c->flatPicture().isNull();
      if (holds) painted.insert(page);
      // Counts the moments at which a page that had a picture is still built but no longer seen.
      // Only these can show whether its picture was dropped, so the test asks at the end that
      // there was at least one.
      if (!inView && painted.contains(page)) ++keptPastView;
      holding += holds;
      outOfViewHolding += holds && !inView;
    }
    // The static count is compared with the pictures found on built canvases. A canvas destroyed
    // without taking its picture off the count would leave the two unequal.
    EXPECT_EQ(PageCanvas::flatPictures(), holding) << "only built canvases hold one";
    // Pages in view may exceed the budget on their own, since they have to be shown. So the rule
    // tested is not that the total stays under the budget, but that no unseen page keeps a picture
    // while it is exceeded.
    if (PageCanvas::flatBytes() > PageCanvas::flatBudgetBytes) {
      EXPECT_EQ(outOfViewHolding, 0) << "step " << step;
    }
  }
  EXPECT_GT(painted.size(), 5) << "the scroll passed many pages";
  EXPECT_GT(keptPastView, 0) << "pages painted lay built out of view";
  EXPECT_GT(PageCanvas::flatPictures(), 0);
}

TEST_F(SketchpadScreenTest, ClosingRemembersThePageBeingReadAndReopensThere) {
  makePad(8);
  open();
  screen->pageView()->jumpToPage(5);
  run();
  // The page is remembered as the screen goes away, which is why the repository is asked only
  // after the delete. The new screen is opened without a page and finds the place from there.
  delete screen;
  screen = nullptr;
  EXPECT_EQ(Repo::sketchLastPage(kId), std::optional<int>(5));
  open();
  EXPECT_EQ(screen->pageView()->mostVisiblePage(), 5);
  EXPECT_EQ(screen->activePage(), 5);
}

// The page read, once the pages rest for 400 ms, goes into the record of what the program reopens at its
// next start, for the pane the sketchpad is open in.
TEST_F(SketchpadScreenTest, ThePageReadAtRestIsKeptForTheNextStartOfTheProgram) {
  ResumeState::resetForTests();
  ResumeState::notePush(kId, QStringLiteral("sketchpad"), {}, 1);
  // The pane is set on host before the screen is created inside it. It has the same number as the
  // entry noted above, which ties the screen to that entry.
  PaneScope::provide(host, 1);
  makePad(8);
  open(2);
  const auto resumed = [] { return ResumeState::_openEntries().value(0).page; };
  run(SketchpadScreen::kResumeMs);
  EXPECT_EQ(resumed(), std::optional<qint64>(2)) << "the page it opened at";
  screen->pageView()->jumpToPage(5);
  // A jump starts the wait anew. With 400 ms of rest required, 300 ms still show the old page 2,
  // and the 200 ms after it pass the mark and bring 5.
  run(SketchpadScreen::kResumeMs - 100);
  EXPECT_EQ(resumed(), std::optional<qint64>(2)) << "not before the pages rest";
  run(200);
  EXPECT_EQ(resumed(), std::optional<qint64>(5));
  ResumeState::resetForTests();
}

TEST_F(SketchpadScreenTest, TheAddPageButtonAddsAPageWithThePaperOfTheLastAndUndoRemovesIt) {
  makePad(1);
  PageSettings dotted;
  // The page gets both a paper and a text box, so that the copy can be seen to take the one and
  // leave the other.
  dotted.graph = true;
  dotted.bg = QStringLiteral("#fff7e0");
  PageTextBox box;
  box.id = QStringLiteral("txt-1");
  box.md = QStringLiteral("on the first page only");
  dotted.texts = {box};
  qen::sketchSetPageSettings(kId, 0, dotted.toJson(), repo::nowMs());
  open();
  // A distance far beyond any sketchpad of this size. The view stops at its end, where the button
  // for a new page stands below the last one.
  screen->pageView()->jumpTo(1e9);
  run();
  QWidget* add = screen->pageView()->addPageButton();
  ASSERT_TRUE(add && add->isVisible());
  window->click(QPointF(add->mapTo(window->widget(), add->rect().center())));
  run();
  ASSERT_EQ(screen->pageCount(), 2);
  const PageSettings added = PageSettings::fromJson(*settle(Repo::sketchPageSettings(kId, 1))->value);
  EXPECT_TRUE(added.graph);
  EXPECT_EQ(added.bg, dotted.bg);
  EXPECT_TRUE(added.texts.isEmpty()) << "the paper, not what is on the page";
  EXPECT_EQ(screen->undoCount(), 1);
  EXPECT_TRUE(settle(screen->_undo())->succeeded());
  run();
  EXPECT_EQ(qen::sketchPageCount(kId), 1);
  EXPECT_EQ(screen->pageCount(), 1);
  EXPECT_TRUE(settle(screen->_redo())->succeeded());
  run();
  EXPECT_EQ(qen::sketchPageCount(kId), 2);
}

TEST_F(SketchpadScreenTest, LegacyTextBecomesATextBoxMergedIntoAPageWithAValueOfTheWrongKind) {
  makePad(1);
  // "lines" holds a text, not a flag: the page reads as its defaults, but what it holds must stay.
  const QString stored = QStringLiteral(
      R"({"lines":"yes","pdfId":"pdf-7","pdfPage":3,"bm":true,)"
      R"("images":[{"id":"img-1","x":0.1,"y":0.1,"w":0.3,"h":0.2}],"audio":[{"id":"rec-1","x":0.5,"y":0.5}]})");
  qen::sketchSetPageSettings(kId, 0, stored, repo::nowMs());
  // The old text layer is a store of its own beside the page's settings. The opening moves its
  // text into a box of the page and then empties the layer, so a second opening finds nothing to
  // convert.
  ASSERT_TRUE(settle(Repo::sketchSetPageText(kId, 0, QStringLiteral("Old notes")))->succeeded());
  open();
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_TRUE(settle(Repo::sketchPageText(kId, 0))->value->isEmpty()) << "the text layer is cleared";
  // If the new box had been written into a page made of defaults, the PDF link, the bookmark, the
  // image and the audio chip would be gone from here on. Each is checked by itself because losing
  // any of them would be a loss of the user's content.
  const PageSettings page = PageSettings::fromJson(*settle(Repo::sketchPageSettings(kId, 0))->value);
  ASSERT_EQ(page.texts.size(), 1);
  EXPECT_EQ(page.texts[0].md, "Old notes");
  EXPECT_EQ(page.pdfId, std::optional<QString>("pdf-7"));
  EXPECT_EQ(page.pdfPage, 3);
  EXPECT_TRUE(page.bookmarked);
  ASSERT_EQ(page.images.size(), 1);
  EXPECT_EQ(page.images[0].id, "img-1");
  ASSERT_EQ(page.audio.size(), 1);
}

TEST_F(SketchpadScreenTest, ClosingRemakesTheCoverOnlyAfterAnEdit) {
  makePad(1);
  open();
  delete screen;
  screen = nullptr;
  EXPECT_FALSE(SketchThumbStore::isInflight(kId));

  open();
  // Lets a few milliseconds pass between the opening and the stroke, so that the document's time
  // after the edit can differ from the one read just below.
  env.pump(5);
  auto pen = window->stylus();
  const std::optional<double> before = Repo::docUpdatedMs(kId);
  ASSERT_TRUE(screen->isLoaded());
  ASSERT_TRUE(screen->pageCanvas(0));
  drawWith(pen, 0, 0.3);
  ASSERT_EQ(stored().size(), 1);
  ASSERT_NE(Repo::docUpdatedMs(kId), before);
  delete screen;
  screen = nullptr;
  // The cover is made in the background and may already be finished when this line runs, so both
  // states are accepted. After the first closing, which followed no edit, none was under way.
  EXPECT_TRUE(SketchThumbStore::isInflight(kId) || SketchThumbStore::isDone(kId));
}

// ---- page operations ----

class SketchpadPageOpsTest : public SketchpadScreenTest {
 protected:
  // Pages told apart by their paper: page i of the pad is "#1000" + i in hex, two digits.
  static QString paperOf(int i) { return QStringLiteral("#1000%1").arg(i, 2, 16, QLatin1Char('0')); }
  static void makeMarkedPad(int pages) {
    makePad(pages);
    for (int i = 0; i < pages; ++i) {
      PageSettings s;
      s.bg = paperOf(i);
      qen::sketchSetPageSettings(kId, i, s.toJson(), repo::nowMs());
    }
  }
  // The papers of the pages as stored, in order.
  static QStringList papers() {
    // The number of pages and their order come from the core, so the list shows what was stored
    // even where the screen has not yet laid its pages out again.
    QStringList out;
    for (int i = 0; i < qen::sketchPageCount(kId); ++i)
      out << PageSettings::fromJson(qen::sketchPageSettings(kId, i)).bg.value_or(QString());
    return out;
  }
  static QStringList papersOf(std::initializer_list<int> pages) {
    QStringList out;
    for (int i : pages) out << paperOf(i);
    return out;
  }
  SketchpadScreen* openAsking() {
    open();
    // Takes the place of the dialog, and notes title and message as one entry joined by " | ". The
    // answer is read when the question is asked, so a test may change it between two calls on the
    // same screen.
    screen->confirmDelete = [this](QString title, QString message) -> QCoro::Task<bool> {
      asked << title + QStringLiteral(" | ") + message;
      co_return answer;
    };
    return screen;
  }
  // Waits for the operation, then gives the screen time to lay itself out and show its toast. The
  // result says only that the task ended without an exception; an operation that declined to do
  // anything also counts as done.
  bool done(QCoro::Task<> task) {
    const bool ok = settle(std::move(task))->succeeded();
    run();
    return ok;
  }
  QString toast() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  QStringList asked;
  bool answer = true;
};

TEST_F(SketchpadPageOpsTest, DeletingAPageAsksAndUndoBringsBackItsStrokesTextAndPaperInPlace) {
  makeMarkedPad(4);
  qen::sketchAddStroke(kId, 2, blueLine(0.2), repo::nowMs());
  qen::sketchAddStroke(kId, 2, blueLine(0.6), repo::nowMs());
  const QStringList strokes = stored(2);
  openAsking();
  // Written after the opening, which turns a page's old text layer into a text box.
  qen::sketchSetPageText(kId, 2, QStringLiteral("old text"), repo::nowMs());

  // First the answer is no. The question has been asked, yet the pages and the undo list stay as
  // they were, so a step is pushed only after the user has agreed.
  answer = false;
  ASSERT_TRUE(done(screen->_deletePage(2)));
  EXPECT_EQ(asked, QStringList{"Delete page 3? | The page and everything on it will be removed."});
  EXPECT_EQ(qen::sketchPageCount(kId), 4) << "declined: nothing happens";
  EXPECT_EQ(screen->undoCount(), 0);

  answer = true;
  ASSERT_TRUE(done(screen->_deletePage(2)));
  EXPECT_EQ(papers(), papersOf({0, 1, 3}));
  EXPECT_EQ(screen->pageCount(), 3);
  ASSERT_EQ(screen->undoCount(), 1);

  ASSERT_TRUE(done(screen->_undo()));
  EXPECT_EQ(papers(), papersOf({0, 1, 2, 3}));
  // The strokes were listed before the deletion and are compared as a list, so both their content
  // and their order have to come back.
  EXPECT_EQ(stored(2), strokes) << "in their former order";
  EXPECT_EQ(qen::sketchPageText(kId, 2), "old text");
  EXPECT_EQ(screen->pageCount(), 4);
  ASSERT_TRUE(done(screen->_redo()));
  EXPECT_EQ(papers(), papersOf({0, 1, 3}));
}

TEST_F(SketchpadPageOpsTest, DeletingSeveralPagesIsOneStepAndAllOfThemIsRefused) {
  makeMarkedPad(5);
  qen::sketchAddStroke(kId, 3, blueLine(0.3), repo::nowMs());
  openAsking();
  // The list holds every page. It is turned away before the question, which the empty list of
  // questions shows, so a user is never asked about something that will not be done.
  ASSERT_TRUE(done(screen->_deletePages({0, 1, 2, 3, 4})));
  EXPECT_TRUE(asked.isEmpty()) << "the last page never goes this way, and nothing asks";
  EXPECT_EQ(qen::sketchPageCount(kId), 5);

  // The numbers are those before the operation: pages 1 and 3 of the five go and 0, 2 and 4
  // remain. Deleting 1 first without allowing for the shift would take page 4 instead of 3.
  ASSERT_TRUE(done(screen->_deletePages({1, 3})));
  EXPECT_EQ(asked, QStringList{"Delete 2 pages? | The pages and everything on them will be removed."});
  EXPECT_EQ(papers(), papersOf({0, 2, 4}));
  EXPECT_EQ(toast(), "2 pages deleted");
  ASSERT_EQ(screen->undoCount(), 1);
  ASSERT_TRUE(done(screen->_undo()));
  EXPECT_EQ(papers(), papersOf({0, 1, 2, 3, 4}));
  EXPECT_EQ(stored(3).size(), 1);
}

TEST_F(SketchpadPageOpsTest, DuplicatesStandAfterTheirPagesWithoutBookmarksAndUndoTakesExactlyThem) {
  makeMarkedPad(5);
  PageSettings marked = PageSettings::fromJson(qen::sketchPageSettings(kId, 2));
  marked.bookmarked = true;
  qen::sketchSetPageSettings(kId, 2, marked.toJson(), repo::nowMs());
  qen::sketchAddStroke(kId, 3, blueLine(0.3), repo::nowMs());
  openAsking();

  // Each copy goes directly behind its page. Page 2 moves to place 3 with its copy at 4, and page
  // 3 moves to 5 with its copy at 6, which are the places looked at below.
  ASSERT_TRUE(done(screen->_duplicatePages({0, 2, 3})));
  EXPECT_EQ(papers(), papersOf({0, 0, 1, 2, 2, 3, 3, 4}));
  EXPECT_TRUE(PageSettings::fromJson(qen::sketchPageSettings(kId, 3)).bookmarked);
  EXPECT_FALSE(PageSettings::fromJson(qen::sketchPageSettings(kId, 4)).bookmarked)
      << "the copy is not bookmarked";
  EXPECT_EQ(stored(5).size(), 1);
  EXPECT_EQ(stored(6).size(), 1) << "the copy of page 4 has its strokes";
  EXPECT_EQ(toast(), "3 pages duplicated");
  EXPECT_TRUE(asked.isEmpty());
  ASSERT_EQ(screen->undoCount(), 1);
  // The undo has to remove the places 1, 4 and 6 and no others. As a copy has the same paper as
  // its page, the bookmark that is still on page 2 tells whether the original was left.
  ASSERT_TRUE(done(screen->_undo()));
  EXPECT_EQ(papers(), papersOf({0, 1, 2, 3, 4}));
  EXPECT_TRUE(PageSettings::fromJson(qen::sketchPageSettings(kId, 2)).bookmarked);
  ASSERT_TRUE(done(screen->_redo()));
  EXPECT_EQ(papers(), papersOf({0, 0, 1, 2, 2, 3, 3, 4}));
}

TEST_F(SketchpadPageOpsTest, AMovedPageMovesBackOnUndo) {
  makeMarkedPad(4);
  openAsking();
  ASSERT_TRUE(done(screen->_movePage(2, 2)));
  EXPECT_EQ(screen->undoCount(), 0) << "a move onto itself is nothing";
  // The second number is the place the page has after the move: page 0 taken out leaves 1, 2, 3,
  // and put in at place 2 it gives 1, 2, 0, 3.
  ASSERT_TRUE(done(screen->_movePage(0, 2)));
  EXPECT_EQ(papers(), papersOf({1, 2, 0, 3}));
  EXPECT_EQ(screen->pages()[2].bg, paperOf(0)) << "the screen reloaded";
  ASSERT_TRUE(done(screen->_undo()));
  EXPECT_EQ(papers(), papersOf({0, 1, 2, 3}));
}

TEST_F(SketchpadPageOpsTest, BookmarksAreStoredAndToastedButNotUndone) {
  makeMarkedPad(4);
  PageSettings marked = PageSettings::fromJson(qen::sketchPageSettings(kId, 1));
  marked.bookmarked = true;
  qen::sketchSetPageSettings(kId, 1, marked.toJson(), repo::nowMs());
  openAsking();
  const auto bookmarked = [] {
    QList<bool> out;
    for (int i = 0; i < qen::sketchPageCount(kId); ++i)
      out << PageSettings::fromJson(qen::sketchPageSettings(kId, i)).bookmarked;
    return out;
  };
  // Page 1 has its bookmark already, so only two of the three change while the toast speaks of
  // three.
  ASSERT_TRUE(done(screen->_bookmarkPages({0, 1, 2}, true)));
  EXPECT_EQ(bookmarked(), (QList<bool>{true, true, true, false}));
  EXPECT_EQ(toast(), "3 pages bookmarked") << "the count of the listed pages, not of the changed ones";
  // Takes the toast away before the next operation. Otherwise the last text would still stand, and
  // the check for an operation that says nothing could not succeed.
  messenger->removeCurrent();
  ASSERT_TRUE(done(screen->_bookmarkPages({0}, false)));
  EXPECT_EQ(toast(), "Bookmarks removed from 1 page");
  messenger->removeCurrent();
  ASSERT_TRUE(done(screen->_bookmarkPages({3}, false)));
  EXPECT_EQ(toast(), "") << "nothing changed, nothing said";
  ASSERT_TRUE(done(screen->_toggleBookmark(3)));
  EXPECT_EQ(toast(), "Page 4 bookmarked");
  EXPECT_TRUE(screen->pages()[3].bookmarked);
  messenger->removeCurrent();
  ASSERT_TRUE(done(screen->_toggleBookmark(3)));
  EXPECT_EQ(toast(), "Bookmark removed from page 4");
  EXPECT_EQ(bookmarked(), (QList<bool>{false, true, true, false}));
  EXPECT_EQ(screen->undoCount(), 0);
}

TEST_F(SketchpadPageOpsTest, TheOverviewClosesOntoTheOffsetsItOpenedAtOrAfterADeleteOntoThePageBeingRead) {
  makeMarkedPad(8);
  openAsking();
  // At twice the size the page is wider than the window, which gives the view a sideways offset
  // that is not 0. Only then can the test tell a return to both offsets from a mere jump to the
  // page.
  screen->_applyZoom(2);
  screen->pageView()->jumpToOffsets(60, 0);
  screen->pageView()->jumpToPage(5);
  run();
  const double h = screen->pageView()->hScroll(), v = screen->pageView()->vScroll();
  ASSERT_GT(h, 0) << "zoomed in far enough to scroll sideways";
  screen->setToolsOn(true);

  screen->setOverviewOpen(true);
  run();
  ASSERT_TRUE(screen->overview());
  EXPECT_EQ(screen->overview()->fields().currentPage, 5);
  EXPECT_EQ(screen->overview()->fields().pageCount, 8);
  EXPECT_FALSE(screen->tools().drawingEnabled) << "no drawing while the overview is open";
  EXPECT_FALSE(screen->docks().pageIsland()->isVisible());
  EXPECT_TRUE(screen->docks().bottomBar()->pagesChip()->isActive());
  EXPECT_EQ(screen->docks().bottomBar()->pagesChip()->label(), "6");
  // A bookmark set meanwhile lays the pages out again, and the count stays.
  screen->overview()->fields().onToggleBookmark(4);
  run();
  EXPECT_TRUE(screen->overview()->fields().pages[4].bookmarked);
  // The ribbon's own click takes it off again, and the cell it came from is rebuilt only after the click.
  OverviewThumbCell* marked = screen->overview()->cell(QStringLiteral("thumb"), 4);
  ASSERT_TRUE(marked && marked->ribbon());
  window->click(QPointF(marked->ribbon()->mapTo(window->widget(), marked->ribbon()->rect().center())));
  run();
  EXPECT_FALSE(screen->overview()->fields().pages[4].bookmarked);
  EXPECT_FALSE(screen->overview()->cell(QStringLiteral("thumb"), 4)->ribbon());

  screen->setOverviewOpen(false);
  run();
  EXPECT_FALSE(screen->overview());
  EXPECT_TRUE(screen->tools().drawingEnabled);
  EXPECT_DOUBLE_EQ(screen->pageView()->hScroll(), h);
  EXPECT_DOUBLE_EQ(screen->pageView()->vScroll(), v) << "back exactly where the reader was";

  // A page deleted in the overview: its grid is built again, and closing goes to the page being read.
  screen->setOverviewOpen(true);
  run();
  const int revision = screen->overview()->fields().revision;
  screen->overview()->fields().onDelete(1);
  run();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(screen->pageCount(), 7);
  ASSERT_TRUE(screen->overview());
  EXPECT_EQ(screen->overview()->fields().pageCount, 7);
  EXPECT_GT(screen->overview()->fields().revision, revision);
  screen->setOverviewOpen(false);
  run();
  EXPECT_EQ(screen->pageView()->currentPage(), 5);
}

TEST_F(SketchpadPageOpsTest, AViewOnlySketchpadTakesNoPageOperation) {
  makeMarkedPad(3);
  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  openAsking();
  // Each of these calls ends normally and not with an error. The refusal shows only in its
  // effects: no question, no toast, and the same papers in the same order.
  ASSERT_TRUE(done(screen->_deletePage(0)));
  ASSERT_TRUE(done(screen->_deletePages({0, 1})));
  ASSERT_TRUE(done(screen->_duplicatePages({0, 1})));
  ASSERT_TRUE(done(screen->_movePage(0, 1)));
  ASSERT_TRUE(done(screen->_toggleBookmark(0)));
  ASSERT_TRUE(done(screen->_bookmarkPages({0, 1}, true)));
  ASSERT_TRUE(done(screen->_addPageAtEnd()));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(papers(), papersOf({0, 1, 2}));
  EXPECT_FALSE(PageSettings::fromJson(qen::sketchPageSettings(kId, 0)).bookmarked);

  // Its overview opens read-only, without a bookmark action, and a page dragged elsewhere stays.
  screen->setOverviewOpen(true);
  run();
  ASSERT_TRUE(screen->overview());
  EXPECT_TRUE(screen->overview()->fields().readOnly);
  EXPECT_FALSE(screen->overview()->fields().onToggleBookmark);
  EXPECT_FALSE(screen->overview()->findChild<QWidget*>(QStringLiteral("overview-add")));
  // The move action exists even in a read-only overview, unlike the one for bookmarks, which is
  // empty. The order of the pages is therefore protected by the operation itself and not by a
  // missing action.
  screen->overview()->fields().onMove(0, 2);
  run();
  EXPECT_EQ(papers(), papersOf({0, 1, 2}));
}

// ---- the add-page pull ----

TEST_F(SketchpadScreenTest, TheWheelHeldOnPastTheEndAddsAPageAndGlidesOntoIt) {
  makePad(3);
  open();
  SketchPageView* view = screen->pageView();
  EXPECT_EQ(view->pullThreshold(), 0.38 * 700);
  const QPointF at(200, 300);
  // Stops as soon as the end is reached. Any notch beyond it would already count towards the pull,
  // and the check that nothing is armed yet would fail.
  for (int i = 0; i < 200 && view->vScroll() < view->pageLayout().vMaxExtent(); ++i)
    window->wheel(at, {0, -120});
  run();
  ASSERT_EQ(view->vScroll(), view->pageLayout().vMaxExtent());
  ASSERT_FALSE(view->pullArmed());
  // On past the end, notch by notch, until the ring has closed.
  for (int i = 0; i < 40 && !view->pullArmed(); ++i) window->wheel(at, {0, -120});
  ASSERT_TRUE(view->pullArmed());
  EXPECT_GT(view->pullProgress(), 1);
  EXPECT_GT(view->overPx(), 0);
  EXPECT_LT(view->overPx(), 120) << "the stretch is rubber-banded";
  EXPECT_EQ(screen->pageCount(), 3) << "nothing is added while the wheel still turns";

  // The wheel has no release, so a rest of this length takes its place. The page is then stored at
  // once, while the button still shows that it is adding until the glide and the settling are
  // over.
  run(SketchPageView::kWheelRestMs + 20);
  EXPECT_EQ(qen::sketchPageCount(kId), 4);
  EXPECT_TRUE(view->addPageButton()->adding());
  run(SketchPageView::kGlideMs + 50);
  const sketch_layout::Layout l = view->pageLayout();
  // The new page is the last, and its row may start lower than the view can scroll. The lesser of
  // the two is where the glide can end.
  EXPECT_NEAR(view->vScroll(), std::min(l.rowOffset(3), l.vMaxExtent()), 1) << "on the new page";
  EXPECT_EQ(view->overPx(), 0);
  run(SketchPageView::kSettleMs + 50);
  EXPECT_FALSE(view->addPageButton()->adding());
  EXPECT_FALSE(view->addPageButton()->settled());
  EXPECT_EQ(screen->undoCount(), 1) << "one step, as the button's";
}

TEST_F(SketchpadScreenTest, AMouseDragFromTheFooterPullsAndOnlyALongEnoughPullAddsAPage) {
  makePad(1);
  open();
  SketchPageView* view = screen->pageView();
  view->jumpTo(1e9);
  run();
  QWidget* add = view->addPageButton();
  // Beside the button, in the space after the last page.
  const QPointF from = QPointF(add->mapTo(window->widget(), add->rect().center())) - QPointF(120, 0);
  const double threshold = view->pullThreshold();
  auto mouse = window->mouse();
  // The threshold is 0.38 of the view's height, 266 pixels for 700. The first pull covers about
  // 160 and only springs back; the second covers 326, which leaves some travel to spare, and adds
  // one page.
  for (const double pull : {threshold * 0.6, threshold + 60}) {
    SCOPED_TRACE(pull);
    const int before = qen::sketchPageCount(kId);
    window->drag(mouse, from, from - QPointF(0, pull), 12, &env);
    run(SketchPageView::kSpringBackMs + 20);
    EXPECT_EQ(view->overScroll(), 0) << "sprung back";
    EXPECT_EQ(qen::sketchPageCount(kId), pull > threshold ? before + 1 : before);
    EXPECT_TRUE(stored().isEmpty()) << "the mouse pulled, it drew nothing";
    // Lets the glide and the button's settling end, then returns to the end of the pages. The
    // second pull starts at the same point of the window, which has to lie in the space after the
    // last page again.
    run(SketchPageView::kGlideMs + SketchPageView::kSettleMs + 50);
    view->jumpTo(1e9);
    run();
  }
}

// ---- fling and palm rejection ----

TEST_F(SketchpadScreenTest, AQuickFingerPanFlingsOnAndASlowOneStopsWhereItIsLet) {
  makePad(30);
  open();
  SketchPageView* view = screen->pageView();
  auto finger = window->finger(1);
  struct Case {
    const char* name;
    double stepPx;  // per 16 ms
    bool flings;
  };
  // One pixel in 16 ms is about 62 pixels a second, 30 pixels are 1875. Both fingers are let go in
  // the frame of their last move, so it is the speed and not a pause that decides whether the view
  // goes on.
  for (const Case& c : {Case{"slow", 1, false}, Case{"quick", 30, true}}) {
    SCOPED_TRACE(c.name);
    view->jumpTo(0);
    const QPointF from(200, 500);
    finger.down(from);
    for (int i = 1; i <= 8; ++i) {
      env.pump(16);
      finger.moveTo(from - QPointF(0, c.stepPx * i));
    }
    finger.up();
    const double released = view->vScroll();
    EXPECT_EQ(view->flinging(), c.flings);
    run(300);
    if (c.flings) {
      EXPECT_GT(view->vScroll(), released + 50) << "the view went on";
    } else {
      EXPECT_EQ(view->vScroll(), released);
    }
    run(5000);
    EXPECT_FALSE(view->flinging()) << "and came to rest";
    // The speed is a static that the canvases share, so it has to be back at 0 once the view
    // rests. A value left over would reach the next round and the next test.
    EXPECT_EQ(PageCanvas::viewFlingSpeed, 0);
  }
}

TEST_F(SketchpadScreenTest, AWheelOrAPressStopsAFling) {
  makePad(30);
  open();
  SketchPageView* view = screen->pageView();
  auto finger = window->finger(1);
  window->drag(finger, QPointF(200, 600), QPointF(200, 200), 6, &env);
  ASSERT_TRUE(view->flinging());
  window->wheel(QPointF(200, 300), {0, -120});
  EXPECT_FALSE(view->flinging());
  // Read after the notch, which moves the view itself. What must not follow is any further
  // movement from the fling that was running.
  const double at = view->vScroll();
  run(300);
  EXPECT_EQ(view->vScroll(), at);
}

TEST_F(SketchpadScreenTest, AFlingIntoTheTopPassesItBySpringAndSettlesBack) {
  makePad(30);
  open();
  SketchPageView* view = screen->pageView();
  // The finger goes down by 200 pixels in all, so at least 60 of the 260 are left when it is let
  // go. The view then meets the top during the fling and not while the finger still holds it.
  view->jumpTo(260);
  auto finger = window->finger(1);
  const QPointF from(200, 200);
  finger.down(from);
  for (int i = 1; i <= 5; ++i) {
    env.pump(16);
    finger.moveTo(from + QPointF(0, 40 * i));
  }
  ASSERT_GT(view->vScroll(), 0) << "still short of the top when let go";
  finger.up();
  ASSERT_TRUE(view->flinging());
  double least = 0;
  bool bounced = false;
  // Follows the movement frame by frame, because the greatest stretch lasts only a moment. The
  // first five frames run in any case, and 200 frames of 16 ms, 3.2 seconds, are the limit.
  for (int i = 0; i < 200 && (view->flinging() || view->bouncing() || i < 5); ++i) {
    env.pump(16);
    least = std::min(least, view->overPx());
    bounced = bounced || view->bouncing();
  }
  EXPECT_TRUE(bounced) << "the fling ran into the top";
  EXPECT_LT(least, -5) << "and the pages passed it";
  EXPECT_GT(least, -120) << "within the rubber band";
  EXPECT_FALSE(view->bouncing());
  EXPECT_EQ(view->overScroll(), 0) << "settled back";
  EXPECT_EQ(view->vScroll(), 0);
  EXPECT_EQ(PageCanvas::viewFlingSpeed, 0);
}

// One finger moves the view only once it has left its 18 px slop, and then from the move that left it:
// the slop itself is not scrolled.
TEST_F(SketchpadScreenTest, AFingerPansOnlyPastItsSlopAndFromTheMoveThatLeftIt) {
  makePad(30);
  open();
  SketchPageView* view = screen->pageView();
  view->jumpTo(400);
  auto finger = window->finger(1);
  const QPointF from(200, 400);
  finger.down(from);
  struct Step {
    double up;        // how far the finger has gone up from where it landed
    // The view counts from the 18 pixels at which the finger leaves the slop. At 26 it has
    // scrolled 26 - 18 = 8, at 36 it has scrolled 18, and at exactly 18 it has not moved.
    double scrolled;  // how far the view has scrolled since
  } steps[] = {{6, 0}, {12, 0}, {18, 0}, {26, 8}, {36, 18}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.up);
    env.pump(16);
    finger.moveTo(from - QPointF(0, step.up));
    EXPECT_NEAR(view->vScroll(), 400 + step.scrolled, 1e-6);
  }
  env.pump(200);  // no speed left
  finger.up();
  EXPECT_FALSE(view->flinging());
}

// Across the scroll direction a drag stretches the view only when it runs along that axis (or the view
// scrolls there): downwards, the page that fits the window gives way sideways by at most 44 px; sideways,
// the pages rubber-band up and down towards 120 px. Let go, the stretch springs back.
TEST_F(SketchpadScreenTest, ADragAcrossTheScrollDirectionStretchesOnlyAlongItsAxisAndSpringsBack) {
  struct Case {
    const char* name;
    bool sideways;   // the pages scroll sideways
    QPointF drag;    // the finger's movement
    double leastPx;  // the cross displacement shown, in size
    double mostPx;
  } cases[] = {
      {"downwards, dragged sideways", false, {300, 0}, 44, 44},
      {"downwards, dragged diagonally", false, {150, 120}, 0, 0},
      {"sideways, dragged down", true, {0, 400}, 55, 120},
      {"sideways, dragged diagonally", true, {120, 150}, 0, 0},
  };
  makePad(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The direction is saved before the screen is opened, which reads it at the start. Each round
    // saves its own value, so no round depends on the one before.
    SketchPrefs prefs;
    prefs.scrollDir = c.sideways ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    prefs.save(kId);
    open();
    SketchPageView* view = screen->pageView();
    ASSERT_EQ(view->horizontal(), c.sideways);
    view->jumpToOffsets(c.sideways ? 420 : 0, 300);  // the middle page sideways; clear of the top downwards
    // A view that can scroll across its direction would simply scroll there. The test is about the
    // case where it cannot, so the extent on that axis has to be 0.
    ASSERT_EQ(c.sideways ? view->pageLayout().vMaxExtent() : view->pageLayout().hMaxExtent(), 0)
        << "the pages fit the window across the scroll direction";
    // The place of the page before the drag. The number the view reports is compared with how far
    // the page has really moved, so a stretch that is counted but not drawn does not pass.
    const QRect pageBefore = screen->pageCanvas(1)->geometry();
    auto finger = window->finger(1);
    const QPointF from(100, 250);
    finger.down(from);
    for (int i = 1; i <= 10; ++i) {
      env.pump(16);
      finger.moveTo(from + c.drag * i / 10);
    }
    const double shown = std::abs(view->crossPx());
    EXPECT_GE(shown, c.leastPx);
    EXPECT_LE(shown, c.mostPx);
    if (c.leastPx > 0) {
      const QRect pageNow = screen->pageCanvas(1)->geometry();
      const QPoint moved = pageNow.topLeft() - pageBefore.topLeft();
      EXPECT_NEAR(std::abs(c.sideways ? moved.y() : moved.x()), shown, 1) << "the pages are drawn shifted";
    }
    // The finger rests before it is lifted, which takes away its speed. Otherwise a fling or a
    // bounce could mix with the spring that is tested here.
    env.pump(200);
    finger.up();
    run(SketchPageView::kSpringBackMs + 50);
    EXPECT_EQ(view->crossScroll(), 0) << "sprung back";
    EXPECT_EQ(view->crossPx(), 0);
    // Deletes the screen and clears the pointer in one expression, so the next round and the
    // fixture's destructor never see a pointer to a deleted screen.
    delete std::exchange(screen, nullptr);
    run();
  }
}

// A quick flick across the scroll direction, where the view cannot scroll, bounces there and settles; a
// diagonal flick, which does not run along that axis, does not.
TEST_F(SketchpadScreenTest, AFlickAcrossTheScrollDirectionBouncesOnlyWhenItRunsAlongThatAxis) {
  makePad(30);
  open();
  SketchPageView* view = screen->pageView();
  view->jumpTo(400);
  ASSERT_EQ(view->pageLayout().hMaxExtent(), 0);
  struct Case {
    const char* name;
    QPointF step;  // per 16 ms
    bool bounces;
  } cases[] = {{"sideways", {-60, 0}, true}, {"diagonal", {-40, -40}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto finger = window->finger(1);
    const QPointF from(300, 400);
    finger.down(from);
    for (int i = 1; i <= 4; ++i) {
      env.pump(16);
      finger.moveTo(from + c.step * i);
    }
    finger.up();
    double most = 0;
    bool bounced = false;
    // Collects the largest give and whether a bounce ran at all. Both are needed for a yes: a
    // diagonal flick may move the view along its own direction, but must not show a bounce with a
    // visible sideways give.
    for (int i = 0; i < 200 && (view->flinging() || view->bouncing() || i < 5); ++i) {
      env.pump(16);
      most = std::max(most, std::abs(view->crossPx()));
      bounced = bounced || view->bouncing();
    }
    EXPECT_EQ(bounced && most > 1, c.bounces) << "largest sideways give " << most;
    EXPECT_LE(most, 44);
    EXPECT_FALSE(view->bouncing());
    EXPECT_EQ(view->crossScroll(), 0) << "settled back";
    view->jumpTo(400);
  }
}

// Sideways scrolling in the 420 × 700 window: one page per item 420 wide.
class SketchpadSidewaysTest : public SketchpadScreenTest {
 protected:
  SketchPageView* openSideways(int pages) {
    makePad(pages);
    SketchPrefs prefs;
    prefs.scrollDir = QStringLiteral("horizontal");
    // Saved under the sketchpad's id before the opening, so that the first layout is already
    // sideways. The check below is an EXPECT because an ASSERT returns without a value and cannot
    // stand in a function that returns the view.
    prefs.save(kId);
    open();
    SketchPageView* view = screen->pageView();
    EXPECT_TRUE(view->horizontal());
    return view;
  }
  // A finger pulled sideways by `by` in four frames from the middle of the view, once it has taken up
  // its slop, let go at once (quick) or after resting (no speed left).
  void swipe(double by, bool quick, int steps = 4) {
    auto finger = window->finger(1);
    const QPointF down(210, 350);
    finger.down(down);
    // The slop is covered first, in the direction of the swipe, and is not scrolled. What follows
    // then moves the view by exactly `by`, and the tables below can give their distances without
    // adding 18.
    const QPointF from = down + QPointF(std::copysign(SketchPageView::kPanSlop, by), 0);
    env.pump(16);
    finger.moveTo(from);
    for (int i = 1; i <= steps; ++i) {
      env.pump(16);
      finger.moveTo(from + QPointF(by * i / steps, 0));
    }
    // After 60 ms without movement there is no speed left, and only the distance decides. A quick
    // swipe is let go in the frame of its last move.
    if (!quick) env.pump(60);
    finger.up();
  }
};

TEST_F(SketchpadSidewaysTest, APanLetGoSettlesOnAPageOrTurnsToTheOneAQuickSwipePointsTo) {
  SketchPageView* view = openSideways(4);
  ASSERT_EQ(view->pageLayout().hItemWidth(), 420);
  EXPECT_EQ(screen->pageCanvas(0)->params().pageWidth, 412) << "the page fills its item but for the gap";
  struct Case {
    const char* why;
    double from, by;
    bool quick;
    double settles;
  };
  // Half a page is 210 pixels. From rest, 150 goes back to 0 and 250 goes on to 420. With speed,
  // 80 pixels are enough to turn a page in the direction of the swipe, except before the first,
  // where the view returns to 0.
  const Case cases[] = {
      {"short, let go at rest: back", 0, -150, false, 0},
      {"past half way at rest: on", 0, -250, false, 420},
      {"short and quick: the next page", 420, -80, true, 840},
      {"quick the other way: the previous", 840, 80, true, 420},
      {"before the first: it gives way and comes back", 0, 80, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    view->jumpToOffsets(c.from, 0);
    swipe(c.by, c.quick);
    // The slide may already be over when the finger lifts, if the page has nowhere to go, so
    // either state passes here. The place where it ends is checked after the wait.
    EXPECT_TRUE(view->sliding() || view->hScroll() == c.settles);
    run(500);
    EXPECT_EQ(view->hScroll(), c.settles);
    EXPECT_EQ(view->overScroll(), 0);
    EXPECT_FALSE(view->sliding());
    EXPECT_FALSE(view->flinging()) << "a page scrolled sideways is never flung";
  }
}

TEST_F(SketchpadSidewaysTest, AWiderOrNarrowerWindowKeepsThePageAndTheUnreadPagesGoWithTheirImages) {
  SketchPageView* view = openSideways(12);
  view->jumpToPage(6);
  run();
  ASSERT_EQ(view->hScroll(), 6 * 420);
  // Page 6 starts at 2520 and the view ends at 2940. 1200 pixels to either side reach from 1320 to
  // 4140, which touches page 3 (1260 to 1680) at one end and page 9 (3780 to 4200) at the other.
  EXPECT_EQ(view->builtPages(), QList<int>({3, 4, 5, 6, 7, 8, 9})) << "within 1200 px of the page shown";
  for (int width : {600, 300}) {
    SCOPED_TRACE(width);
    screen->setGeometry(0, 0, width, 700);
    run();
    // The offset changes with the width, 3600 at 600 pixels and 1800 at 300, and the page stays
    // the same. An offset kept in pixels would show another page after each change.
    EXPECT_EQ(view->hScroll(), 6 * width);
    EXPECT_EQ(view->currentPage(), 6);
  }
}

TEST_F(SketchpadSidewaysTest, TheWheelTurnsOnePagePerNotchOrAZoomedPageOnceItsEdgeIsPushedFarEnough) {
  SketchPageView* view = openSideways(3);
  // Two notches only 100 ms apart count as one movement of the wheel, so the view ends one page
  // on. Counted singly they would lead to 840.
  window->wheel(QPointF(210, 350), {0, -120});
  env.pump(100);
  window->wheel(QPointF(210, 350), {0, -120});
  run(400);
  EXPECT_EQ(view->hScroll(), 420) << "notches 100 ms apart turn one page";
  window->wheel(QPointF(210, 350), {0, 120});
  run(400);
  EXPECT_EQ(view->hScroll(), 0) << "and back";

  view->applyZoom(QPointF(210, 350), 2);
  run();
  ASSERT_EQ(view->zoom(), 2);
  // At twice the size a page is 840 wide and its right edge meets the window's at 420. From 400
  // the first notch has only 20 pixels to go, stops there, and the further ones push against the
  // edge until the page turns.
  view->jumpToOffsets(400, 0);
  int notches = 0;
  while (!view->sliding() && notches < 20) {
    window->wheel(QPointF(210, 350), {0, -120});
    env.pump(50);
    ++notches;
    if (!view->sliding()) {
      EXPECT_LE(view->hScroll(), 420) << "the wheel stops at the zoomed page's edge";
    }
  }
  EXPECT_GT(notches, 1) << "the first notch only reaches the edge";
  run(500);
  EXPECT_EQ(view->hScroll(), 840) << "onto the left edge of the next page";
  EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(SketchpadSidewaysTest, AZoomedPageTurnsWhenPulledFarEnoughPastItsEdgeAndNotPastTheLast) {
  SketchPageView* view = openSideways(3);
  view->applyZoom(QPointF(210, 350), 2);
  run();
  ASSERT_EQ(view->zoom(), 2);
  ASSERT_EQ(view->pageLayout().hItemWidth(), 840);
  struct Case {
    const char* why;
    double from, by;
    bool quick;
    int steps;
    double settles;
  };
  // An item is 840 wide here, so a page can be scrolled over 420 pixels: 0 to 420 for the first,
  // 840 to 1260 for the second, up to 2100 for the last. Turning forwards lands on the left edge
  // of the next page, turning back on the right end of the previous one, which is why 840 leads to
  // 420. One step of 20 pixels in 16 ms makes the fast release.
  const Case cases[] = {
      {"50 px past the right edge, slowly: the next page", 420, -50, false, 4, 840},
      {"20 px, slowly: it springs back", 420, -20, false, 4, 420},
      {"20 px, released fast towards the edge: the next page", 420, -20, true, 1, 840},
      {"50 px past the left edge of the second: the right end of the first", 840, 50, false, 4, 420},
      {"past the last page there is none", 2100, -60, false, 4, 2100},
      {"before the first neither", 0, 60, false, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    view->jumpToOffsets(c.from, 0);
    swipe(c.by, c.quick, c.steps);
    run(500);
    EXPECT_EQ(view->hScroll(), c.settles);
    EXPECT_EQ(view->overScroll(), 0);
  }
  EXPECT_EQ(screen->pageCount(), 3) << "a short pull past the last page adds none";

  // Pulled past a page that is not the last, the add-page ring stays closed.
  view->jumpToOffsets(420, 0);
  auto finger = window->finger(1);
  finger.down(QPointF(300, 350));
  for (int i = 1; i <= 6; ++i) {
    env.pump(16);
    finger.moveTo(QPointF(300 - 40 * i, 350));
  }
  EXPECT_GT(view->overScroll(), view->pullThreshold());
  EXPECT_EQ(view->pullProgress(), 0);
  EXPECT_FALSE(view->pullArmed());
  finger.up();
  run(500);
  EXPECT_EQ(screen->pageCount(), 3);
}

TEST_F(SketchpadSidewaysTest, AFlingIntoTheFirstPagesStartBouncesBackAndAPullPastTheLastAddsAPage) {
  SketchPageView* view = openSideways(2);
  view->applyZoom(QPointF(210, 350), 2);
  run();
  // The swipe takes the view from 300 to about 140, still inside the first page, and the speed
  // carries it on into the start. Ending the drag beyond the edge would test the spring and not
  // the fling.
  view->jumpToOffsets(300, 0);
  swipe(160, true);
  ASSERT_TRUE(view->flinging());
  double least = 0;
  bool bounced = false;
  for (int i = 0; i < 200 && (view->flinging() || view->bouncing() || i < 5); ++i) {
    env.pump(16);
    least = std::min(least, view->overPx());
    bounced = bounced || view->bouncing();
  }
  EXPECT_TRUE(bounced) << "the fling ran into the start";
  EXPECT_LT(least, -1) << "and the page gave way";
  EXPECT_GE(least, -44) << "stiffly";
  EXPECT_EQ(view->overScroll(), 0);
  EXPECT_EQ(view->hScroll(), 0);

  view->applyZoom(QPointF(210, 350), 1);
  run();
  ASSERT_EQ(view->zoom(), 1);
  view->jumpToOffsets(420, 0);
  ASSERT_EQ(view->hScroll(), view->pageLayout().hMaxExtent()) << "on the last page";
  EXPECT_EQ(view->pullThreshold(), 147);
  // A long pull let go without speed, so its distance of 400 pixels, well past the threshold of
  // 147, is what adds the page. The wait covers the adding and the glide to 840, where the third
  // page starts.
  swipe(-400, false, 8);
  run(1500);
  EXPECT_EQ(screen->pageCount(), 3);
  EXPECT_EQ(view->hScroll(), 840) << "glided onto the new page";
  EXPECT_EQ(view->overScroll(), 0);
  EXPECT_EQ(view->overPx(), 0);
}

TEST_F(SketchpadScreenTest, AnotherScrollDirectionLandsOnThePageBeingReadWithItsCrossAxisAtTheStart) {
  makePad(10);
  open();
  SketchPageView* view = screen->pageView();
  view->applyZoom(QPointF(210, 350), 2);
  view->jumpToOffsets(200, view->pageLayout().rowOffset(7));
  run();
  ASSERT_EQ(view->currentPage(), 7);
  // Goes the way of a user, through the settings panel, and clicks a segment of its first control:
  // 0 stands for downwards and 1 for sideways. The panel is fetched on each call, since it exists
  // only while it is open.
  const auto choose = [&](int index) {
    screen->menus().setSettingsOpen(true);
    run();
    SketchSeg* direction = screen->menus().settingsPanel()->segments().at(0);
    window->click(direction->mapTo(window->widget(), direction->segmentRect(index).center().toPoint()));
    run();
  };
  choose(1);
  EXPECT_EQ(screen->prefs().scrollDir, "horizontal");
  EXPECT_EQ(SketchPrefs::load(kId).scrollDir, "horizontal") << "saved at once";
  EXPECT_TRUE(view->horizontal());
  EXPECT_EQ(view->hScroll(), 7 * view->pageLayout().hItemWidth());
  EXPECT_EQ(view->vScroll(), 0);
  EXPECT_EQ(view->currentPage(), 7);

  // The find ticks move to the bar of the scroll direction.
  view->setFindPages({3, 7}, 7);
  EXPECT_EQ(view->hScrollbar()->ticks().size(), 2);
  EXPECT_EQ(view->hScrollbar()->activeTick(), 1);
  EXPECT_TRUE(view->vScrollbar()->ticks().isEmpty());

  // Gives the cross axis an offset other than 0 first. The change of direction can then be seen to
  // bring that axis back to its start while the page read stays 7.
  view->jumpToOffsets(view->hScroll(), 300);
  ASSERT_EQ(view->vScroll(), 300) << "the zoomed page is taller than the view";
  choose(0);
  EXPECT_FALSE(view->horizontal());
  EXPECT_EQ(view->currentPage(), 7);
  EXPECT_EQ(view->vScroll(), view->pageLayout().rowOffset(7));
  EXPECT_EQ(view->hScroll(), 0);
  EXPECT_EQ(view->vScrollbar()->ticks().size(), 2);
  EXPECT_TRUE(view->hScrollbar()->ticks().isEmpty());

  // Zoomed out below 1, sideways the zoom rises to 1 and the bar says so.
  view->applyZoom(QPointF(210, 350), 0.5);
  run();
  choose(1);
  EXPECT_EQ(view->zoom(), 1);
  EXPECT_EQ(screen->docks().bottomBar()->zoomText(), "100%");
}

TEST_F(SketchpadScreenTest, TwoFingersTappedUndoAndThreeRedoWhileTheToolsAreOn) {
  makePad(1);
  open();
  screen->setToolsOn(true);
  run();
  auto pen = window->stylus();
  drawWith(pen, 0, 0.3);
  // Touches soon after the pen are treated as the writing hand. The test waits that time out so
  // that the taps are judged as plain finger taps.
  run(SketchPageView::kPalmAfterPenMs + 100);  // the fingers that follow are not the writing hand
  ASSERT_EQ(stored().size(), 1);
  const auto tapWith = [&](int fingers) {
    // The pointers are kept in a list so that all fingers are down together before the first is
    // lifted. Made and lifted one after the other they would be single taps.
    std::vector<ui::test_kit::TestWindow::Pointer> down;
    for (int i = 0; i < fingers; ++i) {
      down.push_back(window->finger(10 + i));
      down.back().down(onPage(0, 0.3 + 0.15 * i, 0.6));
    }
    env.pump(60);
    for (auto& f : down) f.up();
  };
  tapWith(2);
  // The tap is not carried out at once but after a delay, so 100 ms later the stroke still stands.
  // Three fingers then bring the same stroke back.
  run(100);
  EXPECT_EQ(stored().size(), 1) << "not before the delay";
  run(SketchTouchTaps::kEditDelayMs);
  EXPECT_TRUE(stored().isEmpty()) << "undone";
  tapWith(3);
  run(SketchTouchTaps::kEditDelayMs + 50);
  EXPECT_EQ(stored().size(), 1) << "redone";
  EXPECT_EQ(screen->pageView()->vScroll(), 0) << "the taps did not pan";

  // With the switch off, a two-finger tap does nothing.
  screen->menus().setSettingsOpen(true);
  run();
  screen->menus().setGesturesOpen(true);
  run();
  ASSERT_TRUE(screen->menus().gesturesPanel());
  // The first row of the panel is the switch for the two-finger tap. After this click the tap
  // below has to leave the redone stroke alone.
  window->click(QPointF(screen->menus().gesturesPanel()->rows().at(0)->mapTo(
      window->widget(), screen->menus().gesturesPanel()->rows().at(0)->rect().center())));
  run();
  EXPECT_FALSE(screen->prefs().twoFingerUndo);
  screen->menus().setGesturesOpen(false);
  run();
  tapWith(2);
  run(SketchTouchTaps::kEditDelayMs + 50);
  EXPECT_EQ(stored().size(), 1);
}

TEST_F(SketchpadScreenTest, TwoFingersSpreadZoomAboutTheirMidpointAndPinchBackOntoTheFit) {
  makePad(3);
  open();
  SketchPageView* view = screen->pageView();
  const double fit = view->zoom();
  auto a = window->finger(1);
  auto b = window->finger(2);
  const QPointF mid(210, 300);
  const auto spread = [&](double from, double to) {
    a.down(mid - QPointF(from / 2, 0));
    b.down(mid + QPointF(from / 2, 0));
    for (int i = 1; i <= 10; ++i) {
      env.pump(16);
      const double half = (from + (to - from) * i / 10) / 2;
      a.moveTo(mid - QPointF(half, 0));
      b.moveTo(mid + QPointF(half, 0));
    }
    a.up();
    b.up();
    run();
  };
  PageCanvas* page = screen->pageCanvas(0);
  // The place between the fingers as a fraction of the page, which does not depend on the zoom.
  // The same fraction has to lie under the same window point afterwards, with 0.02 of a page's
  // width allowed.
  const QPointF under = QPointF(page->mapFrom(window->widget(), mid.toPoint())) / page->params().pageWidth;
  spread(60, 240);
  // The pinch starts at the first step past the 18 px slop (78 px apart); from there the zoom follows the
  // fingers' ratio, less the fit zoom's detent it left.
  EXPECT_NEAR(view->zoom(), fit * std::exp(std::log(240.0 / 78) - SketchPageView::kFitDetent), 0.01);
  page = screen->pageCanvas(0);
  ASSERT_TRUE(page);
  const QPointF now = QPointF(page->mapFrom(window->widget(), mid.toPoint())) / page->params().pageWidth;
  EXPECT_NEAR(now.x(), under.x(), 0.02) << "the point between the fingers stays between them";
  EXPECT_NEAR(now.y(), under.y(), 0.02);
  EXPECT_FALSE(view->flinging()) << "two fingers do not fling";

  // Back to about where they began (the pinch starts 34 px in, at 205.6 px): within the detent of the fit.
  spread(240, 68);
  EXPECT_NEAR(view->zoom(), fit, 1e-9) << "pinched back, it rests on the fit";
  EXPECT_TRUE(view->autoFit());
}

TEST_F(SketchpadScreenTest, ANarrowerOrWiderWindowKeepsThePlaceBeingRead) {
  makePad(6);
  open();
  SketchPageView* view = screen->pageView();
  const sketch_layout::Layout before = view->pageLayout();
  // A third of the way into the fourth page.
  view->jumpTo(before.rowOffset(3) + before.rowHeight(3) / 3);
  run();
  // How far into the fourth page the view stands, as a share of the page's height. Pixels could
  // not be compared, since another width of the window makes each row taller or lower.
  const double into = (view->vScroll() - before.rowOffset(3)) / before.rowHeight(3);
  for (const int width : {300, 520}) {
    SCOPED_TRACE(width);
    screen->setGeometry(0, 0, width, 700);
    run();
    const sketch_layout::Layout after = view->pageLayout();
    ASSERT_EQ(after.view.width(), width);
    EXPECT_EQ(view->mostVisiblePage(), 3);
    EXPECT_NEAR((view->vScroll() - after.rowOffset(3)) / after.rowHeight(3), into, 0.03)
        << "the same place, but for the gaps between the rows, which keep their size";
  }
}

TEST_F(SketchpadScreenTest, AWindowOfAnotherShapeRefitsThePagesAndTheZoomChipTellsTheNewZoom) {
  makePad(2);
  open();
  SketchPageView* view = screen->pageView();
  const double narrow = view->zoom();
  EXPECT_EQ(screen->docks().bottomBar()->zoomText(), QString::number(std::lround(narrow * 100)) + u'%');
  // Wide and low: the page's height now sets the fit, far below the narrow window's zoom.
  screen->setGeometry(0, 0, 1200, 700);
  run();
  ASSERT_LT(view->zoom(), narrow * 0.8) << "refitted to the wide window";
  EXPECT_EQ(screen->docks().bottomBar()->zoomText(), QString::number(std::lround(view->zoom() * 100)) + u'%');
}

TEST_F(SketchpadScreenTest, APalmOnTheBarWhileThePenWritesPressesNothing) {
  makePad(2);
  open();
  screen->setToolsOn(true);
  run();
  QWidget* chip = screen->docks().bottomBar()->zoomChip();
  // The point on the chip is worked out once and serves all the presses below, so the bar has to
  // stay where it is for the whole test.
  const QPointF onChip = chip->mapTo(window->widget(), chip->rect().center());
  auto pen = window->stylus();
  auto palm = window->finger(5);

  // Lands while the pen is down.
  pen.down(onPage(0, 0.2, 0.3));
  palm.down(onChip);
  env.pump(50);
  palm.up();
  pen.moveTo(onPage(0, 0.4, 0.31));
  pen.up();
  run();
  EXPECT_FALSE(screen->menus().zoomOpen()) << "a palm beside the pen";

  // Lands first, and the pen starts writing before it lifts.
  run(2000);
  palm.down(onChip);
  env.pump(100);
  pen.down(onPage(0, 0.2, 0.5));
  pen.moveTo(onPage(0, 0.4, 0.51));
  pen.up();
  palm.up();
  run();
  EXPECT_FALSE(screen->menus().zoomOpen()) << "a palm followed by writing";

  // A second after the pen, with no hover since, the finger presses the chip.
  run(1000);
  palm.down(onChip);
  env.pump(50);
  palm.up();
  run();
  EXPECT_TRUE(screen->menus().zoomOpen());
  screen->menus().setZoomOpen(false);
  run();

  // The same on the tool dock: a palm beside the pen picks no pen; a finger a second later does.
  SketchDock* dock = screen->docks().dock();
  ASSERT_TRUE(dock);
  QWidget* marker = dock->penButton("marker");
  ASSERT_TRUE(marker && marker->isVisible());
  const QPointF onMarker = marker->mapTo(window->widget(), marker->rect().center());
  const QString penBefore = screen->tools().penId;
  // The marker must not be the pen in use already, or the later checks could not tell a refused
  // press from one that chose it.
  ASSERT_NE(penBefore, "marker");
  pen.down(onPage(0, 0.2, 0.8));
  palm.down(onMarker);
  env.pump(50);
  palm.up();
  pen.up();
  run();
  EXPECT_EQ(screen->tools().penId, penBefore) << "a palm on the dock";
  run(1000);
  palm.down(onMarker);
  env.pump(50);
  palm.up();
  run();
  EXPECT_EQ(screen->tools().penId, "marker");

  // Without drawing (text mode), a touch presses even while the pen is down.
  screen->setTextMode(true);
  run();
  ASSERT_FALSE(screen->tools().drawingEnabled);
  pen.down(onPage(0, 0.2, 0.7));
  palm.down(onChip);
  env.pump(50);
  palm.up();
  pen.up();
  run();
  EXPECT_TRUE(screen->menus().zoomOpen());
}

TEST_F(SketchpadScreenTest, ATouchWithThePenDownOrJustAfterItIsAHandAndNeitherPansNorDraws) {
  makePad(3);
  open();
  screen->setToolsOn(true);
  SketchPageView* view = screen->pageView();
  auto pen = window->stylus();
  auto finger = window->finger(1);

  // The hand lands while the pen writes.
  pen.down(onPage(0, 0.2, 0.3));
  window->drag(finger, onPage(0, 0.5, 0.9), onPage(0, 0.5, 0.4), 8, &env);
  pen.moveTo(onPage(0, 0.4, 0.31));
  pen.up();
  run();
  EXPECT_EQ(view->vScroll(), 0) << "the resting hand did not pan";
  EXPECT_EQ(stored().size(), 1) << "the pen's stroke";

  // Just after the pen lifted a touch is held back: it moves nothing within 18 px of where it landed, and
  // pans at once when it has moved 19 px.
  view->jumpTo(0);
  // A press and release without a move writes a dot and sets the moment from which touches are
  // held back. At 200 ms the next touch falls inside that time.
  pen.down(onPage(0, 0.2, 0.6));
  pen.up();
  env.pump(200);
  const QPointF at = onPage(0, 0.5, 0.9);
  finger.down(at);
  env.pump(16);
  finger.moveTo(at - QPointF(0, 18));
  EXPECT_EQ(view->vScroll(), 0);
  EXPECT_EQ(view->heldBack(), 1);
  env.pump(16);
  finger.moveTo(at - QPointF(0, 19));
  EXPECT_EQ(view->heldBack(), 0) << "it pans from here";
  env.pump(16);
  // From 19 to 79 pixels are 60, and exactly these are scrolled. The way covered while the touch
  // was held back is not made up for.
  finger.moveTo(at - QPointF(0, 79));
  EXPECT_EQ(view->vScroll(), 60);
  finger.up();
  run(20);
  view->stopFling();

  // Once the hand has been away long enough a touch pans from the start.
  view->jumpTo(0);
  pen.down(onPage(0, 0.2, 0.6));
  pen.up();
  env.pump(SketchPageView::kPalmAfterPenMs + 100);
  window->drag(finger, onPage(0, 0.5, 0.9), onPage(0, 0.5, 0.5), 8, &env);
  run(20);
  view->stopFling();
  EXPECT_GT(view->vScroll(), 50);

  // Two touches held back just after the pen and lifted in place are still a two-finger tap: undo.
  view->jumpTo(0);
  // The dots of the earlier cases are in the store as well, so the count is taken here and
  // compared with, instead of a fixed number.
  const qsizetype written = stored().size();
  pen.down(onPage(0, 0.2, 0.7));
  pen.up();
  run();
  ASSERT_EQ(stored().size(), written + 1);
  auto second = window->finger(2);
  finger.down(onPage(0, 0.5, 0.9));
  second.down(onPage(0, 0.7, 0.9));
  EXPECT_EQ(view->heldBack(), 2);
  env.pump(100);
  finger.up();
  second.up();
  run(SketchTouchTaps::kEditDelayMs + 50);
  EXPECT_EQ(stored().size(), written) << "the pen's dot undone";
  EXPECT_EQ(view->vScroll(), 0);

  // With finger drawing on, a finger that lands while the pen is down draws nothing.
  screen->tools().fingerMode = true;
  // Finger drawing is on from here, so the touch would draw if it were taken for a finger. One new
  // stroke, the pen's dot, is the most that may be stored.
  screen->_syncDrawingEnabled();
  const qsizetype before = stored().size();
  pen.down(onPage(0, 0.2, 0.2));
  window->drag(finger, onPage(0, 0.3, 0.8), onPage(0, 0.6, 0.8), 8, &env);
  pen.up();
  run();
  EXPECT_EQ(stored().size(), before + 1) << "the pen's dot, not the hand's line";
}

TEST_F(SketchpadScreenTest, TheBarsStepAsideWhileThePagesScrollAndATapTheTopOrTheMouseBringsThemBack) {
  makePad(5);
  open();
  SketchPageView* view = screen->pageView();
  auto finger = window->finger(1);
  // A short press and release in place, then 300 ms for the bars to finish moving. Without that
  // wait the island would still be on its way when its place is read.
  const auto tap = [&](QPointF at) {
    finger.down(at);
    env.pump(50);
    finger.up();
    run(300);
  };
  ASSERT_FALSE(screen->chromeHidden());
  const int islandTop = screen->docks().pageIsland()->geometry().top();

  // A pan from the top hides them once the view has left the top.
  window->drag(finger, QPointF(200, 500), QPointF(200, 300), 8, &env);
  view->stopFling();
  run();
  ASSERT_GT(view->vScroll(), 0);
  EXPECT_TRUE(screen->chromeHidden());
  // Read early, the island is between its two places; after the wait it is exactly 44 pixels
  // lower. The two checks together show that it travels and does not jump.
  EXPECT_LT(screen->docks().pageIsland()->geometry().top(), islandTop + 44) << "on its way down";
  run(300);
  EXPECT_EQ(screen->docks().pageIsland()->geometry().top(), islandTop + 44) << "the page island went down";
  tap(QPointF(200, 400));
  EXPECT_FALSE(screen->chromeHidden()) << "a tap brings them back";
  EXPECT_EQ(screen->docks().pageIsland()->geometry().top(), islandTop);
  tap(QPointF(200, 400));
  EXPECT_TRUE(screen->chromeHidden()) << "and another hides them";

  window->mouse().hover(QPointF(200, 20));
  run();
  EXPECT_FALSE(screen->chromeHidden()) << "a mouse in the header's band";
  window->wheel(QPointF(200, 400), {0, -120});
  run();
  EXPECT_TRUE(screen->chromeHidden()) << "the wheel scrolls them away";
  // Twenty notches in one event, more than enough to come back to the top. There the bars return
  // without a tap, and a tap does not hide them either.
  window->wheel(QPointF(200, 400), {0, 120 * 20});
  run();
  ASSERT_EQ(view->vScroll(), 0);
  EXPECT_FALSE(screen->chromeHidden()) << "back at the top";
  tap(QPointF(200, 400));
  EXPECT_FALSE(screen->chromeHidden()) << "at the top a tap does not hide them";

  // A click where the hidden bar was finds it back: the mouse in its band shows it first.
  window->wheel(QPointF(200, 400), {0, -120});
  run();
  ASSERT_TRUE(screen->chromeHidden());
  BarChipButton* settings = screen->docks().bottomBar()->settingsChip();
  window->click(settings->mapTo(window->widget(), settings->rect().center()));
  run(300);
  EXPECT_FALSE(screen->chromeHidden());
  EXPECT_TRUE(screen->menus().settingsOpen());
  screen->menus().setSettingsOpen(false);
  view->jumpTo(0);
  run();

  // With a panel open nothing hides them.
  screen->menus().setZoomOpen(true);
  window->wheel(QPointF(200, 400), {0, -120});
  run();
  EXPECT_GT(view->vScroll(), 0);
  EXPECT_FALSE(screen->chromeHidden());
  tap(QPointF(200, 400));
  EXPECT_FALSE(screen->chromeHidden()) << "the tap closed the panel only";
}

TEST_F(SketchpadScreenTest, InLassoModeAShortTapBesideThePagesLeavesItAndAHeldOneDoesNot) {
  makePad(2);
  open();
  screen->setToolsOn(true);
  run();
  PageCanvas* first = screen->pageCanvas(0);
  // Four pixels below the lower edge of the first page, in the gap before the second. The check
  // after it makes sure that no page lies there, because a tap on a page has another meaning in
  // lasso mode.
  const QPointF gap(210, first->mapTo(window->widget(), QPoint(0, first->height())).y() + 4);
  ASSERT_EQ(screen->pageView()->pageAt(screen->pageView()->mapFrom(window->widget(), gap)), -1);
  auto mouse = window->mouse();
  auto finger = window->finger(1);
  auto pen = window->stylus();
  struct Case {
    const char* why;
    ui::test_kit::TestWindow::Pointer* pointer;
    QPointF at;
    qint64 heldMs;
    bool leaves;
  };
  // The same place is pressed by mouse, finger and pen for 50 ms, and each leaves the mode. Held
  // for 350 ms the finger's press is no longer a tap and the mode stays.
  const Case cases[] = {
      {"a click beside the pages", &mouse, gap, 50, true},
      {"a finger's tap there", &finger, gap, 50, true},
      {"a pen's", &pen, gap, 50, true},
      {"a press held 350 ms", &finger, gap, 350, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    screen->tools().enterLasso();
    ASSERT_EQ(screen->tools().mode(), "lasso");
    c.pointer->down(c.at);
    env.pump(c.heldMs);
    c.pointer->up();
    // Waits until the time in which touches count as the writing hand is over, since the last case
    // uses a finger right after the pen.
    run(SketchPageView::kPalmAfterPenMs + 50);
    EXPECT_EQ(screen->tools().mode() != u"lasso", c.leaves);
  }
}

TEST_F(SketchpadScreenTest, WhileOneFingerDrawsASecondDropsItsStrokeAndBothMoveTheView) {
  makePad(3);
  open();
  screen->setToolsOn(true);
  screen->tools().fingerMode = true;
  screen->_syncDrawingEnabled();
  SketchPageView* view = screen->pageView();
  auto one = window->finger(1);
  auto two = window->finger(2);
  one.down(onPage(0, 0.3, 0.5));
  env.pump(16);
  one.moveTo(onPage(0, 0.5, 0.5));
  ASSERT_TRUE(screen->pageCanvas(0)->input().live().has_value()) << "one finger draws";
  EXPECT_EQ(view->vScroll(), 0);
  // Both points are taken before the second finger lands. Afterwards the page moves with the
  // fingers, and points worked out from it would move along.
  const QPointF a = onPage(0, 0.5, 0.5), b = onPage(0, 0.5, 0.8);
  two.down(b);
  EXPECT_FALSE(screen->pageCanvas(0)->input().live().has_value()) << "the second finger dropped the stroke";
  for (int i = 1; i <= 6; ++i) {
    env.pump(16);
    one.moveTo(a - QPointF(0, 20 * i));
    two.moveTo(b - QPointF(0, 20 * i));
  }
  EXPECT_GT(view->vScroll(), 50) << "the two fingers pan";
  one.up();
  two.up();
  run();
  // The first finger had already begun a line. Neither it nor anything drawn during the pan may
  // reach the store.
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SketchpadScreenTest, AHoveringPenShowsItsToolUntilItWritesAndTheMouseNeverDoes) {
  makePad(1);
  open();
  SketchHoverPreview* preview = screen->hoverPreview();
  ASSERT_TRUE(preview);
  auto pen = window->stylus();
  auto mouse = window->mouse();
  pen.hover(onPage(0, 0.5, 0.5));
  EXPECT_FALSE(preview->isVisible()) << "the tools are off: the pen draws nothing here yet";

  screen->setToolsOn(true);
  mouse.hover(onPage(0, 0.5, 0.5));
  EXPECT_FALSE(preview->isVisible()) << "never for the mouse";
  pen.hover(onPage(0, 0.5, 0.5));
  ASSERT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->look()->penId, screen->tools().penId);
  EXPECT_TRUE(screen->pageView()->penActive().value());
  // A pen held still sends no further events, so the preview has to go by itself after this time.
  // A new hover shows it again.
  env.pump(SketchpadScreen::kHoverMs + 20);
  EXPECT_FALSE(preview->isVisible()) << "the pen held still in the air";

  pen.hover(onPage(0, 0.4, 0.5));
  ASSERT_TRUE(preview->isVisible());
  drawWith(pen, 0, 0.3);
  pen.hover(onPage(0, 0.4, 0.5));
  EXPECT_FALSE(preview->isVisible()) << "the pen has written since it was chosen";
  // The pen counts as active for a while after its last event and then no longer, without any
  // further event telling so.
  env.pump(SketchPageView::kPenActiveMs + 20);
  EXPECT_FALSE(screen->pageView()->penActive().value());
}

TEST_F(SketchpadScreenTest, TheIslandsBookmarkButtonMarksThePageShownAndAViewOnlyPadHasNone) {
  makePad(3);
  open(1);
  SketchPageIsland* island = screen->docks().pageIsland();
  ASSERT_TRUE(island->bookmarkButton());
  EXPECT_EQ(island->text(), "p.2/3");
  EXPECT_FALSE(island->bookmarked());
  // The island shows once the pages scroll.
  window->wheel(QPointF(200, 300), {0, -120});
  run();
  ASSERT_TRUE(island->shown());
  QWidget* button = island->bookmarkButton();
  window->click(QPointF(button->mapTo(window->widget(), button->rect().center())));
  run();
  EXPECT_TRUE(PageSettings::fromJson(qen::sketchPageSettings(kId, 1)).bookmarked);
  EXPECT_TRUE(island->bookmarked()) << "its texts turn red";
  ASSERT_TRUE(messenger->current());
  EXPECT_EQ(messenger->current()->content.text, QStringLiteral("Page 2 bookmarked"));
  delete screen;
  screen = nullptr;

  // The share is entered after the bookmark was stored by the owner's screen. The second opening
  // therefore shows a mark that the viewer can see but has no button to change.
  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  open(1);
  EXPECT_FALSE(screen->docks().pageIsland()->bookmarkButton());
  EXPECT_TRUE(screen->docks().pageIsland()->bookmarked()) << "it still shows the bookmark";
}

TEST_F(SketchpadScreenTest, ThePagesChipShowsThePageReadOverTheWidthOfItsWidestNumber) {
  // The bar is tried alone, without a screen or a stored sketchpad. It stands on the stack with
  // host as its parent, and as it is destroyed first it takes itself off host's children.
  SketchBottomBar bar({}, false, host);
  BarChipButton* chip = bar.pagesChip();
  EXPECT_EQ(chip->look().iconFamily, icons::family())
      << "the grid is a glyph of the icon face, beside the number";
  // The first number is the page counted from 0 and the second is the count of pages, so the label
  // is one higher than what is given. The width is kept for three digits up to 999 pages, so the
  // chips beside it do not shift while the pages scroll.
  bar.setPages(0, 7, false);
  const int threeDigits = chip->sizeHint().width();
  EXPECT_EQ(chip->label(), "1");
  bar.setPages(6, 7, false);
  EXPECT_EQ(chip->label(), "7");
  EXPECT_EQ(chip->sizeHint().width(), threeDigits) << "three digits are kept for 7 pages";
  bar.setPages(40, 99, false);
  EXPECT_EQ(chip->label(), "41");
  EXPECT_EQ(chip->sizeHint().width(), threeDigits);
  bar.setPages(0, 1234, false);
  EXPECT_GT(chip->sizeHint().width(), threeDigits) << "four digits for 1234 pages";
  bar.setPages(3, 0, true);
  EXPECT_EQ(chip->label(), "0") << "no pages reads 0";
  EXPECT_TRUE(chip->isActive());
}

TEST_F(SketchpadScreenTest, TheSettingsChipOpensThePanelAndAPressOnThePagesClosesIt) {
  makePad(1);
  open();
  QWidget* chip = screen->docks().bottomBar()->settingsChip();
  ASSERT_TRUE(chip);
  window->click(QPointF(chip->mapTo(window->widget(), chip->rect().center())));
  run();
  ASSERT_TRUE(screen->menus().settingsPanel());
  EXPECT_TRUE(screen->menus().settingsPanel()->isVisible());
  // Left of the panel, which stands at the right edge.
  const QPointF beside = onPage(0, 0.1, 0.2);
  const QWidget* panel = screen->menus().settingsPanel();
  // Makes sure the point lies outside the panel. Inside it the click would go to the panel, and
  // the test would fail for a reason of its own.
  ASSERT_FALSE(QRect(panel->mapTo(window->widget(), QPoint()), panel->size()).contains(beside.toPoint()));
  window->click(beside);
  run();
  EXPECT_FALSE(screen->menus().settingsPanel());
  // The click that closes the panel is not swallowed: it goes on to the page, where the mouse
  // writes a dot. That dot is the one stroke counted.
  EXPECT_EQ(stored().size(), 1) << "the press is the page's as well";
  delete screen;
  screen = nullptr;

  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  open();
  EXPECT_FALSE(screen->docks().bottomBar()->settingsChip()) << "not offered in a view-only sketchpad";
}

TEST_F(SketchpadScreenTest, APanelTallerThanTheRoomScrollsToItsLastRow) {
  makePad(1);
  open();
  // A window too low for the whole settings panel (420 wide: its narrow card, one column).
  screen->setGeometry(0, 0, 420, 440);
  run();
  QWidget* chip = screen->docks().bottomBar()->settingsChip();
  window->click(QPointF(chip->mapTo(window->widget(), chip->rect().center())));
  run();
  SketchGearPanel* panel = screen->menus().settingsPanel();
  ASSERT_TRUE(panel);
  // The panel keeps its full height inside a lower parent that scrolls it. What a user can see is
  // therefore the parent's rectangle, and the rows are measured against that.
  const QWidget* room = panel->parentWidget();
  const QRect shown(room->mapTo(window->widget(), QPoint()), room->size());
  ASSERT_LT(shown.height(), panel->heightFor(panel->width())) << "the panel is taller than its room";
  EXPECT_LT(shown.bottom(), screen->docks().bottomBar()->mapTo(window->widget(), QPoint()).y())
      << "above the bar";
  // The place of the row is worked out on each call, because it changes with every notch. The
  // whole row has to lie in the room, a part of it does not count.
  const auto rowShown = [&] {
    const QWidget* row = panel->deleteRow();
    return shown.contains(QRect(row->mapTo(window->widget(), QPoint()), row->size()));
  };
  ASSERT_FALSE(rowShown()) << "below the room at first";
  for (int i = 0; i < 6; ++i) {
    window->wheel(QPointF(shown.center()), QPoint(0, -120));
    run();
  }
  EXPECT_TRUE(rowShown()) << "the wheel brings the delete row into the room";
  EXPECT_TRUE(screen->menus().settingsPanel()) << "and the panel stays open";
}

// The page setup's operations on a sketchpad of three pages: an edit keeps what the page holds besides its
// paper, the spacing goes to every page as one step, "Apply to all pages" and the defaults.
class SketchpadPageSetupTest : public SketchpadScreenTest {
 protected:
  // Reads the page from the core. The tests compare it with screen->pages(), which may already
  // hold a value that is only being previewed.
  static PageSettings page(int i) { return PageSettings::fromJson(qen::sketchPageSettings(kId, i)); }
};

// While page setup is open the page it sets up carries an outline in the theme's primary colour, which
// moves to the page touched next and goes when the panel closes.
TEST_F(SketchpadPageSetupTest, ThePageBeingSetUpIsOutlinedWhileThePanelIsOpen) {
  makePad(3);
  open();
  screen->pageView()->applyZoom(QPointF(0, 0), 0.5);  // two pages in view
  run();
  const QColor primary = ui::Theme::of(screen).colors.primary;
  // Just inside a page's left edge, half way down: the outline's colour, or the paper's.
  const auto edgeOf = [&](int page) {
    PageCanvas* c = screen->pageCanvas(page);
    const QImage shot = window->grab();
    return shot.pixelColor(c->mapTo(window->widget(), QPoint(1, c->height() / 2)));
  };
  const QColor paper = PaperPainter::paperColorOf(PageSettings{});
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Asks which of the two colours the pixel is nearer to, as the sum of the differences in red,
  // green and blue. An edge drawn with smoothing need not have the exact primary colour.
  const auto outlined = [&](int page) {
    const QColor at = edgeOf(page);
    return distance(at, primary) < distance(at, paper);
  };
  ASSERT_TRUE(screen->pageCanvas(0) && screen->pageCanvas(1));
  EXPECT_FALSE(outlined(0));
  screen->menus().setPageSetupOpen(true);
  run();
  EXPECT_TRUE(outlined(0));
  EXPECT_FALSE(outlined(1));
  // A gesture that starts on the second page makes it the page set up.
  const std::function<void(int)> activate = screen->pageCanvas(1)->params().onActivate;
  activate(1);
  run();
  EXPECT_EQ(screen->activePage(), 1);
  EXPECT_FALSE(outlined(0));
  EXPECT_TRUE(outlined(1));
  screen->menus().setPageSetupOpen(false);
  run();
  EXPECT_FALSE(outlined(1));
  EXPECT_EQ(hex(edgeOf(1)), hex(paper));
}

// Each page shown is a tint source of its paper colour and corner radius, so that the chrome's edges
// fade into the page under them; beside the pages they fade into the page area's ground.
TEST_F(SketchpadScreenTest, ThePagesTellTheChromeTheirPaperColourUnderItsEdges) {
  makePad(2);
  PageSettings dark;
  dark.bg = QStringLiteral("#20252b");
  qen::sketchSetPageSettings(kId, 1, dark.toJson(), repo::nowMs());
  open();
  SketchPageView* view = screen->pageView();
  view->applyZoom(QPointF(0, 0), 0.5);
  run();
  EdgeTints& tints = view->edgeTints();
  ASSERT_EQ(int(tints.sources().size()), 2);
  EXPECT_EQ(tints.base(), QColor::fromRgba(0xFFC9D2D4));
  const QColor fallback(Qt::magenta);
  const auto toneOver = [&](int page) {
    // A point 30 pixels below the page's top in its middle, in the screen's coordinates. The
    // magenta fallback is a colour that neither page has, so getting it back means that no page
    // was found there.
    PageCanvas* c = screen->pageCanvas(page);
    return glass::contentToneAt(screen, c->mapTo(screen, QPointF(c->width() / 2.0, 30)), &tints, fallback);
  };
  EXPECT_EQ(hex(toneOver(0)), hex(PaperPainter::paperColorOf(PageSettings{})));
  EXPECT_EQ(hex(toneOver(1)), hex(QColor(0x20252B)));
  EXPECT_EQ(hex(glass::contentToneAt(screen, QPointF(2, 350), &tints, fallback)), hex(fallback))
      << "beside the pages";
  // On a page 420 wide at half the zoom the radius is 18 * 0.8 = 14.4 pixels.
  EXPECT_NEAR(screen->pageCanvas(0)->radius(), 18 * 0.8, 1e-9) << "a page narrower than 794 px";

  // Scrolled, the tints follow the pages without a change of their own.
  int notices = 0;
  // The subscription is held in a variable because it has to be alive while the view jumps. Only
  // the scroll happens in between, so a notice must come from that.
  const Subscription counting = tints.changes().listen([&] { ++notices; });
  view->jumpTo(100);
  EXPECT_GT(notices, 0);
}

TEST_F(SketchpadPageSetupTest, AnEditOfThePaperIsOneStepAndKeepsWhatThePageGotSince) {
  makePad(3);
  open();
  ASSERT_TRUE(screen->isLoaded());
  screen->menus().setPageSetupOpen(true);
  run();
  ASSERT_TRUE(screen->menus().pageSetupPanel());
  EXPECT_EQ(screen->activePage(), 0);
  // An image pinned on the page after the screen read it, as a page canvas writes it.
  PageSettings withImage = page(0);
  PageImage image;
  image.id = QStringLiteral("media-7");
  withImage.images << image;
  qen::sketchSetPageSettings(kId, 0, withImage.toJson(), repo::nowMs());

  // The edit runs on the page as the core holds it now and not as the screen last read it. Working
  // on the older copy would write the page back without the image that was added in between.
  screen->_editActivePage([](PageSettings& s) { s.bg = QStringLiteral("#1E2130"); });
  run();
  EXPECT_EQ(page(0).bg, std::optional<QString>("#1E2130"));
  ASSERT_EQ(page(0).images.size(), 1) << "the image stays";
  EXPECT_EQ(screen->undoCount(), 1);
  EXPECT_TRUE(screen->menus().pageSetupPanel()->darkHintShown()) << "the panel shows the page again";

  screen->_restoreGridDefault();
  run();
  EXPECT_FALSE(page(0).bg);
  EXPECT_EQ(screen->undoCount(), 2);
  // Takes back only the return to the default paper. The colour chosen before it is there again,
  // and the image, which belongs to neither step, stays through both.
  settle(screen->_undo());
  run();
  EXPECT_EQ(page(0).bg, std::optional<QString>("#1E2130"));
  EXPECT_EQ(page(0).images.size(), 1);
}

TEST_F(SketchpadPageSetupTest, TheSpacingPreviewsOnOnePageAndIsWrittenToAllAsOneStep) {
  makePad(3);
  PageSettings wide;
  wide.lines = true;
  // The third page starts with gaps of 30 where the others have 21. One undo has to give each page
  // its own former value, which a single remembered number could not do.
  wide.lineGap = wide.graphGap = 30;
  qen::sketchSetPageSettings(kId, 2, wide.toJson(), repo::nowMs());
  open();
  screen->menus().setPageSetupOpen(true);
  run();
  // A preview changes only the screen's copy of the page. While the control moves nothing is
  // stored and no step is pushed, so the undo list gets a single entry for the whole movement.
  screen->_previewSpacing(40);
  run();
  EXPECT_EQ(screen->pages()[0].lineGap, 40);
  EXPECT_EQ(page(0).lineGap, 21) << "nothing written while it moves";
  settle(screen->_commitSpacing(44));
  run();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(page(i).lineGap, 44) << i;
    EXPECT_EQ(page(i).graphGap, 44) << i;
  }
  EXPECT_TRUE(page(2).lines) << "only the gaps change";
  EXPECT_EQ(screen->undoCount(), 1);
  settle(screen->_undo());
  run();
  EXPECT_EQ(page(0).lineGap, 21);
  EXPECT_EQ(page(2).lineGap, 30) << "one undo puts every page back";
}

TEST_F(SketchpadPageSetupTest, ApplyToAllCopiesThePaperAndTheDefaultSwitchFollowsThePage) {
  makePad(3);
  open();
  screen->menus().setPageSetupOpen(true);
  run();
  screen->_editActivePage([](PageSettings& s) {
    s.graph = true;
    s.graphStyle = QStringLiteral("dots");
    s.size = QStringLiteral("letter");
    s.landscape = true;
  });
  run();
  settle(screen->_applyGridToAll());
  run();
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(page(i).graph);
    EXPECT_EQ(page(i).graphStyle, "dots");
    EXPECT_EQ(page(i).size, "letter");
    EXPECT_TRUE(page(i).landscape);
  }
  // The edit of the first page is one step and the copy to all the others is a second, however
  // many pages it reached.
  EXPECT_EQ(screen->undoCount(), 2);

  EXPECT_FALSE(screen->menus().pageSetupPanel()->defaultSwitch()->isChecked());
  screen->_setGridDefault(true);
  run();
  ASSERT_TRUE(SketchGridDefaults::load());
  EXPECT_EQ(SketchGridDefaults::load()->gstyle, "dots");
  EXPECT_TRUE(screen->menus().pageSetupPanel()->defaultSwitch()->isChecked());
  // The switch tells whether the page is the same as the saved default. Changing the page turns it
  // off without touching what is saved; only the switch itself clears that.
  screen->_editActivePage([](PageSettings& s) { s.graphStyle = QStringLiteral("cross"); });
  run();
  EXPECT_FALSE(screen->menus().pageSetupPanel()->defaultSwitch()->isChecked()) << "the page differs now";
  EXPECT_EQ(SketchGridDefaults::load()->gstyle, "dots") << "the saved paper stays";
  screen->_setGridDefault(false);
  EXPECT_FALSE(SketchGridDefaults::load());
}

TEST_F(SketchpadPageSetupTest, BackLeadsToTheSettingsAndAPressOnThePagesClosesThePanels) {
  makePad(1);
  open();
  screen->menus().setSettingsOpen(true);
  run();
  screen->menus().setPageSetupOpen(true);
  run();
  EXPECT_FALSE(screen->menus().settingsOpen()) << "they exclude each other";
  ASSERT_TRUE(screen->menus().pageSetupPanel());
  window->click(QPointF(screen->menus().pageSetupPanel()->backButton()->mapTo(
      window->widget(), screen->menus().pageSetupPanel()->backButton()->rect().center())));
  run();
  EXPECT_FALSE(screen->menus().pageSetupOpen());
  EXPECT_TRUE(screen->menus().settingsOpen()) << "back to the settings";
  screen->menus().setSettingsOpen(false);

  // The settings and the page setup take each other's place, but the zoom panel may be open next
  // to either. A press on the pages closes both of those left open.
  screen->menus().setZoomOpen(true);
  screen->menus().setPageSetupOpen(true);
  run();
  EXPECT_TRUE(screen->menus().zoomOpen()) << "the zoom panel stands beside the others";
  window->click(onPage(0, 0.1, 0.5));
  run();
  EXPECT_FALSE(screen->menus().zoomOpen());
  EXPECT_FALSE(screen->menus().pageSetupOpen());
}

// The zoom, settings, PDF and attachment panels grow out of the chip that opened them, and take input
// while they grow.
TEST_F(SketchpadScreenTest, ThePanelsGrowOutOfTheChipThatOpenedThem) {
  // Has the place of the latest press recorded, from which a panel takes the point it grows out
  // of. It has to be in place before the first click.
  LastTap::install();
  makePad(1);
  open();
  struct Row {
    const char* name;
    // A pointer to the member function and not the chip itself, as the chip is asked for anew in
    // each round. The panel is a function for the same reason: it exists only while it is open.
    BarChipButton* (SketchBottomBar::*chip)() const;
    std::function<QWidget*()> panel;
  };
  const Row rows[] = {
      {"zoom", &SketchBottomBar::zoomChip, [&]() -> QWidget* { return screen->menus().zoomPanel(); }},
      {"settings", &SketchBottomBar::settingsChip,
       [&]() -> QWidget* { return screen->menus().settingsPanel(); }},
      {"pdf", &SketchBottomBar::pdfChip, [&]() -> QWidget* { return screen->menus().attachPanel(); }},
      {"attachments", &SketchBottomBar::attachmentsChip,
       [&]() -> QWidget* { return screen->attachments().window(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(2000);
    BarChipButton* chip = (screen->docks().bottomBar()->*row.chip)();
    ASSERT_TRUE(chip && chip->isVisible());
    const QPointF press = chip->mapTo(window->widget(), chip->rect().center());
    window->click(press);
    // A single frame after the click. A normal run would let the panel come further along or
    // finish, and the effect could then no longer be seen at work.
    env.pump(16);
    ASSERT_TRUE(row.panel());
    // A held panel grows with its scroll view.
    QWidget* shown = row.panel();
    if (dynamic_cast<ui::ScrollView*>(shown->parentWidget())) shown = shown->parentWidget();
    auto* effect = dynamic_cast<PopOutEffect*>(shown->graphicsEffect());
    ASSERT_TRUE(effect) << "the panel pops out";
    EXPECT_FALSE(effect->grown());
    const QPointF local = shown->mapFrom(window->widget(), press);
    // The origin is given from -1 at the left edge to 1 at the right, with 0 in the middle. For a
    // panel 300 wide and a press at 225, 2 * 225 / 300 - 1 is 0.5. The chip lies below the panel,
    // so its value downwards is more than 1.
    EXPECT_NEAR(effect->origin().x(), 2 * local.x() / shown->width() - 1, 1e-6);
    EXPECT_NEAR(effect->origin().y(), 2 * local.y() / shown->height() - 1, 1e-6);
    EXPECT_GT(effect->origin().y(), 1) << "the chip lies below the panel";
    EXPECT_TRUE(row.panel()->isVisible()) << "it takes input while it grows";
    run(400);
    EXPECT_TRUE(effect->grown());
    window->click(press);
    run();
    EXPECT_FALSE(row.panel()) << "the chip closes it again";
  }
}

class SketchpadFindTest : public SketchpadScreenTest {
 protected:
  DocHeaderBar* header() const { return screen->header(); }
  void clickOn(QWidget* w) { window->click(QPointF(w->mapTo(window->widget(), w->rect().center()))); }
};

TEST_F(SketchpadFindTest, ANextWithAQueryFoundNowhereToastsIt) {
  makePad(2);
  // The second page gets a text without the word that is looked for. The search thus has something
  // to read and still ends with nothing found, and the page shown must not change.
  await(Repo::sketchSetPageText(kId, 1, QStringLiteral("Tide tables")));
  open();
  clickOn(header()->searchButton());
  run();
  window->type(QStringLiteral("moon"));
  window->key(Qt::Key_Return);  // before the pause: the scan starts at once
  run(SketchFind::kPollMs * 2);
  EXPECT_EQ(screen->find().status(), QStringLiteral("No results"));
  EXPECT_EQ(messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString(),
            QStringLiteral("No page contains \"moon\""));
  EXPECT_EQ(screen->activePage(), 0);
}

}  // namespace

// ---- text boxes ----

class SketchpadTextTest : public SketchpadScreenTest {
 protected:
  // The page's settings as stored.
  static PageSettings storedPage(int page = 0) {
    // Goes through the repository and falls back to an empty value when there is none, which reads
    // as a page of defaults. The tests then see an empty list of boxes.
    return PageSettings::fromJson(settle(Repo::sketchPageSettings(kId, page))->value.value_or(std::nullopt));
  }
  // Text mode on, a box inserted (where the page was clicked, when given) and opened.
  void insertBox(std::optional<QPointF> tap = std::nullopt) {
    screen->setTextMode(true);
    run();
    // The click is remembered first and the insert uses it afterwards. Without one the box goes to
    // the middle of the page.
    if (tap) screen->_onEmptyTextTap(0, *tap);
    screen->_textAction(QStringLiteral("insert"));
    run();
  }
  void typeText(const QString& text) {
    LinedTextController& c = screen->textController();
    const QString next = c.text() + text;
    // The text and the caret are set as one value, the way an input method hands them over, with
    // the caret behind the new text. The last part is the range still being composed, which is
    // empty.
    c.setValue({next, ui::TextSelection::collapsed(int(next.size())), {}});
  }
};

TEST_F(SketchpadTextTest, AClickOnThePaperStartsABoxThereUnlessItEndsAnEdit) {
  makePad(1);
  open();
  screen->setTextMode(true);
  run();
  screen->_onTextModeClick(0, QPointF(0.5, 0.4));
  run();
  ASSERT_EQ(storedPage().texts.size(), 1);
  const PageTextBox box = storedPage().texts[0];
  EXPECT_EQ(screen->editBoxId(), std::optional<QString>(box.id)) << "opened, the caret in it";
  // A new box is half a page wide, so 0.5 - 0.25 puts its left edge at 0.25.
  EXPECT_NEAR(box.x, 0.25, 1e-4) << "centred across the click";
  EXPECT_NEAR(box.y, 0.4, 1e-4) << "its top at the click";
  typeText(QStringLiteral("Seals"));
  run();

  // A box is being edited, so this click closes it and starts no other. The same click again, with
  // nothing open, makes the second box.
  screen->_onTextModeClick(0, QPointF(0.5, 0.9));
  run();
  EXPECT_FALSE(screen->editBoxId()) << "the click that ends an edit only ends it";
  ASSERT_EQ(storedPage().texts.size(), 1);
  EXPECT_EQ(storedPage().texts[0].md, QStringLiteral("Seals"));
  screen->_onTextModeClick(0, QPointF(0.5, 0.9));
  run();
  EXPECT_EQ(storedPage().texts.size(), 2);
  EXPECT_TRUE(screen->editBoxId());
}

TEST_F(SketchpadTextTest, InsertPutsTheBoxAtTheLastClickOrInTheMiddleAndOpensIt) {
  struct Case {
    const char* name;
    std::optional<QPointF> tap;
    double x;
    std::optional<double> y;  // none: the middle of the page
  };
  // The left edge is the click less 0.25, kept between 0 and 0.5 so that the box stays on the
  // page. A click at 0.9 gives 0.65 and becomes 0.5, and one at 0.1 gives -0.15 and becomes 0.
  const Case cases[] = {
      {"a click near the right edge", QPointF(0.9, 0.3), 0.5, 0.3},
      {"a click near the left edge", QPointF(0.1, 0.5), 0.0, 0.5},
      {"a click near the bottom", QPointF(0.5, 5.0), 0.25, std::nullopt},
      {"no click", std::nullopt, 0.25, std::nullopt},
  };
  makePad(1);
  open();
  ASSERT_TRUE(screen->isLoaded());
  const double aspect = screen->pages()[0].aspect();
  for (const Case& c : cases) {
    insertBox(c.tap);
    ASSERT_TRUE(screen->editBoxId()) << c.name;
    const PageTextBox box = storedPage().texts.last();
    EXPECT_EQ(box.id, *screen->editBoxId()) << c.name;
    EXPECT_TRUE(box.id.startsWith(u"txt-")) << c.name;
    EXPECT_NEAR(box.x, c.x, 1e-4) << c.name;  // stored to 4 places
    const double lowest = aspect - 0.2;
    // A box is 0.2 high, so its top can be no lower than the page's height less 0.2. The click at
    // 5.0 lies far below the page and ends there; without a click the top is half of that.
    const double y = c.y ? *c.y : (c.tap ? lowest : (aspect - 0.2) / 2);
    EXPECT_NEAR(box.y, y, 1e-4) << c.name;    // stored to 4 places
    EXPECT_NEAR(box.w, 0.5, 1e-4) << c.name;  // stored to 4 places
    EXPECT_NEAR(box.h, 0.2, 1e-4) << c.name;  // stored to 4 places
    typeText(QStringLiteral("kept"));         // a blank box would go with the next insert
  }
  EXPECT_EQ(storedPage().texts.size(), 4);
}

TEST_F(SketchpadTextTest, TypingIsStoredAfterAPauseAndUndoTakesTheWordThenTheBox) {
  makePad(1);
  open();
  insertBox();
  ASSERT_TRUE(screen->editBoxId());
  EXPECT_EQ(screen->undoCount(), 1) << "the insertion";
  typeText(QStringLiteral("hello"));
  run(100);
  EXPECT_EQ(storedPage().texts.value(0).md, QString()) << "not before the pause";
  run(500);
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("hello"));
  EXPECT_EQ(screen->undoCount(), 1) << "typing makes no step of its own";

  // Ending the edit writes what is open and pushes the typing as one step. The undo list then
  // holds the insertion and the text apart, and they are taken back in the reverse order.
  screen->_stopTextEdit();
  run();
  EXPECT_FALSE(screen->editBoxId());
  EXPECT_EQ(screen->undoCount(), 2) << "the flush";
  settle(screen->_undo());
  run();
  ASSERT_EQ(storedPage().texts.size(), 1);
  EXPECT_EQ(storedPage().texts[0].md, QString()) << "the word goes first";
  settle(screen->_undo());
  run();
  EXPECT_TRUE(storedPage().texts.isEmpty()) << "then the box";
  settle(screen->_redo());
  settle(screen->_redo());
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("hello"));
}

TEST_F(SketchpadTextTest, AnUndoWhileTypingTakesTheTypingBackForGoodAndARemovedBoxComesBack) {
  makePad(1);
  open();
  insertBox();
  typeText(QStringLiteral("kept"));
  screen->_stopTextEdit();
  run();
  settle(screen->_startBoxEdit(0, storedPage().texts.value(0).id));
  typeText(QStringLiteral(" draft"));
  // The undo comes while " draft" has not been stored yet. It has to be written first, so that
  // there is a step to take back; the step before it would otherwise be undone and the draft would
  // be stored later.
  settle(screen->_undo());
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("kept")) << "the typing is flushed, then undone";
  EXPECT_EQ(screen->textController().text(), QStringLiteral("kept")) << "and the editor shows it";
  screen->_stopTextEdit();
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("kept"))
      << "ending the edit does not bring it back";

  const QString id = storedPage().texts.value(0).id;
  settle(screen->_startBoxEdit(0, id));
  // The box is deleted while it is open in the editor. The edit ends with it and must not write
  // the box again, and the undo brings it back with its text.
  settle(screen->_deleteTextBox(0, id));
  run();
  EXPECT_FALSE(screen->editBoxId());
  EXPECT_TRUE(storedPage().texts.isEmpty());
  settle(screen->_undo());
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("kept"));
}

// Another device changes the page while the screen still shows it as read: the box's insert, its typing,
// its undo and its delete each write into what the page holds now, and leave the other device's box.
TEST_F(SketchpadTextTest, EveryWriteOfABoxKeepsWhatAnotherDeviceStoredSinceThePageWasShown) {
  makePad(1);
  open();
  const auto theirs = [](const QString& md) {
    return PageTextBox{.id = QStringLiteral("txt-remote"), .x = 0.1, .y = 0.7, .w = 0.4, .h = 0.1, .md = md};
  };
  // Written to the core as sync does, before the screen hears of it.
  const auto remoteWrites = [&](const QString& md) {
    PageSettings page = storedPage();
    // Replaces the other device's box, so there is one of it with the latest text. No notice is
    // sent, which leaves the screen with its older picture of the page for the write that follows.
    page.texts.removeIf([](const PageTextBox& b) { return b.id == u"txt-remote"; });
    page.texts.prepend(theirs(md));
    qen::sketchSetPageSettings(kId, 0, page.toJson(), repo::nowMs());
  };
  const auto storedMd = [&](const QString& id) -> std::optional<QString> {
    for (const PageTextBox& b : storedPage().texts)
      if (b.id == id) return b.md;
    return std::nullopt;
  };
  const QString remote = QStringLiteral("txt-remote");

  remoteWrites(QStringLiteral("tablet"));
  insertBox();
  ASSERT_TRUE(screen->editBoxId());
  const QString mine = *screen->editBoxId();
  EXPECT_EQ(storedMd(remote), QStringLiteral("tablet")) << "the insert";
  EXPECT_EQ(storedMd(mine), QString());

  remoteWrites(QStringLiteral("tablet, later"));
  typeText(QStringLiteral("Seals"));
  screen->_stopTextEdit();
  run();
  EXPECT_EQ(storedMd(mine), QStringLiteral("Seals"));
  EXPECT_EQ(storedMd(remote), QStringLiteral("tablet, later")) << "the typing";

  remoteWrites(QStringLiteral("tablet, third"));
  settle(screen->_undo());
  run();
  EXPECT_EQ(storedMd(mine), QString()) << "the typing undone";
  EXPECT_EQ(storedMd(remote), QStringLiteral("tablet, third")) << "the undo";
  settle(screen->_redo());
  run();
  ASSERT_EQ(storedMd(mine), QStringLiteral("Seals"));

  remoteWrites(QStringLiteral("tablet, last"));
  settle(screen->_deleteTextBox(0, mine));
  run();
  EXPECT_FALSE(storedMd(mine));
  EXPECT_EQ(storedMd(remote), QStringLiteral("tablet, last")) << "the delete";
}

TEST_F(SketchpadTextTest, ABoxLeftBlankGoesWhenItsEditEndsAndTheOverviewEndsAnEdit) {
  makePad(1);
  open();
  insertBox();
  ASSERT_EQ(storedPage().texts.size(), 1);
  // A box without text would be invisible on the page, so it goes when its edit ends. With text in
  // it, as in the second half, it is stored.
  screen->_stopTextEdit();
  run();
  EXPECT_TRUE(storedPage().texts.isEmpty());

  insertBox();
  typeText(QStringLiteral("note"));
  screen->_openOverview();
  run();
  EXPECT_FALSE(screen->editBoxId()) << "the overview ends the edit";
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("note")) << "and saves it";
}

TEST_F(SketchpadTextTest, ListActionsChangeOnlyTheCaretsLine) {
  struct Case {
    const char* name;
    const char* text;
    int caret;
    const char* action;
    const char* result;
    int caretAfter;
  };
  // The caret ends up at the end of its line in each row: "1. one" becomes "- one" with the caret
  // at 5. In the row of three lines only the middle one loses its mark, and its end is position 3
  // of the whole text.
  const Case cases[] = {
      {"bullets on a numbered line", "1. one", 4, "bullets", "- one", 5},
      {"numbers on a bulleted line", "- two", 2, "numbers", "1. two", 6},
      {"numbers on a starred line", "*   x", 5, "numbers", "1. x", 4},
      {"bullets on a heading", "## h", 4, "bullets", "- h", 3},
      {"clear on the second line", "a\n- b\nc", 4, "clear", "a\nb\nc", 3},
      {"bullets on a plain line", "plain", 0, "bullets", "- plain", 7},
  };
  makePad(1);
  open();
  for (const Case& c : cases) {
    insertBox();
    ASSERT_TRUE(screen->editBoxId()) << c.name;
    LinedTextController& ctl = screen->textController();
    ctl.setValue({QString::fromUtf8(c.text), ui::TextSelection::collapsed(c.caret), {}});
    screen->_textAction(QString::fromUtf8(c.action));
    EXPECT_EQ(ctl.text(), QString::fromUtf8(c.result)) << c.name;
    EXPECT_EQ(ctl.value().selection, ui::TextSelection::collapsed(c.caretAfter)) << c.name;
  }
}

TEST_F(SketchpadTextTest, StyleActionsNeedAnEditAndTheEmptyColoursClear) {
  makePad(1);
  open();
  screen->setTextMode(true);
  run();
  LinedTextController& ctl = screen->textController();
  // A style without an open box must not wait in the controller, or the next box to be opened
  // would start with it.
  screen->_textAction(QStringLiteral("bold"));
  EXPECT_FALSE(ctl.pendingStyle()) << "no box is edited";

  insertBox();
  typeText(QStringLiteral("word"));
  const auto attrs = [&] { return ctl.currentAttrs(); };
  screen->_textAction(QStringLiteral("col-E5484D"));
  EXPECT_EQ(attrs().col, QStringLiteral("E5484D"));
  // A colour action with nothing after the dash takes the colour away and does not store an empty
  // one.
  screen->_textAction(QStringLiteral("col-"));
  EXPECT_FALSE(attrs().col);
  screen->_textAction(QStringLiteral("hl-FFD60A"));
  EXPECT_EQ(attrs().hl, QStringLiteral("FFD60A"));
  screen->_textAction(QStringLiteral("hl-"));
  EXPECT_FALSE(attrs().hl);
  screen->_textAction(QStringLiteral("size-xs"));
  EXPECT_EQ(attrs().sz, QStringLiteral("xs"));
  screen->_textAction(QStringLiteral("font-kalam"));
  EXPECT_EQ(attrs().ff, QStringLiteral("kalam"));

  // Styling a word: the range takes the style and the stored markup holds it.
  ctl.setSelection({0, 4});
  screen->_textAction(QStringLiteral("bold"));
  screen->_stopTextEdit();
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("**word**"));
}

TEST_F(SketchpadTextTest, AViewOnlySketchpadInsertsAndOpensNothing) {
  makePad(1);
  PageSettings page;
  page.texts.append(PageTextBox{
      .id = QStringLiteral("txt-a"), .x = 0.1, .y = 0.1, .w = 0.5, .h = 0.2, .md = QStringLiteral("hi")});
  qen::sketchSetPageSettings(kId, 0, page.toJson(), repo::nowMs());
  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  open();
  screen->setTextMode(true);
  run();
  // Both ways into an edit are tried, a new box and the one that is there. Neither opens the
  // editor, adds a box or leaves a step to undo.
  screen->_textAction(QStringLiteral("insert"));
  settle(screen->_startBoxEdit(0, QStringLiteral("txt-a")));
  run();
  EXPECT_FALSE(screen->editBoxId());
  EXPECT_EQ(storedPage().texts.size(), 1);
  EXPECT_EQ(screen->undoCount(), 0);
}

TEST_F(SketchpadTextTest, UndoIsOfferedWhileABoxIsEditedAndItsButtonTakesTheTypingBack) {
  makePad(1);
  PageSettings page;
  page.texts.append(PageTextBox{
      .id = QStringLiteral("txt-a"), .x = 0.1, .y = 0.1, .w = 0.5, .h = 0.2, .md = QStringLiteral("Seals")});
  qen::sketchSetPageSettings(kId, 0, page.toJson(), repo::nowMs());
  open();
  DocHeaderButton* undo = screen->undoButton();
  ASSERT_TRUE(undo);
  EXPECT_FALSE(undo->isEnabled()) << "nothing to undo";
  screen->setTextMode(true);
  run();
  settle(screen->_startBoxEdit(0, QStringLiteral("txt-a")));
  run();
  ASSERT_TRUE(screen->editBoxId());
  // The undo list is still empty here, and yet the button can be pressed. It follows the open edit
  // as well as the list, since typing that has not been flushed makes no step of its own.
  EXPECT_EQ(screen->undoCount(), 0);
  EXPECT_TRUE(undo->isEnabled()) << "a box is being edited";
  typeText(QStringLiteral(" rest"));
  run();
  window->click(QPointF(undo->mapTo(window->widget(), undo->rect().center())));
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("Seals")) << "the typing is taken back";
  screen->_stopTextEdit();
  run();
  EXPECT_EQ(storedPage().texts.value(0).md, QStringLiteral("Seals")) << "and stays back once the edit ends";
  EXPECT_FALSE(undo->isEnabled()) << "no edit and nothing left to undo";
}

// Between the pages the area is grey-blue in a light theme; a dark theme leaves the ground behind it.
TEST_F(SketchpadScreenTest, ThePageAreaIsGreyBlueInALightThemeAndShowsTheGroundBehindInADarkOne) {
  makePad(2);
  // The gap between the first two pages, scrolled into the middle of the window, clear of the bars.
  const auto gap = [&] {
    screen->pageView()->jumpTo(300);
    run();
    const int above =
        screen->pageCanvas(0)->mapTo(window->widget(), QPoint(0, screen->pageCanvas(0)->height())).y();
    const int below = screen->pageCanvas(1)->mapTo(window->widget(), QPoint()).y();
    return QPoint(window->widget()->width() / 2, (above + below) / 2);
  };
  open();
  ASSERT_TRUE(screen->pageCanvas(1));
  const QPoint light = gap();
  EXPECT_EQ(hex(window->grab().pixelColor(light)), hex(QColor::fromRgba(0xFFC9D2D4)));
  delete screen;
  screen = nullptr;

  ui::Theme::provide(host, ui::Theme::neutralDark());
  run();
  // A picture of the window without a screen in it, taken under the dark theme. The pixel in the
  // gap is compared with the same place of this picture, so no colour has to be written down.
  const QImage behind = window->grab();
  open();
  ASSERT_TRUE(screen->pageCanvas(1));
  const QPoint dark = gap();
  EXPECT_EQ(hex(window->grab().pixelColor(dark)), hex(behind.pixelColor(dark)));
}

// Each panel, menu and bar of the screen has its own escape layer while it is open.
TEST_F(SketchpadScreenTest, EachOpenPanelHasItsNamedEscapeLayer) {
  makePad(1);
  open();
  struct Row {
    const char* label;
    std::function<void(bool)> open;
  };
  const Row rows[] = {
      {"sketchpad settings menu", [&](bool on) { screen->menus().setSettingsOpen(on); }},
      {"attach / export menu", [&](bool on) { screen->menus().setAttachOpen(on); }},
      {"page setup panel", [&](bool on) { screen->menus().setPageSetupOpen(on); }},
      {"touch gestures panel", [&](bool on) { screen->menus().setGesturesOpen(on); }},
      {"zoom panel", [&](bool on) { screen->menus().setZoomOpen(on); }},
      {"recordings panel", [&](bool on) { screen->attachments().setOpen(on); }},
      {"pages overview", [&](bool on) { screen->setOverviewOpen(on); }},
  };
  QStringList labels;
  for (const Row& row : rows) labels << QString::fromLatin1(row.label);
  // The screen's own layers that are open, by label.
  const auto activeLayers = [&] {
    QStringList names;
    // The screen has other layers too, so only those with a name from the table are counted.
    // Exactly one of them may be active while its panel is open, and none after it has closed.
    for (EscapeLayer* layer : screen->findChildren<EscapeLayer*>())
      if (layer->active() && labels.contains(layer->objectName())) names << layer->objectName();
    return names;
  };
  EXPECT_TRUE(activeLayers().isEmpty());
  for (const Row& row : rows) {
    row.open(true);
    run();
    // Compares the whole list and not just whether the name is in it. A panel that opened the
    // layer of another as well would be found here.
    EXPECT_EQ(activeLayers(), QStringList{QString::fromLatin1(row.label)});
    row.open(false);
    run();
    EXPECT_TRUE(activeLayers().isEmpty()) << row.label;
  }
}

// The island shows while the pages scroll and fades out 900 ms after the last scroll; hidden, it lets
// the pointer through; the mouse over it keeps it.
TEST_F(SketchpadScreenTest, TheIslandShowsWhileThePagesScrollAndFadesAfterUnlessTheMouseIsOverIt) {
  makePad(5);
  open();
  SketchPageIsland* island = screen->docks().pageIsland();
  const auto at = [&](const QWidget* w) { return QPointF(w->mapTo(window->widget(), w->rect().center())); };
  EXPECT_FALSE(island->shown()) << "hidden at the start";
  EXPECT_EQ(island->opacity(), 0);
  // The button has its place even while the island cannot be seen. A click there must not set a
  // bookmark, which is read from the core.
  window->click(at(island->bookmarkButton()));
  run();
  EXPECT_FALSE(PageSettings::fromJson(qen::sketchPageSettings(kId, 0)).bookmarked)
      << "the hidden island lets the click through";

  window->wheel(QPointF(200, 300), {0, -120});
  run();
  EXPECT_TRUE(island->shown());
  run(SketchPageIsland::kFadeInMs);
  EXPECT_EQ(island->opacity(), 1) << "faded in";
  // The hiding is counted from the last scroll. The fade in is part of that time and is taken off,
  // so this wait ends about 100 ms before the 900 are over and the next one passes them.
  run(SketchPageIsland::kHideAfterMs - SketchPageIsland::kFadeInMs - 100);
  EXPECT_TRUE(island->shown()) << "not yet";
  run(200);
  EXPECT_FALSE(island->shown()) << "900 ms after the scroll";
  EXPECT_GT(island->opacity(), 0) << "fading";
  run(SketchPageIsland::kFadeOutMs);
  EXPECT_EQ(island->opacity(), 0);

  window->wheel(QPointF(200, 300), {0, -120});
  run();
  auto mouse = window->mouse();
  mouse.hover(at(island));
  // Much longer than the 900 ms. The count starts anew when the mouse leaves, so the island stays
  // for that whole time once more.
  run(3000);
  EXPECT_TRUE(island->hovered());
  EXPECT_TRUE(island->shown()) << "held by the mouse";
  mouse.hover(QPointF(200, 300));
  run(SketchPageIsland::kHideAfterMs - 100);
  EXPECT_TRUE(island->shown());
  run(200);
  EXPECT_FALSE(island->shown()) << "900 ms after the mouse left";
}

// A tap on the island's page label opens "Go to": a whole number lands on that page, clamped to the
// pages; anything else only closes the field. The open field keeps the island; losing the focus closes it.
TEST_F(SketchpadScreenTest, TheIslandsGoToLandsOnTheClampedPageAndAnythingElseOnlyClosesIt) {
  makePad(12);
  open();
  SketchPageIsland* island = screen->docks().pageIsland();
  SketchPageView* view = screen->pageView();
  const auto at = [&](const QWidget* w) { return QPointF(w->mapTo(window->widget(), w->rect().center())); };
  struct Row {
    const char* typed;
    std::optional<int> lands;
  };
  // The numbers typed are counted from 1 and the pages from 0, so 4 leads to page 3. Of twelve
  // pages 0 is raised to the first and 99 lowered to the last, number 11. Blanks around a number
  // are allowed, a fraction is not.
  const Row rows[] = {{"4", 3},
                      {"0", 0},
                      {"99", 11},
                      {" 7 ", 6},
                      {"abc", std::nullopt},
                      {"", std::nullopt},
                      {"2.5", std::nullopt}};
  for (const Row& row : rows) {
    // Every row starts from page 5, so that "only closes" can be told from a jump: the view must
    // still be there. The jump also scrolls the pages, which brings up the island that is clicked
    // next.
    view->jumpToPage(5);
    run();
    ASSERT_EQ(view->currentPage(), 5) << row.typed;
    ASSERT_TRUE(island->shown()) << "the jump scrolled the pages";
    window->click(at(island->labelTap()));
    run();
    ASSERT_TRUE(island->goToOpen()) << row.typed;
    QLineEdit* field = island->goToField();
    EXPECT_EQ(field->placeholderText(), "6") << "the page shown is its hint";
    EXPECT_TRUE(field->hasFocus());
    window->type(QString::fromLatin1(row.typed));
    window->key(Qt::Key_Return);
    run();
    run();
    EXPECT_FALSE(island->goToOpen()) << row.typed;
    const int expected = row.lands.value_or(5);
    EXPECT_EQ(view->currentPage(), expected) << row.typed;
    if (row.lands) {
      EXPECT_EQ(screen->activePage(), expected) << row.typed;
    }
  }

  window->click(at(island->labelTap()));
  run();
  ASSERT_TRUE(island->goToOpen());
  run(3000);
  EXPECT_TRUE(island->shown()) << "held by the open field";
  // The click on the pages takes the focus from the field, which closes it. Nothing holds the
  // island any longer, and it goes after its usual time.
  window->click(QPointF(200, 300));
  run();
  EXPECT_FALSE(island->goToOpen()) << "closed when it loses the focus";
  run(SketchPageIsland::kHideAfterMs + 100);
  EXPECT_FALSE(island->shown());
}
