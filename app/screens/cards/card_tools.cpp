#include "screens/cards/card_tools.h"

#include <QtGui/QPainter>

#include "ui/theme.h"

CardToolButton::CardToolButton(HeaderIcon icon, QString tooltip, std::function<void()> action,
                               std::optional<QColor> colour, QWidget* parent)
    : ui::Pressable(parent), icon_(icon), colour_(colour) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  onPressed = std::move(action);
  resize(sizeHint());
}

void CardToolButton::setIcon(HeaderIcon icon, const QString& tooltip) {
  icon_ = icon;
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  update();
}

namespace card_tools {
QColor cardToolFill(const QColor& onSurface, std::optional<QColor> colour) {
  QColor c = colour.value_or(onSurface);
  c.setAlphaF(0.07f);
  return c;
}
}  // namespace card_tools

void CardToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QColor ink = colour_.value_or(colors.onSurface);
  QColor fill = card_tools::cardToolFill(colors.onSurface, colour_);
  fill.setAlphaF(float(fill.alphaF() + 0.08 * stateLayer()));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  header_icons::paint(p, icon_, QRectF(5, 5, 18, 18), ink);
}
