#include "ink/ink_paint.h"

#include <QtCore/QLineF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/clock.h"
#include "ink/ink_bounds.h"
#include "ink/ink_brush.h"
#include "ink/ink_lanes.h"
#include "ink/ink_outline.h"
#include "ink/ink_raster.h"
#include "ink/ink_stroke_cache.h"

namespace {

// The smallest dot or ribbon width drawn, in pixels.
constexpr double kMinDot = 0.35;
// Ribbon points closer than 0.15 px to the last kept one are dropped.
constexpr double kRibbonMinStepSquared = 0.0225;
// How far a cap's control point reaches past the cap's end, in half widths.
constexpr double kCapBulge = 0.55;
// The chisel nib is held at 45 degrees.
constexpr QPointF kNibDirection(0.7071067811865476, -0.7071067811865476);

enum class Mode { normal, under, mask };

// The settings a stroke is drawn with, before any shape-specific change.
struct BasePaint {
  QColor color;
  double width;
  QPainter::CompositionMode blend;

  QPen pen() const {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
  }
};

BasePaint basePaint(const InkStroke& stroke, double pageWidth, Mode mode) {
  BasePaint paint;
  paint.color = mode == Mode::mask ? QColor(Qt::black) : stroke.color;
  paint.color.setAlphaF(float(std::clamp(stroke.opacity, 0.0, 1.0)));
  paint.width = stroke.width * pageWidth;
  paint.blend = mode == Mode::mask                            ? QPainter::CompositionMode_DestinationOut
                : mode == Mode::under && stroke.translucent() ? QPainter::CompositionMode_DestinationOver
                                                              : QPainter::CompositionMode_SourceOver;
  return paint;
}

QPointF midpoint(QPointF a, QPointF b) { return (a + b) / 2; }

double lengthOf(QPointF v) { return std::sqrt(QPointF::dotProduct(v, v)); }

// The centre line: quadratic curves through the midpoints, the points as
// their controls, and a straight last piece.
QPainterPath smoothThrough(const QList<QPointF>& points, double pageWidth) {
  QPainterPath path;
  const qsizetype n = points.size();
  if (n == 0) return path;
  path.moveTo(points[0] * pageWidth);
  for (qsizetype i = 1; i + 1 < n; ++i)
    path.quadTo(points[i] * pageWidth, midpoint(points[i], points[i + 1]) * pageWidth);
  path.lineTo(points[n - 1] * pageWidth);
  return path;
}

// The pressures one point sees: its own twice and each neighbour's once.
double smoothedPressure(const QList<double>& pressures, qsizetype i) {
  const qsizetype last = pressures.size() - 1;
  return (pressures[std::max<qsizetype>(i - 1, 0)] + 2 * pressures[i] + pressures[std::min(i + 1, last)]) / 4;
}

// The painter's pen, brush and blend mode are set only when they change:
// setting them anew for each of a page's strokes costs more than small
// strokes take to fill.
void useFill(QPainter& canvas, const QColor& color) {
  if (canvas.pen().style() != Qt::NoPen) canvas.setPen(Qt::NoPen);
  const QBrush& brush = canvas.brush();
  if (brush.style() != Qt::SolidPattern || brush.color() != color || !brush.transform().isIdentity())
    canvas.setBrush(color);
}

void usePen(QPainter& canvas, const QPen& pen) {
  if (canvas.pen() != pen) canvas.setPen(pen);
  if (canvas.brush().style() != Qt::NoBrush) canvas.setBrush(Qt::NoBrush);
}

void useBlend(QPainter& canvas, QPainter::CompositionMode blend) {
  if (canvas.compositionMode() != blend) canvas.setCompositionMode(blend);
}

void fillDot(QPainter& canvas, QPointF centre, double diameter, const BasePaint& paint) {
  useFill(canvas, paint.color);
  const double radius = std::max(diameter, kMinDot) / 2;
  canvas.drawEllipse(centre, radius, radius);
}

using Outline = std::vector<QPointF>;

// Scratch space of the ribbon builder, kept between strokes so that a page
// of thousands of strokes allocates nothing per stroke.
struct RibbonScratch {
  std::vector<QPointF> kept, left, right;
  std::vector<double> radii;
  std::vector<QPointF> room;  // the outline is written here
  std::span<const QPointF> outline;

