/*
 * Draws a row icon by mapping a DeadlineIcon value to its glyph in the icon set and painting that
 * glyph as the largest square that fits the caller's box.
 */
#include "screens/deadline_dialog/deadline_icons.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/icons.h"

namespace {

char16_t glyphOf(DeadlineIcon icon) {
  switch (icon) {
    case DeadlineIcon::sun:
      return icons::sun;
    case DeadlineIcon::clock:
      return icons::clock;
    case DeadlineIcon::addTime:
      return icons::addTime;
    case DeadlineIcon::repeat:
      return icons::repeat;
    case DeadlineIcon::bell:
      return icons::bell;
    case DeadlineIcon::plus:
      return icons::add;
    case DeadlineIcon::globe:
      return icons::globe;
    case DeadlineIcon::calendar:
      return icons::calendar;
    case DeadlineIcon::cake:
      return icons::cake;
    case DeadlineIcon::place:
      return icons::place;
    case DeadlineIcon::close:
      return icons::close;
    case DeadlineIcon::busy:
      return icons::eventBusy;
    case DeadlineIcon::person:
      return icons::person;
  }
  // Every enumerator returns above, so only a value cast from outside the enum gets here.
  return icons::clock;
}

}  // namespace

namespace deadline_icons {

// Square, centred in the box.
void paint(QPainter& painter, DeadlineIcon icon, const QRectF& box, const QColor& color) {
  // The shorter side sets the size: a box 24 wide and 16 high gives a 16 square that starts 4 from
  // the left edge.
  const double side = std::min(box.width(), box.height());
  icons::paint(painter, glyphOf(icon),
               QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), color);
}

}  // namespace deadline_icons
