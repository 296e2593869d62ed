// The page overview's views in a real window over a real sketchpad: a cell's
// taps, holds, ring and menu, the add tile, and the grid with its tabs,
// bookmarks, multi-selection and bar, driven by real synthetic input.
#include <QtTest/QTest>

#include "kit/glass_buttons.h"
#include "kit/page_card.h"
#include "kit/tile_action_bar.h"
#include "page_overlays_fixture.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "screens/sketch/overview/overview.h"
#include "screens/sketch/overview/overview_add_tile.h"
#include "screens/sketch/overview/overview_grid.h"
#include "screens/sketch/overview/overview_page_menu.h"
#include "screens/sketch/overview/overview_thumb_cell.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

// Drives the overview's cells and grid with synthetic input and checks what they draw and which
// callbacks they run. The grid is handed its page count, bookmarks and revision through fields(),
// whose callbacks write a line into `calls` instead of changing the document, so a test sees an
// action as text and has to pass new fields itself to show its result. grid() places such a grid
// in the window, and click() and hold() act on it at window coordinates. After each input
// settleViews() lets animations and queued work finish; tests that look at a fade halfway step the
// clock themselves.
class OverviewViewsTest : public PageOverlayTest {
 protected:
  OverviewViewsTest() {
    // Brings the sketchpad to four pages, the count fields() names by default; a test that names
    // another count changes only what the grid is told.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  }
  void settleViews() {
    // Twelve frames of 16 ms are 192 ms, longer than the 140 ms selection circle and the 160 ms
    // header cross-fade, so both have ended when this returns.
    for (int i = 0; i < 12; ++i) {
      env.pump(16);
      run();
    }
  }
  QPointF centre(const QWidget* w) const { return QPointF(w->mapTo(window->widget(), w->rect().center())); }
  QPointF boxCentre(const OverviewThumbCell* c) const {
    return QPointF(c->mapTo(window->widget(), c->pageBox().center().toPoint()));
  }
  // The assertion leaves only this helper, so a null widget fails the test without being clicked,
  // and the test's next lines still run.
  void click(const QWidget* w) {
    ASSERT_TRUE(w);
    window->click(centre(w));
    settleViews();
  }
  // Presses and releases at one point with 600 ms between, so the press counts as a hold and not
  // as a tap or a drag. The pointer never moves; a test that drags has to send its own moves.
  void hold(QPointF at) {
    auto mouse = window->mouse();
    mouse.down(at);
    env.pump(600);
    run();
    mouse.up();
    settleViews();
  }
  // A grid of four pages, bookmarks on the given ones, the calls it makes written down.
  OverviewGrid* grid(QList<int> marked = {}, bool readOnly = false, int current = 0) {
    OverviewGrid::Fields f = fields(marked, readOnly, current);
    auto* view = new OverviewGrid(std::move(f), content);
    view->setGeometry(0, 0, 520, 640);
    view->show();
    settleViews();
    return view;
  }
  // Every number in `marked` must be below `count`, since it indexes the page list directly.
  // Passing the same count and revision again stands for an update that leaves the pages alone; a
  // changed count or revision has effects of its own on the selection and the cells.
  OverviewGrid::Fields fields(QList<int> marked = {}, bool readOnly = false, int current = 0, int count = 4,
                              int revision = 1) {
    OverviewGrid::Fields f;
    f.docId = doc;
    f.pageCount = count;
    f.pages = QList<PageSettings>(count);
    for (int i : marked) f.pages[i].bookmarked = true;
    f.revision = revision;
    f.currentPage = current;
    f.readOnly = readOnly;
    f.onOpen = [this](int p) { calls << QStringLiteral("open %1").arg(p); };
    f.onDelete = [this](int p) { calls << QStringLiteral("delete %1").arg(p); };
    f.onAddAfter = [this](int p) { calls << QStringLiteral("add after %1").arg(p); };
    f.onDuplicate = [this](int p) { calls << QStringLiteral("duplicate %1").arg(p); };
    f.onMove = [this](int a, int b) { calls << QStringLiteral("move %1 %2").arg(a).arg(b); };
    // Left empty in a view-only sketchpad: the ribbon is then shown without reacting to the mouse.
    if (!readOnly) f.onToggleBookmark = [this](int p) { calls << QStringLiteral("bookmark %1").arg(p); };
    // Joins page numbers with commas, so pages 0 and 2 give "0,2". The callbacks below capture it
    // by copy because they outlive this call.
    auto list = [](const QList<int>& pages) {
      QStringList out;
      for (int p : pages) out << QString::number(p);
      return out.join(u',');
    };
    f.onDeletePages = [this, list](QList<int> p) { calls << "delete pages " + list(p); };
    f.onDuplicatePages = [this, list](QList<int> p) { calls << "duplicate pages " + list(p); };
    f.onBookmarkPages = [this, list](QList<int> p, bool on) {
      calls << "bookmark pages " + list(p) + (on ? " on" : " off");
    };
    return f;
  }
  QStringList barLabels(OverviewGrid* g) const {
    QStringList out;
    // A button's state is folded into its text, so one list comparison covers order, wording and
    // enabled state: a disabled Delete reads "Delete (off)".
    for (ui::Pressable* b : g->selectionBar()->buttons())
      out << b->toolTip() + (b->isEnabled() ? "" : " (off)");
    return out;
  }
  QStringList calls;
};

TEST_F(OverviewViewsTest, ACellOpensOnATapTogglesInMultiSelectAndRunsItsMenu) {
  QStringList got;
  OverviewThumbCell::Fields f;
  f.docId = doc;
  // Pages are numbered from zero inside and from one on screen: index 2 is labelled "3" below.
  f.index = 2;
  f.isCurrent = true;
  f.onOpen = [&] { got << "open"; };
  f.onToggleSelect = [&] { got << "select"; };
  f.onDelete = [&] { got << "delete"; };
  auto* cell = new OverviewThumbCell(f, content);
  cell->setGeometry(20, 20, 150, 200);
  cell->show();
  settleViews();

  EXPECT_EQ(cell->label(), "3");
  const QImage shot = cell->grab().toImage();
  const QRectF box = cell->pageBox();
  // Four pixels above the box's top edge, at its middle: the ring is drawn outside the page box.
  const QColor ring = shot.pixelColor(int(box.center().x()), int(box.top() - 4));
  EXPECT_EQ(ring.rgb(), ui::Theme::of(cell).colors.primary.rgb()) << "the current page is ringed";
  EXPECT_LT(box.width() / box.height(), 1) << "a portrait page box";
  ASSERT_TRUE(cell->actionsButton());
  EXPECT_EQ(cell->actionsButton()->toolTip(), "Page actions");
  // Its white glyph shows on the white page: over a shadow darker than the paper.
  int shadow = 0, glyph = 0;
  const QRect actions = cell->actionsButton()->geometry();
  for (int y = actions.top(); y <= actions.bottom(); ++y)
    for (int x = actions.left(); x <= actions.right(); ++x) {
      // The button's geometry is in logical pixels and the grabbed image in device pixels, hence
      // the factor.
      const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
      shadow += qGray(c.rgb()) < 160 ? 1 : 0;
      glyph += c.rgb() == QColor(Qt::white).rgb() ? 1 : 0;
    }
  EXPECT_GT(shadow, 10) << "the page actions glyph has a dark shadow";
  EXPECT_GT(glyph, 3);

  window->click(boxCentre(cell));
  settleViews();
  EXPECT_EQ(got, QStringList{"open"});

  // The menu offers what the cell was given, the delete row in the error colour, and runs the row chosen.
  click(cell->actionsButton());
  OverviewMenuRow* del = nullptr;
  QStringList items;
  // Searches the whole window, not the cell, because the menu's rows are not looked for among the
  // cell's own children. Hidden rows are skipped, so only the open menu is listed.
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<OverviewMenuRow*>(w); row && row->isVisible()) {
      items << row->item().label;
      EXPECT_EQ(row->height(), OverviewMenuRow::kHeight);
      if (row->item().id == u"del") del = row;
    }
  EXPECT_EQ(items, (QStringList{"Select pages", "Add page after", "Duplicate page", "Delete page"}))
      << "no bookmark item without a bookmark callback";
  ASSERT_TRUE(del);
  const QImage row = del->grab().toImage();
  const QColor error = ui::Theme::of(del).colors.error;
  bool redText = false;
  // Starts at column 40, so error-coloured pixels further left cannot satisfy the check on their
  // own.
  for (int x = 40; x < row.width() && !redText; ++x)
    for (int y = 0; y < row.height() && !redText; ++y) redText = row.pixelColor(x, y).rgb() == error.rgb();
  EXPECT_TRUE(redText) << "Delete page is written in the error colour";
  click(del);
  EXPECT_EQ(got, (QStringList{"open", "delete"}));

