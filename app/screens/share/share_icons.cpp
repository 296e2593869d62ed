/*
 * Draws the share views' icons as paths on a 24-unit grid, scaled into the caller's box. paint()
 * gets its outline from pathOf, which first tries a shape borrowed from the document chrome
 * through headerIconOf and otherwise builds its own. The filled flag travels with the path to
 * strokeOnGrid, so a borrowed shape keeps its own setting. kindIcon is separate: it turns a
 * document kind into an icon that paint() can draw.
 */
#include "screens/share/share_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <optional>

#include "base/doc_kinds.h"
#include "kit/header_icons.h"

namespace share_icons {

namespace {

// The icons the share views have in common with the document chrome.
std::optional<HeaderIcon> headerIconOf(ShareIcon icon) {
  switch (icon) {
    case ShareIcon::close:
      return HeaderIcon::close;
    case ShareIcon::note:
      return HeaderIcon::note;
    case ShareIcon::checklist:
      return HeaderIcon::checklist;
    case ShareIcon::cards:
      return HeaderIcon::cards;
    case ShareIcon::folder:
    // Both folders borrow one outline; pathOf adds the mark that tells them apart.
    case ShareIcon::sharedFolder:
      return HeaderIcon::folder;
    case ShareIcon::pen:
      return HeaderIcon::pen;
    case ShareIcon::eye:
      return HeaderIcon::eye;
    case ShareIcon::history:
      return HeaderIcon::history;
    // Sends pathOf on to its own switch, so a newly added icon needs a case in one of the two.
    default:
      return std::nullopt;
  }
}

// filled must not be null, as it is written at once. Only a borrowed shape can set it; the shapes
// built below stay strokes.
QPainterPath pathOf(ShareIcon icon, bool* filled) {
  *filled = false;
  if (const std::optional<HeaderIcon> shared = headerIconOf(icon)) {
    QPainterPath p = header_icons::pathOf(*shared, filled);
    // A small circle in the body of the folder, the sole difference from the plain one.
    if (icon == ShareIcon::sharedFolder) p.addEllipse(QPointF(12, 13.5), 2.2, 2.2);
    return p;
  }
  QPainterPath p;
  switch (icon) {
    case ShareIcon::personAdd:
      p.addEllipse(QPointF(9, 7), 4, 4);
      p.moveTo(2, 21);
      // Shoulders: with both control points at y 15 the curve peaks at 0.25 * 21 + 0.75 * 15 =
      // 16.5, clear of the head, which ends at y 11.
      p.cubicTo(2, 15, 16, 15, 16, 21);
      p.moveTo(19, 8);
      p.lineTo(19, 14);
      p.moveTo(16, 11);
      p.lineTo(22, 11);
      break;
    case ShareIcon::people:
      p.addEllipse(QPointF(9, 7), 4, 4);
      p.moveTo(2, 21);
      p.cubicTo(2, 15, 16, 15, 16, 21);
      // The second person is just an arc of head and shoulder, as if standing behind the first.
      p.moveTo(16, 3.2);
      p.cubicTo(19, 4, 19, 10, 16, 10.8);
      p.moveTo(18, 15);
      p.cubicTo(21, 16, 22, 18, 22, 21);
      break;
    case ShareIcon::globe:
      p.addEllipse(QPointF(12, 12), 10, 10);
      p.moveTo(2, 12);
      p.lineTo(22, 12);
      p.moveTo(12, 2);
      // The two curves mirror each other around x 12 and reach 15.75 and 8.25, forming the globe's
      // meridians.
      p.cubicTo(17, 7, 17, 17, 12, 22);
      p.cubicTo(7, 17, 7, 7, 12, 2);
      break;
    case ShareIcon::lock:
      p.addRoundedRect(QRectF(4, 11, 16, 10), 2, 2);
      p.moveTo(7, 11);
      p.lineTo(7, 7);
      // The shackle's top comes out at y 2.5, not 1, because a cubic curve does not reach its
      // control points.
      p.cubicTo(7, 1, 17, 1, 17, 7);
      p.lineTo(17, 11);
      break;
    case ShareIcon::link:
      p.moveTo(10, 13);
      p.cubicTo(12, 16, 15, 16, 17, 14);
      p.lineTo(20, 11);
      p.cubicTo(22, 9, 22, 6, 20, 4);
      p.cubicTo(18, 2, 15, 2, 13, 4);
      p.lineTo(12, 5);
      p.moveTo(14, 11);
      p.cubicTo(12, 8, 9, 8, 7, 10);
      p.lineTo(4, 13);
      p.cubicTo(2, 15, 2, 18, 4, 20);
      p.cubicTo(6, 22, 9, 22, 11, 20);
      p.lineTo(12, 19);
      break;
    case ShareIcon::unlink:
      p.moveTo(18.8, 12.7);
      p.lineTo(20.5, 11);
      p.cubicTo(22.5, 9, 22.5, 5.5, 20.5, 3.5);
      p.cubicTo(18.5, 1.5, 15, 1.5, 13, 3.5);
      p.lineTo(11.3, 5.2);
      p.moveTo(5.2, 11.3);
      p.lineTo(3.5, 13);
      p.cubicTo(1.5, 15, 1.5, 18.5, 3.5, 20.5);
      p.cubicTo(5.5, 22.5, 9, 22.5, 11, 20.5);
      p.lineTo(12.7, 18.8);
      p.moveTo(8, 2);
      p.lineTo(8, 5);
      p.moveTo(2, 8);
      p.lineTo(5, 8);
      p.moveTo(16, 19);
      p.lineTo(16, 22);
      p.moveTo(19, 16);
      p.lineTo(22, 16);
      break;
    case ShareIcon::signOut:
      p.moveTo(9, 21);
      p.lineTo(5, 21);
      p.lineTo(5, 3);
      p.lineTo(9, 3);
      p.moveTo(16, 17);
      p.lineTo(21, 12);
      p.lineTo(16, 7);
      p.moveTo(21, 12);
      p.lineTo(9, 12);
      break;
    case ShareIcon::merge:
      p.addEllipse(QPointF(6, 5), 2.5, 2.5);
      p.addEllipse(QPointF(18, 18), 2.5, 2.5);
      p.moveTo(6, 7.5);
      p.lineTo(6, 21);
      p.moveTo(6, 9);
      p.cubicTo(6, 14, 10, 18, 15.5, 18);
      break;
    case ShareIcon::add:
      p.moveTo(12, 5);
      p.lineTo(12, 19);
      p.moveTo(5, 12);
      p.lineTo(19, 12);
      break;
    case ShareIcon::remove:
      p.moveTo(5, 12);
      p.lineTo(19, 12);
      break;
    case ShareIcon::error:
      p.addEllipse(QPointF(12, 12), 10, 10);
      p.moveTo(12, 7);
      p.lineTo(12, 13);
      // A stroke of half a unit serves as the dot of the exclamation mark.
      p.moveTo(12, 16.5);
      p.lineTo(12, 17);
      break;
    case ShareIcon::inbox:
      p.moveTo(2, 12);
      p.lineTo(8, 12);
      p.lineTo(10, 15);
      p.lineTo(14, 15);
      p.lineTo(16, 12);
      p.lineTo(22, 12);
      p.moveTo(5.5, 5);
      p.lineTo(2, 12);
      p.lineTo(2, 19);
      p.lineTo(22, 19);
      p.lineTo(22, 12);
      p.lineTo(18.5, 5);
      // Closing the path draws the top edge from (18.5, 5) back to (5.5, 5).
      p.closeSubpath();
      break;
    case ShareIcon::home:
      p.moveTo(3, 10);
      p.lineTo(12, 3);
      p.lineTo(21, 10);
      p.lineTo(21, 21);
      p.lineTo(3, 21);
      p.closeSubpath();
      p.moveTo(9, 21);
      p.lineTo(9, 14);
      p.lineTo(15, 14);
      p.lineTo(15, 21);
      break;
    case ShareIcon::chevronDown:
      p.moveTo(6, 9);
      p.lineTo(12, 15);
      p.lineTo(18, 9);
      break;
    // Each present icon is handled above or borrowed; one added without a case would paint
    // nothing.
    default:
      break;
  }
  return p;
}

}  // namespace

void paint(QPainter& p, ShareIcon icon, const QRectF& box, const QColor& colour) {
  bool filled = false;
  const QPainterPath path = pathOf(icon, &filled);
  // The shorter side sets the scale, so an 18 px box gives 0.75. In a box that is not square the
  // icon sits at the top left and is not centred.
  header_icons::strokeOnGrid(p, path, box.topLeft(), std::min(box.width(), box.height()) / 24.0, colour,
                             filled);
}

ShareIcon kindIcon(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return ShareIcon::checklist;
  if (kind == doc_kinds::kFlashcards) return ShareIcon::cards;
  if (kind == doc_kinds::kFolder) return ShareIcon::folder;
  if (kind == doc_kinds::kSketchpad) return ShareIcon::pen;
  // Kinds not matched above end as a note, so callers need no check of their own.
  return ShareIcon::note;
}

}  // namespace share_icons
