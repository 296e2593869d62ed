#pragma once
// The menu of one page in the overview: a card of rows, each an icon and a
// label, shown below the page actions button; "Delete page" in the theme's
// error colour.
#include <QtCore/QString>
#include <vector>

#include "screens/sketch/overview/overview_model.h"
#include "ui/popups.h"
#include "ui/pressable.h"

class OverviewMenuRow : public ui::Pressable {
 public:
  static constexpr int kHeight = 48;
  OverviewMenuRow(overview_model::MenuItem item, QWidget* parent = nullptr);
  const overview_model::MenuItem& item() const { return item_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  overview_model::MenuItem item_;
};

namespace overview_page_menu {

// Completes with the id of the row chosen, or invalid when dismissed.
ui::RouteFuture show(QWidget* anchor, const std::vector<overview_model::MenuItem>& items);

}  // namespace overview_page_menu