  void reserve(qsizetype n) {
    if (qsizetype(kept.size()) < n) {
      for (auto* v : {&kept, &left, &right}) v->resize(size_t(n));
      radii.resize(size_t(n));
    }
    // Small writing flattens to three or four outline points per point.
    const size_t points = size_t(8 * n + 64);
    if (room.size() < points) room.resize(points);
  }
};

RibbonScratch& ribbonScratch() {
  thread_local RibbonScratch scratch;
  return scratch;
}

// 1 / n for the piece counts of a curve, as divided.
constexpr auto kPieceSteps = [] {
  std::array<double, 33> steps{};
  for (int n = 1; n <= 32; ++n) steps[size_t(n)] = 1.0 / n;
  return steps;
}();

// Writes an outline through a pointer, its last point kept at hand rather
// than read back from what was just written, and the room grown when a
// curve of the most pieces might not fit.
struct OutlineWriter {
  explicit OutlineWriter(std::vector<QPointF>& room)
      : room(room), out(room.data()), limit(room.data() + room.size()) {}

  std::vector<QPointF>& room;
  QPointF* out;
  QPointF* limit;
  QPointF last;

  std::span<const QPointF> written() const { return {room.data(), size_t(out - room.data())}; }

  // Room for a curve of 32 pieces and the spare point it may write.
  void makeRoom() {
    if (limit - out >= 34) [[likely]]
      return;
    const size_t at = size_t(out - room.data());
    room.resize(std::max(2 * room.size(), at + 64));
    out = room.data() + at;
    limit = room.data() + room.size();
  }

  void line(QPointF p) {
    makeRoom();
    *out++ = p;
    last = p;
  }

  // A quadratic curve from the last point, as straight pieces that stay
  // within a quarter pixel of it. Painting the outline as one polygon spares
  // the painter flattening thousands of tiny curves per page.
  [[gnu::always_inline]] void quad(QPointF control, QPointF end) {
    makeRoom();
#if defined(__SSE2__)
    // Both coordinates at once, each to the value the QPointF sums give.
    const auto load = [](const QPointF& p) { return _mm_loadu_pd(reinterpret_cast<const double*>(&p)); };
    const __m128d start = load(last), through = load(control), to = load(end);
    const __m128d bendVector = _mm_add_pd(_mm_sub_pd(start, _mm_mul_pd(_mm_set1_pd(2), through)), to);
    const __m128d squares = _mm_mul_pd(bendVector, bendVector);
    const double bend = _mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
#else
    const QPointF start = last;
    const QPointF bendVector = start - 2 * control + end;
    const double bend = QPointF::dotProduct(bendVector, bendVector);
#endif
    // The fewest pieces n with n^4 at least the bend (one for bends under a
    // pixel), at most 32. A page's small curves need one or two: those are
    // counted without branches, which would go either way along an outline.
    int pieces = 1 + int(bend > 1) + int(bend > 16) + int(bend > 81) + int(bend > 256);
    if (bend > 625) [[unlikely]] {
      pieces = 5;
      while (pieces < 32 && double(pieces * pieces) * double(pieces * pieces) < bend) ++pieces;
    }
    const double step = kPieceSteps[size_t(pieces)];
    const auto at = [&](int i) {
      const double t = i * step;
      const double u = 1 - t;
#if defined(__SSE2__)
      QPointF p;
      const __m128d sum = _mm_add_pd(
          _mm_add_pd(_mm_mul_pd(_mm_set1_pd(u * u), start), _mm_mul_pd(_mm_set1_pd(2 * u * t), through)),
          _mm_mul_pd(_mm_set1_pd(t * t), to));
      _mm_storeu_pd(reinterpret_cast<double*>(&p), sum);
      return p;
#else
      return u * u * start + 2 * u * t * control + t * t * end;
#endif
    };
    // The second point is written whether or not there is one: there is
    // room for it, and the next piece or point overwrites it.
    out[0] = at(1);
    out[1] = at(2);
    for (int i = 3; i <= pieces; ++i) out[i - 1] = at(i);
    out += pieces;
    // The last piece ends at t = 1, where u = 0: at end itself.
    last = end;
  }

  // Quadratic curves through the midpoints of edge points, as the centre
  // line.
  template <typename Edge>
  void edge(const Edge& point, qsizetype k) {
    for (qsizetype j = 1; j + 1 < k; ++j) quad(point(j), midpoint(point(j), point(j + 1)));
    line(point(k - 1));
  }
};

// The outline of a pressure stroke: both edges at each point's half width,
// joined by round caps; false when fewer than two points stand apart. The
// outline is built in scratch.
bool ribbonPath(const InkStroke& stroke, double pageWidth, RibbonScratch& scratch,
                const ink_outline::WidthFactor& fw = {}) {
  const double base = stroke.width * pageWidth;
  const QList<double>& pressures = *stroke.pressures;
  const QPointF* points = stroke.pts.constData();
  const qsizetype n = stroke.pts.size();
  scratch.reserve(n);
  QPointF* kept = scratch.kept.data();
  double* radii = scratch.radii.data();
  qsizetype k = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF p = points[i] * pageWidth;
    if (k > 0) {
      const QPointF step = p - kept[k - 1];
      if (QPointF::dotProduct(step, step) < kRibbonMinStepSquared) continue;
    }
    kept[k] = p;
    const double s = smoothedPressure(pressures, i);
    radii[k] = std::max(base * (fw ? fw(s) : s), kMinDot) / 2;
    ++k;
  }
  if (k < 2) return false;

