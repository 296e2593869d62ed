/*
 * Draws and runs two pressable controls: a fixed square that shows an icon, and an action button
 * with an icon and a label, laid out in a row or stacked. In both, activate() runs a stored
 * callback, and an empty callback makes it do nothing. Colours are read from the theme at each
 * paint, so neither control keeps a copy of them. The action button also holds an animated value
 * between 0 and 1 that carries its look from outlined to filled.
 */
#include "screens/panes/transcript_tools.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/theme.h"

ToolSquare::ToolSquare(HeaderIcon icon, std::optional<QString> tooltip, std::function<void()> onTap,
                       bool enabled, QWidget* parent)
    : Pressable(parent), icon_(icon), onTap_(std::move(onTap)), enabled_(enabled) {
  setFixedSize(kSize, kSize);
  if (tooltip) {
    setToolTip(*tooltip);
    setAccessibleName(*tooltip);
  }
  // A face without a callback takes no focus and is no button of its own.
  setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
}

// The widget itself stays enabled in Qt's sense; this flag is what activate() and paintEvent()
// consult, so the square keeps its tooltip while its tap does nothing.
void ToolSquare::setSquareEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  setAccessibleDescription(enabled ? QString() : QStringLiteral("disabled"));
  update();
}

void ToolSquare::activate() {
  if (enabled_ && onTap_) onTap_();
}

void ToolSquare::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme.colors.onSurface;
  // The face has alpha 0.06 at rest and 0.14 when stateLayer() is 1. A disabled square, or one
  // without a callback, stays at 0.06 and so gives no sign of reacting.
  fill.setAlphaF(0.06 + (enabled_ && onTap_ ? 0.08 * stateLayer() : 0.0));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  QColor ink = theme.colors.onSurface;
  if (!enabled_) ink.setAlphaF(0.38);
  header_icons::paint(p, icon_, QRectF(9, 9, 20, 20), ink);
}

SentenceActionButton::SentenceActionButton(SentenceAction action, bool stacked, QWidget* parent)
    : Pressable(parent), action_(std::move(action)), stacked_(stacked) {
  setAccessibleName(action_.label);
  setToolTip(action_.tooltip);
  // Set without animation, so a button created as primary is filled at its first paint;
  // setPrimary() animates later changes.
  fill_.setValue(action_.primary ? 1 : 0);
  watch(fill_);
}

void SentenceActionButton::setPrimary(bool primary) {
  if (primary == action_.primary) return;
  action_.primary = primary;
  fill_.animateTo(primary ? 1 : 0, 200);
}

QSize SentenceActionButton::sizeHint() const {
  const QFontMetrics metrics(ui::Theme::of(this).text.labelLarge.font());
  const int label = metrics.horizontalAdvance(action_.label);
  // These sums must cover the boxes in paintEvent(). In a row the text box is the width less 50,
  // so a label 70 wide gives a width of 126 and a text box of 76. Stacked, the same label gives 86
  // and a text box of 74.
  return stacked_ ? QSize(std::max(64, label + 16), kStackedHeight) : QSize(label + 20 + 8 + 28, kRowHeight);
}

void SentenceActionButton::activate() {
  if (action_.onTap) action_.onTap();
}

void SentenceActionButton::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double t = fill_.value();
  auto mix = [t](const QColor& a, const QColor& b) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
  };
  const QColor background = mix(theme.dialog.background, theme.colors.primary);
  const QColor ink = mix(theme.colors.onSurface, theme.colors.onPrimary);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(background);
  QColor outline = theme.colors.outlineVariant;
  // The outline fades out as the fill comes in, so a fully primary button has none.
  outline.setAlphaF(outline.alphaF() * float(1 - t));
  p.setPen(QPen(outline, 1));
  p.drawRoundedRect(box, 12, 12);
  if (stateLayer() > 0) {
    QColor layer = ink;
    layer.setAlphaF(0.1f * float(stateLayer()));
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(box, 12, 12);
  }
  const QFont font = theme.text.labelLarge.font();
  p.setFont(font);
  QRectF iconBox, textBox;
  if (stacked_) {
    iconBox = QRectF((width() - 20) / 2.0, 8, 20, 20);
    textBox = QRectF(6, 30, width() - 12, 18);
  } else {
    iconBox = QRectF(12, (height() - 20) / 2.0, 20, 20);
    textBox = QRectF(iconBox.right() + 8, 0, width() - iconBox.right() - 8 - 10, height());
  }
  header_icons::paint(p, action_.icon, iconBox, ink);
  // One line; a label too long fades out at its end.
  QLinearGradient fade(textBox.topLeft(), textBox.topRight());
  fade.setColorAt(0, ink);
  fade.setColorAt(0.85, ink);
  // Keeps the ink's own red, green and blue, so the text fades by alpha alone and does not shift
  // in colour.
  QColor clear = ink;
  clear.setAlpha(0);
  fade.setColorAt(1, clear);
  const bool fits = QFontMetricsF(font).horizontalAdvance(action_.label) <= textBox.width();
  p.setPen(fits ? QPen(ink) : QPen(QBrush(fade), 1));
  // The gradient alone does not bound the text; the clip keeps a long label out of the button's
  // padding.
  p.setClipRect(textBox);
  p.drawText(textBox, (stacked_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
             action_.label);
}
