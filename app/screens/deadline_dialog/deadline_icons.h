#pragma once
// The icons of the schedule dialog's rows: glyphs of the icon set, drawn into a square box.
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
