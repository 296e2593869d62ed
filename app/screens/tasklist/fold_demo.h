#pragma once
// The short demonstration a parent plays when a slide gives it its first sub-task: a touch dot on its
// check circle, the row slid right with "Hide" as its sub-tasks fold, slid back; then the same with
// "Show", unfolding them. Two passes of 1600 ms with 280 ms between; a slide on any row stops it and
// leaves the parent unfolded. The folds it makes are never saved.
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ui/animation.h"
#include "ui/view.h"

namespace fold_demo {

inline constexpr qint64 kPassMs = 1600;
inline constexpr qint64 kPauseMs = 280;
inline constexpr qint64 kRetryMs = 150;
inline constexpr int kRetries = 8;
inline constexpr int kPasses = 2;
// Where in a pass (0..1) the fold flips.
inline constexpr double kFlipAt = 0.34;

// How far the row is slid at v (0..1) of a pass: out to 44 px, then back.
double shiftAt(double v);
// How strongly the touch dot shows at v: in over the first 128 ms, out near the pass's end.
double touchAt(double v);

}  // namespace fold_demo

class FoldDemo {
 public:
  // What the demo shows on its row at a moment.
  struct Frame {
    double shift = 0;
    double touch = 0;
    bool hides = true;     // the slide's hint reads "Hide", else "Show"
    bool flipped = false;  // the fold flipped in this pass: the hint is lit
  };
  struct Host {
    // Another row's slide is under way.
    std::function<bool()> sliding;
    // The task heads sub-tasks among the shown open rows.
    std::function<bool(const QString& id)> isParent;
    std::function<bool(const QString& id)> folded;
    // Folds or unfolds the parent on screen only.
    std::function<void(const QString& id)> flip;
    // Draws the frame on the task's row, when it is built; a frame at rest puts it back.
    std::function<void(const QString& id, const Frame& frame)> show;
  };

  explicit FoldDemo(Host host);
  FoldDemo(const FoldDemo&) = delete;
  FoldDemo& operator=(const FoldDemo&) = delete;

  // Plays the demo on the parent, in place of one still running; while another row's slide is under way
  // it tries again every 150 ms, eight times. Nothing plays for a task that is not a shown parent.
  void play(const QString& id, int tries = 0);
  // Stops a running demo at once; a parent it folded unfolds.
  void stop();
  bool running() const { return row_.has_value(); }
  const std::optional<QString>& row() const { return row_; }
  // The frame shown now; at rest when no demo runs.
  Frame frame() const { return frame_; }

 private:
  void startPass();
  void tick();
  void passEnded(ui::AnimationStatus status);
  void end();

  Host host_;
  ui::AnimationController pass_{fold_demo::kPassMs};
  Subscription ticks_;
  Subscription statuses_;
  std::optional<QString> row_;
  int passes_ = 0;
  Frame frame_;
  Timer retry_;
  Timer pause_;
};

// The dot of a finger resting on a check circle, as the demo shows it; it covers its parent and takes no
// pointer.
class TouchDot : public ui::View {
 public:
  explicit TouchDot(QWidget* parent);
  // 0 hides the dot, 1 shows it whole.
  void setStrength(double strength);
  double strength() const { return strength_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double strength_ = 0;
};
