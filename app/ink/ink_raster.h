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

// How many edges the filler works out side by side: 8 where the processor
// has AVX2, else 4. Both give the very same coverage; tests choose 4 with
// useEdgeLanes to check the narrower path as well (8 is taken only where
// the processor has it).
int widestEdgeLanes();
void useEdgeLanes(int lanes);

// A point of an outline relative to its box, in pixels.
struct Point {
  float x, y;
};

// An outline's coverage, one byte per pixel over its box in device pixels,
// kept so that an unchanged outline is laid down again without filling it.
struct Coverage {
  QRect box;
  std::vector<quint8> alpha;  // box.width() per row, row by row
  QTransform transform;       // the painter's, when it was made
};

// A painter's target as the filler may write it: an ARGB32 premultiplied
// image without a pixel ratio, reached through an affine transform, clipped
// to at most one rectangle, painted at full opacity. None when the painter
// is anything else, and it then paints as usual.
class Target {
 public:
  static std::optional<Target> of(QPainter& canvas);

  // Fills the outline (in the painter's logical coordinates) with the colour
  // under the blend mode; false when the mode is not source-over,
  // destination-over or destination-out, or the outline is too large, and
  // nothing was drawn.
  bool fill(const QPointF* points, int count, const QColor& color, QPainter::CompositionMode blend);

  // The outline's coverage over its whole box, whatever the clip; false
  // when the box is too large or a point is not finite.
  bool cover(const QPointF* points, int count, Coverage& into);
  // Lays down coverage made by cover(), as fill() would have laid down its
  // outline; false, with nothing drawn, when the blend mode is not one fill()
  // takes or the coverage was made under a transform that does not match
  // this painter's up to a move by whole pixels.
  bool lay(const Coverage& coverage, const QColor& color, QPainter::CompositionMode blend);

 private:
  Target(QImage* image, const QTransform& transform, QRect clip)
      : image_(image), transform_(transform), clip_(clip) {}

  // The outline in device pixels into mapped_, and its pixel box; false when
  // a point is not finite.
  bool map(const QPointF* points, int count, QRect& box);
  // The coverage of the mapped outline over the rows of part, whose columns
  // start at box's left edge, into cells_ as running differences.
  void accumulate(int count, const QRect& box, const QRect& part);
  void blendRows(const QRect& area, const quint8* alpha, qsizetype alphaStride, const QColor& color,
                 QPainter::CompositionMode blend);

  QImage* image_;
  QTransform transform_;
  QRect clip_;  // in pixels, within the image
  std::vector<QPointF> mapped_;
  std::vector<Point> relative_;
  std::vector<float> cells_;
  std::vector<quint8> alpha_;
};

}  // namespace ink_raster
