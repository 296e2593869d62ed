/*
 * Draws the round add-page button: a plus on a disc, inside a ring that fills as the pull goes
 * from 0 to 1. setPull() takes the state, and small methods derive the ring, its opacity and the
 * icon's turn from it for paintEvent(). While a page is being added the glyph is a check and the
 * ring is full; once settled, the ring fades out through settleFade_, whose steps repaint the
 * button.
 */
#include "screens/sketch/sketch_add_page_button.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/curves.h"
#include "ui/theme.h"

SketchAddPageButton::SketchAddPageButton(QWidget* parent) : ui::Pressable(parent) {
  setToolTip(QStringLiteral("Add page"));
  setAccessibleName(QStringLiteral("Add page"));
  setFixedSize(kSide, kSide);
  settleSub_ = settleFade_.listen([this] { update(); });
}

void SketchAddPageButton::setPull(double progress, bool adding, bool settled) {
  if (progress == progress_ && adding == adding_ && settled == settled_) return;
  // Compared with the old settled_, so the fade starts on the change alone and repeated calls do
  // not restart it.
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
  const double shown = adding_ ? 1.0 : ui::curves::easeOut(std::clamp(p / kRingFadeIn, 0.0, 1.0));
  return settled_ ? shown * (1 - settleFade_.value()) : shown;
}

double SketchAddPageButton::iconTurnDegrees() const { return std::clamp(progress_, 0.0, 1.0) * 90; }

void SketchAddPageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF square(0, 0, kSide, kSide);
  const bool armed = looksArmed();

  const double opacity = ringOpacity();
  if (opacity > 0) {
    p.save();
    p.setOpacity(opacity);
    const double radius = kSide / 2.0 - 1.5;
    const QRectF circle(square.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QColor track = colors.onSurface;
    track.setAlphaF(0.16);
    p.setPen(QPen(track, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    if (const double value = ringValue(); value > 0) {
      p.setPen(QPen(colors.primary, 3, Qt::SolidLine, Qt::RoundCap));
      // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
      // starts at twelve and the minus sign runs it clockwise: a value of 0.25 spans -1440, a
      // quarter turn.
      p.drawArc(circle, 90 * 16, -int(value * 360 * 16));
    }
    p.restore();
  }

  const double scale = armed ? 1.08 : 1;
  // With the origin at the centre, the scale and the icon's turn both act about the middle of the
  // disc.
  p.translate(square.center());
  p.scale(scale, scale);
  const QRectF disc(-kDisc / 2.0, -kDisc / 2.0, kDisc, kDisc);
  QColor outline = colors.onSurface;
  outline.setAlphaF(0.25);
  p.setPen(QPen(armed ? colors.primary : outline, 1));
  p.setBrush(armed ? colors.primary
                   : (colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface));
  p.drawEllipse(disc);

  QFont font(QStringLiteral("lucide"));
  font.setPixelSize(24);
  p.setFont(font);
  p.setPen(armed ? colors.onPrimary : colors.onSurface);
  if (!adding_) p.rotate(iconTurnDegrees());
  p.drawText(disc, Qt::AlignCenter, QString(QChar(adding_ ? kCheck : kPlus)));
}
