#pragma once
// The line icons of the document chrome and the share views, drawn into a square box in the
// manner of the Lucide set: 2 px strokes with round caps on a 24-unit grid.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;
class QPainterPath;

enum class HeaderIcon {
  search,
  close,
  arrowUp,
  arrowDown,
  splitSideBySide,
  splitTopBottom,
  expand,
  undo,
  redo,
  eye,
  attach,
  file,
  pdf,
  image,
  pin,
  pinFilled,
  locate,
  swap,
  remove,
  edit,
  place,
  history,
  note,
  checklist,
  cards,
  folder,
  pen,
  sparkles,
};

namespace header_icons {
void paint(QPainter& painter, HeaderIcon icon, const QRectF& box, const QColor& color);
// The icon's outline on the 24-unit grid; filled tells whether it is also filled.
QPainterPath pathOf(HeaderIcon icon, bool* filled);
// Strokes a path of the 24-unit grid, 2 units wide with round caps and joins,
// from origin at scale (device units per grid unit).
void strokeOnGrid(QPainter& painter, const QPainterPath& path, QPointF origin, double scale,
                  const QColor& color, bool filled = false);
}  // namespace header_icons
