#pragma once
// The deck screen's bottom bar: chips on the left (AI, collapse, play order),
// the add button in the centre, and on the right the session clock chip, the
// play pill with the due count and the deck settings chip, in the kit's
// three-zone bar.
#include <functional>
#include <optional>
#include <vector>

#include "screens/cards/card_data.h"
#include "ui/view.h"

class BarAddButton;
class BarChipButton;
class ThreeZoneBar;
namespace ui {
class Pressable;
}

struct DeckBarState {
  bool viewOnly = false;
  bool allCollapsed = false;
  QString playOrder;
  QString timerMode;
  int timerSecs = 0;
  int dueCount = 0;
  bool hasCards = false;
};

struct DeckBarActions {
  std::function<void()> onAi;
  std::function<void()> onCollapseAll;
  std::function<void()> onToggleOrder;
  std::function<void()> onAdd;
  std::function<void()> onClock;
  std::function<void()> onPlay;
  std::function<void()> onSettings;
};

class DeckBottomBar : public ui::View {
 public:
  static constexpr int kHeight = 44;
  static constexpr int kGap = 6;

  explicit DeckBottomBar(DeckBarActions actions, QWidget* parent = nullptr);
  void sync(const DeckBarState& state);
  QSize sizeHint() const override { return {400, kHeight}; }

  ui::Pressable* playButton() const { return play_; }
  BarAddButton* addButton() const { return add_; }
  // The visible chips' labels, left zone then right zone.
  QStringList chipLabels() const;

 protected:
  void layoutChildren() override;
  // Under each chip a backing in the surface colour, so that cards scrolled beneath never show through.
  void paintEvent(QPaintEvent* event) override;

 private:
  // shown: a shorter text drawn on the chip than the label it is named by.
  BarChipButton* chip(const QString& label, const QString& tooltip, bool active, std::function<void()> action,
                      const std::optional<QString>& shown = std::nullopt);

  DeckBarActions actions_;
  DeckBarState state_;
  bool synced_ = false;
  std::vector<QWidget*> left_, right_;
  QStringList labels_;
  BarAddButton* add_ = nullptr;
  ui::Pressable* play_ = nullptr;
  ThreeZoneBar* bar_ = nullptr;
};

namespace deck_bottom_bar {
QString orderLabel(const QString& playOrder);
QString clockLabel(const QString& timerMode, int timerSecs);
QString playTooltip(int dueCount);
}  // namespace deck_bottom_bar
