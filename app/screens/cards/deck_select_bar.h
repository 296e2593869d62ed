#pragma once
// The bar that stands in for the deck screen's header in multi-select mode:
// a close button, the number selected and the actions on the selection.
#include <QtCore/QList>
#include <functional>

#include "ui/view.h"

namespace ui {
class Button;
class Pressable;
}  // namespace ui

struct DeckSelectAction {
  QString label;
  std::function<void()> onPressed;  // none: disabled
};

class DeckSelectBar : public ui::View {
 public:
  static constexpr int kHeight = 44;
  DeckSelectBar(QList<DeckSelectAction> actions, std::function<void()> onClose, QWidget* parent = nullptr);
  void setCount(int count);
  QString countText() const;
  const QList<ui::Button*>& actions() const { return buttons_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_ = 0;
  ui::Pressable* close_;
  QList<ui::Button*> buttons_;
};
