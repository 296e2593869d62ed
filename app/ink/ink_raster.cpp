#include "ink/ink_raster.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Point = ink_raster::Point;

// Outlines whose box holds more pixels than this are left to QPainter, which
// is as quick for them and needs no scratch of their size.
constexpr qsizetype kMaxCells = 160 * 160;

// Coverage is kept with this many bytes to spare past its last row, so that a row's last group of eight
// may be read whole and the bytes past the row masked off.
constexpr size_t kAlphaSlack = 8;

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
// The edge arithmetic on N floats at once, in the compiler's vector types,
// so that one text serves four lanes (SSE2, every x86-64 processor) and
// eight (AVX2, where the processor has it). Each operation is the IEEE one
// of its scalar twin, so either width gives the very same values.
template <int N>
struct VectorTypes;
template <>
struct VectorTypes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int I __attribute__((vector_size(16)));
};
template <>
struct VectorTypes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int I __attribute__((vector_size(32)));
};

template <int N>
struct Lanes {
  using F = typename VectorTypes<N>::F;
  using I = typename VectorTypes<N>::I;

  // Set lane by lane: adding to zeros would turn -0 into +0.
  template <typename V, typename T>
  [[gnu::always_inline]] static V fill(T value) {
    V v;
    for (int k = 0; k < N; ++k) v[k] = value;
    return v;
  }
  [[gnu::always_inline]] static F splat(float value) { return fill<F>(value); }
  [[gnu::always_inline]] static I splat(int value) { return fill<I>(value); }
  [[gnu::always_inline]] static F load(const float* at) {
    F v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  // As minps and maxps: the second operand where the first is not less
  // (greater).
  [[gnu::always_inline]] static F least(F a, F b) { return a < b ? a : b; }
  [[gnu::always_inline]] static F most(F a, F b) { return a > b ? a : b; }
  [[gnu::always_inline]] static F bits(I v) { return reinterpret_cast<F>(v); }
  [[gnu::always_inline]] static I bits(F v) { return reinterpret_cast<I>(v); }
  [[gnu::always_inline]] static F select(I mask, F a, F b) {
    return bits((mask & bits(a)) | (~mask & bits(b)));
  }
  // Zero where the mask is set.
  [[gnu::always_inline]] static F unless(I mask, F v) { return bits(~mask & bits(v)); }
  [[gnu::always_inline]] static I truncate(F v) { return __builtin_convertvector(v, I); }
  [[gnu::always_inline]] static F toFloat(I v) { return __builtin_convertvector(v, F); }
  // A bit per lane whose mask is set, by halves of four.
  [[gnu::always_inline]] static int mask(I v) {
    using F4 = VectorTypes<4>::F;
    if constexpr (N == 4) {
      return __builtin_ia32_movmskps(reinterpret_cast<F4>(v));
    } else {
      const auto low = __builtin_shufflevector(v, v, 0, 1, 2, 3);
      const auto high = __builtin_shufflevector(v, v, 4, 5, 6, 7);
      return __builtin_ia32_movmskps(reinterpret_cast<F4>(low)) |
             __builtin_ia32_movmskps(reinterpret_cast<F4>(high)) << 4;
    }
  }
  // x and y of N points from at on.
  [[gnu::always_inline]] static void split(const Point* at, F& x, F& y) {
    F a = load(&at[0].x), b = load(&at[N / 2].x);
    if constexpr (N == 4) {
      x = __builtin_shufflevector(a, b, 0, 2, 4, 6);
      y = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    } else {
      x = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
      y = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    }
  }
};

template <int N>
struct SpreadLanes {
  typename Lanes<N>::F c0, c1, c2;
  typename Lanes<N>::I at;
  int wide;  // a bit per piece
};

// spread() on N pieces.
template <int N>
[[gnu::always_inline]] inline SpreadLanes<N> spreadLanes(typename Lanes<N>::F xIn,
                                                         typename Lanes<N>::F xNextIn, typename Lanes<N>::F d,
                                                         typename Lanes<N>::F widest) {
  using L = Lanes<N>;
  using F = typename L::F;
  using I = typename L::I;
  const F zero{}, one = L::splat(1.0f), half = L::splat(0.5f);
  const F xa = L::least(L::most(xIn, zero), widest), xb = L::least(L::most(xNextIn, zero), widest);
  const F x0 = L::least(xa, xb), x1 = L::most(xa, xb);
  const I x0i = L::truncate(x0);
  const F x0Floor = L::toFloat(x0i);
  const I t = L::truncate(x1);
  // A true comparison is all ones, -1: subtracting it adds one.
  const I x1i = t - (x1 > L::toFloat(t));
  const F s = one / L::most(x1 - x0, L::splat(1e-6f));
  const F x0f = x0 - x0Floor;
  const F rest = one - x0f;
  const F a0 = half * s * rest * rest;
  const F x1f = x1 - L::toFloat(x1i) + one;
  const F am = half * s * x1f * x1f;
  const F xmf = half * (xa + xb) - x0Floor;
  const I span = x1i - x0i;
  const F wide = L::toFloat(span >> 1), narrow = one - wide;
  const F dx = d * xmf;
  // Pieces across more than two cells add nothing here.
  const I across = span > 2;
  return {L::unless(across, narrow * (d - dx) + wide * (d * a0)),
          L::unless(across, narrow * dx + wide * (d * (one - a0 - am))), L::unless(across, wide * (d * am)),
          x0i, L::mask(across)};
}

// The pieces of the rows past the second of a group of edges, listed edge by edge as addRows makes them,
// so that their spreads are worked out N at a time before they are added in that order: the cells get
// the very sums addRows gives them. Steep edges cross several rows, each a piece of its own.
struct LaterRows {
  std::vector<float> x, xNext, d;
  std::vector<int> row;
  std::vector<float> c0, c1, c2;
  std::vector<int> at;
  std::vector<int> wide;  // a bit per piece, N pieces to an entry
  size_t count = 0;