  // The callbacks stay as they were; only this flag changes, and the same tap on the page box now
  // runs onToggleSelect instead of onOpen.
  f.selecting = true;
  cell->setFields(f);
  settleViews();
  EXPECT_FALSE(cell->actionsButton()) << "no page actions in multi-select";
  window->click(boxCentre(cell));
  settleViews();
  EXPECT_EQ(got, (QStringList{"open", "delete", "select"}));

  // The selection circle fills over 140 ms.
  EXPECT_EQ(cell->checkShown(), 0);
  f.selected = true;
  cell->setFields(f);
  // 70 ms is half of the 140 ms fill, and the 100 ms after it bring the total to 170 ms, past its
  // end. settleViews() here would skip the halfway state.
  env.pump(70);
  EXPECT_GT(cell->checkShown(), 0);
  EXPECT_LT(cell->checkShown(), 1);
  env.pump(100);
  EXPECT_EQ(cell->checkShown(), 1);
}

TEST_F(OverviewViewsTest, TheAddTileAddsAfterTheLastPageAndIsNotThereWhileSelectingOrViewOnly) {
  OverviewGrid* g = grid();
  auto* add = g->findChild<OverviewAddTile*>(QStringLiteral("overview-add"));
  ASSERT_TRUE(add);
  click(add);
  EXPECT_EQ(calls, QStringList{"add after 3"});

  // Toggling a page while nothing is selected also turns multi-select on.
  g->_toggleSel(1);
  settleViews();
  EXPECT_FALSE(g->findChild<OverviewAddTile*>(QStringLiteral("overview-add")))
      << "no add tile in multi-select";

  OverviewGrid* viewOnly = grid({1}, true);
  // Both grids have the same place and size in `content`, so the view-only one must be on top to
  // receive the hold and the click.
  viewOnly->raise();
  settleViews();
  EXPECT_FALSE(viewOnly->findChild<OverviewAddTile*>(QStringLiteral("overview-add")));
  OverviewThumbCell* page = viewOnly->cell("thumb", 1);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->actionsButton());
  ASSERT_TRUE(page->ribbon());
  EXPECT_TRUE(page->ribbon()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the ribbon does not react";
  hold(boxCentre(page));
  EXPECT_FALSE(viewOnly->selection().selecting()) << "a hold selects nothing in a view-only sketchpad";
  window->click(boxCentre(viewOnly->cell("thumb", 2)));
  settleViews();
  // `calls` still holds "add after 3" from the first grid, so only the newest entry is compared.
  EXPECT_EQ(calls.last(), "open 2");
}

