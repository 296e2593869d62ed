// Two controls of the home screen's drawer: the theme picker, a row of
// miniature paintings of the application in each theme with the chosen
// theme's name under its swatch, and the minus/value/plus stepper.
#pragma once

#include <QPainter>
#include <array>
#include <functional>
#include <optional>

#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/view.h"

class DrawerThemePicker : public ui::View {
 public:
  // None is Standard: the theme follows the device's light or dark setting.
  using Entry = std::optional<AppThemeKey>;
  static constexpr double kGap = 8;
  static constexpr QMarginsF kPadding{12, 6, 12, 8};

  DrawerThemePicker(AppThemeKey current, QWidget* parent = nullptr);
  std::function<void(Entry)> onPick;
  void setCurrent(AppThemeKey current);
  QSize sizeHint() const override;

  static const std::array<Entry, 4>& entries();
  // The theme's label, "Standard" for none.
  static QString nameOf(Entry entry);
  // The first entry matching `current`; Standard matches both standard keys.
  static int selectedIndex(AppThemeKey current);
  // For a content width W: swatches (W − 24) / 4 wide and round(0.72 w) tall.
  static QSizeF swatchSize(double width);
  // The name's left edge under swatch `index`, kept inside the row.
  static double nameLeft(int index, double swatchWidth, double nameWidth, double width);
  // The miniature of the application in `entry`'s theme over `size`.
  static void paintPreview(QPainter& painter, Entry entry, const QSizeF& size);
  QRectF swatchRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double contentWidth() const;
  AppThemeKey current_;
  ui::AnimationController slide_{220};
  double nameFrom_ = 0, nameTo_ = 0;
};

class DrawerStepper : public ui::View {
 public:
  DrawerStepper(QString label, QString value, QWidget* parent = nullptr);
  std::function<void()> onDecrease, onIncrease;  // none disables that half
  void setValue(QString value);
  double textScale = 1;
  QSize sizeHint() const override;
  // max(54, 4 × 13 px scaled).
  static double valueBoxWidth(double textScale);
  QString decreaseTooltip() const { return QStringLiteral("Decrease ") + label_; }
  QString increaseTooltip() const { return QStringLiteral("Increase ") + label_; }
  // The icons' colour: the on-surface colour at 85 % with an action, 28 % without.
  QColor iconColor(bool hasAction) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_, value_;
};
