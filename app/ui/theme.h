// The one theme object every control draws from: colours by role, a type
// scale and corner shapes. The themes of the application fill it; the neutral
// default here keeps every control usable before they do.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>

class QWidget;

namespace ui {

struct ColorRoles {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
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
  QFont font() const;
};

struct TypeScale {
  TextStyle displayLarge, headlineMedium, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct Shapes {
  double small = 8;
  double medium = 12;
  double large = 16;
  double extraLarge = 28;
  double full = 999;  // a stadium
};

struct Theme {
  bool dark = false;
  ColorRoles colors;
  TypeScale text;
  Shapes shapes;

  static std::shared_ptr<const Theme> neutralLight();
  static std::shared_ptr<const Theme> neutralDark();
  // The theme provided nearest above `widget`, or the neutral light one.
  static const Theme& of(const QWidget* widget);
  // Makes `owner` provide `theme` to everything below it.
  static void provide(QWidget* owner, std::shared_ptr<const Theme> theme);
};

// `color` with its opacity multiplied by `factor`.
QColor withOpacity(QColor color, double factor);

}  // namespace ui
