#pragma once
// A small anti-aliased polygon filler for the many little outlines of a page
// of handwriting. QPainter's own fill costs several microseconds per call
// whatever the polygon's size; this one works straight on the image's pixels
// and costs little more than the pixels a stroke covers. It fills with the
// non-zero rule and takes the area each pixel has inside the outline as its
// coverage, as QPainter's anti-aliased fill does.
//
// Private to the ink painter.
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <optional>
#include <vector>

class QImage;

namespace ink_raster {

// A painter's target as the filler may write it: an ARGB32 premultiplied
// image without a pixel ratio, reached through an affine transform, clipped
// to at most one rectangle, painted at full opacity. None when the painter
// is anything else, and it then paints as usual.
class Target {
 public:
  static std::optional<Target> of(QPainter& canvas);

  // Fills the outline (in the painter's logical coordinates) with the colour
  // under the blend mode; false when the mode is not source-over,
  // destination-over or destination-out, and nothing was drawn.
  bool fill(const QPointF* points, int count, const QColor& color, QPainter::CompositionMode blend);

 private:
  Target(QImage* image, const QTransform& transform, QRect clip)
      : image_(image), transform_(transform), clip_(clip) {}

  QImage* image_;
  QTransform transform_;
  QRect clip_;  // in pixels, within the image
  std::vector<QPointF> mapped_;
  std::vector<float> cells_;
};

}  // namespace ink_raster
