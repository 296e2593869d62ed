/*
 * Turns three values from setPull into the look of a round button: a ring, a disc and a plus or
 * check. ringValue, ringOpacity, iconTurnDegrees and looksArmed derive what is drawn from those
 * values, so nothing else needs updating. paintEvent draws the ring itself, then leaves the disc
 * to paintButton, styled by ownStyle.
 */
#include "screens/sketch/canvas/sketch_add_page_button.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/curves.h"
#include "ui/theme.h"

SketchAddPageButton::SketchAddPageButton(QWidget* parent) : ui::Button(Variant::Text, {}, {}, parent) {
  // The plus turns with the pull; the check stands still.
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    p.save();
    // With the origin at the box's centre, the rotation turns the plus about its own middle.
    p.translate(box.center());
    if (!adding_) p.rotate(iconTurnDegrees());
    p.setFont(icons::font(24));
    p.setPen(ink);
    p.drawText(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), Qt::AlignCenter,
               icons::text(adding_ ? kCheck : kPlus));
    p.restore();
  });
  setToolTip(QStringLiteral("Add page"));
  setAccessibleName(QStringLiteral("Add page"));
  setFixedSize(kSide, kSide);
  settleSub_ = settleFade_.listen([this] { update(); });
}

void SketchAddPageButton::setPull(double progress, bool adding, bool settled) {
  if (progress == progress_ && adding == adding_ && settled == settled_) return;
  // The fade starts only on the change to settled; repeated calls while settled let it run on.
  // Leaving the settled state puts it back to 0, so the next ring starts undimmed.
  if (settled && !settled_) settleFade_.forward(0);
  if (!settled) settleFade_.setValue(0);
  progress_ = progress;
  adding_ = adding;
  settled_ = settled;
  update();
}

bool SketchAddPageButton::looksArmed() const { return progress_ >= 1 || (adding_ && !settled_); }

double SketchAddPageButton::ringValue() const {
  if (adding_ || looksArmed()) return 1;
  return std::clamp(progress_, 0.0, 1.0);
}

double SketchAddPageButton::ringOpacity() const {
  const double p = std::clamp(progress_, 0.0, 1.0);
  // Unless adding, a pull of 0.06 is half of kRingFadeIn, so the curve is read at 0.5; from 0.12
  // on the ring is fully there.
  const double shown = adding_ ? 1.0 : ui::curves::easeOut(std::clamp(p / kRingFadeIn, 0.0, 1.0));
  return settled_ ? shown * (1 - settleFade_.value()) : shown;
}

double SketchAddPageButton::iconTurnDegrees() const { return std::clamp(progress_, 0.0, 1.0) * 90; }

void SketchAddPageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF square(0, 0, kSide, kSide);
  const double opacity = ringOpacity();
  if (opacity > 0) {
    p.save();
    p.setOpacity(opacity);
    // 62 / 2 - 1.5 = 29.5 keeps the 3 pixel stroke inside the widget.
    const double radius = kSide / 2.0 - 1.5;
    const QRectF circle(square.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.16), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    if (const double value = ringValue(); value > 0) {
      p.setPen(QPen(colors.primary, 3, Qt::SolidLine, Qt::RoundCap));
      // drawArc counts in sixteenths of a degree: it starts at twelve o'clock, and the minus sign
      // runs it clockwise. A value of 0.25 spans -1440, a quarter turn.
      p.drawArc(circle, 90 * 16, -int(value * 360 * 16));
    }
    p.restore();
  }
  const double scale = looksArmed() ? 1.08 : 1;
  p.translate(square.center());
  p.scale(scale, scale);
  p.translate(-square.center());
  paintButton(p);
}

std::optional<ui::ButtonStyle> SketchAddPageButton::ownStyle() const {
  const auto& colors = ui::Theme::of(this).colors;
  const bool armed = looksArmed();
  ui::ButtonStyle s;
  // The rim is (62 - 48) / 2 = 7 pixels, which leaves room for the ring and the armed disc's
  // growth.
  const double rim = (kSide - kDisc) / 2.0;
  s.inset = QMarginsF(rim, rim, rim, rim);
  s.height = kDisc;
  s.iconSize = 24;
  s.horizontalPadding = (kDisc - 24) / 2.0;
  s.background =
      armed ? colors.primary : (colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface);
  s.side = ui::BorderSide{armed ? colors.primary : ui::atOpacity(colors.onSurface, 0.25), 1};
  s.foreground = armed ? colors.onPrimary : colors.onSurface;
  s.overlay = Qt::transparent;
  return s;
}
