/*
 * Drags one text box of a page at a time, and separately draws the outlines around boxes. begin
 * records the box's rectangle and the settings as JSON; dragBy writes each step straight into the
 * shared settings; end hands back the JSON from before and after for the caller to store.
 */
#include "screens/sketch/canvas/sketch_text_boxes.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

namespace {

constexpr double kMinWidth = 0.08;
constexpr double kMinHeight = 0.05;
constexpr QRgb kChromeBlue = 0xFF1E88E5;

}  // namespace

void PageTextBoxEditor::setEditable(bool editable) {
  editable_ = editable;
  if (editable) return;
  // id_ outlives a drag, so the mode tells whether the recorded rectangle belongs to a running
  // one; without that check an ended drag would be undone.
  if (PageTextBox* b = box(id_); b && mode_ != Mode::none) {
    b->x = x0_;
    b->y = y0_;
    b->w = w0_;
    b->h = h0_;
  }
  mode_ = Mode::none;
}

PageTextBox* PageTextBoxEditor::box(const QString& id) {
  for (PageTextBox& b : settings_.texts)
    if (b.id == id) return &b;
  return nullptr;
}

bool PageTextBoxEditor::begin(const QString& id, Mode mode, int corner) {
  PageTextBox* b = box(id);
  if (!editable_ || !b || mode_ != Mode::none || mode == Mode::none) return false;
  mode_ = mode;
  id_ = id;
  corner_ = corner;
  travel_ = {};
  x0_ = b->x, y0_ = b->y, w0_ = b->w, h0_ = b->h;
  before_ = settings_.toJson();
  return true;
}

void PageTextBoxEditor::dragBy(QPointF delta) {
  PageTextBox* b = box(id_);
  if (!editable_ || !b || mode_ == Mode::none) return;
  // Summed from the start, so overshoot must be retraced before a moved box follows again: with x
  // 0.5 and travel 0.6 it stops at 0.92 and stays there until the travel falls below 0.42.
  travel_ += delta;
  const double dx = travel_.x(), dy = travel_.y();
  const double lowest = std::max(0.0, settings_.aspect() - kMinHeight);
  if (mode_ == Mode::move) {
    b->x = std::clamp(x0_ + dx, kMinWidth - b->w, 1 - kMinWidth);
    b->y = std::clamp(y0_ + dy, 0.0, lowest);
    return;
  }
  const int c = corner_;
  const double left = c == 0 || c == 3 ? x0_ + dx : x0_;
  const double right = x0_ + w0_ + (c == 1 || c == 2 ? dx : 0);
  const double top = c == 0 || c == 1 ? y0_ + dy : y0_;
  const double bottom = y0_ + h0_ + (c == 2 || c == 3 ? dy : 0);
  // The opposite edge holds: with edges at 0.2 and 0.5, dragging the left one by 0.4 gives x 0.42
  // and width 0.08.
  b->x = std::min(left, right - kMinWidth);
  b->y = std::clamp(std::min(top, bottom - kMinHeight), 0.0, lowest);
  b->w = std::max(right - left, kMinWidth);
  // Measured from the clamped top, so a top pulled above the page leaves the bottom in place.
  b->h = std::max(bottom - b->y, kMinHeight);
}

std::optional<PageTextBoxEditor::Saved> PageTextBoxEditor::end() {
  if (mode_ == Mode::none) return std::nullopt;
  mode_ = Mode::none;
  return Saved{before_, settings_.toJson()};
}

namespace sketch_text_boxes {

void paintTextBoxChrome(QPainter& canvas, const QList<QRectF>& boxes, const std::optional<QRectF>& edited) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setBrush(Qt::NoBrush);
  QColor dashed = QColor::fromRgba(kChromeBlue);
  dashed.setAlphaF(0.55f);
  QPen pen(dashed, 1.2);
  pen.setDashPattern({6 / 1.2, 4 / 1.2});  // in pen widths
  pen.setCapStyle(Qt::FlatCap);
  for (const QRectF& box : boxes) {
    if (edited && box == *edited) continue;
    canvas.setPen(pen);
    QPainterPath outline(box.topLeft());  // clockwise from the top-left corner
    outline.lineTo(box.topRight());
    outline.lineTo(box.bottomRight());
    outline.lineTo(box.bottomLeft());
    outline.closeSubpath();
    canvas.drawPath(outline);
  }
  if (edited) {
    canvas.setPen(QPen(QColor::fromRgba(kChromeBlue), 2));
    canvas.drawRect(*edited);
  }
  canvas.restore();
}

}  // namespace sketch_text_boxes
