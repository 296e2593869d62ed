#pragma once
// The icons of the document chrome: glyphs of the icon set, drawn into a square box; the pushed-in pin,
// which the icon face has only as an outline, is painted filled on the 24-unit grid.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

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
  tune,
};

namespace header_icons {
void paint(QPainter& painter, HeaderIcon icon, const QRectF& box, const QColor& color);
}  // namespace header_icons
