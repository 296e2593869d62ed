/*
 * Draws a stroke as a textured mark: dry media, airbrush or watercolor. drawTextured picks one of
 * three painters, and each works out bounds with room for its blurs, builds the mark on off-screen
 * Layers and lays the result on the canvas in a single source-over step. The detour is needed
 * because modes such as Source and DestinationOut would otherwise eat into what the canvas already
 * holds. Layers share the canvas's transform, so shapes are given in page units and only blur
 * sigmas are converted to pixels. The grain tile is the one thing kept between strokes; without it
 * the grain steps are skipped and the stroke is still drawn.
 */
#include "ink/ink_brush.h"

#include <QtCore/QStringList>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ink/ink_lanes.h"
#include "ink/ink_outline.h"

namespace {

constexpr int kGrainSize = 256;
// The page width at which a grain pixel at scale 1 covers one page unit. fillGrain divides by it,
// so the grain grows with the page and looks the same at any size.
constexpr double kReferenceWidth = 794;
constexpr int kToneLevels = 40;

// A plain bool that grain() reads on whichever thread draws, so it must not change while strokes
// are being drawn.
bool grainUnavailable = false;

// Eases 0..1 with no slope at either end, so that interpolated cells meet without a crease.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Sums per-pixel noise and three octaves of smoothed lattice noise, then stretches the sum into an
// alpha mask. The noise comes from hash() with fixed seeds, not from a random source, so repeated
// builds agree. Gives nothing when the noise is flat or the image can't be allocated.
std::optional<QImage> buildGrain() {
  constexpr int n2 = kGrainSize * kGrainSize;
  std::vector<float> v(n2);
  for (int j = 0; j < n2; ++j) v[j] = float(0.3 * ink_brush::hash(j, 977));
  struct Octave {
    double cell;
    double amplitude;
    int seed;
  };
  for (const Octave& o : {Octave{7, 0.14, 1}, Octave{3, 0.3, 2}, Octave{2, 0.28, 3}}) {
    // The cell is adjusted so that a whole number of them spans the tile: 256 / 7 rounds to 37
    // cells of about 6.92 pixels. Otherwise the repeated tile would show seams.
    const int n = int(std::lround(kGrainSize / o.cell));
    const double f = double(kGrainSize) / n;
    std::vector<float> lattice(size_t(n) * n);
    for (int i = 0; i < n * n; ++i)
      lattice[i] = float(ink_brush::hash(i + 7919.0 * o.seed, 104729.0 * o.seed));
    // Indices wrap, so the last cell blends into the first and the tile's opposite edges match.
    const auto at = [&](int gy, int gx) { return double(lattice[size_t(n) * (gy % n) + (gx % n)]); };
    for (int y = 0; y < kGrainSize; ++y) {
      const int gy = int(std::floor(y / f));
      const double ty = smooth(y / f - gy);
      for (int x = 0; x < kGrainSize; ++x) {
        const int gx = int(std::floor(x / f));
        const double tx = smooth(x / f - gx);
        const double q00 = at(gy, gx), q01 = at(gy, gx + 1), q10 = at(gy + 1, gx), q11 = at(gy + 1, gx + 1);
        const double top = q00 + (q01 - q00) * tx;
        const double bottom = q10 + (q11 - q10) * tx;
        v[size_t(kGrainSize) * y + x] += float(o.amplitude * (top + (bottom - top) * ty));
      }
    }
  }
  std::vector<float> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  // The limits are ranks in the sorted noise, not fixed values: about 45% of the pixels end up
  // fully clear and about 10% fully opaque, whatever the octaves add up to.
  const double lo = sorted[size_t(n2 * 0.45)];
  const double hi = sorted[size_t(n2 * 0.9)];
  // Equal limits would divide by zero below.
  if (!(hi > lo)) return std::nullopt;

  QImage image(kGrainSize, kGrainSize, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < kGrainSize; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kGrainSize; ++x) {
      const double e = (v[size_t(kGrainSize) * y + x] - lo) / (hi - lo);
      const double level = e <= 0 ? 0 : e >= 1 ? 1 : smooth(e);
      // Sixteen alpha steps: a level of 0.5 gives 7.5, rounded to 8, which is alpha 136.
      const int k = int(std::lround(15 * level));
      line[x] = qPremultiply(qRgba(0, 0, 0, int(std::lround(255.0 * k / 15))));
    }
  }
  return image;
}

