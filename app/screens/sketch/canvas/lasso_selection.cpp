// The lasso's loop, tap and frame drags. A drag lifts the selected strokes
// out of the committed ink and draws a moving copy; the lift writes the change
// as one undo step and selects the changed strokes.
#include <QtCore/QLineF>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/uncaught.h"
#include "ink/ink_bounds.h"
#include "ink/ink_paint.h"
#include "kit/escape_stack.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/lasso_selection.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/canvas/sketch_bar_host.h"

namespace {

constexpr double kBoundsPad = 0.004;  // of the page width around the selected points
// The least factor is above zero, so a corner dragged past the opposite one shrinks the selection
// to a twentieth and never mirrors it.
constexpr double kScaleMin = 0.05;
constexpr double kScaleMax = 20;
constexpr double kSnapDegrees = 4;

// Works on a copy because the pointer is shared with the page's ink; changing the points in place
// would alter the committed stroke before the edit is written.
InkStrokePtr shifted(const InkStrokePtr& s, QPointF d) {
  auto copy = std::make_shared<InkStroke>(*s);
  for (QPointF& p : copy->pts) p += d;
  return copy;
}

// Beyond the frame: the rotate knob (32 px out, 7 px across) left and right, the corner handles above and
// below; with room for the pens.
constexpr double kFrameReachX = 48;
constexpr double kFrameReachY = 16;

// Where a selection drag draws, in px: its frame with the handles and the angle badge (turned with the
// frame), and its ink under the drag's transform.
QRect selectionDrawn(const QRectF& frame, std::optional<double> angle, const QRectF& ink,
                     const QTransform& xform) {
  // This has to cover all that the frame and the lifted ink paint, since move() repaints only this
  // area before and after each step. Anything drawn outside it would leave a trail.
  QRectF area = frame.adjusted(-kFrameReachX, -kFrameReachY, kFrameReachX, kFrameReachY);
  area |= QRectF(frame.center() - QPointF(24, 14), QSizeF(48, 28));
  if (angle) {
    QTransform turn = QTransform::fromTranslate(frame.center().x(), frame.center().y());
    turn.rotate(*angle);
    turn.translate(-frame.center().x(), -frame.center().y());
    area = turn.mapRect(area);
  }
  return (area | xform.mapRect(ink)).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The part of w inside each of its ancestors up to its window, in w's coordinates.
QRect insideAncestors(const QWidget& w) {
  // Each step up adds the child's position to `at`, so that the ancestor's rectangle can be
  // expressed in w's own coordinates. A canvas 2000 px wide, placed at x = -500 in a view 800 px
  // wide, keeps 500 to 1300.
  QRect r = w.rect();
  QPoint at;  // the origin of `w` in the coordinates of the next ancestor up
  for (const QWidget* c = &w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
    at += c->pos();
    r &= c->parentWidget()->rect().translated(-at);
  }
  return r;
}

// The lasso's open loop (page fractions) dashed at page width w. Under a clip only the stretches that
// reach it are dashed, each from its place in the pattern, so the pixels are those of the whole loop.
void dashLoop(QPainter& p, const QList<QPointF>& loop, double w) {
  const QPen pen = page_canvas::selDashPen();
  QPainterPathStroker stroker(pen);
  // Room for the pen's width and the joins' edges around a stretch's box.
  const double reach = 2 * pen.widthF() + 2;
  // Without a clip every edge counts as reached and the loop is dashed in a single stretch.
  const std::optional<QRectF> clip = p.hasClipping() ? std::optional(p.clipBoundingRect()) : std::nullopt;
  const auto reaches = [&](qsizetype i) {
    const QRectF box = QRectF(loop[i] * w, loop[i + 1] * w).normalized();
    return !clip || box.adjusted(-reach, -reach, reach, reach).intersects(*clip);
  };
  // The stretches' dashes are filled as one outline, so that where the loop crosses itself its edges'
  // smoothing is laid once, as a single dashed path lays it.
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  double along = 0;  // px from the loop's start to the point at i
  for (qsizetype i = 0; i + 1 < loop.size();) {
    if (!reaches(i)) {
      along += QLineF(loop[i] * w, loop[i + 1] * w).length();
      ++i;
      continue;
    }
    QPainterPath stretch(loop[i] * w);
    // The dash offset is counted in pen widths, not pixels: 30 px along the loop with a 2 px pen
    // is an offset of 15. Skipped edges also add to `along`, so a later stretch keeps its place in
    // the pattern.
    stroker.setDashOffset(along / pen.widthF());
    for (; i + 1 < loop.size() && reaches(i); ++i) {
      stretch.lineTo(loop[i + 1] * w);
      along += QLineF(loop[i] * w, loop[i + 1] * w).length();
    }
    outline.addPath(stroker.createStroke(stretch));
  }
  p.fillPath(outline, pen.brush());
}

// The strokes' bounds in page units.
QRectF inkBounds(const InkStrokeList& strokes) {
  QRectF area;
  for (const InkStrokePtr& s : strokes)
    area = area.isNull() ? ink::strokeBounds(s) : ink::unite(area, ink::strokeBounds(s));
  return area;
}

}  // namespace

LassoSelection::LassoSelection(QWidget& canvas, InkSelectionOwner& owner, const PageInk& ink,
                               const PageCanvasParams& params, LassoSelectionHooks hooks)
    : canvas_(canvas), owner_(owner), ink_(ink), params_(params), hooks_(std::move(hooks)) {}

LassoSelection::~LassoSelection() {
  // The escape handler holds `this`, so its registration must not outlive the object.
  if (escape_) escape_->dispose();
}

// Ownership is decided by the address of the owner; the tools hold one selection owner at a time
// for the canvases that share them.
bool LassoSelection::owned() const { return params_.tools && params_.tools->selectionOwner == &owner_; }

void LassoSelection::_repaintInk() {
  if (hooks_.inkChanged) hooks_.inkChanged();
  canvas_.update();
}

// Corners are numbered clockwise from the top left, so (i + 2) % 4 is the opposite one. Scaling
// relies on this to find its fixed point.
QPointF lasso_geometry::corner(const QRectF& r, int i) {
  switch (i) {
    case 0:
      return r.topLeft();
    case 1:
      return r.topRight();
    case 2:
      return r.bottomRight();
    default:
      return r.bottomLeft();
  }
}

// Sine and cosine are worked out once for all the points mapped. With y pointing down a positive
// angle turns clockwise on screen, as QTransform::rotate does: 90 degrees about the origin takes
// (1, 0) to (0, 1).
std::function<QPointF(QPointF)> lasso_geometry::turn(QPointF c, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return [c, cs, sn](QPointF r) {
    const QPointF d = r - c;
    return c + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
  };
}

// Freehand strokes, lines and arrows survive a turn by having their points mapped. A rect or oval
// is given by two opposite points, which still describe it after a quarter turn but not after 30
// degrees. In that case, and for other shapes at any angle, the outline is turned instead and the
// result is a plain stroke without shape, pressures or nib. A shape with fewer than two points has
// no outline to take and is mapped point by point.
InkStrokeList lasso_geometry::mapStrokes(const InkStrokeList& strokes,
                                         const std::function<QPointF(QPointF)>& m, bool rightAngle) {
  InkStrokeList out;
  out.reserve(strokes.size());
  for (const InkStrokePtr& s : strokes) {
    auto copy = std::make_shared<InkStroke>(*s);
    const QString kind = s->shape.value_or(QString());
    const bool keeps = kind.isEmpty() || kind == u"line" || kind == u"arrow" ||
                       (rightAngle && (kind == u"rect" || kind == u"oval"));
    if (keeps || s->pts.size() < 2) {
      for (QPointF& p : copy->pts) p = m(p);
    } else {
      copy->pts.clear();
      for (const QPointF& p : ink::shapeOutline(kind, s->pts.front(), s->pts.back())) copy->pts.append(m(p));
      copy->shape.reset();
      copy->pressures.reset();
      copy->nib.reset();
    }
    out.append(copy);
  }
  return out;
}

// Sorts the loop's edges into horizontal bands so that inside() looks only at edges near the
// point's height. A loop of 100 points gets 25 bands, one of fewer than 8 points a single band. An
// edge is stored in each band it touches, and the last point is joined to the first, which closes
// the loop.
lasso_geometry::PolygonTest::PolygonTest(const QList<QPointF>& poly) {
  if (poly.isEmpty()) return;
  double bottom = poly.front().y();
  top_ = bottom;
  for (const QPointF& p : poly) {
    top_ = std::min(top_, p.y());
    bottom = std::max(bottom, p.y());
  }
  // Bands of a few edges each on a long loop; one for a short one.
  const int count = int(std::clamp<qsizetype>(poly.size() / 4, 1, 256));
  // The floor keeps the divisions by the band height defined for a loop whose points all have the
  // same y.
  bandHeight_ = std::max((bottom - top_) / count, 1e-12);
  bands_.resize(size_t(count));
  const auto bandOf = [&](double y) { return std::clamp(int((y - top_) / bandHeight_), 0, count - 1); };
  for (qsizetype i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const QPointF a = poly[i], b = poly[j];
    for (int k = bandOf(std::min(a.y(), b.y())), last = bandOf(std::max(a.y(), b.y())); k <= last; ++k)
      bands_[size_t(k)].push_back({a, b});
  }
}

// Casts a ray to the right and flips the result at each edge crossed, so an odd number of
// crossings means inside. A point below the loop falls into the last band, where no edge spans its
// height, and comes out as outside.
bool lasso_geometry::PolygonTest::inside(QPointF r) const {
  if (bands_.empty() || !(r.y() >= top_)) return false;
  const size_t band = size_t(std::min((r.y() - top_) / bandHeight_, double(bands_.size() - 1)));
  bool in = false;
  for (const Edge& e : bands_[band]) {
    const QPointF a = e.a, b = e.b;
    // The edge's ends must lie on different sides of the point's height, which also means their y
    // values differ and the division below cannot be by zero.
    if ((a.y() > r.y()) != (b.y() > r.y()) &&
        r.x() < (b.x() - a.x()) * (r.y() - a.y()) / (b.y() - a.y()) + a.x())
      in = !in;
  }
  return in;
}

bool lasso_geometry::insidePolygon(const QList<QPointF>& poly, QPointF r) {
  return PolygonTest(poly).inside(r);
}

// bounds_ is in fractions of the page width, on both axes; the frame is in canvas pixels and lies
// kFrameInset outside it. Without bounds the result is an empty rectangle.
QRectF LassoSelection::_frame() const {
  if (!bounds_) return {};
  const double w = params_.pageWidth;
  return QRectF(bounds_->topLeft() * w, bounds_->size() * w)
      .adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset);
}

