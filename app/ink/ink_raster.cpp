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

// A piece of an edge within one row, from x to xNext over the height d,
// which takes the edge's direction as its sign; row is the offset of its
// row's first cell.
struct Piece {
  float x, xNext, d;
  int row;
};

// Pieces across more than two cells, added after all the others.
struct WideList {
  std::vector<Piece> pieces;
  size_t count = 0;

  // Room for n more from count on.
  Piece* room(size_t n) {
    if (count + n > pieces.size()) pieces.resize(std::max(2 * pieces.size(), count + n));
    return pieces.data() + count;
  }
  void push(const Piece& piece) {
    *room(1) = piece;
    ++count;
  }
};

WideList& widePieces() {
  thread_local WideList scratch;
  return scratch;
}

// What a piece spanning at most two cells adds to its first three cells,
// from column at on: its signed area split at the cell edges, each cell
// getting the change of coverage from its left neighbour. wide marks a
// piece across more cells, added on its own. The vector version below
// computes the very same values, operation for operation.
struct Spread {
  float c0, c1, c2;
  int at;
  bool wide;
};

inline Spread spread(float xIn, float xNextIn, float d, float widest) {
  // Rounding can carry an end a hair outside the box.
  const float xa = least(most(xIn, 0.0f), widest), xb = least(most(xNextIn, 0.0f), widest);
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
  return {narrow * (d - d * xmf) + wide * (d * a0), narrow * (d * xmf) + wide * (d * (1 - a0 - am)),
          wide * (d * am), x0i, x1i > x0i + 2};
}

// Adds a piece's three values to the cells from at on, each on its own:
// a compiler that merges neighbouring adds into one wider load and store
// makes the next piece's load, which overlaps it at another offset, wait
// for the store to land instead of taking its value on the way.
inline void addCells(float* at, float c0, float c1, float c2) {
#if defined(__SSE2__)
  _mm_store_ss(at, _mm_add_ss(_mm_load_ss(at), _mm_set_ss(c0)));
  _mm_store_ss(at + 1, _mm_add_ss(_mm_load_ss(at + 1), _mm_set_ss(c1)));
  _mm_store_ss(at + 2, _mm_add_ss(_mm_load_ss(at + 2), _mm_set_ss(c2)));
#else
  at[0] += c0;
  at[1] += c1;
  at[2] += c2;
#endif
}

inline void addPiece(float* cells, const Piece& piece, float widest, WideList& wide) {
  const Spread s = spread(piece.x, piece.xNext, piece.d, widest);
  if (s.wide) {
    wide.push(piece);
    return;
  }
  addCells(cells + piece.row + s.at, s.c0, s.c1, s.c2);
}

// The pieces of an edge in the rows from first to last, x being where it
// enters the first of them.
inline void addRows(float* cells, int stride, int first, int last, float x, float dxdy, float bottomY,
                    float dir, float widest, WideList& wide) {
  for (int y = first; y < last; ++y) {
    const float dy = least(float(y + 1), bottomY) - float(y);
    const float xNext = x + dxdy * dy;
    addPiece(cells, {x, xNext, std::copysign(dy, dir), y * stride}, widest, wide);
    x = xNext;
  }
}

// Where an edge enters the rows, and the rows it crosses: first to last.
struct EdgeRows {
  float topY, bottomY, dir, dxdy, x;
  int first, last;
};

// The edge's rows within 0 to rows; false when it is level or lies outside
// them.
inline bool edgeRows(Point from, Point to, int rows, EdgeRows& e) {
  if (std::abs(from.y - to.y) <= 1e-9f) return false;
  // Heights take the edge's direction as their sign.
  e.dir = to.y - from.y;
  e.topY = least(from.y, to.y);
  e.bottomY = most(from.y, to.y);
  if (e.bottomY <= 0 || e.topY >= float(rows)) return false;
  // Either way up; x at the top is from's, or to's up to rounding.
  e.dxdy = (to.x - from.x) / (to.y - from.y);
  e.x = from.x + e.dxdy * (e.topY - from.y);
  e.first = int(e.topY);  // floor, for topY >= 0
  if (e.topY < 0) {
    e.x -= e.topY * e.dxdy;
    e.first = 0;
  }
  const int bottomRow = int(e.bottomY);
  e.last = std::min(rows, bottomRow + (e.bottomY > float(bottomRow)));  // ceil, for > 0
  return true;
}