TEST_F(OverviewViewsTest, TabsCountPagesAndBookmarksAndTheBookmarksTabShowsOnlyBookmarkedPages) {
  OverviewGrid* g = grid();
  ASSERT_TRUE(g->tabs());
  EXPECT_TRUE(g->tabs()->labelOf(0).startsWith("Overview"));
  EXPECT_TRUE(g->tabs()->labelOf(0).contains("4"));
  EXPECT_TRUE(g->tabs()->labelOf(1).startsWith("Bookmarks"));
  EXPECT_TRUE(g->tabs()->labelOf(1).contains("0"));
  // Runs the tab bar's callback directly, without a click on the tab.
  g->tabs()->onSelect(1);
  settleViews();
  EXPECT_TRUE(g->showingBookmarks());
  EXPECT_TRUE(g->emptyBookmarks()->isVisible()) << "the empty text without bookmarks";
  EXPECT_FALSE(g->pagesGrid()->isVisible());

  g->setFields(fields({1, 3}));
  settleViews();
  EXPECT_TRUE(g->tabs()->labelOf(1).contains("2"));
  EXPECT_FALSE(g->emptyBookmarks()->isVisible());
  EXPECT_TRUE(g->bookmarksGrid()->isVisible());
  // Bookmark cells are looked up by page number, not by their position in the tab: the two
  // bookmarked pages are 1 and 3, and asking for 0 finds nothing.
  EXPECT_TRUE(g->cell("bm-thumb", 1));
  EXPECT_TRUE(g->cell("bm-thumb", 3));
  EXPECT_FALSE(g->cell("bm-thumb", 0));

  // A hold in the bookmarks grid selects; the ribbon's tap toggles the bookmark.
  hold(boxCentre(g->cell("bm-thumb", 3)));
  EXPECT_TRUE(g->selection().selecting());
  EXPECT_TRUE(g->selection().isSelected(3));
  // Ends the selection the hold began, so the ribbon is tapped outside multi-select.
  g->_endSelect();
  settleViews();
  click(g->cell("bm-thumb", 1)->ribbon());
  EXPECT_EQ(calls, QStringList{"bookmark 1"});
}

