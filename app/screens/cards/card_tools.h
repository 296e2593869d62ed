#pragma once
// The 28 × 28 tool buttons of a card row: a glyph on a rounded square faintly
// tinted with the tool's colour.
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "ui/controls.h"
#include "ui/icons.h"

class CardToolButton : public ui::Button {
 public:
  static constexpr int kSize = 28;
  CardToolButton(char16_t icon, QString tooltip, std::function<void()> action,
                 std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
  char16_t icon() const { return icon_; }
  void setIcon(char16_t icon, const QString& tooltip);

 protected:
  // A faintly tinted rounded square with the icon in the tool's colour.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  std::optional<QColor> colour_;
};

namespace card_tools {
// The tint of a tool's square: the colour (the on-surface colour when none) faintly.
QColor cardToolFill(const QColor& onSurface, std::optional<QColor> colour);
}  // namespace card_tools
