// The page overview of a sketchpad made from the home, through the real
// window: a line drawn and seen on its thumbnail in the overview opened from
// the bar's pages chip, pages added from its add tile, a
// page bookmarked from its menu and carried to the front, a page picked and
// shown by the sketchpad, and all of it there after the repository is opened
// again from disk.
#include <QtTest/QTest>

#include "bridge/qen.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/page_card.h"
#include "main/doc_screens.h"
#include "platform/kv_io.h"
#include "screens/sketch/overview.h"
#include "screens/sketch/overview_add_tile.h"
#include "screens/sketch/overview_grid.h"
#include "screens/sketch/overview_thumb_cell.h"
#include "screens/sketch/sketch_bottom_bar.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"

namespace {

class OverviewJourneyTest : public HomeTest {
 protected:
  OverviewJourneyTest() {
    startRepo();
    doc_screens::install();
    makeShell();
  }
  QString newSketchpad() {
    const QStringList before = value(Repo::docIds());
    click(home()->createButton());
    press("Sketchpad");
    pump(600);
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) return id;
    return {};
  }
  SketchpadScreen* sketchpad() const { return findOn<SketchpadScreen>(topPage()); }
  OverviewThumbCell* pageCell(int page) const {
    OverviewGrid* grid = sketchpad()->overview();
    return grid ? grid->cell(QStringLiteral("thumb"), page) : nullptr;
  }
  QPointF boxOf(int page) const {
    OverviewThumbCell* c = pageCell(page);
    return QPointF(c->mapTo(window->widget(), c->pageBox().center().toPoint()));
  }
  // A line drawn with the mouse across the page, at a height in page widths.
  void drawLine(int page, double y) {
    PageCanvas* c = sketchpad()->pageCanvas(page);
    auto at = [this, c](double x, double y) {
      return QPointF(c->mapTo(window->widget(), (QPointF(x, y) * c->params().pageWidth).toPoint()));
    };
    auto mouse = window->mouse();
    mouse.down(at(0.2, y));
    for (double x = 0.3; x <= 0.7 + 1e-9; x += 0.1) {
      pump(16);
      mouse.moveTo(at(x, y));
    }
    mouse.up();
    run();
  }
  PageSettings pageOnDisk(const QString& id, int page) {
    return PageSettings::fromJson(settle(Repo::sketchPageSettings(id, page))->value.value_or(std::nullopt));
  }
  SketchpadScreen* reopenFromDisk(const QString& id) {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    EXPECT_TRUE(boundary && EscapeBoundary::leave(boundary));
    run();
    pump(1300);
    EXPECT_TRUE(settle(Repo::flush())->succeeded());
    EXPECT_TRUE(settle(KV::flush())->succeeded());
    window.reset();
    Repo::resetForTests();
    KV::resetForTests();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    startRepo();
    makeShell();
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "sketchpad", ""}, AppThemeKey::standardLight)));
    pump(600);
    return sketchpad();
  }
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(OverviewJourneyTest, PagesAddedBookmarkedMovedAndPickedInTheOverviewAreThereAfterAReopen) {
  const QString id = newSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* screen = sketchpad();
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_EQ(screen->pageCount(), 1);
  drawLine(0, 0.3);
  pump(800);
  ASSERT_EQ(qen::sketchStrokes(id, 0).size(), 1);

  // The pages chip opens the overview in place of the pages.
  BarChipButton* chip = screen->bottomBar()->pagesChip();
  EXPECT_EQ(chip->toolTip(), "Pages overview");
  click(chip);
  ASSERT_TRUE(screen->overview());
  EXPECT_TRUE(chip->isActive());
  EXPECT_FALSE(screen->pageView()->isVisible());
  ASSERT_TRUE(pageCell(0));
  pump(300);
  EXPECT_TRUE(pageCell(0)->thumb()->hasInk()) << "the thumbnail shows the line drawn";

  // Two pages from the add tile; each reload builds the cells again.
  for (int n = 2; n <= 3; ++n) {
    click(screen->overview()->findChild<OverviewAddTile*>(QStringLiteral("overview-add")));
    pump(300);
    EXPECT_EQ(screen->pageCount(), n);
  }
  ASSERT_TRUE(pageCell(2));
  EXPECT_TRUE(screen->overview()->tabs()->labelOf(0).contains("3"));

  // The second page bookmarked from its menu, then held and carried onto the first.
  click(pageCell(1)->actionsButton());
  press("Bookmark page");
  pump(300);
  ASSERT_TRUE(pageCell(1));
  EXPECT_TRUE(pageCell(1)->ribbon()) << "the ribbon shows on the bookmarked page";
  EXPECT_TRUE(screen->overview()->tabs()->labelOf(1).contains("1"));
  auto mouse = window->mouse();
  const QPointF from = boxOf(1), to = boxOf(0);
  mouse.down(from);
  pump(600);
  for (int i = 1; i <= 10; ++i) {
    mouse.moveTo(from + (to - from) * (i / 10.0));
    pump(16);
  }
  pump(300);
  mouse.up();
  pump(400);
  ASSERT_TRUE(pageCell(0));
  EXPECT_TRUE(pageCell(0)->fields().settings.bookmarked) << "the bookmarked page went first";
  EXPECT_FALSE(pageCell(1)->fields().settings.bookmarked);
  EXPECT_FALSE(screen->overview()->selection().selecting()) << "a carried page selects nothing";

  // Esc closes the overview onto the pages; the chip opens it again, and a click on the third page
  // shows that page.
  window->key(Qt::Key_Escape);
  pump(100);
  EXPECT_FALSE(screen->overviewOpen());
  EXPECT_TRUE(screen->pageView()->isVisible());
  click(chip);
  ASSERT_TRUE(screen->overview());
  window->click(boxOf(2));
  pump(300);
  EXPECT_FALSE(screen->overviewOpen());
  EXPECT_EQ(screen->activePage(), 2);
  EXPECT_EQ(screen->pageView()->currentPage(), 2);

  SketchpadScreen* again = reopenFromDisk(id);
  ASSERT_TRUE(again && again->isLoaded());
  EXPECT_EQ(again->pageCount(), 3);
  EXPECT_TRUE(pageOnDisk(id, 0).bookmarked);
  EXPECT_FALSE(pageOnDisk(id, 1).bookmarked);
  EXPECT_FALSE(pageOnDisk(id, 2).bookmarked);
  EXPECT_EQ(qen::sketchStrokes(id, 1).size(), 1) << "the drawn page went second";
  EXPECT_EQ(again->pageView()->currentPage(), 2) << "it opens on the page picked last";
}

}  // namespace