  QPointF* left = scratch.left.data();
  QPointF* right = scratch.right.data();
  QPointF tangent(1, 0);
  const auto edgePoints = [&](qsizetype i, QPointF d) {
    const double length = lengthOf(d);
    if (length >= 1e-6) tangent = d / length;
    const QPointF normal(-tangent.y(), tangent.x());
    left[i] = kept[i] + radii[i] * normal;
    right[i] = kept[i] - radii[i] * normal;
  };
  edgePoints(0, kept[1] - kept[0]);
  for (qsizetype i = 1; i + 1 < k; ++i) edgePoints(i, kept[i + 1] - kept[i - 1]);
  edgePoints(k - 1, kept[k - 1] - kept[k - 2]);

  OutlineWriter out(scratch.room);
  out.line(left[0]);
  out.edge([&](qsizetype j) { return left[j]; }, k);

  const QPointF endStep = kept[k - 1] - kept[k - 2];
  const QPointF end = lengthOf(endStep) >= 1e-6 ? endStep / lengthOf(endStep) : tangent;
  const QPointF tip = kept[k - 1] + radii[k - 1] * end;
  out.quad(tip + kCapBulge * (left[k - 1] - kept[k - 1]), tip);
  out.quad(tip + kCapBulge * (right[k - 1] - kept[k - 1]), right[k - 1]);

  out.line(right[k - 1]);
  out.edge([&](qsizetype j) { return right[k - 1 - j]; }, k);

  const QPointF startStep = kept[1] - kept[0];
  const QPointF start = lengthOf(startStep) >= 1e-6 ? startStep / lengthOf(startStep) : QPointF(1, 0);
  const QPointF tail = kept[0] - radii[0] * start;
  out.quad(tail + kCapBulge * (right[0] - kept[0]), tail);
  out.quad(tail + kCapBulge * (left[0] - kept[0]), left[0]);
  scratch.outline = out.written();
  return true;
}

// Pixels kept of ribbons, in bytes, at most kKeptPixelsBudget in all, counted by every thread that paints.
constexpr size_t kKeptPixelsBudget = size_t(48) << 20;
std::atomic<size_t> keptPixelBytes = 0;

// A ribbon's coverage as the filler last laid it down, counted against the
// budget for as long as it is kept.
struct KeptPixels {
  ink_raster::Coverage coverage;

  explicit KeptPixels(ink_raster::Coverage made) : coverage(std::move(made)) {
    keptPixelBytes += coverage.alpha.capacity();
  }
  ~KeptPixels() { keptPixelBytes -= coverage.alpha.capacity(); }
  KeptPixels(const KeptPixels&) = delete;
  KeptPixels& operator=(const KeptPixels&) = delete;
};

// Committed strokes keep what painting them cost most, so that repainting a
// page (after an erase, a move, a scroll back) does not build it again: the
// ribbon's pixels where the filler drew it, else its outline. An entry lives
// as long as its stroke, and is rebuilt when the page width or the stroke's
// points, width or pressures change.
struct OutlineEntry {
  ink::StrokeShapeKey key;
  double width = 0;
  double pageWidth = 0;
  qsizetype pressureCount = 0;
  bool ribbon = false;  // false: the stroke collapsed to a dot
  Outline outline;      // empty while only the pixels are kept
  std::optional<KeptPixels> pixels;

  bool matches(const InkStroke& stroke, double pageWidth) const {
    return key.matches(stroke) && this->pageWidth == pageWidth && width == stroke.width &&
           pressureCount == stroke.pressures->size();
  }
};

// One per thread: covers are painted on worker threads too. A lane of the band raster brings its own,
// which it keeps from one page to the next whichever thread runs it.
thread_local ink::StrokeCache<OutlineEntry>* laneOutlines = nullptr;

ink::StrokeCache<OutlineEntry>& outlineCache() {
  thread_local ink::StrokeCache<OutlineEntry> cache;
  return laneOutlines ? *laneOutlines : cache;
}

