#include "theme/app_theme.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "ui/icons.h"

using app_theme::Hsl;
using ui::BorderRadius;
using ui::BorderSide;
using ui::Brightness;

namespace {

QColor argb(quint32 value) { return QColor::fromRgba(value); }

const QColor kWhite = argb(0xFFFFFFFF);
const QColor kBlack = argb(0xFF000000);
const QColor kGold = argb(0xFFDAA227);
const QColor kOnGold = argb(0xFF1A1505);
const QColor kDarkError = argb(0xFFCF6679);
const QColor kLightError = argb(0xFFB00020);
const QColor kDarkBackground = argb(0xFF121212);
const QColor kStandardBlue = argb(0xFF1A73E8);
const QColor kStandardInk = argb(0xFF1F1F1F);
const QColor kLucidFill = argb(0xFF2A1212);
const QColor kFrostPanelDark = argb(0xFF44586A);

GlimmerStyle makeStyle(Brightness brightness, std::array<quint32, 14> c) {
  GlimmerStyle s;
  s.brightness = brightness;
  QColor* fields[] = {&s.accent, &s.accentSoft, &s.action, &s.onAction,   &s.accentShade,
                      &s.text,   &s.textMuted,  &s.edge,   &s.background, &s.surface,
                      &s.scrim,  &s.amber,      &s.blue,   &s.violet};
  for (size_t i = 0; i < c.size(); ++i) *fields[i] = argb(c[i]);
  return s;
}

std::shared_ptr<ui::ShapeBorder> rounded(double radius, BorderSide side = BorderSide::none()) {
  return std::make_shared<ui::RoundedRectangleBorder>(side, BorderRadius::circular(radius));
}

std::shared_ptr<FrostBorder> frost(double radius, bool light) {
  return std::make_shared<FrostBorder>(BorderSide::none(), BorderRadius::circular(radius), light);
}

// The scheme roles every theme starts from: the neutral ones of its brightness.
ui::ColorRoles neutralRoles(bool dark) {
  return (dark ? ui::Theme::neutralDark() : ui::Theme::neutralLight())->colors;
}

ui::ColorRoles darkScheme(const QColor& primary, const QColor& surface) {
  ui::ColorRoles c = neutralRoles(true);
  c.primary = c.secondary = primary;
  c.onPrimary = kOnGold;
  c.onSecondary = kBlack;
  c.error = kDarkError;
  c.onError = kBlack;
  c.surface = surface;
  c.onSurface = kWhite;
  c.background = kDarkBackground;
  c.onBackground = kWhite;
  return c;
}

ui::ColorRoles lightScheme() {
  ui::ColorRoles c = neutralRoles(false);
  c.primary = c.secondary = c.tertiary = kStandardBlue;
  c.onPrimary = c.onSecondary = c.onTertiary = kWhite;
  c.error = kLightError;
  c.onError = kWhite;
  c.surface = kWhite;
  c.onSurface = kStandardInk;
  c.secondaryContainer = c.tertiaryContainer = ui::alphaBlend(ui::atOpacity(kStandardBlue, 0.12), kWhite);
  c.onSecondaryContainer = c.onTertiaryContainer = kStandardInk;
  c.background = kWhite;
  c.onBackground = kBlack;
  return c;
}

ui::ColorRoles glimmerDarkScheme(const GlimmerStyle& g) {
  ui::ColorRoles c = neutralRoles(true);
  c.primary = c.secondary = g.accent;
  c.onPrimary = c.onSecondary = argb(0xFF03150F);
  c.error = kDarkError;
  c.onError = kBlack;
  c.surface = argb(0xFF131316);
  c.onSurface = kWhite;
  c.primaryContainer = g.action;
  c.onPrimaryContainer = g.onAction;
  c.secondaryContainer = g.accentSoft;
  c.onSecondaryContainer = g.accent;
  c.onSurfaceVariant = g.textMuted;
  c.outline = argb(0xFF3A3A42);
  c.outlineVariant = argb(0xFF232329);
  c.background = kDarkBackground;
  c.onBackground = kWhite;
  return c;
}

ui::ColorRoles glimmerLightScheme(const GlimmerStyle& g) {
  ui::ColorRoles c = neutralRoles(false);
  c.primary = c.secondary = c.tertiary = g.accent;
  c.onPrimary = c.onSecondary = c.onTertiary = kWhite;
  c.error = kLightError;
  c.onError = kWhite;
  c.surface = kWhite;
  c.onSurface = g.text;
  c.primaryContainer = g.action;
  c.onPrimaryContainer = g.onAction;
  c.secondaryContainer = c.tertiaryContainer = g.accentSoft;
  c.onSecondaryContainer = c.onTertiaryContainer = argb(0xFF07402F);
  c.onSurfaceVariant = g.textMuted;
  c.outline = argb(0xFFC9CBC6);
  c.outlineVariant = argb(0xFFE4E5E1);
  c.background = kWhite;
  c.onBackground = kBlack;
  return c;
}

void setWeight(ui::TextStyle& style, int weight, double letterSpacing) {
  style.weight = weight;
  style.letterSpacing = letterSpacing;
}

// The part every theme shares; only the Glassy Sea theme is frosted.
std::shared_ptr<const ui::Theme> common(const ui::ColorRoles& colors, Brightness brightness, bool frosted,
                                        const GlimmerStyle* glimmer) {
  const bool dark = brightness == Brightness::dark;
  const bool light = !dark;
  auto t = std::make_shared<ui::Theme>(*(dark ? ui::Theme::neutralDark() : ui::Theme::neutralLight()));
  t->dark = dark;
  t->colors = colors;
  const QColor ink = dark ? kWhite : kBlack;
  const QColor panel = frosted   ? (dark ? kFrostPanelDark : argb(0xFFEEF3F6))
                       : glimmer ? glimmer->surface
                                 : (dark ? argb(0xFF2C2D33) : kWhite);
  const QColor edge = glimmer ? glimmer->edge : ui::atOpacity(ink, dark ? 0.12 : 0.10);
  const QColor frostShadow = ui::atOpacity(kBlack, 0.45);

  t->fontFamily = QStringLiteral("Inter");
  t->pageBackground = Qt::transparent;
  t->canvas = frosted ? panel : colors.surface;
  t->divider = colors.outlineVariant;
  if (glimmer) {
    setWeight(t->text.headlineMedium, 700, -0.8);
    setWeight(t->text.headlineSmall, 700, -0.6);
    setWeight(t->text.titleLarge, 700, -0.4);
    setWeight(t->text.titleMedium, 600, -0.1);
    t->divider = edge;
    t->extensions.push_back(std::make_shared<GlimmerStyle>(*glimmer));
  }

  ui::IconButtonStyle& icon = t->iconButton;
  icon.icon = ink;
  icon.disabledIcon = ui::atOpacity(ink, 0.32);
  icon.overlay = ui::atOpacity(ink, dark ? 0.15 : 0.10);
  icon.padding = QMarginsF(6, 6, 6, 6);
  icon.minimumSize = QSizeF(32, 32);
  icon.iconSize = 18;
  icon.circular = true;

  ui::SurfaceStyle& dialog = t->dialog;
  dialog.background = panel;
  if (frosted) {
    dialog.elevation = 10.0;
    dialog.shadow = frostShadow;
    dialog.shape = frost(24, light);
  } else {
    if (glimmer) {
      dialog.elevation = 16.0;
      dialog.shadow = glimmer->scrim;
    }
    dialog.shape = rounded(24, glimmer ? BorderSide{edge} : BorderSide::none());
  }

  if (glimmer) {
    ui::SurfaceStyle& sheet = t->bottomSheet;
    sheet.background = panel;
    sheet.elevation = 16.0;
    sheet.shadow = glimmer->scrim;
    sheet.shape = glimmer->sheet(BorderRadius::top(28));
    t->dragHandle = ui::atOpacity(glimmer->textMuted, 0.6);
  }

  ui::SurfaceStyle& popup = t->popupMenu;
  popup.background = panel;
  ui::SurfaceStyle& menu = t->menu;
  menu.background = panel;
  if (frosted) {
    popup.shape = frost(16, light);
    popup.elevation = menu.elevation = 10.0;
    popup.shadow = menu.shadow = frostShadow;
    menu.shape = frost(16, false);
  } else {
    popup.shape = rounded(16, BorderSide{edge});
    menu.shape = rounded(16, glimmer ? BorderSide{glimmer->edge} : BorderSide::none());
  }

  if (frosted) t->filledButton.shape = frost(999, light);
  if (glimmer) {
    ui::ButtonStyle& filled = t->filledButton;
    filled.label = ui::TextStyle{QStringLiteral("Inter"), 14, 700, 20.0 / 14, 0.1, QColor()};
    filled.background = glimmer->action;
    filled.disabledBackground = ui::atOpacity(colors.onSurface, 0.12);
    filled.foreground = glimmer->onAction;
    filled.disabledForeground = ui::atOpacity(colors.onSurface, 0.38);
    filled.overlay = ui::atOpacity(glimmer->onAction, 0.1);
  }
  if (frosted) {
    for (ui::ButtonStyle* button : {&t->textButton, &t->outlinedButton, &t->elevatedButton}) {
      button->background = ui::atOpacity(ink, dark ? 0.10 : 0.05);
      button->disabledBackground = ui::atOpacity(ink, 0.03);
      button->side = BorderSide::none();
      button->shape = frost(999, light);
    }
  }

  t->circularFab = true;
  t->circularCheckBox = true;

  ui::ToastStyle& toast = t->toast;
  toast.floating = true;
  toast.swipeHorizontally = true;
  toast.content = ui::TextStyle{QStringLiteral("Inter"), 14, 400, 1.4, 0, kWhite};
  toast.contentColor = kWhite;
  toast.background = frosted   ? kFrostPanelDark
                     : glimmer ? argb(0xFF17171B)
                               : (dark ? argb(0xFF3A3B42) : argb(0xFF2B2C31));
  toast.actionColor = glimmer ? glimmer->action : argb(0xFFFFD166);
  toast.shape = frosted ? std::shared_ptr<ui::ShapeBorder>(frost(18, false))
                        : rounded(18, BorderSide{ui::atOpacity(kWhite, 0.12)});

  return t;
}

std::shared_ptr<const ui::Theme> build(AppThemeKey key) {
  switch (key) {
    case AppThemeKey::lucid:
      return common(darkScheme(kGold, argb(0xFF211C12)), Brightness::dark, true, nullptr);
    case AppThemeKey::cyberObsidian:
      return common(glimmerDarkScheme(GlimmerStyle::dark()), Brightness::dark, false, &GlimmerStyle::dark());
    case AppThemeKey::playfulCorporate:
      return common(glimmerLightScheme(GlimmerStyle::light()), Brightness::light, false,
                    &GlimmerStyle::light());
    case AppThemeKey::standardDark:
      return common(darkScheme(argb(0xFF8AB4F8), argb(0xFF262626)), Brightness::dark, false, nullptr);
    case AppThemeKey::standardLight:
      return common(lightScheme(), Brightness::light, false, nullptr);
  }
  return nullptr;
}

QGradientStops stops(std::initializer_list<std::pair<double, QColor>> list) {
  QGradientStops out;
  for (const auto& [at, color] : list) out.append({at, color});
  return out;
}

// The Glassy Sea scene: deep water above, a green band, two glows and sand below.
class LucidBeachPainter {
 public:
  void paint(QPainter& painter, const QSizeF& size) const {
    const QRectF r(QPointF(0, 0), size);
    const auto band = [&](QGradientStops s) {
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setStops(s);
      painter.fillRect(r, g);
    };
    const auto glow = [&](QPointF alignment, double radius, QColor color, double opacity) {
      const QPointF centre(r.center().x() + alignment.x() * r.width() / 2,
                           r.center().y() + alignment.y() * r.height() / 2);
      QRadialGradient g(centre, radius * std::min(r.width(), r.height()));
      g.setColorAt(0, ui::atOpacity(color, opacity));
      g.setColorAt(1, ui::atOpacity(color, 0));
      painter.fillRect(r, g);
    };
    band(stops({{0, argb(0xFF0E2A47)},
                {0.24, argb(0xFF1C5480)},
                {0.44, argb(0xFF276E77)},
                {0.58, argb(0xFF1E7C82)},
                {0.74, argb(0xFF2E97A0)},
                {0.88, argb(0xFF7FA98C)},
                {1, argb(0xFFB89A63)}}));
    const QColor green = argb(0xFF2F7A46);
    band(stops({{0.4, ui::atOpacity(green, 0)},
                {0.5, ui::atOpacity(green, 0.55)},
                {0.62, ui::atOpacity(green, 0)}}));
    glow({0.15, -0.15}, 1.1, argb(0xFF9FD0E4), 0.16);
    glow({-0.2, 0.7}, 1.2, argb(0xFF35B0B4), 0.22);
    const QColor sand = argb(0xFFD8BE83);
    band(stops({{0.84, ui::atOpacity(sand, 0)}, {1, ui::atOpacity(sand, 0.5)}}));
    const QColor deep = argb(0xFF071A30);
    band(stops({{0, ui::atOpacity(deep, 0.5)}, {0.4, ui::atOpacity(deep, 0)}}));
  }
};

double linearChannel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Lightness steps may land a rounding error past a range end; that end counts as reached.
double snapToRange(double lightness) {
  constexpr double kEpsilon = 1e-9;
  if (std::abs(lightness) < kEpsilon) return 0;
  if (std::abs(lightness - 1) < kEpsilon) return 1;
  return lightness;
}

}  // namespace