TEST_F(OverviewViewsTest, AHeldPageLetGoInPlaceSelectsItAndDraggedElsewhereMovesIt) {
  OverviewGrid* g = grid();
  hold(boxCentre(g->cell("thumb", 1)));
  EXPECT_TRUE(g->selection().selecting());
  EXPECT_TRUE(g->selection().isSelected(1));
  // Letting go after a hold neither opens the page nor reports a move.
  EXPECT_TRUE(calls.isEmpty());
  ASSERT_TRUE(g->selectionBar());
  EXPECT_FALSE(g->tabs()) << "the bar replaces the tabs";
  EXPECT_EQ(g->selectionBar()->count(), 1);

  window->key(Qt::Key_Escape);
  settleViews();
  EXPECT_FALSE(g->selection().selecting()) << "Esc ends multi-select";
  EXPECT_TRUE(g->tabs());

  // Held, then carried onto the fourth page: a move, and nothing selected.
  auto finger = window->finger(1);
  // Both ends are read before the finger goes down, so the path does not depend on how the grid
  // arranges its cells during the drag.
  const QPointF from = boxCentre(g->cell("thumb", 0));
  const QPointF to = boxCentre(g->cell("thumb", 3));
  finger.down(from);
  env.pump(600);
  run();
  for (int i = 1; i <= 10; ++i) {
    finger.moveTo(from + (to - from) * (i / 10.0));
    env.pump(16);
    run();
  }
  // The finger rests on the target for 300 ms before it lifts, giving the grid time to take the
  // new place.
  env.pump(300);
  run();
  finger.up();
  settleViews();
  EXPECT_EQ(calls, QStringList{"move 0 3"});
  EXPECT_FALSE(g->selection().selecting());
}

TEST_F(OverviewViewsTest, TheTabsAndTheSelectionBarCrossFadeIn160Ms) {
  OverviewGrid* g = grid();
  // A QPointer turns null when its widget is deleted, so the last check on it proves that the old
  // header is destroyed and not merely hidden.
  QPointer<QWidget> tabs(g->tabs());
  // Turns of the event loop without the clock: run() would let the fade finish.
  g->_toggleSel(1);
  settleTurn();
  ASSERT_TRUE(g->selectionBar());
  EXPECT_EQ(g->leavingHeader(), tabs.data()) << "the tabs fade out over the bar";
  env.pump(80);
  settleTurn();
  EXPECT_TRUE(tabs);
  // 80 ms was half of the fade; 100 more make 180 ms, past its 160.
  env.pump(100);
  settleTurn();
  EXPECT_FALSE(tabs) << "gone when the fade ends";
  EXPECT_FALSE(g->leavingHeader());
  g->_toggleSel(2);
  settleTurn();
  EXPECT_FALSE(g->leavingHeader()) << "a new count is no cross-fade";
}

