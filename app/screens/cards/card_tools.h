#pragma once
// The 28 × 28 tool buttons of a card row: a glyph on a rounded square faintly
// tinted with the tool's colour.
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "kit/header_icons.h"
#include "ui/pressable.h"

class CardToolButton : public ui::Pressable {
 public:
  static constexpr int kSize = 28;
  CardToolButton(HeaderIcon icon, QString tooltip, std::function<void()> action,
                 std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kSize, kSize}; }
  HeaderIcon icon() const { return icon_; }
  void setIcon(HeaderIcon icon, const QString& tooltip);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HeaderIcon icon_;
  std::optional<QColor> colour_;
};

namespace card_tools {
// The tint of a tool's square: the colour (the on-surface colour when none) faintly.
QColor cardToolFill(const QColor& onSurface, std::optional<QColor> colour);
}  // namespace card_tools
