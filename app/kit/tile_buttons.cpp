/*
 * Both buttons leave drawing and input to the base button and supply a style worked out from their
 * current size, theme and colours. Setters therefore just store a value and ask for a repaint. The
 * icon button also hands the base a painter for its glyph.
 */
#include "kit/tile_buttons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "kit/glass_buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

TileIconButton::TileIconButton(char16_t icon, QString label, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon), label_(std::move(label)) {
  setToolTip(label_);
  setAccessibleName(label_);
  // The painter reads the glyph and turn from the button at each paint. Moving the origin to the
  // box's centre first makes the rotation turn the glyph in place.
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    p.save();
    p.translate(box.center());
    p.rotate(turn_);
    icons::paint(p, icon_, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), ink);
    p.restore();
  });
}
std::optional<ui::ButtonStyle> TileIconButton::ownStyle() const {
  const QColor ink = color_.value_or(ui::Theme::of(this).colors.onSurface);
  const double d = std::min(width(), height());
  ui::ButtonStyle s;
  if (fill_) {
    s.background = *fill_;
    s.disabledBackground = QColor(fill_->red(), fill_->green(), fill_->blue(), 90);
  }
  s.foreground = ink;
  s.disabledForeground = ui::withOpacity(ink, 0.38);
  // The shorter side sets the disc: at 44 by 32, d is 32 and the insets are 5.5 across and -0.5
  // down, half a pixel beyond d on each side.
  s.inset = QMarginsF((width() - d) / 2 - 0.5, (height() - d) / 2 - 0.5, (width() - d) / 2 - 0.5,
                      (height() - d) / 2 - 0.5);
  s.height = d;
  s.iconSize = size_;
  s.horizontalPadding = (d - size_) / 2;
  return s;
}
TileTextButton::TileTextButton(QString text, bool filled, QWidget* parent)
    : Button(Variant::Text, std::move(text), {}, parent), filled_(filled) {
  setAccessibleName(this->text());
}
void TileTextButton::setText(QString text) {
  // The name is set first because the next line moves the text away.
  setAccessibleName(text);
  Button::setText(std::move(text));
}
QSize TileTextButton::sizeHint() const {
  QFont f = ui::fontOf(this, 14, QFont::DemiBold);
  return {int(QFontMetricsF(f).horizontalAdvance(text())) + 32, 40};
}
std::optional<ui::ButtonStyle> TileTextButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor ink = color_.value_or(filled_ ? theme.colors.onPrimary : theme.colors.primary);
  QFont f = ui::fontOf(this, 14, QFont::DemiBold);
  ui::ButtonStyle s;
  if (filled_) {
    s.background = theme.colors.primary;
    s.disabledBackground = ui::atOpacity(theme.colors.primary, 0.38);
  }
  s.foreground = ink;
  QColor faded = ink;
  // Opaque ink fades to 0.38 on a plain button but 0.78 on a filled one, which keeps the label
  // readable over the faded fill.
  faded.setAlphaF(0.38 * ink.alphaF() + (filled_ ? 0.4 : 0));
  s.disabledForeground = faded;
  s.label = glass_buttons::textOf(f);
  s.horizontalPadding = 12;
  return s;
}