// The fresh entry of a stroke whose ribbon was just built into scratch.
OutlineEntry& storeEntry(const InkStrokePtr& owner, const InkStroke& stroke, double pageWidth, bool ribbon) {
  OutlineEntry& entry = outlineCache().store(owner);
  entry.key = ink::StrokeShapeKey::of(stroke);
  entry.width = stroke.width;
  entry.pageWidth = pageWidth;
  entry.pressureCount = stroke.pressures->size();
  entry.ribbon = ribbon;
  entry.outline.clear();
  entry.pixels.reset();
  return entry;
}

void fillOutline(QPainter& canvas, std::span<const QPointF> outline, const BasePaint& paint,
                 ink_raster::Target* fast) {
  const QPointF* points = outline.data();
  const int count = int(outline.size());
  if (fast && fast->fill(points, count, paint.color, paint.blend)) return;
  useFill(canvas, paint.color);
  canvas.drawPolygon(points, count, Qt::WindingFill);
}

// known, when given, is owner's cache entry as already looked up.
void drawRibbon(QPainter& canvas, const InkStroke& stroke, double pageWidth, const BasePaint& paint,
                ink_raster::Target* fast, const InkStrokePtr* owner, OutlineEntry* const* known) {
  const auto dot = [&] {
    fillDot(canvas, stroke.pts[0] * pageWidth, stroke.width * pageWidth * stroke.pressures->first(), paint);
  };
  RibbonScratch& scratch = ribbonScratch();
  if (!owner) {
    if (ribbonPath(stroke, pageWidth, scratch))
      fillOutline(canvas, scratch.outline, paint, fast);
    else
      dot();
    return;
  }
  OutlineEntry* entry = known ? *known : outlineCache().find(*owner);
  if (entry && !entry->matches(stroke, pageWidth)) entry = nullptr;
  if (entry && entry->pixels && fast && fast->lay(entry->pixels->coverage, paint.color, paint.blend)) return;
  std::span<const QPointF> outline;
  bool built = false;  // outline is the scratch's, not yet kept
  if (entry && !entry->outline.empty()) {
    outline = entry->outline;
  } else if (!entry || entry->ribbon) {
    const bool ribbon = ribbonPath(stroke, pageWidth, scratch);
    if (!entry) entry = &storeEntry(*owner, stroke, pageWidth, ribbon);
    if (ribbon) outline = scratch.outline;
    built = ribbon;
  }
  if (outline.empty()) {
    dot();
    return;
  }
  // Where the filler draws, the pixels are kept; elsewhere the outline.
  if (fast && keptPixelBytes < kKeptPixelsBudget) {
    ink_raster::Coverage coverage;
    if (fast->cover(outline.data(), int(outline.size()), coverage)) {
      entry->pixels.emplace(std::move(coverage));
      if (fast->lay(entry->pixels->coverage, paint.color, paint.blend)) return;
    }
  }
  if (built) entry->outline.assign(outline.begin(), outline.end());
  fillOutline(canvas, entry->outline, paint, fast);
}

double signedArea(const QPolygonF& polygon) {
  double sum = 0;
  for (qsizetype k = 0; k < polygon.size(); ++k) {
    const QPointF& a = polygon[k];
    const QPointF& b = polygon[(k + 1) % polygon.size()];
    sum += a.x() * b.y() - b.x() * a.y();
  }
  return sum;
}

// The quadrilaterals a flat nib sweeps between consecutive points, all wound
// the same way. Strokes across the nib's edge come out thin.
QPainterPath nibPath(const InkStroke& stroke, double pageWidth) {
  const QList<QPointF>& pts = stroke.pts;
  const QList<double>& pressures = *stroke.pressures;
  const qsizetype n = pts.size();
  const qsizetype last = n - 1;
  const double halfNib = stroke.width * pageWidth / 2;
  double slant = 1;
  QList<QPointF> a, b;
  a.reserve(n);
  b.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF d =
        i == 0 ? pts[std::min<qsizetype>(3, last)] - pts[0] : pts[i] - pts[std::max<qsizetype>(i - 3, 0)];
    if (QPointF::dotProduct(d, d) > 1e-12)
      slant = std::abs(std::sin(std::atan2(d.y(), d.x()) + std::numbers::pi / 4));
    const double pressure = smoothedPressure(pressures, i);
    const double half = slant >= 0.001 ? std::min(halfNib, pressure * halfNib / slant) : halfNib;
    a.append(pts[i] * pageWidth + half * kNibDirection);
    b.append(pts[i] * pageWidth - half * kNibDirection);
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (qsizetype j = 0; j + 1 < n; ++j) {
    QPolygonF quad({a[j], a[j + 1], b[j + 1], b[j]});
    if (signedArea(quad) < 0) std::reverse(quad.begin(), quad.end());
    quad.append(quad.first());
    path.addPolygon(quad);
    path.closeSubpath();
  }
  return path;
}