QString AppThemeKeyMeta::label(AppThemeKey key) {
  switch (key) {
    case AppThemeKey::lucid:
      return QStringLiteral("Glassy Sea");
    case AppThemeKey::cyberObsidian:
      return QStringLiteral("Cyber Obsidian");
    case AppThemeKey::playfulCorporate:
      return QStringLiteral("Milky Way");
    case AppThemeKey::standardDark:
    case AppThemeKey::standardLight:
      return QStringLiteral("Standard");
  }
  return {};
}

bool AppThemeKeyMeta::isDark(AppThemeKey key) {
  return key != AppThemeKey::playfulCorporate && key != AppThemeKey::standardLight;
}

QString AppThemeKeyMeta::name(AppThemeKey key) {
  switch (key) {
    case AppThemeKey::lucid:
      return QStringLiteral("lucid");
    case AppThemeKey::cyberObsidian:
      return QStringLiteral("cyberObsidian");
    case AppThemeKey::playfulCorporate:
      return QStringLiteral("playfulCorporate");
    case AppThemeKey::standardDark:
      return QStringLiteral("standardDark");
    case AppThemeKey::standardLight:
      return QStringLiteral("standardLight");
  }
  return {};
}

namespace app_theme {

double luminance(const QColor& color) {
  return 0.2126 * linearChannel(color.red()) + 0.7152 * linearChannel(color.green()) +
         0.0722 * linearChannel(color.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Brightness estimateBrightness(const QColor& color) {
  const double l = luminance(color) + 0.05;
  return l * l > 0.15 ? Brightness::light : Brightness::dark;
}

Hsl Hsl::of(const QColor& color) {
  const double r = color.red() / 255.0;
  const double g = color.green() / 255.0;
  const double b = color.blue() / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == r)
      hue = 60 * std::fmod((g - b) / delta + 6, 6);
    else if (max == g)
      hue = 60 * ((b - r) / delta + 2);
    else
      hue = 60 * ((r - g) / delta + 4);
  }
  const double lightness = (max + min) / 2;
  const double spread = 1 - std::abs(2 * lightness - 1);
  const double saturation = spread > 0 ? std::clamp(delta / spread, 0.0, 1.0) : 0;
  return {color.alphaF(), hue, saturation, lightness};
}

QColor Hsl::color() const {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  const double h = hue / 60;
  const double secondary = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  const double match = lightness - chroma / 2;
  double r = 0, g = 0, b = 0;
  if (hue < 60)
    r = chroma, g = secondary;
  else if (hue < 120)
    r = secondary, g = chroma;
  else if (hue < 180)
    g = chroma, b = secondary;
  else if (hue < 240)
    g = secondary, b = chroma;
  else if (hue < 300)
    r = secondary, b = chroma;
  else
    r = chroma, b = secondary;
  const auto channel = [match](double x) { return std::clamp(int(std::lround((x + match) * 255)), 0, 255); };
  QColor out(channel(r), channel(g), channel(b));
  out.setAlpha(qRound(alpha * 255));
  return out;
}

}  // namespace app_theme

