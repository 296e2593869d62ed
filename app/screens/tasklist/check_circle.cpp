/*
 * Turns a CheckCircleLook into colours and cached shapes, and paints them around the view's
 * centre. setLook stores the look and sets or animates the head's turn, which paintCircle reads on
 * every repaint. paintEvent draws the circle first and the mark over it, either straight onto the
 * view or through one image when a parent is faded. Presses and releases are judged separately:
 * the press must fall in the box, the release near the centre.
 */
#include "screens/tasklist/check_circle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <cmath>
#include <map>
#include <tuple>

#include "kit/app_media.h"
#include "kit/text_metrics.h"
#include "kit/tick_mark.h"
#include "theme/app_theme.h"
#include "ui/curves.h"
#include "ui/theme.h"

namespace check_circle {

namespace {

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

bool fadesAsLayer(const CheckCircleLook& look) { return look.count > 0 && look.fade < 1; }

// The band of width w along the segment a–b.
QPainterPath band(QPointF a, QPointF b, double w) {
  const QPointF d = b - a;
  const double len = std::hypot(d.x(), d.y());
  // The normal is scaled to half the width. Equal points give a zero offset instead of a division
  // by zero, and the band is then empty.
  const QPointF n = len > 0 ? QPointF(-d.y(), d.x()) * (w / 2 / len) : QPointF();
  QPainterPath path;
  path.moveTo(a + n);
  path.lineTo(b + n);
  path.lineTo(b - n);
  path.lineTo(a - n);
  path.closeSubpath();
  return path;
}

}  // namespace

double diameterOf(bool full) { return full ? 20 : 17; }
double boxOf(bool full) { return full ? 24 : 20; }
double tickSizeOf(bool full) { return full ? 11.5 : 9.5; }
double tickStrokeOf(bool full) { return full ? 2.3 : 2.0; }

bool tapHits(double distance, bool touch) { return distance <= (touch ? 16 : 8.5); }

Colors colorsOf(const CheckCircleLook& look, const QColor& primary, const QColor& onPrimary,
                const QColor& onSurface, const QColor& onSurfaceVariant, const QColor& lateRed) {
  // A colour left invalid is not painted. The branches set either the ring or the fill, never
  // both, and paintCircle relies on that to choose between outline and solid disc.
  Colors c;
  if (look.done) {
    c.fill = look.full ? primary : alpha(primary, 0.6);
    if (!look.editable) c.fill = alpha(c.fill, 0.5);
  } else if (look.late) {
    c.ring = lateRed;
  } else {
    c.ring = look.editable ? alpha(onSurfaceVariant, 0.7) : alpha(onSurface, 0.38);
    if (look.count > 0 && look.editable) c.disc = alpha(onSurfaceVariant, 0.08);
  }
  c.mark = look.done ? onPrimary : onSurfaceVariant;
  // Without a count the fade goes into each colour here; with one it is left to opacityOf, so it
  // is never applied twice.
  if (look.fade < 1 && !fadesAsLayer(look)) {
    for (QColor* colour : {&c.ring, &c.fill, &c.disc, &c.mark})
      if (colour->isValid()) *colour = alpha(*colour, look.fade);
  }
  return c;
}

double opacityOf(const CheckCircleLook& look) { return fadesAsLayer(look) ? look.fade : 1; }

bool knocksTickOut(const CheckCircleLook& look) {
  return look.done && look.count == 0 && look.fade < 1 && !fadesAsLayer(look);
}

QString tooltipOf(const CheckCircleLook& look) {
  if (look.count <= 0) return {};
  return look.expanded ? QStringLiteral("Slide right to hide sub-tasks")
                       : QStringLiteral("Slide right to show sub-tasks");
}

const QPainterPath& headPath(bool done, double d) {
  static std::map<std::pair<double, bool>, QPainterPath> heads;
  // The reference handed out stays good because a std::map does not move its entries when others
  // are added.
  const auto [it, made] = heads.try_emplace({d, done});
  if (!made) return it->second;
  const double u = d / 20;
  // At d = 20 an open head's base lies at 8.6, inside the ring's outer edge at 10, so the two
  // join. A done head starts at 7 and gapClip cuts off what lies within 11.2.
  const double base = done ? d / 2 - 3 * u : d / 2 - 1.4 * u;
  const double h = (done ? 6 : 5) * u;
  const double t = (done ? 17 : 16) * u;
  const double k = 0.7 * u;
  QPainterPath& path = it->second;
  path.moveTo(base, -h);
  path.lineTo(t - k, -0.8 * k);
  path.quadTo(t, 0, t - k, 0.8 * k);
  path.lineTo(base, h);
  path.closeSubpath();
  return path;
}

const QPainterPath& gapClip(double d) {
  static std::map<double, QPainterPath> clips;
  const auto [it, made] = clips.try_emplace(d);
  if (!made) return it->second;
  QPainterPath& path = it->second;
  path.setFillRule(Qt::OddEvenFill);
  // Under the odd-even rule the ellipse becomes a hole in the rectangle. The rectangle reaches 2 *
  // d each way, well past the head's tip at less than 0.85 * d.
  path.addRect(-2 * d, -2 * d, 4 * d, 4 * d);
  path.addEllipse(QPointF(), d / 2 + 1.2, d / 2 + 1.2);
  return path;
}

const QPainterPath& discWithoutTick(double box, double d, double tickSize, double stroke) {
  static std::map<std::tuple<double, double, double, double>, QPainterPath> discs;
  const auto [it, made] = discs.try_emplace({box, d, tickSize, stroke});
  if (!made) return it->second;
  const QPointF c(box / 2, box / 2);
  const auto [p1, p2, p3] =
      tick_mark::points(QRectF(c - QPointF(tickSize, tickSize) / 2, QSizeF(tickSize, tickSize)));
  QPainterPath tick;
  for (const QPointF& at : {p1, p2, p3}) tick.addEllipse(at, stroke / 2, stroke / 2);
  // The circles round the tick's ends and corner. The parts are united, not just added, because a
  // path's default odd-even fill would leave holes where they overlap.
  tick = tick.united(band(p1, p2, stroke)).united(band(p2, p3, stroke));
  QPainterPath disc;
  disc.addEllipse(c, d / 2, d / 2);
  it->second = disc.subtracted(tick);
  return it->second;
}

}  // namespace check_circle

