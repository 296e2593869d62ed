#pragma once
// The expand chevron at the end of a text or title cell: pointing down while
// the cell shows one line, up while it shows all its lines (the turn takes
// 150 ms), and a click flips it. A cell that has just unfolded by itself
// glows behind the chevron for 600 ms.
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

namespace cell_chevron {

constexpr double kWidth = 24;
// How far left of its box the chevron takes clicks while the cell is folded.
constexpr double kLeftReach = 12;
constexpr qint64 kTurnMs = 150;
constexpr qint64 kGlowMs = 600;

// The glow's strength at t (0..1) of its run: up in a straight line over the first fifth, then
// down with an ease-out curve.
double glowLevel(double t);

}  // namespace cell_chevron

class CellChevron : public ui::View {
 public:
  // `turnFrom`: the cell was just folded the other way, so the chevron turns from there.
  CellChevron(bool expanded, std::optional<bool> turnFrom, bool glow, QWidget* parent = nullptr);

  bool expanded() const { return expanded_; }
  // The chevron's turn: 0 pointing down, 1 pointing up.
  double turn() const { return turn_.value(); }
  double glow() const;
  bool glowing() const { return glow_.isAnimating(); }
  std::function<void()> onToggle;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool expanded_;
  bool pressed_ = false;
  ui::AnimationController turn_{cell_chevron::kTurnMs};
  ui::AnimationController glow_{cell_chevron::kGlowMs};
  Subscription turnWatch_;
  Subscription glowWatch_;
};