// Decides what the gesture will be. The handles are tried before the frame's inside, because their
// reach overlaps it: the rotate knob first, then the corners, then a move. A press elsewhere drops
// the selection and starts a new loop. params_.tools must be set.
void LassoSelection::press(QPointF q, ui::PointerDevice device) {
  device_ = device;
  const QPointF p = q / params_.pageWidth;
  SketchToolController& t = *params_.tools;
  // Must be read before the selections are cleared below. release() uses it to tell a tap that
  // only dismisses a selection, on whichever canvas, from a tap that picks a stroke.
  hadSelection_ = t.selectionOwner != nullptr;
  if (t.selectionOwner && t.selectionOwner != &owner_) t.selectionOwner->clearSelection();
  if (bounds_) {
    const QRectF f = _frame();
    if (QLineF(q, page_canvas::selRotateKnob(f, params_.pageWidth)).length() <= kKnobReach) {
      const QPointF c = bounds_->center();
      turnFrom_ = std::atan2(p.y() - c.y(), p.x() - c.x());
      // A set angle, even zero, marks a turn in progress; release() treats a turn that ends at
      // zero as no edit.
      turnAngle_ = 0.0;
      _beginDrag(QStringLiteral("rotate"), p);
      return;
    }
    for (int i = 0; i < 4; ++i) {
      if (QLineF(q, lasso_geometry::corner(f, i)).length() > kCornerReach) continue;
      corner_ = i;
      _beginDrag(QStringLiteral("scale"), p);
      return;
    }
    if (f.contains(q)) {
      _beginDrag(QStringLiteral("move"), p);
      return;
    }
    clear();
  }
  gesture_ = QStringLiteral("lasso");
  path_ = QList<QPointF>{p};
  loopDrawn_ = 0;
  canvas_.update();
}

