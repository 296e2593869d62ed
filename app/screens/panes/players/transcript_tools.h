#pragma once
// The small buttons of the transcript window: the 38 × 38 tool square of its
// title row, and the sentence action button, side by side or stacked.
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/icons.h"

class ToolSquare : public ui::Button {
 public:
  static constexpr int kSize = 38;
  // Without onTap (and enabled) it is a plain face, as of the "More" menu.
  ToolSquare(char16_t icon, std::optional<QString> tooltip, std::function<void()> onTap, bool enabled = true,
             QWidget* parent = nullptr);
  void setSquareEnabled(bool enabled);
  bool squareEnabled() const { return enabled_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void activate() override;
  // A rounded tile in a faint on-surface tint; off, its glyph fades and it shows no press.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  std::function<void()> onTap_;
  bool enabled_;
};

struct SentenceAction {
  char16_t icon = icons::edit;
  QString label;
  std::function<void()> onTap;
  bool primary = false;
  QString tooltip;
};

class SentenceActionButton : public ui::Button {
 public:
  static constexpr int kStackedHeight = 54;
  static constexpr int kRowHeight = 40;
  SentenceActionButton(SentenceAction action, bool stacked, QWidget* parent = nullptr);
  // Colours move to the new look over 200 ms.
  void setPrimary(bool primary);
  QSize sizeHint() const override;

 protected:
  void activate() override;
  // Outlined on the dialog's surface, or filled in the primary colour; a long label fades out at its end.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  SentenceAction action_;
  bool stacked_;
  ui::AnimationController fill_{200};
};
