// A sketchpad made from the home and written on through the real window: the
// pen, a colour and a size picked in the dock, three strokes drawn with the
// mouse, one erased, the erase undone and redone, a page added by pulling past
// the end, pages turned, zoomed and back; closed on the second page, the
// repository reopened from disk, and the sketchpad opened again shows what was
// left, on that page. The writing hand switched in the settings panel moves the
// margin line on screen, on the cover and in the export, also after a reopen. Pen, colour and size chosen
// through the dock's controls, the paper changed through the page setup panel and the zoom through the zoom
// panel are there after a reopen. Erased in part with both erasers, three strokes lassoed, moved, scaled,
// copied and pasted with a right click on a second page added by pulling past the end, and all of it there
// after a reopen. Text found on the first and third pages from the header's search: the view goes to the
// third page's match, Esc closes the search, and the sketchpad opens there again. A text box started by a
// click on the paper in text mode, typed into, a word made bold in the text dock, resized and moved, and all
// of it there after a reopen. The touch gestures switched from the settings, and the sketchpad deleted from
// them.
#include <QtTest/QTest>

#include "bridge/qen.h"
#include "fake_handwriting.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/scroll_room.h"
#include "main/doc_screens.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_writer.h"
#include "platform/kv_io.h"
#include "program_end.h"
#include "screens/panes/doc_header.h"
#include "screens/sketch/canvas/ink_text_dialog.h"
#include "screens/sketch/canvas/sketch_add_page_button.h"
#include "screens/sketch/canvas/sketch_doc_scrollbar.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "screens/sketch/chrome/floating_dock.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_dock.h"
#include "screens/sketch/chrome/sketch_gear_panel.h"
#include "screens/sketch/chrome/sketch_gestures_panel.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_paper.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "screens/sketch/chrome/text_dock.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_journey_fixture.h"
#include "steady_typing.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "until.h"

namespace {

class SketchpadJourneyTest : public SketchJourneyTest {
 protected:
  // A floating dock dragged by its side and dropped with the pointer at a point of the window.
  void dropDockAt(const FloatingDock* dock, QPointF drop) {
    const QRectF box(dock->mapTo(window->widget(), QPointF()), QSizeF(dock->size()));
    const QPointF grab(box.left() + 4, box.center().y());
    const QPointF across = grab + QPointF(0, 20);  // across the row: the dock's own drag
    auto mouse = window->mouse();
    mouse.down(grab);
    mouse.moveTo(across);
    pump(16);
    for (int i = 1; i <= 30; ++i) {
      mouse.moveTo(across + (drop - across) * (i / 30.0));
      pump(16);
    }
    pump(200);  // held still: a drop, not a fling
    mouse.up();
    run();
    pump(300);
  }
  // Notches of the wheel with Ctrl held, as the platform reports the key.
  void ctrlWheel(QPointF at, int notches) {
    QTest::keyPress(window->handle(), Qt::Key_Control, Qt::ControlModifier);
    window->wheel(at, QPoint(0, 120 * notches));
    QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);
    run();
  }
  void wheel(int notches) {
    window->wheel(QPointF(640, 400), QPoint(0, -120 * notches));
    run();
  }
  // Where the red margin line stands in a row of an image, as a fraction of its width; -1 for none.
  static double marginAt(const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x)
      if (qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 40) return double(x) / image.width();
    return -1;
  }

  // Dark pixels inside a text box on the page as painted: the text's, where no ink lies.
  static int textPixels(PageCanvas* canvas, const PageTextBox& box) {
    if (!canvas) return -1;
    const QImage image = canvas->grab().toImage();
    const double w = canvas->params().pageWidth;
    const double ratio = image.width() / std::max(w, 1.0);
    const QRect area = QRectF(box.x * w * ratio, box.y * w * ratio, box.w * w * ratio, box.h * w * ratio)
                           .toRect()
                           .intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
    return n;
  }
};