// Freezes the strokes and bounds as they are at the press. Each later step of the drag is computed
// from these, not from the step before, so rounding does not build up and cancel() can put the
// bounds back.
void LassoSelection::_beginDrag(const QString& kind, QPointF p) {
  gesture_ = kind;
  dragFrom_ = p;
  dragStrokes_ = _strokesAt(_indexes());
  dragInk_ = inkBounds(dragStrokes_);
  dragBounds_ = bounds_.value_or(QRectF());
  params_.tools->claimed = true;
  lifted_ = selected_;
  // Set before the picture is made, so that paint() can fall back on the strokes themselves if the
  // image cannot be created.
  moved_ = dragStrokes_;
  _bakeLifted();
  frameImage_ = QImage();
  _syncEscape();
  _repaintInk();
}

// Draws the selected strokes once into an image, which the drag then only transforms. With w =
// 800, a ratio of 2 and ink starting at x = 0.25, the image starts at pixel 400 - 2 = 398 and
// liftedOrigin_ is at 199. Ink wholly off the page leaves a null image.
void LassoSelection::_bakeLifted() {
  const QSizeF size = page_canvas::pageSizeOf(params_);
  const qreal ratio = PageCanvas::bakeScale(size, canvas_.devicePixelRatioF());
  const double w = params_.pageWidth;
  // The strokes' part of the page only, with room for their edges' smoothing, at whole pixels.
  const QRect pixels = QRectF(dragInk_.topLeft() * w * ratio, dragInk_.size() * w * ratio)
                           .toAlignedRect()
                           .adjusted(-2, -2, 2, 2) &
                       QRect(QPoint(0, 0), (size * ratio).toSize());
  liftedImage_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  liftedOrigin_ = QPointF(pixels.topLeft()) / ratio;
  liftedXform_ = QTransform();
  if (liftedImage_.isNull()) return;
  liftedImage_.setDevicePixelRatio(ratio);
  liftedImage_.fill(Qt::transparent);
  QPainter c(&liftedImage_);
  c.setRenderHint(QPainter::Antialiasing);
  c.translate(-liftedOrigin_);
  ink::paintInk(c, dragStrokes_, w, nullptr, true);
}

