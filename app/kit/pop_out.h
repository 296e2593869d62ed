// The last pointer-down of the process, and the pop-out entrance that grows a
// panel out of the point the user last pressed.
#pragma once

#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

class LastTap {
 public:
  static constexpr qint64 kRecentUs = 2'000'000;
  // Installs the pointer hook once per process.
  static void install();
  // The global position of the last pointer-down when it was less than 2 s ago.
  static std::optional<QPointF> recent();
  static void resetForTests();

 private:
  static bool installed_;
  static std::optional<QPointF> position_;
  static qint64 timeUs_;
  static Subscription route_;
};

// Grows a panel in place from the last press (or its bottom centre) over
// 320 ms: scale 0.04 to 1 with a slight overshoot, opacity in over the first
// 45 %. The panel stays where it is and takes input throughout; the effect
// only changes how it is drawn, and draws it plainly once grown.
class PopOutEffect : public QGraphicsEffect {
 public:
  static constexpr qint64 kDurationMs = 320;
  // Whether the platform asks for animations to be left out.
  static bool animationsDisabled;
  // Installs the effect on `panel` (owned by it) and starts growing after the next frame.
  static PopOutEffect* grow(QWidget* panel);

  // The scale origin as an alignment, -1..1 on each axis (may lie outside).
  QPointF origin() const { return origin_; }
  double scale() const;
  double opacity() const;
  bool grown() const { return controller_.isCompleted(); }

 protected:
  void draw(QPainter* painter) override;
  QRectF boundingRectFor(const QRectF& rect) const override;

 private:
  explicit PopOutEffect(QWidget* panel);
  void begin();
  QPointF pivot() const;

  QPointer<QWidget> panel_;
  std::optional<QPointF> tap_;
  QPointF origin_{0, 1};
  ui::AnimationController controller_{kDurationMs};
  Subscription tick_;
  Subscription status_;
};

// A view that grows its child with a PopOutEffect when it is first shown.
class PopOut : public ui::View {
 public:
  static constexpr qint64 kDurationMs = PopOutEffect::kDurationMs;
  explicit PopOut(QWidget* child, QWidget* parent = nullptr);
  QPointF origin() const { return effect_ ? effect_->origin() : QPointF(0, 1); }
  double scale() const { return effect_ ? effect_->scale() : 0.04; }
  double opacity() const { return effect_ ? effect_->opacity() : 0; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  QWidget* child_;
  QPointer<PopOutEffect> effect_;
};

// Tells a held press from a drag: moved once the net displacement passes 18 px.
class HoldDragGate {
 public:
  static constexpr double kThreshold = 18;
  void start();
  void move(QPointF delta);
  bool moved() const { return moved_; }

 private:
  QPointF travel_;
  bool moved_ = false;
};
