/*
 * Builds the neutral light and dark themes, finds the theme that applies to a widget, blends two
 * themes during a change, and holds the font and colour arithmetic around them. Each neutral theme
 * is built once, on first use, and shared from then on; the dark one starts as a copy of the light
 * one. Lookup goes through a Scope and falls back to neutral light. An invalid colour means
 * "unset" throughout, so the helpers test validity before they mix or choose.
 */
#include "ui/theme.h"

#include <algorithm>

#include "ui/scope.h"

namespace ui {
namespace {

using ThemeRef = std::shared_ptr<const Theme>;

// The colour stays invalid, so text in these styles takes the colour around it.
TextStyle style(double size, int weight, double lineHeight, double spacing = 0) {
  return {QStringLiteral("Inter"), size, weight, lineHeight, spacing, QColor()};
}

// Sizes and weights of the common material type scale.
TypeScale typeScale() {
  // Line heights are pixel heights over the size, so 64.0 / 57 at 57 pixels gives 64 back. The
  // first number must be a floating one: 64 / 57 in integers would be 1.
  TypeScale t;
  t.displayLarge = style(57, 400, 64.0 / 57);
  t.headlineMedium = style(28, 400, 36.0 / 28);
  t.headlineSmall = style(24, 400, 32.0 / 24);
  t.titleLarge = style(22, 400, 28.0 / 22);
  t.titleMedium = style(16, 500, 24.0 / 16, 0.15);
  t.bodyLarge = style(16, 400, 24.0 / 16, 0.5);
  t.bodyMedium = style(14, 400, 20.0 / 14, 0.25);
  t.bodySmall = style(12, 400, 16.0 / 12, 0.4);
  t.labelLarge = style(14, 500, 20.0 / 14, 0.1);
  t.labelMedium = style(12, 500, 16.0 / 12, 0.5);
  t.labelSmall = style(11, 500, 16.0 / 11, 0.5);
  return t;
}

}  // namespace

namespace {

// QFont takes whole pixel sizes above zero, so 8.5 becomes 9 and 0.3 becomes 1 rather than 0.
QFont sized(const QString& family, double px, int weight) {
  QFont f(family);
  f.setPixelSize(std::max(1, qRound(px)));
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

QFont TextStyle::font() const { return fontAt(pixelSize, weight); }

// Letter spacing is in pixels and does not scale with `px`: a style with 0.5 keeps 0.5 at any
// size. Line height and colour are not part of a QFont and have to be read from the style.
QFont TextStyle::fontAt(double px, int weight) const {
  QFont f = sized(family, px, weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

QFont fontOf(const QWidget* widget, double px, int weight) {
  return sized(Theme::of(widget).fontFamily, px, weight);
}

// Sizes are copied field by field, so a field added to ButtonLook reaches the buttons only once it
// is copied here too. An unset radius stays unset and so still means a stadium.
ButtonStyle ButtonLook::style() const {
  ButtonStyle s;
  s.radius = radius;
  s.height = height;
  s.horizontalPadding = horizontalPadding;
  s.endPadding = endPadding;
  s.iconSize = iconSize;
  s.iconGap = iconGap;
  s.stateLayer = stateLayer;
  s.minWidth = minWidth;
  s.inset = inset;
  return s;
}

std::shared_ptr<const Theme> Theme::neutralLight() {
  // A local static is initialised once even when threads race for it, and it keeps the theme alive
  // for the references that of() hands out.
  static const ThemeRef theme = [] {
    auto t = std::make_shared<Theme>();
    auto& c = t->colors;
    c.primary = QColor(0x3d, 0x5a, 0x80);
    c.onPrimary = Qt::white;
    c.primaryContainer = QColor(0xd3, 0xe3, 0xfd);
    c.onPrimaryContainer = QColor(0x0b, 0x1d, 0x36);
    c.secondary = QColor(0x55, 0x5f, 0x71);
    c.onSecondary = Qt::white;
    c.secondaryContainer = QColor(0xd9, 0xe3, 0xf8);
    c.onSecondaryContainer = QColor(0x12, 0x1c, 0x2b);
    c.tertiary = QColor(0x6e, 0x56, 0x76);
    c.onTertiary = Qt::white;
    c.tertiaryContainer = QColor(0xf7, 0xd8, 0xff);
    c.onTertiaryContainer = QColor(0x27, 0x13, 0x2f);
    c.surface = QColor(0xf8, 0xf9, 0xfb);
    c.onSurface = QColor(0x1a, 0x1c, 0x1e);
    c.surfaceVariant = QColor(0xe0, 0xe2, 0xe8);
    c.onSurfaceVariant = QColor(0x44, 0x47, 0x4e);
    c.surfaceContainer = QColor(0xec, 0xee, 0xf2);
    c.outline = QColor(0x74, 0x77, 0x7f);
    c.outlineVariant = QColor(0xc4, 0xc6, 0xcf);
    c.error = QColor(0xb3, 0x26, 0x1e);
    c.onError = Qt::white;
    c.inverseSurface = QColor(0x2f, 0x30, 0x33);
    c.inverseOnSurface = QColor(0xf1, 0xf0, 0xf4);
    c.scrim = QColor(0, 0, 0, 0x52);
    c.shadow = QColor(0, 0, 0, 0x40);
    // These are copies, not links, so they must come after the surface colours they take.
    c.background = c.surface;
    c.onBackground = c.onSurface;
    t->text = typeScale();
    t->pageBackground = c.background;
    t->canvas = c.surface;
    t->divider = c.outlineVariant;
    return ThemeRef(std::move(t));
  }();
  return theme;
}

std::shared_ptr<const Theme> Theme::neutralDark() {
  static const ThemeRef theme = [] {
    // Whatever is not set below keeps its light value, such as the type scale, the scrim and the
    // shadow. A change to the light theme therefore shows here too, unless it is overridden.
    auto t = std::make_shared<Theme>(*neutralLight());
    t->dark = true;
    auto& c = t->colors;
    c.primary = QColor(0xa6, 0xc8, 0xff);
    c.onPrimary = QColor(0x0b, 0x30, 0x5f);
    c.primaryContainer = QColor(0x24, 0x47, 0x77);
    c.onPrimaryContainer = QColor(0xd3, 0xe3, 0xfd);
    c.secondaryContainer = QColor(0x3e, 0x47, 0x59);
    c.onSecondaryContainer = QColor(0xd9, 0xe3, 0xf8);
    c.tertiary = QColor(0xda, 0xbd, 0xe2);
    c.onTertiary = QColor(0x3d, 0x28, 0x46);
    c.tertiaryContainer = QColor(0x55, 0x3f, 0x5d);
    c.onTertiaryContainer = QColor(0xf7, 0xd8, 0xff);
    c.surface = QColor(0x12, 0x13, 0x16);
    c.onSurface = QColor(0xe3, 0xe2, 0xe6);
    c.surfaceVariant = QColor(0x44, 0x47, 0x4e);
    c.onSurfaceVariant = QColor(0xc4, 0xc6, 0xcf);
    c.surfaceContainer = QColor(0x1e, 0x20, 0x24);
    c.outline = QColor(0x8e, 0x90, 0x99);
    c.outlineVariant = QColor(0x44, 0x47, 0x4e);
    c.error = QColor(0xf2, 0xb8, 0xb5);
    c.onError = QColor(0x60, 0x14, 0x10);
    c.inverseSurface = QColor(0xe3, 0xe2, 0xe6);
    c.inverseOnSurface = QColor(0x2f, 0x30, 0x33);
    // The copied theme still holds the light page colours at this point; without these lines the
    // page, canvas and dividers would stay light.
    c.background = c.surface;
    c.onBackground = c.onSurface;
    t->pageBackground = c.background;
    t->canvas = c.surface;
    t->divider = c.outlineVariant;
    return ThemeRef(std::move(t));
  }();
  return theme;
}

const Theme& Theme::of(const QWidget* widget) {
  const auto* scope = Scope<ThemeRef>::maybeOf(widget);
  // A scope that holds a null theme counts as no scope.
  return scope && scope->value() ? *scope->value() : *neutralLight();
}

void Theme::provide(QWidget* owner, std::shared_ptr<const Theme> theme) {
  // Scopes are told apart by their value type, so this must name the same ThemeRef as the lookup
  // in of().
  Scope<ThemeRef>::provide(owner, std::move(theme));
}

namespace {

// A colour either side leaves unset takes the target's.
QColor blendThemeColor(const QColor& a, const QColor& b, double t) {
  // An invalid QColor reads as opaque black, so mixing it in would make a control flash dark
  // during the change. An unset target stays unset, which keeps the control's own default.
  return a.isValid() && b.isValid() ? mix(a, b, t) : b;
}

ColorRoles blendRoles(const ColorRoles& a, const ColorRoles& b, double t) {
  // Starting from `b`, a role missing from the list below would jump to its final colour at once
  // instead of blending, so a new role in ColorRoles belongs in the list as well.
  ColorRoles c = b;
  for (auto role : {&ColorRoles::primary,
                    &ColorRoles::onPrimary,
                    &ColorRoles::primaryContainer,
                    &ColorRoles::onPrimaryContainer,
                    &ColorRoles::secondary,
                    &ColorRoles::onSecondary,
                    &ColorRoles::secondaryContainer,
                    &ColorRoles::onSecondaryContainer,
                    &ColorRoles::tertiary,
                    &ColorRoles::onTertiary,
                    &ColorRoles::tertiaryContainer,
                    &ColorRoles::onTertiaryContainer,
                    &ColorRoles::surface,
                    &ColorRoles::onSurface,
                    &ColorRoles::surfaceVariant,
                    &ColorRoles::onSurfaceVariant,
                    &ColorRoles::surfaceContainer,
                    &ColorRoles::background,
                    &ColorRoles::onBackground,
                    &ColorRoles::outline,
                    &ColorRoles::outlineVariant,
                    &ColorRoles::error,
                    &ColorRoles::onError,
                    &ColorRoles::inverseSurface,
                    &ColorRoles::inverseOnSurface,
                    &ColorRoles::scrim,
                    &ColorRoles::shadow})
    c.*role = blendThemeColor(a.*role, b.*role, t);
  return c;
}

}  // namespace

std::shared_ptr<const Theme> lerpTheme(const Theme& a, const Theme& b, double t) {
  auto theme = std::make_shared<Theme>(b);
  // At the end the result is `b` exactly, with no rounding from the mix.
  if (t >= 1) return theme;
  theme->colors = blendRoles(a.colors, b.colors, t);
  // Only these colours blend outside the roles; sizes, shapes and the colours inside control
  // styles are already those of `b` when `t` is 0.
  for (auto color :
       {&Theme::pageBackground, &Theme::canvas, &Theme::divider, &Theme::icon, &Theme::scrollbarThumb})
    (*theme).*color = blendThemeColor(a.*color, b.*color, t);
  return theme;
}

// Multiplies, so a colour that is already translucent gets fainter: 0.5 at a factor of 0.38 gives
// 0.19. The product has to stay within 0 to 1.
QColor withOpacity(QColor color, double factor) {
  color.setAlphaF(float(color.alphaF() * factor));
  return color;
}

// Clamps before rounding: 0.38 gives 97 of 255, and 1.5 gives 255.
QColor atOpacity(QColor color, double opacity) {
  color.setAlpha(qRound(255 * std::clamp(opacity, 0.0, 1.0)));
  return color;
}

// Unlike atOpacity this does not clamp; `alpha` must lie within 0 to 1.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// Channels mix without being weighted by alpha, so transparent black to opaque white passes
// through a half-opaque grey at 0.5. `t` is not clamped here.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(
      float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
      float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A fully transparent colour is still valid, so a style can set "nothing visible" and the role
// does not replace it.
QColor orRole(const QColor& set, const QColor& role) { return set.isValid() ? set : role; }

QColor variantInk(const ColorRoles& colors) {
  return colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
}

QColor alphaBlend(const QColor& top, const QColor& bottom) {
  const double ta = top.alpha() / 255.0;
  // The bottom shows only through what the top leaves open.
  const double ba = bottom.alpha() / 255.0 * (1 - ta);
  const double a = ta + ba;
  // Both colours are fully transparent here, and the division below would be by zero.
  if (a <= 0) return QColor(0, 0, 0, 0);
  // Dividing by the joint alpha turns the weighted sum back into a plain channel value. White at
  // alpha 128 over opaque black: ta is 0.502, a is 1, and each channel comes to 128.
  const auto channel = [&](int t, int b) { return qRound((t * ta + b * ba) / a); };
  return QColor(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                channel(top.blue(), bottom.blue()), qRound(a * 255));
}

}  // namespace ui
