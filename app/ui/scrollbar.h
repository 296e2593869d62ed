// The painted scrollbar of a scroll view: a stadium thumb on the trailing edge
// that shows while scrolling and fades after a pause, and can be dragged.
#pragma once

#include <QMarginsF>
#include <QWidget>

#include "base/clock.h"
#include "ui/animation.h"

namespace ui {

class ScrollView;

struct ScrollbarStyle {
  double thickness = 4;
  double margin = 2;          // across the axis, from the edge
  double mainAxisMargin = 2;  // at both ends of the track
  double minThumb = 18;
  qint64 fadeDelayMs = 1000;
  qint64 fadeMs = 300;
  double opacity = 0.45;  // of the theme's on-surface colour
  bool alwaysShown = false;
  bool interactive = true;  // the thumb can be dragged
  QMarginsF padding;        // kept clear of the track, in the view's coordinates
};

class Scrollbar : public QWidget {
 public:
  explicit Scrollbar(ScrollView* view);
  void setStyle(const ScrollbarStyle& style);
  const ScrollbarStyle& style() const { return style_; }
  // Shows the thumb at once and starts the fade timer.
  void flash();
  double visibility() const { return fade_.value(); }
  // The thumb in this widget's coordinates; empty when the content fits.
  QRectF thumbRect() const;
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double trackLength() const;
  ScrollView* view_;
  ScrollbarStyle style_;
  AnimationController fade_;
  Subscription subscription_;
  Timer fadeTimer_;
  bool dragging_ = false;
  double dragStartPixels_ = 0;
  double dragTravel_ = 0;
};

}  // namespace ui
