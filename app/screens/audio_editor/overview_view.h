#pragma once
// A 28 px strip of the whole edit under the waveform, the visible window
// marked; a press or a sideways drag there centres the window on that time.
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class GestureDetector;
struct PointerEvent;
}  // namespace ui

struct OverviewInputs {
  std::shared_ptr<const std::vector<float>> peaks;  // level 0 of the edit
  double maxPeak = 1;
  double total = 0;
  double viewStart = 0;
  double viewSpan = 0;
};

class OverviewView : public QWidget {
 public:
  static constexpr int kHeight = 28;

  explicit OverviewView(QWidget* parent = nullptr);
  ~OverviewView() override;

  // Repaints when the peaks (by identity) or the window changed.
  void setInputs(OverviewInputs inputs);
  std::function<void(double start)> onScroll;
  // The largest peak under the 2 px column at x of a strip width wide.
  static float columnPeak(const std::vector<float>& peaks, double x, double width);
  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onPointer(const ui::PointerEvent& event);

  OverviewInputs inputs_;
  ui::GestureDetector* detector_ = nullptr;
};
