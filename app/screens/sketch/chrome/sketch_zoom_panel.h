#pragma once
// The zoom panel: the zoom as a percentage, a slider from the least zoom to
// 300 %, "Fit" and the zoom lock. It keeps no state: the screen hands it the
// zoom after every change.
#include <functional>

#include "ui/pressable.h"
#include "ui/view.h"

class SketchPanelSlider;
namespace ui {
class Button;
}

class SketchZoomPanel : public ui::View {
 public:
  static constexpr int kWidth = 300;
  static constexpr double kSliderMax = 3;
  struct Actions {
    std::function<void(double)> onZoom;
    std::function<void()> onFit;
    std::function<void()> onToggleLock;
  };
  SketchZoomPanel(double zoom, double minZoom, bool locked, Actions actions, QWidget* parent = nullptr);
  void setValues(double zoom, double minZoom, bool locked);

  // "125%"; the true zoom, also beyond the slider's end.
  QString readout() const;
  SketchPanelSlider* slider() const { return slider_; }
  ui::Button* fitButton() const { return fit_; }
  ui::Pressable* lockButton() const { return lock_; }
  bool locked() const { return locked_; }
  QSize sizeHint() const override { return {kWidth, 56}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double zoom_;
  double minZoom_;
  bool locked_;
  Actions actions_;
  SketchPanelSlider* slider_ = nullptr;
  ui::Button* fit_ = nullptr;
  ui::Pressable* lock_ = nullptr;
};
