// A sketchpad made from the home and written on through the real window: the
// pen, a colour and a size picked in the dock, three strokes drawn with the
// mouse, the last undone, redone and undone again; closed, the repository reopened from
// disk, and the sketchpad opened again shows what was left.
#include <QtTest/QTest>

#include "bridge/qen.h"
#include "home_fixture.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "main/doc_screens.h"
#include "platform/kv_io.h"
#include "screens/sketch/sketch_bottom_bar.h"
#include "screens/sketch/sketch_dock.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"

namespace {

class SketchpadJourneyTest : public HomeTest {
 protected:
  SketchpadJourneyTest() {
    startRepo();
    doc_screens::install();
    makeShell();
  }
  QString createSketchpad() {
    const QStringList before = value(Repo::docIds());
    click(home()->createButton());
    press("Sketchpad");
    pump(600);
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) return id;
    return {};
  }
  SketchpadScreen* screen() const { return findOn<SketchpadScreen>(topPage()); }
  QPointF onPage(int page, double x, double y) const {
    PageCanvas* c = screen()->pageCanvas(page);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
  void drawAcross(int page, double y, double from = 0.2, double to = 0.7) {
    auto mouse = window->mouse();
    mouse.down(onPage(page, from, y));
    for (double x = from + 0.1; x <= to + 1e-9; x += 0.1) {
      pump(16);
      mouse.moveTo(onPage(page, x, y));
    }
    mouse.up();
    run();
  }
  // Notches of the wheel with Ctrl held, as the platform reports the key.
  void ctrlWheel(QPointF at, int notches) {
    QTest::keyPress(window->handle(), Qt::Key_Control, Qt::ControlModifier);
    window->wheel(at, QPoint(0, 120 * notches));
    QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);
    run();
  }
  void leave() {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  static QStringList stored(const QString& id, int page = 0) { return qen::sketchStrokes(id, page); }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(SketchpadJourneyTest, DrawnWithTheMouseUndoneRedoneZoomedAndThereAfterAReopenFromDisk) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad) << "the new sketchpad opens on its own screen";
  ASSERT_TRUE(pad->isLoaded());

  press("Sketch tools");
  SketchDock* dock = pad->dock();
  ASSERT_TRUE(dock) << "the tools chip opens the dock";
  click(dock->penButton("ballpoint"));
  EXPECT_EQ(pad->tools().penId, "ballpoint");
  click(dock->colorDots().at(1));
  const QColor blue = pad->tools().slotColor(1);
  EXPECT_EQ(pad->tools().color(), blue);
  click(dock->penButton("ballpoint"));  // the selected pen opens its sizes
  ASSERT_EQ(dock->panel(), std::optional<QString>("size"));
  const double largest = pad->tools().pen().presets.back();
  click(dock->panelButtons().back());
  EXPECT_DOUBLE_EQ(pad->tools().penSize(), largest);
  dock->closePanel();
  run();

  for (double y : {0.3, 0.4, 0.5}) drawAcross(0, y);
  ASSERT_EQ(stored(id).size(), 3);
  const InkStroke first = InkStroke::tryParse(stored(id)[0]).value();
  EXPECT_EQ(first.color.rgba(), blue.rgba());
  EXPECT_NEAR(first.width, largest / 794, 1e-5) << "as stored, rounded";
  EXPECT_EQ(pad->undoCount(), 3);

  click(dock->eraserButton());
  EXPECT_EQ(pad->tools().mode(), "eraser");
  click(dock->penButton("ballpoint"));

  press("Undo");
  pump(100);
  EXPECT_EQ(stored(id).size(), 2);
  press("Redo");
  pump(100);
  EXPECT_EQ(stored(id).size(), 3);
  press("Undo");
  pump(100);
  ASSERT_EQ(stored(id).size(), 2);

  // Ctrl + wheel zooms about the pointer; the bar shows it.
  const double fit = pad->pageView()->zoom();
  const QPointF focus = onPage(0, 0.5, 0.4);
  for (int i = 0; i < 40 && pad->pageView()->zoom() < 3; ++i) ctrlWheel(focus, 1);
  EXPECT_GE(pad->pageView()->zoom(), 3);
  EXPECT_LT(pad->pageView()->zoom(), 3.3) << "one step of 1.1 past 300 %";
  EXPECT_EQ(pad->bottomBar()->zoomText(), QString::number(std::lround(pad->pageView()->zoom() * 100)) + "%");
  const QPointF still = onPage(0, 0.5, 0.4);
  EXPECT_NEAR(still.x(), focus.x(), 2) << "the point under the pointer stays there";
  EXPECT_NEAR(still.y(), focus.y(), 2);
  for (int i = 0; i < 30 && pad->pageView()->zoom() > fit + 1e-6; ++i) ctrlWheel(QPointF(640, 400), -1);
  EXPECT_NEAR(pad->pageView()->zoom(), fit, 1e-6) << "zooming out rests on the fit zoom";

  leave();
  EXPECT_FALSE(screen());
  pump(600);  // past the preferences' pause

  // The repository read again from disk.
  EXPECT_TRUE(settle(Repo::flush())->succeeded());
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  window.reset();
  Repo::resetForTests();
  KV::resetForTests();
  EXPECT_TRUE(watch(KV::init())->succeeded());
  startRepo();
  ASSERT_EQ(stored(id).size(), 2);
  makeShell();
  openings.push_back(watch(open_doc::openDoc(home(0), {id, "sketchpad", ""}, AppThemeKey::standardLight)));
  pump(600);
  pad = screen();
  ASSERT_TRUE(pad);
  ASSERT_TRUE(pad->isLoaded());
  ASSERT_TRUE(pad->pageCanvas(0));
  EXPECT_EQ(pad->pageCanvas(0)->strokes().size(), 2);
  EXPECT_EQ(pad->tools().penId, "ballpoint") << "the tool preferences are the document's";
  EXPECT_DOUBLE_EQ(pad->tools().penSize(), largest);
}

}  // namespace