TEST_F(SketchpadJourneyTest, ToolsFromTheDockPaperFromPageSetupAndZoomFromItsPanelSurviveAReopen) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());

  // The dock: a pen from the tray, a colour dot, and the size from the slider of the pen's panel.
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  ASSERT_TRUE(dock);
  ASSERT_TRUE(pad->docks().floatingDock()->isVisible()) << "placed once measured";
  click(dock->penButton("marker"));
  EXPECT_EQ(pad->tools().penId, "marker");
  EXPECT_TRUE(dock->penButton("marker")->isSelected());
  click(dock->colorDots().at(2));
  const QColor colour = pad->tools().slotColor(2);
  EXPECT_EQ(pad->tools().color(), colour);
  click(dock->penButton("marker"));
  ASSERT_EQ(dock->panel(), std::optional<QString>("size"));
  DockSlider* size = dock->sizeSlider();
  ASSERT_TRUE(size);
  const QRectF track = size->trackBox();
  window->click(QPointF(size->mapTo(
      window->widget(), QPoint(int(track.left() + track.width() * 0.75), int(track.center().y())))));
  run();
  const PenTool marker = pad->tools().pen();
  const double chosen = pad->tools().penSize();
  EXPECT_NEAR(chosen, marker.minSize + (marker.maxSize - marker.minSize) * 0.75,
              (marker.maxSize - marker.minSize) * 0.02);

  // Two strokes with the mouse; the first press on the page closes the dock's panel.
  drawAcross(0, 0.6);
  EXPECT_FALSE(dock->panel());
  drawAcross(0, 0.7);
  ASSERT_EQ(stored(id).size(), 2);
  const InkStroke first = InkStroke::tryParse(stored(id)[0]).value();
  EXPECT_EQ(first.color.rgba(), colour.rgba());
  EXPECT_NEAR(first.width, chosen / 794, 1e-4);

  // The paper of the page: settings, Page setup, then a grid on cream paper with a margin line.
  press("Sketchpad settings");
  ASSERT_TRUE(pad->menus().settingsPanel());
  ASSERT_TRUE(pad->menus().settingsPanel()->pageSetupRow());
  EXPECT_EQ(pad->menus().settingsPanel()->pageSetupRow()->value(), sketch_paper::summary(pad->pages().at(0)));
  press("Page setup");
  EXPECT_FALSE(pad->menus().settingsPanel()) << "the page setup takes the settings' place";
  ASSERT_TRUE(pad->menus().pageSetupPanel());
  pad->setFocus();
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(pad->menus().pageSetupPanel());
  ASSERT_TRUE(pad->menus().settingsPanel()) << "Esc leads back to the settings";
  press("Page setup");
  SketchPageSetupPanel* setup = pad->menus().pageSetupPanel();
  ASSERT_TRUE(setup);
  EXPECT_FALSE(pad->docks().floatingDock()->isVisible()) << "the dock waits off stage";
  const int steps = int(pad->undoCount());
  press("Grid");
  run();
  press("Cream");
  run();
  click(pad->menus().pageSetupPanel()->marginSwitch());
  run();
  PageSettings page = storedPage(id);
  EXPECT_TRUE(page.graph);
  EXPECT_FALSE(page.lines);
  EXPECT_EQ(page.bg, std::optional<QString>("#FBF3E1"));
  EXPECT_TRUE(page.vline);
  EXPECT_EQ(pad->undoCount(), steps + 3) << "one step each";
  EXPECT_EQ(pad->menus().pageSetupPanel()->colorCaption(), "Page color \u00b7 Cream");
  press("Undo");
  pump(100);
  EXPECT_FALSE(storedPage(id).vline) << "undo takes back the margin line alone";
  EXPECT_TRUE(storedPage(id).graph);
  press("Redo");
  pump(100);
  EXPECT_TRUE(storedPage(id).vline);
  EXPECT_EQ(stored(id).size(), 2) << "the strokes stay";
  press("Close");
  EXPECT_FALSE(pad->menus().pageSetupPanel());
  EXPECT_TRUE(pad->docks().floatingDock()->isVisible());

  // The zoom panel from the bar's zoom chip: the slider to 200 %, then the lock.
  press("Zoom");
  SketchZoomPanel* zoom = pad->menus().zoomPanel();
  ASSERT_TRUE(zoom);
  SketchPanelSlider* slider = zoom->slider();
  window->click(QPointF(
      slider->mapTo(window->widget(), QPoint(int(std::round(slider->xOf(2))), slider->height() / 2))));
  run();
  EXPECT_NEAR(pad->pageView()->zoom(), 2, 0.03);
  EXPECT_EQ(zoom->readout(), QString::number(std::lround(pad->pageView()->zoom() * 100)) + "%");
  EXPECT_EQ(pad->docks().bottomBar()->zoomText(), zoom->readout());
  press("Lock zoom");
  EXPECT_TRUE(pad->prefs().zoomLocked);
  EXPECT_EQ(zoom->lockButton()->toolTip(), "Unlock zoom");
  const double locked = pad->pageView()->zoom();
  ctrlWheel(onPage(0, 0.5, 0.5), 2);
  EXPECT_DOUBLE_EQ(pad->pageView()->zoom(), locked) << "a locked zoom stays";
  press("Zoom (locked)");
  EXPECT_FALSE(pad->menus().zoomPanel());

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_TRUE(pad->pageCanvas(0));
  EXPECT_EQ(pad->pageCanvas(0)->strokes().size(), 2);
  EXPECT_EQ(pad->tools().penId, "marker");
  EXPECT_NEAR(pad->tools().penSize(), chosen, 1e-3);
  const PageSettings reopened = pad->pages().at(0);
  EXPECT_TRUE(reopened.graph);
  EXPECT_TRUE(reopened.vline);
  EXPECT_EQ(reopened.bg, std::optional<QString>("#FBF3E1"));
  const QImage shot = pad->pageCanvas(0)->grab().toImage();
  int cream = 0;
  for (int y = shot.height() * 8 / 10; y < shot.height() * 8 / 10 + 20; ++y)
    for (int x = shot.width() * 8 / 10; x < shot.width() * 8 / 10 + 20; ++x)
      if (QColor(shot.pixel(x, y)).rgb() == QColor("#FBF3E1").rgb()) ++cream;
  EXPECT_GT(cream, 200) << "the page shows cream paper between its grid lines";
  EXPECT_TRUE(pad->prefs().zoomLocked) << "the lock is the sketchpad's";
  EXPECT_EQ(pad->docks().bottomBar()->zoomChip()->toolTip(), "Zoom (locked)");
  press("Sketchpad settings");
  ASSERT_TRUE(pad->menus().settingsPanel() && pad->menus().settingsPanel()->pageSetupRow());
  EXPECT_EQ(pad->menus().settingsPanel()->pageSetupRow()->value(), "Grid \u00b7 Cream");
}

TEST_F(SketchpadJourneyTest, DrawnWithTheMouseUndoneRedoneZoomedAndThereAfterAReopenFromDisk) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad) << "the new sketchpad opens on its own screen";
  ASSERT_TRUE(pad->isLoaded());

  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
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

  // The eraser takes the middle stroke, whole, and leaves the other two.
  const QStringList three = stored(id);
  click(dock->eraserButton());
  EXPECT_EQ(pad->tools().mode(), "eraser");
  {
    auto mouse = window->mouse();
    mouse.down(onPage(0, 0.45, 0.36));
    for (double y : {0.38, 0.4, 0.42}) {
      pump(16);
      mouse.moveTo(onPage(0, 0.45, y));
    }
    mouse.up();
    run();
  }
  EXPECT_EQ(stored(id), (QStringList{three[0], three[2]}));
  EXPECT_EQ(pad->pageCanvas(0)->strokes().size(), 2);
  EXPECT_EQ(pad->undoCount(), 4);
  click(dock->penButton("ballpoint"));

  press("Undo");
  pump(100);
  EXPECT_EQ(stored(id).size(), 3) << "the erased stroke is back";
  press("Redo");
  pump(100);
  ASSERT_EQ(stored(id), (QStringList{three[0], three[2]}));

  // Ctrl + wheel zooms about the pointer; the bar shows it.
  const double fit = pad->pageView()->zoom();
  const QPointF focus = onPage(0, 0.5, 0.4);
  for (int i = 0; i < 40 && pad->pageView()->zoom() < 3; ++i) ctrlWheel(focus, 1);
  EXPECT_GE(pad->pageView()->zoom(), 3);
  EXPECT_LT(pad->pageView()->zoom(), 3.3) << "one step of 1.1 past 300 %";
  EXPECT_EQ(pad->docks().bottomBar()->zoomText(),
            QString::number(std::lround(pad->pageView()->zoom() * 100)) + "%");
  const QPointF still = onPage(0, 0.5, 0.4);
  EXPECT_NEAR(still.x(), focus.x(), 2) << "the point under the pointer stays there";
  EXPECT_NEAR(still.y(), focus.y(), 2);
  for (int i = 0; i < 30 && pad->pageView()->zoom() > fit + 1e-6; ++i) ctrlWheel(QPointF(640, 400), -1);
  EXPECT_NEAR(pad->pageView()->zoom(), fit, 1e-6) << "zooming out rests on the fit zoom";

  // Pulled past the end with the wheel: the ring closes, and at rest a page is added and the view glides
  // onto it.
  for (int i = 0; i < 200 && pad->pageView()->vScroll() < pad->pageView()->pageLayout().vMaxExtent(); ++i)
    wheel(1);
  for (int i = 0; i < 40 && !pad->pageView()->pullArmed(); ++i) wheel(1);
  ASSERT_TRUE(pad->pageView()->pullArmed());
  pump(SketchPageView::kWheelRestMs + SketchPageView::kGlideMs + SketchPageView::kSettleMs + 100);
  ASSERT_EQ(qen::sketchPageCount(id), 2);
  EXPECT_EQ(pad->docks().pageIsland()->text(), "p.2/2") << "on the new page";
  EXPECT_TRUE(stored(id, 1).isEmpty());

  // Turning back to the first page and on to the second again.
  for (int i = 0; i < 100 && pad->docks().pageIsland()->text() != "p.1/2"; ++i) wheel(-1);
  EXPECT_EQ(pad->docks().pageIsland()->text(), "p.1/2");
  ASSERT_TRUE(pad->pageCanvas(0));
  EXPECT_EQ(pad->pageCanvas(0)->strokes().size(), 2);
  for (int i = 0; i < 100 && pad->docks().pageIsland()->text() != "p.2/2"; ++i) wheel(1);
  EXPECT_EQ(pad->docks().pageIsland()->text(), "p.2/2");
  pump(SketchpadScreen::kResumeMs + 50);

  leave();
  EXPECT_FALSE(screen());
  pump(600);  // past the preferences' pause

  // The repository read again from disk.
  endProgram();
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
  EXPECT_EQ(pad->pageCount(), 2);
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 1) << "reopened at the page it was closed on";
  EXPECT_EQ(pad->docks().pageIsland()->text(), "p.2/2");
}

