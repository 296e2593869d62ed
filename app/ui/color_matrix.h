// A 4 x 5 colour matrix over unpremultiplied RGBA, offsets in 0..255 units.
#pragma once

#include <QColor>
#include <QImage>
#include <array>

namespace ui {

struct ColorMatrix {
  // Row by row: red, green, blue, alpha; each row's fifth entry is the offset.
  std::array<double, 20> m{1, 0, 0, 0, 0,  //
                           0, 1, 0, 0, 0,  //
                           0, 0, 1, 0, 0,  //
                           0, 0, 0, 1, 0};

  static ColorMatrix identity() { return {}; }
  // Scales saturation by `factor` around the luma given by the three weights.
  static ColorMatrix saturation(double factor, double lumaRed = 0.2126, double lumaGreen = 0.7152,
                                double lumaBlue = 0.0722);

  // This matrix applied after `first`.
  ColorMatrix after(const ColorMatrix& first) const;
  QColor map(const QColor& color) const;
  // Maps every pixel of the image in place.
  void apply(QImage& image) const;

  bool operator==(const ColorMatrix&) const = default;
};

}  // namespace ui