// One edge's pieces added to the cells, row by row. The first row's piece
// ends where the edge does or at the row's foot, the others run a whole
// row but for the last.
[[maybe_unused]] void addEdge(float* cells, int stride, int rows, Point from, Point to, float widest,
                              WideList& wide) {
  EdgeRows e;
  if (!edgeRows(from, to, rows, e)) return;
  const float dy0 = least(float(e.first + 1), e.bottomY) - most(float(e.first), e.topY);
  const float x1 = e.x + e.dxdy * dy0;
  addPiece(cells, {e.x, x1, std::copysign(dy0, e.dir), e.first * stride}, widest, wide);
  addRows(cells, stride, e.first + 1, e.last, x1, e.dxdy, e.bottomY, e.dir, widest, wide);
}

#if defined(__SSE2__)
struct SpreadFour {
  __m128 c0, c1, c2;
  __m128i at;
  int wide;  // a bit per piece
};

inline SpreadFour spreadFour(__m128 xIn, __m128 xNextIn, __m128 d, __m128 widest) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 xa = _mm_min_ps(_mm_max_ps(xIn, zero), widest);
  const __m128 xb = _mm_min_ps(_mm_max_ps(xNextIn, zero), widest);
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
  return {keep(_mm_add_ps(_mm_mul_ps(narrow, _mm_sub_ps(d, dx)), _mm_mul_ps(wide, _mm_mul_ps(d, a0)))),
          keep(_mm_add_ps(_mm_mul_ps(narrow, dx),
                          _mm_mul_ps(wide, _mm_mul_ps(d, _mm_sub_ps(_mm_sub_ps(one, a0), am))))),
          keep(_mm_mul_ps(wide, _mm_mul_ps(d, am))), x0i, _mm_movemask_ps(across)};
}

