/*
 * Holds the copied content as static state, shifted so that its corner is at (0, 0), and hands out
 * shifted copies for pasting. Both copy methods drop the other kind and set size_ before they
 * notify, so listeners see finished content. placeAt() and boxAt() take their corner from
 * origin(), which relies on that size. The held content stays as it is, so it can be pasted
 * repeatedly.
 */
#include "screens/sketch/canvas/ink_clipboard.h"

#include <algorithm>

#include "base/service_resets.h"
#include "repo/repo_docs.h"

Notifier& InkClipboard::revision() {
  static Notifier notifier;
  return notifier;
}

void InkClipboard::copy(const QList<InkStroke>& strokes, const QRectF& bounds) {
  box_.reset();
  strokes_.clear();
  for (InkStroke stroke : strokes) {
    for (QPointF& p : stroke.pts) p -= bounds.topLeft();
    stroke.rec.reset();
    stroke.rt.reset();
    strokes_.append(std::move(stroke));
  }
  size_ = bounds.size();
  revision().notify();
}

void InkClipboard::copyBox(const PageTextBox& box) {
  PageTextBox held = box;
  held.x = 0;
  held.y = 0;
  box_ = std::move(held);
  strokes_.clear();
  size_ = QSizeF(box.w, box.h);
  revision().notify();
}

bool InkClipboard::hasContent() { return !strokes_.isEmpty() || box_.has_value(); }

// Content 0.4 wide pasted at x = 0.9 would start at 0.7; the limit 1 - 0.4 = 0.6 keeps its right
// edge on the page.
QPointF InkClipboard::origin(QPointF p, double pageHeight) {
  const double w = size_.width(), v = size_.height();
  const double m = std::clamp(1 - w, 0.0, 1.0);
  const double n = std::clamp(pageHeight - v, 0.0, std::max(pageHeight, 0.0));
  return {std::clamp(p.x() - w / 2, 0.0, m), std::clamp(p.y() - v / 2, 0.0, n)};
}

QList<InkStroke> InkClipboard::placeAt(QPointF p, double pageHeight) {
  const QPointF o = origin(p, pageHeight);
  QList<InkStroke> placed = strokes_;
  for (InkStroke& stroke : placed)
    for (QPointF& point : stroke.pts) point += o;
  return placed;
}

PageTextBox InkClipboard::boxAt(QPointF p, double pageHeight) {
  const QPointF o = origin(p, pageHeight);
  PageTextBox box;
  box.id = PageTextBox::kIdPrefix + repo::newId();
  box.x = o.x();
  box.y = o.y();
  if (box_) {
    box.w = box_->w;
    box.h = box_->h;
    box.md = box_->md;
  }
  return box;
}

void InkClipboard::reset() {
  strokes_.clear();
  box_.reset();
  size_ = {};
}

namespace {
[[maybe_unused]] const bool joinedInkClipboardResets =
    ServiceResets::join("InkClipboard", &InkClipboard::reset);
}  // namespace