TEST_F(SketchpadJourneyTest, TheLeftHandMirrorsTheMarginOnScreenOnTheCoverAndInTheExport) {
  SketchGridDefaults ruled;
  ruled.vline = true;
  ruled.save();
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  const PageSettings page = pad->pages().at(0);
  ASSERT_TRUE(page.vline) << "the new sketchpad took the saved paper";
  const auto onScreen = [&] {
    const QImage shot = pad->pageCanvas(0)->grab().toImage();
    return marginAt(shot, shot.height() * 3 / 4);
  };
  const auto onCover = [&] {
    const std::optional<QImage> cover =
        value(sketch_cover::renderSketchCover(QStringLiteral("plain"), page.toJson(), {}, QString()));
    return cover ? marginAt(*cover, cover->height() * 3 / 4) : -2.0;
  };
  const auto inExport = [&] {
    PdfWriter writer;
    PdfCanvas& canvas = writer.addPage(595.5, 842.25);
    pdf_export::_paintPaper(canvas, QSizeF(595.5, 842.25), page, false, 0.75);
    return QString::fromLatin1(canvas.content());
  };
  const auto exportMargin = [](bool left, const PageSettings& s) {
    return QStringLiteral(" %1 0 m ")
        .arg(QString::fromLatin1(pdf_writer::number(sketch_model::pageVlineDrawX(s, 595.5, left))));
  };
  EXPECT_NEAR(onScreen(), page.vlineX, 0.01);
  EXPECT_NEAR(onCover(), page.vlineX, 0.01);
  EXPECT_TRUE(inExport().contains(exportMargin(false, page)));

  press("Sketchpad settings");
  ASSERT_TRUE(pad->menus().settingsPanel());
  press("Left-handed");
  EXPECT_TRUE(pad->prefs().leftHanded);
  EXPECT_EQ(KV::get(QStringLiteral("qen:sketch:leftHanded")), "1") << "saved at once, for every sketchpad";
  EXPECT_NEAR(onScreen(), 1 - page.vlineX, 0.01) << "the open page repainted its margin";
  EXPECT_NEAR(onCover(), 1 - page.vlineX, 0.01);
  EXPECT_TRUE(inExport().contains(exportMargin(true, page)));
  EXPECT_FALSE(inExport().contains(exportMargin(false, page)));

  press("Right-handed");
  EXPECT_NEAR(onScreen(), page.vlineX, 0.01);
  pad->setFocus();  // the keyboard is the sketchpad's, as after a click on its pages
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(pad->menus().settingsPanel()) << "Esc closes the panel";
  EXPECT_TRUE(screen()) << "and not the sketchpad";

  // Left-handed again, and after a reopen from disk the margin is on the right everywhere. A stroke keeps
  // the new sketchpad from being discarded as empty when it closes.
  press("Sketchpad settings");
  press("Left-handed");
  press("Sketch tools");
  drawAcross(0, 0.2);
  ASSERT_EQ(stored(id).size(), 1);
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_TRUE(pad->pageCanvas(0));
  EXPECT_TRUE(pad->prefs().leftHanded);
  EXPECT_NEAR(onScreen(), 1 - page.vlineX, 0.01) << "after a reopen";
  EXPECT_NEAR(onCover(), 1 - page.vlineX, 0.01);
  EXPECT_TRUE(inExport().contains(exportMargin(true, page)));
}

// Switched to sideways scrolling in the settings panel: a finger swipe and the wheel turn the pages, the
// third is written on, and after a reopen from disk the sketchpad scrolls sideways again, on the third
// page, with its ink.
TEST_F(SketchpadJourneyTest, ScrolledSidewaysItsPagesTurnAndTheDirectionThePlaceAndTheInkSurviveAReopen) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  SketchPageView* view = pad->pageView();
  for (int i = 0; i < 3; ++i) {
    view->jumpTo(1e9);
    run();
    ASSERT_TRUE(view->addPageButton());
    click(view->addPageButton());
    run();
  }
  ASSERT_EQ(pad->pageCount(), 4);
  view->jumpTo(0);
  run();

  press("Sketchpad settings");
  ASSERT_TRUE(pad->menus().settingsPanel());
  press("Horizontal");
  EXPECT_EQ(pad->prefs().scrollDir, "horizontal");
  EXPECT_TRUE(KV::get(QStringLiteral("qen:sketch:") + id)
                  .value_or(QString())
                  .contains(QStringLiteral("\"scrollDir\":\"horizontal\"")))
      << "saved at once";
  EXPECT_TRUE(view->horizontal());
  EXPECT_EQ(view->zoom(), 1) << "sideways the pages fit the view's height at zoom 1";
  EXPECT_EQ(view->vScroll(), 0);
  EXPECT_EQ(view->hScroll(), 0) << "on the page being read";
  pad->setFocus();
  window->key(Qt::Key_Escape);
  run();
  ASSERT_FALSE(pad->menus().settingsPanel());
  const double item = view->pageLayout().hItemWidth();
  ASSERT_EQ(item, view->width());

  // A quick swipe to the left turns to the next page, and so does a notch of the wheel.
  auto finger = window->finger(1);
  window->drag(finger, QPointF(800, 400), QPointF(600, 400), 4, &env);
  pump(400);
  EXPECT_EQ(view->hScroll(), item);
  EXPECT_EQ(view->currentPage(), 1);
  wheel(1);
  pump(400);
  EXPECT_EQ(view->hScroll(), 2 * item);
  EXPECT_EQ(view->currentPage(), 2);
  ASSERT_TRUE(pad->pageCanvas(2));
  EXPECT_GT(pad->pageCanvas(2)->mapTo(window->widget(), QPoint(0, 0)).x(), 0) << "the third page is in view";

  drawAcross(2, 0.3);
  ASSERT_EQ(stored(id, 2).size(), 1);
  EXPECT_TRUE(stored(id, 1).isEmpty());

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  view = pad->pageView();
  EXPECT_EQ(pad->prefs().scrollDir, "horizontal");
  EXPECT_TRUE(view->horizontal());
  EXPECT_EQ(view->currentPage(), 2) << "the page it was left at";
  EXPECT_EQ(view->hScroll(), 2 * view->pageLayout().hItemWidth());
  ASSERT_TRUE(pad->pageCanvas(2));
  EXPECT_EQ(pad->pageCanvas(2)->strokes().size(), 1);
}

