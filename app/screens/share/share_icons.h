#pragma once
// The line icons of the share views, drawn into a square box in the manner of
// the Lucide set: 2 px strokes with round caps on a 24-unit grid.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

class QPainter;

enum class ShareIcon {
  personAdd,
  people,
  globe,
  lock,
  link,
  unlink,
  signOut,
  close,
  note,
  checklist,
  cards,
  folder,
  pen,
  eye,
  merge,
  history,
  add,
  remove,
  error,
  sharedFolder,
  inbox,
  home,
  chevronDown,
};

namespace share_icons {

void paint(QPainter& p, ShareIcon icon, const QRectF& box, const QColor& colour);
// The icon of a document's kind: checklist, card stack, folder, pen, else note.
ShareIcon kindIcon(const QString& kind);

}  // namespace share_icons
