#pragma once
// The icons of the home chrome (app bar, drawer, account menu): glyphs of the icon set, drawn into a
// square box.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

enum class HomeIcon {
  menu,
  sync,
  syncOff,
  bell,
  sort,
  person,
  addPerson,
  shield,
  logOut,
  chevronDown,
  image,
  clock,
  text,
  grid,
  trash,
  archive,
  cloud,
  pdf,
  sparkle,
  people,
  close,
  info,
  plus,
  upload,
  more,
  eventBusy,
  mailRead,
  mailUnread,
  tune,
  eventNote,
  rocket,
};

namespace home_icons {
void paint(QPainter& painter, HomeIcon icon, const QRectF& box, const QColor& color);
}
