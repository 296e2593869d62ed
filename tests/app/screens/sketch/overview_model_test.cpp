// The page overview's decisions without widgets: the multi-selection, what
// its bar offers, the end of a drag in the pages grid, the bookmarked pages
// and the first scroll.
#include "screens/sketch/overview/overview_model.h"

#include <gtest/gtest.h>

namespace {

// Checks the page overview's decisions as plain values: which pages are selected, what the bar and
// a page's menu offer, what the end of a drag does and where the grid first scrolls.
// OverviewSelection keeps state between calls, so its tests depend on the order of their steps,
// and the bar's test hands such a selection to barActions. The drop, grid and menu functions get
// their whole input as arguments and are checked by their results alone.
QList<PageSettings> pagesMarked(int count, const QList<int>& marked) {
  QList<PageSettings> pages(count);
  // Positions in marked must lie below count, as they index the list directly.
  for (int i : marked) pages[i].bookmarked = true;
  return pages;
}

// Folds the enabled state into the text, so a single list comparison covers the order, the wording
// and what can be used.
QStringList labelsOf(const std::vector<overview_model::BarAction>& actions) {
  QStringList out;
  for (const auto& a : actions) out << a.label + (a.enabled ? "" : " (off)");
  return out;
}

TEST(OverviewSelectionTest, ToggleKeepsTheModeOnWhenTheLastPageGoesAndClubHandsPagesAscending) {
  OverviewSelection s;
  s.toggle(5);
  s.toggle(1);
  s.toggle(3);
  EXPECT_TRUE(s.selecting());
  EXPECT_EQ(s.count(), 3);

  const std::optional<QList<int>> pages = s.club();
  ASSERT_TRUE(pages);
  EXPECT_EQ(*pages, (QList<int>{1, 3, 5}));
  EXPECT_FALSE(s.selecting()) << "the mode ends before the action runs";
  EXPECT_EQ(s.count(), 0);

  // The club above ended the mode, so the first toggle turns it on again and the second takes page
  // 2 back out.
  s.toggle(2);
  s.toggle(2);
  EXPECT_TRUE(s.selecting()) << "removing the only page keeps the mode";
  EXPECT_EQ(s.count(), 0);
  EXPECT_FALSE(s.club()) << "nothing to hand over";
  EXPECT_TRUE(s.selecting()) << "an empty club ends nothing";
}

TEST(OverviewSelectionTest, SelectAllClearsWhenAllAreSelectedAndANewPageCountEmptiesTheSelection) {
  OverviewSelection s;
  s.toggle(0);
  // One of four pages is selected, so this call completes the selection; the next one finds all
  // four in and clears them.
  s.selectAllOrClear(4);
  EXPECT_EQ(s.count(), 4);
  s.selectAllOrClear(4);
  EXPECT_EQ(s.count(), 0);
  EXPECT_TRUE(s.selecting());

  s.toggle(1);
  s.toggle(3);
  s.onPages(4, 4);
  EXPECT_EQ(s.count(), 2) << "the same count keeps the selection";
  // Pages 1 and 3 would still exist among five, yet the selection goes: a changed count alone
  // empties it.
  s.onPages(4, 5);
  EXPECT_EQ(s.count(), 0) << "a page added empties it";
  EXPECT_TRUE(s.selecting());
}

TEST(OverviewBarTest, ActionsFollowTheSelection) {
  const QList<PageSettings> pages = pagesMarked(3, {0, 2});
  struct Case {
    const char* why;
    QList<int> selected;
    QStringList labels;
  };
  // Pages 0 and 2 of three are bookmarked. The selection 0 and 1 holds an unmarked page, so the
  // bar offers to bookmark; 0 and 2 are both marked, so it offers removal. With three of three
  // selected, the delete entry is off and its label gives the reason.
  const Case cases[] = {
      {"nothing selected: only Select all",
       {},
       {"Select all", "Bookmark (off)", "Duplicate (off)", "Delete (off)"}},
      {"some, not all bookmarked", {0, 1}, {"Select all", "Bookmark", "Duplicate", "Delete"}},
      {"all selected bookmarked", {0, 2}, {"Select all", "Remove bookmarks", "Duplicate", "Delete"}},
      {"every page: the last page stays",
       {0, 1, 2},
       {"Clear selection", "Bookmark", "Duplicate", "A sketchpad keeps at least one page (off)"}},
  };
  for (const Case& c : cases) {
    OverviewSelection s;
    // Two toggles of page 0 switch the mode on and leave nothing selected, so the first case sees
    // an empty selection inside the mode.
    s.toggle(0);
    s.toggle(0);
    for (int page : c.selected) s.toggle(page);
    EXPECT_EQ(labelsOf(overview_model::barActions(s, 3, pages)), c.labels) << c.why;
  }
}

TEST(OverviewDropTest, TheEndOfADragMovesSelectsOrDoesNothing) {
  struct Case {
    const char* why;
    int from, to, count;
    bool readOnly, moved;
    std::optional<std::pair<int, int>> move;
    bool selects;
  };
  // Pages stand at 0 to count - 1 and the add tile at count. With four pages, 1 dropped on 4
  // becomes a move to 3, while 3 dropped on 4 would move onto itself and gives no move. When from
  // equals to, moved decides: false selects the page, true does nothing.
  const Case cases[] = {
      {"dropped elsewhere moves", 0, 2, 4, false, true, std::make_pair(0, 2), false},
      {"dropped on the add tile goes last", 1, 4, 4, false, true, std::make_pair(1, 3), false},
      {"the last page onto the add tile stays", 3, 4, 4, false, true, std::nullopt, false},
      {"held in place selects", 2, 2, 4, false, false, std::nullopt, true},
      {"dragged away and back selects nothing", 2, 2, 4, false, true, std::nullopt, false},
      {"the add tile is not a page", 4, 0, 4, false, true, std::nullopt, false},
      {"a view-only sketchpad changes nothing", 0, 2, 4, true, true, std::nullopt, false},
      {"nor does a hold in it select", 1, 1, 4, true, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const overview_model::DropOutcome out =
        overview_model::dropOutcome(c.from, c.to, c.count, c.readOnly, c.moved);
    EXPECT_EQ(out.move, c.move) << c.why;
    EXPECT_EQ(out.selectsHeld, c.selects) << c.why;
  }
}

TEST(OverviewGridMathsTest, BookmarksColumnsAndTheFirstScroll) {
  QList<PageSettings> pages = pagesMarked(4, {1, 3});
  // The count and the list may differ in length: a count of 3 leaves out marked page 3, and a
  // count of 6 asks about pages 4 and 5, which have no settings.
  EXPECT_EQ(overview_model::bookmarkedPages(3, pages), (QList<int>{1})) << "only pages below the count";
  EXPECT_EQ(overview_model::bookmarkedPages(6, pages), (QList<int>{1, 3})) << "pages past the list: unmarked";
  EXPECT_FALSE(overview_model::isBookmarked(7, pages));

  // Even a width below the 40 taken off in the next checks gives one column, never zero.
  EXPECT_EQ(overview_model::columnsFor(10), 1);
  // The results fit one column for each 162 begun beyond the first 40: 162 gives one, 163 gives
  // two, and 800 leaves 760, about 4.7 of them, so five.
  EXPECT_EQ(overview_model::columnsFor(40 + 162), 1);
  EXPECT_EQ(overview_model::columnsFor(40 + 163), 2) << "no column wider than 150";
  EXPECT_EQ(overview_model::columnsFor(800), 5);

  // 800 wide: five columns; page 12 is on row 2, at 2 × 210 + 20 − 24.
  EXPECT_DOUBLE_EQ(overview_model::firstScrollOffset(800, 12, 5000), 416);
  // Row 0 would come to 20 - 24 = -4 and is raised to 0.
  EXPECT_DOUBLE_EQ(overview_model::firstScrollOffset(800, 0, 5000), 0) << "the first row: not above the top";
  // Page 40 is on row 8, at 8 × 210 + 20 - 24 = 1676, which the limit cuts to 300.
  EXPECT_DOUBLE_EQ(overview_model::firstScrollOffset(800, 40, 300), 300) << "clamped to the largest offset";
}

// Across the three calls the first flag brings the select entry, the second the bookmark entry and
// the third its wording; adding, duplicating and deleting are offered in each.
TEST(OverviewMenuTest, ItemsFollowWhatThePageAllows) {
  auto ids = [](const std::vector<overview_model::MenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.id + ":" + i.label;
    return out;
  };
  EXPECT_EQ(ids(overview_model::pageMenu(true, true, true)),
            (QStringList{"sel:Select pages", "bm:Remove bookmark", "add:Add page after", "dup:Duplicate page",
                         "del:Delete page"}));
  EXPECT_EQ(ids(overview_model::pageMenu(false, true, false)),
            (QStringList{"bm:Bookmark page", "add:Add page after", "dup:Duplicate page", "del:Delete page"}));
  EXPECT_EQ(ids(overview_model::pageMenu(true, false, false)),
            (QStringList{"sel:Select pages", "add:Add page after", "dup:Duplicate page", "del:Delete page"}));
}

}  // namespace