CheckCircle::CheckCircle(QWidget* parent) : ui::View(parent) {
  setCursor(Qt::PointingHandCursor);
  turnTicks_ = turn_.listen([this] { update(); });
}

void CheckCircle::setLook(const CheckCircleLook& look, bool turn) {
  const double target = look.count > 0 && look.expanded ? 1 : 0;
  // Only a circle that was a parent and stays one turns its head; when the head appears or goes,
  // the value jumps. The old look has to be read before look_ is overwritten.
  const bool turns = turn && look_.count > 0 && look.count > 0;
  const double before = look_.count > 0 && look_.expanded ? 1 : 0;
  look_ = look;
  // When a turn is asked for but the fold is unchanged, neither branch runs, so a turn already
  // under way goes on to its end.
  if (!turns)
    turn_.setValue(target);
  else if (target != before)
    turn_.animateTo(target, kTurnMs, ui::curves::easeInOutCubic);
  setCursor(look.editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(check_circle::tooltipOf(look));
  if (!toolTip().isEmpty() && !hoverTip_) hoverTip_ = new ui::HoverTip(this, kTipWaitMs);
  update();
}

QSize CheckCircle::sizeHint() const {
  const int box = int(check_circle::boxOf(look_.full));
  return {box, box};
}

void CheckCircle::paintEvent(QPaintEvent*) {
  const auto& colors = ui::Theme::of(this).colors;
  const check_circle::Colors c =
      check_circle::colorsOf(look_, colors.primary, colors.onPrimary, colors.onSurface,
                             colors.onSurfaceVariant, app_theme::overdueRed(colors.surface));
  QPainter p(this);
  const double opacity = check_circle::opacityOf(look_);
  if (opacity >= 1) {
    paintCircle(p, c);
    paintMark(p, c);
    return;
  }
  // A faded parent is drawn whole in a layer laid at the fade's opacity.
  const double dpr = devicePixelRatioF();
  QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  // The ratio lets both painters keep the view's coordinates, and paintCircle reads it back from
  // the device to size its own inner layer.
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the image is drawn onto the view.
    QPainter l(&layer);
    paintCircle(l, c);
    paintMark(l, c);
  }
  p.setOpacity(opacity);
  p.drawImage(QPointF(), layer);
}

