/*
 * Extends a selection to the sentence under the dragged pointer, with a timer from the first
 * dragTo until end that scrolls the body while the pointer is near its edge.
 */
#include "screens/panes/players/transcript_select_drag.h"

#include <algorithm>
#include <cmath>

#include "ui/scroll_view.h"

TranscriptSelectDrag::TranscriptSelectDrag(ui::ScrollView* body, std::function<int(QPointF global)> segAt,
                                           std::function<void(int sentence)> extendTo)
    : body_(body),
      segAt_(std::move(segAt)),
      extendTo_(std::move(extendTo)),
      edgeTimer_([this] { edgeScroll(); }) {}

TranscriptSelectDrag::~TranscriptSelectDrag() { edgeTimer_.stop(); }

void TranscriptSelectDrag::dragTo(QPointF global) {
  dragPoint_ = global;
  extendTo_(segAt_(global));
  if (!edgeTimer_.isActive()) edgeTimer_.startPeriodic(kEdgeTickMs);
}

void TranscriptSelectDrag::end() {
  edgeTimer_.stop();
  dragPoint_.reset();
}

void TranscriptSelectDrag::edgeScroll() {
  if (!dragPoint_ || !body_->isVisible()) return;
  const double y = body_->mapFromGlobal(*dragPoint_).y();
  const double h = body_->height();
  double delta = 0;
  // With the pointer 14 px below the top, the step is -14 × 42 / 56 = -10.5 px. Beyond the edge
  // the ratio exceeds 1, so the clamp below caps it at 14.
  if (y < kEdgeZone)
    delta = -kEdgeStep * (kEdgeZone - y) / kEdgeZone;
  else if (y > h - kEdgeZone)
    delta = kEdgeStep * (y - (h - kEdgeZone)) / kEdgeZone;
  if (delta == 0) return;
  delta = std::clamp(delta, -kEdgeStep, kEdgeStep);
  const ui::ScrollMetrics m = body_->metrics();
  const double target = std::clamp(m.pixels + delta, m.minExtent, m.maxExtent);
  if (std::abs(target - m.pixels) < 0.5) return;
  body_->jumpTo(target);
  // The text moved under a still pointer, so another sentence may lie there now.
  extendTo_(segAt_(*dragPoint_));
}
