#pragma once
// The buttons of tile screens and their bars: a round button showing one glyph of the icon set, and a text
// button.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

#include "ui/controls.h"

// A round button showing one glyph of the icon set; its tooltip is its label.
class TileIconButton : public ui::Button {
 public:
  TileIconButton(char16_t icon, QString label, QWidget* parent = nullptr);
  char16_t icon() const { return icon_; }
  const QString& label() const { return label_; }
  void setIconColor(std::optional<QColor> color) { color_ = color, update(); }
  void setIconSize(double size) { size_ = size, update(); }
  void setFilled(std::optional<QColor> fill) { fill_ = fill, update(); }
  // The icon turned clockwise by `degrees` about its centre.
  void setTurn(double degrees) { turn_ = degrees, update(); }
  double turn() const { return turn_; }
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  // A disc as large as fits, filled when asked; disabled, the fill and the icon fade.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  QString label_;
  std::optional<QColor> color_;
  std::optional<QColor> fill_;
  double size_ = 20;
  double turn_ = 0;
};

// A text button of the tile dialogs: filled (the primary colour) or plain.
class TileTextButton : public ui::Button {
 public:
  TileTextButton(QString text, bool filled, QWidget* parent = nullptr);
  void setText(QString text);
  void setTextColor(std::optional<QColor> color) {
    if (color_ != color) color_ = color, update();
  }
  bool isFilled() const { return filled_; }
  QSize sizeHint() const override;

 protected:
  // A stadium, filled in the primary colour or clear.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  bool filled_;
  std::optional<QColor> color_;
};
