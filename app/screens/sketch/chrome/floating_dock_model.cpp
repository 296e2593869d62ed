/*
 * Works out where a sketch dock sits, which way it runs and whether it shows as a puck, from its
 * inputs and the drag events fed to it. The chosen top-left is kept in pos_; place() turns it into
 * the shown one and records that in lastPlace_, where drags and glides start. A new shape can be
 * measured only once it is laid out, so expand() and dragEnd() work with the size at hand, and
 * reorientAfterFrame() and dragEndAfterFrame() correct the place afterwards.
 */
#include "screens/sketch/chrome/floating_dock_model.h"

#include <QtCore/QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double easeOutCubic(double t) {
  const double u = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - u * u * u;
}

bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

FloatingDockModel::FloatingDockModel(FloatingDockInputs inputs)
    : in_(std::move(inputs)), collapsed_(in_.startCollapsed) {}

QRectF FloatingDockModel::area() const { return in_.area.value_or(QRectF(QPointF(0, 0), in_.size)); }

// The upper bound never falls below the lower one, as std::clamp requires, so a box too large for
// the area sits at the left or top inset. Between 0 and 400, a width of 320 allows x from 6 to 74.
QPointF FloatingDockModel::clamped(QPointF p, QSizeF s) const {
  const QRectF a = area();
  const double x =
      std::clamp(p.x(), a.left() + kInset, std::max(a.left() + kInset, a.right() - s.width() - kInset));
  const double y =
      std::clamp(p.y(), a.top() + kInset, std::max(a.top() + kInset, a.bottom() - s.height() - kInset));
  return {x, y};
}

QSizeF FloatingDockModel::shownSize() const {
  if (compact()) return {kPuck, kPuck};
  return size_.isEmpty() ? kUnmeasured : size_;
}

QSizeF FloatingDockModel::measured() const {
  if (measure)
    if (const std::optional<QSizeF> s = measure()) return *s;
  return {320, 40};
}

QPointF FloatingDockModel::avoiding(QPointF p, QSizeF s) const {
  const std::optional<QRectF> island = in_.islandRect ? in_.islandRect() : std::nullopt;
  if (!island) return p;
  const QRectF r = QRectF(p, s).adjusted(-4, -4, 4, 4);
  const QRectF& i = *island;
  if (r.right() <= i.left() || i.right() <= r.left() || r.bottom() <= i.top() || i.bottom() <= r.top())
    return p;
  // With the island's left at 300 and a dock 100 wide, x becomes 300 - 8 - 100 = 192. If that
  // passed the left inset, the dock would go 8 below the island.
  const double x = i.left() - 8 - s.width();
  if (x >= area().left() + kInset) return {x, p.y()};
  return {p.x(), i.bottom() + 8};
}

QPointF FloatingDockModel::defaultPos() const {
  const QSizeF s = collapsed_ ? QSizeF(kPuck, kPuck) : (size_.isEmpty() ? kUnmeasured : size_);
  const QPointF p = collapsed_ ? in_.anchor : QPointF(area().center().x() - s.width() / 2, in_.anchor.y());
  return avoiding(p, s);
}

FloatingDockModel::Gaps FloatingDockModel::marginGaps(QPointF p, QSizeF s) const {
  const QRectF a = area();
  const double inf = std::numeric_limits<double>::infinity();
  Gaps g{};
  // A box within 48 of the area's width is near both sides wherever it sits, so its own gaps say
  // nothing. The pointer decides instead, and without one both sides count as infinitely far.
  if (s.width() >= a.width() - 48) {
    g.left = pointer_ ? pointer_->x() - a.left() : inf;
    g.right = pointer_ ? a.right() - pointer_->x() : inf;
  } else {
    g.left = p.x() - a.left();
    g.right = a.right() - (p.x() + s.width());
  }
  if (s.height() >= a.height() - 48) {
    g.top = pointer_ ? pointer_->y() - a.top() : inf;
    g.bottom = pointer_ ? a.bottom() - pointer_->y() : inf;
  } else {
    g.top = p.y() - a.top();
    g.bottom = a.bottom() - (p.y() + s.height());
  }
  return g;
}