void LassoSelection::move(QPointF q) {
  const double w = params_.pageWidth;
  const QPointF p = q / w;
  if (gesture_ == u"lasso") {
    if (!path_) return;
    const QPointF last = path_->back();
    const QPointF d = p - last;
    // Steps shorter than 2 px are dropped, which keeps the loop's point count down. Lengths are
    // compared squared and in page fractions: at a page width of 800 the limit is 0.0025.
    if (QPointF::dotProduct(d, d) < (2 / w) * (2 / w)) return;
    path_->append(p);
    // The loop is an open dashed line with nothing inside it: only the new edge, with the join into it
    // at the last point, changes.
    canvas_.update(QRectF(last * w, p * w).normalized().toAlignedRect().adjusted(-3, -3, 3, 3));
    return;
  }
  const QRectF ink(dragInk_.topLeft() * w, dragInk_.size() * w);
  // Taken before the bounds and the transform change, as the place the drag is leaving has to be
  // repainted too.
  const QRect before = selectionDrawn(_frame(), turnAngle_, ink, liftedXform_);
  if (gesture_ == u"move") {
    // The lifted copy moves as one picture; its strokes are shifted once, when the pointer lifts.
    const QPointF d = p - dragFrom_;
    bounds_ = dragBounds_.translated(d);
    liftedXform_ = QTransform::fromTranslate(d.x() * w, d.y() * w);
  } else if (gesture_ == u"scale") {
    // The corner opposite the dragged one stays fixed. With the anchor at 0.2, the corner at 0.6
    // and the pointer at 0.8, the factor is 0.6 / 0.4 = 1.5.
    const QPointF a = lasso_geometry::corner(dragBounds_, (corner_ + 2) % 4);
    const QPointF k = lasso_geometry::corner(dragBounds_, corner_);
    const auto factor = [](double to, double from, double anchor) {
      // A selection with almost no extent along this axis keeps its size there; dividing by that
      // extent would blow up.
      if (std::abs(from - anchor) < 1e-6) return 1.0;
      return std::clamp((to - anchor) / (from - anchor), kScaleMin, kScaleMax);
    };
    const double sx = factor(p.x(), k.x(), a.x()), sy = factor(p.y(), k.y(), a.y());
    const auto m = [a, sx, sy](QPointF r) { return a + QPointF((r.x() - a.x()) * sx, (r.y() - a.y()) * sy); };
    InkStrokeList next;
    for (const InkStrokePtr& s : std::as_const(dragStrokes_)) {
      auto copy = std::make_shared<InkStroke>(*s);
      for (QPointF& pt : copy->pts) pt = m(pt);
      // Pen width has one value for both axes, so it follows the geometric mean: factors 4 and 1
      // double it.
      copy->width *= std::sqrt(sx * sy);
      next.append(copy);
    }
    moved_ = next;
    bounds_ = QRectF(m(dragBounds_.topLeft()), m(dragBounds_.bottomRight())).normalized();
    // The same mapping as m but in pixels, for the picture: move the anchor to the origin, scale,
    // move back. The two must agree, or the ink would jump when the strokes are written.
    liftedXform_ = QTransform::fromTranslate(a.x() * w, a.y() * w);
    liftedXform_.scale(sx, sy);
    liftedXform_.translate(-a.x() * w, -a.y() * w);
  } else if (gesture_ == u"rotate") {
    const QPointF c = dragBounds_.center();
    const double a = std::atan2(p.y() - c.y(), p.x() - c.x());
    // Brings the turn into -180 to 180, as atan2 jumps at the left side. From 170 to -170 degrees
    // the raw difference is -340, which becomes 20. fmod keeps the sign of its input, hence the
    // added 360.
    double g = std::fmod((a - turnFrom_) * 180 / std::numbers::pi + 180, 360.0);
    if (g < 0) g += 360;
    g -= 180;
    // Near a multiple of 45 degrees the angle snaps: 43 becomes 45, while 40 stays. Both -180 and
    // 180 are the same turn, so one value is kept.
    const double s = std::round(g / 45) * 45;
    double angle = std::abs(g - s) < kSnapDegrees ? s : g;
    if (angle == -180) angle = 180;
    turnAngle_ = angle;
    moved_ = lasso_geometry::mapStrokes(dragStrokes_, lasso_geometry::turn(c, angle * std::numbers::pi / 180),
                                        std::fmod(angle, 90.0) == 0);
    liftedXform_ = QTransform::fromTranslate(c.x() * w, c.y() * w);
    liftedXform_.rotate(angle);
    liftedXform_.translate(-c.x() * w, -c.y() * w);
  } else {
    return;
  }
  canvas_.update(before | selectionDrawn(_frame(), turnAngle_, ink, liftedXform_));
}

