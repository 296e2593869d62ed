/*
 * Holds the page multi-selection and the plain functions that turn the overview's state into
 * decisions: layout numbers, the meaning of a drop, and the contents of the selection bar and page
 * menu. The free functions keep no state, so results depend on their arguments alone. Page indices
 * are zero-based, and the selection must be told of a changed page count through onPages before
 * allSelected can be relied on, since that compares sizes and not indices.
 */
#include "screens/sketch/overview/overview_model.h"
#include "ui/icons.h"

#include <algorithm>
#include <cmath>

namespace {

// Glyphs of the icon font.
constexpr char16_t kSelectAllGlyph = icons::selectAll;
constexpr char16_t kBookmarkAddGlyph = icons::bookmarkAdd;
constexpr char16_t kBookmarkRemoveGlyph = icons::bookmarkRemove;
constexpr char16_t kDuplicateGlyph = icons::duplicate;
constexpr char16_t kDeleteGlyph = icons::remove;
constexpr char16_t kCheckCircleGlyph = icons::checkCircle;
constexpr char16_t kNoteAddGlyph = icons::noteAdd;

}  // namespace

void OverviewSelection::toggle(int page) {
  selecting_ = true;
  // QSet::remove reports whether the page was there, so a single lookup decides between removing
  // and adding it.
  if (!selected_.remove(page)) selected_.insert(page);
}

void OverviewSelection::end() {
  selecting_ = false;
  selected_.clear();
}

std::optional<QList<int>> OverviewSelection::club() {
  if (selected_.isEmpty()) return std::nullopt;
  // Copied out before end() empties the set, and sorted because a QSet has no defined order while
  // the page callbacks expect ascending indices.
  QList<int> pages(selected_.begin(), selected_.end());
  std::sort(pages.begin(), pages.end());
  end();
  return pages;
}

void OverviewSelection::selectAllOrClear(int pageCount) {
  selecting_ = true;
  if (allSelected(pageCount)) {
    selected_.clear();
    return;
  }
  for (int i = 0; i < pageCount; ++i) selected_.insert(i);
}

void OverviewSelection::onPages(int previousCount, int pageCount) {
  if (previousCount != pageCount) selected_.clear();
  // Matters when the count did not change but the set still holds an index at or past it. The mode
  // itself is left as it was.
  for (auto it = selected_.begin(); it != selected_.end();)
    it = *it >= pageCount ? selected_.erase(it) : std::next(it);
}

namespace overview_model {

bool isBookmarked(int page, const QList<PageSettings>& pages) {
  return page >= 0 && page < pages.size() && pages[page].bookmarked;
}

QList<int> bookmarkedPages(int pageCount, const QList<PageSettings>& pages) {
  QList<int> out;
  for (int i = 0; i < pageCount; ++i)
    if (isBookmarked(i, pages)) out << i;
  return out;
}

PageSettings settingsOf(int page, const QList<PageSettings>& pages) {
  return page >= 0 && page < pages.size() ? pages[page] : PageSettings();
}

bool allBookmarked(const QSet<int>& selected, const QList<PageSettings>& pages) {
  if (selected.isEmpty()) return false;
  return std::all_of(selected.begin(), selected.end(), [&](int page) { return isBookmarked(page, pages); });
}

int columnsFor(double width) {
  // The floor of 1 keeps a very narrow or unsized grid at one column.
  const double usable = std::max(width - kInsets.left() - kInsets.right(), 1.0);
  // Rounding up makes kCellWidth an upper limit, not a fixed width: at width 800, 760 usable over
  // 162 gives 4.7, so 5 columns of about 142 each.
  return std::clamp(int(std::ceil(usable / (kCellWidth + kGap))), 1, 1000);
}

double firstScrollOffset(double width, int currentPage, double maxOffset) {
  const int row = std::max(currentPage, 0) / columnsFor(width);
  // At width 800, page 12 is in row 2: 2 * 210 + 20 - 24 = 416, which leaves 24 above the row. Row
  // 0 gives -4 and is held at 0. The inner max keeps the clamp's upper bound from falling below
  // its lower one.
  return std::clamp(row * (kCellHeight + kRowGap) + kInsets.top() - 24, 0.0, std::max(maxOffset, 0.0));
}

DropOutcome dropOutcome(int from, int to, int pageCount, bool readOnly, bool moved) {
  DropOutcome out;
  if (readOnly || from < 0 || from >= pageCount) return out;
  if (from != to) {
    // A drop past the end counts as the last place: with 5 pages, 1 to 7 becomes 1 to 4, while 4
    // to 5 lands on itself and yields no move.
    const int target = std::clamp(to, 0, pageCount - 1);
    if (target != from) out.move = std::make_pair(from, target);
    return out;
  }
  out.selectsHeld = !moved;
  return out;
}

std::vector<BarAction> barActions(const OverviewSelection& selection, int pageCount,
                                  const QList<PageSettings>& pages) {
  const bool all = selection.allSelected(pageCount);
  const bool any = selection.count() > 0;
  const bool marked = allBookmarked(selection.selected(), pages);
  // The order follows BarActionId, so keep the two in step.
  return {
      {all ? QStringLiteral("Clear selection") : QStringLiteral("Select all"), kSelectAllGlyph, true},
      {marked ? QStringLiteral("Remove bookmarks") : QStringLiteral("Bookmark"),
       marked ? kBookmarkRemoveGlyph : kBookmarkAddGlyph, any},
      {QStringLiteral("Duplicate"), kDuplicateGlyph, any},
      {all ? QStringLiteral("A sketchpad keeps at least one page") : QStringLiteral("Delete"), kDeleteGlyph,
       any && !all},
  };
}

std::vector<MenuItem> pageMenu(bool canSelect, bool canBookmark, bool bookmarked) {
  // The ids are matched by OverviewThumbCell::choose; a new item needs a branch there too.
  std::vector<MenuItem> items;
  if (canSelect) items.push_back({QStringLiteral("sel"), QStringLiteral("Select pages"), kCheckCircleGlyph});
  if (canBookmark)
    items.push_back({QStringLiteral("bm"),
                     bookmarked ? QStringLiteral("Remove bookmark") : QStringLiteral("Bookmark page"),
                     bookmarked ? kBookmarkRemoveGlyph : kBookmarkAddGlyph});
  items.push_back({QStringLiteral("add"), QStringLiteral("Add page after"), kNoteAddGlyph});
  items.push_back({QStringLiteral("dup"), QStringLiteral("Duplicate page"), kDuplicateGlyph});
  items.push_back({QStringLiteral("del"), QStringLiteral("Delete page"), kDeleteGlyph, true});
  return items;
}

}  // namespace overview_model