// Gaussian blur of a premultiplied image, sigma in its pixels; pixels beyond
// the edges count as transparent.
void blur(QImage& image, double sigma) {
  // A sigma of zero would divide by zero in the kernel.
  if (sigma <= 0 || image.isNull()) return;
  // Three sigmas hold nearly all of the bell's weight. A sigma of 1.2 gives radius 4 and a kernel
  // of 9.
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> kernel(2 * radius + 1);
  float total = 0;
  for (int k = -radius; k <= radius; ++k)
    total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  // The weights must sum to 1, or the blur would lighten or darken solid areas.
  for (float& w : kernel) w /= total;
  const int width = image.width(), height = image.height();
  // Floats are kept through both passes, so rounding to bytes happens once, at the end.
  std::vector<float> rows(size_t(width) * height * 4), out(rows.size());
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      float* p = &rows[(size_t(y) * width + x) * 4];
      p[0] = qAlpha(line[x]), p[1] = qRed(line[x]), p[2] = qGreen(line[x]), p[3] = qBlue(line[x]);
    }
  }
  // A Gaussian can be split into a pass across and a pass down: at radius 4 that is 18 samples a
  // pixel instead of 81. The second pass writes back into rows, which is where the result is read
  // from.
  const auto pass = [&](const std::vector<float>& from, std::vector<float>& to, bool across) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float sum[4] = {0, 0, 0, 0};
        for (int k = -radius; k <= radius; ++k) {
          const int sx = across ? x + k : x, sy = across ? y : y + k;
          // The weight of skipped samples isn't made up for, so a shape touching the edge fades
          // there. This is why the painters grow their bounds before making a layer.
          if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
          const float* p = &from[(size_t(sy) * width + sx) * 4];
          const float w = kernel[k + radius];
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
        }
        std::copy(sum, sum + 4, &to[(size_t(y) * width + x) * 4]);
      }
  };
  pass(rows, out, true);
  pass(out, rows, false);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const float* p = &rows[(size_t(y) * width + x) * 4];
      const auto channel = [](float c) { return std::clamp(int(std::lround(c)), 0, 255); };
      const int a = channel(p[0]);
      // The values are premultiplied already and qRgba only packs them; a colour above its alpha
      // would be an invalid pixel in this format.
      line[x] = qRgba(std::min(channel(p[1]), a), std::min(channel(p[2]), a), std::min(channel(p[3]), a), a);
    }
  }
}

// A transparent image over some bounds of the canvas, in the canvas's device
// pixels, that strokes are drawn on with the canvas's transform and that is
// then laid on the canvas (or on another layer of the same bounds).
class Layer {
 public:
  Layer(QPainter& canvas, const QRectF& bounds) {
    const QTransform toCanvas = canvas.worldTransform();
    const QPaintDevice* device = canvas.device();
    ratio_ = device ? device->devicePixelRatioF() : 1.0;
    // Rounded outwards, so partly covered pixels at the border are kept.
    QRect area = toCanvas.mapRect(bounds).toAlignedRect();
    // In a band of a page, the layer keeps to the page: its blur and grain then come out as over the
    // page, and laying it down keeps to the band.
    if (const std::optional<QRect>& page = ink_lanes::bandPage())
      area &= *page;
    else if (device)
      area &=
          QRect(0, 0, int(std::ceil(device->width() / ratio_)), int(std::ceil(device->height() / ratio_)));
    area_ = area;
    // Moves the area's corner to the layer's origin, so the same page coordinates land on the
    // matching spot of the layer.
    toLayer_ = toCanvas * QTransform::fromTranslate(-area.left(), -area.top());
    // The determinant scales areas, so its root scales lengths: a transform of 2 on a device of
    // ratio 1.5 gives 3 layer pixels per page unit.
    scale_ = std::sqrt(std::abs(toCanvas.determinant())) * ratio_;
    // A stroke wholly outside the device or page leaves a null image, which the painters test for
    // before drawing.
    if (area.isEmpty()) return;
    image_ = QImage((QSizeF(area.size()) * ratio_).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull()) return;
    image_.setDevicePixelRatio(ratio_);
    // A new QImage holds undefined pixels until filled.
    image_.fill(Qt::transparent);
  }