// The settings lead to the touch gestures, whose switches are saved for every sketchpad and read back
// after a reopen from disk; the one-finger shortcuts cannot be switched while one finger draws; the PDF
// chip's panel and the settings exclude each other; and "Delete Sketchpad" asks and moves the sketchpad
// to the trash, leaving its screen.
TEST_F(SketchpadJourneyTest, TouchGesturesAreSwitchedFromTheSettingsAndDeleteSketchpadTrashesIt) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  // Written on, so that it is not discarded as empty when it closes.
  press("Sketch tools");
  drawAcross(0, 0.3);
  ASSERT_EQ(stored(id).size(), 1);

  press("Sketchpad settings");
  ASSERT_TRUE(pad->menus().settingsPanel());
  EXPECT_EQ(pad->menus().settingsPanel()->gesturesRow()->value(), "All on");
  press("Touch gestures");
  pump(16);
  EXPECT_FALSE(pad->menus().settingsPanel()) << "the gestures take the settings' place";
  ASSERT_TRUE(pad->menus().gesturesPanel());
  ASSERT_EQ(pad->menus().gesturesPanel()->rows().size(), 5);
  click(pad->menus().gesturesPanel()->rows().at(0));  // "Undo"
  EXPECT_FALSE(pad->prefs().twoFingerUndo);
  EXPECT_EQ(KV::get(QStringLiteral("qen:sketch:twoFingerUndo")), "0") << "saved at once";
  ASSERT_TRUE(pad->menus().gesturesPanel()) << "built anew with the change";
  EXPECT_FALSE(pad->menus().gesturesPanel()->rows().at(0)->value());
  click(pad->menus().gesturesPanel()->backButton());
  ASSERT_TRUE(pad->menus().settingsPanel()) << "back to the settings";
  EXPECT_FALSE(pad->menus().gesturesPanel());
  EXPECT_EQ(pad->menus().settingsPanel()->gesturesRow()->value(), "3 of 4 on");

  // One finger draws: the one-finger shortcuts are shown but cannot be switched.
  press("Finger");
  press("Touch gestures");
  pump(16);
  ASSERT_TRUE(pad->menus().gesturesPanel());
  EXPECT_TRUE(pad->menus().gesturesPanel()->fingerNoteShown());
  SketchGestureRow* eraser = pad->menus().gesturesPanel()->rows().at(3);
  EXPECT_EQ(eraser->title(), "Switch to eraser");
  EXPECT_FALSE(eraser->enabledRow());
  click(eraser);
  EXPECT_TRUE(pad->prefs().doubleTapEraser) << "a disabled row ignores the click";
  EXPECT_TRUE(pad->menus().gesturesPanel()->rows().at(1)->enabledRow()) << "the taps stay switchable";
  pad->setFocus();
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(pad->menus().gesturesPanel());
  ASSERT_TRUE(pad->menus().settingsPanel()) << "Esc leads back to the settings";

  // The PDF chip's panel takes the settings' place, and the settings take its place again.
  press("Import / export PDF");
  EXPECT_TRUE(pad->menus().attachOpen());
  ASSERT_TRUE(pad->menus().attachPanel());
  EXPECT_FALSE(pad->menus().settingsPanel());
  press("Sketchpad settings");
  EXPECT_FALSE(pad->menus().attachPanel());
  ASSERT_TRUE(pad->menus().settingsPanel());

  // The row closes its own panel when pressed, and the question comes after the press.
  press("Delete Sketchpad");
  pump(100);
  EXPECT_FALSE(pad->menus().settingsPanel());
  ui::Button* trash = dialogFilledButton();
  ASSERT_TRUE(trash) << "it asks first";
  click(trash);
  pump(700);
  EXPECT_TRUE(value(Repo::isTrashed(id))) << "in the trash";
  EXPECT_FALSE(screen()) << "and the screen left";

  // The switches are every sketchpad's, read back after a reopen from disk.
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  KV::resetForTests();
  EXPECT_TRUE(watch(KV::init())->succeeded());
  const SketchPrefs again = SketchPrefs::load(QStringLiteral("any other sketchpad"));
  EXPECT_FALSE(again.twoFingerUndo);
  EXPECT_TRUE(again.threeFingerRedo);
  EXPECT_TRUE(again.doubleTapEraser);
}

}  // namespace

namespace {

InkStroke readStroke(const QString& text) { return InkStroke::tryParse(text).value_or(InkStroke{}); }

TEST_F(SketchpadJourneyTest, ErasedWithBothErasersLassoedMovedScaledAndPastedOnAnotherPageAfterAReopen) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  ASSERT_TRUE(dock);
  dock->closePanel();
  run();
  for (double y : {0.3, 0.35, 0.4, 0.5, 0.6}) drawAcross(0, y);
  const QStringList five = stored(id);
  ASSERT_EQ(five.size(), 5);

  // The stroke eraser takes the last line whole.
  click(dock->eraserButton());
  ASSERT_EQ(pad->tools().mode(), "eraser");
  ASSERT_EQ(pad->tools().eraserMode, "stroke");
  dragOnPage({onPage(0, 0.45, 0.58), onPage(0, 0.45, 0.6), onPage(0, 0.45, 0.62)});
  run();
  EXPECT_EQ(stored(id), five.mid(0, 4));

  // The pixel eraser, chosen in the eraser's panel, cuts the fourth line in two.
  click(dock->eraserButton());
  ASSERT_TRUE(dock->eraserModes());
  DockSegmented* modes = dock->eraserModes();
  window->click(QPointF(modes->mapTo(window->widget(), modes->optionBox(1).center().toPoint())));
  run();
  ASSERT_EQ(pad->tools().eraserMode, "pixel");
  dock->closePanel();
  run();
  dragOnPage({onPage(0, 0.45, 0.48), onPage(0, 0.45, 0.5), onPage(0, 0.45, 0.52)});
  run();
  QStringList now = stored(id);
  ASSERT_EQ(now.size(), 5) << "three lines and two pieces";
  EXPECT_EQ(now.mid(0, 3), five.mid(0, 3));
  EXPECT_LT(readStroke(now[3]).pts.back().x(), 0.45);
  EXPECT_GT(readStroke(now[4]).pts.front().x(), 0.45);

  // The lasso round the three top lines, then a move down and a scale from the bottom-right handle.
  click(dock->lassoButton());
  ASSERT_EQ(pad->tools().mode(), "lasso");
  dragOnPage({onPage(0, 0.1, 0.25), onPage(0, 0.5, 0.24), onPage(0, 0.8, 0.25), onPage(0, 0.8, 0.35),
              onPage(0, 0.8, 0.45), onPage(0, 0.5, 0.46), onPage(0, 0.1, 0.45), onPage(0, 0.1, 0.35),
              onPage(0, 0.1, 0.25)});
  run();
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_EQ(canvas->selection().selected().size(), 3);
  ASSERT_TRUE(canvas->selection().bar());
  dragOnPage({onPage(0, 0.45, 0.35), onPage(0, 0.45, 0.45), onPage(0, 0.45, 0.55)});
  run();
  ASSERT_EQ(canvas->selection().selected().size(), 3) << "the moved strokes stay selected";
  const QRectF moved = *canvas->selection().bounds();
  EXPECT_NEAR(moved.top(), 0.5 - 0.004, 0.005);
  const double w = canvas->params().pageWidth;
  const QPointF handle =
      moved.bottomRight() * w + QPointF(LassoSelection::kFrameInset, LassoSelection::kFrameInset);
  const QPointF out = (moved.topLeft() + (moved.bottomRight() - moved.topLeft()) * 1.5) * w;
  dragOnPage({canvas->mapTo(window->widget(), handle), canvas->mapTo(window->widget(), (handle + out) / 2),
              canvas->mapTo(window->widget(), out)});
  run();
  ASSERT_EQ(canvas->selection().selected().size(), 3);
  const QRectF scaled = *canvas->selection().bounds();
  EXPECT_NEAR(scaled.width(), moved.width() * 1.5, 0.01);

