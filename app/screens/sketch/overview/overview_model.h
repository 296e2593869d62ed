#pragma once
// What the page overview decides without widgets: the multi-selection of
// pages and what its bar offers, the bookmarked pages, what a drop in the
// pages grid does, the grid's cells and where it first scrolls to.
#include <QtCore/QList>
#include <QtCore/QMarginsF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <optional>
#include <utility>
#include <vector>

#include "sketch_model/sketch_model.h"

// The pages chosen in multi-select mode. Mode and selection are apart: removing the last page keeps
// the mode on with nothing selected.
class OverviewSelection {
 public:
  bool selecting() const { return selecting_; }
  const QSet<int>& selected() const { return selected_; }
  bool isSelected(int page) const { return selected_.contains(page); }
  int count() const { return int(selected_.size()); }

  // Turns the mode on and adds the page, or removes it when it was selected.
  void toggle(int page);
  void end();
  // The selected pages ascending, after the mode ended; none (and nothing ended) with no selection.
  std::optional<QList<int>> club();
  // "Select all" or, with every page selected, "Clear selection"; the mode stays on.
  void selectAllOrClear(int pageCount);
  bool allSelected(int pageCount) const { return count() == pageCount; }
  // A new page count empties the selection; pages past the count go in any case.
  void onPages(int previousCount, int pageCount);

 private:
  bool selecting_ = false;
  QSet<int> selected_;
};

namespace overview_model {

inline constexpr double kCellWidth = 150;
inline constexpr double kGap = 12;
inline constexpr double kCellHeight = 200;
inline constexpr double kRowGap = 10;
inline const QMarginsF kInsets{20, 20, 20, 40};

// The pages below the count whose settings carry the bookmark flag, in page order.
QList<int> bookmarkedPages(int pageCount, const QList<PageSettings>& pages);
bool isBookmarked(int page, const QList<PageSettings>& pages);
// The settings of a page, or default settings past the list.
PageSettings settingsOf(int page, const QList<PageSettings>& pages);
// Every selected page is bookmarked (and there is one at least).
bool allBookmarked(const QSet<int>& selected, const QList<PageSettings>& pages);

int columnsFor(double width);
// The scroll offset that puts the current page's row just below the top edge.
double firstScrollOffset(double width, int currentPage, double maxOffset);

// What the end of a drag in the pages grid does.
struct DropOutcome {
  std::optional<std::pair<int, int>> move;  // from, to
  bool selectsHeld = false;                 // held and let go in place: the hold selects the page
};
DropOutcome dropOutcome(int from, int to, int pageCount, bool readOnly, bool moved);

// One action of the selection bar.
struct BarAction {
  QString label;
  char16_t glyph;
  bool enabled;
};
enum class BarActionId { selectAll, bookmark, duplicate, remove };
std::vector<BarAction> barActions(const OverviewSelection& selection, int pageCount,
                                  const QList<PageSettings>& pages);

// One item of a page's actions menu.
struct MenuItem {
  QString id;
  QString label;
  char16_t glyph = 0;
  bool destructive = false;
};
std::vector<MenuItem> pageMenu(bool canSelect, bool canBookmark, bool bookmarked);

}  // namespace overview_model
