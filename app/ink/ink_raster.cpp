#include "ink/ink_raster.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Point = ink_raster::Point;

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

// Minimum and maximum without a branch: the compiler makes std::min of
// floats a jump at times, and along an outline either side is as likely,
// which the processor cannot guess.
#if defined(__SSE2__)
inline float least(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float most(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
#else
inline float least(float a, float b) { return std::min(a, b); }
inline float most(float a, float b) { return std::max(a, b); }
#endif

// The pieces of an outline's edges within single rows, gathered before they
// are added to the cells: the arithmetic of each piece does not depend on
// any other, so it runs on four at a time, and only the sums are done one by
// one. A piece runs from x to xNext over a height with the edge's direction
// as d; row is the offset of its row's first cell.
struct Pieces {
  std::vector<float> x, xNext, d;
  std::vector<int> row;
  // What each piece adds to its first three cells, from at on; pieces
  // across more than two cells are added on their own.
  std::vector<float> c0, c1, c2;
  std::vector<int> at;
  std::vector<int> wide;
  int count = 0;  // padded to whole fours

  void reserve(int n) {
    if (int(x.size()) >= n) return;
    for (auto* v : {&x, &xNext, &d, &c0, &c1, &c2}) v->resize(size_t(n));
    for (auto* v : {&row, &at}) v->resize(size_t(n));
  }
};

Pieces& pieces() {
  thread_local Pieces scratch;
  return scratch;
}

// Where splitEdge writes: the pieces' columns, with room for any edge of
// the outline.
struct PieceSink {
  float* x;
  float* xNext;
  float* d;
  int* row;
  int n = 0;

  void add(int rowAt, float from, float to, float height) {
    x[n] = from;
    xNext[n] = to;
    d[n] = height;
    row[n] = rowAt;
    ++n;
  }
};

// Splits one edge into its row pieces. The first two rows it reaches are
// always given a piece, the second one of no height when the edge ends in
// the first, since most edges of a small outline span one row or two and a
// branch on which costs more than the empty piece.
[[gnu::always_inline]] inline void splitEdge(PieceSink& out, int stride, int rows, Point from, Point to) {
  if (std::abs(from.y - to.y) <= 1e-9f) return;
  // Heights take the edge's direction as their sign.
  const float dir = to.y - from.y;
  const float topY = least(from.y, to.y), bottomY = most(from.y, to.y);
  if (bottomY <= 0 || topY >= float(rows)) return;
  // Either way up; x at the top is from's, or to's up to rounding.
  const float dxdy = (to.x - from.x) / (to.y - from.y);
  float x = from.x + dxdy * (topY - from.y);
  int first = int(topY);  // floor, for topY >= 0
  if (topY < 0) {
    x -= topY * dxdy;
    first = 0;
  }
  const int bottomRow = int(bottomY);
  const int last = std::min(rows, bottomRow + (bottomY > float(bottomRow)));  // ceil, for > 0
  const float dy0 = least(float(first + 1), bottomY) - most(float(first), topY);
  const float x1 = x + dxdy * dy0;
  out.add(first * stride, x, x1, std::copysign(dy0, dir));
  const float second = float(std::min(last - first - 1, 1));  // 0 or 1
  const float dy1 = second * (least(float(first + 2), bottomY) - float(first + 1));
  x = x1 + dxdy * dy1;
  out.add((first + 1) * stride, x1, x, std::copysign(dy1, dir));
  for (int y = first + 2; y < last; ++y) {
    const float dy = least(float(y + 1), bottomY) - float(y);
    const float xNext = x + dxdy * dy;
    out.add(y * stride, x, xNext, std::copysign(dy, dir));
    x = xNext;
  }
}

// What piece i adds to its cells, when it spans at most two of them: its
// signed area split at the cell edges, each cell getting the change of
// coverage from its left neighbour. The vector version below computes the
// very same values, operation for operation.
void resolvePiece(Pieces& p, int i, float widest) {
  const float d = p.d[i];
  // Rounding can carry an end a hair outside the box.
  const float xa = least(most(p.x[i], 0.0f), widest), xb = least(most(p.xNext[i], 0.0f), widest);
  const float x0 = least(xa, xb), x1 = most(xa, xb);
  // Both are at least 0 here, where truncation is floor.
  const int x0i = int(x0);
  const float x0Floor = float(x0i);
  const int t = int(x1);
  const int x1i = t + int(x1 > float(t));
  const float s = 1.0f / most(x1 - x0, 1e-6f);
  const float x0f = x0 - x0Floor;
  const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
  const float x1f = x1 - float(x1i) + 1;
  const float am = 0.5f * s * x1f * x1f;
  const float xmf = 0.5f * (xa + xb) - x0Floor;
  const float wide = float((x1i - x0i) >> 1), narrow = 1 - wide;
  p.c0[i] = narrow * (d - d * xmf) + wide * (d * a0);
  p.c1[i] = narrow * (d * xmf) + wide * (d * (1 - a0 - am));
  p.c2[i] = wide * (d * am);
  p.at[i] = p.row[i] + x0i;
  if (x1i > x0i + 2) {
    p.c0[i] = p.c1[i] = p.c2[i] = 0;
    p.wide.push_back(i);
  }
}

#if defined(__SSE2__)
void resolveFour(Pieces& p, int i, float widestValue) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 widest = _mm_set1_ps(widestValue);
  const __m128 d = _mm_loadu_ps(&p.d[i]);
  const __m128 xa = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&p.x[i]), zero), widest);
  const __m128 xb = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&p.xNext[i]), zero), widest);
  const __m128 x0 = _mm_min_ps(xa, xb), x1 = _mm_max_ps(xa, xb);
  const __m128i x0i = _mm_cvttps_epi32(x0);
  const __m128 x0Floor = _mm_cvtepi32_ps(x0i);
  const __m128i t = _mm_cvttps_epi32(x1);
  // A true comparison is all ones, -1: subtracting it adds one.
  const __m128i x1i = _mm_sub_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(x1, _mm_cvtepi32_ps(t))));
  const __m128 s = _mm_div_ps(one, _mm_max_ps(_mm_sub_ps(x1, x0), _mm_set1_ps(1e-6f)));
  const __m128 x0f = _mm_sub_ps(x0, x0Floor);
  const __m128 rest = _mm_sub_ps(one, x0f);
  const __m128 a0 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, s), rest), rest);
  const __m128 x1f = _mm_add_ps(_mm_sub_ps(x1, _mm_cvtepi32_ps(x1i)), one);
  const __m128 am = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, s), x1f), x1f);
  const __m128 xmf = _mm_sub_ps(_mm_mul_ps(half, _mm_add_ps(xa, xb)), x0Floor);
  const __m128i span = _mm_sub_epi32(x1i, x0i);
  const __m128 wide = _mm_cvtepi32_ps(_mm_srai_epi32(span, 1));
  const __m128 narrow = _mm_sub_ps(one, wide);
  const __m128 dx = _mm_mul_ps(d, xmf);
  // Pieces across more than two cells add nothing here.
  const __m128 across = _mm_castsi128_ps(_mm_cmpgt_epi32(span, _mm_set1_epi32(2)));
  const auto keep = [across](__m128 v) { return _mm_andnot_ps(across, v); };
  _mm_storeu_ps(&p.c0[i],
                keep(_mm_add_ps(_mm_mul_ps(narrow, _mm_sub_ps(d, dx)), _mm_mul_ps(wide, _mm_mul_ps(d, a0)))));
  _mm_storeu_ps(&p.c1[i],
                keep(_mm_add_ps(_mm_mul_ps(narrow, dx),
                                _mm_mul_ps(wide, _mm_mul_ps(d, _mm_sub_ps(_mm_sub_ps(one, a0), am))))));
  _mm_storeu_ps(&p.c2[i], keep(_mm_mul_ps(wide, _mm_mul_ps(d, am))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&p.at[i]),
                   _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.row[i])), x0i));
  const int wider = _mm_movemask_ps(across);
  if (wider)
    for (int k = 0; k < 4; ++k)
      if (wider & (1 << k)) p.wide.push_back(i + k);
}
#endif