void fillNib(QPainter& canvas, const InkStroke& stroke, const QPainterPath& path, double pageWidth,
             double halfNib, const QColor& color) {
  useFill(canvas, color);
  canvas.drawPath(path);
  usePen(canvas, QPen(color, std::max(0.22 * halfNib, 0.5), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  canvas.drawPath(smoothThrough(stroke.pts, pageWidth));
}

// A see-through nib is drawn opaque on a layer and laid down once, so that
// its overlapping pieces do not darken each other.
void drawNib(QPainter& canvas, const InkStroke& stroke, double pageWidth, const BasePaint& paint) {
  const QPainterPath path = nibPath(stroke, pageWidth);
  const double halfNib = stroke.width * pageWidth / 2;
  if (paint.color.alphaF() >= 0.999) {
    fillNib(canvas, stroke, path, pageWidth, halfNib, paint.color);
    return;
  }
  const double grow = 2 + halfNib;
  const QRectF bounds = path.boundingRect().adjusted(-grow, -grow, grow, grow);
  const QTransform toCanvas = canvas.worldTransform();
  const QRect area = toCanvas.mapRect(bounds).toAlignedRect();
  if (area.isEmpty()) return;
  const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
  QImage layer((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter onLayer(&layer);
    onLayer.setRenderHint(QPainter::Antialiasing);
    onLayer.setTransform(toCanvas * QTransform::fromTranslate(-area.left(), -area.top()));
    QColor opaque = paint.color;
    opaque.setAlphaF(1);
    fillNib(onLayer, stroke, path, pageWidth, halfNib, opaque);
  }
  canvas.save();
  canvas.setWorldTransform(QTransform());
  canvas.setOpacity(paint.color.alphaF());
  canvas.drawImage(area.topLeft(), layer);
  canvas.restore();
}

void drawShape(QPainter& canvas, QStringView kind, QPointF a, QPointF b, const BasePaint& paint) {
  usePen(canvas, paint.pen());
  const QRectF spanned = QRectF(a, b).normalized();
  if (kind == u"rect") {
    canvas.drawRect(spanned);
  } else if (kind == u"oval") {
    canvas.drawEllipse(spanned);
  } else if (kind == u"arrow") {
    const double head = std::max(4 * paint.width, 12.0);
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    QPainterPath path(a);
    path.lineTo(b);
    path.moveTo(b);
    path.lineTo(b - head * QPointF(std::cos(angle - 0.5), std::sin(angle - 0.5)));
    path.moveTo(b);
    path.lineTo(b - head * QPointF(std::cos(angle + 0.5), std::sin(angle + 0.5)));
    canvas.drawPath(path);
  } else if (kind == u"line") {
    canvas.drawLine(QLineF(a, b));
  } else {
    canvas.drawPolyline(QPolygonF(ink::shapeOutline(kind, a, b)));
  }
}

// Whether drawStroke draws the stroke as a pressure ribbon: it has two
// points or more, no shape, one pressure per point and no chisel nib, and no
// brush unless it is cut out as a mask.
bool drawsAsRibbon(const InkStroke& stroke, Mode mode) {
  return stroke.pts.size() >= 2 && !stroke.shape && (mode == Mode::mask || !stroke.brush) &&
         stroke.pressures && stroke.pressures->size() == stroke.pts.size() && stroke.nib != u"chisel";
}

// Lays down the kept pixels of a ribbon that has them, as drawRibbon would;
// false when there are none to lay. entry is the stroke's cache entry.
bool layKept(ink_raster::Target& fast, const InkStrokePtr& stroke, const OutlineEntry* entry,
             double pageWidth, Mode mode) {
  if (!entry || !entry->pixels || !entry->matches(*stroke, pageWidth)) return false;
  const BasePaint paint = basePaint(*stroke, pageWidth, mode);
  return fast.lay(entry->pixels->coverage, paint.color, paint.blend);
}

// A brush stroke is drawn as the plain pen stroke of its points, pressures
// and nib.
// owner, when given, is the list entry of stroke, by which its outline is
// cached; known, when given, its cache entry as already looked up.
void drawStroke(QPainter& canvas, const InkStroke& stroke, double pageWidth, Mode mode,
                ink_raster::Target* fast, const InkStrokePtr* owner = nullptr,
                OutlineEntry* const* known = nullptr) {
  if (stroke.pts.isEmpty()) return;
  const BasePaint paint = basePaint(stroke, pageWidth, mode);
  useBlend(canvas, paint.blend);
  const bool perPoint = stroke.pressures && stroke.pressures->size() == stroke.pts.size();
  if (stroke.shape && stroke.pts.size() >= 2) {
    drawShape(canvas, *stroke.shape, stroke.pts[0] * pageWidth, stroke.pts[1] * pageWidth, paint);
  } else if (mode != Mode::mask && stroke.brush && stroke.pts.size() >= 2) {
    // Textured strokes lay themselves down source-over whatever the mode.
    useBlend(canvas, QPainter::CompositionMode_SourceOver);
    ink_brush::drawTextured(canvas, stroke, *stroke.brush, pageWidth);
  } else if (stroke.pts.size() == 1) {
    const double pressure =
        stroke.pressures && !stroke.pressures->isEmpty() ? stroke.pressures->first() : 1.0;
    fillDot(canvas, stroke.pts[0] * pageWidth, paint.width * pressure, paint);
  } else if (perPoint && stroke.nib == u"chisel") {
    drawNib(canvas, stroke, pageWidth, paint);
  } else if (perPoint) {
    drawRibbon(canvas, stroke, pageWidth, paint, fast, owner, known);
  } else {
    usePen(canvas, paint.pen());
    canvas.drawPath(smoothThrough(stroke.pts, pageWidth));
  }
}

// The part of the page, in page units, that the painter can change: its clip
// or else its device, seen through the inverse of its transform. Strokes
// wholly outside are skipped; with no device or a transform that cannot be
// inverted every stroke is drawn.
class VisibleArea {
 public:
  VisibleArea(const QPainter& canvas, double pageWidth) : pageWidth_(pageWidth) {
    if (pageWidth <= 0 || !std::isfinite(pageWidth)) return;
    QRectF area;
    if (canvas.hasClipping()) {
      area = canvas.clipBoundingRect();
    } else if (const QPaintDevice* device = canvas.device()) {
      bool invertible = false;
      const QTransform back = canvas.worldTransform().inverted(&invertible);
      if (!invertible) return;
      area = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    } else {
      return;
    }
    if (!area.isValid()) return;
    area_ = QRectF(area.topLeft() / pageWidth, area.bottomRight() / pageWidth);
    active_ = true;
  }

  bool mayShow(const InkStrokePtr& stroke) const {
    if (!active_ || stroke->pts.isEmpty()) return true;
    // Walking a stroke's points is quicker than looking its bounds up, and
    // leaves the bounds cache to those who ask for bounds.
    const QRectF bounds = stroke->shape ? ink::strokeBounds(stroke) : pointBounds(*stroke);
    if (!bounds.isValid() && !bounds.isNull()) return true;
    const double reach = this->reach(*stroke);
    if (!std::isfinite(reach)) return true;
    const QRectF grown = bounds.adjusted(-reach, -reach, reach, reach);
    return grown.right() >= area_.left() && grown.left() <= area_.right() && grown.bottom() >= area_.top() &&
           grown.top() <= area_.bottom();
  }

 private:
  // The points' extent grown by the width, as strokeBounds gives it for
  // strokes without a shape; a NaN leaves the running values as they are.
  static QRectF pointBounds(const InkStroke& stroke) {
    double left = stroke.pts[0].x(), right = left, top = stroke.pts[0].y(), bottom = top;
    for (const QPointF& p : stroke.pts) {
      if (p.x() < left) left = p.x();
      if (p.x() > right) right = p.x();
      if (p.y() < top) top = p.y();
      if (p.y() > bottom) bottom = p.y();
    }
    const double grow = stroke.width;
    return QRectF(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow));
  }

  // How far paint may reach past the bounds, which already hold the width:
  // pressures above 1 widen a ribbon, arrow heads fan out from their tip, and
  // a couple of pixels cover anti-aliasing and the smallest dot.
  double reach(const InkStroke& stroke) const {
    double widest = 1;
    if (stroke.pressures)
      for (double p : *stroke.pressures) widest = std::max(widest, p);
    double reach = stroke.width * widest + 2 / pageWidth_;
    if (stroke.shape == u"arrow") reach += std::max(4 * stroke.width, 12 / pageWidth_);
    return reach;
  }

  double pageWidth_;
  QRectF area_;
  bool active_ = false;
};

// One call's painting: the painter's state kept for the caller (but for
// anti-aliasing, which stays on as the painting left it), strokes outside
// the visible area skipped, and the pixel filler when the painter allows it.
class PaintSession {
 public:
  PaintSession(QPainter& canvas, double pageWidth)
      : canvas_(canvas), pageWidth_(pageWidth), visible_(canvas, pageWidth) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    target_ = ink_raster::Target::of(canvas);
  }
  ~PaintSession() {
    canvas_.restore();
    canvas_.setRenderHint(QPainter::Antialiasing);
  }
  PaintSession(const PaintSession&) = delete;
  PaintSession& operator=(const PaintSession&) = delete;

  // The cache entry draw() takes for the stroke, or null for none; looking up the entries of a run of
  // strokes first, in a loop of their own, lets the processor overlap their reads of memory.
  OutlineEntry* entryFor(const InkStrokePtr& stroke, Mode mode) const {
    return target_ && drawsAsRibbon(*stroke, mode) ? outlineCache().find(stroke) : nullptr;
  }
  void draw(const InkStrokePtr& stroke, Mode mode) { draw(stroke, mode, entryFor(stroke, mode)); }
  // entry: entryFor(stroke, mode).
  void draw(const InkStrokePtr& stroke, Mode mode, OutlineEntry* entry) {
    // Kept pixels need no visibility test: laying them keeps to the clip.
    // The entry looked up serves the drawing below too.
    if (target_ && drawsAsRibbon(*stroke, mode)) {
      if (layKept(*target_, stroke, entry, pageWidth_, mode)) return;
      if (visible_.mayShow(stroke)) drawStroke(canvas_, *stroke, pageWidth_, mode, fast(), &stroke, &entry);
      return;
    }
    if (visible_.mayShow(stroke)) drawStroke(canvas_, *stroke, pageWidth_, mode, fast(), &stroke);
  }
  ink_raster::Target* fast() { return target_ ? &*target_ : nullptr; }

 private:
  QPainter& canvas_;
  double pageWidth_;
  VisibleArea visible_;
  std::optional<ink_raster::Target> target_;
};

// Strokes whose cache entries are looked up together before they are drawn.
constexpr qsizetype kLookAhead = 32;

// Draws the strokes strokeAt gives from first to count, in runs whose cache entries are looked up before
// they are drawn, until stopAfter answers true for one; returns the index after the last drawn.
template <typename StrokeAt, typename StopAfter>
qsizetype drawInRuns(PaintSession& session, qsizetype first, qsizetype count, Mode mode,
                     const StrokeAt& strokeAt, const StopAfter& stopAfter) {
  std::array<OutlineEntry*, kLookAhead> entries;
  for (qsizetype run = first; run < count; run += kLookAhead) {
    const qsizetype end = std::min(count, run + kLookAhead);
    for (qsizetype i = run; i < end; ++i) entries[i - run] = session.entryFor(strokeAt(i), mode);
    for (qsizetype i = run; i < end; ++i) {
      session.draw(strokeAt(i), mode, entries[i - run]);
      if (stopAfter()) return i + 1;
    }
  }
  return count;
}

// Draws the strokes strokeAt gives from start on, translucent ones beneath, until more than budgetUs have
// passed (at least one stroke).
template <typename StrokeAt>
qsizetype paintSlice(QPainter& canvas, qsizetype count, qsizetype start, qint64 budgetUs, double pageWidth,
                     const StrokeAt& strokeAt) {
  PaintSession session(canvas, pageWidth);
  const qint64 began = Clock::monotonicUs();
  return drawInRuns(session, std::max<qsizetype>(start, 0), count, Mode::under, strokeAt,
                    [&] { return Clock::monotonicUs() - began > budgetUs; });
}

}  // namespace

