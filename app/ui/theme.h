// The one theme object every control draws from: colours by role, a type
// scale and corner shapes. The themes of the application fill it; the neutral
// default here keeps every control usable before they do.
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ui/shape_border.h"

class QWidget;

namespace ui {

enum class Brightness { dark, light };

// A theme names every role; one that sets only a few takes the rest from the
// neutral theme of its brightness.
struct ColorRoles {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
  QColor background, onBackground;
  QColor outline, outlineVariant;
  QColor error, onError;
  QColor inverseSurface, inverseOnSurface;
  QColor scrim, shadow;
};

struct TextStyle {
  QString family;
  double pixelSize = 14;
  int weight = 400;         // CSS weight, 100..900
  double lineHeight = 1.4;  // times the size
  double letterSpacing = 0;
  QColor color;  // invalid: the surrounding text colour
  QFont font() const;
};

struct TypeScale {
  TextStyle displayLarge, headlineMedium, headlineSmall, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct Shapes {
  double small = 8;
  double medium = 12;
  double large = 16;
  double extraLarge = 28;
  double full = 999;  // a stadium
};

using ShapeRef = std::shared_ptr<const ShapeBorder>;

// A value a theme carries for the views that know its type.
class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
};

// The transition a theme gives every page route.
class PageTransitionsBuilder {
 public:
  virtual ~PageTransitionsBuilder() = default;
  virtual qint64 transitionDurationMs() const = 0;
};

// The look of a surface floating over the page: dialogs, sheets and menus.
// An invalid colour, no elevation or no shape leaves the control's default.
struct SurfaceStyle {
  QColor background;
  std::optional<double> elevation;
  QColor shadow;
  bool surfaceTint = true;
  ShapeRef shape;
};

// Top bars and the glyphs of their back, close and drawer buttons.
struct BarStyle {
  QColor background, foreground;
  std::optional<double> elevation, scrolledUnderElevation;
  QColor iconColor;
  double iconSize = 24;
  QString glyphFamily;  // empty: the control's own icons
  QChar backGlyph, closeGlyph, drawerGlyph;
  double backGlyphSize = 24;
};

struct IconButtonStyle {
  QColor icon, disabledIcon, overlay;  // overlay: pressed and hovered
  QMarginsF padding{8, 8, 8, 8};
  QSizeF minimumSize{40, 40};
  double iconSize = 24;
  bool circular = true;
  bool shrinkWrap = false;  // the tap target is the button's own size
};

// Filled, text, outlined and elevated buttons; unset values keep the defaults.
struct ButtonStyle {
  QColor background, disabledBackground, foreground, disabledForeground, overlay;
  std::optional<TextStyle> label;
  std::optional<double> elevation;
  std::optional<BorderSide> side;
  ShapeRef shape;
};

// Toasts (snack bars).
struct ToastStyle {
  bool floating = false;
  bool swipeHorizontally = false;
  TextStyle content;
  QColor contentColor, background, actionColor;
  double elevation = 6;
  ShapeRef shape;
};

struct Theme {
  bool dark = false;
  ColorRoles colors;
  TypeScale text;
  Shapes shapes;

  QString fontFamily = QStringLiteral("Inter");
  QColor pageBackground;  // behind every page; transparent lets the backdrop show
  QColor canvas;          // of surfaces without their own colour
  QColor divider;
  QColor icon;            // invalid: each control's default
  QColor scrollbarThumb;  // invalid: the on-surface colour
  BarStyle bar;
  IconButtonStyle iconButton;
  SurfaceStyle dialog, bottomSheet, popupMenu, menu;
  QColor dragHandle;
  ButtonStyle filledButton, textButton, outlinedButton, elevatedButton;
  bool circularFab = false;
  bool circularCheckBox = false;
  ToastStyle toast;
  std::shared_ptr<const PageTransitionsBuilder> pageTransitions;
  std::vector<std::shared_ptr<const ThemeExtension>> extensions;

  Brightness brightness() const { return dark ? Brightness::dark : Brightness::light; }
  // The carried extension of type T, or none.
  template <typename T>
  const T* extension() const {
    for (const auto& e : extensions)
      if (const auto* found = dynamic_cast<const T*>(e.get())) return found;
    return nullptr;
  }

  static std::shared_ptr<const Theme> neutralLight();
  static std::shared_ptr<const Theme> neutralDark();
  // The theme provided nearest above `widget`, or the neutral light one.
  static const Theme& of(const QWidget* widget);
  // Makes `owner` provide `theme` to everything below it.
  static void provide(QWidget* owner, std::shared_ptr<const Theme> theme);
};

// `color` with its opacity multiplied by `factor`.
QColor withOpacity(QColor color, double factor);
// `color` with its opacity replaced by `opacity`.
QColor atOpacity(QColor color, double opacity);
// `top` composed over `bottom` (source over).
QColor alphaBlend(const QColor& top, const QColor& bottom);

}  // namespace ui
