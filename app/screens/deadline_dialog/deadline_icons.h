#pragma once
// The line icons of the schedule dialog's rows, on the 24-unit grid of the
// Lucide set with 2 px round-capped strokes.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

enum class DeadlineIcon {
  sun,
  clock,
  addTime,
  repeat,
  bell,
  plus,
  globe,
  calendar,
  cake,
  place,
  close,
  busy,
  person
};

namespace deadline_icons {
void paint(QPainter& painter, DeadlineIcon icon, const QRectF& box, const QColor& color);
}  // namespace deadline_icons