// Measures each point against the first, not the path's length, so a small wobble is still a tap
// while a loop that returns to its start is not.
bool LassoSelection::_isTapPath(const QList<QPointF>& path) const {
  const double t = (device_ == ui::PointerDevice::Touch ? 12 : 8) / params_.pageWidth;
  for (const QPointF& p : path)
    if (QLineF(p, path.front()).length() > t) return false;
  return true;
}

// Looks around the tap within 16 px for touch and 10 px for other devices. near() narrows the
// candidates and strokeHit decides; they are tried from the last one back.
std::optional<int> LassoSelection::_tapStroke(const QList<QPointF>& path) const {
  if (!_isTapPath(path)) return std::nullopt;
  const double h = (device_ == ui::PointerDevice::Touch ? 16 : 10) / params_.pageWidth;
  const QPointF at = path.front();
  const QList<int> near = ink_.near(QRectF(at - QPointF(h, h), QSizeF(2 * h, 2 * h)));
  for (qsizetype k = near.size() - 1; k >= 0; --k)
    if (ink::strokeHit(ink_.strokes()[near[k]], at, h)) return near[k];
  return std::nullopt;
}

// The gesture is taken out of gesture_ first, so a later move() finds nothing to act on. A loop
// ends in a selection or in leaving the lasso; a drag ends in a commit, except for a turn back to
// zero, which writes nothing.
void LassoSelection::release() {
  const QString g = std::exchange(gesture_, QString());
  SketchToolController& t = *params_.tools;
  if (g == u"lasso") {
    const std::optional<QList<QPointF>> path = std::exchange(path_, std::nullopt);
    const bool tap = path && _isTapPath(*path);
    // With a selection present at the press no stroke is looked up, so a tap outside the frame
    // leaves the lasso even when it lands on ink.
    const std::optional<int> tapped = path && !hadSelection_ ? _tapStroke(*path) : std::nullopt;
    if (tap && !tapped) {
      canvas_.update();
      t.exitLasso();
      return;
    }
    if (tapped) {
      selected_ = {*tapped};
    } else if (path && path->size() >= 3) {
      QSet<int> inside;
      const lasso_geometry::PolygonTest loop(*path);
      // A stroke with a point inside the loop has its bounds over the loop's box.
      for (int i : ink_.near(QPolygonF(*path).boundingRect())) {
        const QList<QPointF>& pts = ink_.strokes()[i]->pts;
        qsizetype n = 0;
        for (const QPointF& pt : pts) n += loop.inside(pt) ? 1 : 0;
        // At least half of a stroke's points must be inside: 2 of 4, but 3 of 5. The first test
        // keeps out strokes without points, for which the second would hold.
        if (n > 0 && 2 * n >= pts.size()) inside.insert(i);
      }
      if (!inside.isEmpty()) selected_ = inside;
    }
    if (!selected_.isEmpty()) {
      _recomputeBounds();
      t.selectionOwner = &owner_;
    }
    _syncEscape();
    canvas_.update();
    // The tool dock's handwriting-to-text asked for this lasso.
    if (!selected_.isEmpty() && t.lassoAction == u"text") {
      // Cleared before the hook runs, so the request serves one loop only.
      t.update([&t] { t.lassoAction.reset(); });
      if (hooks_.convertToText) hooks_.convertToText();
    }
    return;
  }
  if (g.isEmpty()) return;
  t.claimed = false;
  // The bounds need no restoring here, because a turn never changes them while it is dragged.
  if (g == u"rotate" && (!turnAngle_ || *turnAngle_ == 0)) {
    turnAngle_.reset();
    moved_.reset();
    liftedImage_ = QImage();
    frameImage_ = QImage();
    lifted_.clear();
    _syncEscape();
    _repaintInk();
    return;
  }
  turnAngle_.reset();
  // During a move only the picture's transform followed the pointer and moved_ still holds the
  // strokes where they were. The offset is turned back into page fractions here and applied once;
  // scaling and turning have already mapped moved_.
  if (g == u"move" && moved_) {
    const QPointF d = QPointF(liftedXform_.dx(), liftedXform_.dy()) / params_.pageWidth;
    InkStrokeList next;
    next.reserve(dragStrokes_.size());
    for (const InkStrokePtr& s : std::as_const(dragStrokes_)) next.append(shifted(s, d));
    moved_ = next;
  }
  // The commit runs on its own after this returns. moved_ and its picture are left in place, so
  // the ink stays visible at its new position meanwhile.
  uncaught::launch(_commit(moved_.value_or(InkStrokeList())));
}