const GlimmerStyle& GlimmerStyle::dark() {
  static const GlimmerStyle style = makeStyle(
      Brightness::dark, {0xFF52DEB1, 0xFF15342B, 0xFFDAA227, 0xFF1A1505, 0xFF52DEB1, 0xFFFFFFFF, 0xFF8E8E98,
                         0xFF26262C, 0xFF09090B, 0xFF141418, 0x99000000, 0xFFF5B942, 0xFF7DB4FF, 0xFFA99BFF});
  return style;
}

const GlimmerStyle& GlimmerStyle::light() {
  static const GlimmerStyle style =
      makeStyle(Brightness::light,
                {0xFF0A8562, 0xFFD9F6EB, 0xFF52DEB1, 0xFF03150F, 0xFF1FA37A, 0xFF121316, 0xFF63666C,
                 0xFFDFE0DC, 0xFFF3F4F1, 0xFFFFFFFF, 0x33000000, 0xFFB7791F, 0xFF2F6FDB, 0xFF6E59D9});
  return style;
}

bool GlimmerStyle::operator==(const GlimmerStyle& o) const {
  return brightness == o.brightness &&
         std::tie(accent, accentSoft, action, onAction, accentShade, text, textMuted, edge, background,
                  surface, scrim, amber, blue, violet) ==
             std::tie(o.accent, o.accentSoft, o.action, o.onAction, o.accentShade, o.text, o.textMuted,
                      o.edge, o.background, o.surface, o.scrim, o.amber, o.blue, o.violet);
}

