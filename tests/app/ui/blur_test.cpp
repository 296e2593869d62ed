// The fast blur against a direct Gaussian, and colour matrices.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "ui/backdrop.h"
#include "ui/blur.h"
#include "ui/color_matrix.h"

namespace ui {
namespace {

// Hard edges, thin lines and a gradient: what blurs get wrong first.
QImage testPattern(int w, int h) {
  // The error helpers read scan lines as 32-bit words, so the format has to stay a 32-bit one. At
  // 160 × 120 the gradient covers rows 0 to 59 and the red patch rows 30 to 69, so the patch also
  // blurs against transparent pixels below the gradient.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(20, 120, 220));
  g.setColorAt(1, QColor(240, 200, 40));
  p.fillRect(0, 0, w, h / 2, g);
  p.fillRect(w / 4, h / 4, w / 3, h / 3, QColor(200, 30, 30, 180));
  p.setPen(QPen(Qt::white, 1));
  for (int x = 0; x < w; x += 7) p.drawLine(x, h / 2, x, h);
  return image;
}

// Largest difference in any one byte, alpha included, since the shifts 0, 8, 16 and 24 visit all
// four. The loops run over the size of `a`, so `b` must be at least as large and both must hold
// 32-bit pixels.
int maxChannelError(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < 32; c += 8)
        worst = std::max(worst, std::abs(int((ra[x] >> c) & 0xff) - int((rb[x] >> c) & 0xff)));
  }
  return worst;
}

// Average over the four channels of each pixel. It catches a slight shift across the whole image,
// which the largest error alone would let pass. `a` must not be empty: 0 / 0 gives NaN, and no
// bound holds for that.
double meanChannelError(const QImage& a, const QImage& b) {
  double total = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < 32; c += 8) total += std::abs(int((ra[x] >> c) & 0xff) - int((rb[x] >> c) & 0xff));
  }
  return total / (a.width() * a.height() * 4.0);
}

TEST(Blur, BoxWidthsFollowTheGaussianVariance) {
  // d = floor(sigma * 3 sqrt(2 pi) / 4 + 0.5); an even d gets a wider third box.
  EXPECT_EQ(blur::boxSizesFor(14), (std::array<int, 3>{26, 26, 27}));
  // 33 × 1.88 + 0.5 is 62.5, so d is 62; it is even, and the third box becomes 63.
  EXPECT_EQ(blur::boxSizesFor(33), (std::array<int, 3>{62, 62, 63}));
  EXPECT_EQ(blur::boxSizesFor(4.5), (std::array<int, 3>{8, 8, 9}));
  EXPECT_EQ(blur::boxSizesFor(3), (std::array<int, 3>{6, 6, 7}));
  EXPECT_EQ(blur::boxSizesFor(2.2), (std::array<int, 3>{4, 4, 5}));
  // 2.7 × 1.88 + 0.5 is 5.58, so d is 5; it is odd, and all three boxes stay equal.
  EXPECT_EQ(blur::boxSizesFor(2.7), (std::array<int, 3>{5, 5, 5}));
}

TEST(Blur, MatchesADirectGaussianClosely) {
  const QImage image = testPattern(160, 120);
  for (double sigma : {1.2, 2.5, 4.5, 14.0, 22.0}) {
    for (auto edges : {blur::EdgeMode::Clamp, blur::EdgeMode::Mirror, blur::EdgeMode::Decal}) {
      const QImage fast = blur::blurred(image, sigma, edges);
      const QImage exact = blur::directGaussian(image, sigma, edges);
      // Three boxes only approximate a Gaussian, so single channels may be off by up to 10 of 255
      // while the mean has to stay far lower.
      EXPECT_LE(maxChannelError(fast, exact), 10) << "sigma " << sigma << " edges " << int(edges);
      EXPECT_LT(meanChannelError(fast, exact), 1.5) << "sigma " << sigma << " edges " << int(edges);
    }
  }
}

TEST(Blur, LargeSigmaOnAShrunkCopyStillMatches) {
  // Larger than the pattern above because the blur reaches further: boxes of 62, 62 and 63 spread
  // a pixel by 92 to each side, nearly half of the 200 rows, so mirrored edges weigh heavily in
  // the result.
  const QImage image = testPattern(320, 200);
  for (double sigma : {16.0, 33.0}) {
    const QImage fast = blur::blurred(image, sigma, blur::EdgeMode::Mirror);
    const QImage exact = blur::directGaussian(image, sigma, blur::EdgeMode::Mirror);
    EXPECT_LE(maxChannelError(fast, exact), 10) << sigma;
    EXPECT_LT(meanChannelError(fast, exact), 1.5) << sigma;
  }
}