  // Copied from the bar, pasted on a new second page with a right click.
  press("Copy");
  for (int i = 0; i < 200 && pad->pageView()->vScroll() < pad->pageView()->pageLayout().vMaxExtent(); ++i)
    wheel(1);
  for (int i = 0; i < 40 && !pad->pageView()->pullArmed(); ++i) wheel(1);
  ASSERT_TRUE(pad->pageView()->pullArmed());
  pump(SketchPageView::kWheelRestMs + SketchPageView::kGlideMs + SketchPageView::kSettleMs + 100);
  ASSERT_EQ(qen::sketchPageCount(id), 2);
  ASSERT_TRUE(pad->pageCanvas(1));
  const QPointF target = onPage(1, 0.5, 0.3);
  window->click(target, Qt::RightButton);
  run();
  ui::Button* row = nullptr;
  for (auto* b : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
    if (b->isVisible() && b->text() == u"Paste") row = b;
  ASSERT_TRUE(row) << "the paste menu opens at the right click";
  click(row);
  pump(100);
  const QStringList pasted = stored(id, 1);
  ASSERT_EQ(pasted.size(), 3);
  EXPECT_EQ(pad->pageCanvas(1)->selection().selected().size(), 3) << "the pasted strokes are the selection";
  const QStringList first = stored(id, 0);
  ASSERT_EQ(first.size(), 5);

  SketchpadScreen* again = reopen(id);
  ASSERT_TRUE(again && again->isLoaded());
  EXPECT_EQ(stored(id, 0), first);
  EXPECT_EQ(stored(id, 1), pasted);
  const InkStroke top = readStroke(first[2]);
  EXPECT_NEAR(top.width, readStroke(five[0]).width * 1.5, 1e-4) << "scaled by 1.5 in both directions";
  QRectF pastedBounds;
  for (const QString& t : pasted)
    for (const QPointF& p : readStroke(t).pts) pastedBounds |= QRectF(p, QSizeF(1e-9, 1e-9));
  EXPECT_NEAR(pastedBounds.center().x(), 0.5, 0.01) << "centred on the clicked point";
  EXPECT_NEAR(pastedBounds.center().y(), 0.3, 0.01);
}

// Handwriting lassoed and turned into a text box from the selection bar (the recognizer is the loopback
// fake): the box shows the text in the ink's place, Undo brings the ink back and takes the box away, Redo
// puts the box back, and after a reopen from disk the page holds the box and not the ink.
TEST_F(SketchpadJourneyTest, HandwritingReplacedByATextBoxUndoneRedoneAndThereAfterAReopen) {
  FakeHandwriting recognizer;
  recognizer.install();
  recognizer.answer = [](const HandwritingRequest&) { return FakeHandwriting::success({"Hello", "Hallo"}); };
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  ASSERT_TRUE(dock);
  dock->closePanel();
  run();
  drawAcross(0, 0.3, 0.2, 0.5);
  drawAcross(0, 0.6);
  const QStringList two = stored(id);
  ASSERT_EQ(two.size(), 2);

  click(dock->lassoButton());
  ASSERT_EQ(pad->tools().mode(), "lasso");
  dragOnPage({onPage(0, 0.1, 0.25), onPage(0, 0.6, 0.25), onPage(0, 0.6, 0.35), onPage(0, 0.1, 0.35),
              onPage(0, 0.1, 0.25)});
  run();
  ASSERT_EQ(pad->pageCanvas(0)->selection().selected(), (QSet<int>{0}));
  press("Convert to text");
  until([this] {
    settleTurn();
    return find<InkTextDialog>() != nullptr;
  });
  run();
  InkTextDialog* dialog = find<InkTextDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text(), "Hello");
  click(dialog->replaceButton());
  pump(100);

  EXPECT_EQ(stored(id), QStringList{two[1]});
  ASSERT_EQ(storedPage(id).texts.size(), 1);
  const PageTextBox box = storedPage(id).texts[0];
  EXPECT_EQ(box.md, "Hello");
  EXPECT_NEAR(box.x, 0.2, 0.01) << "where the ink began";
  EXPECT_GT(textPixels(pad->pageCanvas(0), box), 0) << "the box shows the text where the ink was";
  ASSERT_EQ(pad->pages()[0].texts.size(), 1)
      << "the screen's copy of the page, which it hands the canvas again";
  EXPECT_EQ(pad->pages()[0].texts[0].id, box.id);
  EXPECT_NE(pad->tools().mode(), "lasso");

  press("Undo");
  pump(100);
  EXPECT_EQ(stored(id), (QStringList{two[1], two[0]})) << "the ink is back";
  EXPECT_TRUE(storedPage(id).texts.isEmpty());
  EXPECT_TRUE(pad->pageCanvas(0)->params().settings.texts.isEmpty()) << "the box is gone from the page";
  press("Redo");
  pump(100);
  EXPECT_EQ(stored(id), QStringList{two[1]});

  SketchpadScreen* again = reopen(id);
  ASSERT_TRUE(again && again->isLoaded());
  EXPECT_EQ(stored(id), QStringList{two[1]});
  const PageSettings page = storedPage(id);
  ASSERT_EQ(page.texts.size(), 1);
  EXPECT_EQ(page.texts[0].id, box.id);
  EXPECT_EQ(page.texts[0].md, "Hello");
  EXPECT_GT(textPixels(again->pageCanvas(0), page.texts[0]), 0);
}

// Scrolled, the page island shows; its page label opens "Go to": 6 and Return take the pages to page 6,
// and Esc closes the field without leaving the sketchpad or moving. The page is there after a reopen.
TEST_F(SketchpadJourneyTest, TheIslandsGoToTakesThePagesToATypedPageAndEscClosesItOnly) {
  const QString id = repo::newId();
  ASSERT_TRUE(settle(Repo::createDoc(id, QStringLiteral("sketchpad")))->succeeded());
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pageCount(), 8);
  SketchPageIsland* island = pad->docks().pageIsland();
  EXPECT_FALSE(island->shown());
  wheel(1);
  ASSERT_TRUE(island->shown());
  click(island->labelTap());
  ASSERT_TRUE(island->goToOpen());
  window->type(QStringLiteral("6"));
  window->key(Qt::Key_Return);
  pump(100);
  EXPECT_FALSE(island->goToOpen());
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 5);
  EXPECT_EQ(island->text(), "p.6/8");

  click(island->labelTap());
  ASSERT_TRUE(island->goToOpen());
  window->type(QStringLiteral("2"));
  window->key(Qt::Key_Escape);
  pump(100);
  EXPECT_FALSE(island->goToOpen()) << "Esc closes the field";
  EXPECT_EQ(screen(), pad) << "and leaves the sketchpad open";
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 5) << "where it was";

  pump(SketchpadScreen::kResumeMs + 50);
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 5) << "after a reopen from disk";
}

}  // namespace