// Adds a piece across more than two cells: a first and last cell of part
// coverage and full steps between.
void addWidePiece(float* cells, const Pieces& p, int i, float widest) {
  const float d = p.d[i];
  const float xa = least(most(p.x[i], 0.0f), widest), xb = least(most(p.xNext[i], 0.0f), widest);
  const float x0 = least(xa, xb), x1 = most(xa, xb);
  const int x0i = int(x0);
  const int t = int(x1);
  const int x1i = t + int(x1 > float(t));
  const float s = 1.0f / (x1 - x0);
  const float x0f = x0 - float(x0i);
  const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
  const float x1f = x1 - float(x1i) + 1;
  const float am = 0.5f * s * x1f * x1f;
  float* row = cells + p.row[i];
  row[x0i] += d * a0;
  const float a1 = s * (1.5f - x0f);
  row[x0i + 1] += d * (a1 - a0);
  for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
  const float a2 = a1 + float(x1i - x0i - 3) * s;
  row[x1i - 1] += d * (1 - a2 - am);
  row[x1i] += d * am;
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
    *out++ = quint8(least(std::abs(sum), 1.0f) * 255 + 0.5f);
  }
}

// One pixel of blend over by coverage, as QPainter lays a solid colour.
template <QPainter::CompositionMode blend>
void blendPixel(quint32& pixel, quint32 coverage, quint32 source, quint32 sourceClear) {
  if (coverage == 0) return;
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

#if defined(__SSE2__)
// x × a / 255 on 16-bit lanes, rounded as byteMul rounds.
inline __m128i laneMul(__m128i x, __m128i a) {
  const __m128i t = _mm_mullo_epi16(x, a);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// Source-over on four pixels at a time, to the very value blendPixel gives:
// a coverage of 255 multiplies by one and a coverage of 0 leaves the pixel,
// both exactly, so neither needs a branch. Returns the columns done.
int sourceOverQuads(quint32* line, const quint8* alpha, int width, quint32 source) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(source)), zero);
  const __m128i full = _mm_set1_epi16(255);
  int c = 0;
  for (; c + 4 <= width; c += 4) {
    quint32 four;
    std::memcpy(&four, alpha + c, 4);
    if (four == 0) continue;
    // Each coverage byte spread over its pixel's four channels.
    __m128i cover = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
    cover = _mm_unpacklo_epi16(cover, cover);
    const __m128i coverLow = _mm_unpacklo_epi32(cover, cover);
    const __m128i coverHigh = _mm_unpackhi_epi32(cover, cover);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + c));
    const auto over = [&](__m128i dst, __m128i coverage) {
      const __m128i s = laneMul(colour, coverage);
      const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
      return _mm_add_epi16(s, laneMul(dst, _mm_sub_epi16(full, sa)));
    };
    const __m128i low = over(_mm_unpacklo_epi8(pixels, zero), coverLow);
    const __m128i high = over(_mm_unpackhi_epi8(pixels, zero), coverHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + c), _mm_packus_epi16(low, high));
  }
  return c;
}
#endif

