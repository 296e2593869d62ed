// A sketchpad through the real window where ink, boxes and covers used to go
// astray: default ink drawn on dark paper stays readable when the paper turns
// white (and back, also for all pages at once), one undo taking back paper and
// ink; a text box another device adds while a chip is held survives the drop;
// the window closed with the sketchpad open leaves a cover with the ink after a
// restart; a copied text box is pasted from the page's right-click menu, and an
// edited one is cut and copied by its keys. Each ends with the repository
// opened again from disk.
#include <QtCore/QFile>
#include <QtWidgets/QMenu>

#include "audio/sketch_recordings.h"
#include "editor/text_editor.h"
#include "ink/ink.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/page_chips.h"
#include "screens/sketch/canvas/page_text_boxes_overlay.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_dock.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "sketch_covers/sketch_preview.h"
#include "sketch_journey_fixture.h"
#include "ui/controls.h"

namespace {

// Opaque ARGB values, compared with QColor::rgba(), so the alpha has to match as well.
constexpr QRgb kWhiteInk = 0xFFFFFFFF;
constexpr QRgb kDarkInk = 0xFF1A1A1A;

class SketchPaperAndHoldJourneyTest : public SketchJourneyTest {
 protected:
  SketchPaperAndHoldJourneyTest() : SketchJourneyTest(true) {}
  // The ink clipboard is shared by the whole process; without the reset, something copied in one
  // test could be pasted in the next.
  ~SketchPaperAndHoldJourneyTest() override { InkClipboard::reset(); }

  // A stroke that can't be parsed gives 0, fully transparent black. That equals neither ink
  // constant, so the comparison fails and the test goes on.
  static QRgb storedColour(const QString& id, int page = 0, int index = 0) {
    const std::optional<InkStroke> s = InkStroke::tryParse(stored(id, page).value(index));
    return s ? s->color.rgba() : 0;
  }
  void choosePaper(const QString& colour) {
    // The panel may still be open from an earlier choice, so it is opened only when it isn't.
    if (!screen()->menus().pageSetupOpen()) screen()->menus().setPageSetupOpen(true);
    run();
    press(colour);
    pump(100);
  }
  // Pixels of an image in a band across it (fractions of its width) that stand out from the colour
  // at `paper`: the ink that can be read there.
  static int readablePixels(const QImage& image, double y, QPointF paper) {
    // Heights are fractions of the width too, like the page's own coordinates. On an image 1000
    // wide, y 0.3 means rows of about 290 to 310 and columns 300 to 599.
    const double w = image.width();
    const QColor ground = image.pixelColor(int(paper.x() * w), int(paper.y() * w));
    // Lightness runs from 0 to 255. White ink on #2E2E36 (lightness 50) differs by 205 and #1A1A1A
    // on white by 229, so both count; white on white differs by 0 and does not. The limit of 100
    // also drops the faint pixels at a line's edges.
    int n = 0;
    for (int py = int((y - 0.01) * w); py <= int((y + 0.01) * w); ++py)
      for (int px = int(0.3 * w); px < int(0.6 * w); ++px)
        if (std::abs(image.pixelColor(px, py).lightness() - ground.lightness()) > 100) ++n;
    return n;
  }
  int readableOnPage(int page, double y) const {
    PageCanvas* canvas = screen()->pageCanvas(page);
    // A page without a canvas gives -1, which fails a check for readable ink as surely as a blank
    // page does.
    if (!canvas) return -1;
    QImage shot = canvas->grab().toImage();
    shot.setDevicePixelRatio(1);
    // The ground is sampled at 0.9, 0.9, so a test using this must keep its ink away from there.
    return readablePixels(shot, y, QPointF(0.9, 0.9));
  }
  // Finds a row by its text among the visible buttons of the whole window, and gives null if there
  // is none. With several matches the last one wins.
  ui::Button* menuRow(const QString& text) const {
    ui::Button* found = nullptr;
    for (auto* b : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
      if (b->isVisible() && b->text() == text) found = b;
    return found;
  }
};

TEST_F(SketchPaperAndHoldJourneyTest, DefaultInkOnDarkPaperStaysReadableOnWhitePaperAndOneUndoTakesBothBack) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  choosePaper("Midnight");
  ASSERT_TRUE(SketchToolController::isDarkPage(storedPage(id).bg));
  ASSERT_TRUE(pad->menus().pageSetupPanel()->darkHintShown());
  press("Close");
  drawAcross(0, 0.3);
  ASSERT_EQ(stored(id).size(), 1);
  ASSERT_EQ(storedColour(id), kWhiteInk) << "the default ink on dark paper, as it is stored";
  EXPECT_GT(readableOnPage(0, 0.3), 20);

