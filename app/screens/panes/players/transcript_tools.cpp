/*
 * Gives both buttons their icon, tooltip, tap handling and look on top of ui::Button. Each keeps
 * its state in its own fields, and ownStyle() derives colours and measures from that state and the
 * current theme, so a change of state needs a repaint or a running animation to become visible.
 * Taps arrive in activate(), which forwards them to the stored callback if there is one.
 */
#include "screens/panes/players/transcript_tools.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/theme.h"

ToolSquare::ToolSquare(char16_t icon, std::optional<QString> tooltip, std::function<void()> onTap,
                       bool enabled, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon), onTap_(std::move(onTap)), enabled_(enabled) {
  setFixedSize(kSize, kSize);
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
  if (tooltip) {
    setToolTip(*tooltip);
    setAccessibleName(*tooltip);
  }
  // A face without a callback takes no focus and is no button of its own.
  setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
}

void ToolSquare::setSquareEnabled(bool enabled) {
  // An unchanged value returns early, so callers may set this after each edit without causing a
  // repaint.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  setAccessibleDescription(enabled ? QString() : QStringLiteral("disabled"));
  update();
}

void ToolSquare::activate() {
  // Both checks are needed: a plain face has no callback, and calling an empty std::function
  // throws.
  if (enabled_ && onTap_) onTap_();
}

std::optional<ui::ButtonStyle> ToolSquare::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& c = theme.colors;
  ui::ButtonStyle s = theme.looks.toolSquare.style();
  s.background = ui::withOpacity(c.onSurface, 0.06);
  // The press overlay needs a callback as well as the enabled flag, so a plain face shows no press
  // of its own, yet keeps the full glyph colour.
  s.overlay = enabled_ && onTap_ ? ui::withOpacity(c.onSurface, 0.08) : QColor(Qt::transparent);
  s.foreground = enabled_ ? c.onSurface : ui::atOpacity(c.onSurface, 0.38);
  return s;
}

// The base class is initialised first, so it reads action.label before the action is moved into
// action_.
SentenceActionButton::SentenceActionButton(SentenceAction action, bool stacked, QWidget* parent)
    : Button(Variant::Text, action.label, {}, parent), action_(std::move(action)), stacked_(stacked) {
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, action_.icon, box, ink); });
  setAccessibleName(action_.label);
  setToolTip(action_.tooltip);
  fill_.setValue(action_.primary ? 1 : 0);
  watch(fill_);
}

void SentenceActionButton::setPrimary(bool primary) {
  if (primary == action_.primary) return;
  action_.primary = primary;
  fill_.animateTo(primary ? 1 : 0, 200);
}

// A label 40 wide gives 64 stacked, since 40 + 16 is under the floor, and 96 in a row: 40 + 20 for
// the icon + 8 for the gap + 28 for the ends.
QSize SentenceActionButton::sizeHint() const {
  const QFontMetrics metrics(ui::Theme::of(this).text.labelLarge.font());
  const int label = metrics.horizontalAdvance(action_.label);
  return stacked_ ? QSize(std::max(64, label + 16), kStackedHeight) : QSize(label + 20 + 8 + 28, kRowHeight);
}

void SentenceActionButton::activate() {
  if (action_.onTap) action_.onTap();
}

std::optional<ui::ButtonStyle> SentenceActionButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const double t = fill_.value();
  // Blends each channel, alpha included, in a straight line: 0.2 towards 0.6 at t = 0.25 gives
  // 0.3.
  auto mix = [t](const QColor& a, const QColor& b) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
  };
  ui::ButtonStyle s;
  s.background = mix(theme.dialog.background, theme.colors.primary);
  s.foreground = mix(theme.colors.onSurface, theme.colors.onPrimary);
  // The outline fades out as the fill comes in, so the filled look has none.
  s.side = ui::BorderSide{ui::withOpacity(theme.colors.outlineVariant, 1 - t), 1};
  s.label = theme.text.labelLarge;
  s.stateLayer = 0.1;
  s.radius = 12;
  s.iconSize = 20;
  s.fadeOut = true;
  if (stacked_) {
    s.iconAbove = true;
    s.iconGap = 2;
    s.height = kStackedHeight;
    s.horizontalPadding = 6;
  } else {
    s.alignStart = true;
    s.iconGap = 8;
    s.height = kRowHeight;
    s.horizontalPadding = 12;
    s.endPadding = 10;
  }
  return s;
}