// Halfway through the glide the eased value is 0.875, so an eighth of the starting offset is left.
QPointF FloatingDockModel::slideOffset() const { return slideFrom_ * (1 - easeOutCubic(glide_)); }

QPointF FloatingDockModel::place() {
  const QSizeF s = shownSize();
  QPointF p = clamped(pos_.value_or(defaultPos()), s);
  const QRectF a = area();
  // A resting column is set against its edge on each call, whatever x pos_ holds, so a new width
  // or area does not part them.
  if (!compact() && vertical_ && !dragging_)
    p.setX(leftEdge_ ? a.left() + kInset : std::max(a.left() + kInset, a.right() - s.width() - kInset));
  if (hugTop_) p.setY(a.top() + kInset);
  lastPlace_ = p;
  return p;
}

bool FloatingDockModel::transparent() const {
  const bool unplaced = !collapsed_ && !pos_ && size_.isEmpty();
  return unplaced || hidden_;
}

void FloatingDockModel::afterFrame() {
  if (dragging_) return;
  const QSizeF m = measured();
  if (m == size_) return;
  // Tested before size_ is stored, because an empty size_ is part of the test. The default
  // position then centres the dock by its real width.
  const bool unplaced = size_.isEmpty() && !collapsed_ && !pos_;
  size_ = m;
  if (unplaced) pos_ = defaultPos();
}

void FloatingDockModel::expand() {
  // Fixed while collapsed_ still holds, since defaultPos() gives different places for a collapsed
  // and an expanded dock.
  pos_ = pos_.value_or(defaultPos());
  collapsed_ = false;
  reorient();
}

void FloatingDockModel::reorient() {
  const QSizeF m = measured();
  const QPointF p = pos_.value_or(defaultPos());
  const Gaps g = marginGaps(p, m);
  const double h = std::min(g.left, g.right), v = std::min(g.top, g.bottom);
  vertical_ = h <= kSideColumn && h < v;
  if (vertical_) leftEdge_ = g.left <= g.right;
}

// Run once the new direction is laid out: the x of a right-hand column depends on its width, which
// reorient() could only take from the old layout.
void FloatingDockModel::reorientAfterFrame() {
  const QSizeF m = measured();
  QPointF p = clamped(pos_.value_or(defaultPos()), m);
  const QRectF a = area();
  if (vertical_) p.setX(leftEdge_ ? a.left() + kInset : a.right() - m.width() - kInset);
  pos_ = p;
}

void FloatingDockModel::dragStart(QPointF global, std::optional<QPointF> pointerInBox) {
  // Starts from where the dock is seen, glide included, so ending the glide here makes no jump.
  const QPointF v = (lastPlace_ ? *lastPlace_ : place()) + slideOffset();
  glide_ = 1;
  dragging_ = true;
  lastGlobal_ = global;
  hugTop_ = false;
  if (collapsed_) {
    pos_ = v;
    return;
  }
  const QPointF q = pointerInBox.value_or(v + QPointF(22, 22));
  pointer_ = q;
  puck_ = true;
  pos_ = clamped(q - QPointF(22, 22), {kPuck, kPuck});
}

void FloatingDockModel::drag(QPointF global) {
  const QPointF movement = lastGlobal_ ? global - *lastGlobal_ : QPointF();
  lastGlobal_ = global;
  const QSizeF s = compact() ? QSizeF(kPuck, kPuck) : measured();
  const QPointF before = pos_.value_or(defaultPos());
  const QPointF inside = pointer_ ? *pointer_ - before : QPointF(22, 22);
  // Movement past the inset is dropped, and pointer_ follows the clamped place, so it keeps its
  // offset inside the dock.
  const QPointF c = clamped(before + movement, s);
  pointer_ = c + inside;
  pos_ = c;
}

QPointF FloatingDockModel::dockedTopLeft(QSizeF s, bool vertical, bool left, bool top, QPointF centre) const {
  const QRectF a = area();
  QPointF p = vertical ? QPointF(left ? a.left() : a.right(), centre.y() - s.height() / 2)
                       : QPointF(centre.x() - s.width() / 2, top ? a.top() : a.bottom());
  return clamped(p, s);
}

