/*
 * Draws the home chrome's icons by turning a HomeIcon into one character of the shared icon set
 * and passing it to the icon painter. Callers name an icon by its role here, so a glyph can be
 * swapped in one place without touching them.
 */
#include "screens/home/home_icons.h"

#include <QtGui/QPainter>

#include "ui/icons.h"

namespace home_icons {

namespace {

// The switch has no default branch, so compilers that check enum switches can warn when a new
// HomeIcon gets no case. Some roles map to a differently named glyph: trash draws remove, and
// logOut draws signOut.
char16_t glyphOf(HomeIcon icon) {
  switch (icon) {
    case HomeIcon::menu:
      return icons::menu;
    case HomeIcon::sync:
      return icons::sync;
    case HomeIcon::syncOff:
      return icons::syncOff;
    case HomeIcon::bell:
      return icons::bell;
    case HomeIcon::sort:
      return icons::sort;
    case HomeIcon::person:
      return icons::person;
    case HomeIcon::addPerson:
      return icons::personAdd;
    case HomeIcon::shield:
      return icons::shield;
    case HomeIcon::logOut:
      return icons::signOut;
    case HomeIcon::chevronDown:
      return icons::expandMore;
    case HomeIcon::image:
      return icons::image;
    case HomeIcon::clock:
      return icons::clock;
    case HomeIcon::text:
      return icons::textSize;
    case HomeIcon::grid:
      return icons::grid;
    case HomeIcon::trash:
      return icons::remove;
    case HomeIcon::archive:
      return icons::archive;
    case HomeIcon::cloud:
      return icons::cloud;
    case HomeIcon::pdf:
      return icons::pdf;
    case HomeIcon::sparkle:
      return icons::sparkles;
    case HomeIcon::people:
      return icons::people;
    case HomeIcon::close:
      return icons::close;
    case HomeIcon::info:
      return icons::info;
    case HomeIcon::plus:
      return icons::add;
    case HomeIcon::upload:
      return icons::upload;
    case HomeIcon::more:
      return icons::moreVertical;
    case HomeIcon::eventBusy:
      return icons::eventBusy;
    case HomeIcon::mailRead:
      return icons::mailRead;
    case HomeIcon::mailUnread:
      return icons::mailUnread;
    case HomeIcon::tune:
      return icons::tune;
    case HomeIcon::eventNote:
      return icons::eventNote;
    case HomeIcon::rocket:
      return icons::rocket;
  }
  // Reached only by a value outside the listed enumerators, such as a cast integer; it draws the
  // info glyph instead of leaving the function without a result.
  return icons::info;
}

}  // namespace

void paint(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& color) {
  icons::paint(painter, glyphOf(icon), box, color);
}

}  // namespace home_icons
