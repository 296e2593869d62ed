// The program's five themes: their keys and labels, the theme object built
// for each, the style extension two of them carry, the colour rules of tiles,
// tile windows and bars, and the painted app backgrounds.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "theme/shape_borders.h"
#include "ui/box_decoration.h"
#include "ui/theme.h"

class QPainter;

// Selects the theme by position; stored by name.
enum class AppThemeKey { lucid, cyberObsidian, playfulCorporate, standardDark, standardLight };

class AppThemeKeyMeta {
 public:
  static QString label(AppThemeKey key);
  static bool isDark(AppThemeKey key);
  // The key's name as stored: "lucid", "cyberObsidian", …
  static QString name(AppThemeKey key);
};

namespace app_theme {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);
// Light when (luminance + 0.05)² is above 0.15.
ui::Brightness estimateBrightness(const QColor& color);
// A red for late tasks that stays readable on the surface; memoised.
QColor overdueRed(const QColor& surface);

// Hue in degrees, saturation and lightness 0..1; back to a colour with each
// channel rounded to the nearest 8-bit value.
struct Hsl {
  double alpha = 1, hue = 0, saturation = 0, lightness = 0;
  static Hsl of(const QColor& color);
  QColor color() const;
  Hsl withLightness(double l) const { return {alpha, hue, saturation, l}; }
  Hsl withSaturation(double s) const { return {alpha, hue, s, lightness}; }
};

}  // namespace app_theme

// The theme extension of the Cyber Obsidian and Milky Way themes and of tile
// windows opened in them.
class GlimmerStyle : public ui::ThemeExtension {
 public:
  ui::Brightness brightness = ui::Brightness::dark;
  QColor accent, accentSoft, action, onAction, accentShade, text, textMuted, edge, background, surface, scrim,
      amber, blue, violet;

  // The two constant styles: Cyber Obsidian's and Milky Way's.
  static const GlimmerStyle& dark();
  static const GlimmerStyle& light();

  // The style of the theme that `context` is drawn in, or none.
  static const GlimmerStyle* of(const QWidget* context);
  static const GlimmerStyle* of(const ui::Theme& theme) { return theme.extension<GlimmerStyle>(); }

  // A sheet outline in the style's edge with a rim readable on its surface.
  std::shared_ptr<const SheetRimBorder> sheet(const ui::BorderRadius& radius) const;
  // The small-caps label style, in `color` or else the muted text colour.
  ui::TextStyle label(std::optional<QColor> color = std::nullopt) const;
  // `color` lightened (on a dark background) or darkened (on a light one) in
  // steps of 0.02 until it reaches `minRatio`, the range ends or 50 steps ran.
  static QColor contrastShade(const QColor& color, const QColor& background, double minRatio = 3);
  // This style moved onto a tile window of colour `tile`.
  GlimmerStyle tinted(const QColor& tile) const;

  bool operator==(const GlimmerStyle& other) const;
};

// Shared, pure colour rules and theme objects of every view.
class AppTheme {
 public:
  static std::shared_ptr<const ui::Theme> data(AppThemeKey key);
  static std::shared_ptr<const ui::Theme> tileWindowTheme(const QColor& tile, const QColor& accent,
                                                          bool frosted, const GlimmerStyle* glimmer);

  static bool isLightTile(const QColor& color);
  // Black at 87 % on a light colour, white on a dark one.
  static QColor onTileSurface(const QColor& color);
  // `color` when its contrast with `background` is at least 4.5, else the text colour on the background.
  static QColor readableOn(const QColor& color, const QColor& background);
  // `ink` (which may be translucent) when it reads at a little over `ratio` (0.1 more) over the opaque
  // `under`; else the same ink made opaque, then darker or lighter, away from `under`, until it reads at 0.5
  // over `ratio`; where no shade does, black or white, whichever reads better. Text asks 4.5:1 (4.6 and 5);
  // an icon, a graphical object, 3:1.
  static QColor readableInk(const QColor& ink, const QColor& under, double ratio = 4.5);
  // HSL lightness moved by `delta`, clamped to 0..1.
  static QColor shade(const QColor& color, double delta);
  static QColor barStep(const QColor& color);

  static QColor tileBodyColor(AppThemeKey key, std::optional<QColor> color);
  static QColor effectiveTileFill(AppThemeKey key, std::optional<QColor> color);
  static QColor tileBarColor(AppThemeKey key);
  static QColor solidBarColor(AppThemeKey key);
  static std::optional<QColor> tileEdge(AppThemeKey key);
  static ui::BoxDecoration tileDecoration(AppThemeKey key, double radius, std::optional<QColor> color);
  static ui::BoxDecoration glassTintDecoration(const QColor& color, const ui::BorderRadius& radius);

  static ui::ShapeRef popupShape(const ui::Theme& theme, double radius);
  // None without a style.
  static ui::ShapeRef sheetShape(const ui::Theme& theme);
  static QColor actionColor(const ui::Theme& theme);
  static QColor onActionColor(const ui::Theme& theme);

  static QString defaultSketchPaperHex(AppThemeKey key);
  // The key's app background over the whole size: a flat colour or the Glassy Sea scene.
  static void paintBackground(AppThemeKey key, QPainter& painter, const QSizeF& size);
  // The flat background; none for the painted scene.
  static std::optional<QColor> backgroundColor(AppThemeKey key);
};

// A view filled with one colour: the flat app backgrounds.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QColor color, QWidget* parent = nullptr);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};
