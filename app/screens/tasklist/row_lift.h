#pragma once
// How rows look while one of them is dragged to a new place: the dragged row
// floats on a surface over the others, and the rows it may not land beside
// fade out of the way.
#include <QPointer>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

class QGraphicsOpacityEffect;

// The surface under a dragged row: an opaque fill with a soft shadow along its
// lower edge, rising over 200 ms when the row is lifted and sinking when it is
// let go. It lies under the row's cells and takes no pointer.
class RowLiftSurface : public ui::View {
 public:
  static constexpr qint64 kLiftMs = 200;
  static constexpr double kElevation = 4;

  explicit RowLiftSurface(QWidget* parent);
  void setLifted(bool lifted);
  // Puts the surface down at once, for a row view that will show another row.
  void drop();
  bool lifted() const { return lifted_; }
  // 0 flat, 1 fully lifted.
  double level() const { return level_.value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::AnimationController level_{kLiftMs};
  Subscription levelWatch_;
  bool lifted_ = false;
};

// Fades a widget to 35 % over 160 ms and back to full; the widget carries no
// opacity effect while it is not faded at all.
class RowDimFade {
 public:
  static constexpr qint64 kFadeMs = 160;
  static constexpr double kDimmedOpacity = 0.35;

  explicit RowDimFade(QWidget* target);
  void setDimmed(bool dimmed);
  // Back to full at once.
  void clear();
  bool dimmed() const { return dimmed_; }
  // The widget's opacity now: 1 when not faded.
  double opacity() const;

 private:
  void apply();

  QWidget* target_;
  ui::AnimationController fade_{kFadeMs};
  Subscription fadeWatch_;
  QPointer<QGraphicsOpacityEffect> effect_;
  bool dimmed_ = false;
};