namespace ink_lanes {

UseLane::UseLane(int lane) : before_(laneOutlines) {
  static std::array<ink::StrokeCache<OutlineEntry>, kMaxLanes> stores;
  laneOutlines = &stores[size_t(std::clamp(lane, 0, kMaxLanes - 1))];
}

UseLane::~UseLane() { laneOutlines = static_cast<ink::StrokeCache<OutlineEntry>*>(before_); }

}  // namespace ink_lanes

namespace ink_outline {

QPainterPath smoothThrough(const QList<QPointF>& points, double pageWidth) {
  return ::smoothThrough(points, pageWidth);
}

std::optional<QPolygonF> ribbon(const InkStroke& stroke, double pageWidth, const WidthFactor& fw) {
  if (!stroke.pressures || stroke.pressures->size() != stroke.pts.size()) return std::nullopt;
  RibbonScratch& scratch = ribbonScratch();
  if (!ribbonPath(stroke, pageWidth, scratch, fw)) return std::nullopt;
  return QPolygonF(QList<QPointF>(scratch.outline.begin(), scratch.outline.end()));
}

}  // namespace ink_outline

namespace ink {

void paintInk(QPainter& canvas, const InkStrokeList& strokes, double pageWidth, const InkStroke* current,
              bool hlUnder) {
  PaintSession session(canvas, pageWidth);
  drawInRuns(
      session, 0, strokes.size(), hlUnder ? Mode::under : Mode::normal,
      [&](qsizetype i) -> const InkStrokePtr& { return strokes[i]; }, [] { return false; });
  if (current) drawStroke(canvas, *current, pageWidth, Mode::normal, session.fast());
}

void paintInkMask(QPainter& canvas, const InkStrokeList& strokes, double pageWidth) {
  PaintSession session(canvas, pageWidth);
  for (const InkStrokePtr& stroke : strokes) session.draw(stroke, Mode::mask);
}

qsizetype paintInkSlice(QPainter& canvas, const InkStrokeList& strokes, qsizetype start, qint64 budgetUs,
                        double pageWidth) {
  return paintSlice(canvas, strokes.size(), start, budgetUs, pageWidth,
                    [&](qsizetype i) -> const InkStrokePtr& { return strokes[i]; });
}

qsizetype paintInkSlice(QPainter& canvas, const InkStrokeList& strokes, const QList<int>& order,
                        qsizetype start, qint64 budgetUs, double pageWidth) {
  return paintSlice(canvas, order.size(), start, budgetUs, pageWidth,
                    [&](qsizetype i) -> const InkStrokePtr& { return strokes[order[i]]; });
}

QCoro::Task<std::optional<QImage>> bakeInkSliced(InkStrokeList strokes, QSizeF size,
                                                 std::function<bool()> keepGoing, double ratio,
                                                 InkStroke::YieldSlice yieldSlice) {
  const int pixelWidth = int(std::lround(size.width() * ratio));
  const int pixelHeight = int(std::lround(size.height() * ratio));
  if (pixelWidth <= 0 || pixelHeight <= 0) co_return std::nullopt;
  QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) co_return std::nullopt;
  image.fill(Qt::transparent);
  qsizetype next = 0;
  while (next < strokes.size()) {
    if (next > 0) {
      if (yieldSlice) co_await yieldSlice();
      if (!keepGoing || !keepGoing()) co_return std::nullopt;
    }
    QPainter canvas(&image);
    canvas.scale(ratio, ratio);
    next = paintInkSlice(canvas, strokes, next, kBakeSliceUs, size.width());
  }
  co_return image;
}

