/*
 * Places and draws the corner handles and the action bar of a selected page object, and turns
 * presses on a handle or drag button into start, move and end callbacks. The geometry is free
 * functions that keep no state: the grab square of a corner is the base for hit testing as well as
 * for the view built on it, so both agree on where a handle can be taken. That view holds a dot
 * that lets the mouse through, and with callbacks it is itself the drag area. The one piece of
 * changing state is the pointer a drag area follows.
 */
#include "screens/sketch/canvas/sketch_handles.h"

#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <algorithm>

#include "ui/icons.h"
#include "ui/pointer_router.h"

namespace {

// The side equals outward plus inward (34 + 14 = 48). The grab squares are placed by their left
// and top edges alone, so changing one of the three without the others makes the right and bottom
// handles reach differently from the left and top ones.
constexpr double kGrab = 48;
constexpr double kOutward = 34;
constexpr double kInward = 14;
constexpr double kBarGap = 15;
constexpr double kViewMargin = 4;

}  // namespace

namespace sketch_handles {

QPointF cornerOf(const QRectF& rect, int corner) {
  switch (corner) {
    case 0:
      return rect.topLeft();
    case 1:
      return rect.topRight();
    case 2:
      return rect.bottomRight();
    default:
      return rect.bottomLeft();
  }
}

// Bottom-right corner at (300, 200): left is 300 - 14 = 286 and top 200 - 14 = 186, so the square
// ends at (334, 234), 34 beyond the corner.
QRectF sketchHandleGrab(const QRectF& rect, int corner) {
  const QPointF c = cornerOf(rect, corner);
  const double left = corner == 0 || corner == 3 ? c.x() - kOutward : c.x() - kInward;
  const double top = corner == 0 || corner == 1 ? c.y() - kOutward : c.y() - kInward;
  return QRectF(left, top, kGrab, kGrab);
}

// Objects less than 28 wide and high have overlapping grab squares, so the distance to the corner
// itself decides. Squared distances are enough to compare, and on a tie the lower corner number
// wins.
std::optional<int> sketchCornerAt(const QRectF& rect, QPointF point) {
  std::optional<int> best;
  double bestDistance = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const QRectF grab = sketchHandleGrab(rect, corner);
    if (point.x() < grab.left() || point.x() >= grab.right() || point.y() < grab.top() ||
        point.y() >= grab.bottom())
      continue;
    const QPointF d = point - cornerOf(rect, corner);
    const double distance = QPointF::dotProduct(d, d);
    if (!best || distance < bestDistance) {
      best = corner;
      bestDistance = distance;
    }
  }
  return best;
}

// In a view 800 high, an object from 50 to 780 has no room above (50 - 63 = -13) or below (795 +
// 48 > 796), so the bar goes to 65, inside its top.
QPointF sketchBarOrigin(const QRectF& rect, QSizeF viewSize, double barWidth) {
  double y = rect.top() - kBarGap - kBarHeight;
  if (y < kViewMargin) {
    y = rect.bottom() + kBarGap;
    if (y + kBarHeight > viewSize.height() - kViewMargin)
      y = std::clamp(rect.top() + kBarGap, kViewMargin,
                     std::max(kViewMargin, viewSize.height() - kBarHeight - kViewMargin));
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; a bar wider than the view then starts at the left margin.
  const double x = std::clamp(rect.center().x() - barWidth / 2, kViewMargin,
                              std::max(kViewMargin, viewSize.width() - barWidth - kViewMargin));
  return {x, y};
}

QPointF sketchBarOriginClear(const QRectF& rect, QSizeF viewSize, double barWidth,
                             const QList<QRectF>& obstacles) {
  const QSizeF bar(barWidth, kBarHeight);
  const auto clear = [&](QPointF origin) {
    // Boxes that merely touch along an edge do not count as intersecting.
    const QRectF box(origin, bar);
    for (const QRectF& obstacle : obstacles)
      if (box.intersects(obstacle)) return false;
    return true;
  };
  const QPointF usual = sketchBarOrigin(rect, viewSize, barWidth);
  if (clear(usual)) return usual;
  const double x = std::clamp(rect.center().x() - barWidth / 2, kViewMargin,
                              std::max(kViewMargin, viewSize.width() - barWidth - kViewMargin));
  // This height serves the places right and left of the object; those above and below share the
  // clamped x.
  const double y = std::clamp(rect.center().y() - kBarHeight / 2, kViewMargin,
                              std::max(kViewMargin, viewSize.height() - kBarHeight - kViewMargin));
  const QRectF view =
      QRectF(QPointF(), viewSize).adjusted(kViewMargin, kViewMargin, -kViewMargin, -kViewMargin);
  for (const QPointF candidate :
       {QPointF(x, rect.top() - kBarGap - kBarHeight), QPointF(x, rect.bottom() + kBarGap),
        QPointF(rect.right() + kBarGap, y), QPointF(rect.left() - kBarGap - barWidth, y)})
    if (view.contains(QRectF(candidate, bar)) && clear(candidate)) return candidate;
  return usual;
}

QList<QRectF> obstaclesIn(const QWidget* view, const std::function<QList<QRectF>()>& global) {
  QList<QRectF> local;
  if (global)
    for (const QRectF& r : global()) local << QRectF(view->mapFromGlobal(r.topLeft()), r.size());
  return local;
}

bool barUnderObstacle(const QWidget* bar, const std::function<QList<QRectF>()>& global) {
  if (!bar || !bar->isVisible() || !global) return false;
  const QRectF box(bar->mapToGlobal(QPointF()), QSizeF(bar->size()));
  for (const QRectF& r : global())
    if (r.intersects(box)) return true;
  return false;
}

}  // namespace sketch_handles

