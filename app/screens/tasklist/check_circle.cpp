/*
 * Draws a round task marker and turns clicks near its centre into onTap. The sizes, the hit test
 * and the colours come from plain functions that need no widget, and paintEvent feeds them the
 * current look and the theme. A colour left invalid means that its layer is not drawn, which is
 * how the look decides between disc, fill and ring. A tap needs a press and a release, linked by
 * pressed_.
 */
#include "screens/tasklist/check_circle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <cmath>

#include "ui/theme.h"

namespace check_circle {

namespace {

// Scales the alpha the colour already has, so dimming adds up: a done, view-only circle that is
// not full ends at 0.6 × 0.5 = 0.3 of the primary's alpha.
QColor alpha(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

}  // namespace

double diameterOf(bool full) { return full ? 20 : 17; }
double boxOf(bool full) { return full ? 24 : 20; }

// 8.5 is the radius of the small circle; on the full one, whose radius is 10, a mouse click on the
// outer 1.5 misses. The touch radius of 16 reaches past the sides of both boxes.
bool tapHits(double distance, bool touch) { return distance <= (touch ? 16 : 8.5); }

// Done is tested before late, so a finished task loses its red ring. Fill and ring are never both
// set, and the faint disc appears only on an open, editable row that is not late and has a count.
Colors colorsOf(const CheckCircleLook& look, const QColor& primary, const QColor& onPrimary,
                const QColor& onSurface, const QColor& onSurfaceVariant, const QColor& lateRed) {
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
  if (look.fade < 1) {
    for (QColor* colour : {&c.ring, &c.fill, &c.disc, &c.mark})
      if (colour->isValid()) *colour = alpha(*colour, look.fade);
  }
  return c;
}

}  // namespace check_circle

namespace {

constexpr QRgb kLateRed = 0xFFE5484D;

}  // namespace

CheckCircle::CheckCircle(QWidget* parent) : ui::View(parent) { setCursor(Qt::PointingHandCursor); }

void CheckCircle::setLook(const CheckCircleLook& look) {
  look_ = look;
  setCursor(look.editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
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
                             colors.onSurfaceVariant, QColor::fromRgba(kLateRed));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double d = check_circle::diameterOf(look_.full);
  if (c.disc.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.disc);
    p.drawEllipse(centre, d / 2 - 2, d / 2 - 2);
  }
  if (c.fill.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    p.drawEllipse(centre, d / 2, d / 2);
  } else if (c.ring.isValid()) {
    p.setPen(QPen(c.ring, 1.6));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the radius is cut by half of its 1.6 width: for a diameter of
    // 20 the ring covers 8.4 to 10 and ends where a filled circle would.
    p.drawEllipse(centre, d / 2 - 0.8, d / 2 - 0.8);
  }
  // The count wins over the tick, so a done parent shows its number on the filled circle. From 10
  // on the digits are smaller, and 100 or more shows as 99.
  if (look_.count > 0) {
    QFont font = p.font();
    font.setPixelSize(look_.count < 10 ? 11 : 9);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(c.mark);
    p.drawText(rect(), Qt::AlignCenter, QString::number(std::min(look_.count, 99)));
  } else if (look_.done) {
    const double size = look_.full ? 11.5 : 9.5;
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-0.42, 0.02) * size);
    tick.lineTo(centre + QPointF(-0.12, 0.3) * size);
    tick.lineTo(centre + QPointF(0.42, -0.28) * size);
    p.setPen(QPen(c.mark, look_.full ? 2.3 : 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
}

// A press that is not taken stays unaccepted and so goes on to the parent widget.
void CheckCircle::mousePressEvent(QMouseEvent* event) {
  pressed_ = look_.editable && event->button() == Qt::LeftButton;
  event->setAccepted(pressed_);
}

void CheckCircle::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared before anything else, so a release without a taken press does nothing and
  // onTap runs with the press already over.
  if (!std::exchange(pressed_, false)) return;
  const QPointF d = event->position() - QRectF(rect()).center();
  const bool touch =
      event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
  if (check_circle::tapHits(std::hypot(d.x(), d.y()), touch) && onTap) onTap();
}
