/*
 * Supplies the drawing helpers and round buttons of a viewer, in white at varying opacity, with
 * type badges tinted by MIME type. A button is given its picture as a glyph function, which
 * headerGlyph() and audioGlyph() build from the two icon sets. The button works out the icon's box
 * and colour and passes them to the glyph at each paint. The play disc is a button that paints
 * itself and uses no glyph.
 */
#include "screens/panes/viewer_controls.h"

#include <QPainter>

#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachment_files.h"

namespace viewer_look {

QFont fontOf(const QWidget* w, double px, int weight) { return attachments_window::entryFont(w, px, weight); }

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

void spinner(QPainter& p, QPointF centre, double size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke is a tenth of the size but at least 2: a spinner of 40 gets 4, and one of 16 gets
  // 2.
  p.setPen(QPen(white(0.9), std::max(2.0, size / 10), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double r = size / 2;
  // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise. This one goes
  // from the top round to the left, leaving the upper left quarter open. The angle is fixed, so
  // any turning has to come from the caller's painter.
  p.drawArc(QRectF(centre - QPointF(r, r), QSizeF(size, size)), 90 * 16, -270 * 16);
  p.restore();
}

ViewerButton::Glyph headerGlyph(HeaderIcon icon) {
  // The icon is captured by value because the glyph outlives this call.
  return [icon](QPainter& p, const QRectF& r, const QColor& c) { header_icons::paint(p, icon, r, c); };
}

ViewerButton::Glyph audioGlyph(AudioIcon icon, bool mirrored) {
  return [icon, mirrored](QPainter& p, const QRectF& r, const QColor& c) {
    if (!mirrored) {
      sketch_audio::paintIcon(p, icon, r, c);
      return;
    }
    p.save();
    // Flips about the icon's own centre: with the centre at x 30, a point at 35 lands at 25.
    // Scaling without the two moves would mirror the icon about the painter's origin and draw it
    // elsewhere.
    p.translate(r.center());
    p.scale(-1, 1);
    p.translate(-r.center());
    sketch_audio::paintIcon(p, icon, r, c);
    p.restore();
  };
}

void typeBadge(QPainter& p, const QRectF& box, const QString& mime) {
  const QColor tint = attachment_pager::attachmentTint(mime);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = tint;
  fill.setAlphaF(0.18);
  QColor rim = tint;
  rim.setAlphaF(0.35);
  p.setPen(QPen(rim, 1));
  p.setBrush(fill);
  // Sizes follow the box's width: a box of 50 gets corners of 14 and an icon of 25.
  const double radius = 0.28 * box.width();
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  const double icon = box.width() * 0.5;
  header_icons::paint(p, attachment_pager::attachmentIcon(mime),
                      QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), tint);
  p.restore();
}

}  // namespace viewer_look

using viewer_look::white;

ViewerButton::ViewerButton(Glyph glyph, QString label, double size, double iconSize, QWidget* parent)
    : ui::Pressable(parent), glyph_(std::move(glyph)), size_(size), iconSize_(iconSize) {
  setToolTip(label);
  setAccessibleName(label);
  setFixedSize(int(size), int(size));
  // Looks up action_ at the moment of the press, so an action set or cleared later takes effect
  // without wiring this again.
  onPressed = [this] {
    if (action_) action_();
  };
}

void ViewerButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void ViewerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(white(0.14), 1));
  // A lit button goes from 0.10 to 0.18 as stateLayer() rises from 0 to 1; an unlit one stays at
  // 0.05 and does not react.
  p.setBrush(white(lit() ? 0.10 + 0.08 * stateLayer() : 0.05));
  p.drawEllipse(r);
  const QRectF icon(r.center() - QPointF(iconSize_ / 2, iconSize_ / 2), QSizeF(iconSize_, iconSize_));
  glyph_(p, icon, white(lit() ? 0.92 : 0.35));
}

// The glyph passed on is empty, and calling an empty std::function throws, so
// PlayDisc::paintEvent() must not hand over to the base class's painting.
PlayDisc::PlayDisc(QWidget* parent) : ViewerButton({}, QStringLiteral("Play"), 64, 38, parent) {}

void PlayDisc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(1, 1, 1, 1 - 0.1 * stateLayer()));
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  sketch_audio::paintIcon(p, AudioIcon::play,
                          QRectF(QRectF(rect()).center() - QPointF(19, 19), QSizeF(38, 38)), Qt::black);
}
