/*
 * Recolours single colours and whole images through 4 x 5 matrices. Matrices come from saturation
 * or are joined by after; map sends one colour through in floating point. apply first brings the
 * image to premultiplied ARGB32, then takes each pixel through fixed-point steps: divide the alpha
 * out, multiply, clamp, multiply the new alpha back in.
 */
#include "ui/color_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {
namespace {

uint8_t clampChannel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

ColorMatrix ColorMatrix::saturation(double factor, double lumaRed, double lumaGreen, double lumaBlue) {
  // Factor 1 leaves the identity, factor 0 turns each colour row into the luma weights. At 0.5 the
  // red row is 0.6063, 0.3576, 0.0361, which sums to 1, so greys keep their value.
  const double k = 1 - factor;
  const double r = lumaRed * k, g = lumaGreen * k, b = lumaBlue * k;
  return {{r + factor, g,          b,          0, 0,  //
           r,          g + factor, b,          0, 0,  //
           r,          g,          b + factor, 0, 0,  //
           0,          0,          0,          1, 0}};
}

ColorMatrix ColorMatrix::after(const ColorMatrix& first) const {
  ColorMatrix out;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      // The offset column also takes this row's own offset: first offset 10, gain 2 and own offset
      // 5 give 25.
      double v = col == 4 ? m[row * 5 + 4] : 0;
      for (int k = 0; k < 4; ++k) v += m[row * 5 + k] * first.m[k * 5 + col];
      out.m[row * 5 + col] = v;
    }
  }
  return out;
}

QColor ColorMatrix::map(const QColor& color) const {
  const double in[4] = {double(color.red()), double(color.green()), double(color.blue()),
                        double(color.alpha())};
  uint8_t out[4];
  for (int row = 0; row < 4; ++row) {
    double v = m[row * 5 + 4];
    for (int k = 0; k < 4; ++k) v += m[row * 5 + k] * in[k];
    out[row] = clampChannel(v);
  }
  return QColor(out[0], out[1], out[2], out[3]);
}

void ColorMatrix::apply(QImage& image) const {
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Fixed point with 16 fraction bits keeps the per-pixel work to integer math;
  // entries are bounded so that the sums below fit 32 bits.
  int32_t f[20];
  for (int i = 0; i < 20; ++i) {
    const double limit = i % 5 == 4 ? 1024.0 : 8.0;
    f[i] = int32_t(std::lround(std::clamp(m[i], -limit, limit) * 65536.0));
  }
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const int32_t a = p >> 24;
      // Premultiplied colour is zero here too, so without an alpha offset the result stays
      // transparent.
      if (a == 0 && f[19] == 0) continue;
      int32_t c[4] = {int32_t((p >> 16) & 0xff), int32_t((p >> 8) & 0xff), int32_t(p & 0xff), a};
      // Alpha 0 would divide by zero. Colour 64 at alpha 128 becomes 128, and the premultiplying
      // below returns 64.
      if (a != 0 && a != 255)
        for (int k = 0; k < 3; ++k) c[k] = (c[k] * 255 + a / 2) / a;
      // Entries stay within a few units, so the sums fit 32 bits: 4 x 8 x 255 x 2^16 < 2^31.
      int32_t o[4];
      for (int r = 0; r < 4; ++r) {
        const int32_t v =
            f[r * 5] * c[0] + f[r * 5 + 1] * c[1] + f[r * 5 + 2] * c[2] + f[r * 5 + 3] * c[3] + f[r * 5 + 4];
        o[r] = std::clamp((v + 32768) >> 16, 0, 255);
      }
      const int32_t oa = o[3];
      for (int k = 0; k < 3; ++k) o[k] = (o[k] * oa + 127) / 255;
      row[x] = uint32_t(oa) << 24 | uint32_t(o[0]) << 16 | uint32_t(o[1]) << 8 | uint32_t(o[2]);
    }
  }
}

}  // namespace ui