TEST_F(SketchpadJourneyTest, FindGoesToTheMatchOnTheThirdPageEscClosesItAndItReopensThere) {
  const QString id = repo::newId();
  ASSERT_TRUE(settle(Repo::createDoc(id, QStringLiteral("sketchpad")))->succeeded());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchSetPageText(id, 0, QStringLiteral("Tide tables")))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchSetPageText(id, 2, QStringLiteral("Low tide at noon")))->succeeded());
  openings.push_back(watch(open_doc::openDoc(home(0), {id, "sketchpad", ""}, AppThemeKey::standardLight)));
  pump(600);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pageCount(), 4);
  DocHeaderBar* header = pad->header();

  click(header->searchButton());
  pump(200);
  ASSERT_TRUE(header->searchOpen());
  EXPECT_EQ(header->searchField()->placeholderText(), "Search page text\u2026");
  window->type(QStringLiteral("TIDE"));
  pump(SketchFind::kDebounceMs);
  EXPECT_EQ(pad->find().hits(), (QList<SketchFindHit>{{0, 1}, {2, 1}}));
  EXPECT_EQ(pad->find().status(), QStringLiteral("2"));
  EXPECT_EQ(pad->pageCanvas(0)->params().find, (PageFind{QStringLiteral("TIDE"), -1}));
  // Ticks on the scrollbar where the first and the third page begin; they keep it shown.
  SketchDocScrollbar* bar = pad->pageView()->vScrollbar();
  ASSERT_EQ(bar->ticks().size(), 2);
  EXPECT_EQ(bar->ticks()[0], 0);
  const sketch_layout::Layout layout = pad->pageView()->pageLayout();
  EXPECT_NEAR(bar->ticks()[1], layout.rowOffset(2) / layout.vMaxExtent(), 1e-9);
  EXPECT_EQ(bar->activeTick(), -1);

  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(pad->find().status(), QStringLiteral("1/2"));
  EXPECT_EQ(pad->pageCanvas(0)->params().find.activeIndex, 0);
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(pad->find().status(), QStringLiteral("2/2"));
  EXPECT_EQ(pad->activePage(), 2);
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 2) << "the view went to the third page";
  ASSERT_TRUE(pad->pageCanvas(2));
  EXPECT_EQ(pad->pageCanvas(2)->params().find, (PageFind{QStringLiteral("TIDE"), 0}));
  EXPECT_EQ(pad->pageCanvas(0)->params().find.activeIndex, -1);
  EXPECT_EQ(bar->activeTick(), 1) << "the third page's tick is the active one";
  scroll_room::mouseActive().set(false);  // as after a touch: only scrolling, holding or ticks show it
  pump(SketchDocScrollbar::kActivityMs + 100);
  EXPECT_TRUE(bar->shown()) << "the ticks keep the bar shown without scrolling";

  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(header->searchOpen());
  EXPECT_TRUE(bar->ticks().isEmpty()) << "no search, no ticks";
  pump(SketchDocScrollbar::kActivityMs + 100);
  EXPECT_FALSE(bar->shown());
  EXPECT_EQ(screen(), pad) << "Esc closed the search, not the sketchpad";
  EXPECT_EQ(pad->find().status(), std::nullopt);
  EXPECT_EQ(pad->pageCanvas(2)->params().find, PageFind{}) << "the highlights went at once";

  pad = reopen(id);
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad->activePage(), 2) << "it opens on the page the find went to";
  EXPECT_EQ(pad->find().query(), QString()) << "a search is not remembered";
}

// A text box added from the text dock where the page was clicked, typed into through the keyboard, its
// first word made bold from the dock, resized by its corner handle and moved by a drag once its edit
// ended; after a reopen from disk the stored markup and the box's place and size are as left.
// A key every 200 ms never lets the text box's 500 ms pause end: the local
// save asks for the box's text, so the repository lags the typing by at most 900 ms.
TEST_F(SketchpadJourneyTest, SteadyTypingInATextBoxReachesTheRepositoryWithinASecondWhileItGoesOn) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(screen() && screen()->isLoaded());
  click(screen()->docks().bottomBar()->textChip());
  run();
  ASSERT_TRUE(screen()->textMode());
  window->click(onPage(0, 0.45, 0.3));
  run();
  QWidget* insert = nullptr;
  for (QWidget* w : topPage()->findChildren<QWidget*>())
    if (w->isVisible() && w->toolTip() == QStringLiteral("Insert text box")) insert = w;
  ASSERT_TRUE(insert);
  click(insert);
  run();
  ASSERT_TRUE(screen()->editBoxId());
  const QString keys = QStringLiteral("tide at noon");
  SteadyTyping typing;
  int checks = 0;
  for (int key = 0; key < keys.size(); ++key) {
    window->type(keys.mid(key, 1));
    typing.keyTyped();
    pump(200);
    const int owed = typing.keysOwed();
    if (owed == 0) continue;
    ++checks;
    const QList<PageTextBox> boxes = storedPage(id).texts;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(keys.left(key + 1).startsWith(boxes[0].md, Qt::CaseInsensitive)) << boxes[0].md.toStdString();
    EXPECT_GE(boxes[0].md.size(), owed)
        << "key " << key << ": the repository holds " << boxes[0].md.toStdString();
  }
  EXPECT_GT(checks, 5);
  window->click(onPage(0, 0.5, 1.0));  // the edit ends on empty paper
  run();
  EXPECT_EQ(storedPage(id).texts.value(0).md, QStringLiteral("Tide at noon"));
}