const GlimmerStyle* GlimmerStyle::of(const QWidget* context) { return of(ui::Theme::of(context)); }

std::shared_ptr<const SheetRimBorder> GlimmerStyle::sheet(const BorderRadius& radius) const {
  return std::make_shared<SheetRimBorder>(BorderSide{edge, 1}, radius,
                                          contrastShade(accentShade, surface, 3));
}

ui::TextStyle GlimmerStyle::label(std::optional<QColor> color) const {
  return ui::TextStyle{QStringLiteral("JetBrainsMono"), 11.5, 700, 1.2, 1.61, color.value_or(textMuted)};
}

namespace {

// `color` moved in lightness by `step` at a time until it reaches `minRatio` against `background`, or to the
// end of the range.
QColor shadeUntil(const QColor& color, const QColor& background, double minRatio, double step) {
  constexpr int kMaxSteps = 50;
  Hsl hsl = Hsl::of(color);
  bool moved = false;
  for (int i = 0; i < kMaxSteps; ++i) {
    if (app_theme::contrastRatio(moved ? hsl.color() : color, background) >= minRatio) break;
    const double next = snapToRange(hsl.lightness + step);
    if (next < 0 || next > 1) break;
    hsl.lightness = next;
    moved = true;
  }
  return moved ? hsl.color() : color;
}

}  // namespace