// Ends the gesture without writing. A drag puts back the bounds from its start and keeps the
// selection; a loop is just dropped, the earlier selection having been cleared at the press.
void LassoSelection::cancel() {
  const QString g = std::exchange(gesture_, QString());
  path_.reset();
  if (g != u"lasso" && !g.isEmpty()) {
    moved_.reset();
    liftedImage_ = QImage();
    frameImage_ = QImage();
    turnAngle_.reset();
    lifted_.clear();
    bounds_ = dragBounds_;
    params_.tools->claimed = false;
    if (hooks_.inkChanged) hooks_.inkChanged();
  }
  _syncEscape();
  canvas_.update();
}

void LassoSelection::_recomputeBounds() {
  std::optional<QRectF> b;
  for (int i : _indexes()) {
    for (const QPointF& p : ink_.strokes()[i]->pts) {
      // The first point gives a rectangle without size. The edges are then moved by hand, since
      // QRectF's own union ignores such null rectangles and would lose points.
      if (!b) {
        b = QRectF(p, QSizeF(0, 0));
        continue;
      }
      b->setLeft(std::min(b->left(), p.x()));
      b->setTop(std::min(b->top(), p.y()));
      b->setRight(std::max(b->right(), p.x()));
      b->setBottom(std::max(b->bottom(), p.y()));
    }
  }
  // Gives even a single point a box with some size: at a page width of 800 the padding is 3.2 px
  // on each side.
  if (b) b = b->adjusted(-kBoundsPad, -kBoundsPad, kBoundsPad, kBoundsPad);
  bounds_ = b;
}

// Indexes no longer present in the ink are left out, and sorting the set restores the ink's order,
// in which the strokes are drawn and written.
QList<int> LassoSelection::_indexes() const {
  QList<int> out;
  for (int i : selected_)
    if (i >= 0 && i < ink_.strokes().size()) out.append(i);
  std::sort(out.begin(), out.end());
  return out;
}

InkStrokeList LassoSelection::_strokesAt(const QList<int>& indexes) const {
  InkStrokeList out;
  for (int i : indexes)
    if (i < ink_.strokes().size()) out.append(ink_.strokes()[i]);
  return out;
}

// Replaces the selected strokes by `next` as one change. The undo step is handed over before the
// write starts; then the write and the reload are awaited in turn, because _selectTail needs the
// reloaded ink.
QCoro::Task<> LassoSelection::_commit(InkStrokeList next) {
  const QList<int> indexes = _indexes();
  QStringList added;
  for (const InkStrokePtr& s : std::as_const(next)) added << s->toJson();
  const PageInkChange change = ink_.stored(ink_.textsAt(indexes), added);
  if (params_.onEdit) params_.onEdit(change.undoStep());
  // The canvas may be destroyed during either wait. After each one this guard is checked before
  // members are touched again.
  QPointer<QWidget> self(&canvas_);
  auto write = change.write();
  co_await write;
  if (!self) co_return;
  auto reload = hooks_.reload();
  co_await reload;
  if (!self) co_return;
  _selectTail(int(added.size()));
}

// Selects the last n strokes, relying on newly written strokes being at the end: with 10 strokes
// and n = 3 these are 7, 8 and 9. If the ink holds fewer than n, all of it is selected.
void LassoSelection::_selectTail(int n) {
  selected_.clear();
  for (int i = std::max(int(ink_.strokes().size()) - n, 0); i < ink_.strokes().size(); ++i)
    selected_.insert(i);
  if (!selected_.isEmpty()) {
    _recomputeBounds();
    params_.tools->selectionOwner = &owner_;
  }
  _syncEscape();
  _repaintInk();
}

void LassoSelection::selectAll() {
  if (ink_.strokes().isEmpty()) return;
  SketchToolController* t = params_.tools;
  // Another canvas has to give up its selection before this one takes ownership.
  if (t->selectionOwner && t->selectionOwner != &owner_) t->selectionOwner->clearSelection();
  _selectTail(int(ink_.strokes().size()));
  _showBar();
}

void LassoSelection::clear() {
  liftedImage_ = QImage();
  frameImage_ = QImage();
  SketchToolController* t = params_.tools;
  // Only our own claim is withdrawn; a selection on another canvas is left alone.
  if (t && t->selectionOwner == &owner_) t->selectionOwner = nullptr;
  // Read before the fields are reset, so that clearing an already empty selection causes no
  // repaint.
  const bool had = !selected_.isEmpty() || path_ || !lifted_.isEmpty();
  selected_.clear();
  bounds_.reset();
  lifted_.clear();
  moved_.reset();
  path_.reset();
  // A loop never set the claim, only a drag did, so only a drag gives it back.
  if (!gesture_.isEmpty() && gesture_ != u"lasso" && t) t->claimed = false;
  gesture_.clear();
  _syncEscape();
  if (had) _repaintInk();
}