TEST_F(SketchpadJourneyTest, ATextBoxIsAddedTypedStyledResizedMovedAndThereAfterAReopen) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(screen() && screen()->isLoaded());
  const auto visibleNamed = [this](const QString& name) -> QWidget* {
    for (QWidget* w : topPage()->findChildren<QWidget*>())
      if (w->isVisible() && w->toolTip() == name) return w;
    return nullptr;
  };

  click(screen()->docks().bottomBar()->textChip());
  run();
  ASSERT_TRUE(screen()->textMode());
  ASSERT_TRUE(screen()->docks().textDock());
  window->click(onPage(0, 0.45, 0.3));  // empty paper: the box starts there
  pump(100);
  ASSERT_TRUE(screen()->editBoxId());
  ASSERT_EQ(screen()->pages()[0].texts.size(), 1);
  PageCanvas* canvas = screen()->pageCanvas(0);
  const double w = canvas->params().pageWidth;
  PageTextBox box = screen()->pages()[0].texts.value(0);
  EXPECT_NEAR(box.x, 0.2, 2.0 / w) << "centred across the click, its top at it";
  EXPECT_NEAR(box.y, 0.3, 2.0 / w);

  window->type(QStringLiteral("hello world"));
  run();
  EXPECT_EQ(screen()->textController().text(), QStringLiteral("Hello world"))
      << "a sentence starts in capitals";
  // The first word selected with the keyboard and made bold in the dock.
  window->key(Qt::Key_Home);
  for (int i = 0; i < 5; ++i) window->key(Qt::Key_Right, Qt::ShiftModifier);
  run();
  EXPECT_EQ(screen()->textController().value().selection.end() -
                screen()->textController().value().selection.start(),
            5);
  click(visibleNamed(QStringLiteral("Bold")));
  run();
  EXPECT_EQ(screen()->textController().toMarkdown(), QStringLiteral("**Hello** world"));
  // The second word made Large from the size list and red from the palette.
  window->key(Qt::Key_End);
  for (int i = 0; i < 5; ++i) window->key(Qt::Key_Left, Qt::ShiftModifier);
  click(screen()->docks().textDock()->sizeChip());
  run();
  ASSERT_EQ(screen()->docks().textDock()->dropRows().size(), 4);
  click(screen()->docks().textDock()->dropRows()[2]);  // "Large"
  run();
  click(visibleNamed(QStringLiteral("Text colour")));
  run();
  click(visibleNamed(QStringLiteral("Red")));
  run();
  const QString styled = QStringLiteral("**Hello** {{m,c=E5484D|world}}");
  EXPECT_EQ(screen()->textController().toMarkdown(), styled);
  // The font list opens from the dock and Esc closes it, leaving the edit open.
  click(screen()->docks().textDock()->fontChip());
  run();
  ASSERT_TRUE(screen()->docks().textDock()->dropList());
  EXPECT_TRUE(screen()->docks().textDock()->dropList()->isVisible());
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(screen()->docks().textDock()->openList());
  EXPECT_TRUE(screen()->editBoxId());

  // The bottom-right handle drags the box 0.1 wider and 0.05 taller.
  auto mouse = window->mouse();
  mouse.down(onPage(0, 0.7, 0.5));
  pump(16);
  mouse.moveTo(onPage(0, 0.75, 0.52));
  pump(16);
  mouse.moveTo(onPage(0, 0.8, 0.55));
  mouse.up();
  run();
  box = screen()->pages()[0].texts.value(0);
  EXPECT_NEAR(box.w, 0.6, 2.0 / w);
  EXPECT_NEAR(box.h, 0.25, 2.0 / w);

  // A click on empty paper ends the edit; a drag of the box then moves it.
  window->click(onPage(0, 0.5, 1.0));
  run();
  EXPECT_FALSE(screen()->editBoxId());
  mouse.down(onPage(0, 0.3, 0.35));
  for (int i = 1; i <= 4; ++i) {
    pump(16);
    mouse.moveTo(onPage(0, 0.3 - 0.025 * i, 0.35 + 0.05 * i));
  }
  mouse.up();
  run();
  box = screen()->pages()[0].texts.value(0);
  EXPECT_NEAR(box.x, 0.1, 2.0 / w);
  EXPECT_NEAR(box.y, 0.5, 2.0 / w);

  SketchpadScreen* again = reopen(id);
  ASSERT_TRUE(again && again->isLoaded());
  const PageSettings stored = storedPage(id);
  ASSERT_EQ(stored.texts.size(), 1);
  EXPECT_EQ(stored.texts[0].md, styled);
  EXPECT_NEAR(stored.texts[0].x, 0.1, 2.0 / w);
  EXPECT_NEAR(stored.texts[0].y, 0.5, 2.0 / w);
  EXPECT_NEAR(stored.texts[0].w, 0.6, 2.0 / w);
  EXPECT_NEAR(stored.texts[0].h, 0.25, 2.0 / w);
  EXPECT_GT(textPixels(again->pageCanvas(0), stored.texts[0]), 20) << "and it is drawn";
}

// Zoomed in with Ctrl + wheel on the third page, the sketchpad reopens from disk at that zoom and on that
// page; zoomed back out to the fit, it reopens fitting the view.
TEST_F(SketchpadJourneyTest, TheZoomIsKeptOverAReopenAsThePageIs) {
  const QString id = repo::newId();
  ASSERT_TRUE(settle(Repo::createDoc(id, QStringLiteral("sketchpad")))->succeeded());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pageCount(), 3);
  const double fit = pad->pageView()->zoom();
  EXPECT_TRUE(pad->pageView()->autoFit());

  for (int i = 0; i < 200 && pad->docks().pageIsland()->text() != "p.3/3"; ++i) wheel(1);
  ASSERT_EQ(pad->docks().pageIsland()->text(), "p.3/3");
  for (int i = 0; i < 40 && pad->pageView()->zoom() < 2 * fit; ++i) ctrlWheel(QPointF(640, 400), 1);
  const double zoomed = pad->pageView()->zoom();
  ASSERT_GE(zoomed, 2 * fit);
  pump(SketchpadScreen::kResumeMs + 50);

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_NEAR(pad->pageView()->zoom(), zoomed, 1e-6) << "the zoom it was left at";
  EXPECT_FALSE(pad->pageView()->autoFit());
  EXPECT_EQ(pad->pageView()->mostVisiblePage(), 2) << "on the page it was left on";
  EXPECT_EQ(pad->docks().bottomBar()->zoomText(), QString::number(std::lround(zoomed * 100)) + "%");

  for (int i = 0; i < 40 && pad->pageView()->zoom() > fit + 1e-6; ++i) ctrlWheel(QPointF(640, 400), -1);
  ASSERT_NEAR(pad->pageView()->zoom(), fit, 1e-6);
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_NEAR(pad->pageView()->zoom(), fit, 1e-6);
  EXPECT_TRUE(pad->pageView()->autoFit()) << "left fitting, it fits";
}

// A line drawn just under the tool dock and lassoed: the selection bar, which would stand above the line
// and under the dock, stands clear of the dock and of the selection's frame.
TEST_F(SketchpadJourneyTest, TheSelectionBarOfALineUnderTheDockMovesToASideWithRoom) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  ASSERT_TRUE(dock && pad->docks().floatingDock());
  dock->closePanel();
  run();
  const QWidget* win = window->widget();
  const QRectF dockBox(pad->docks().floatingDock()->mapTo(win, QPointF()),
                       QSizeF(pad->docks().floatingDock()->size()));
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_TRUE(canvas);
  const double w = canvas->params().pageWidth;
  const double lineY = canvas->mapFrom(win, QPointF(dockBox.center().x(), dockBox.bottom() + 50)).y() / w;
  const double centreX = canvas->mapFrom(win, dockBox.center()).x() / w;
  ASSERT_GT(lineY * w, 80) << "room for the bar above the line on the page";
  drawAcross(0, lineY, centreX - 0.08, centreX + 0.08);
  ASSERT_EQ(stored(id).size(), 1);

  click(dock->lassoButton());
  ASSERT_EQ(pad->tools().mode(), "lasso");
  const double left = centreX - 0.12, right = centreX + 0.12, top = lineY - 0.03, bottom = lineY + 0.03;
  dragOnPage({onPage(0, left, top), onPage(0, centreX, top), onPage(0, right, top), onPage(0, right, lineY),
              onPage(0, right, bottom), onPage(0, centreX, bottom), onPage(0, left, bottom),
              onPage(0, left, lineY), onPage(0, left, top)});
  run();
  ASSERT_EQ(canvas->selection().selected().size(), 1);
  QWidget* bar = canvas->selection().bar();
  ASSERT_TRUE(bar && bar->isVisible());
  const QRectF selection = *canvas->selection().bounds();
  const QRectF frame(canvas->mapTo(win, selection.topLeft() * w),
                     canvas->mapTo(win, selection.bottomRight() * w));
  const QRectF above(frame.center().x() - bar->width() / 2.0, frame.top() - 15 - bar->height(), bar->width(),
                     bar->height());
  ASSERT_TRUE(above.intersects(dockBox)) << "above the line, the bar would be under the dock";
  const QRectF barBox(bar->mapTo(win, QPointF()), QSizeF(bar->size()));
  EXPECT_FALSE(barBox.intersects(dockBox)) << "the bar is clear of the dock";
  EXPECT_FALSE(barBox.intersects(frame)) << "and of the selection";
  EXPECT_GT(barBox.top(), frame.bottom()) << "below the line, where there is room";
  press("Delete");
  EXPECT_TRUE(stored(id).isEmpty()) << "the moved bar still acts on the selection";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_TRUE(stored(id).isEmpty());
  EXPECT_TRUE(pad->pageCanvas(0)->strokes().isEmpty());
}

