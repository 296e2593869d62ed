/*
 * Paints three small views straight from the theme, without child widgets. The field label and the
 * chip measure their text with the fonts they paint it in, and each has one box method, tagBox()
 * or textBox(), that serves both the size and the painting. A change to such a box therefore moves
 * both together.
 */
#include "screens/ai_ui/ai_dialog_parts.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/ai_ui/ai_ui.h"
#include "ui/theme.h"

AiBadge::AiBadge(double size, QString icon, QWidget* parent)
    : View(parent), size_(size), icon_(std::move(icon)) {
  setFixedSize(sizeHint());
}

// Rounded up so that a fractional size is not cut off: 34.5 asks for 35 by 35.
QSize AiBadge::sizeHint() const { return {int(std::ceil(size_)), int(std::ceil(size_))}; }

void AiBadge::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = theme.colors.primary;
  tint.setAlphaF(0.12f);
  QColor outline = theme.colors.primary;
  outline.setAlphaF(0.35f);
  p.setPen(QPen(outline, 1));
  p.setBrush(tint);
  const double radius = size_ * 0.3;
  // The half-pixel inset keeps the outline, which is 1 wide and centred on the path, inside the
  // badge.
  p.drawRoundedRect(QRectF(0.5, 0.5, size_ - 1, size_ - 1), radius, radius);
  p.setFont(theme.text.titleMedium.fontAt(std::max(8.0, size_ * 0.5), theme.text.titleMedium.weight));
  p.setPen(theme.colors.primary);
  p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, icon_);
}

AiFieldLabel::AiFieldLabel(QString text, std::optional<QString> tag, QWidget* parent)
    : View(parent), text_(std::move(text)), tag_(std::move(tag)) {}

QSize AiFieldLabel::sizeHint() const {
  const QFontMetricsF metrics(ui::Theme::of(this).text.labelLarge.font());
  // The 8 is the gap before the pill, which tagBox() leaves out of its width but counts in its
  // left edge.
  const double tag = tag_ ? tagBox().width() + 8 : 0;
  return {int(std::ceil(metrics.horizontalAdvance(text_) + tag)), 22};
}

// A text 60 wide and a tag 40 wide put the pill at 68 with a width of 54, 7 on either side of the
// tag; sizeHint() then asks for 60 + 54 + 8 = 122.
QRectF AiFieldLabel::tagBox() const {
  if (!tag_) return {};
  const ui::Theme& theme = ui::Theme::of(this);
  const double left = QFontMetricsF(theme.text.labelLarge.font()).horizontalAdvance(text_) + 8;
  const double width = QFontMetricsF(theme.text.labelSmall.font()).horizontalAdvance(*tag_) + 14;
  return QRectF(left, 2, width, 18);
}

void AiFieldLabel::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor muted = ai_ui::_muted(theme.colors);
  p.setPen(muted);
  p.setFont(theme.text.labelLarge.font());
  p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  if (!tag_) return;
  const QRectF pill = tagBox();
  QColor fill = theme.colors.onSurface;
  fill.setAlphaF(0.08f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  p.setPen(muted);
  p.setFont(theme.text.labelSmall.font());
  p.drawText(pill, Qt::AlignCenter, *tag_);
}

AiScopeChip::AiScopeChip(QString icon, QString text, QWidget* parent)
    : View(parent), icon_(std::move(icon)), text_(std::move(text)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// At a width of 300 the text starts at 38, after the icon and its gaps, and wraps within 250. The
// height of 10000 only gives the wrapping room to grow. The lower limits keep the width positive
// in a very narrow chip and the height no less than the 18 of the icon.
QRectF AiScopeChip::textBox(double width) const {
  const QFontMetricsF metrics(ui::Theme::of(this).text.bodyMedium.font());
  const double left = 12 + 18 + 8;
  const QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - left - 12), 10000), Qt::TextWordWrap, text_);
  return QRectF(left, 10, std::max(1.0, width - left - 12), std::max(18.0, bounds.height()));
}

// Adds 10 above and 10 below the text, so one short line gives 18 + 20 = 38.
int AiScopeChip::heightForWidth(int width) const { return int(std::ceil(textBox(width).height() + 20)); }

void AiScopeChip::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme.colors.onSurface;
  fill.setAlphaF(0.05f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  p.setPen(ai_ui::_muted(theme.colors));
  p.setFont(ai_ui::glyphFont(icon_, theme.text.bodyMedium.font()));
  p.drawText(QRectF(12, 10, 18, 18), Qt::AlignCenter, icon_);
  p.setFont(theme.text.bodyMedium.font());
  p.setPen(theme.colors.onSurface);
  p.drawText(textBox(width()), Qt::TextWordWrap, text_);
}
