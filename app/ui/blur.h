// A fast CPU Gaussian blur for ARGB32 premultiplied images.
#pragma once

#include <QImage>
#include <array>
#include <functional>

namespace blur {

// What the blur reads beyond the image's edges.
enum class EdgeMode {
  Clamp,   // the nearest edge pixel repeats
  Mirror,  // the image is reflected at its edges
  Decal,   // transparent
};

// A per-pixel change (a colour matrix) applied to blurred pixels.
using PixelFilter = std::function<void(QImage&)>;

// The three box widths whose successive passes approximate a Gaussian of `sigma`.
// Below sigma 2 the approximation is too coarse and a direct kernel is used.
std::array<int, 3> boxSizesFor(double sigma);

// Blurs `image` in place with the Gaussian of standard deviation `sigma` (in
// pixels) on both axes. Converts to ARGB32 premultiplied when needed.
void gaussianBlur(QImage& image, double sigma, EdgeMode edges = EdgeMode::Clamp);

// The blurred copy of `image`.
QImage blurred(const QImage& image, double sigma, EdgeMode edges = EdgeMode::Clamp);

// The blur of `image` over `area` (within the image) only, with `filter`
// applied to the blurred pixels. Large sigmas blur a shrunk copy, and the
// filter runs on that copy before it grows back to full size: a fraction of the
// pixels, and visually the same since neighbouring pixels of a blur differ little.
QImage blurredArea(const QImage& image, const QRect& area, double sigma, EdgeMode edges = EdgeMode::Clamp,
                   const PixelFilter& filter = {});

// The exact convolution with a sampled Gaussian kernel of radius 3 sigma: slow,
// the reference the fast path is measured against.
QImage directGaussian(const QImage& image, double sigma, EdgeMode edges = EdgeMode::Clamp);

}  // namespace blur