QColor GlimmerStyle::contrastShade(const QColor& color, const QColor& background, double minRatio) {
  return shadeUntil(color, background, minRatio,
                    app_theme::estimateBrightness(background) == Brightness::light ? -0.02 : 0.02);
}

GlimmerStyle GlimmerStyle::tinted(const QColor& tile) const {
  const bool light = AppTheme::isLightTile(tile);
  const Brightness wanted = light ? Brightness::light : Brightness::dark;
  const GlimmerStyle& base = light ? GlimmerStyle::light() : GlimmerStyle::dark();
  const Hsl h = Hsl::of(tile);
  const double s = h.saturation;
  const double l = h.lightness;

  Hsl surfaceHsl = h.withSaturation(std::min(0.45 * s, 0.32))
                       .withLightness(std::clamp(light && l >= 0.8 ? l - 0.07 : l + 0.08, 0.0, 0.97));
  while (app_theme::estimateBrightness(surfaceHsl.color()) != wanted && surfaceHsl.lightness > 0 &&
         surfaceHsl.lightness < 1)
    surfaceHsl.lightness = std::clamp(snapToRange(surfaceHsl.lightness + (light ? 0.02 : -0.02)), 0.0, 1.0);
  const QColor surfaceColor = surfaceHsl.color();
  const QColor ink = AppTheme::onTileSurface(surfaceColor);
  const QColor accentBase = s > 0.08 ? h.withSaturation(std::max(s, 0.6)).color() : base.accentShade;

  GlimmerStyle out;
  out.brightness = wanted;
  out.accent = contrastShade(accentBase, surfaceColor, 4.5);
  out.accentSoft = ui::alphaBlend(ui::atOpacity(out.accent, 0.16), surfaceColor);
  out.action = action;
  out.onAction = onAction;
  out.accentShade = contrastShade(accentBase, surfaceColor, 3);
  out.text = ink;
  out.textMuted = ui::alphaBlend(ui::atOpacity(ink, 0.62), surfaceColor);
  out.edge = ui::alphaBlend(ui::atOpacity(out.accent, 0.28), surfaceColor);
  out.background = tile;
  out.surface = surfaceColor;
  out.scrim = light ? Hsl{0.38, h.hue, std::min(s, 0.5), 0.16}.color() : base.scrim;
  out.amber = base.amber;
  out.blue = base.blue;
  out.violet = base.violet;
  return out;
}

