/*
 * Works out how far a slid row is drawn and when its action is due, as plain functions of a Band
 * that keep no state. visible turns pointer travel into drawn shift, rawFor turns it back, and
 * gainAt is the derivative of visible, so a change to the curve has to be made in all three.
 */
#include "screens/tasklist/row_swipe.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

namespace row_swipe {

// With kSub a travel of 196 draws about 123.7, against a limit of 152.
double visible(double x, const Band& b) {
  if (x <= b.threshold) return x;
  return b.threshold + b.band * (1 - 1 / (1 + (x - b.threshold) * kRubber / b.band));
}

double rawFor(double v, const Band& b) {
  if (v <= b.threshold) return v;
  // The cap at 0.95 keeps the division below away from zero at the band's far end.
  const double c = std::clamp((v - b.threshold) / b.band, 0.0, 0.95);
  return b.threshold + (1 / (1 - c) - 1) * b.band / kRubber;
}

double gainAt(double x, const Band& b) {
  if (x <= b.threshold) return 1;
  const double d = 1 + (x - b.threshold) * kRubber / b.band;
  return kRubber / (d * d);
}

bool due(double shift, double velocity, const Band& b) {
  // With kSub a shift of 48 is enough at 1000 px/s, 47 is not.
  return shift >= b.threshold || (velocity >= b.fling && shift >= b.threshold / 2);
}

void paintElbow(QPainter& p, QPointF topLeft, double size, const QColor& colour, bool mirrored) {
  // Drawn on a 16 by 16 grid.
  const double k = size / 16;
  p.save();
  p.translate(topLeft);
  if (mirrored) {
    // Moving by the width first keeps the flipped arrow inside its box.
    p.translate(size, 0);
    p.scale(-1, 1);
  }
  p.scale(k, k);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath stem(QPointF(4.5, 2.5));
  stem.lineTo(4.5, 6.5);
  stem.quadTo(QPointF(4.5, 10.5), QPointF(8.5, 10.5));
  stem.lineTo(13, 10.5);
  QPainterPath head(QPointF(10, 7.5));
  head.lineTo(13.2, 10.5);
  head.lineTo(10, 13.5);
  p.drawPath(stem);
  p.drawPath(head);
  p.restore();
}

}  // namespace row_swipe