// Keeps exactly one escape handler registered while strokes are selected and none otherwise. It
// must be called after each change of selected_.
void LassoSelection::_syncEscape() {
  if (selected_.isEmpty()) turnBar_ = false;
  _showBar();
  if (!selected_.isEmpty()) {
    if (!escape_) {
      if (EscapeRegistry* registry = EscapeScope::maybeOf(&canvas_)) {
        QPointer<QWidget> self(&canvas_);
        escape_ = registry->push(
            [self, this] {
              if (self) clear();
              return true;
            },
            escape_stack::kPanelPriority);
      }
    }
  } else if (escape_) {
    // The member is emptied before the disposal. This also runs from within the handler itself,
    // when Escape calls clear().
    std::exchange(escape_, nullptr)->dispose();
  }
}

void LassoSelection::paint(QPainter& p) {
  const double w = params_.pageWidth;
  // The moving copy as drawn when the drag began, under the drag's transform; its strokes are
  // written when the pointer lifts.
  if (moved_ && !liftedImage_.isNull()) {
    p.save();
    if (liftedXform_.type() <= QTransform::TxTranslate) {
      // A move is drawn at whole pixels of the picture, a plain copy rather than a filtered one; the
      // strokes written when it ends lie exactly where the pointer took them.
      const double r = liftedImage_.devicePixelRatio();
      // Rounded to whole device pixels: a shift of 10.3 at a ratio of 2 becomes 21 pixels, or
      // 10.5.
      p.translate(std::round(liftedXform_.dx() * r) / r, std::round(liftedXform_.dy() * r) / r);
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setTransform(liftedXform_, true);
    }
    p.drawImage(liftedOrigin_, liftedImage_);
    p.restore();
  } else if (moved_) {
    p.save();
    // During a move moved_ is still unshifted and needs the transform. For scaling and turning its
    // points are already mapped, and once released a move's are too, so the transform would then
    // be applied twice.
    if (gesture_ == u"move") p.setTransform(liftedXform_, true);
    ink::paintInk(p, *moved_, w, nullptr, true);
    p.restore();
  }
  if (!path_) loopImage_ = QImage();
  if (path_ && path_->size() > 1) {
    if (!_drawLoop()) {
      dashLoop(p, *path_, w);
    } else if (!loopArea_.isEmpty()) {
      const qreal ratio = canvas_.devicePixelRatioF();
      p.drawImage(QRectF(QPointF(loopShown_.topLeft()) + QPointF(loopArea_.topLeft()) / ratio,
                         QSizeF(loopArea_.size()) / ratio),
                  loopImage_, QRectF(loopArea_));
    }
  }
  if (bounds_ && gesture_ == u"move" && !turnAngle_)
    _paintMovedFrame(p);
  else if (bounds_)
    _paintFrame(p, _frame());
}

// Keeps the dashed loop in an image of the visible part of the canvas and adds only the edges new
// since the last paint. Returns false when nothing is visible or no image can be made, and paint()
// then dashes the loop directly.
bool LassoSelection::_drawLoop() {
  const QList<QPointF>& loop = *path_;
  const double w = params_.pageWidth;
  const qreal ratio = canvas_.devicePixelRatioF();
  // The part of the canvas on screen only: a zoomed page is far larger than the view.
  const QRect shown = insideAncestors(canvas_);
  if (shown.isEmpty()) return false;
  const QSize pixels = (QSizeF(shown.size()) * ratio).toSize();
  const auto toPicture = [&](const QRectF& r) {
    return QRectF((r.topLeft() - QPointF(shown.topLeft())) * ratio, r.size() * ratio).toAlignedRect();
  };
  // What the edges since the picture was drawn change: each with the join at its start, as the loop's
  // repaint asks for them.
  QRect changed;
  // The picture starts afresh when its size, the visible part or the zoom has changed, or when a
  // new loop began, for which press() set loopDrawn_ to 0.
  if (loopImage_.size() != pixels || loopShown_ != shown || loopDrawn_ < 2 || loopDrawn_ > loop.size() ||
      loopWidth_ != w) {
    loopImage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (loopImage_.isNull()) return false;
    loopImage_.fill(Qt::transparent);
    loopArea_ = QRect();
    changed = loopImage_.rect();
  } else {
    for (qsizetype k = loopDrawn_; k < loop.size(); ++k)
      changed |=
          toPicture(QRectF(loop[k - 1] * w, loop[k] * w).normalized().toAlignedRect().adjusted(-3, -3, 3, 3));
    changed &= loopImage_.rect();
  }
  loopDrawn_ = loop.size();
  loopWidth_ = w;
  loopShown_ = shown;
  if (!changed.isEmpty()) {
    QPainter c(&loopImage_);
    // The changed area is wiped first, because drawing smoothed edges over themselves would make
    // them darker. The clip then keeps the redrawing to that same area.
    c.setCompositionMode(QPainter::CompositionMode_Source);
    c.fillRect(changed, Qt::transparent);
    c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    c.setClipRect(changed);
    c.setRenderHint(QPainter::Antialiasing);
    c.scale(ratio, ratio);
    c.translate(-QPointF(shown.topLeft()));
    dashLoop(c, loop, w);
  }
  // The loop's pen reaches a pixel or so beyond its points.
  QRectF points(loop.front() * w, QSizeF(0, 0));
  for (const QPointF& pt : loop) points = ink::unite(points, QRectF(pt * w, QSizeF(0, 0)));
  // Only the part of the image around the loop is worth copying; paint() skips the copy when this
  // is empty.
  loopArea_ = toPicture(points).adjusted(-4, -4, 4, 4) & loopImage_.rect();
  return true;
}

