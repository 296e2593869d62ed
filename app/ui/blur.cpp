#include "ui/blur.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blur {
namespace {

// Below this sigma three boxes differ visibly from a Gaussian.
constexpr double kBoxMinSigma = 2.0;

// Maps a sample index that may lie outside [0, n) to the index it reads, or -1
// for transparent.
int edgeIndex(int i, int n, EdgeMode edges) {
  if (i >= 0 && i < n) return i;
  switch (edges) {
    case EdgeMode::Clamp:
      return i < 0 ? 0 : n - 1;
    case EdgeMode::Mirror: {
      if (n == 1) return 0;
      const int period = 2 * n;
      int m = i % period;
      if (m < 0) m += period;
      return m < n ? m : period - 1 - m;
    }
    case EdgeMode::Decal:
      return -1;
  }
  return -1;
}

// Source indices for the `count` positions from `first` on.
std::vector<int> edgeTable(int first, int count, int n, EdgeMode edges) {
  std::vector<int> table(count);
  for (int i = 0; i < count; ++i) table[i] = edgeIndex(first + i, n, edges);
  return table;
}

struct Box {
  int left;
  int right;
  int size() const { return left + right + 1; }
};

// The passes for three box widths. An even width cannot be centred, so even
// widths come in pairs whose passes lean one pixel left and right.
std::array<Box, 3> boxesFor(const std::array<int, 3>& sizes) {
  std::array<Box, 3> boxes{};
  bool leanLeft = true;
  for (int i = 0; i < 3; ++i) {
    const int h = sizes[i] / 2;
    if (sizes[i] % 2 == 1) {
      boxes[i] = Box{h, h};
    } else {
      boxes[i] = leanLeft ? Box{h, h - 1} : Box{h - 1, h};
      leanLeft = !leanLeft;
    }
  }
  return boxes;
}

// Three near-equal widths whose passes add up to the variance of `sigma` as
// closely as whole widths can, with even widths paired. For the small sigmas of
// a shrunk copy, where the rounding of boxSizesFor blurs visibly less than asked.
std::array<int, 3> varianceMatchedSizes(double sigma) {
  const double target = 12 * sigma * sigma + 3;  // a width-w box adds (w * w - 1) / 12
  const int low = std::max(1, int(std::sqrt(target / 3)) - 1);
  std::array<int, 3> best{low, low, low};
  double bestError = -1;
  for (int a = low; a <= low + 2; ++a)
    for (int b = a; b <= a + 2; ++b)
      for (int c = b; c <= a + 2; ++c) {
        if (((a % 2 == 0) + (b % 2 == 0) + (c % 2 == 0)) % 2 == 1) continue;
        const double error = std::abs(a * a + b * b + c * c - target);
        if (bestError < 0 || error < bestError) {
          best = {a, b, c};
          bestError = error;
        }
      }
  return best;
}

inline void addPixel(uint32_t* sum, uint32_t p) {
  sum[0] += p & 0xff;
  sum[1] += (p >> 8) & 0xff;
  sum[2] += (p >> 16) & 0xff;
  sum[3] += p >> 24;
}

inline void subPixel(uint32_t* sum, uint32_t p) {
  sum[0] -= p & 0xff;
  sum[1] -= (p >> 8) & 0xff;
  sum[2] -= (p >> 16) & 0xff;
  sum[3] -= p >> 24;
}

// sum / size, rounded, by a multiply: the pixels stay premultiplied because every
// channel is averaged with the same weights.
inline uint32_t averagePixel(const uint32_t* sum, uint64_t scale) {
  const uint64_t half = uint64_t(1) << 31;
  return uint32_t((sum[0] * scale + half) >> 32) | (uint32_t((sum[1] * scale + half) >> 32) << 8) |
         (uint32_t((sum[2] * scale + half) >> 32) << 16) | (uint32_t((sum[3] * scale + half) >> 32) << 24);
}

inline int clampIndex(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

#if defined(__SSE2__)
// A pixel's four channels as the four 32-bit lanes of a sum, in addPixel's order.
inline __m128i channelsOf(uint32_t p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
}

// averagePixel on four lanes at once, to the same bits; `scale` (below 2^32) and the half in each 64-bit
// lane.
inline uint32_t averageChannels(__m128i sum, __m128i scale, __m128i half) {
  const __m128i even = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(sum, scale), half), 32);
  const __m128i odd = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), scale), half), 32);
  const __m128i all = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  const __m128i words = _mm_packs_epi32(all, all);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif

// One box pass along a line; the line's own ends repeat. Callers pad the line
// far enough that this never reaches the part they keep.
void boxLine(const uint32_t* in, uint32_t* out, int n, Box box) {
  const uint64_t scale = (uint64_t(1) << 32) / uint64_t(box.size());
  uint32_t sum[4] = {0, 0, 0, 0};
  for (int k = -box.left; k <= box.right; ++k) addPixel(sum, in[clampIndex(k, n)]);
#if defined(__SSE2__)
  if (scale >> 32 == 0) {
    const __m128i scales = _mm_set1_epi64x(int64_t(scale)), half = _mm_set1_epi64x(int64_t(1) << 31);
    __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
    for (int x = 0; x < n; ++x) {
      out[x] = averageChannels(lanes, scales, half);
      lanes = _mm_add_epi32(_mm_sub_epi32(lanes, channelsOf(in[clampIndex(x - box.left, n)])),
                            channelsOf(in[clampIndex(x + box.right + 1, n)]));
    }
    return;
  }
#endif
  for (int x = 0; x < n; ++x) {
    out[x] = averagePixel(sum, scale);
    subPixel(sum, in[clampIndex(x - box.left, n)]);
    addPixel(sum, in[clampIndex(x + box.right + 1, n)]);
  }
}

// One box pass down the columns of `rows` rows, keeping a running sum per
// column so that every access runs along a scan line.
void boxColumns(const uint32_t* in, uint32_t* out, int width, int rows, Box box,
                std::vector<uint32_t>& sums) {
  const uint64_t scale = (uint64_t(1) << 32) / uint64_t(box.size());
  sums.assign(size_t(width) * 4, 0);
  auto row = [&](int y) { return in + size_t(clampIndex(y, rows)) * width; };
  for (int k = -box.left; k <= box.right; ++k) {
    const uint32_t* r = row(k);
    for (int x = 0; x < width; ++x) addPixel(&sums[size_t(x) * 4], r[x]);
  }
  // One sweep per row, so that each column's sums are loaded and stored once a row.
  for (int y = 0; y < rows; ++y) {
    uint32_t* o = out + size_t(y) * width;
    const uint32_t* leaving = row(y - box.left);
    const uint32_t* entering = row(y + box.right + 1);
#if defined(__SSE2__)
    if (scale >> 32 == 0) {
      // A column's four sums are one register.
      const __m128i scales = _mm_set1_epi64x(int64_t(scale)), half = _mm_set1_epi64x(int64_t(1) << 31);
      auto* lanes = reinterpret_cast<__m128i*>(sums.data());
      for (int x = 0; x < width; ++x) {
        const __m128i sum = _mm_loadu_si128(lanes + x);
        o[x] = averageChannels(sum, scales, half);
        _mm_storeu_si128(lanes + x,
                         _mm_add_epi32(_mm_sub_epi32(sum, channelsOf(leaving[x])), channelsOf(entering[x])));
      }
      continue;
    }
#endif
    for (int x = 0; x < width; ++x) {
      uint32_t* sum = &sums[size_t(x) * 4];
      o[x] = averagePixel(sum, scale);
      subPixel(sum, leaving[x]);
      addPixel(sum, entering[x]);
    }
  }
}

int reach(const std::array<Box, 3>& boxes) {
  int r = 0;
  for (const Box& b : boxes) r += std::max(b.left, b.right);
  return r;
}

// Three passes over each row, padded by the passes' reach as the edge mode
// extends it, so that repeated passes blur the extended image and not their own
// edge results.
void blurRows(QImage& image, const std::array<Box, 3>& boxes, EdgeMode edges) {
  const int width = image.width();
  const int pad = reach(boxes);
  const auto table = edgeTable(-pad, width + 2 * pad, width, edges);
  const int n = width + 2 * pad;
  std::vector<uint32_t> a(n), b(n);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int i = 0; i < n; ++i) a[i] = table[i] < 0 ? 0u : row[table[i]];
    boxLine(a.data(), b.data(), n, boxes[0]);
    boxLine(b.data(), a.data(), n, boxes[1]);
    boxLine(a.data(), b.data(), n, boxes[2]);
    std::memcpy(row, b.data() + pad, size_t(width) * 4);
  }
}

