#pragma once
// The line icons of the home chrome (app bar, drawer, account menu), drawn
// on the 24-unit grid of the Lucide set with 2 px round-capped strokes.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

enum class HomeIcon {
  menu,
  sync,
  offMark,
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
