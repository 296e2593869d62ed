#pragma once
// The audio editor's zoomable waveform, 170 px high: a time ruler, the peak
// bars of the level that fits the zoom, the selection with its handles, the
// joins between kept parts and the playhead. It holds no editing state: the
// editor passes everything in and hears the gestures through the callbacks.
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "screens/audio_editor/waveform_gesture.h"
#include "screens/audio_editor/waveform_scale.h"

class QPainter;

namespace ui {
class GestureDetector;
struct PointerEvent;
}  // namespace ui

struct WaveformInputs {
  std::shared_ptr<const waveform_scale::Pyramid> pyramid;
  double maxPeak = 1;
  double secondsPerPeak = 0.01;
  WaveformWindow window;
  double playhead = 0;
  std::shared_ptr<const std::vector<double>> joins;

  // Equal for painting: the pyramid and the joins by identity.
  bool samePicture(const WaveformInputs& other) const;
};

class WaveformView : public QWidget {
 public:
  static constexpr int kHeight = 170;
  static constexpr int kRulerHeight = 20;

  explicit WaveformView(QWidget* parent = nullptr);
  ~WaveformView() override;

  // Repaints only when what it shows changed.
  void setInputs(WaveformInputs inputs);
  const WaveformInputs& inputs() const { return inputs_; }
  // Pointer tracking of one gesture; its callbacks are the view's.
  WaveformGesture& gesture() { return gesture_; }
  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Bars;

  void onPointer(const ui::PointerEvent& event);
  double x(double time) const;
  // The bars of the picture in view, drawn again only when more than the playhead changed.
  const Bars& bars(const QRectF& area);
  void drawBars(QPainter& painter, const Bars& bars) const;

  WaveformInputs inputs_;
  WaveformGesture gesture_;
  ui::GestureDetector* detector_ = nullptr;
  std::unique_ptr<Bars> bars_;
};
