// The page route of every document and full-screen page: it slides in from
// the right, and an entering screen can hold the slide at its start until its
// first content is on hand, so the slide never shows an empty screen.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include "ui/animation.h"
#include "ui/route.h"
#include "ui/theme.h"

// The curve a run of an animation is seen through: the forward curve from the
// start of a forward run, the reverse curve from the start of a reverse run,
// until that run ends.
class RunCurve {
 public:
  RunCurve(ui::Curve forward, ui::Curve reverse)
      : forward_(std::move(forward)), reverse_(std::move(reverse)) {}
  double value(const ui::Animation& animation);
  void reset() { direction_.reset(); }

 private:
  ui::Curve forward_, reverse_;
  std::optional<ui::AnimationStatus> direction_;
};

// Where a page stands during the slide-over transition.
class SlideOver {
 public:
  static constexpr double kCoveredShift = 96;  // px to the left when fully covered

  // `animation` is the page's route's, `secondary` that of the page route covering it.
  QRect place(const QRect& area, const ui::Animation& animation, const ui::Animation* secondary);

 private:
  RunCurve incoming_{ui::curves::easeOutCubic, ui::curves::easeInCubic};
  RunCurve covered_{ui::curves::easeOutCubic, ui::curves::easeInCubic};
  const ui::Animation* secondary_ = nullptr;
};

// The page transition of every page route.
class SlideOverTransitionsBuilder {
 public:
  static constexpr qint64 kTransitionDurationMs = 260;
  qint64 transitionDurationMs() const { return kTransitionDurationMs; }
  SlideOver buildTransitions() const { return {}; }
};

class SlideOverRoute : public ui::PageRoute {
 public:
  // An `instant` route opens and closes without animation.
  explicit SlideOverRoute(std::function<QWidget*()> builder, bool instant = false);

  bool instant() const { return instant_; }
  int entranceHoldCount() const { return *holds_; }

  // Holds the entrance of the slide-over route that shows `context`, while
  // that entrance is about to start; the release (once; later calls do
  // nothing) lets it go. Anywhere else the release does nothing.
  static std::function<void()> holdEntrance(const QWidget* context);

  QWidget* buildPage() override;
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;
  // Steps of at most one frame's worth, so a stalled frame never jumps the
  // page; going forward from 0 it waits while the entrance is held.
  std::unique_ptr<ui::Simulation> createSimulation(bool forward) override;
  qint64 transitionDurationMs() const override;

 private:
  bool instant_;
  bool entrancePending_ = false;  // pushed, its entrance not started yet
  std::shared_ptr<int> holds_ = std::make_shared<int>(0);
  SlideOver slideOver_;
};

// What an entering screen uses to hold its route's entrance until its first
// content is on hand.
class EntranceHold {
 public:
  EntranceHold() = default;
  ~EntranceHold() { dispose(); }
  EntranceHold(const EntranceHold&) = delete;
  EntranceHold& operator=(const EntranceHold&) = delete;

  // The screen is placed in its route (its first show): the first call takes the hold.
  void didChangeDependencies(const QWidget* screen);
  // The first content is on hand: the entrance starts on the frame after the
  // one that shows it.
  void entranceReady();
  // The screen goes away: a hold still taken is let go at once.
  void dispose();

 private:
  std::function<void()> release_;
  bool requested_ = false;
};