  // Taken after the line was drawn, so the one added step below belongs to the change of paper.
  const qsizetype steps = pad->undoCount();
  choosePaper("White");
  EXPECT_EQ(storedPage(id).bg, std::optional<QString>("#FFFFFF"));
  EXPECT_EQ(storedColour(id), kDarkInk) << "near-white ink turns near-black on light paper";
  EXPECT_GT(readableOnPage(0, 0.3), 20) << "the ink can be read on the white page";
  EXPECT_EQ(pad->undoCount(), steps + 1) << "the paper and the ink are one step";

  press("Undo");
  pump(200);
  EXPECT_TRUE(SketchToolController::isDarkPage(storedPage(id).bg)) << "one undo: the paper";
  EXPECT_EQ(storedColour(id), kWhiteInk) << "and the ink";
  EXPECT_EQ(stored(id).size(), 1);
  // Redo has to bring back both parts as well; paper alone would leave white ink on white.
  press("Redo");
  pump(200);
  EXPECT_EQ(storedPage(id).bg, std::optional<QString>("#FFFFFF"));
  EXPECT_EQ(storedColour(id), kDarkInk);
  EXPECT_GT(readableOnPage(0, 0.3), 20);

  // From here on the pad is the one reopen() gives; the screen from before is not used again.
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_EQ(storedColour(id), kDarkInk);
  EXPECT_GT(readableOnPage(0, 0.3), 20) << "readable after a reopen from disk";
}

TEST_F(SketchPaperAndHoldJourneyTest, ApplyToAllPagesFromADarkPageTurnsTheLightPagesBlackInkWhiteInOneStep) {
  const QString id = makeDoc("sketchpad", "Two pages");
  // Black that should follow the paper, and next to it a red that should not.
  InkStroke black;
  black.color = QColor(QRgb(kDarkInk));
  black.width = 0.01;
  black.pts = {{0.2, 0.3}, {0.7, 0.3}};
  InkStroke red = black;
  red.color = QColor(0xE5, 0x48, 0x4D);
  red.pts = {{0.2, 0.5}, {0.7, 0.5}};
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
    ASSERT_TRUE(settle(Repo::sketchSetPageSettings(id, page, PageSettings().toJson()))->succeeded());
    // Written straight to the core before the pad is opened, so these strokes are not among the
    // pad's undo steps. Black gets index 0 and red index 1.
    qen::sketchAddStroke(id, page, black.toJson(), repo::nowMs());
    qen::sketchAddStroke(id, page, red.toJson(), repo::nowMs());
  }
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded() && pad->pageCount() == 2);

  choosePaper("Graphite");
  // Recolouring puts the new stroke at the end: black moves from index 0 to 1 and red slides down
  // to 0. That is why index 1 is read here, and why the second page below is checked in the order
  // red, white.
  EXPECT_EQ(storedColour(id, 0, 1), kWhiteInk) << "the active page's black ink, recoloured last";
  EXPECT_EQ(storedColour(id, 1, 0), kDarkInk) << "the other page is still light";
  // Counted after the active page got its own step, so that applying to all pages must add exactly
  // one.
  const qsizetype steps = pad->undoCount();
  click(pad->menus().pageSetupPanel()->applyButton());
  pump(200);
  EXPECT_TRUE(toasted("Applied to all pages"));
  EXPECT_EQ(storedPage(id, 1).bg, std::optional<QString>("#2E2E36"));
  const QStringList second = stored(id, 1);
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(InkStroke::tryParse(second[0])->color, red.color) << "coloured ink keeps its colour";
  EXPECT_EQ(InkStroke::tryParse(second[1])->color.rgba(), kWhiteInk);
  EXPECT_EQ(pad->undoCount(), steps + 1);

  press("Undo");
  pump(200);
  EXPECT_FALSE(SketchToolController::isDarkPage(storedPage(id, 1).bg));
  // Still index 1: undo gives the ink its colour back but leaves it behind the red stroke.
  EXPECT_EQ(storedColour(id, 1, 1), kDarkInk);
  EXPECT_TRUE(SketchToolController::isDarkPage(storedPage(id, 0).bg)) << "the first page's own step stays";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_EQ(storedColour(id, 0, 1), kWhiteInk);
  EXPECT_EQ(storedColour(id, 1, 1), kDarkInk);
}

