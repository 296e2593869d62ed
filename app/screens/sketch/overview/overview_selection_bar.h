#pragma once
// The bar of the page overview while pages are selected: a close button, the
// number of pages selected and the actions on them.
#include <functional>
#include <vector>

#include "screens/sketch/overview/overview_model.h"
#include "ui/view.h"

class BarChipButton;

class OverviewSelectionBar : public ui::View {
 public:
  static constexpr int kHeight = 44;
  struct Action {
    overview_model::BarAction look;
    std::function<void()> onPressed;
  };
  OverviewSelectionBar(std::vector<Action> actions, int count, std::function<void()> onClose,
                       QWidget* parent = nullptr);
  int count() const { return count_; }
  BarChipButton* closeButton() const { return close_; }
  const std::vector<BarChipButton*>& buttons() const { return buttons_; }
  QSize sizeHint() const override { return {320, kHeight}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  BarChipButton* close_ = nullptr;
  std::vector<BarChipButton*> buttons_;
};