// The colour laid over the pixels of area by the coverage of each.
template <QPainter::CompositionMode blend>
void blendArea(QImage& image, const QRect& area, const quint8* alpha, qsizetype alphaStride, quint32 source) {
  const quint32 sourceClear = qAlpha(~source);
  uchar* bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (int y = area.top(); y <= area.bottom(); ++y, alpha += alphaStride) {
    auto* line = reinterpret_cast<quint32*>(bits + y * bytesPerLine) + area.left();
    int c = 0;
#if defined(__SSE2__)
    if constexpr (blend == QPainter::CompositionMode_SourceOver)
      c = sourceOverQuads(line, alpha, area.width(), source);
#endif
    for (; c < area.width(); ++c) blendPixel<blend>(line[c], alpha[c], source, sourceClear);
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
  // A spare row and two cells past the last row, which pieces of no height
  // write with nothing (see splitEdge).
  cells_.assign(size_t(stride * (part.height() + 1) + 2), 0.0f);
  relative_.resize(size_t(count));
  const double left = box.left(), top = part.top();
  for (int i = 0; i < count; ++i)
    relative_[i] = Point{float(mapped_[i].x() - left), float(mapped_[i].y() - top)};
  const int rows = part.height();
  Pieces& p = pieces();
  p.wide.clear();
  // An edge gives at most one piece per row and the two it always gives;
  // four more pad the count to whole fours.
  p.reserve(count * (std::min(rows, 2) + 1) + rows + 8);
  PieceSink sink{p.x.data(), p.xNext.data(), p.d.data(), p.row.data()};
  int capacity = int(p.x.size());
  for (int i = 0; i < count; ++i) {
    if (sink.n + rows + 6 > capacity) {
      // Edges across many rows: more room for the rest.
      p.count = sink.n;
      p.reserve(capacity * 2 + rows + 8);
      sink = PieceSink{p.x.data(), p.xNext.data(), p.d.data(), p.row.data(), p.count};
      capacity = int(p.x.size());
    }
    splitEdge(sink, int(stride), rows, relative_[i], relative_[i + 1 < count ? i + 1 : 0]);
  }
  // Padded to whole fours with pieces that add nothing.
  const int pieceCount = sink.n;
  while (sink.n % 4 != 0) sink.add(0, 0, 0, 0);
  p.count = sink.n;
  const float widest = float(stride - 2);
  int i = 0;
#if defined(__SSE2__)
  for (; i < p.count; i += 4) resolveFour(p, i, widest);
#endif
  for (; i < p.count; ++i) resolvePiece(p, i, widest);
  float* cells = cells_.data();
  for (int k = 0; k < pieceCount; ++k) {
    float* at = cells + p.at[k];
    at[0] += p.c0[k];
    at[1] += p.c1[k];
    at[2] += p.c2[k];
  }
  for (int k : p.wide) addWidePiece(cells, p, k, widest);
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
