#include "screens/panes/attachments/viewer_controls.h"

#include <QPainter>

#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_files.h"

namespace viewer_look {

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

void spinner(QPainter& p, QPointF centre, double size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(white(0.9), std::max(2.0, size / 10), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double r = size / 2;
  p.drawArc(QRectF(centre - QPointF(r, r), QSizeF(size, size)), 90 * 16, -270 * 16);
  p.restore();
}

ViewerButton::Glyph headerGlyph(char16_t icon) {
  return [icon](QPainter& p, const QRectF& r, const QColor& c) { icons::paint(p, icon, r, c); };
}

ViewerButton::Glyph audioGlyph(AudioIcon icon, bool mirrored) {
  return [icon, mirrored](QPainter& p, const QRectF& r, const QColor& c) {
    if (!mirrored) {
      sketch_audio::paintIcon(p, icon, r, c);
      return;
    }
    p.save();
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
  const double radius = 0.28 * box.width();
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  const double icon = box.width() * 0.5;
  icons::paint(p, attachment_pager::attachmentIcon(mime),
               QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), tint);
  p.restore();
}

}  // namespace viewer_look

using viewer_look::white;

namespace {

// A round look of `size` with its icon in the middle.
ui::ButtonStyle roundLook(double size, double iconSize, QColor fill, QColor ink, double stateLayer) {
  ui::ButtonStyle s;
  s.background = fill;
  s.disabledBackground = fill;
  s.foreground = ink;
  s.disabledForeground = ink;
  s.height = size;
  s.horizontalPadding = (size - iconSize) / 2;
  s.iconSize = iconSize;
  s.iconGap = 0;
  s.stateLayer = stateLayer;
  return s;
}

}  // namespace

ViewerButton::ViewerButton(Glyph glyph, QString label, double size, double iconSize, QWidget* parent)
    : ui::Button(Variant::Filled, {}, {}, parent) {
  setToolTip(label);
  setAccessibleName(label);
  setFixedSize(int(size), int(size));
  // A click leaves no focus ring on the viewer; the keyboard still reaches it.
  setFocusPolicy(Qt::TabFocus);
  setIconPainter(std::move(glyph));
  ui::ButtonStyle lit = roundLook(size, iconSize, white(0.10), white(0.92), 0.08);
  lit.side = ui::BorderSide{white(0.14), 1};
  ui::ButtonStyle dim = roundLook(size, iconSize, white(0.05), white(0.35), 0);
  dim.side = lit.side;
  setLooks(lit, dim);
  onPressed = [this] {
    if (action_) action_();
  };
}

void ViewerButton::setLooks(ui::ButtonStyle lit, ui::ButtonStyle dim) {
  lit_ = std::move(lit);
  dim_ = std::move(dim);
  setStyle(action_ ? lit_ : dim_);
}

void ViewerButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setStyle(action_ ? lit_ : dim_);
}

PlayDisc::PlayDisc(QWidget* parent)
    : ViewerButton(viewer_look::audioGlyph(AudioIcon::play), QStringLiteral("Play"), 64, 38, parent) {
  const ui::ButtonStyle disc = roundLook(64, 38, Qt::white, Qt::black, 0.10);
  setLooks(disc, disc);
}