// a where the mask is set, else b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Four edges at once, from[k] to from[k + 1]: as addEdge, with the first
// two rows of each worked out side by side, since most edges of a small
// outline end within them. The second row's piece is of no height when an
// edge ends in its first; adding it costs less than a branch on which.
void addEdgesFour(float* cells, int stride, int rows, const Point* from, float widestValue, WideList& wide) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
  const __m128 a = _mm_loadu_ps(&from[0].x), b = _mm_loadu_ps(&from[2].x);
  const __m128 n = _mm_loadu_ps(&from[1].x), e = _mm_loadu_ps(&from[3].x);
  const __m128 fx = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
               fy = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 tx = _mm_shuffle_ps(n, e, _MM_SHUFFLE(2, 0, 2, 0)),
               ty = _mm_shuffle_ps(n, e, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 rowsF = _mm_set1_ps(float(rows));
  const __m128 dir = _mm_sub_ps(ty, fy);
  const __m128 topY = _mm_min_ps(fy, ty), bottomY = _mm_max_ps(fy, ty);
  const __m128 skip =
      _mm_or_ps(_mm_or_ps(_mm_cmple_ps(_mm_andnot_ps(sign, _mm_sub_ps(fy, ty)), _mm_set1_ps(1e-9f)),
                          _mm_cmple_ps(bottomY, zero)),
                _mm_cmpge_ps(topY, rowsF));
  const int skipped = _mm_movemask_ps(skip);
  if (skipped == 0xf) return;
  const __m128 dxdy = _mm_div_ps(_mm_sub_ps(tx, fx), _mm_sub_ps(ty, fy));
  const __m128 above = _mm_cmplt_ps(topY, zero);
  const __m128 x = _mm_sub_ps(_mm_add_ps(fx, _mm_mul_ps(dxdy, _mm_sub_ps(topY, fy))),
                              _mm_and_ps(above, _mm_mul_ps(topY, dxdy)));
  const __m128i first = _mm_andnot_si128(_mm_castps_si128(above), _mm_cvttps_epi32(topY));
  const __m128 firstF = _mm_cvtepi32_ps(first);
  const __m128i bottomRow = _mm_cvttps_epi32(bottomY);
  __m128i last =
      _mm_sub_epi32(bottomRow, _mm_castps_si128(_mm_cmpgt_ps(bottomY, _mm_cvtepi32_ps(bottomRow))));
  const __m128i rowsI = _mm_set1_epi32(rows);
  const __m128i past = _mm_cmpgt_epi32(last, rowsI);
  last = _mm_or_si128(_mm_and_si128(past, rowsI), _mm_andnot_si128(past, last));
  const __m128 dy0 = _mm_sub_ps(_mm_min_ps(_mm_add_ps(firstF, one), bottomY), _mm_max_ps(firstF, topY));
  const __m128 x1 = _mm_add_ps(x, _mm_mul_ps(dxdy, dy0));
  const __m128 d0 = select(sign, dir, dy0);
  const __m128i more = _mm_sub_epi32(_mm_sub_epi32(last, first), _mm_set1_epi32(1));
  const __m128 second = _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(more, _mm_setzero_si128())), one);
  const __m128 dy1 = _mm_mul_ps(second, _mm_sub_ps(_mm_min_ps(_mm_add_ps(firstF, _mm_set1_ps(2.0f)), bottomY),
                                                   _mm_add_ps(firstF, one)));
  const __m128 x2 = _mm_add_ps(x1, _mm_mul_ps(dxdy, dy1));
  const __m128 d1 = select(sign, dir, dy1);
  const __m128 widest = _mm_set1_ps(widestValue);
  const SpreadFour p0 = spreadFour(x, x1, d0, widest), p1 = spreadFour(x1, x2, d1, widest);

  // Edges that add nothing add zero to the first cell, as do wide pieces
  // to theirs, rather than branch.
  const auto kept = [skip](__m128 v) { return _mm_andnot_ps(skip, v); };
  const __m128i skipI = _mm_castps_si128(skip);
  // Row offsets as products of floats: exact for any box the filler takes.
  const __m128i row = _mm_cvttps_epi32(
      _mm_mul_ps(_mm_cvtepi32_ps(_mm_andnot_si128(skipI, first)), _mm_set1_ps(float(stride))));
  alignas(16) float c[6][4], xs[3][4], ds[2][4], rest[3][4];
  alignas(16) int at[2][4], rows0[4], firsts[4], lasts[4];
  _mm_store_ps(c[0], kept(p0.c0));
  _mm_store_ps(c[1], kept(p0.c1));
  _mm_store_ps(c[2], kept(p0.c2));
  _mm_store_ps(c[3], kept(p1.c0));
  _mm_store_ps(c[4], kept(p1.c1));
  _mm_store_ps(c[5], kept(p1.c2));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[0]), _mm_add_epi32(row, _mm_andnot_si128(skipI, p0.at)));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[1]),
                  _mm_add_epi32(_mm_add_epi32(row, _mm_set1_epi32(stride)), _mm_andnot_si128(skipI, p1.at)));
  const int live = ~skipped & 0xf;
  const int wide0 = p0.wide & live, wide1 = p1.wide & live;
  const int further = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(more, _mm_set1_epi32(1)))) & live;
  // The rarer cases need the edges' own values.
  if (wide0 | wide1 | further) {
    _mm_store_si128(reinterpret_cast<__m128i*>(rows0), row);
    _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
    _mm_store_ps(xs[0], x);
    _mm_store_ps(xs[1], x1);
    _mm_store_ps(xs[2], x2);
    _mm_store_ps(ds[0], d0);
    _mm_store_ps(ds[1], d1);
    _mm_store_ps(rest[0], dxdy);
    _mm_store_ps(rest[1], bottomY);
    _mm_store_ps(rest[2], dir);
  }
  for (int k = 0; k < 4; ++k) {
    addCells(cells + at[0][k], c[0][k], c[1][k], c[2][k]);
    addCells(cells + at[1][k], c[3][k], c[4][k], c[5][k]);
    if ((wide0 | wide1 | further) >> k & 1) [[unlikely]] {
      if (wide0 >> k & 1) wide.push({xs[0][k], xs[1][k], ds[0][k], rows0[k]});
      if (wide1 >> k & 1) wide.push({xs[1][k], xs[2][k], ds[1][k], rows0[k] + stride});
      if (further >> k & 1)
        addRows(cells, stride, firsts[k] + 2, lasts[k], xs[2][k], rest[0][k], rest[1][k], rest[2][k],
                widestValue, wide);
    }
  }
}
#endif