TEST_F(SketchPaperAndHoldJourneyTest, ATextBoxAnotherDeviceAddsWhileAChipIsHeldIsKeptAfterTheDrop) {
  const QString id = makeDoc("sketchpad", "Lecture notes");
  ASSERT_TRUE(addLecture(id));
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  press("Pin to this page");
  pump(200);
  press("Close");
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_TRUE(canvas);
  ASSERT_EQ(canvas->chips().size(), 1);
  PageChip* chip = canvas->chips().front();
  // The drag is in pixels while chips are stored in fractions of the page width; this converts
  // between them.
  const double w = canvas->params().pageWidth;
  pump(3100);  // past the window of remote reloads that the pin's own change may have opened

  auto mouse = window->mouse();
  mouse.down(QPointF(chip->mapTo(window->widget(), chip->chipBox().center().toPoint())));
  // The press rests in place so that it turns into a hold. The check on held() matters: without a
  // hold, the change that comes next would not be one that has to wait.
  pump(600);
  ASSERT_TRUE(chip->held());
  // Another device adds a text box; sync writes it to the core and tells the screens.
  PageSettings theirs = PageSettings::fromJson(qen::sketchPageSettings(id, 0));
  // Added to the settings as they are stored, which already hold the pinned chip; writing fresh
  // settings here would wipe the pin.
  theirs.texts.append(
      PageTextBox{.id = "txt-remote", .x = 0.1, .y = 0.6, .w = 0.5, .h = 0.2, .md = "From the tablet"});
  // The write goes past the screen, so the screen learns of it from the notification that follows.
  // Both are needed to act as sync does.
  qen::sketchSetPageSettings(id, 0, theirs.toJson(), repo::nowMs());
  Repo::_notifyDocUpdates({id});
  run();
  for (int i = 0; i < 6; ++i) {
    // Six moves of 20 and 30 pixels come to 120 and 180. On a page 600 wide that is 0.2 and 0.3,
    // which would take the chip from 0.06, 0.03 to 0.26, 0.33.
    mouse.moveBy(QPointF(20, 30));
    pump(16);
  }
  mouse.up();
  pump(300);

  const PageSettings after = storedPage(id);
  // The drop must put the new position into what is stored now. Writing back the page as it was
  // when the hold began would lose the box.
  ASSERT_EQ(after.texts.size(), 1) << "the drop keeps the other device's box";
  EXPECT_EQ(after.texts[0].md, "From the tablet");
  ASSERT_EQ(after.audio.size(), 1);
  EXPECT_NEAR(after.audio[0].x, 0.06 + 120 / w, 0.01) << "and the chip is where it was dropped";
  EXPECT_NEAR(after.audio[0].y, 0.03 + 180 / w, 0.01);
  // The check above reads the repository; this one reads the screen's own copy, which was not to
  // change during the hold.
  ASSERT_EQ(pad->pages().at(0).texts.size(), 1) << "the held-back change shows once the hold ends";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pages().at(0).texts.size(), 1);
  EXPECT_EQ(pad->pages().at(0).texts[0].id, "txt-remote");
  // Compared with the value stored before the reopen, not with the drag, so the tolerance can be
  // tiny.
  EXPECT_NEAR(pad->pages().at(0).audio.value(0).x, after.audio[0].x, 1e-9);
}