  void push(float from, float to, float height, int offset) {
    if (count == x.size()) {
      // Whole groups of lanes, so that the last group may be read whole.
      const size_t size = std::max<size_t>(64, 2 * x.size());
      for (auto* v : {&x, &xNext, &d, &c0, &c1, &c2}) v->resize(size);
      row.resize(size);
      at.resize(size);
      wide.resize(size);
    }
    x[count] = from;
    xNext[count] = to;
    d[count] = height;
    row[count] = offset;
    ++count;
  }
  // The pieces of rows first to last of an edge, as addRows makes them.
  void list(int stride, int first, int last, float from, float dxdy, float bottomY, float dir) {
    for (int y = first; y < last; ++y) {
      const float dy = least(float(y + 1), bottomY) - float(y);
      const float to = from + dxdy * dy;
      push(from, to, std::copysign(dy, dir), y * stride);
      from = to;
    }
  }
  template <int N>
  [[gnu::always_inline]] void spreadAll(float widestValue) {
    using L = Lanes<N>;
    const typename L::F widest = L::splat(widestValue);
    for (size_t i = 0; i < count; i += N) {
      const SpreadLanes<N> s = spreadLanes<N>(L::load(&x[i]), L::load(&xNext[i]), L::load(&d[i]), widest);
      std::memcpy(&c0[i], &s.c0, sizeof s.c0);
      std::memcpy(&c1[i], &s.c1, sizeof s.c1);
      std::memcpy(&c2[i], &s.c2, sizeof s.c2);
      std::memcpy(&at[i], &s.at, sizeof s.at);
      wide[i / N] = s.wide;
    }
  }
  // Adds the pieces from first to end as addPiece would.
  template <int N>
  [[gnu::always_inline]] void add(float* cells, size_t first, size_t end, WideList& wides) const {
    for (size_t i = first; i < end; ++i) {
      if (wide[i / N] >> (i % N) & 1)
        wides.push({x[i], xNext[i], d[i], row[i]});
      else
        addCells(cells + row[i] + at[i], c0[i], c1[i], c2[i]);
    }
  }
};

LaterRows& laterRows() {
  thread_local LaterRows scratch;
  return scratch;
}

// N edges at once, from[k] to from[k + 1]: as addEdge, with the first two
// rows of each worked out side by side, since most edges of a small outline
// end within them. The second row's piece is of no height when an edge ends
// in its first; adding it costs less than a branch on which. The pieces are
// added edge by edge, as addEdge would add them.
template <int N>
[[gnu::always_inline]] inline void addEdgeLanes(float* cells, int stride, int rows, const Point* from,
                                                float widestValue, WideList& wide) {
  using L = Lanes<N>;
  using F = typename L::F;
  using I = typename L::I;
  const F zero{}, one = L::splat(1.0f), sign = L::splat(-0.0f);
  F fx, fy, tx, ty;
  L::split(from, fx, fy);
  L::split(from + 1, tx, ty);
  const F rowsF = L::splat(float(rows));
  const F dir = ty - fy;
  const F topY = L::least(fy, ty), bottomY = L::most(fy, ty);
  const I skip =
      (L::bits(~L::bits(sign) & L::bits(fy - ty)) <= L::splat(1e-9f)) | (bottomY <= zero) | (topY >= rowsF);
  const int skipped = L::mask(skip);
  if (skipped == (1 << N) - 1) return;
  const F dxdy = (tx - fx) / (ty - fy);
  const I above = topY < zero;
  const F x = (fx + dxdy * (topY - fy)) - L::bits(above & L::bits(topY * dxdy));
  const I first = ~above & L::truncate(topY);
  const F firstF = L::toFloat(first);
  const I bottomRow = L::truncate(bottomY);
  I last = bottomRow - (bottomY > L::toFloat(bottomRow));
  const I rowsI = L::splat(rows);
  const I past = last > rowsI;
  last = (past & rowsI) | (~past & last);
  const F dy0 = L::least(firstF + one, bottomY) - L::most(firstF, topY);
  const F x1 = x + dxdy * dy0;
  const F d0 = L::select(L::bits(sign), dir, dy0);
  const I more = last - first - 1;
  const F second = L::bits((more > 0) & L::bits(one));
  const F dy1 = second * (L::least(firstF + L::splat(2.0f), bottomY) - (firstF + one));
  const F x2 = x1 + dxdy * dy1;
  const F d1 = L::select(L::bits(sign), dir, dy1);
  const F widest = L::splat(widestValue);
  const SpreadLanes<N> p0 = spreadLanes<N>(x, x1, d0, widest), p1 = spreadLanes<N>(x1, x2, d1, widest);

  // Edges that add nothing add zero to the first cell, as do wide pieces
  // to theirs, rather than branch.
  // Row offsets as products of floats: exact for any box the filler takes.
  const I row = L::truncate(L::toFloat(~skip & first) * L::splat(float(stride)));
  const I at0 = row + (~skip & p0.at), at1 = row + L::splat(stride) + (~skip & p1.at);
  const F c[6] = {L::unless(skip, p0.c0), L::unless(skip, p0.c1), L::unless(skip, p0.c2),
                  L::unless(skip, p1.c0), L::unless(skip, p1.c1), L::unless(skip, p1.c2)};
  const int live = ~skipped & ((1 << N) - 1);
  const int wide0 = p0.wide & live, wide1 = p1.wide & live;
  const int further = L::mask(more > 1) & live;
  const int rare = wide0 | wide1 | further;
  // Eight edges with a group's worth of later rows among them list those and spread them eight at a
  // time; fewer are added row by row, as four edges add theirs, which the tests hold the eight to.
  LaterRows* later = nullptr;
  std::array<size_t, N> laterEnd;  // set where later is
  if constexpr (N == 8) {
    int laterCount = 0;
    if (__builtin_popcount(unsigned(further)) > 1)
      for (int k = 0; k < N; ++k) laterCount += (further >> k & 1) * (more[k] - 1);
    if (laterCount >= N) {
      later = &laterRows();
      later->count = 0;
      for (int k = 0; k < N; ++k) {
        if (further >> k & 1) later->list(stride, first[k] + 2, last[k], x2[k], dxdy[k], bottomY[k], dir[k]);
        laterEnd[k] = later->count;
      }
      later->spreadAll<N>(widestValue);
    }
  }
  for (int k = 0; k < N; ++k) {
    addCells(cells + at0[k], c[0][k], c[1][k], c[2][k]);
    addCells(cells + at1[k], c[3][k], c[4][k], c[5][k]);
    if (rare >> k & 1) [[unlikely]] {
      if (wide0 >> k & 1) wide.push({x[k], x1[k], d0[k], row[k]});
      if (wide1 >> k & 1) wide.push({x1[k], x2[k], d1[k], row[k] + stride});
      if (further >> k & 1) {
        if (later)
          later->add<N>(cells, k > 0 ? laterEnd[k - 1] : 0, laterEnd[k], wide);
        else
          addRows(cells, stride, first[k] + 2, last[k], x2[k], dxdy[k], bottomY[k], dir[k], widestValue,
                  wide);
      }
    }
  }
}

void addEdgesFour(float* cells, int stride, int rows, const Point* from, float widest, WideList& wide) {
  addEdgeLanes<4>(cells, stride, rows, from, widest, wide);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QEN_INK_EIGHT_LANES 1
[[gnu::target("avx2")]] void addEdgesEight(float* cells, int stride, int rows, const Point* from,
                                           float widest, WideList& wide) {
  addEdgeLanes<8>(cells, stride, rows, from, widest, wide);
}
#endif

// Eight lanes where the processor has AVX2, unless a test asked for four.
int& lanesInUse() {
  static int lanes = ink_raster::widestEdgeLanes();
  return lanes;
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

#if defined(QEN_INK_EIGHT_LANES)
[[gnu::target("avx2")]] inline __m256i laneMulEight(__m256i x, __m256i a) {
  const __m256i t = _mm256_mullo_epi16(x, a);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Source-over of the colour by the coverage on pixels unpacked to 16-bit channels. An opaque colour's
// alpha by the coverage is the coverage itself, exactly, so it needs no shuffle to spread it.
template <bool opaque>
[[gnu::target("avx2")]] inline __m256i overEight(__m256i dst, __m256i coverage, __m256i colour,
                                                 __m256i full) {
  const __m256i s = laneMulEight(colour, coverage);
  const __m256i sa = opaque ? coverage : _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  return _mm256_add_epi16(s, laneMulEight(dst, _mm256_sub_epi16(full, sa)));
}

// Source-over on the eight pixels at line by the eight coverage bytes.
template <bool opaque>
[[gnu::target("avx2")]] inline void overEightPixels(quint32* line, quint64 eight, __m256i colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  // Each half of the register holds four pixels; each coverage byte is spread over its pixel's channels
  // as the pixels are unpacked, two to a half.
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi64_si128(qint64(eight)), _mm_setzero_si128());
  const __m256i pairs = _mm256_set_m128i(_mm_unpackhi_epi16(words, words), _mm_unpacklo_epi16(words, words));
  const __m256i coverLow = _mm256_unpacklo_epi32(pairs, pairs);
  const __m256i coverHigh = _mm256_unpackhi_epi32(pairs, pairs);
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
  const __m256i low = overEight<opaque>(_mm256_unpacklo_epi8(pixels, zero), coverLow, colour, full);
  const __m256i high = overEight<opaque>(_mm256_unpackhi_epi8(pixels, zero), coverHigh, colour, full);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), _mm256_packus_epi16(low, high));
}

// Source-over on eight pixels at a time, as sourceOverQuads on four. room is the pixels the image row
// holds from line on: where it has them, the last columns go as eight too, their coverage read whole
// (see kAlphaSlack) with the bytes past width masked off, which leaves those pixels exactly as they
// were. Returns the columns done.
template <bool opaque>
[[gnu::target("avx2")]] int sourceOverEights(quint32* line, const quint8* alpha, int width, int room,
                                             quint32 source) {
  const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(source)), _mm256_setzero_si256());
  int c = 0;
  for (; c + 8 <= width; c += 8) {
    quint64 eight;
    std::memcpy(&eight, alpha + c, 8);
    if (eight != 0) overEightPixels<opaque>(line + c, eight, colour);
  }
  if (c < width && c + 8 <= room) {
    quint64 eight;
    std::memcpy(&eight, alpha + c, 8);
    eight &= ~quint64(0) >> (8 * (8 - (width - c)));
    if (eight != 0) overEightPixels<opaque>(line + c, eight, colour);
    c = width;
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
#if defined(QEN_INK_EIGHT_LANES)
  const bool eight = lanesInUse() == 8;
  const bool opaque = qAlpha(source) == 255;
#endif
  for (int y = area.top(); y <= area.bottom(); ++y, alpha += alphaStride) {
    auto* line = reinterpret_cast<quint32*>(bits + y * bytesPerLine) + area.left();
    int c = 0;
#if defined(__SSE2__)
    if constexpr (blend == QPainter::CompositionMode_SourceOver) {
#if defined(QEN_INK_EIGHT_LANES)
      if (eight)
        c = opaque ? sourceOverEights<true>(line, alpha, area.width(), image.width() - area.left(), source)
                   : sourceOverEights<false>(line, alpha, area.width(), image.width() - area.left(), source);
#endif
      c += sourceOverQuads(line + c, alpha + c, area.width() - c, source);
    }
#endif
    for (; c < area.width(); ++c) blendPixel<blend>(line[c], alpha[c], source, sourceClear);
  }
}

}  // namespace

namespace ink_raster {

int widestEdgeLanes() {
#if defined(QEN_INK_EIGHT_LANES)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? 8 : 4;
#else
  return 4;
#endif
}

void useEdgeLanes(int lanes) {
#if defined(__SSE2__)
  lanesInUse() = lanes == 8 && widestEdgeLanes() == 8 ? 8 : 4;
#else
  (void)lanes;
#endif
}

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
  // The first point again closes the outline, and eight more give the
  // last group of edges side by side level ones, which add nothing.
  relative_.resize(size_t(count) + 9);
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
  [[maybe_unused]] const int lanes = lanesInUse();
  int i = 0;
#if defined(QEN_INK_EIGHT_LANES)
  if (lanes == 8)
    for (; i < count; i += 8) addEdgesEight(cells, stride, rows, relative_.data() + i, widest, wide);
#endif
  for (; i < count; i += 4) addEdgesFour(cells, stride, rows, relative_.data() + i, widest, wide);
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
  alpha_.resize(size_t(rows.width()) * rows.height() + kAlphaSlack);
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
  into.alpha.resize(size_t(box.width()) * box.height() + kAlphaSlack);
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