// A collapsed dock stays where it was dropped. The puck of an expanded one collapses into the
// nearest corner when it is near a corner or flung near an edge, collapses in place when more than
// 72 from the edges, and otherwise docks at the nearest edge.
void FloatingDockModel::dragEnd(QPointF velocity) {
  dragging_ = false;
  lastGlobal_.reset();
  if (collapsed_) return;
  const QPointF p = pos_.value_or(defaultPos());
  const QSizeF puckSize(kPuck, kPuck);
  const Gaps g = marginGaps(p, puckSize);
  const bool nearL = g.left <= kNearEdge, nearR = g.right <= kNearEdge;
  const bool nearT = g.top <= kNearEdge, nearB = g.bottom <= kNearEdge;
  const bool corner = (nearL || nearR) && (nearT || nearB);
  const double speed = std::hypot(velocity.x(), velocity.y());
  const bool fling = (nearL || nearR || nearT || nearB) && speed >= kFlingSpeed;
  const QRectF a = area();
  if (corner || fling) {
    puck_ = false;
    collapsed_ = true;
    const QPointF cornerPoint(g.left > g.right ? a.right() - kPuck - kInset : a.left() + kInset,
                              g.top > g.bottom ? a.bottom() - kPuck - kInset : a.top() + kInset);
    pos_ = avoiding(cornerPoint, puckSize);
    return;
  }
  const double h = std::min(g.left, g.right), v = std::min(g.top, g.bottom);
  if (std::min(h, v) > kOpenDrop) {
    puck_ = false;
    collapsed_ = true;
    return;
  }
  const bool vertical = h < v;
  const bool left = g.left <= g.right;
  const bool top = g.top <= g.bottom;
  const QPointF centre = p + QPointF(22, 22);
  // The new direction is not laid out yet, so a turned dock is predicted with its sides swapped:
  // 320 x 44 becomes 44 x 320. dragEndAfterFrame() repeats the docking around the same centre with
  // the measured size.
  QSizeF predicted = size_.isEmpty() ? kUnmeasuredDocking : size_;
  const bool turned = vertical != vertical_;
  if (turned) predicted = predicted.transposed();
  puck_ = false;
  vertical_ = vertical;
  if (vertical) leftEdge_ = left;
  size_ = predicted;
  dockVertical_ = vertical;
  dockLeft_ = left;
  dockTop_ = top;
  dockCentre_ = centre;
  pos_ = dockedTopLeft(predicted, vertical, left, top, centre);
  hidden_ = turned;
}

void FloatingDockModel::dragEndAfterFrame() {
  // Cleared before the return below, so a drag begun in between does not leave the dock
  // transparent.
  hidden_ = false;
  if (dragging_ || collapsed_) return;
  size_ = measured();
  pos_ = dockedTopLeft(size_, dockVertical_, dockLeft_, dockTop_, dockCentre_);
}

void FloatingDockModel::setInputs(FloatingDockInputs inputs) {
  glideStarted_ = false;
  const FloatingDockInputs prev = std::move(in_);
  in_ = std::move(inputs);
  const bool chromeChanged = prev.chromeHidden != in_.chromeHidden;
  if (!chromeChanged && sameRect(prev.area, in_.area) && prev.size == in_.size) return;
  if (chromeChanged) {
    if (in_.chromeHidden) {
      const QRectF prevArea = prev.area.value_or(QRectF(QPointF(0, 0), prev.size));
      hugTop_ =
          !dragging_ && (collapsed_ || !vertical_) && lastPlace_ && lastPlace_->y() - prevArea.top() <= 64;
    } else {
      hugTop_ = false;
    }
  }
  if (!lastPlace_ || dragging_) return;
  // From where it was seen to its new place.
  const QPointF old = *lastPlace_;
  const QPointF offset = slideOffset();
  const QPointF next = place();
  if (next == old) return;
  // Makes the glide begin at the place last seen: going from y 100 to 60 the offset starts at 40,
  // plus whatever an unfinished glide had left.
  slideFrom_ = old + offset - next;
  glide_ = 0;
  glideStarted_ = true;
}
