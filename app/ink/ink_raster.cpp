#include "ink/ink_raster.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QRegion>
#include <algorithm>
#include <cmath>

namespace {

// Outlines whose box holds more pixels than this are left to QPainter, which
// is as quick for them and needs no scratch of their size.
constexpr qsizetype kMaxCells = 160 * 160;

// x × a / 255 on each of the four 8-bit channels, rounded.
quint32 byteMul(quint32 x, quint32 a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return quint32(t) | quint32(t >> 24);
}

quint32 div255(quint32 x) { return (x + (x >> 8) + 0x80) >> 8; }

// Adds one edge's signed area to the cells: each cell gets the change of
// coverage from its left neighbour, so that a running sum along a row gives
// the coverage of every pixel.
void addEdge(std::vector<float>& cells, qsizetype stride, int rows, QPointF from, QPointF to) {
  const double widest = double(stride - 2);
  if (std::abs(from.y() - to.y()) <= 1e-9) return;
  double dir = 1;
  if (from.y() > to.y()) {
    std::swap(from, to);
    dir = -1;
  }
  const double dxdy = (to.x() - from.x()) / (to.y() - from.y());
  double x = from.x();
  if (to.y() <= 0 || from.y() >= rows) return;
  int first = int(from.y());  // floor, for from.y() >= 0
  if (from.y() < 0) {
    x -= from.y() * dxdy;
    first = 0;
  }
  const int last = std::min(rows, int(to.y()) + (to.y() > int(to.y())));  // ceil, for to.y() > 0
  for (int y = first; y < last; ++y) {
    float* row = cells.data() + y * stride;
    const double dy = std::min(double(y + 1), to.y()) - std::max(double(y), from.y());
    const double xNext = x + dxdy * dy;
    const double d = dy * dir;
    // Rounding can carry an end a hair outside the box.
    const double xa = std::clamp(x, 0.0, widest), xb = std::clamp(xNext, 0.0, widest);
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    // Both are at least 0 here, where truncation is floor: far quicker than
    // std::floor and std::ceil on processors without SSE4.1 rounding.
    const int x0i = int(x0);
    const double x0Floor = x0i;
    const int x1i = int(x1) + (x1 > int(x1));
    const double x1Ceil = x1i;
    if (x1i <= x0i + 1) {
      const double xmf = 0.5 * (xa + xb) - x0Floor;
      row[x0i] += float(d - d * xmf);
      row[x0i + 1] += float(d * xmf);
    } else {
      const double s = 1 / (x1 - x0);
      const double x0f = x0 - x0Floor;
      const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
      const double x1f = x1 - x1Ceil + 1;
      const double am = 0.5 * s * x1f * x1f;
      row[x0i] += float(d * a0);
      if (x1i == x0i + 2) {
        row[x0i + 1] += float(d * (1 - a0 - am));
      } else {
        const double a1 = s * (1.5 - x0f);
        row[x0i + 1] += float(d * (a1 - a0));
        for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += float(d * s);
        const double a2 = a1 + (x1i - x0i - 3) * s;
        row[x1i - 1] += float(d * (1 - a2 - am));
      }
      row[x1i] += float(d * am);
    }
    x = xNext;
  }
}

bool takes(QPainter::CompositionMode blend) {
  return blend == QPainter::CompositionMode_SourceOver ||
         blend == QPainter::CompositionMode_DestinationOver ||
         blend == QPainter::CompositionMode_DestinationOut;
}

// A row's coverage from its cells, as bytes, for the columns first to end.
void resolveRow(const float* row, int first, int end, quint8* out) {
  float sum = 0;
  for (int c = 0; c < first; ++c) sum += row[c];
  for (int c = first; c < end; ++c) {
    sum += row[c];
    *out++ = quint8(std::min(std::abs(sum), 1.0f) * 255 + 0.5f);
  }
}

// The colour laid over the pixels of area by the coverage of each.
template <QPainter::CompositionMode blend>
void blendArea(QImage& image, const QRect& area, const quint8* alpha, qsizetype alphaStride, quint32 source) {
  const quint32 sourceClear = qAlpha(~source);
  uchar* bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (int y = area.top(); y <= area.bottom(); ++y, alpha += alphaStride) {
    auto* line = reinterpret_cast<quint32*>(bits + y * bytesPerLine) + area.left();
    for (int c = 0; c < area.width(); ++c) {
      const quint32 coverage = alpha[c];
      if (coverage == 0) continue;
      quint32& pixel = line[c];
      if constexpr (blend == QPainter::CompositionMode_DestinationOut) {
        pixel = byteMul(pixel, div255(sourceClear * coverage) + 255 - coverage);
      } else {
        const quint32 s = coverage == 255 ? source : byteMul(source, coverage);
        if constexpr (blend == QPainter::CompositionMode_SourceOver)
          pixel = s + byteMul(pixel, qAlpha(~s));
        else
          pixel = pixel + byteMul(s, qAlpha(~pixel));
      }
    }
  }
}

}  // namespace