void LassoSelection::_drawMovedFrame(const QRectF& frame) {
  const qreal ratio = canvas_.devicePixelRatioF();
  const QRectF area = selectionDrawn(frame, std::nullopt, QRectF(), QTransform());
  const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
  frameImage_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  if (frameImage_.isNull()) return;
  frameImage_.setDevicePixelRatio(ratio);
  frameImage_.fill(Qt::transparent);
  frameImageAt_ = QPointF(pixels.topLeft()) / ratio;
  frameImageFor_ = frame;
  QPainter c(&frameImage_);
  c.setRenderHint(QPainter::Antialiasing);
  c.translate(-frameImageAt_);
  _paintFrame(c, frame);
}

void LassoSelection::_paintMovedFrame(QPainter& p) {
  // A dashed outline round a whole page costs more to draw than the page's picture: the frame is drawn
  // once and its picture laid at the lifted strokes' offset, along the frame's edges only, where
  // something is drawn. It is drawn again where the rotate knob changes sides.
  const double w = params_.pageWidth;
  const double r = canvas_.devicePixelRatioF();
  // Rounded like the ink's picture in paint(), so the frame and the strokes move in step.
  const QPointF shift(std::round(liftedXform_.dx() * r) / r, std::round(liftedXform_.dy() * r) / r);
  const QRectF frame = QRectF(dragBounds_.topLeft() * w, dragBounds_.size() * w)
                           .adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset)
                           .translated(shift);
  const auto knobOf = [w](const QRectF& f) { return page_canvas::selRotateKnob(f, w) - f.topLeft(); };
  // The knob is compared by its place relative to the frame's corner, so an ordinary move reuses
  // the picture.
  if (frameImage_.isNull() || frameImage_.devicePixelRatio() != r || knobOf(frameImageFor_) != knobOf(frame))
    _drawMovedFrame(frame);
  if (frameImage_.isNull()) {
    _paintFrame(p, frame);
    return;
  }
  const QRect image = frameImage_.rect();
  // The hollow middle, where the frame draws nothing. A frame no wider than 96 px or no higher
  // than 32 px has none and is copied whole.
  const QRectF inside = frameImageFor_.adjusted(kFrameReachX, kFrameReachY, -kFrameReachX, -kFrameReachY)
                            .translated(-frameImageAt_);
  QList<QRect> bands{image};
  if (inside.width() > 0 && inside.height() > 0) {
    // Rounding up at the left and top and down at the right and bottom makes the hole smaller, so
    // no drawn pixel falls between the four bands.
    const int left = int(std::ceil(inside.left() * r)), top = int(std::ceil(inside.top() * r));
    const int right = int(std::floor(inside.right() * r)), bottom = int(std::floor(inside.bottom() * r));
    bands = {QRect(0, 0, image.width(), top), QRect(0, bottom, image.width(), image.height() - bottom),
             QRect(0, top, left, bottom - top), QRect(right, top, image.width() - right, bottom - top)};
  }
  const QPointF at = frameImageAt_ + frame.topLeft() - frameImageFor_.topLeft();
  for (const QRect& band : std::as_const(bands))
    if (!band.isEmpty())
      p.drawImage(QRectF(at + QPointF(band.topLeft()) / r, QSizeF(band.size()) / r), frameImage_, band);
}

// Strokes with a shape are not writing and are passed over; the indexes come in ink order.
QList<int> LassoSelection::handwriting() const {
  QList<int> out;
  for (int i : _indexes())
    if (!ink_.strokes()[i]->shape) out.append(i);
  return out;
}

QCoro::Task<> LassoSelection::pasteStrokesAt(QPointF p) {
  if (InkClipboard::strokes().isEmpty()) co_return;
  QStringList texts;
  for (const InkStroke& s : InkClipboard::placeAt(p, params_.settings.aspect())) texts << s.toJson();
  SketchToolController* tools = params_.tools;
  if (tools->selectionOwner) tools->selectionOwner->clearSelection();
  // A store that reports failure ends the paste with nothing selected. On success the lasso is
  // entered first and the pasted strokes, now last in the ink, become the selection.
  if (!co_await hooks_.store(ink_.stored({}, texts))) co_return;
  tools->enterLasso();
  _selectTail(int(texts.size()));
}