namespace {

constexpr QRgb kHandleBlue = 0xFF1E88E5;
constexpr QRgb kHandleCrop = 0xFFE58A00;
constexpr QRgb kHandleShadow = 0x40000000;

// Holds the dot at a point of its square, drawn there without clipping.
class HandleSquare : public ui::View {
 public:
  HandleSquare(QWidget* parent, QPointF dotCentre, bool crop) : ui::View(parent) {
    auto* dot = new SketchCornerHandle(crop, this);
    // The shadow reaches 9 + 3 + 1 = 13 pixels below the centre, exactly half of the 26-pixel dot
    // view.
    const int margin = 4;  // room for the shadow
    dot->setGeometry(
        QRectF(dotCentre -
                   QPointF(SketchCornerHandle::kDot / 2.0 + margin, SketchCornerHandle::kDot / 2.0 + margin),
               QSizeF(SketchCornerHandle::kDot + 2 * margin, SketchCornerHandle::kDot + 2 * margin))
            .toRect());
  }
};

}  // namespace

SketchCornerHandle::SketchCornerHandle(bool crop, QWidget* parent) : ui::View(parent), crop_(crop) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SketchCornerHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double radius = kDot / 2.0;
  // Shadow: offset (0, 1), blurred over 3 pixels.
  QRadialGradient shadow(centre + QPointF(0, 1), radius + 3);
  // The shadow keeps its full colour up to 9/12 of its radius, the dot's own edge, and fades out
  // over the last 3 pixels.
  shadow.setColorAt(radius / (radius + 3), QColor::fromRgba(kHandleShadow));
  shadow.setColorAt(1, Qt::transparent);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(centre + QPointF(0, 1), radius + 3, radius + 3);
  p.setBrush(QColor::fromRgba(crop_ ? kHandleCrop : kHandleBlue));
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(centre, radius - 1, radius - 1);  // the border lies inside the 18 pixels
}

SketchRawDrag::SketchRawDrag(Callbacks callbacks, QWidget* parent)
    : ui::View(parent), callbacks_(std::move(callbacks)) {
  ui::PointerRouter::install();
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
}

// Pointer 5 goes down and is followed; pointer 7 going down ends the drag and is not stored. Later
// moves and lifts of both are then ignored, since an empty tracked_ equals no id, and the next
// press starts a new drag.
void SketchRawDrag::onPointer(const ui::PointerEvent& e) {
  switch (e.phase) {
    case ui::PointerPhase::Down:
      if (tracked_) {
        end();
        return;
      }
      tracked_ = e.pointer;
      if (callbacks_.onStart) callbacks_.onStart();
      return;
    case ui::PointerPhase::Move:
      if (tracked_ == e.pointer && callbacks_.onMove) callbacks_.onMove(e.delta);
      return;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      if (tracked_ == e.pointer) end();
      return;
    default:
      return;
  }
}

// The pointer is cleared before the callback, so tracking() is already false inside onEnd and a
// nested call returns at once.
void SketchRawDrag::end() {
  if (!tracked_) return;
  tracked_.reset();
  if (callbacks_.onEnd) callbacks_.onEnd();
}

SketchBarDragButton::SketchBarDragButton(QString icon, const QString& label, QColor color,
                                         Callbacks callbacks, QWidget* parent)
    : SketchRawDrag(std::move(callbacks), parent), icon_(std::move(icon)), color_(color) {
  resize(kSize, kSize);
  setAccessibleName(label);
}

void SketchBarDragButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont font(icons::family());
  font.setPixelSize(21);
  p.setFont(font);
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignCenter, icon_);
}

namespace sketch_handles {

ui::View* sketchHandleAt(QWidget* parent, const QRectF& rect, int corner, bool crop,
                         std::optional<SketchRawDrag::Callbacks> drag) {
  const QRectF grab = sketchHandleGrab(rect, corner);
  // The corner point within its square: (34, 34) for corner 0, (14, 34) for 1, (14, 14) for 2 and
  // (34, 14) for 3.
  const QPointF dot = cornerOf(rect, corner) - grab.topLeft();
  ui::View* square;
  if (drag) {
    square = new SketchRawDrag(std::move(*drag), parent);
    auto* shown = new HandleSquare(square, dot, crop);
    shown->resize(grab.size().toSize());
    // Without this the dot's square, which covers the whole drag area, would take the presses
    // meant for it.
    shown->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    square = new HandleSquare(parent, dot, crop);
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  square->setGeometry(grab.toRect());
  // A child added to a parent that is already visible stays hidden until it is shown.
  square->show();
  return square;
}

}  // namespace sketch_handles