TEST_F(SketchPaperAndHoldJourneyTest,
       TheWindowClosedWithTheSketchpadOpenLeavesACoverWithTheInkAfterARestart) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  drawAcross(0, 0.3);
  leave();
  ASSERT_EQ(topPage(), home());
  // Left by the back button: the cover with the first line is drawn and kept.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(ThumbCache::pathOf(id)); })) << "the cover is kept";
  ASSERT_TRUE(waitFor([&] {
    const std::optional<QImage> cover = tileCover(id);
    return cover && readablePixels(*cover, 0.3, QPointF(0.9, 0.9)) > 0;
  }));
  ASSERT_EQ(readablePixels(*tileCover(id), 0.6, QPointF(0.9, 0.9)), 0);

  openPad(id);
  ASSERT_TRUE(screen() && screen()->isLoaded());
  drawAcross(0, 0.6);
  ASSERT_EQ(stored(id).size(), 2);
  // The window goes with the sketchpad still open, and the program with it.
  restart();
  ASSERT_TRUE(tileOf(id));
  EXPECT_TRUE(waitFor([&] {
    const std::optional<QImage> cover = tileCover(id);
    return cover && readablePixels(*cover, 0.6, QPointF(0.9, 0.9)) > 0;
  })) << "the cover shows the second line";
  const std::optional<QImage> cover = tileCover(id);
  ASSERT_TRUE(cover);
  EXPECT_GT(readablePixels(*cover, 0.3, QPointF(0.9, 0.9)), 0) << "and the first";
}

TEST_F(SketchPaperAndHoldJourneyTest, ACopiedTextBoxIsPastedWhereThePageIsRightClickedAndAtTheMouseByCtrlV) {
  const QString id = makeDoc("sketchpad", "Boxes");
  PageSettings page;
  page.texts.append(
      PageTextBox{.id = "txt-a", .x = 0.1, .y = 0.1, .w = 0.4, .h = 0.1, .md = "Harbour seals"});
  ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchSetPageSettings(id, 0, page.toJson()))->succeeded());
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());

  click(pad->docks().bottomBar()->textChip());
  ASSERT_TRUE(pad->textMode());
  pump(100);
  window->click(onPage(0, 0.3, 0.15));
  pump(100);
  ASSERT_EQ(pad->editBoxId(), std::optional<QString>("txt-a"));
  press("Copy text box");
  EXPECT_TRUE(toasted("Copied · right-click any page to paste"));

  // In text mode the right click opens the boxes' own menu.
  window->click(onPage(0, 0.5, 0.5).toPoint(), Qt::RightButton);
  run();
  QMenu* menu = nullptr;
  for (QMenu* m : window->widget()->findChildren<QMenu*>())
    if (m->isVisible()) menu = m;
  ASSERT_TRUE(menu && menu->actions().size() == 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Paste");
  menu->actions()[0]->trigger();
  pump(100);
  ASSERT_EQ(storedPage(id).texts.size(), 2);

  // Ctrl+V pastes it at the mouse too, between edits; while a box is edited the key is its editor's.
  ASSERT_EQ(pad->editBoxId(), std::optional<QString>("txt-a"));
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(100);
  ASSERT_EQ(storedPage(id).texts.size(), 2) << "no box pasted into an edit";
  window->click(onPage(0, 0.5, 0.6));  // empty paper ends the edit
  pump(100);
  ASSERT_FALSE(pad->editBoxId());
  window->mouse().moveTo(onPage(0, 0.5, 0.75));
  run();
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(100);
  ASSERT_EQ(storedPage(id).texts.size(), 3);
  const double px = 1.0 / pad->pageCanvas(0)->params().pageWidth;
  EXPECT_NEAR(storedPage(id).texts[2].x, 0.3, px) << "centred on the mouse";
  EXPECT_NEAR(storedPage(id).texts[2].y, 0.7, px);
  EXPECT_FALSE(pad->editBoxId()) << "and left closed";
  EXPECT_EQ(pad->pages().at(0).texts.size(), 3) << "on the page at once";
  ASSERT_TRUE(pad->pageCanvas(0)->textOverlay());
  EXPECT_EQ(pad->pageCanvas(0)->textOverlay()->chromeBoxes().size(), 3) << "framed among the boxes";

  // Out of text mode the page's menu pastes it too, centred on the click.
  click(pad->docks().bottomBar()->textChip());
  ASSERT_FALSE(pad->textMode());
  const qsizetype steps = pad->undoCount();
  window->click(onPage(0, 0.5, 0.9).toPoint(), Qt::RightButton);
  run();
  ui::Button* paste = menuRow("Paste");
  ASSERT_TRUE(paste) << "the page's menu";
  click(paste);
  pump(100);
  const PageSettings after = storedPage(id);
  ASSERT_EQ(after.texts.size(), 4);
  const PageTextBox& pasted = after.texts[3];
  EXPECT_EQ(pasted.md, "Harbour seals");
  EXPECT_TRUE(pasted.id.startsWith("txt-") && pasted.id != "txt-a" && pasted.id != after.texts[1].id &&
              pasted.id != after.texts[2].id);
  const double pixel = 1.0 / pad->pageCanvas(0)->params().pageWidth;  // the click lands on whole pixels
  EXPECT_NEAR(pasted.x, 0.3, pixel) << "centred on the click";
  EXPECT_NEAR(pasted.y, 0.85, pixel);
  EXPECT_EQ(pad->pages().at(0).texts.size(), 4) << "on the page at once";
  EXPECT_FALSE(pad->textMode()) << "and not opened for editing";
  EXPECT_EQ(pad->undoCount(), steps + 1);
  press("Undo");
  pump(200);
  EXPECT_EQ(storedPage(id).texts.size(), 3) << "one undo takes the paste back";
  press("Redo");
  pump(200);
  EXPECT_EQ(storedPage(id).texts.size(), 4);

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pages().at(0).texts.size(), 4);
  EXPECT_EQ(pad->pages().at(0).texts[2].md, "Harbour seals");
  EXPECT_EQ(pad->pages().at(0).texts[3].md, "Harbour seals");
}