// Three passes down the columns, kept for the `target.height()` rows from
// `first` on; `target` may be the image itself.
void blurColumns(const QImage& image, int first, QImage& target, const std::array<Box, 3>& boxes,
                 EdgeMode edges) {
  const int width = image.width();
  const int height = target.height();
  const int pad = reach(boxes);
  const int rows = height + 2 * pad;
  const auto table = edgeTable(first - pad, rows, image.height(), edges);
  std::vector<uint32_t> a(size_t(rows) * width), b(size_t(rows) * width), sums;
  for (int j = 0; j < rows; ++j) {
    uint32_t* dst = a.data() + size_t(j) * width;
    if (table[j] < 0)
      std::memset(dst, 0, size_t(width) * 4);
    else
      std::memcpy(dst, image.constScanLine(table[j]), size_t(width) * 4);
  }
  boxColumns(a.data(), b.data(), width, rows, boxes[0], sums);
  boxColumns(b.data(), a.data(), width, rows, boxes[1], sums);
  boxColumns(a.data(), b.data(), width, rows, boxes[2], sums);
  for (int y = 0; y < height; ++y)
    std::memcpy(target.scanLine(y), b.data() + size_t(y + pad) * width, size_t(width) * 4);
}

// Large blurs run on a copy shrunk by a power of two: a Gaussian that wide
// leaves nothing the shrinking would lose. The copy keeps a sigma of at least this.
constexpr double kMinShrunkSigma = 3.5;

// At most 16, so that a block's channel sums fit the 16-bit lanes of shrinkRegion.
int shrinkFactorFor(double sigma) {
  int f = 1;
  while (f < 16 && sigma / (2 * f) >= kMinShrunkSigma) f *= 2;
  return f;
}

// Adds one row of the image, over the columns from `first` on as the edge
// mode extends it, to the column sums: read in place inside the image, through
// the index table beyond.
void addRow(const uint32_t* row, int width, int first, const std::vector<int>& xt, uint32_t* rb,
            uint32_t* ag) {
  const int span = int(xt.size());
  const int from = std::clamp(-first, 0, span);
  const int to = std::clamp(width - first, from, span);
  auto add = [&](int x, uint32_t p) {
    rb[x] += p & 0x00ff00ffu;
    ag[x] += (p >> 8) & 0x00ff00ffu;
  };
  for (int x = 0; x < from; ++x) add(x, xt[x] < 0 ? 0u : row[xt[x]]);
  int x = from;
#if defined(__SSE2__)
  // Four pixels at a time inside the image.
  const __m128i mask = _mm_set1_epi32(0x00ff00ff);
  for (; x + 4 <= to; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first + x));
    auto* r = reinterpret_cast<__m128i*>(rb + x);
    auto* a = reinterpret_cast<__m128i*>(ag + x);
    _mm_storeu_si128(r, _mm_add_epi32(_mm_loadu_si128(r), _mm_and_si128(p, mask)));
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_and_si128(_mm_srli_epi32(p, 8), mask)));
  }
#endif
  for (; x < to; ++x) add(x, row[first + x]);
  for (int x = to; x < span; ++x) add(x, xt[x] < 0 ? 0u : row[xt[x]]);
}

// `region` of the image as the edge mode extends it, shrunk by `f` (a power of
// two): each pixel of the result is the mean of an f x f block.
QImage shrinkRegion(const QImage& image, const QRect& region, int f, EdgeMode edges) {
  const int w = (region.width() + f - 1) / f;
  const int h = (region.height() + f - 1) / f;
  const int span = w * f;
  const auto xt = edgeTable(region.left(), span, image.width(), edges);
  const auto yt = edgeTable(region.top(), h * f, image.height(), edges);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const int shift = 2 * std::countr_zero(unsigned(f));  // the mean of f * f pixels
  const uint32_t half = (1u << shift) >> 1;
  // Column sums over a block row, two channels to a word in 16-bit lanes: red
  // and blue, alpha and green.
  std::vector<uint32_t> rb(span), ag(span);
  for (int by = 0; by < h; ++by) {
    std::fill(rb.begin(), rb.end(), 0u);
    std::fill(ag.begin(), ag.end(), 0u);
    for (int k = 0; k < f; ++k) {
      const int src = yt[by * f + k];
      if (src < 0) continue;
      addRow(reinterpret_cast<const uint32_t*>(image.constScanLine(src)), image.width(), region.left(), xt,
             rb.data(), ag.data());
    }
    auto* o = reinterpret_cast<uint32_t*>(out.scanLine(by));
    for (int bx = 0; bx < w; ++bx) {
      uint32_t sumRb = 0, sumAg = 0;
      for (int j = bx * f; j < (bx + 1) * f; ++j) {
        sumRb += rb[j];
        sumAg += ag[j];
      }
      const uint32_t r = ((sumRb >> 16) + half) >> shift, bl = ((sumRb & 0xffff) + half) >> shift;
      const uint32_t al = ((sumAg >> 16) + half) >> shift, g = ((sumAg & 0xffff) + half) >> shift;
      o[bx] = al << 24 | r << 16 | g << 8 | bl;
    }
  }
  return out;
}

inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t t) {  // t in 0..256
  const uint32_t rb = (((a & 0xff00ffu) * (256 - t) + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
  const uint32_t ag = ((((a >> 8) & 0xff00ffu) * (256 - t) + ((b >> 8) & 0xff00ffu) * t) >> 8) & 0xff00ffu;
  return rb | (ag << 8);
}

struct Tap {
  int i0, i1;
  uint32_t t;
};

// Where output pixel centres fall between the shrunk pixels' centres; the
// output starts `offset` full-size pixels into the shrunk image.
std::vector<Tap> taps(int outSize, int inSize, int f, int offset) {
  std::vector<Tap> out(outSize);
  for (int i = 0; i < outSize; ++i) {
    const double s = (i + offset + 0.5) / f - 0.5;
    const int i0 = int(std::floor(s));
    const uint32_t t = uint32_t(std::lround((s - i0) * 256));
    out[i] = {std::clamp(i0, 0, inSize - 1), std::clamp(i0 + 1, 0, inSize - 1), t};
  }
  return out;
}

// Moves the taps onto the part of the shrunk image they read, from `first` on.
void shiftTaps(std::vector<Tap>& taps, int first) {
  for (Tap& tap : taps) {
    tap.i0 -= first;
    tap.i1 -= first;
  }
}

// Bilinear growth of the shrunk copy into `target`.
void grow(const QImage& small, QImage& target, const std::vector<Tap>& xs, const std::vector<Tap>& ys) {
  const int width = target.width();
  const int height = target.height();
  std::vector<uint32_t> wide(size_t(width) * small.height());
  for (int y = 0; y < small.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(small.constScanLine(y));
    uint32_t* o = wide.data() + size_t(y) * width;
    for (int x = 0; x < width; ++x) o[x] = lerpPixel(in[xs[x].i0], in[xs[x].i1], xs[x].t);
  }
  for (int y = 0; y < height; ++y) {
    const uint32_t* a = wide.data() + size_t(ys[y].i0) * width;
    const uint32_t* b = wide.data() + size_t(ys[y].i1) * width;
    const uint32_t t = ys[y].t;
    auto* o = reinterpret_cast<uint32_t*>(target.scanLine(y));
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane: the same sums lerpPixel makes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(short(256 - t)), take = _mm_set1_epi16(short(t));
    const auto mixed = [&](__m128i from, __m128i to) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(from, keep), _mm_mullo_epi16(to, take)), 8);
    };
    for (; x + 4 <= width; x += 4) {
      const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
      const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      const __m128i low = mixed(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
      const __m128i high = mixed(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) o[x] = lerpPixel(a[x], b[x], t);
  }
}

std::vector<float> gaussianKernel(double sigma, int radius) {
  std::vector<float> kernel(2 * radius + 1);
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double w = std::exp(-(i * i) / (2 * sigma * sigma));
    kernel[i + radius] = float(w);
    total += w;
  }
  for (float& w : kernel) w = float(w / total);
  return kernel;
}

// One separable pass of a sampled kernel along rows (horizontal) or columns.
QImage kernelPass(const QImage& source, const std::vector<float>& kernel, bool horizontal, EdgeMode edges) {
  const int radius = int(kernel.size() / 2);
  const int width = source.width();
  const int height = source.height();
  QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
  const int n = horizontal ? width : height;
  const auto table = edgeTable(-radius, n + 2 * radius, n, edges);
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const int at = horizontal ? x : y;
      for (int k = 0; k < int(kernel.size()); ++k) {
        const int src = table[at + k];
        if (src < 0) continue;
        const uint32_t p = horizontal ? reinterpret_cast<const uint32_t*>(source.constScanLine(y))[src]
                                      : reinterpret_cast<const uint32_t*>(source.constScanLine(src))[x];
        for (int c = 0; c < 4; ++c) acc[c] += kernel[k] * float((p >> (8 * c)) & 0xff);
      }
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= uint32_t(std::lround(std::min(255.f, acc[c]))) << (8 * c);
      out[x] = p;
    }
  }
  return target;
}

