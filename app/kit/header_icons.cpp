/*
 * Draws a header icon in one of two ways: as a glyph of the icon font where the set has one, or as
 * a path built by hand. The lookup returns an empty optional to select the second way, and the
 * filled pin is the one listed icon that does so.
 */
#include "kit/header_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <optional>

#include "ui/icons.h"

namespace header_icons {

namespace {

// The glyph of the icon set; none for the filled pin, which the face does not have.
std::optional<char16_t> glyphOf(HeaderIcon icon) {
  // There is no default case, so a compiler that checks switches over enums can point out an icon
  // left without a glyph. Such an icon would reach the final return and be painted as the filled
  // pin.
  switch (icon) {
    case HeaderIcon::search:
      return icons::search;
    case HeaderIcon::close:
    // Removing and closing share one glyph.
    case HeaderIcon::remove:
      return icons::close;
    case HeaderIcon::arrowUp:
      return icons::arrowUp;
    case HeaderIcon::arrowDown:
      return icons::arrowDown;
    case HeaderIcon::splitSideBySide:
      return icons::splitSideBySide;
    case HeaderIcon::splitTopBottom:
      return icons::splitTopBottom;
    case HeaderIcon::expand:
      return icons::fullSize;
    case HeaderIcon::undo:
      return icons::undo;
    case HeaderIcon::redo:
      return icons::redo;
    case HeaderIcon::eye:
      return icons::visible;
    case HeaderIcon::attach:
      return icons::attach;
    case HeaderIcon::file:
      return icons::file;
    case HeaderIcon::pdf:
      return icons::pdf;
    case HeaderIcon::image:
      return icons::image;
    case HeaderIcon::pin:
      return icons::pin;
    case HeaderIcon::pinFilled:
      return std::nullopt;
    case HeaderIcon::locate:
      return icons::locate;
    case HeaderIcon::place:
      return icons::place;
    case HeaderIcon::swap:
      return icons::swapHorizontal;
    case HeaderIcon::edit:
      return icons::edit;
    case HeaderIcon::history:
      return icons::history;
    case HeaderIcon::note:
      return icons::note;
    case HeaderIcon::checklist:
      return icons::taskList;
    case HeaderIcon::cards:
      return icons::cards;
    case HeaderIcon::folder:
      return icons::folder;
    case HeaderIcon::pen:
      return icons::pen;
    case HeaderIcon::sparkles:
      return icons::sparkles;
    case HeaderIcon::tune:
      return icons::tune;
  }
  return std::nullopt;
}

// The pushed-in pin, filled, on the 24-unit grid.
QPainterPath filledPin() {
  QPainterPath p;
  // The needle is an open subpath of a single line; it has no area to fill, so only the pen makes
  // it visible.
  p.moveTo(12, 17);
  p.lineTo(12, 22);
  // A second moveTo starts the body as a subpath of its own, which closeSubpath() joins back to
  // (9, 3) without touching the needle.
  p.moveTo(9, 3);
  p.lineTo(15, 3);
  p.lineTo(15, 10);
  p.lineTo(18, 14);
  p.lineTo(18, 17);
  p.lineTo(6, 17);
  p.lineTo(6, 14);
  p.lineTo(9, 10);
  p.closeSubpath();
  return p;
}

}  // namespace

void paint(QPainter& painter, HeaderIcon icon, const QRectF& box, const QColor& color) {
  if (const std::optional<char16_t> glyph = glyphOf(icon)) return icons::paint(painter, *glyph, box, color);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // The width sets the scale on both axes, which relies on a square box. The pen scales along: in
  // a box of 18 the factor is 0.75 and the stroke of 2 becomes 1.5 px.
  painter.scale(box.width() / 24, box.width() / 24);
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(color);
  painter.drawPath(filledPin());
  painter.restore();
}

}  // namespace header_icons
