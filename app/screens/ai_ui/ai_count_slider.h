#pragma once
// A labelled slider of a whole number in steps, its value in a badge.
#include <QtCore/QString>
#include <functional>

#include "ui/view.h"

namespace ui {
class Slider;
}

class AiCountSlider : public ui::View {
 public:
  AiCountSlider(QString label, int value, int min, int max, int step, std::function<void(int)> onChanged,
                QWidget* parent = nullptr);
  int value() const { return value_; }
  void setValue(int value);
  int divisions() const { return divisions_; }
  ui::Slider* slider() const { return slider_; }
  // The whole number a slider position stands for, on the nearest division.
  int valueAt(double fraction) const;
  QSize sizeHint() const override { return {320, 64}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  int value_;
  int min_;
  int max_;
  int divisions_;
  std::function<void(int)> onChanged_;
  ui::Slider* slider_;
};