std::shared_ptr<const ui::Theme> AppTheme::data(AppThemeKey key) {
  static std::array<std::shared_ptr<const ui::Theme>, 5> themes;
  auto& slot = themes[size_t(key)];
  if (!slot) slot = build(key);
  return slot;
}

std::shared_ptr<const ui::Theme> AppTheme::tileWindowTheme(const QColor& tile, const QColor& accent,
                                                           bool frosted, const GlimmerStyle* glimmer) {
  const bool light = isLightTile(tile);
  const QColor ink = onTileSurface(tile);
  ui::ColorRoles c;
  if (light) {
    c = neutralRoles(false);
    c.primary = c.secondary = c.tertiary = ink;
    c.onPrimary = c.onSecondary = c.onTertiary = tile;
    c.error = kLightError;
    c.onError = kWhite;
    c.surface = tile;
    c.onSurface = ink;
    c.secondaryContainer = c.tertiaryContainer = ui::alphaBlend(ui::atOpacity(ink, 0.1), tile);
    c.onSecondaryContainer = c.onTertiaryContainer = ink;
    c.background = kWhite;
    c.onBackground = kBlack;
  } else {
    c = darkScheme(isLightTile(accent) ? accent : kGold, tile);
  }
  c.onSurfaceVariant = ui::atOpacity(ink, 0.7);

  std::optional<GlimmerStyle> tinted;
  if (glimmer) tinted = glimmer->tinted(tile);
  auto shared = common(c, light ? Brightness::light : Brightness::dark, frosted, tinted ? &*tinted : nullptr);
  auto theme = std::make_shared<ui::Theme>(*shared);
  theme->icon = ink;
  theme->scrollbarThumb = ui::atOpacity(ink, 0.55);
  return theme;
}

