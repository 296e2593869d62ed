#pragma once
// The painted drawing instruments of the sketchpad: a pen of the catalogue (or
// the eraser) standing upright with its tip at the top, in a 26 x 36 box; the
// soft silhouette of its tip in the pen's colour, which the hover preview puts
// under a hovering pen; and the line-art icon of a pen writing a wavy line.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include "ui/view.h"

class QPainter;

namespace sketch_icons {

inline constexpr double kWidth = 26;
inline constexpr double kHeight = 36;

// The instrument kind of a pen id: a derived pen ("pencil#2") is drawn as its base pen.
QString kindOf(const QString& penId);
// The tip point in the 26 x 36 box: (13, 8) at rest, 6.5 higher fully raised.
QPointF tipPoint(double lift);
// Whether a surface is light, by the luminance test of the toolkit.
bool isLightSurface(const QColor& surface);

// Paints one instrument into a 26 x 36 box at the painter's origin. tipShadow: the tip's silhouette in
// `color` instead of the instrument.
void paintInstrument(QPainter& p, const QString& kind, const QColor& color, double lift, bool dark,
                     bool tipShadow);
// The tip silhouette of a pen, blurred (sigma 0.7), as an image of the 26 x 36 box at `scale` device
// pixels per unit. The tip point is tipPoint(0).
QImage tipShadowImage(const QString& penId, const QColor& color, double scale = 1);
// The pen writing a wavy line, in a square box.
void paintInkWriting(QPainter& p, const QRectF& box, const QColor& color);

}  // namespace sketch_icons

// One instrument standing in the tray, cut at its bottom edge; shadows may spill 8 above and beside it.
class PenInstrument : public ui::View {
 public:
  PenInstrument(QString penId, QColor color, double lift = 0, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setLift(double lift);
  double lift() const { return lift_; }
  const QString& penId() const { return penId_; }
  QSize sizeHint() const override { return {int(sketch_icons::kWidth), int(sketch_icons::kHeight)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString penId_;
  QColor color_;
  double lift_;
};
