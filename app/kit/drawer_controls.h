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

// One swatch of the theme picker, which paints it and takes its taps: it carries the swatch's tooltip
// and stands for it to assistive technology as one button, named after its theme, with its selected
// state and without children.
class ThemeSwatch : public QWidget {
 public:
  ThemeSwatch(std::optional<AppThemeKey> entry, QWidget* parent);
  std::optional<AppThemeKey> entry() const { return entry_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // "Standard — light or dark, like your device" for Standard, else the theme's name.
  static QString tooltipOf(std::optional<AppThemeKey> entry);

 private:
  std::optional<AppThemeKey> entry_;
  bool selected_ = false;
};

class DrawerThemePicker : public ui::View {
 public:
  // None is Standard: the theme follows the device's light or dark setting.
  using Entry = std::optional<AppThemeKey>;
  static constexpr double kGap = 8;
  static constexpr QMarginsF kPadding{12, 6, 12, 8};
  static constexpr qint64 kSlideMs = 220;
  static constexpr qint64 kNameFadeMs = 160;
  static constexpr qint64 kResizeMs = 180;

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
  // Where swatch `index` is drawn now: while the width changes the swatches resize over 180 ms.
  QRectF swatchRect(int index) const;
  ThemeSwatch* swatch(int index) const { return swatches_[size_t(index)]; }
  // The name shown and, while the names cross-fade, the one going and the new one's opacity.
  QString shownName() const;
  std::optional<QString> fadingName() const;
  double nameOpacity() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double contentWidth() const;
  QSizeF shownSwatchSize() const;
  AppThemeKey current_;
  std::array<ThemeSwatch*, 4> swatches_{};
  ui::AnimationController slide_{kSlideMs};
  ui::AnimationController nameFade_{kNameFadeMs};
  ui::AnimationController resize_{kResizeMs};
  double nameFrom_ = 0, nameTo_ = 0;
  QString oldName_;
  std::optional<QSizeF> sizeFrom_, sizeTo_;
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
  // The tooltip of the half under the pointer.
  bool event(QEvent* event) override;

 private:
  QString label_, value_;
};