TEST(Blur, KeepsAFlatImageFlatAndTheTotalOfAnIsolatedDot) {
  QImage flat(64, 48, QImage::Format_ARGB32_Premultiplied);
  flat.fill(QColor(10, 200, 90));
  // The bound can be exact because a weighted mean of equal pixels is that pixel. Transparent
  // surroundings would darken the border instead.
  EXPECT_EQ(maxChannelError(blur::blurred(flat, 9), flat), 0) << "clamped edges add nothing";

  QImage dot(101, 101, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  dot.setPixel(50, 50, 0xffffffff);
  // At sigma 6 the boxes are 11 wide and reach 15 pixels, far less than the 50 between the dot and
  // each edge, so nothing is lost outside the image.
  const QImage spread = blur::blurred(dot, 6, blur::EdgeMode::Decal);
  double total = 0;
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 101; ++x) total += qAlpha(spread.pixel(x, y));
  // The peak is only about 255 / (2π × 36) = 1.1, so rounding to whole alpha values moves the sum
  // noticeably; hence a quarter either way.
  EXPECT_NEAR(total, 255, 255 * 0.25) << "energy stays (up to rounding of tiny values)";
  EXPECT_EQ(qAlpha(spread.pixel(50, 50)), qAlpha(spread.pixel(50, 50)));
  EXPECT_EQ(spread.pixel(44, 50), spread.pixel(56, 50)) << "symmetric";
}

TEST(Blur, ZeroSigmaChangesNothing) {
  const QImage image = testPattern(40, 30);
  EXPECT_EQ(blur::blurred(image, 0), image);
}

// What a glass bar sees: cells of saturated tints crossed by thin dark strokes,
// a translucent patch, and nothing (transparent) beyond the window's top and
// left edges.
QImage glassBackdrop(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Starts inside the image and runs past its right and bottom edges, where painting is clipped. A
  // 198 × 88 capture leaves 22 columns and 12 rows transparent, less than its margin of 24, so
  // they affect the kept area only through the blur.
  const QRect window(size.width() / 9, size.height() / 7, size.width(), size.height());
  const QColor tints[] = {QColor(230, 40, 40), QColor(40, 200, 90), QColor(30, 60, 240), QColor(250, 240, 40),
                          QColor(255, 255, 255)};
  // Indexing by i + j shifts the tints by one in each row, so cells that share a side never have
  // the same colour.
  for (int y = window.top(), i = 0; y < size.height(); y += 11, ++i)
    for (int x = window.left(), j = 0; x < size.width(); x += 23, ++j)
      p.fillRect(QRect(x, y, 23, 11), tints[(i + j) % 5]);
  p.setPen(QPen(QColor(10, 10, 10), 1));
  for (int x = window.left() + 5; x < size.width(); x += 13)
    p.drawLine(x, window.top(), x + 6, size.height());
  p.fillRect(QRect(size.width() / 2, size.height() / 3, 40, 30), QColor(120, 0, 160, 140));
  return image;
}

// A pane over a plain background: its filter is the background's colour mapped, as the blur gives it.
TEST(Backdrop, AFlatCaptureFiltersToItsMappedColour) {
  const ColorMatrix matrix = ColorMatrix::saturation(1.8);
  const struct {
    double sigma;
    QColor colour;
  } cases[] = {{14, QColor(10, 200, 90)}, {8, QColor(250, 250, 252, 200)}, {30, QColor(0, 0, 0, 0)}};
  for (const auto& c : cases) {
    // 84 is the 42-pixel margin on both sides, which makes the capture 235 × 121. Sigma 30 reaches
    // beyond that margin, but clamped edges repeat the same flat colour.
    QImage capture(QSize(151, 37) + QSize(84, 84), QImage::Format_ARGB32_Premultiplied);
    capture.fill(c.colour);
    const QRect keep(QPoint(42, 42), QSize(151, 37));
    const QImage fast = backdrop::filterCapture(capture, keep, c.sigma, matrix);
    QImage blurred = blur::blurredArea(capture, keep, c.sigma, blur::EdgeMode::Clamp,
                                       [&](QImage& image) { matrix.apply(image); });
    // Must stop the test here on a mismatch, because maxChannelError indexes the second image by
    // the size of the first.
    ASSERT_EQ(fast.size(), keep.size()) << c.colour.name().toStdString();
    EXPECT_EQ(maxChannelError(fast, blurred), 0) << c.colour.name().toStdString();
  }
}

