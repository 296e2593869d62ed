#include "kit/header_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace header_icons {

// Paths on the 24 x 24 grid of the icon set.
QPainterPath pathOf(HeaderIcon icon, bool* filled) {
  QPainterPath p;
  *filled = false;
  switch (icon) {
    case HeaderIcon::search:
      p.addEllipse(QPointF(11, 11), 7, 7);
      p.moveTo(21, 21);
      p.lineTo(16.2, 16.2);
      break;
    case HeaderIcon::close:
    case HeaderIcon::remove:
      p.moveTo(18, 6);
      p.lineTo(6, 18);
      p.moveTo(6, 6);
      p.lineTo(18, 18);
      break;
    case HeaderIcon::arrowUp:
      p.moveTo(12, 19);
      p.lineTo(12, 5);
      p.moveTo(5, 12);
      p.lineTo(12, 5);
      p.lineTo(19, 12);
      break;
    case HeaderIcon::arrowDown:
      p.moveTo(12, 5);
      p.lineTo(12, 19);
      p.moveTo(19, 12);
      p.lineTo(12, 19);
      p.lineTo(5, 12);
      break;
    case HeaderIcon::splitSideBySide:
      p.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.moveTo(12, 3);
      p.lineTo(12, 21);
      break;
    case HeaderIcon::splitTopBottom:
      p.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.moveTo(3, 12);
      p.lineTo(21, 12);
      break;
    case HeaderIcon::expand:
      p.moveTo(15, 3);
      p.lineTo(21, 3);
      p.lineTo(21, 9);
      p.moveTo(9, 21);
      p.lineTo(3, 21);
      p.lineTo(3, 15);
      p.moveTo(21, 3);
      p.lineTo(14, 10);
      p.moveTo(3, 21);
      p.lineTo(10, 14);
      break;
    case HeaderIcon::undo:
      p.moveTo(9, 14);
      p.lineTo(4, 9);
      p.lineTo(9, 4);
      p.moveTo(4, 9);
      p.lineTo(14.5, 9);
      p.cubicTo(18, 9, 20, 11.5, 20, 14.5);
      p.cubicTo(20, 17.5, 18, 20, 14.5, 20);
      p.lineTo(11, 20);
      break;
    case HeaderIcon::redo:
      p.moveTo(15, 14);
      p.lineTo(20, 9);
      p.lineTo(15, 4);
      p.moveTo(20, 9);
      p.lineTo(9.5, 9);
      p.cubicTo(6, 9, 4, 11.5, 4, 14.5);
      p.cubicTo(4, 17.5, 6, 20, 9.5, 20);
      p.lineTo(13, 20);
      break;
    case HeaderIcon::eye:
      p.moveTo(2, 12);
      p.cubicTo(5, 6, 19, 6, 22, 12);
      p.cubicTo(19, 18, 5, 18, 2, 12);
      p.addEllipse(QPointF(12, 12), 3, 3);
      break;
    case HeaderIcon::attach:
      p.moveTo(21, 11);
      p.lineTo(12, 20);
      p.cubicTo(9, 23, 3, 19, 5, 15);
      p.lineTo(14, 6);
      p.cubicTo(16, 4, 19, 6.5, 17, 8.5);
      p.lineTo(9, 16.5);
      break;
    case HeaderIcon::file:
    case HeaderIcon::pdf:
      p.moveTo(14, 2);
      p.lineTo(6, 2);
      p.lineTo(6, 22);
      p.lineTo(18, 22);
      p.lineTo(18, 6);
      p.closeSubpath();
      p.moveTo(14, 2);
      p.lineTo(14, 6);
      p.lineTo(18, 6);
      if (icon == HeaderIcon::pdf) {
        p.moveTo(9, 13);
        p.lineTo(15, 13);
        p.moveTo(9, 17);
        p.lineTo(15, 17);
      }
      break;
    case HeaderIcon::image:
      p.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.addEllipse(QPointF(9, 9), 2, 2);
      p.moveTo(21, 15);
      p.lineTo(16, 10);
      p.lineTo(5, 21);
      break;
    case HeaderIcon::pin:
    case HeaderIcon::pinFilled:
      p.moveTo(12, 17);
      p.lineTo(12, 22);
      p.moveTo(9, 3);
      p.lineTo(15, 3);
      p.lineTo(15, 10);
      p.lineTo(18, 14);
      p.lineTo(18, 17);
      p.lineTo(6, 17);
      p.lineTo(6, 14);
      p.lineTo(9, 10);
      p.closeSubpath();
      *filled = icon == HeaderIcon::pinFilled;
      break;
    case HeaderIcon::locate:
    case HeaderIcon::place:
      p.moveTo(12, 22);
      p.cubicTo(12, 22, 4, 15, 4, 10);
      p.cubicTo(4, 5.5, 7.5, 2, 12, 2);
      p.cubicTo(16.5, 2, 20, 5.5, 20, 10);
      p.cubicTo(20, 15, 12, 22, 12, 22);
      p.addEllipse(QPointF(12, 10), 3, 3);
      break;
    case HeaderIcon::swap:
      p.moveTo(16, 3);
      p.lineTo(20, 7);
      p.lineTo(16, 11);
      p.moveTo(20, 7);
      p.lineTo(4, 7);
      p.moveTo(8, 21);
      p.lineTo(4, 17);
      p.lineTo(8, 13);
      p.moveTo(4, 17);
      p.lineTo(20, 17);
      break;
    case HeaderIcon::edit:
      p.moveTo(17, 3);
      p.lineTo(21, 7);
      p.lineTo(8, 20);
      p.lineTo(3, 21);
      p.lineTo(4, 16);
      p.closeSubpath();
      break;
    case HeaderIcon::history:
      p.arcMoveTo(QRectF(3, 3, 18, 18), 180);
      p.arcTo(QRectF(3, 3, 18, 18), 180, -330);
      p.moveTo(3, 7);
      p.lineTo(3, 12);
      p.lineTo(8, 12);
      p.moveTo(12, 7);
      p.lineTo(12, 12);
      p.lineTo(15, 14);
      break;
    case HeaderIcon::note:
      p.moveTo(15, 21);
      p.lineTo(3, 21);
      p.lineTo(3, 3);
      p.lineTo(21, 3);
      p.lineTo(21, 15);
      p.closeSubpath();
      p.moveTo(15, 21);
      p.lineTo(15, 15);
      p.lineTo(21, 15);
      break;
    case HeaderIcon::checklist:
      p.moveTo(3, 6);
      p.lineTo(5, 8);
      p.lineTo(8, 4);
      p.moveTo(3, 15);
      p.lineTo(5, 17);
      p.lineTo(8, 13);
      p.moveTo(12, 6);
      p.lineTo(21, 6);
      p.moveTo(12, 15);
      p.lineTo(21, 15);
      break;
    case HeaderIcon::cards:
      p.addRoundedRect(QRectF(2, 6, 15, 15), 2, 2);
      p.moveTo(7, 3);
      p.lineTo(20, 3);
      p.lineTo(22, 5);
      p.lineTo(22, 17);
      break;
    case HeaderIcon::folder:
      p.moveTo(3, 6);
      p.lineTo(3, 20);
      p.lineTo(21, 20);
      p.lineTo(21, 8);
      p.lineTo(12, 8);
      p.lineTo(10, 5);
      p.lineTo(3, 5);
      p.closeSubpath();
      break;
    case HeaderIcon::pen:
      p.moveTo(12, 20);
      p.lineTo(21, 20);
      p.moveTo(16.5, 3.5);
      p.lineTo(20.5, 7.5);
      p.lineTo(7, 21);
      p.lineTo(3, 21);
      p.lineTo(3, 17);
      p.closeSubpath();
      break;
    case HeaderIcon::sparkles:
      p.moveTo(12, 3);
      p.quadTo(13, 11, 21, 12);
      p.quadTo(13, 13, 12, 21);
      p.quadTo(11, 13, 3, 12);
      p.quadTo(11, 11, 12, 3);
      p.closeSubpath();
      break;
  }
  return p;
}

void strokeOnGrid(QPainter& painter, const QPainterPath& path, QPointF origin, double scale,
                  const QColor& color, bool filled) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin);
  painter.scale(scale, scale);
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

void paint(QPainter& painter, HeaderIcon icon, const QRectF& box, const QColor& color) {
  bool filled = false;
  const QPainterPath path = pathOf(icon, &filled);
  strokeOnGrid(painter, path, box.topLeft(), box.width() / 24, color, filled);
}

}  // namespace header_icons
