#pragma once
// The highlight that points a pinned item out after the attachments list
// located it: a rounded glow in the theme's primary colour over the item's
// box, played once for each new mark.
#include <QtCore/QRectF>
#include <optional>

#include "ui/animation.h"
#include "ui/view.h"

class QPainter;

class LocatePulse {
 public:
  explicit LocatePulse(ui::View* view);
  // A mark other than the last one restarts the pulse; none ends it.
  void setMark(std::optional<int> mark);
  bool playing() const { return pulse_.isAnimating(); }
  void paint(QPainter& p, const QWidget* on, const QRectF& box, double radius) const;

 private:
  ui::AnimationController pulse_;
  std::optional<int> mark_;
};