bool AppTheme::isLightTile(const QColor& color) {
  return app_theme::estimateBrightness(color) == Brightness::light;
}

QColor AppTheme::onTileSurface(const QColor& color) { return isLightTile(color) ? argb(0xDD000000) : kWhite; }

QColor AppTheme::readableOn(const QColor& color, const QColor& background) {
  return app_theme::contrastRatio(color, background) >= 4.5 ? color : onTileSurface(background);
}

QColor AppTheme::readableInk(const QColor& ink, const QColor& under, double ratio) {
  // A little over the ratio, and with room to spare once changed: `under` is often an estimate.
  if (app_theme::contrastRatio(ui::alphaBlend(ink, under), under) >= ratio + 0.1) return ink;
  QColor solid = ink;
  solid.setAlpha(255);
  // Away from the background, towards whichever of black and white stands out more on it.
  const bool darker =
      app_theme::contrastRatio(under, QColor(Qt::black)) > app_theme::contrastRatio(under, QColor(Qt::white));
  const QColor shaded = shadeUntil(solid, under, ratio + 0.5, darker ? -0.02 : 0.02);
  if (app_theme::contrastRatio(shaded, under) >= ratio + 0.5) return shaded;
  return darker ? QColor(Qt::black) : QColor(Qt::white);
}

QColor AppTheme::shade(const QColor& color, double delta) {
  const Hsl hsl = Hsl::of(color);
  return hsl.withLightness(std::clamp(hsl.lightness + delta, 0.0, 1.0)).color();
}

QColor AppTheme::barStep(const QColor& color) { return shade(color, isLightTile(color) ? -0.12 : 0.07); }

QColor AppTheme::tileBodyColor(AppThemeKey key, std::optional<QColor> color) {
  if (color) return *color;
  switch (key) {
    case AppThemeKey::lucid:
      return argb(0xFF211C12);
    case AppThemeKey::cyberObsidian:
      return argb(0xFF131316);
    case AppThemeKey::standardDark:
      return argb(0xFF262626);
    case AppThemeKey::playfulCorporate:
    case AppThemeKey::standardLight:
      return kWhite;
  }
  return kWhite;
}

QColor AppTheme::effectiveTileFill(AppThemeKey key, std::optional<QColor> color) {
  if (key != AppThemeKey::lucid) return tileBodyColor(key, color);
  return color ? ui::alphaBlend(ui::atOpacity(*color, 0.42), kLucidFill) : kLucidFill;
}

QColor AppTheme::tileBarColor(AppThemeKey key) {
  if (key == AppThemeKey::cyberObsidian) return argb(0xFF0E0E11);
  if (key == AppThemeKey::playfulCorporate) return argb(0xFFEAEBE7);
  return barStep(tileBodyColor(key, std::nullopt));
}

QColor AppTheme::solidBarColor(AppThemeKey key) { return tileBarColor(key); }

std::optional<QColor> AppTheme::tileEdge(AppThemeKey key) {
  if (key == AppThemeKey::cyberObsidian) return GlimmerStyle::dark().edge;
  if (key == AppThemeKey::playfulCorporate) return GlimmerStyle::light().edge;
  return std::nullopt;
}

ui::BoxDecoration AppTheme::tileDecoration(AppThemeKey key, double radius, std::optional<QColor> color) {
  const BorderRadius corners = BorderRadius::circular(radius);
  if (const auto edge = tileEdge(key))
    return ui::BoxDecoration{tileBodyColor(key, color), std::nullopt, corners, BorderSide{*edge, 1}};
  if (key == AppThemeKey::lucid) {
    if (color) return glassTintDecoration(*color, corners);
    ui::LinearGradient glass;
    glass.stops = stops(
        {{0, argb(0x2BFFFFFF)}, {0.4, argb(0x14FFFFFF)}, {0.75, argb(0x0BFFFFFF)}, {1, argb(0x1CFFFFFF)}});
    return ui::BoxDecoration{QColor(), glass, corners, std::nullopt};
  }
  return ui::BoxDecoration{tileBodyColor(key, color), std::nullopt, corners, std::nullopt};
}

