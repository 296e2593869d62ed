// The header bar of list pages: a back button when the navigator can go back,
// the title, and the actions on an island; with a search, a "Search" button
// that turns the title into the search field and the actions into "Close
// search", and an escape layer that closes the search first.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/page_search.h"
#include "theme/app_theme.h"
#include "ui/theme.h"
#include "ui/view.h"

class EscapeLayer;
namespace page_header {
class HeaderTitle;
}

namespace page_header {

// The pieces of document chrome the bar stands on, which live above the kit.
// The panes and home install theirs at start-up; until then the kit's plain
// forms stand in.
struct Neighbours {
  // The back button of document headers, or none when the navigator of `context` cannot go back.
  std::function<QWidget*(QWidget* context)> backButton;
  // A non-floating island holding header actions in order, spaced as header actions are.
  std::function<QWidget*(std::vector<QWidget*> actions)> actionIsland;
  // The split-pane button inside the split shell; none outside it.
  std::function<QWidget*(QWidget* context)> splitButton;
  // The rounded search field of `search`: it edits search.controller(), calls `onChanged` on
  // every change of its text and `onClear` from its clear action, and registers its editor
  // with search.setFocusTarget.
  std::function<QWidget*(PageSearch& search, std::function<void()> onChanged, std::function<void()> onClear)>
      searchField;
};

// The installed pieces; a member left empty falls back to the kit's plain form.
Neighbours& neighbours();
// The kit's plain forms, which neighbours() starts with.
Neighbours plainNeighbours();
// The plain forms again, as at a fresh start.
void resetForTests();

// The text style of header titles: 85 % of the brand mark's shown size, weight 500.
ui::TextStyle titleStyle(const ui::Theme& theme);

}  // namespace page_header

class PageHeaderBar : public ui::View {
 public:
  static constexpr int kHeight = 44;
  static constexpr int kEndGap = 4;  // after the actions

  // The bar owns `actions`. `search`, when given, belongs to the page and must outlive the bar.
  PageHeaderBar(QString title, std::vector<QWidget*> actions, PageSearch* search = nullptr,
                std::optional<AppThemeKey> themeKey = std::nullopt, QWidget* parent = nullptr);
  ~PageHeaderBar() override;

  static ui::TextStyle titleStyle(const ui::Theme& theme) { return page_header::titleStyle(theme); }

  QSize sizeHint() const override;
  bool searching() const;
  // Where the title (or the search field) starts: 12 while searching, else 16, or 8 after a back button.
  double titleSpacing() const;
  QRectF titleRect() const;
  // The title as drawn, cut with an ellipsis to its room.
  QString shownTitle() const;
  QWidget* backButton() const { return back_; }
  QWidget* searchField() const { return field_; }
  QWidget* actionIsland() const { return island_; }
  QWidget* closeSearchButton() const { return closeSearch_; }
  EscapeLayer* escapeLayer() const { return escape_; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void buildNeighbours();
  void searchChanged();

  QString title_;
  std::vector<QWidget*> actions_;
  PageSearch* search_;
  std::optional<AppThemeKey> themeKey_;
  page_header::HeaderTitle* titleView_;
  QWidget* background_ = nullptr;
  QWidget* back_ = nullptr;
  QWidget* searchButton_ = nullptr;
  QWidget* island_ = nullptr;
  QWidget* field_ = nullptr;
  QWidget* closeSearch_ = nullptr;
  EscapeLayer* escape_ = nullptr;
  bool built_ = false;
  bool shownSearching_ = false;
};
