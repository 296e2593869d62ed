#include "screens/deadline_dialog/deadline_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "kit/header_icons.h"

namespace {

QPainterPath pathOf(DeadlineIcon icon) {
  QPainterPath p;
  switch (icon) {
    case DeadlineIcon::sun:
      p.addEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.moveTo(12 + 7 * std::cos(a), 12 + 7 * std::sin(a));
        p.lineTo(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
      }
      break;
    case DeadlineIcon::clock:
    case DeadlineIcon::addTime:
      p.addEllipse(QPointF(12, 12), 9, 9);
      p.moveTo(12, 7);
      p.lineTo(12, 12);
      p.lineTo(15, 14);
      if (icon == DeadlineIcon::addTime) {
        p.moveTo(19, 16);
        p.lineTo(19, 22);
        p.moveTo(16, 19);
        p.lineTo(22, 19);
      }
      break;
    case DeadlineIcon::repeat:
      p.moveTo(17, 2);
      p.lineTo(21, 6);
      p.lineTo(17, 10);
      p.moveTo(3, 11);
      p.lineTo(3, 9);
      p.quadTo(3, 6, 7, 6);
      p.lineTo(21, 6);
      p.moveTo(7, 22);
      p.lineTo(3, 18);
      p.lineTo(7, 14);
      p.moveTo(21, 13);
      p.lineTo(21, 15);
      p.quadTo(21, 18, 17, 18);
      p.lineTo(3, 18);
      break;
    case DeadlineIcon::bell:
      p.moveTo(6, 8);
      p.cubicTo(6, 4.5, 9, 2.5, 12, 2.5);
      p.cubicTo(15, 2.5, 18, 4.5, 18, 8);
      p.cubicTo(18, 15, 21, 17, 21, 17);
      p.lineTo(3, 17);
      p.cubicTo(3, 17, 6, 15, 6, 8);
      p.moveTo(10.3, 21);
      p.quadTo(12, 22.5, 13.7, 21);
      break;
    case DeadlineIcon::plus:
      p.moveTo(12, 5);
      p.lineTo(12, 19);
      p.moveTo(5, 12);
      p.lineTo(19, 12);
      break;
    case DeadlineIcon::globe:
      p.addEllipse(QPointF(12, 12), 10, 10);
      p.addEllipse(QPointF(12, 12), 4, 10);
      p.moveTo(2, 12);
      p.lineTo(22, 12);
      break;
    case DeadlineIcon::calendar:
    case DeadlineIcon::busy:
      p.addRoundedRect(QRectF(3, 4, 18, 18), 2, 2);
      p.moveTo(16, 2);
      p.lineTo(16, 6);
      p.moveTo(8, 2);
      p.lineTo(8, 6);
      p.moveTo(3, 10);
      p.lineTo(21, 10);
      if (icon == DeadlineIcon::busy) {
        p.moveTo(10, 14);
        p.lineTo(14, 18);
        p.moveTo(14, 14);
        p.lineTo(10, 18);
      }
      break;
    case DeadlineIcon::cake:
      p.addRoundedRect(QRectF(4, 11, 16, 10), 2, 2);
      p.moveTo(4, 16);
      p.quadTo(8, 14, 12, 16);
      p.quadTo(16, 18, 20, 16);
      p.moveTo(12, 11);
      p.lineTo(12, 7);
      p.moveTo(12, 4);
      p.lineTo(12, 4.5);
      p.moveTo(2, 21);
      p.lineTo(22, 21);
      break;
    case DeadlineIcon::person:
      // An outlined head and shoulders.
      p.addEllipse(QPointF(12, 8), 4, 4);
      p.moveTo(4, 21);
      p.cubicTo(4, 16.5, 7.6, 14, 12, 14);
      p.cubicTo(16.4, 14, 20, 16.5, 20, 21);
      break;
    case DeadlineIcon::place:
    case DeadlineIcon::close:
      break;
  }
  return p;
}

}  // namespace

namespace deadline_icons {

void paint(QPainter& painter, DeadlineIcon icon, const QRectF& box, const QColor& color) {
  if (icon == DeadlineIcon::place || icon == DeadlineIcon::close) {
    header_icons::paint(painter, icon == DeadlineIcon::place ? HeaderIcon::place : HeaderIcon::close, box,
                        color);
    return;
  }
  const double scale = std::min(box.width(), box.height()) / 24.0;
  const QPointF origin(box.center().x() - 12 * scale, box.center().y() - 12 * scale);
  header_icons::strokeOnGrid(painter, pathOf(icon), origin, scale, color);
}

}  // namespace deadline_icons
