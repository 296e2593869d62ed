/*
 * Draws a label and value centred between two icon buttons and passes their presses on through
 * callbacks. It changes no value itself: the owner reacts to onMinus or onPlus and hands new text
 * back through setValue, which asks for a new layout and a repaint. sizeHint and paintEvent
 * measure the same text in the same font, so a change to one needs the other changed too.
 */
#include "screens/audio_editor/nudge_field.h"

#include <QtGui/QPainter>

#include "ui/controls.h"
#include "ui/theme.h"

namespace {
constexpr int kNudgeButton = 32;
constexpr int kNudgeGap = 4;
constexpr double kNudgeCorner = 10;
}  // namespace

NudgeField::NudgeField(QString label, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      minus_(new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("\u2039"), this)),
      plus_(new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("\u203a"), this)) {
  // Tooltips read label_ because label was already moved from in the initializer list.
  minus_->setToolTip(label_ + QStringLiteral(" \u22120.1 s"));
  plus_->setToolTip(label_ + QStringLiteral(" +0.1 s"));
  minus_->onPressed = [this] {
    if (onMinus) onMinus();
  };
  plus_->onPressed = [this] {
    if (onPlus) onPlus();
  };
}

void NudgeField::setValue(QString value) {
  if (value == value_) return;
  value_ = std::move(value);
  // The text width feeds sizeHint, so the layout must hear of a new value as well; an equal value
  // has already returned and costs neither.
  updateGeometry();
  update();
}

QFont NudgeField::textFont() const { return ui::Theme::of(this).text.labelLarge.font(); }

QSize NudgeField::sizeHint() const {
  const QFontMetrics metrics(textFont());
  const int text = metrics.horizontalAdvance(label_ + u' ' + value_);
  return {2 * kNudgeButton + 2 * kNudgeGap + text, kNudgeButton + 2 * kNudgeGap};
}

void NudgeField::resizeEvent(QResizeEvent*) {
  const int top = (height() - kNudgeButton) / 2;
  minus_->setGeometry(kNudgeGap, top, kNudgeButton, kNudgeButton);
  plus_->setGeometry(width() - kNudgeGap - kNudgeButton, top, kNudgeButton, kNudgeButton);
}

void NudgeField::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::atOpacity(theme.colors.onSurface, 0.05));
  painter.drawRoundedRect(QRectF(rect()), kNudgeCorner, kNudgeCorner);
  painter.setFont(textFont());
  const QFontMetricsF metrics(painter.font());
  const QString lead = label_ + u' ';
  const double width = metrics.horizontalAdvance(lead + value_);
  const double left = (this->width() - width) / 2;
  // Centres the text's ascent and descent on the widget: height 40, ascent 12 and descent 4 give
  // baseline 24, with the text from 12 to 28.
  const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  painter.setPen(theme.colors.onSurfaceVariant);
  painter.drawText(QPointF(left, baseline), lead);
  painter.setPen(theme.colors.onSurface);
  painter.drawText(QPointF(left + metrics.horizontalAdvance(lead), baseline), value_);
}
