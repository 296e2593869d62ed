// The page overview of a sketchpad made from the home, through the real
// window: a line drawn and seen on its thumbnail in the overview opened from
// the bar's pages chip, pages added from its add tile, a
// page bookmarked from its menu and carried to the front, a page picked and
// shown by the sketchpad, and all of it there after the repository is opened
// again from disk.
#include <QtTest/QTest>

#include "bridge/qen.h"
#include "kit/glass_buttons.h"
#include "kit/page_card.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/overview/overview.h"
#include "screens/sketch/overview/overview_add_tile.h"
#include "screens/sketch/overview/overview_grid.h"
#include "screens/sketch/overview/overview_thumb_cell.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_journey_fixture.h"

namespace {

class OverviewJourneyTest : public SketchJourneyTest {
 protected:
  OverviewThumbCell* pageCell(int page) const {
    OverviewGrid* grid = screen()->overview();
    return grid ? grid->cell(QStringLiteral("thumb"), page) : nullptr;
  }
  QPointF boxOf(int page) const {
    OverviewThumbCell* c = pageCell(page);
    return QPointF(c->mapTo(window->widget(), c->pageBox().center().toPoint()));
  }
};

TEST_F(OverviewJourneyTest, PagesAddedBookmarkedMovedAndPickedInTheOverviewAreThereAfterAReopen) {
  const QString id = createSketchpad();
  ASSERT_FALSE(id.isEmpty());
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_EQ(pad->pageCount(), 1);
  drawAcross(0, 0.3);
  pump(800);
  ASSERT_EQ(qen::sketchStrokes(id, 0).size(), 1);

  // The pages chip opens the overview in place of the pages.
  BarChipButton* chip = pad->docks().bottomBar()->pagesChip();
  EXPECT_EQ(chip->toolTip(), "Pages overview");
  click(chip);
  ASSERT_TRUE(pad->overview());
  EXPECT_TRUE(chip->isActive());
  EXPECT_FALSE(pad->pageView()->isVisible());
  ASSERT_TRUE(pageCell(0));
  pump(300);
  EXPECT_TRUE(pageCell(0)->thumb()->hasInk()) << "the thumbnail shows the line drawn";

  // Two pages from the add tile; each reload builds the cells again.
  for (int n = 2; n <= 3; ++n) {
    click(pad->overview()->findChild<OverviewAddTile*>(QStringLiteral("overview-add")));
    pump(300);
    EXPECT_EQ(pad->pageCount(), n);
  }
  ASSERT_TRUE(pageCell(2));
  EXPECT_TRUE(pad->overview()->tabs()->labelOf(0).contains("3"));

  // The second page bookmarked from its menu, then held and carried onto the first.
  click(pageCell(1)->actionsButton());
  press("Bookmark page");
  pump(300);
  ASSERT_TRUE(pageCell(1));
  EXPECT_TRUE(pageCell(1)->ribbon()) << "the ribbon shows on the bookmarked page";
  EXPECT_TRUE(pad->overview()->tabs()->labelOf(1).contains("1"));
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
  EXPECT_FALSE(pad->overview()->selection().selecting()) << "a carried page selects nothing";

  // Esc closes the overview onto the pages; the chip opens it again, and a click on the third page
  // shows that page.
  window->key(Qt::Key_Escape);
  pump(100);
  EXPECT_FALSE(pad->overviewOpen());
  EXPECT_TRUE(pad->pageView()->isVisible());
  click(chip);
  ASSERT_TRUE(pad->overview());
  window->click(boxOf(2));
  pump(300);
  EXPECT_FALSE(pad->overviewOpen());
  EXPECT_EQ(pad->activePage(), 2);
  EXPECT_EQ(pad->pageView()->currentPage(), 2);

  SketchpadScreen* again = reopen(id);
  ASSERT_TRUE(again && again->isLoaded());
  EXPECT_EQ(again->pageCount(), 3);
  EXPECT_TRUE(storedPage(id, 0).bookmarked);
  EXPECT_FALSE(storedPage(id, 1).bookmarked);
  EXPECT_FALSE(storedPage(id, 2).bookmarked);
  EXPECT_EQ(qen::sketchStrokes(id, 1).size(), 1) << "the drawn page went second";
  EXPECT_EQ(again->pageView()->currentPage(), 2) << "it opens on the page picked last";
}

}  // namespace
