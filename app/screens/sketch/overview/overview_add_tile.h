#pragma once
// The last cell of the page overview: a faint A4 tile with a plus that adds a
// page at the end.
#include <functional>

#include "ui/pressable.h"

class OverviewAddTile : public ui::Pressable {
 public:
  static constexpr double kA4 = 794.0 / 1123.0;  // width over height
  explicit OverviewAddTile(std::function<void()> onTap, QWidget* parent = nullptr);
  QRectF tileBox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