// Ink lassoed in the open, and then the tool dock dragged by its side and dropped on the selection's bar:
// the bar moves off the dock, still acts on the selection, and what it did is there after a reopen.
TEST_F(SketchpadJourneyTest, ADockDroppedOnTheSelectionBarPushesTheBarAside) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  FloatingDock* floating = pad->docks().floatingDock();
  ASSERT_TRUE(dock && floating);
  dock->closePanel();
  run();
  drawAcross(0, 0.6, 0.4, 0.6);
  ASSERT_EQ(stored(id).size(), 1);
  click(dock->lassoButton());
  dragOnPage({onPage(0, 0.3, 0.55), onPage(0, 0.7, 0.55), onPage(0, 0.7, 0.65), onPage(0, 0.3, 0.65),
              onPage(0, 0.3, 0.55)});
  run();
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_EQ(canvas->selection().selected().size(), 1);
  const QWidget* win = window->widget();
  const auto boxOf = [win](const QWidget* w) { return QRectF(w->mapTo(win, QPointF()), QSizeF(w->size())); };
  ASSERT_TRUE(canvas->selection().bar());
  const QRectF barBefore = boxOf(canvas->selection().bar());
  ASSERT_FALSE(barBefore.intersects(boxOf(floating)));

  dropDockAt(floating, barBefore.center());
  ASSERT_EQ(pad->docks().floatingDock(), floating);
  ASSERT_TRUE(boxOf(floating).intersects(barBefore)) << "the dock lies where the bar was";
  QWidget* bar = canvas->selection().bar();
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_FALSE(boxOf(bar).intersects(boxOf(floating))) << "the bar moved off the dock";
  press("Delete");
  EXPECT_TRUE(stored(id).isEmpty()) << "the moved bar still acts on the selection";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_TRUE(pad->pageCanvas(0)->strokes().isEmpty());
}

// In text mode a box started in the open and the text dock dropped on its bar: the bar moves off the dock
// and still ends the edit; the box is there after a reopen.
TEST_F(SketchpadJourneyTest, ATextDockDroppedOnATextBoxBarPushesTheBarAside) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  click(pad->docks().bottomBar()->textChip());
  run();
  const FloatingDock* dock = pad->docks().textFloatingDock();
  ASSERT_TRUE(dock && dock->isVisible());
  window->click(onPage(0, 0.4, 0.6));
  pump(100);
  ASSERT_TRUE(pad->editBoxId());
  window->type(QStringLiteral("Seals"));
  run();
  const QWidget* win = window->widget();
  const auto boxOf = [win](const QWidget* w) { return QRectF(w->mapTo(win, QPointF()), QSizeF(w->size())); };
  const auto doneButton = [this]() -> QWidget* {
    for (QWidget* item : window->widget()->findChildren<QWidget*>())
      if (item->isVisible() && item->toolTip() == "Done") return item;
    return nullptr;
  };
  ASSERT_TRUE(doneButton());
  const QRectF doneBefore = boxOf(doneButton());
  ASSERT_FALSE(doneBefore.intersects(boxOf(dock)));

  dropDockAt(dock, doneBefore.center());
  ASSERT_EQ(pad->docks().textFloatingDock(), dock);
  ASSERT_TRUE(boxOf(dock).intersects(doneBefore)) << "the dock lies where the bar was";
  QWidget* done = doneButton();
  ASSERT_TRUE(done);
  EXPECT_FALSE(boxOf(done).intersects(boxOf(dock))) << "the bar moved off the dock";
  click(done);
  pump(200);
  EXPECT_FALSE(pad->editBoxId()) << "the moved bar still acts on the box";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(storedPage(id).texts.size(), 1);
  EXPECT_EQ(storedPage(id).texts[0].md, "Seals");
}

// In text mode a box started just under the text dock: its bar, which would stand above the box and under
// the dock, stands clear of the dock and of the box, and the box is there after a reopen.
TEST_F(SketchpadJourneyTest, TheBarOfATextBoxUnderTheTextDockMovesToASideWithRoom) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  click(pad->docks().bottomBar()->textChip());
  run();
  ASSERT_TRUE(pad->textMode());
  const FloatingDock* dock = pad->docks().textFloatingDock();
  ASSERT_TRUE(dock && dock->isVisible());
  const QWidget* win = window->widget();
  const QRectF dockBox(dock->mapTo(win, QPointF()), QSizeF(dock->size()));
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_TRUE(canvas);
  const double w = canvas->params().pageWidth;
  const QPointF below = canvas->mapFrom(win, QPointF(dockBox.center().x(), dockBox.bottom() + 40)) / w;
  ASSERT_GT(below.y() * w, 80) << "room for the bar above the box on the page";
  window->click(onPage(0, below.x(), below.y()));
  pump(100);
  ASSERT_TRUE(pad->editBoxId());
  const PageTextBox box = pad->pages()[0].texts.value(0);
  const QRectF boxBox(canvas->mapTo(win, QPointF(box.x, box.y) * w), QSizeF(box.w, box.h) * w);
  ASSERT_LT(boxBox.top() - 63, dockBox.bottom()) << "above the box, the bar would be under the dock";
  QWidget* done = nullptr;
  for (QWidget* item : window->widget()->findChildren<QWidget*>())
    if (item->isVisible() && item->toolTip() == "Done") done = item;
  ASSERT_TRUE(done);
  const QRectF bar(done->mapTo(win, QPointF()), QSizeF(done->size()));
  EXPECT_FALSE(bar.intersects(dockBox)) << "the bar is clear of the dock";
  EXPECT_FALSE(bar.intersects(boxBox)) << "and of the box";
  EXPECT_GT(bar.top(), boxBox.bottom()) << "below the box, where there is room";
  window->type(QStringLiteral("Seals"));
  run();
  click(done);
  pump(200);
  EXPECT_FALSE(pad->editBoxId()) << "the moved bar still acts on the box";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(storedPage(id).texts.size(), 1);
  EXPECT_EQ(storedPage(id).texts[0].md, "Seals");
}
