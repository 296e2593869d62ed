/*
 * A card tool button takes its shape from the theme's card tool look and its ink and faint fill
 * from its own colour, or from the on-surface colour when it has none.
 */
#include "screens/cards/card_tools.h"

#include <QtGui/QPainter>

#include "ui/theme.h"

CardToolButton::CardToolButton(char16_t icon, QString tooltip, std::function<void()> action,
                               std::optional<QColor> colour, QWidget* parent)
    : ui::Button(Variant::Text, {}, {}, parent), icon_(icon), colour_(colour) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  onPressed = std::move(action);
  // The painter reads icon_ at each paint, so setIcon only has to store the new glyph and ask for
  // a repaint.
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
  resize(sizeHint());
}

void CardToolButton::setIcon(char16_t icon, const QString& tooltip) {
  icon_ = icon;
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  update();
}

namespace card_tools {
QColor cardToolFill(const QColor& onSurface, std::optional<QColor> colour) {
  QColor c = colour.value_or(onSurface);
  // This replaces the colour's own alpha, it does not multiply it: a half-transparent colour also
  // ends at 0.07.
  c.setAlphaF(0.07f);
  return c;
}
}  // namespace card_tools

std::optional<ui::ButtonStyle> CardToolButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& colors = theme.colors;
  const QColor ink = colour_.value_or(colors.onSurface);
  ui::ButtonStyle s = theme.looks.cardTool.style();
  s.background = card_tools::cardToolFill(colors.onSurface, colour_);
  s.overlay = ui::atOpacity(ink, 0.08);
  s.foreground = ink;
  return s;
}
