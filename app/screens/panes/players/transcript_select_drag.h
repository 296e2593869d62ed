#pragma once
// A selection dragged over the transcript's sentences: each move extends it
// to the sentence under the pointer, and held near the body's top or bottom
// the body scrolls, faster closer to its edge, extending it as it goes.
#include <QtCore/QPointF>
#include <functional>
#include <optional>

#include "base/clock.h"

namespace ui {
class ScrollView;
}

class TranscriptSelectDrag {
 public:
  // Dragging this close to the body's top or bottom scrolls it.
  static constexpr double kEdgeZone = 56;
  static constexpr double kEdgeStep = 14;
  static constexpr qint64 kEdgeTickMs = 16;

  // segAt: the sentence under a global point; extendTo: the selection reaches that sentence.
  TranscriptSelectDrag(ui::ScrollView* body, std::function<int(QPointF global)> segAt,
                       std::function<void(int sentence)> extendTo);
  TranscriptSelectDrag(const TranscriptSelectDrag&) = delete;
  TranscriptSelectDrag& operator=(const TranscriptSelectDrag&) = delete;
  ~TranscriptSelectDrag();

  void dragTo(QPointF global);
  void end();

 private:
  void edgeScroll();

  ui::ScrollView* body_;
  std::function<int(QPointF)> segAt_;
  std::function<void(int)> extendTo_;
  std::optional<QPointF> dragPoint_;
  Timer edgeTimer_;
};