namespace ink_raster {

std::optional<Target> Target::of(QPainter& canvas) {
  QPaintDevice* device = canvas.device();
  if (!device || device->devType() != QInternal::Image) return std::nullopt;
  if (!canvas.paintEngine() || canvas.paintEngine()->type() != QPaintEngine::Raster) return std::nullopt;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0)
    return std::nullopt;
  if (canvas.opacity() != 1.0 || !canvas.testRenderHint(QPainter::Antialiasing)) return std::nullopt;
  const QTransform transform = canvas.combinedTransform();
  if (transform.type() == QTransform::TxProject) return std::nullopt;
  QRect clip = image->rect();
  if (canvas.hasClipping()) {
    // A clip that is one rectangle moved but not turned or scaled maps onto
    // whole pixels as QPainter's does; anything else is left to QPainter.
    if (transform.type() > QTransform::TxTranslate) return std::nullopt;
    const QRegion region = canvas.clipRegion();
    if (region.rectCount() > 1) return std::nullopt;
    clip &=
        region.boundingRect().translated(int(std::lround(transform.dx())), int(std::lround(transform.dy())));
    if (transform.dx() != std::round(transform.dx()) || transform.dy() != std::round(transform.dy()))
      return std::nullopt;
  }
  return Target(image, transform, clip);
}

bool Target::map(const QPointF* points, int count, QRect& box) {
  mapped_.resize(count);
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  const bool scaleOnly = transform_.type() <= QTransform::TxScale;
  const double sx = transform_.m11(), sy = transform_.m22(), dx = transform_.dx(), dy = transform_.dy();
  for (int i = 0; i < count; ++i) {
    const QPointF p =
        scaleOnly ? QPointF(points[i].x() * sx + dx, points[i].y() * sy + dy) : transform_.map(points[i]);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    mapped_[i] = p;
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  box = QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
              QPoint(int(std::ceil(right)), int(std::ceil(bottom))));
  return true;
}

void Target::accumulate(int count, const QRect& box, const QRect& part) {
  const qsizetype stride = box.width() + 2;
  cells_.assign(size_t(stride * part.height()), 0.0f);
  const QPointF origin(box.left(), part.top());
  for (int i = 0; i + 1 < count; ++i)
    addEdge(cells_, stride, part.height(), mapped_[i] - origin, mapped_[i + 1] - origin);
  addEdge(cells_, stride, part.height(), mapped_[count - 1] - origin, mapped_[0] - origin);
}

void Target::blendRows(const QRect& area, const quint8* alpha, qsizetype alphaStride, const QColor& color,
                       QPainter::CompositionMode blend) {
  const quint32 source = qPremultiply(color.rgba());
  switch (blend) {
    case QPainter::CompositionMode_SourceOver:
      blendArea<QPainter::CompositionMode_SourceOver>(*image_, area, alpha, alphaStride, source);
      break;
    case QPainter::CompositionMode_DestinationOver:
      blendArea<QPainter::CompositionMode_DestinationOver>(*image_, area, alpha, alphaStride, source);
      break;
    default:
      blendArea<QPainter::CompositionMode_DestinationOut>(*image_, area, alpha, alphaStride, source);
      break;
  }
}

bool Target::fill(const QPointF* points, int count, const QColor& color, QPainter::CompositionMode blend) {
  if (!takes(blend)) return false;
  if (count < 3) return true;
  QRect box;
  if (!map(points, count, box)) return false;
  const QRect rows = box & clip_;
  if (rows.isEmpty()) return true;
  const qsizetype stride = box.width() + 2;
  if (stride * rows.height() > kMaxCells) return false;

  // Rows are those of the clip; columns the whole box, since a pixel's
  // coverage sums every edge to its left.
  accumulate(count, box, rows);
  const int firstColumn = rows.left() - box.left();
  const int endColumn = rows.right() + 1 - box.left();
  alpha_.resize(size_t(rows.width()) * rows.height());
  for (int r = 0; r < rows.height(); ++r)
    resolveRow(cells_.data() + r * stride, firstColumn, endColumn, alpha_.data() + r * rows.width());
  blendRows(rows, alpha_.data(), rows.width(), color, blend);
  return true;
}

bool Target::cover(const QPointF* points, int count, Coverage& into) {
  into.transform = transform_;
  into.box = QRect();
  into.alpha.clear();
  if (count < 3) return true;
  QRect box;
  if (!map(points, count, box)) return false;
  const qsizetype stride = box.width() + 2;
  if (stride * box.height() > kMaxCells) return false;
  accumulate(count, box, box);
  into.box = box;
  into.alpha.resize(size_t(box.width()) * box.height());
  for (int r = 0; r < box.height(); ++r)
    resolveRow(cells_.data() + r * stride, 0, box.width(), into.alpha.data() + r * box.width());
  return true;
}

bool Target::lay(const Coverage& coverage, const QColor& color, QPainter::CompositionMode blend) {
  if (!takes(blend)) return false;
  const QTransform& made = coverage.transform;
  if (made.m11() != transform_.m11() || made.m12() != transform_.m12() || made.m21() != transform_.m21() ||
      made.m22() != transform_.m22())
    return false;
  // Moved by whole pixels, the outline covers the same pixels, moved.
  const double dx = transform_.dx() - made.dx(), dy = transform_.dy() - made.dy();
  if (dx != std::round(dx) || dy != std::round(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6) return false;
  if (coverage.box.isEmpty()) return true;
  const QRect box = coverage.box.translated(int(dx), int(dy));
  const QRect area = box & clip_;
  if (area.isEmpty()) return true;
  const quint8* alpha =
      coverage.alpha.data() + qsizetype(area.top() - box.top()) * box.width() + (area.left() - box.left());
  blendRows(area, alpha, box.width(), color, blend);
  return true;
}

}  // namespace ink_raster