void paintInkOrdered(QPainter& canvas, const InkStrokeList& strokes, std::span<const int> order,
                     double pageWidth) {
  PaintSession session(canvas, pageWidth);
  drawInRuns(
      session, 0, qsizetype(order.size()), Mode::under,
      [&](qsizetype i) -> const InkStrokePtr& { return strokes[order[size_t(i)]]; }, [] { return false; });
}

InkStrokeList highlightsFirst(const InkStrokeList& strokes) {
  const auto translucent = [](const InkStrokePtr& s) { return s->translucent(); };
  if (std::none_of(strokes.begin(), strokes.end(), translucent)) return strokes;
  InkStrokeList ordered;
  ordered.reserve(strokes.size());
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(ordered), translucent);
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(ordered), std::not_fn(translucent));
  return ordered;
}

QList<QPointF> shapeOutline(QStringView kind, QPointF a, QPointF b) {
  const QRectF r = QRectF(a, b).normalized();
  const QPointF c = r.center();
  const double rx = r.width() / 2, ry = r.height() / 2;
  constexpr double pi = std::numbers::pi;
  if (kind == u"rect") return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
  if (kind == u"oval") {
    QList<QPointF> points;
    for (int i = 0; i <= 24; ++i)
      points.append({c.x() + rx * std::cos(i * pi / 12), c.y() + ry * std::sin(i * pi / 12)});
    return points;
  }
  const QPointF top(c.x(), r.top()), bottom(c.x(), r.bottom());
  if (kind == u"triangle") return {top, r.bottomRight(), r.bottomLeft(), top};
  if (kind == u"diamond") return {top, QPointF(r.right(), c.y()), bottom, QPointF(r.left(), c.y()), top};
  if (kind == u"star") {
    QList<QPointF> points;
    for (int i = 0; i < 10; ++i) {
      const double factor = i % 2 == 0 ? 1 : 0.4;
      const double angle = i * pi / 5 - pi / 2;
      points.append({c.x() + rx * factor * std::cos(angle), c.y() + ry * factor * std::sin(angle)});
    }
    points.append(points.first());
    return points;
  }
  return {a, b};
}

}  // namespace ink
