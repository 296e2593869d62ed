#pragma once
// The gold bar that stands in for a screen's header while items are selected: a cancel button, the number
// selected and one round button per action, fitted to the width the bar gets.
#include <QtCore/QString>
#include <functional>
#include <vector>

#include "kit/tile_buttons.h"
#include "ui/view.h"

// One button of the selection action bar; no handler shows it disabled.
struct TileAction {
  char16_t icon;
  QString label;
  std::function<void()> onPressed;
};

class TileActionBar : public ui::View {
 public:
  TileActionBar(std::vector<TileAction> actions, int count, std::function<void()> onCancel,
                QWidget* parent = nullptr, const QString& cancelLabel = QStringLiteral("Cancel"));
  QSize sizeHint() const override { return {320, 44}; }
  int count() const { return count_; }
  void setCount(int count);
  // The buttons in the order of the actions, and the cancel button.
  const std::vector<TileIconButton*>& buttons() const { return buttons_; }
  TileIconButton* cancelButton() const { return cancel_; }
  TileIconButton* button(const QString& label) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TileAction> actions_;
  int count_;
  TileIconButton* cancel_;
  std::vector<TileIconButton*> buttons_;
};

namespace doc_tile {

struct BarMetrics {
  double buttonSize = 44;
  double gap = 0;
  bool operator==(const BarMetrics&) const = default;
};

// Button size and gap for n actions in a bar of the given width: the gaps
// give way first, then the buttons, never below 32 px.
BarMetrics actionBarMetrics(int n, double width);

}  // namespace doc_tile
