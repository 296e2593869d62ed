// The basic controls that screens take for granted, drawn from the theme.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

#include "ui/pressable.h"
#include "ui/text_line.h"
#include "ui/theme.h"

class QPainter;

namespace ui {

class Button : public Pressable {
 public:
  // Tonal: the filled button's shape and sizes in the secondary container's colours.
  enum class Variant { Filled, Tonal, Outlined, Text, Icon };
  // Paints the icon into its box in the ink, in place of a glyph of the icon font.
  using IconPainter = std::function<void(QPainter& p, const QRectF& box, const QColor& ink)>;
  // `icon` is a single glyph (an icon-font character or a symbol); either may be empty.
  Button(Variant variant, QString text, QString icon = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  Variant variant() const { return variant_; }
  const QString& text() const { return text_; }
  void setText(QString text);
  void setIcon(QString icon);
  const QString& icon() const { return icon_; }
  // Ink in place of the style's, as for a destructive action.
  void setForeground(QColor ink);
  // A look of this button's own in place of the theme's style of its variant; none: the theme's again.
  void setStyle(std::optional<ButtonStyle> style);
  void setIconPainter(IconPainter paint);
  // The look it sizes and paints with now: its own, else the theme's style of its variant (icon buttons
  // read the icon-button style instead).
  ButtonStyle look() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Paints the button with `p`, which may belong to a child drawn over the button's other children.
  void paintButton(QPainter& p);
  void focusInEvent(QFocusEvent* event) override;
  // The look of its own: the one set, or one that a family of buttons takes from the theme for its state.
  virtual std::optional<ButtonStyle> ownStyle() const { return own_; }

 private:
  static QFont labelFont(const ButtonStyle& s, const Theme& theme);
  void paintContent(QPainter& p, const ButtonStyle& s, const QRectF& r, const QColor& ink);
  void paintIcon(QPainter& p);
  Variant variant_;
  QString text_;
  QString icon_;
  std::optional<QColor> foreground_;
  std::optional<ButtonStyle> own_;
  IconPainter iconPainter_;
  // The label and the icon's glyph as last shaped.
  TextLine label_, glyph_;
  // The focus ring shows for focus that came from the keyboard, not from a click.
  bool keyboardFocus_ = false;
  bool hasIcon() const { return !icon_.isEmpty() || iconPainter_; }
};

// A check box, a switch or a radio button: one on/off value.
class Toggle : public Pressable {
 public:
  enum class Kind { CheckBox, Switch, Radio };
  Toggle(Kind kind, QString label = {}, QWidget* parent = nullptr);
  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  std::function<void(bool)> onChanged;
  QSize sizeHint() const override;

 protected:
  void activate() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the box, the switch track or the radio ring stands.
  QRectF controlBox() const;
  void paintCheckBox(QPainter& p, QRectF box, double t);
  void paintSwitch(QPainter& p, QRectF box, double t);
  void paintRadio(QPainter& p, QRectF box, double t);
  Kind kind_;
  QString label_;
  bool checked_ = false;
  AnimationController progress_{150};
};

class Chip : public Pressable {
 public:
  explicit Chip(QString text, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  std::function<void(bool)> onChanged;
  QSize sizeHint() const override;

 protected:
  void activate() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool selected_ = false;
};

class Slider : public View {
 public:
  explicit Slider(QWidget* parent = nullptr);
  double value() const { return value_; }  // 0..1
  void setValue(double value);
  std::function<void(double)> onChanged;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setFromX(double x);
  QRectF track() const;
  double value_ = 0;
};

// Linear or circular; determinate with a value, or indeterminate (a running sweep).
class ProgressIndicator : public View {
 public:
  enum class Shape { Linear, Circular };
  explicit ProgressIndicator(Shape shape, QWidget* parent = nullptr);
  // A value in 0..1, or none for indeterminate.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  // The linear bar's thickness (rounded ends) and track colour, instead of the theme's.
  void setLinearStyle(double thickness, QColor track);
  // The circle's stroke, instead of the theme's.
  void setCircularStroke(double stroke);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncAnimation();
  double thickness() const;
  Shape shape_;
  std::optional<double> value_;
  std::optional<double> thickness_;
  std::optional<double> circularStroke_;
  std::optional<QColor> track_;
  AnimationController sweep_{1400};
};

}  // namespace ui