// The keys of the desktop move a text box: Ctrl+X in the edited box with no text selected cuts the box,
// Ctrl+V puts it at the mouse, Ctrl+C with no text selected copies it for a second paste.
TEST_F(SketchPaperAndHoldJourneyTest, AnEditedTextBoxIsCutAndCopiedByItsKeysAndPastedAtTheMouse) {
  const QString id = makeDoc("sketchpad", "Boxes");
  PageSettings page;
  page.texts.append(PageTextBox{.id = "txt-a", .x = 0.1, .y = 0.1, .w = 0.4, .h = 0.1, .md = "Tide tables"});
  ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchSetPageSettings(id, 0, page.toJson()))->succeeded());
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());

  click(pad->docks().bottomBar()->textChip());
  ASSERT_TRUE(pad->textMode());
  pump(100);
  window->click(onPage(0, 0.3, 0.15));
  pump(100);
  ASSERT_EQ(pad->editBoxId(), std::optional<QString>("txt-a"));
  ASSERT_TRUE(pad->textController().value().selection.isCollapsed());
  window->key(Qt::Key_X, Qt::ControlModifier);
  pump(200);
  EXPECT_TRUE(toasted("Cut · right-click any page to paste"));
  ASSERT_TRUE(storedPage(id).texts.isEmpty()) << "the box is cut";
  EXPECT_FALSE(pad->editBoxId());

  window->mouse().moveTo(onPage(0, 0.5, 0.75));
  run();
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(storedPage(id).texts.size(), 1);
  const PageTextBox pasted = storedPage(id).texts[0];
  EXPECT_EQ(pasted.md, "Tide tables");
  const double px = 1.0 / pad->pageCanvas(0)->params().pageWidth;
  EXPECT_NEAR(pasted.x, 0.3, px) << "centred on the mouse";
  EXPECT_NEAR(pasted.y, 0.7, px);

  // Opened again, Ctrl+C copies it; a second Ctrl+V after the edit adds a second box.
  window->click(onPage(0, 0.5, 0.72));
  pump(100);
  ASSERT_EQ(pad->editBoxId(), std::optional<QString>(pasted.id));
  window->key(Qt::Key_C, Qt::ControlModifier);
  pump(100);
  EXPECT_TRUE(toasted("Copied · right-click any page to paste"));
  EXPECT_EQ(storedPage(id).texts.size(), 1) << "a copy leaves the box";
  window->click(onPage(0, 0.5, 1.0));  // empty paper ends the edit
  pump(100);
  ASSERT_FALSE(pad->editBoxId());
  window->mouse().moveTo(onPage(0, 0.5, 0.35));
  run();
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(storedPage(id).texts.size(), 2);
  EXPECT_NEAR(storedPage(id).texts[1].y, 0.3, px);

  // The paste undoes first, then the earlier one; the cut box comes back last.
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  EXPECT_EQ(storedPage(id).texts.size(), 1);
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  EXPECT_TRUE(storedPage(id).texts.isEmpty());
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(storedPage(id).texts.size(), 1);
  EXPECT_EQ(storedPage(id).texts[0].id, "txt-a");

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pages().at(0).texts.size(), 1);
  EXPECT_EQ(pad->pages().at(0).texts[0].md, "Tide tables");
}