// Adds a piece across more than two cells: a first and last cell of part
// coverage and full steps between.
void addWidePiece(float* cells, const Piece& p, float widest) {
  const float d = p.d;
  const float xa = least(most(p.x, 0.0f), widest), xb = least(most(p.xNext, 0.0f), widest);
  const float x0 = least(xa, xb), x1 = most(xa, xb);
  const int x0i = int(x0);
  const int t = int(x1);
  const int x1i = t + int(x1 > float(t));
  const float s = 1.0f / (x1 - x0);
  const float x0f = x0 - float(x0i);
  const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
  const float x1f = x1 - float(x1i) + 1;
  const float am = 0.5f * s * x1f * x1f;
  float* row = cells + p.row;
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
  const double sx = transform_.m11(), sy = transform_.m22(), dx = transform_.dx(), dy = transform_.dy();
  if (transform_.type() > QTransform::TxScale) {
    for (int i = 0; i < count; ++i) {
      const QPointF p = transform_.map(points[i]);
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
      mapped_[i] = p;
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      top = std::min(top, p.y());
      bottom = std::max(bottom, p.y());
    }
  } else {
#if defined(__SSE2__)
    // Both coordinates of a point at once; a point that is not finite
    // leaves a NaN in p - p, which is looked at once at the end.
    const __m128d scale = _mm_set_pd(sy, sx), move = _mm_set_pd(dy, dx);
    __m128d least = _mm_set1_pd(INFINITY), most = _mm_set1_pd(-INFINITY), odd = _mm_setzero_pd();
    for (int i = 0; i < count; ++i) {
      const __m128d p =
          _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(reinterpret_cast<const double*>(points + i)), scale), move);
      _mm_storeu_pd(reinterpret_cast<double*>(mapped_.data() + i), p);
      least = _mm_min_pd(least, p);
      most = _mm_max_pd(most, p);
      odd = _mm_or_pd(odd, _mm_sub_pd(p, p));
    }
    if (_mm_movemask_pd(_mm_cmpneq_pd(odd, _mm_setzero_pd()))) return false;
    left = _mm_cvtsd_f64(least);
    top = _mm_cvtsd_f64(_mm_unpackhi_pd(least, least));
    right = _mm_cvtsd_f64(most);
    bottom = _mm_cvtsd_f64(_mm_unpackhi_pd(most, most));
#else
    for (int i = 0; i < count; ++i) {
      const QPointF p(points[i].x() * sx + dx, points[i].y() * sy + dy);
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
      mapped_[i] = p;
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      top = std::min(top, p.y());
      bottom = std::max(bottom, p.y());
    }
#endif
  }
  box = QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
              QPoint(int(std::ceil(right)), int(std::ceil(bottom))));
  return true;
}

void Target::accumulate(int count, const QRect& box, const QRect& part) {
  const int stride = box.width() + 2;
  // A spare row and two cells past the last row, which pieces of no height
  // write with nothing (see addEdgesFour).
  cells_.assign(size_t(stride * (part.height() + 1) + 2), 0.0f);
  // The first point again closes the outline, and four more give the last
  // group of four edges level ones, which add nothing.
  relative_.resize(size_t(count) + 5);
  const double left = box.left(), top = part.top();
#if defined(__SSE2__)
  const __m128d origin = _mm_set_pd(top, left);
  for (int i = 0; i < count; ++i)
    _mm_storel_pi(
        reinterpret_cast<__m64*>(&relative_[i]),
        _mm_cvtpd_ps(_mm_sub_pd(_mm_loadu_pd(reinterpret_cast<const double*>(&mapped_[i])), origin)));
#else
  for (int i = 0; i < count; ++i)
    relative_[i] = Point{float(mapped_[i].x() - left), float(mapped_[i].y() - top)};
#endif
  std::fill(relative_.begin() + count, relative_.end(), relative_[0]);
  const int rows = part.height();
  const float widest = float(stride - 2);
  float* cells = cells_.data();
  WideList& wide = widePieces();
  wide.count = 0;
#if defined(__SSE2__)
  for (int i = 0; i < count; i += 4) addEdgesFour(cells, stride, rows, relative_.data() + i, widest, wide);
#else
  for (int i = 0; i < count; ++i) addEdge(cells, stride, rows, relative_[i], relative_[i + 1], widest, wide);
#endif
  for (size_t k = 0; k < wide.count; ++k) addWidePiece(cells, wide.pieces[k], widest);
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