  bool isNull() const { return image_.isNull(); }
  // An empty layer over the same bounds.
  Layer sibling() const {
    // The copy brings the area, transform and scales; its image is then replaced, so the
    // original's pixels aren't touched.
    Layer twin = *this;
    twin.image_ = QImage(image_.size(), image_.format());
    twin.image_.setDevicePixelRatio(ratio_);
    twin.image_.fill(Qt::transparent);
    return twin;
  }
  QImage& image() { return image_; }
  // Device pixels per pixel of the page.
  double scale() const { return scale_; }

  // A painter on the layer, in the canvas's coordinates.
  void paint(const std::function<void(QPainter&)>& draw) {
    // The painter ends when this returns, so blur() and strengthen() can then work on the pixels
    // directly. Each call also starts afresh in source-over mode.
    QPainter onLayer(&image_);
    onLayer.setRenderHint(QPainter::Antialiasing);
    onLayer.setRenderHint(QPainter::SmoothPixmapTransform);
    onLayer.setTransform(toLayer_);
    draw(onLayer);
  }
  // Lays another layer of the same bounds on this one.
  void put(const Layer& other, QPainter::CompositionMode mode) {
    QPainter onLayer(&image_);
    onLayer.setCompositionMode(mode);
    onLayer.drawImage(QPointF(0, 0), other.image_);
  }
  // Sigma comes in page units and is converted here, so the softness keeps its proportion to the
  // stroke at any zoom.
  void blur(double sigma) { ::blur(image_, sigma * scale_); }
  // Every pixel black at its alpha times factor.
  void strengthen(double factor) {
    // Colour is dropped, so this suits masks only. With a factor of 2.2, alpha 100 becomes 220,
    // and 116 or more becomes 255.
    for (int y = 0; y < image_.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int x = 0; x < image_.width(); ++x)
        line[x] = qRgba(0, 0, 0, std::min(255, int(std::lround(qAlpha(line[x]) * factor))));
    }
  }
  void layOn(QPainter& canvas) const {
    if (image_.isNull()) return;
    canvas.save();
    // The area is in device coordinates already; the canvas's transform would be applied a second
    // time.
    canvas.setWorldTransform(QTransform());
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.drawImage(QPointF(area_.topLeft()), image_);
    canvas.restore();
  }

 private:
  QImage image_;
  QRect area_;
  QTransform toLayer_;
  double ratio_ = 1;
  double scale_ = 1;
};

// Strokes a line; one without length (its points all in one place) as the
// round dot its caps make.
void strokeLine(QPainter& p, const QPainterPath& path, const QPen& pen) {
  const QRectF extent = path.boundingRect();
  if (path.elementCount() > 0 && extent.width() < 1e-9 && extent.height() < 1e-9) {
    const QPointF at = path.elementAt(0);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.brush());
    p.drawEllipse(at, pen.widthF() / 2, pen.widthF() / 2);
    p.setBrush(Qt::NoBrush);
    return;
  }
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The stroke's outline for masking: its pressure ribbon, or else its centre
// line stroked at the stroke's width.
struct Silhouette {
  QPainterPath path;
  bool filled = false;
  double width = 0;

  Silhouette(const InkStroke& stroke, double pageWidth, const ink_outline::WidthFactor& fw = {})
      : width(stroke.width * pageWidth) {
    if (auto ribbon = ink_outline::ribbon(stroke, pageWidth, fw)) {
      path.addPolygon(*ribbon);
      path.closeSubpath();
      // A ribbon that crosses itself would get holes under the default odd-even rule.
      path.setFillRule(Qt::WindingFill);
      filled = true;
    } else {
      path = ink_outline::smoothThrough(stroke.pts, pageWidth);
    }
  }

  QRectF bounds() const {
    // The ribbon already includes the stroke's width, while a centre line is widened by half a pen
    // on each side.
    const double grow = filled ? 0 : width / 2;
    return path.boundingRect().adjusted(-grow, -grow, grow, grow);
  }