QImage premultiplied(const QImage& image) {
  return image.format() == QImage::Format_ARGB32_Premultiplied
             ? image
             : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Blurs every pixel in place without shrinking: a sampled kernel for small
// sigmas, three box passes otherwise.
void blurFullSize(QImage& image, double sigma, EdgeMode edges) {
  if (sigma < kBoxMinSigma) {
    const auto kernel = gaussianKernel(sigma, int(std::ceil(3 * sigma)));
    image = kernelPass(kernelPass(image, kernel, true, edges), kernel, false, edges);
    return;
  }
  const auto boxes = boxesFor(boxSizesFor(sigma));
  blurRows(image, boxes, edges);
  blurColumns(image, 0, image, boxes, edges);
}

// The blur of `area` worked out on a copy shrunk by `f`, written to `target`
// (of the area's size; it may be the image itself). Only the shrunk pixels that
// the growth reads are filtered and grown.
void blurShrunk(const QImage& image, const QRect& area, double sigma, int f, EdgeMode edges,
                const PixelFilter& filter, QImage& target) {
  // The block mean and the bilinear growth blur too; the shrunk blur leaves room for them.
  const double extra = (f * f - 1) / 12.0 + f * f / 6.0;
  const double shrunkSigma = std::sqrt(std::max(sigma * sigma - extra, 1.0)) / f;
  // The edges are extended at full size, so that the shrunk blur sees them as the full one would.
  const int pad = int(std::ceil(3 * sigma / f)) * f;
  const QImage small = shrinkRegion(image, area.adjusted(-pad, -pad, pad, pad), f, edges);
  auto xs = taps(area.width(), small.width(), f, pad);
  auto ys = taps(area.height(), small.height(), f, pad);
  const QRect used(QPoint(xs.front().i0, ys.front().i0), QPoint(xs.back().i1, ys.back().i1));
  // Down the columns first, so that the passes along the rows run only on the rows the growth reads.
  const auto boxes = boxesFor(varianceMatchedSizes(shrunkSigma));
  QImage blurred(small.width(), used.height(), QImage::Format_ARGB32_Premultiplied);
  blurColumns(small, used.top(), blurred, boxes, EdgeMode::Clamp);
  blurRows(blurred, boxes, EdgeMode::Clamp);
  blurred = blurred.copy(used.left(), 0, used.width(), used.height());
  shiftTaps(xs, used.left());
  shiftTaps(ys, used.top());
  if (filter) filter(blurred);
  grow(blurred, target, xs, ys);
}

}  // namespace

std::array<int, 3> boxSizesFor(double sigma) {
  // The width for which three box passes match the Gaussian's variance best.
  const int d = int(std::floor(sigma * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5));
  if (d % 2 == 1) return {d, d, d};
  return {d, d, d + 1};
}

void gaussianBlur(QImage& image, double sigma, EdgeMode edges) {
  if (!(sigma > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int f = shrinkFactorFor(sigma);
  if (f == 1)
    blurFullSize(image, sigma, edges);
  else
    blurShrunk(image, image.rect(), sigma, f, edges, {}, image);
}

QImage blurredArea(const QImage& image, const QRect& area, double sigma, EdgeMode edges,
                   const PixelFilter& filter) {
  if (image.isNull() || area.isEmpty()) return QImage();
  const QImage source = premultiplied(image);
  const int f = sigma > 0 ? shrinkFactorFor(sigma) : 1;
  if (f > 1) {
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    blurShrunk(source, area, sigma, f, edges, filter, out);
    return out;
  }
  QImage out = source.copy();
  if (sigma > 0) blurFullSize(out, sigma, edges);
  if (area != out.rect()) out = out.copy(area);
  if (filter) filter(out);
  return out;
}

QImage blurred(const QImage& image, double sigma, EdgeMode edges) {
  QImage copy = premultiplied(image).copy();
  gaussianBlur(copy, sigma, edges);
  return copy;
}

QImage directGaussian(const QImage& image, double sigma, EdgeMode edges) {
  const QImage source = premultiplied(image);
  if (!(sigma > 0)) return source.copy();
  const auto kernel = gaussianKernel(sigma, int(std::ceil(3 * sigma)));
  return kernelPass(kernelPass(source, kernel, true, edges), kernel, false, edges);
}

}  // namespace blur