ui::BoxDecoration AppTheme::glassTintDecoration(const QColor& color, const BorderRadius& radius) {
  ui::LinearGradient glass;
  glass.stops = stops({{0, ui::atOpacity(ui::alphaBlend(ui::atOpacity(kWhite, 0.2), color), 0.5)},
                       {0.4, ui::atOpacity(color, 0.36)},
                       {0.75, ui::atOpacity(color, 0.32)},
                       {1, ui::atOpacity(color, 0.42)}});
  return ui::BoxDecoration{QColor(), glass, radius, std::nullopt};
}

ui::ShapeRef AppTheme::popupShape(const ui::Theme& theme, double radius) {
  if (const GlimmerStyle* style = GlimmerStyle::of(theme))
    return style->sheet(BorderRadius::circular(radius));
  if (dynamic_cast<const FrostBorder*>(theme.popupMenu.shape.get())) return frost(radius, !theme.dark);
  return rounded(radius);
}

ui::ShapeRef AppTheme::sheetShape(const ui::Theme& theme) {
  const GlimmerStyle* style = GlimmerStyle::of(theme);
  return style ? style->sheet(BorderRadius::circular(24)) : nullptr;
}

QColor AppTheme::actionColor(const ui::Theme& theme) {
  const GlimmerStyle* style = GlimmerStyle::of(theme);
  return style && style->brightness == Brightness::dark ? kGold : theme.colors.primary;
}

QColor AppTheme::onActionColor(const ui::Theme& theme) {
  return actionColor(theme) == theme.colors.primary ? theme.colors.onPrimary : kOnGold;
}

QString AppTheme::defaultSketchPaperHex(AppThemeKey key) {
  return key == AppThemeKey::playfulCorporate || key == AppThemeKey::standardLight
             ? QStringLiteral("#FFFFFF")
             : QStringLiteral("#2E2E36");
}

std::optional<QColor> AppTheme::backgroundColor(AppThemeKey key) {
  switch (key) {
    case AppThemeKey::lucid:
      return std::nullopt;
    case AppThemeKey::cyberObsidian:
      return argb(0xFF09090B);
    case AppThemeKey::playfulCorporate:
      return argb(0xFFF3F4F1);
    case AppThemeKey::standardDark:
      return argb(0xFF121212);
    case AppThemeKey::standardLight:
      return argb(0xFFF1F3F4);
  }
  return std::nullopt;
}

void AppTheme::paintBackground(AppThemeKey key, QPainter& painter, const QSizeF& size) {
  if (const auto flat = backgroundColor(key))
    painter.fillRect(QRectF(QPointF(0, 0), size), *flat);
  else
    LucidBeachPainter().paint(painter, size);
}

Backdrop::Backdrop(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
}

void Backdrop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

QColor app_theme::overdueRed(const QColor& surface) {
  static QHash<QRgb, QColor> memo;
  const QRgb key = surface.rgba();
  if (const auto known = memo.constFind(key); known != memo.cend()) return *known;
  static const QList<QColor> dark = {QColor(0xFFB3261E), QColor(0xFF8C1D18), QColor(0xFF601410)};
  static const QList<QColor> light = {QColor(0xFFFF7369), QColor(0xFFFF9E96), QColor(0xFFFFDAD6)};
  const QList<QColor>& first = AppTheme::isLightTile(surface) ? dark : light;
  std::optional<QColor> chosen;
  for (const QColor& candidate : first)
    if (app_theme::contrastRatio(candidate, surface) >= 4.5) {
      chosen = candidate;
      break;
    }
  if (!chosen) {
    double best = -1;
    for (const QList<QColor>* list : {&dark, &light})
      for (const QColor& candidate : *list)
        if (const double ratio = app_theme::contrastRatio(candidate, surface); ratio > best) {
          best = ratio;
          chosen = candidate;
        }
  }
  memo.insert(key, *chosen);
  return *chosen;
}
