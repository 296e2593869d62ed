#pragma once
// The review's rating buttons: one filled button per level of the deck, red
// for the first to green for the last, the card's current level checked.
#include <QtCore/QList>
#include <functional>

#include "screens/cards/card_data.h"
#include "ui/view.h"

namespace ui {
class Pressable;
}

class RatingRow : public ui::View {
 public:
  static constexpr int kHeight = 48;
  explicit RatingRow(QWidget* parent = nullptr);

  std::function<void(int index)> onRate;
  void sync(const QList<Difficulty>& levels, const QString& currentKey, bool enabled);
  const QList<ui::Pressable*>& buttons() const { return buttons_; }
  QSize sizeHint() const override { return {400, kHeight}; }
  // "Today", "Tomorrow" or "N days"; "Current rating · " before it on the current level.
  static QString tooltipOf(const Difficulty& level, bool current);

 protected:
  void layoutChildren() override;

 private:
  QList<ui::Pressable*> buttons_;
  QList<Difficulty> levels_;
};