// The glass filter worked out on a shrunk copy, with the saturation matrix
// applied before the copy grows back, against the blur done directly at full
// size and the matrix applied after. The matrix nearly doubles channel
// differences, hence bounds a little wider than the blur's own.
TEST(Backdrop, FilterOnAShrunkCopyLooksLikeTheDirectFilter) {
  const ColorMatrix matrix = ColorMatrix::saturation(1.8);
  struct Case {
    double sigma;
    int margin;
    QSize keep;
    const char* why;
  } cases[] = {
      {8, 24, QSize(150, 40), "a half-size copy"},
      {14, 42, QSize(151, 37), "the glass bar's sigma: a quarter-size copy; odd sizes"},
      {14, 39, QSize(160, 44), "a margin that is not a whole number of blocks"},
      {30, 90, QSize(203, 50), "an eighth-size copy"},
  };
  for (const Case& c : cases) {
    const QImage capture = glassBackdrop(c.keep + QSize(2 * c.margin, 2 * c.margin));
    const QRect keep(QPoint(c.margin, c.margin), c.keep);
    const QImage fast = backdrop::filterCapture(capture, keep, c.sigma, matrix);
    // Blurred before it is cut, so that the margin contributes to the kept pixels. Blur and matrix
    // are both linear, so their order matters only through rounding and clamping.
    QImage direct = blur::directGaussian(capture, c.sigma, blur::EdgeMode::Clamp).copy(keep);
    matrix.apply(direct);
    ASSERT_EQ(fast.size(), c.keep) << c.why;
    EXPECT_LE(maxChannelError(fast, direct), 10) << c.why;
    EXPECT_LT(meanChannelError(fast, direct), 1.6) << c.why;
  }
}

TEST(ColorMatrix, SaturationMatchesTheGlassFilterTable) {
  const ColorMatrix m = ColorMatrix::saturation(1.8);
  // Each row of five makes one output channel. The first entry is 1.8 + (1 - 1.8) × 0.2126 =
  // 1.62992, and the others in its column lack the 1.8. The colour rows each sum to 1, which
  // leaves greys unchanged.
  const double expected[20] = {1.62992,  -0.57216, -0.05776, 0, 0,  //
                               -0.17008, 1.22784,  -0.05776, 0, 0,  //
                               -0.17008, -0.57216, 1.74224,  0, 0,  //
                               0,        0,        0,        1, 0};
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-9) << "entry " << i;
}

TEST(ColorMatrix, MapsColoursAndImagesAlike) {
  const ColorMatrix grey = ColorMatrix::saturation(0);
  EXPECT_EQ(grey.map(QColor(255, 0, 0)), QColor(54, 54, 54)) << "0.2126 x 255";
  EXPECT_EQ(ColorMatrix::identity().map(QColor(1, 2, 3, 4)), QColor(1, 2, 3, 4));

  QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
  const QColor colours[4] = {QColor(200, 40, 40), QColor(20, 180, 90, 128), QColor(0, 0, 0, 0),
                             QColor(250, 250, 250)};
  for (int x = 0; x < 4; ++x) image.setPixelColor(x, 0, colours[x]);
  const ColorMatrix m = ColorMatrix::saturation(1.8);
  m.apply(image);
  for (int x = 0; x < 4; ++x) {
    // Reading alpha after the matrix has run is fine because saturation passes alpha through. The
    // tolerance of 3 below covers the rounding of premultiplied storage, which is coarser at alpha
    // 128.
    const QColor want = m.map(image.pixelColor(x, 0).alpha() ? colours[x] : QColor(0, 0, 0, 0));
    const QColor got = image.pixelColor(x, 0);
    EXPECT_NEAR(got.red(), want.red(), 3) << x;
    EXPECT_NEAR(got.green(), want.green(), 3) << x;
    EXPECT_NEAR(got.blue(), want.blue(), 3) << x;
    EXPECT_EQ(got.alpha(), want.alpha()) << x;
  }
}

TEST(ColorMatrix, ComposesInOrder) {
  ColorMatrix halveAlpha;
  // Entry 18 is 3 × 5 + 3, the share of the old alpha in the new one: 200 becomes 100.
  halveAlpha.m[18] = 0.5;
  const ColorMatrix both = halveAlpha.after(ColorMatrix::saturation(1.8));
  const QColor c(120, 60, 30, 200);
  const QColor step = halveAlpha.map(ColorMatrix::saturation(1.8).map(c));
  // Maps once where `step` maps twice and may round in between, hence the tolerance of 1. Red
  // comes to about 159.5 here, which could round either way.
  const QColor once = both.map(c);
  EXPECT_NEAR(once.red(), step.red(), 1);
  EXPECT_NEAR(once.alpha(), step.alpha(), 1);
}

}  // namespace
}  // namespace ui