  void draw(QPainter& canvas, const QColor& color, QPainter::CompositionMode mode) const {
    canvas.setCompositionMode(mode);
    if (filled) {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(color);
      canvas.drawPath(path);
    } else {
      strokeLine(canvas, path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
  }

  // The silhouette blurred by sigma, laid on the layer with the mode.
  void drawBlurred(Layer& layer, const QColor& color, double sigma, QPainter::CompositionMode mode) const {
    // Blurred on a layer of its own, since the blur takes in the whole image and would soften what
    // the target already holds.
    Layer soft = layer.sibling();
    soft.paint([&](QPainter& p) { draw(p, color, QPainter::CompositionMode_SourceOver); });
    soft.blur(sigma);
    layer.put(soft, mode);
  }
};

// Fills the bounds with the grain, scaled so that one grain pixel covers
// scale pixels of the reference page, at strength, with the mode.
void fillGrain(QPainter& p, const QRectF& bounds, double pageWidth, double scale, double strength,
               QPainter::CompositionMode mode) {
  const std::optional<QImage>& grain = ink_brush::grain();
  if (!grain) return;
  QBrush brush(*grain);
  // On a page 1588 wide, at scale 0.6, a grain pixel covers 1.2 page units. The pattern starts at
  // the page's origin and not at the stroke's, so overlapping strokes meet the same grain.
  const double factor = pageWidth / kReferenceWidth * scale;
  brush.setTransform(QTransform::fromScale(factor, factor));
  p.save();
  p.setCompositionMode(mode);
  p.setOpacity(strength);
  p.fillRect(bounds, brush);
  p.restore();
}

// A grainy band along the inside of the silhouette's edge, cut out of the
// layer.
void erodeEdges(Layer& layer, const Silhouette& silhouette, const QRectF& bounds, double pageWidth,
                double scale, double sigma) {
  // Without grain the band below would stay solid and cut the whole edge away, so the step is
  // skipped.
  if (!ink_brush::grain()) return;
  Layer band = layer.sibling();
  band.paint([&](QPainter& p) { silhouette.draw(p, Qt::black, QPainter::CompositionMode_SourceOver); });
  // Taking the blurred shape out of the sharp one leaves little deep inside and about half the
  // alpha at the edge: a strip that fades inwards.
  silhouette.drawBlurred(band, Qt::black, sigma, QPainter::CompositionMode_DestinationOut);
  band.paint([&](QPainter& p) {
    fillGrain(p, bounds, pageWidth, scale, 1, QPainter::CompositionMode_DestinationIn);
  });
  // Brings the strip's half alpha at the edge up to full: 0.5 times 2.2 is over 1.
  band.strengthen(2.2);
  layer.put(band, QPainter::CompositionMode_DestinationOut);
}

double brushSmoothedPressure(const QList<double>& pr, qsizetype i) {
  const qsizetype last = pr.size() - 1;
  return (pr[std::max<qsizetype>(i - 1, 0)] + 2 * pr[i] + pr[std::min(i + 1, last)]) / 4;
}

// The tone along the centre line, in runs of equal level, each replacing
// what lies under it.
void paintTone(QPainter& p, const InkStroke& stroke, const std::function<double(double)>& tone,
               double pageWidth, double lineWidth, double threshold) {
  // Neighbouring runs share a point and overlap with their round caps; blended over each other,
  // translucent runs would show a dark spot at each join.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setBrush(Qt::NoBrush);
  const auto penAt = [&](double alpha) {
    QColor color = stroke.color;
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  };
  const QList<QPointF>& pts = stroke.pts;
  const qsizetype n = pts.size();
  // Without one pressure per point, the whole line gets the tone of full pressure.
  if (!stroke.pressures || stroke.pressures->size() != n) {
    strokeLine(p, ink_outline::smoothThrough(pts, pageWidth), penAt(tone(1)));
    return;
  }
  const auto level = [&](qsizetype i) {
    return int(std::lround(
        kToneLevels * tone(ink_brush::pressureOf(brushSmoothedPressure(*stroke.pressures, i), threshold))));
  };
  qsizetype e = 0;
  int q = level(0);
  // Goes one past the end, where -1 matches no level and so flushes the last run. Levels 20, 20,
  // 25, 25 draw points 0 to 2 at level 20, then points 2 to 3 at 25.
  for (qsizetype i = 1; i <= n; ++i) {
    const int r = i < n ? level(i) : -1;
    if (r == q) continue;
    QPainterPath run(pts[e] * pageWidth);
    for (qsizetype k = e + 1; k <= std::min(i, n - 1); ++k) run.lineTo(pts[k] * pageWidth);
    // A run holding only the last point has no line to stroke; this tiny step gives its caps
    // something to sit on.
    if (e == n - 1) run.lineTo(pts[e] * pageWidth + QPointF(0.01, 0));
    strokeLine(p, run, penAt(double(q) / kToneLevels));
    e = i;
    q = r;
  }
}

// Erosion is the edge blur as a share of the stroke's width, threshold the pressure up to which
// the tone stays lightest, depth the share of width lost at no pressure, and floor the share of
// opacity kept there. Pencil at no pressure thus has 0.7 of its width and 0.38 of its opacity.
struct DryMedium {
  double erosion, grainScale, threshold, depth, floor, grainStrength;
};

DryMedium dryMedium(const QString& brush) {
  if (brush == u"pencil") return {0.18, 0.6, 0.5, 0.3, 0.38, 0.5};
  if (brush == u"charcoal") return {0.16, 1.1, 0.45, 0.75, 0.45, 0.8};
  if (brush == u"crayon") return {0.14, 0.85, 0.7, 1, 0.85, 0.7};
  return {0.18, 0.85, 0.35, 0.5, 0.2, 0.62};
}

void drawDry(QPainter& canvas, const InkStroke& stroke, const QString& brush, double pageWidth) {
  const DryMedium m = dryMedium(brush);
  const double g = stroke.width * pageWidth;
  const double opacity = std::clamp(stroke.opacity, 0.0, 1.0);
  const Silhouette silhouette(stroke, pageWidth, [depth = m.depth](double p) { return 1 - depth * (1 - p); });
  // The margin must hold three sigmas of the widest blur, the charcoal halo: at a width of 10 that
  // is 10.5, within the 13 given.
  const QRectF bounds = silhouette.bounds().adjusted(-(3 + g), -(3 + g), 3 + g, 3 + g);
  Layer layer(canvas, bounds);
  if (layer.isNull()) return;
  layer.paint([&](QPainter& p) {
    // Drawn 2 units wider than the stroke, so the trim below, and not the pen, decides the edge.
    paintTone(
        p, stroke,
        [&](double pressure) { return opacity * (m.floor + (1 - m.floor) * std::pow(pressure, 0.8)); },
        pageWidth, 2 + g, m.threshold);
    // Keeps the tone only inside the pressure-shaped outline. The halo has to come later, or this
    // would cut it off.
    silhouette.draw(p, Qt::black, QPainter::CompositionMode_DestinationIn);
  });
  erodeEdges(layer, silhouette, bounds, pageWidth, m.grainScale, m.erosion * g + 0.35);
  if (brush == u"charcoal") {
    QColor halo = stroke.color;
    halo.setAlphaF(float(opacity * 0.18));
    // Goes beneath the tone, so it shows around the outline and through the eroded edge.
    silhouette.drawBlurred(layer, halo, 0.3 * g + 0.5, QPainter::CompositionMode_DestinationOver);
  }
  layer.paint([&](QPainter& p) {
    // Grain comes after the halo, so that it bites into the halo as well.
    fillGrain(p, bounds, pageWidth, m.grainScale, m.grainStrength, QPainter::CompositionMode_DestinationOut);
    if (brush == u"pencil" || brush == u"graphite")
      fillGrain(p, bounds, pageWidth, 0.45 * m.grainScale, 0.28, QPainter::CompositionMode_DestinationOut);
  });
  layer.layOn(canvas);
}

void drawAirbrush(QPainter& canvas, const InkStroke& stroke, double pageWidth) {
  const double g = stroke.width * pageWidth;
  const double sigma = 0.2 * g + 0.4;
  const double opacity = std::clamp(stroke.opacity, 0.0, 1.0);
  // Room for the line and three sigmas of blur: a width of 20 has sigma 4.4 and grows by 25.2.
  const double grow = 0.5 * g + 3 * sigma + 2;
  const QRectF bounds =
      ink_outline::smoothThrough(stroke.pts, pageWidth).boundingRect().adjusted(-grow, -grow, grow, grow);
  Layer layer(canvas, bounds);
  if (layer.isNull()) return;
  Layer spray = layer.sibling();
  spray.paint([&](QPainter& p) {
    paintTone(
        p, stroke, [&](double pressure) { return opacity * (0.3 + 0.7 * pressure); }, pageWidth, 0.55 * g,
        0.6);
  });
  // Blurred before the grain is cut, which would otherwise be smeared; the blur also hides the
  // steps between tone runs.
  spray.blur(sigma);
  layer.put(spray, QPainter::CompositionMode_SourceOver);
  layer.paint([&](QPainter& p) {
    fillGrain(p, bounds, pageWidth, 0.4, 0.45, QPainter::CompositionMode_DestinationOut);
  });
  layer.layOn(canvas);
}

void drawWatercolor(QPainter& canvas, const InkStroke& stroke, double pageWidth) {
  const double g = stroke.width * pageWidth;
  const double opacity = std::clamp(stroke.opacity, 0.0, 1.0);
  const Silhouette silhouette(stroke, pageWidth);
  const double grow = 0.3 * g + 4;
  const QRectF bounds = silhouette.bounds().adjusted(-grow, -grow, grow, grow);
  Layer layer(canvas, bounds);
  if (layer.isNull()) return;
  QColor body = stroke.color;
  body.setAlphaF(float(0.55 * opacity));
  silhouette.drawBlurred(layer, body, 0.015 * g + 0.4, QPainter::CompositionMode_SourceOver);
  Layer rim = layer.sibling();
  QColor edge = stroke.color;
  // The rim is stronger than the body: opacity 0.3 gives it 0.66 against 0.165, and from about
  // 0.455 up it is opaque.
  edge.setAlphaF(float(std::min(2.2 * opacity, 1.0)));
  rim.paint([&](QPainter& p) { silhouette.draw(p, edge, QPainter::CompositionMode_SourceOver); });
  // Leaves the colour mostly along the inside of the edge, like pigment gathered at a wet border.
  silhouette.drawBlurred(rim, edge, 0.05 * g + 0.5, QPainter::CompositionMode_DestinationOut);
  layer.put(rim, QPainter::CompositionMode_SourceOver);
  erodeEdges(layer, silhouette, bounds, pageWidth, 1.4, 0.04 * g + 0.4);
  layer.paint([&](QPainter& p) {
    fillGrain(p, bounds, pageWidth, 1.4, 0.3, QPainter::CompositionMode_DestinationOut);
    // The same grain at five times the size, for broad uneven patches over the fine texture.
    fillGrain(p, bounds, pageWidth, 7, 0.45, QPainter::CompositionMode_DestinationOut);
  });
  layer.layOn(canvas);
}

}  // namespace

namespace ink_brush {

// The fraction of a large multiple of a sine: it looks random, but equal inputs give equal values.
double hash(double a, double b) {
  const double x = std::sin(a * 12.9898 + b * 78.233) * 43758.5453;
  return x - std::floor(x);
}

double pressureOf(double pressure, double threshold) {
  return std::clamp((pressure - threshold) / (1 - threshold), 0.0, 1.0);
}

// Both results are static, so the reference stays valid after the call. A failed build is kept too
// and not tried again.
const std::optional<QImage>& grain() {
  static const std::optional<QImage> none;
  if (grainUnavailable) return none;
  static const std::optional<QImage> built = buildGrain();  // built once, whichever thread comes first
  return built;
}

// Only hides the tile: one already built is returned again once this is set back to false.
void setGrainUnavailable(bool unavailable) { grainUnavailable = unavailable; }

void drawTextured(QPainter& canvas, const InkStroke& stroke, const QString& brush, double pageWidth) {
  // The painters count on this: paintTone reads the first point and its pressure without a check.
  if (stroke.pts.size() < 2) return;
  // A name not listed here, other than the two tested below, is drawn as graphite.
  static const QStringList dry{QStringLiteral("pencil"), QStringLiteral("charcoal"),
                               QStringLiteral("crayon")};
  if (brush == u"watercolor")
    drawWatercolor(canvas, stroke, pageWidth);
  else if (brush == u"airbrush")
    drawAirbrush(canvas, stroke, pageWidth);
  else
    drawDry(canvas, stroke, dry.contains(brush) ? brush : QStringLiteral("graphite"), pageWidth);
}

}  // namespace ink_brush