// The disc, the ring or fill, and a parent's head.
void CheckCircle::paintCircle(QPainter& p, const check_circle::Colors& c) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double d = check_circle::diameterOf(look_.full);
  p.setPen(Qt::NoPen);
  if (c.disc.isValid()) {
    p.setBrush(c.disc);
    // At d = 20 the disc's radius is 8 and the ring's inner edge lies at 8.25, so the two tints do
    // not overlap.
    p.drawEllipse(centre, d / 2 - 2, d / 2 - 2);
  }
  const QColor main = c.ring.isValid() ? c.ring : c.fill;
  if (!main.isValid()) return;
  const bool head = look_.count > 0;
  // A see-through parent is drawn solid in a layer at the colour's alpha, so its head does not show
  // through the ring where they meet.
  const bool layered = head && main.alphaF() < 1;
  QImage layer;
  QPainter layerPainter;
  QPainter* q = &p;
  // Half the side is 0.8 * d + 2, which is 18 at d = 20 and holds the head's tip, just under 17,
  // at any angle of its turn.
  const double side = 2 * (0.8 * d + 2);
  const QRectF bound(centre - QPointF(side, side) / 2, QSizeF(side, side));
  if (layered) {
    const double dpr = p.device()->devicePixelRatioF();
    // toSize rounds, so the extra pixel keeps the edge covered: at d = 17 and ratio 1 the side of
    // 31.2 becomes 31, then 32.
    layer = QImage((bound.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    layerPainter.begin(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    layerPainter.translate(-bound.topLeft());
    q = &layerPainter;
  }
  QColor ink = main;
  // The alpha is taken out here and put back once, when the finished layer is drawn.
  if (layered) ink.setAlphaF(1);
  q->setPen(Qt::NoPen);
  if (c.fill.isValid() && !c.ring.isValid()) {
    q->setBrush(ink);
    if (check_circle::knocksTickOut(look_)) {
      const double box = check_circle::boxOf(look_.full);
      // The cached path is centred in a box that starts at the origin, so it is moved to put that
      // box's centre on the view's.
      q->drawPath(check_circle::discWithoutTick(box, d, check_circle::tickSizeOf(look_.full),
                                                check_circle::tickStrokeOf(look_.full))
                      .translated(centre - QPointF(box, box) / 2));
    } else {
      q->drawEllipse(centre, d / 2, d / 2);
    }
  } else {
    q->setBrush(Qt::NoBrush);
    q->setPen(QPen(ink, 1.75));
    // The radius is reduced by half the pen's width, so the ring's outer edge falls at d / 2, the
    // same as a filled disc's.
    q->drawEllipse(centre, d / 2 - 0.875, d / 2 - 0.875);
  }
  if (head) {
    q->save();
    q->translate(centre);
    // The y axis points down, so a positive angle turns clockwise: 0 points right, 90 degrees
    // points down.
    q->rotate(turn_.value() * 90);
    if (look_.done) q->setClipPath(check_circle::gapClip(d));
    q->setPen(Qt::NoPen);
    q->setBrush(ink);
    q->drawPath(check_circle::headPath(look_.done, d));
    q->restore();
  }
  if (!layered) return;
  layerPainter.end();
  p.save();
  // Multiplied with the painter's own opacity rather than replacing it; save and restore keep it
  // from reaching the mark drawn next.
  p.setOpacity(p.opacity() * main.alphaF());
  p.drawImage(bound.topLeft(), layer);
  p.restore();
}

// The count of shown sub-tasks, or a done task's tick.
void CheckCircle::paintMark(QPainter& p, const check_circle::Colors& c) const {
  const QPointF centre = QRectF(rect()).center();
  if (look_.count > 0) {
    ui::TextStyle style;
    // Two digits get a smaller size to fit the disc, and counts above 99 are drawn as 99.
    style.pixelSize = look_.count < 10 ? 11 : 9;
    style.weight = 800;
    style.lineHeight = 1.0;
    const double scale = AppMedia::of(this).textScale;
    const double box = check_circle::boxOf(look_.full);
    // The digits' ink is centred on the circle.
    const double top =
        centre.y() - box / 2 + std::clamp(box / 2 - text_metrics::textInkCentre(style, scale), 0.0, box);
    QFont font = style.font();
    font.setPixelSize(qRound(style.pixelSize * scale));
    const QFontMetricsF fm(font);
    const double size = font.pixelSize();
    // Centres ascent plus descent in a line as high as the font size, then rounds. With size 11,
    // ascent 10 and descent 3 the baseline is (11 - 13) / 2 + 10 = 9.
    const double baseline = std::round((size - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
    const QString digits = QString::number(std::min(look_.count, 99));
    p.setFont(font);
    p.setPen(c.mark);
    p.drawText(QPointF(centre.x() - fm.horizontalAdvance(digits) / 2, top + baseline), digits);
  } else if (look_.done) {
    const double s = check_circle::tickSizeOf(look_.full);
    tick_mark::paint(p, QRectF(centre - QPointF(s, s) / 2, QSizeF(s, s)), c.mark,
                     check_circle::tickStrokeOf(look_.full));
  }
}

void CheckCircle::mousePressEvent(QMouseEvent* event) {
  // Beyond the box the press is the row's.
  const double half = check_circle::boxOf(look_.full) / 2;
  const QPointF d = event->position() - QRectF(rect()).center();
  const bool inBox = std::abs(d.x()) <= half && std::abs(d.y()) <= half;
  // A read-only circle or another button leaves the event ignored as well, so it passes on to the
  // parent widget.
  pressed_ = inBox && look_.editable && event->button() == Qt::LeftButton;
  event->setAccepted(pressed_);
}

void CheckCircle::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release that follows an accepted press counts, and the flag is cleared before onTap
  // runs.
  if (!std::exchange(pressed_, false)) return;
  const QPointF d = event->position() - QRectF(rect()).center();
  const bool touch =
      event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
  // The distance is measured where the pointer is let go. A release at (10, 10) from the centre is
  // about 14.1 away: a tap by touch, none by mouse.
  if (check_circle::tapHits(std::hypot(d.x(), d.y()), touch) && onTap) onTap();
}
