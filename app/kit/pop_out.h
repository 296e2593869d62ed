// The last pointer-down of the process, and the pop-out entrance that grows a
// panel out of the point the user last pressed.
#pragma once

#include <QPointF>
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

// Grows its child from the last press (or its bottom centre) over 320 ms:
// scale 0.04 to 1 with a slight overshoot, opacity in over the first 45 %.
class PopOut : public ui::View {
 public:
  static constexpr qint64 kDurationMs = 320;
  explicit PopOut(QWidget* child, QWidget* parent = nullptr);
  // Whether the platform asks for animations to be left out.
  static bool animationsDisabled;
  // The scale origin as an alignment, -1..1 on each axis (may lie outside).
  QPointF origin() const { return origin_; }
  double scale() const;
  double opacity() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void begin();
  QWidget* child_;
  std::optional<QPointF> tap_;
  QPointF origin_{0, 1};
  ui::AnimationController controller_{kDurationMs};
  bool begun_ = false;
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