TEST_F(SketchPaperAndHoldJourneyTest, LassoedInkGoesWithDeleteComesBackWithCtrlZAndIsPastedAtThePointer) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  SketchDock* dock = pad->docks().dock();
  ASSERT_TRUE(dock);
  dock->closePanel();
  run();
  drawAcross(0, 0.3);
  drawAcross(0, 0.6);
  ASSERT_EQ(stored(id).size(), 2);
  const QString upper = stored(id)[0];
  click(dock->lassoButton());
  ASSERT_EQ(pad->tools().mode(), "lasso");
  const auto lassoUpperLine = [&] {
    dragOnPage({onPage(0, 0.1, 0.25), onPage(0, 0.8, 0.25), onPage(0, 0.8, 0.4), onPage(0, 0.1, 0.4),
                onPage(0, 0.1, 0.26)});
    run();
  };
  lassoUpperLine();
  ASSERT_EQ(pad->pageCanvas(0)->selection().selected(), QSet<int>{0});

  window->key(Qt::Key_Delete);
  pump(100);
  ASSERT_EQ(stored(id).size(), 1) << "Delete takes the lassoed line";
  EXPECT_NE(stored(id)[0], upper);
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(stored(id).size(), 2) << "and Ctrl+Z brings it back";

  // Ctrl+A takes the whole page; the bar's delete is undone by Ctrl+Z with no click on the page between.
  window->key(Qt::Key_A, Qt::ControlModifier);
  run();
  ASSERT_EQ(pad->pageCanvas(0)->selection().selected().size(), 2);
  ASSERT_TRUE(pad->pageCanvas(0)->selection().bar());
  press("Delete");
  pump(100);
  ASSERT_TRUE(stored(id).isEmpty());
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(stored(id).size(), 2);

  // Ctrl+C, then Ctrl+V with the mouse over the lower part of the page: the copy is centred there.
  lassoUpperLine();
  ASSERT_EQ(pad->pageCanvas(0)->selection().selected().size(), 1);
  window->key(Qt::Key_C, Qt::ControlModifier);
  run();
  window->mouse().moveTo(onPage(0, 0.5, 0.9));
  run();
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(200);
  const QStringList now = stored(id);
  ASSERT_EQ(now.size(), 3);
  const InkStroke pasted = InkStroke::tryParse(now[2]).value();
  const double pixel = 2.0 / pad->pageCanvas(0)->params().pageWidth;
  EXPECT_NEAR((pasted.pts.front().x() + pasted.pts.back().x()) / 2, 0.5, pixel) << "centred on the pointer";
  EXPECT_NEAR(pasted.pts.front().y(), 0.9, pixel);
  EXPECT_EQ(pad->pageCanvas(0)->selection().selected(), QSet<int>{2}) << "the paste is the selection";
  // Ctrl+X takes it away and keeps it for the next paste.
  window->key(Qt::Key_X, Qt::ControlModifier);
  pump(200);
  EXPECT_EQ(stored(id).size(), 2);
  window->key(Qt::Key_V, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(stored(id).size(), 3);
  EXPECT_NEAR(InkStroke::tryParse(stored(id)[2])->pts.front().y(), 0.9, pixel);
  // Backspace deletes the selection as Delete does.
  ASSERT_EQ(pad->pageCanvas(0)->selection().selected(), QSet<int>{2});
  window->key(Qt::Key_Backspace);
  pump(100);
  ASSERT_EQ(stored(id).size(), 2) << "Backspace takes the pasted line";
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(200);
  ASSERT_EQ(stored(id).size(), 3);

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_EQ(stored(id).size(), 3);
  EXPECT_EQ(pad->pageCanvas(0)->strokes().size(), 3);
}

}  // namespace
