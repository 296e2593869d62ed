#pragma once
// The dial face of the clock dialog: a round clock face with numerals, a hand
// and a knob. The hour and then the minute are picked by a click or a drag,
// with an inner ring for the afternoon hours in 24-hour mode; the mouse wheel
// steps the unit being edited. The face keeps
// no time of its own: the dialog hands it the time after every change.
#include <QtCore/QTime>
#include <QtGui/QColor>
#include <functional>

#include "base/clock.h"
#include "clock/clock_rules.h"
#include "ui/animation.h"
#include "ui/theme.h"
#include "ui/view.h"

class QPainter;

// What the dial paints; a new painter repaints only when one of these differs.
struct DialPainter {
  QList<DialLabel> labels;
  ClockHand hand;
  double fade = 1;       // the labels' opacity factor
  bool offStep = false;  // a minute between the numerals: the knob shows a dot
  QColor track, primary, onPrimary, text;
  ui::TextStyle labelStyle;

  // Paints into a square of `side` (the dial's 256 scaled).
  void paint(QPainter& painter, double side) const;
  bool shouldRepaint(const DialPainter& old) const;
  static bool _sameLabels(const QList<DialLabel>& a, const QList<DialLabel>& b);

 private:
  void _paintLabels(QPainter& painter, QPointF centre, bool dimInner, const QColor& colour) const;
};

class DialFace : public ui::View {
 public:
  DialFace(QTime time, bool h24, ClockUnit unit, std::function<void(QTime)> onChanged,
           std::function<void(ClockUnit)> onUnit, QWidget* parent = nullptr);

  // The dialog's rebuild with its current time and unit.
  void setInputs(QTime time, bool h24, ClockUnit unit);

  QTime time() const { return time_; }
  ClockUnit unit() const { return unit_; }
  bool dragging() const { return dragging_; }
  bool finishPending() const { return finish_.isActive(); }
  // What the next paint draws.
  const DialPainter& painter() const { return painter_; }
  int paints() const { return paints_; }
  // The dial square (256 scaled to the face) in the face's coordinates.
  QRectF dialRect() const;
  // A point of the dial square (0..256) in the face's coordinates.
  QPointF toFace(QPointF dialPoint) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _select(QPointF facePoint, bool snap);
  void _finishHour();
  void _setDragging(bool dragging);
  ClockHand _hand() const { return clock_rules::dialHand(time_, unit_, h24_); }
  void refreshPainter();
  void updateAccessibility();

  QTime time_;
  bool h24_;
  ClockUnit unit_;
  std::function<void(QTime)> onChanged_;
  std::function<void(ClockUnit)> onUnit_;
  bool dragging_ = false;
  bool pointerCancelled_ = false;
  double wheelRest_ = 0;  // scroll short of a whole step
  Timer finish_;
  ClockHand from_, to_;
  ui::AnimationController hand_{220};
  ui::AnimationController fade_{200};
  DialPainter painter_;
  int paints_ = 0;
};
