// The buttons of glass chrome: the chips and the round add button of bottom
// bars, the add-button hint of empty states, and the icon buttons of islands.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "ui/controls.h"
#include "ui/text_line.h"

// A pill of a bottom bar with a label: a word, or a glyph of an icon font given as `font`.
class BarChipButton : public ui::Button {
 public:
  BarChipButton(QString label, QString tooltip, bool active = false, QWidget* parent = nullptr);
  std::optional<QColor> fill, border, ink;
  // The label's font instead of the theme's large label style.
  std::optional<QFont> font;
  // A size of its own instead of one that fits the label.
  std::optional<QSize> size;
  // The icon's size and its gap to the label instead of 18 and 4.
  std::optional<double> iconSize, iconGap;
  void setLabel(const QString& label) { setText(label); }
  const QString& label() const { return text(); }
  void setActive(bool active);
  bool isActive() const { return active_; }
  // The tooltip, which also names the chip to assistive technology.
  void setTip(const QString& tooltip);
  QSize sizeHint() const override;
  // The colours as drawn: the primary colour when active, else the overrides,
  // else (transparent inside a glass bar) the on-surface colour at 7 % and 10 %.
  // Inside a glass bar the ink is shaded until it reads on what lies behind the chip.
  QColor fillColor() const;
  QColor borderColor() const;
  QColor inkColor() const;

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_;
  // The mean colour behind the chip as last painted inside a glass bar.
  std::optional<QColor> behind_;
};

// The round add button of a bottom bar, in the theme's action colour over the glass's shadow.
class BarAddButton : public ui::Button {
 public:
  explicit BarAddButton(QString tooltip, QWidget* parent = nullptr);

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override;
};

// One centred paragraph with the add button shown inline: before, the button, after.
class AddButtonHint : public QWidget {
 public:
  AddButtonHint(QString before, QString after, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString before_, after_;
  // Both parts as last measured: layouts ask for the size hint often.
  mutable ui::TextLine beforeLine_, afterLine_;
};

// A 36 x 36 icon button of a floating island; no press action means disabled.
class IslandButton : public ui::Button {
 public:
  IslandButton(QString icon, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  std::optional<QColor> color_;
};

namespace glass_buttons {

// The header-icon look of the chrome: its icon in `ink`, dimmed when `lit` is false,
// and a state layer in the ink.
ui::ButtonStyle roundIconLook(const ui::Theme& theme, QColor ink, bool lit);
// A button label in `font`'s family, pixel size and weight.
ui::TextStyle textOf(const QFont& font);

}  // namespace glass_buttons

class IslandButtonRow : public QWidget {
 public:
  static constexpr int kGap = 6;
  explicit IslandButtonRow(std::vector<IslandButton*> buttons, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<IslandButton*> buttons_;
};