TEST_F(OverviewViewsTest, TheBarSelectsAllRefusesToDeleteEveryPageAndHandsSortedPagesAfterEndingSelection) {
  OverviewGrid* g = grid({0, 2});
  // Pages 0, 2 and 3 end up selected. The first two are bookmarked and page 3 is not, and with
  // such a mixture the bar offers "Bookmark".
  g->_toggleSel(3);
  g->_toggleSel(0);
  g->_toggleSel(2);
  settleViews();
  EXPECT_EQ(g->selectionBar()->count(), 3);
  EXPECT_EQ(barLabels(g), (QStringList{"Select all", "Bookmark", "Duplicate", "Delete"}));

  click(g->selectionBar()->buttons()[0]);
  EXPECT_EQ(g->selection().count(), 4);
  EXPECT_EQ(barLabels(g), (QStringList{"Clear selection", "Bookmark", "Duplicate",
                                       "A sketchpad keeps at least one page (off)"}));
  // The first button has changed its meaning: with all four pages selected it clears the
  // selection.
  click(g->selectionBar()->buttons()[0]);
  EXPECT_EQ(g->selection().count(), 0);
  EXPECT_TRUE(g->selection().selecting()) << "clearing keeps multi-select on";
  EXPECT_EQ(barLabels(g), (QStringList{"Select all", "Bookmark (off)", "Duplicate (off)", "Delete (off)"}));

  // Selected by clicks on the boxes, in any order.
  for (int page : {2, 0, 1}) {
    window->click(boxCentre(g->cell("thumb", page)));
    settleViews();
  }
  EXPECT_EQ(g->selection().count(), 3);
  EXPECT_EQ(barLabels(g)[1], "Bookmark") << "page 1 is not bookmarked";
  bool ended = false;
  // Swaps in a delete callback that notes, at the moment it runs, whether multi-select is already
  // over. Page count and revision stay at 4 and 1.
  g->setFields([&] {
    OverviewGrid::Fields f = fields({0, 2});
    f.onDeletePages = [&, g](QList<int> pages) {
      ended = !g->selection().selecting();
      calls << QStringLiteral("delete %1").arg(pages.size())
            << QString::number(pages[0]) + QString::number(pages[1]) + QString::number(pages[2]);
    };
    return f;
  }());
  settleViews();
  EXPECT_EQ(g->selection().count(), 3) << "the same page count keeps the selection";
  click(g->selectionBar()->buttons()[3]);
  // The pages were clicked in the order 2, 0, 1, so "012" shows that the bar hands them over
  // sorted.
  EXPECT_EQ(calls, (QStringList{"delete 3", "012"}));
  EXPECT_TRUE(ended) << "multi-select ended before the action";
  EXPECT_TRUE(g->tabs());
}

TEST_F(OverviewViewsTest, ANewRevisionRebuildsEveryCellAndANewPageCountEmptiesTheSelection) {
  OverviewGrid* g = grid({}, false, 3);
  ASSERT_TRUE(g->cell("thumb", 0));
  EXPECT_EQ(g->cell("thumb", 0)->objectName(), "thumb-0-1");
  EXPECT_TRUE(g->cell("thumb", 3)->fields().isCurrent);
  g->_toggleSel(1);
  settleViews();
  // Taken once multi-select is on, so the comparison below covers a change of selection alone.
  // Equal pointers mean the cell was kept, not rebuilt with the same name.
  OverviewThumbCell* before = g->cell("thumb", 0);
  ASSERT_TRUE(before);
  g->_toggleSel(0);
  settleViews();
  EXPECT_EQ(g->cell("thumb", 0), before) << "a selection change keeps the cells and their pictures";
  EXPECT_TRUE(before->fields().selected);

  // Five pages at revision 2, where the grid had four at revision 1. The object name ends in the
  // revision, so page 0 goes from "thumb-0-1" to "thumb-0-2". Multi-select stays on, but the pages
  // chosen in it are dropped.
  g->setFields(fields({}, false, 3, 5, 2));
  settleViews();
  EXPECT_TRUE(g->cell("thumb", 4));
  EXPECT_EQ(g->cell("thumb", 0)->objectName(), "thumb-0-2");
  EXPECT_TRUE(g->selection().selecting());
  EXPECT_EQ(g->selection().count(), 0);
}

TEST_F(OverviewViewsTest, TheGridOpensScrolledToTheRowOfTheCurrentPage) {
  for (int i = 4; i < 30; ++i) EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  OverviewGrid::Fields f = fields({}, false, 25, 30);
  auto* g = new OverviewGrid(std::move(f), content);
  g->setGeometry(0, 0, 520, 640);
  g->show();
  settleViews();
  // 520 wide: three columns; page 25 is on row 8.
  EXPECT_DOUBLE_EQ(g->pagesGrid()->scrollView()->pixels(), 8 * 210 + 20 - 24);
  ASSERT_TRUE(g->cell("thumb", 25));
}

}  // namespace
