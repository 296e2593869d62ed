#include "screens/home/home_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "kit/header_icons.h"

namespace home_icons {

namespace {

void line(QPainterPath& p, double x1, double y1, double x2, double y2) {
  p.moveTo(x1, y1);
  p.lineTo(x2, y2);
}

void cloud(QPainterPath& p) {
  p.moveTo(17.5, 19);
  p.lineTo(7, 19);
  p.cubicTo(4, 19, 2, 17, 2, 14.5);
  p.cubicTo(2, 12, 4, 10, 6.5, 10);
  p.cubicTo(7.5, 6.5, 10, 5, 12.5, 5);
  p.cubicTo(16, 5, 18.5, 7.5, 18.5, 11);
  p.cubicTo(20.5, 11.3, 22, 13, 22, 15);
  p.cubicTo(22, 17.2, 20, 19, 17.5, 19);
}

QPainterPath pathOf(HomeIcon icon) {
  QPainterPath p;
  bool unfilled = false;
  switch (icon) {
    case HomeIcon::menu:
      line(p, 4, 6, 20, 6);
      line(p, 4, 12, 20, 12);
      line(p, 4, 18, 20, 18);
      break;
    case HomeIcon::sync:
      p.arcMoveTo(QRectF(4, 4, 16, 16), 20);
      p.arcTo(QRectF(4, 4, 16, 16), 20, 150);
      line(p, 4.5, 6, 4.5, 10.5);
      line(p, 4.5, 10.5, 9, 10.5);
      p.arcMoveTo(QRectF(4, 4, 16, 16), 200);
      p.arcTo(QRectF(4, 4, 16, 16), 200, 150);
      line(p, 19.5, 18, 19.5, 13.5);
      line(p, 19.5, 13.5, 15, 13.5);
      break;
    case HomeIcon::offMark:
      line(p, 5, 5, 19, 19);
      break;
    case HomeIcon::bell:
      p.moveTo(6, 16);
      p.lineTo(6, 10);
      p.cubicTo(6, 6.5, 8.7, 4, 12, 4);
      p.cubicTo(15.3, 4, 18, 6.5, 18, 10);
      p.lineTo(18, 16);
      p.lineTo(20, 18);
      p.lineTo(4, 18);
      p.closeSubpath();
      line(p, 10.3, 21, 13.7, 21);
      break;
    case HomeIcon::sort:
      line(p, 3, 6, 21, 6);
      line(p, 3, 12, 15, 12);
      line(p, 3, 18, 9, 18);
      break;
    case HomeIcon::person:
      p.addEllipse(QPointF(12, 8), 4, 4);
      p.moveTo(4, 21);
      p.cubicTo(4, 16, 8, 14, 12, 14);
      p.cubicTo(16, 14, 20, 16, 20, 21);
      break;
    case HomeIcon::addPerson:
      p.addEllipse(QPointF(9, 8), 4, 4);
      p.moveTo(2, 21);
      p.cubicTo(2, 16, 5.5, 14, 9, 14);
      p.cubicTo(12.5, 14, 16, 16, 16, 21);
      line(p, 19, 8, 19, 14);
      line(p, 16, 11, 22, 11);
      break;
    case HomeIcon::shield:
      p.moveTo(12, 22);
      p.cubicTo(7, 20, 4, 16, 4, 11);
      p.lineTo(4, 5);
      p.lineTo(12, 2);
      p.lineTo(20, 5);
      p.lineTo(20, 11);
      p.cubicTo(20, 16, 17, 20, 12, 22);
      p.closeSubpath();
      break;
    case HomeIcon::logOut:
      p.moveTo(9, 21);
      p.lineTo(5, 21);
      p.lineTo(5, 3);
      p.lineTo(9, 3);
      line(p, 16, 17, 21, 12);
      line(p, 21, 12, 16, 7);
      line(p, 21, 12, 9, 12);
      break;
    case HomeIcon::chevronDown:
      p.moveTo(6, 9);
      p.lineTo(12, 15);
      p.lineTo(18, 9);
      break;
    case HomeIcon::image:
      return header_icons::pathOf(HeaderIcon::image, &unfilled);
    case HomeIcon::eventBusy:
      p.addRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
      line(p, 3, 9, 21, 9);
      line(p, 8, 3, 8, 6);
      line(p, 16, 3, 16, 6);
      line(p, 9.5, 12, 14.5, 17);
      line(p, 14.5, 12, 9.5, 17);
      break;
    case HomeIcon::mailRead:
      p.moveTo(3, 10);
      p.lineTo(12, 4);
      p.lineTo(21, 10);
      p.lineTo(21, 20);
      p.lineTo(3, 20);
      p.closeSubpath();
      p.moveTo(3, 10);
      p.lineTo(12, 15);
      p.lineTo(21, 10);
      break;
    case HomeIcon::mailUnread:
      p.addRoundedRect(QRectF(3, 6, 15, 13), 1.5, 1.5);
      p.moveTo(3, 7);
      p.lineTo(10.5, 12.5);
      p.lineTo(18, 7);
      p.addEllipse(QPointF(19, 5), 2.5, 2.5);
      break;
    case HomeIcon::tune:
      line(p, 3, 6, 21, 6);
      line(p, 3, 12, 21, 12);
      line(p, 3, 18, 21, 18);
      p.addEllipse(QPointF(15, 6), 2, 2);
      p.addEllipse(QPointF(8, 12), 2, 2);
      p.addEllipse(QPointF(17, 18), 2, 2);
      break;
    case HomeIcon::eventNote:
      p.addRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
      line(p, 3, 9, 21, 9);
      line(p, 8, 3, 8, 6);
      line(p, 16, 3, 16, 6);
      line(p, 7, 13, 17, 13);
      line(p, 7, 17, 13, 17);
      break;
    case HomeIcon::clock:
      p.addEllipse(QPointF(12, 12), 10, 10);
      p.moveTo(12, 6);
      p.lineTo(12, 12);
      p.lineTo(16, 14);
      break;
    case HomeIcon::text:
      line(p, 4, 7, 4, 4);
      line(p, 4, 4, 20, 4);
      line(p, 20, 4, 20, 7);
      line(p, 12, 4, 12, 20);
      line(p, 9, 20, 15, 20);
      break;
    case HomeIcon::grid:
      p.addRoundedRect(QRectF(3, 3, 7, 7), 1, 1);
      p.addRoundedRect(QRectF(14, 3, 7, 7), 1, 1);
      p.addRoundedRect(QRectF(3, 14, 7, 7), 1, 1);
      p.addRoundedRect(QRectF(14, 14, 7, 7), 1, 1);
      break;
    case HomeIcon::trash:
      line(p, 3, 6, 21, 6);
      p.moveTo(19, 6);
      p.lineTo(18, 20);
      p.lineTo(6, 20);
      p.lineTo(5, 6);
      p.moveTo(8, 6);
      p.lineTo(8, 4);
      p.lineTo(16, 4);
      p.lineTo(16, 6);
      break;
    case HomeIcon::archive:
      p.addRoundedRect(QRectF(2, 3, 20, 5), 1, 1);
      p.moveTo(4, 8);
      p.lineTo(4, 20);
      p.lineTo(20, 20);
      p.lineTo(20, 8);
      line(p, 10, 12, 14, 12);
      break;
    case HomeIcon::cloud:
      cloud(p);
      break;
    case HomeIcon::pdf:
      p.moveTo(14, 2);
      p.lineTo(6, 2);
      p.lineTo(4, 4);
      p.lineTo(4, 20);
      p.lineTo(6, 22);
      p.lineTo(18, 22);
      p.lineTo(20, 20);
      p.lineTo(20, 8);
      p.closeSubpath();
      p.moveTo(14, 2);
      p.lineTo(14, 8);
      p.lineTo(20, 8);
      line(p, 8, 13, 16, 13);
      line(p, 8, 17, 16, 17);
      break;
    case HomeIcon::sparkle:
      p.moveTo(12, 3);
      p.cubicTo(12.8, 8, 14, 10.5, 19, 12);
      p.cubicTo(14, 13.5, 12.8, 16, 12, 21);
      p.cubicTo(11.2, 16, 10, 13.5, 5, 12);
      p.cubicTo(10, 10.5, 11.2, 8, 12, 3);
      break;
    case HomeIcon::people:
      p.addEllipse(QPointF(9, 7), 4, 4);
      p.moveTo(2, 21);
      p.cubicTo(2, 16, 5, 14, 9, 14);
      p.cubicTo(13, 14, 16, 16, 16, 21);
      p.moveTo(16, 3.2);
      p.cubicTo(18, 3.8, 19, 5.3, 19, 7);
      p.cubicTo(19, 8.7, 18, 10.2, 16, 10.8);
      p.moveTo(22, 21);
      p.cubicTo(22, 18, 20.5, 16, 18, 15);
      break;
    case HomeIcon::close:
      return header_icons::pathOf(HeaderIcon::close, &unfilled);
    case HomeIcon::info:
      p.addEllipse(QPointF(12, 12), 10, 10);
      line(p, 12, 16, 12, 12);
      line(p, 12, 8, 12.01, 8);
      break;
    case HomeIcon::plus:
      line(p, 12, 5, 12, 19);
      line(p, 5, 12, 19, 12);
      break;
    case HomeIcon::upload:
      cloud(p);
      line(p, 12, 21, 12, 12);
      line(p, 9, 15, 12, 12);
      line(p, 12, 12, 15, 15);
      break;
    case HomeIcon::rocket:
      // The body pointing up and right, its window, the fins and the flame.
      p.moveTo(20, 4);
      p.cubicTo(15, 4, 11, 7, 8.5, 12);
      p.lineTo(12, 15.5);
      p.cubicTo(17, 13, 20, 9, 20, 4);
      p.addEllipse(QPointF(15, 9), 1.4, 1.4);
      line(p, 8.5, 12, 5, 11);
      line(p, 5, 11, 7.5, 8.5);
      line(p, 12, 15.5, 13, 19);
      line(p, 13, 19, 15.5, 16.5);
      line(p, 7, 17, 4, 20);
      break;
    case HomeIcon::more:
      p.addEllipse(QPointF(12, 5), 0.8, 0.8);
      p.addEllipse(QPointF(12, 12), 0.8, 0.8);
      p.addEllipse(QPointF(12, 19), 0.8, 0.8);
      break;
  }
  return p;
}

}  // namespace

void paint(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& color) {
  header_icons::strokeOnGrid(painter, pathOf(icon), box.topLeft(), std::min(box.width(), box.height()) / 24.0,
                             color);
}

}  // namespace home_icons
