/*
 * Turns a pen kind, a colour and a lift into a picture. layout() works out the geometry for one
 * paint, and the painting functions read it from that one Instrument: body first, then the band,
 * then the tip. paintInstrument() lays two blurred shadows, and on a dark surface a pale halo,
 * beneath these parts, or it reduces them to a silhouette in one colour, which tipShadowImage()
 * blurs. Finished shadow layers sit in a short list shared by the instruments; it has no lock, so
 * painting has to stay on one thread. PenInstrument holds the id, colour and lift of one pen and
 * takes the light or dark style from the theme's surface. The icon of the writing pen is drawn on
 * its own grid and uses none of this.
 */
#include "screens/sketch/chrome/sketch_icons.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "sketch_model/sketch_model.h"
#include "ui/blur.h"
#include "ui/theme.h"

namespace sketch_icons {

namespace {

using Palette = std::array<QRgb, 3>;
// Each palette runs from the lit left edge over the middle to the shaded right edge, as
// 0xAARRGGBB. cyl() blends the three into a gradient; the facets of the pencils use them as three
// flat colours.
constexpr Palette kWhite{0xFFFFFFFF, 0xFFEDEFF2, 0xFFC4C9D1};
constexpr Palette kSilver{0xFFF6F7F9, 0xFFB9BEC7, 0xFF7F8590};
constexpr Palette kMetalLight{0xFF55595F, 0xFF2B2E34, 0xFF17191C};
constexpr Palette kMetalDark{0xFF9AA0A9, 0xFF6A7079, 0xFF474C54};
constexpr Palette kCharcoal{0xFF55595F, 0xFF2B2E34, 0xFF17191C};
constexpr Palette kWood{0xFFF7E3C2, 0xFFE6C392, 0xFFC09460};
constexpr Palette kPencil{0xFFFFD75A, 0xFFF7BE2A, 0xFFD4950F};
constexpr Palette kGraphite{0xFF4F7A60, 0xFF345845, 0xFF1F362A};
constexpr Palette kWatercolor{0xFFC0614A, 0xFF8E3424, 0xFF5A1C12};
constexpr Palette kRubber{0xFFFCD8D3, 0xFFF0ACA5, 0xFFD5857D};
constexpr QRgb kHair = 0xFFD8B98C;
constexpr QRgb kSlit = 0xFF41454D;

// The material of the barrel, which paintBody() goes by instead of the kind's name. Ink means that
// the barrel takes the pen's own colour.
enum class Body { White, Pencil, Graphite, Charcoal, Ink, Watercolor, Silver };

// Sizes in units of the 26 x 36 box: e is half the width of the body, L the distance from the tip
// down to the body's top edge, and c half the width of the silhouette at the tip. With band set, a
// ring in the pen's colour goes round the body.
struct Metrics {
  const char* kind;
  double e, L, c;
  Body body;
  bool band;
};
// A kind listed here also needs its branch in paintTip(); without one it gets the ballpoint's tip,
// as "ballpoint" itself does by falling through to the last branch.
constexpr Metrics kMetrics[] = {
    {"fountain", 5, 12, 0.8, Body::White, true},
    {"ballpoint", 5, 10, 0.8, Body::White, true},
    {"pencil", 5, 11, 0.8, Body::Pencil, false},
    {"graphite", 5, 13, 0.8, Body::Graphite, false},
    {"marker", 6.5, 9, 5, Body::White, true},
    {"fineliner", 5, 11, 0.8, Body::White, true},
    {"brushpen", 5, 12, 0.8, Body::White, true},
    {"calligraphy", 5, 12, 3, Body::White, true},
    {"charcoal", 5, 9, 3.5, Body::Charcoal, false},
    {"crayon", 5.6, 8, 4.1, Body::Ink, false},
    {"watercolor", 3.6, 14, 0.8, Body::Watercolor, false},
    {"airbrush", 5.6, 11, 0.8, Body::Silver, true},
    {"eraser", 6.5, 9.5, 5, Body::White, false},
};
constexpr Metrics kOther{"", 5, 10, 0.8, Body::White, false};

// Returns a reference into the static tables, so it stays valid. The match is exact and
// case-sensitive; an unknown or empty kind gets kOther, a white body without a band.
const Metrics& metricsOf(const QString& kind) {
  for (const Metrics& m : kMetrics)
    if (kind == QLatin1String(m.kind)) return m;
  return kOther;
}

// Everything one drawing needs, laid out for its kind and lift.
struct Instrument {
  QString kind;
  QColor color;
  bool dark;
  bool tipShadow;
  Metrics m;
  double w = kWidth, h = kHeight, cx = kWidth / 2;
  // Set by layout(): y0 is the height of the tip, yb the top edge of the body, xl and xr its
  // sides. They are zero until then, so an Instrument has to come from layout() before it is
  // painted.
  double y0 = 0, yb = 0, xl = 0, xr = 0;

  // A trapezoid centred on cx, a to each side at y1 and b to each side at y2. With cx 13, trap(8,
  // 1, 20, 5) goes from 12..14 at the top to 8..18 at the bottom.
  QPolygonF trap(double y1, double a, double y2, double b) const {
    return QPolygonF({QPointF(cx - a, y1), QPointF(cx + a, y1), QPointF(cx + b, y2), QPointF(cx - b, y2)});
  }
  // The gradient lies in the painter's coordinates, not in those of the shape. A part narrower
  // than the body therefore shows just the middle of the shading unless its own x0 and x1 are
  // passed, as for the nib of the fountain pen.
  QBrush cyl(const Palette& c, double x0, double x1) const {
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0, QColor::fromRgba(c[0]));
    g.setColorAt(0.5, QColor::fromRgba(c[1]));
    g.setColorAt(1, QColor::fromRgba(c[2]));
    return QBrush(g);
  }
  QBrush cyl(const Palette& c) const { return cyl(c, xl, xr); }
  // Laid over a flat ink colour to make it look round: translucent white at the left, nothing in
  // the middle, translucent black at the right.
  QBrush gloss() const { return cyl(Palette{0x50FFFFFF, 0x00000000, 0x45000000}); }
  QPen outline() const {
    return dark ? QPen(QColor::fromRgba(0x73FFFFFF), 0.65) : QPen(QColor::fromRgba(0x3A000000), 0.55);
  }
  // Black will do for the tip shadow, because paintInstrument() later replaces the colour of each
  // pixel and keeps just its coverage.
  QColor ink() const { return tipShadow ? QColor(Qt::black) : color; }
  const Palette& metal() const { return dark ? kMetalDark : kMetalLight; }
  QPainterPath silhouette() const {
    QPainterPath path;
    // Reaches half a unit into the body, so that the two shapes overlap and merge without a seam.
    path.addPolygon(trap(y0 + 0.5, m.c, yb + 0.5, m.e));
    path.closeSubpath();
    QPainterPath body;
    // Runs 10 units past the bottom of the box, which keeps the rounded lower corners out of sight
    // below it.
    body.addRoundedRect(QRectF(QPointF(xl, yb), QPointF(xr, h + 10)), 1.5, 1.5);
    // The shapes have to be united: as two subpaths of one path, the default odd-even fill would
    // leave a hole where they overlap.
    return path.united(body);
  }
};

// Fills first and strokes the outline on top. It leaves the outline pen and no brush set on the
// painter, so code that draws directly afterwards sets its own.
void shaded(QPainter& p, const Instrument& in, const QPainterPath& shape, const QBrush& fill) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(shape);
  p.setBrush(Qt::NoBrush);
  p.setPen(in.outline());
  p.drawPath(shape);
}

// Like shaded(), but in the pen's colour with the gloss as a second layer. The ink stays flat when
// glossed is false.
void inked(QPainter& p, const Instrument& in, const QPainterPath& shape, bool glossed = true) {
  p.setPen(Qt::NoPen);
  p.setBrush(in.ink());
  p.drawPath(shape);
  if (glossed) {
    p.setBrush(in.gloss());
    p.drawPath(shape);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(in.outline());
  p.drawPath(shape);
}

QPainterPath poly(const QPolygonF& polygon) {
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  return path;
}

QPainterPath rectPath(QPointF a, QPointF b, double radius = 0) {
  QPainterPath path;
  if (radius > 0)
    path.addRoundedRect(QRectF(a, b), radius, radius);
  else
    path.addRect(QRectF(a, b));
  return path;
}

void disc(QPainter& p, QPointF c, double r, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(c, r, r);
}

void line(QPainter& p, QPointF a, QPointF b, const QColor& color, double width,
          Qt::PenCapStyle cap = Qt::RoundCap) {
  p.setPen(QPen(color, width, Qt::SolidLine, cap));
  p.drawLine(a, b);
}

// Device pixels per unit of the painter, so that layers are drawn as sharp as the painter draws.
double layerScale(const QPainter& p) {
  const QTransform t = p.transform();
  const double device = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The length of the transform's first row gives the horizontal scale even when the painter is
  // rotated. A pen shown 52 wide on a screen of ratio 2 gives 52 / 26 * 2 = 4. The lower bound of
  // 1 keeps layers of a shrunken painter at full size.
  return std::max(1.0, std::hypot(t.m11(), t.m12()) * device);
}

// A shadow layer as drawn, with what it was drawn from.
struct ShadowLayer {
  QPainterPath silhouette;
  QSizeF size;
  double sigma, offset, alpha, scale;
  QImage layer;
};

// The shadows drawn last: a dock repaints the same instruments frame after frame, and a blur costs more
// than the rest of the icon.
QList<ShadowLayer>& recentShadows() {
  static QList<ShadowLayer> recent;  // oldest first
  return recent;
}
// An instrument takes two layers, so this holds twelve of them at rest. Each new lift adds two
// more, so a pen in motion gradually pushes out the layers of the others.
constexpr qsizetype kRecentShadows = 24;

// Looks for a layer drawn from the same values, newest first, and otherwise draws, blurs and
// stores one. Colour is not compared, since shadows are black: recolouring a pen reuses its
// layers. The pad need not be compared either, as shadow() derives it from sigma. A new input that
// changes the picture has to join both the comparison and ShadowLayer.
QImage shadowLayer(const Instrument& in, double sigma, double offset, double alpha, double scale, int pad) {
  const QPainterPath silhouette = in.silhouette();
  const QSizeF size(in.w, in.h);
  QList<ShadowLayer>& recent = recentShadows();
  for (qsizetype i = recent.size() - 1; i >= 0; --i) {
    const ShadowLayer& r = recent[i];
    // The numbers come first and the path last, so most mismatches end before the costlier
    // comparison of the paths.
    if (r.sigma == sigma && r.offset == offset && r.alpha == alpha && r.scale == scale && r.size == size &&
        r.silhouette == silhouette)
      return r.layer;
  }
  QImage layer(QSize(int((in.w + 2 * pad) * scale), int((in.h + 2 * pad) * scale)),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    // The inner block ends the painter before the blur works on the image's pixels.
    QPainter l(&layer);
    l.setRenderHint(QPainter::Antialiasing);
    l.scale(scale, scale);
    // The shadow falls down by the offset and right by a quarter of it, in keeping with the light
    // from the left in the palettes.
    l.translate(pad + 0.25 * offset, pad + offset);
    l.setPen(Qt::NoPen);
    l.setBrush(QColor(0, 0, 0, int(std::round(255 * std::clamp(alpha, 0.0, 1.0)))));
    l.drawPath(silhouette);
  }
  // Sigma is given in box units and the blur works in pixels, hence the factor.
  blur::gaussianBlur(layer, sigma * scale, blur::EdgeMode::Decal);
  recent.append(ShadowLayer{silhouette, size, sigma, offset, alpha, scale, layer});
  // The layer stored first goes first; finding a layer again does not renew its place.
  if (recent.size() > kRecentShadows) recent.removeFirst();
  return layer;
}

// A blurred silhouette in black, drawn through an image since the painter has no blur of its own.
void shadow(QPainter& p, const Instrument& in, double sigma, double offset, double alpha) {
  // Room for three sigma of blur plus 8 units for the offset. Sigma 0.7 gives ceil(10.1) = 11, so
  // the layer covers 48 x 58 units.
  const int pad = int(std::ceil(3 * sigma + 8));
  const QImage layer = shadowLayer(in, sigma, offset, alpha, layerScale(p), pad);
  // Starting at -pad undoes the shift made inside the layer, so the shadow lines up with the
  // instrument.
  p.drawImage(QRectF(-pad, -pad, in.w + 2 * pad, in.h + 2 * pad), layer);
}

void paintBody(QPainter& p, const Instrument& in) {
  // Ends 2 units below the box, so that the lower outline falls outside it and the barrel seems to
  // go on.
  const QPainterPath body = rectPath(QPointF(in.xl, in.yb), QPointF(in.xr, in.h + 2));
  const Body kind = in.m.body;
  if (kind == Body::Pencil || kind == Body::Graphite) {
    const Palette& facets = kind == Body::Pencil ? kPencil : kGraphite;
    // The edges between the facets. With e = 5, f is 2.1 and the facets span 8..10.9, 10.9..15.1
    // and 15.1..18. paintTip() uses the same 0.42 for its scallops, so the two have to change
    // together.
    const double f = 0.42 * in.m.e;
    const double xs[] = {in.xl, in.cx - f, in.cx + f, in.xr};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
      p.setBrush(QColor::fromRgba(facets[size_t(i)]));
      p.drawRect(QRectF(QPointF(xs[i], in.yb), QPointF(xs[i + 1], in.h + 2)));
    }
    line(p, {in.cx - f, in.yb}, {in.cx - f, in.h + 2}, QColor::fromRgba(0x30000000), 0.5, Qt::FlatCap);
    line(p, {in.cx + f, in.yb}, {in.cx + f, in.h + 2}, QColor::fromRgba(0x30000000), 0.5, Qt::FlatCap);
    line(p, {in.xl + 1.1, in.yb + 1}, {in.xl + 1.1, in.h + 2}, QColor::fromRgba(0x55FFFFFF), 0.8,
         Qt::FlatCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(in.outline());
    p.drawPath(body);
    // The faceted bodies have a light line of their own at the left edge and skip the highlight
    // below.
    return;
  }
  if (kind == Body::Ink) {
    inked(p, in, body);
  } else {
    const Palette& palette = kind == Body::Charcoal     ? kCharcoal
                             : kind == Body::Watercolor ? kWatercolor
                             : kind == Body::Silver     ? kSilver
                                                        : kWhite;
    shaded(p, in, body, in.cyl(palette));
  }
  // The highlight stands at 27% of the body's width: for e = 5, at 8 + 2.7 = 10.7. It is fainter
  // on the charcoal and watercolour bodies.
  const double stripe = in.xl + 0.27 * 2 * in.m.e;
  const double alpha = kind == Body::Charcoal || kind == Body::Watercolor ? 0.28 : 0.75;
  line(p, {stripe, in.yb + 1.2}, {stripe, in.h + 2}, ui::atOpacity(Qt::white, alpha), 1.1);
}

// Draws over the finished body, and within a branch the later parts cover the earlier ones, so the
// order of the calls matters. Heights count down from y0, and so follow the lift.
void paintTip(QPainter& p, const Instrument& in) {
  const double cx = in.cx, y0 = in.y0, yb = in.yb, e = in.m.e, xl = in.xl, xr = in.xr;
  const QString& k = in.kind;
  const QColor slit = QColor::fromRgba(kSlit);
  if (k == u"fountain") {
    // Nothing in this tip takes the pen's colour; on a fountain pen just the band shows it.
    shaded(p, in, poly(in.trap(y0 + 8.5, 3.4, yb, e)), in.cyl(in.metal()));
    QPainterPath nib(QPointF(cx, y0));
    nib.quadTo(QPointF(cx + 3.8, y0 + 4), QPointF(cx + 3.4, y0 + 8.5));
    nib.lineTo(QPointF(cx - 3.4, y0 + 8.5));
    nib.quadTo(QPointF(cx - 3.8, y0 + 4), QPointF(cx, y0));
    nib.closeSubpath();
    shaded(p, in, nib, in.cyl(kSilver, cx - 3.8, cx + 3.8));
    line(p, {cx, y0 + 0.8}, {cx, y0 + 5}, slit, 0.7);
    disc(p, {cx, y0 + 5.7}, 0.8, slit);
  } else if (k == u"pencil" || k == u"graphite") {
    const bool pencil = k == u"pencil";
    // yw is where the lead ends and the wood begins, q half the width there. For a pencil at rest
    // the lead spans 8 to 12 and the wood 12 to 19.
    const double q = pencil ? 1.9 : 1.5, yw = y0 + (pencil ? 4 : 5);
    shaded(p, in, poly(in.trap(yw, q, yb, e)), in.cyl(kWood));
    inked(p, in, poly(in.trap(y0, 0.25, yw, q)));
    const Palette& facets = pencil ? kPencil : kGraphite;
    const double f = 0.42 * e;
    const double xs[] = {xl, cx - f, cx + f, xr};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
      // One scallop for each facet, where the paint meets the sharpened wood. The curve peaks 1
      // unit above yb, halfway to its control point, and the foot at yb + 0.8 hides the outline
      // along the body's top edge.
      QPainterPath s(QPointF(xs[i], yb + 0.8));
      s.lineTo(QPointF(xs[i], yb + 0.2));
      s.quadTo(QPointF((xs[i] + xs[i + 1]) / 2, yb - 2.2), QPointF(xs[i + 1], yb + 0.2));
      s.lineTo(QPointF(xs[i + 1], yb + 0.8));
      s.closeSubpath();
      p.setBrush(QColor::fromRgba(facets[size_t(i)]));
      p.drawPath(s);
    }
  } else if (k == u"marker") {
    shaded(p, in, rectPath({cx - 4.4, y0 + 5}, {cx + 4.4, yb}), in.cyl(in.metal()));
    // The slanted edge is highest at the right; above the centre it lies 1.3 below y0.
    inked(p, in,
          poly(QPolygonF({QPointF(cx - 3.2, y0 + 2.6), QPointF(cx + 3.2, y0), QPointF(cx + 3.2, y0 + 5),
                          QPointF(cx - 3.2, y0 + 5)})));
  } else if (k == u"eraser") {
    // A block of rubber 7 high with its upper corners rounded, in a silver sleeve that fills the
    // rest down to yb. The pen's colour is not used here.
    QPainterPath rubber;
    const QRectF r(QPointF(xl + 0.5, y0), QPointF(xr - 0.5, y0 + 7));
    rubber.moveTo(r.left(), r.bottom());
    rubber.lineTo(r.left(), r.top() + 4);
    rubber.quadTo(r.topLeft(), QPointF(r.left() + 4, r.top()));
    rubber.lineTo(r.right() - 4, r.top());
    rubber.quadTo(r.topRight(), QPointF(r.right(), r.top() + 4));
    rubber.lineTo(r.right(), r.bottom());
    rubber.closeSubpath();
    shaded(p, in, rubber, in.cyl(kRubber));
    shaded(p, in, rectPath({xl, y0 + 7}, {xr, yb}), in.cyl(kSilver));
  } else if (k == u"fineliner") {
    shaded(p, in, poly(in.trap(y0 + 5.5, 2, yb, e)), in.cyl(kWhite));
    shaded(p, in, rectPath({cx - 0.9, y0 + 1.6}, {cx + 0.9, y0 + 5.5}), in.cyl(kSilver, cx - 0.9, cx + 0.9));
    inked(p, in, poly(in.trap(y0, 0.35, y0 + 1.6, 0.8)), false);
  } else if (k == u"brushpen") {
    shaded(p, in, poly(in.trap(y0 + 7, 3.2, yb, e)), in.cyl(in.metal()));
    QPainterPath brush(QPointF(cx, y0));
    brush.cubicTo(QPointF(cx + 1.4, y0 + 1.8), QPointF(cx + 3.6, y0 + 4.5), QPointF(cx + 3.2, y0 + 7));
    brush.lineTo(QPointF(cx - 3.2, y0 + 7));
    brush.cubicTo(QPointF(cx - 3.6, y0 + 4.5), QPointF(cx - 1.4, y0 + 1.8), QPointF(cx, y0));
    brush.closeSubpath();
    inked(p, in, brush);
  } else if (k == u"calligraphy") {
    shaded(p, in, poly(in.trap(y0 + 8, 3.6, yb, e)), in.cyl(in.metal()));
    shaded(p, in, poly(in.trap(y0 + 1, 3, y0 + 8, 3.6)), in.cyl(kSilver));
    inked(p, in, rectPath({cx - 3, y0}, {cx + 3, y0 + 1.3}), false);
    line(p, {cx, y0 + 1.3}, {cx, y0 + 5.2}, slit, 0.7, Qt::FlatCap);
    disc(p, {cx, y0 + 5.8}, 0.75, slit);
  } else if (k == u"charcoal") {
    inked(p, in,
          poly(QPolygonF({QPointF(xl, yb + 0.5), QPointF(xl + 0.6, y0 + 3.4), QPointF(cx - 2, y0 + 0.9),
                          QPointF(cx + 0.8, y0), QPointF(cx + 2.6, y0 + 1.6), QPointF(xr - 0.4, y0 + 2.8),
                          QPointF(xr, yb + 0.5)})));
    // The paper sleeve covers the body from 6 units below its top edge, and with it the highlight
    // that paintBody() drew there.
    shaded(p, in, rectPath({xl, yb + 6}, {xr, in.h + 2}), in.cyl(kWhite));
  } else if (k == u"crayon") {
    QPainterPath point(QPointF(cx - 2.4, y0 + 2.6));
    // The control point lies above y0, but the curve reaches just halfway to it: the blunt point
    // ends at y0 + 0.85.
    point.quadTo(QPointF(cx, y0 - 0.9), QPointF(cx + 2.4, y0 + 2.6));
    point.lineTo(QPointF(xr - 0.2, yb));
    point.lineTo(QPointF(xl + 0.2, yb));
    point.closeSubpath();
    inked(p, in, point);
    // Leaves 3 units of the coloured body bare above the paper; the two rings on it repeat the
    // pen's colour.
    shaded(p, in, rectPath({xl, yb + 3}, {xr, in.h + 2}), in.cyl(kWhite));
    line(p, {xl, yb + 5}, {xr, yb + 5}, in.ink(), 1, Qt::FlatCap);
    line(p, {xl, yb + 7}, {xr, yb + 7}, in.ink(), 1, Qt::FlatCap);
  } else if (k == u"watercolor") {
    QPainterPath brush(QPointF(cx, y0));
    brush.cubicTo(QPointF(cx + 1.3, y0 + 1.6), QPointF(cx + 3.1, y0 + 4.6), QPointF(cx + 2.7, y0 + 8));
    brush.lineTo(QPointF(cx - 2.7, y0 + 8));
    brush.cubicTo(QPointF(cx - 3.1, y0 + 4.6), QPointF(cx - 1.3, y0 + 1.6), QPointF(cx, y0));
    brush.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kHair));
    p.drawPath(brush);
    p.save();
    // Dips the upper 4.8 units of the hair in ink by drawing the same shape again under a clip.
    // Intersecting keeps a clip set by the caller, such as the tray edge of PenInstrument, and
    // restore() brings that one back.
    p.setClipRect(QRectF(QPointF(-20, y0 - 1), QPointF(in.w + 20, y0 + 4.8)), Qt::IntersectClip);
    p.setBrush(in.ink());
    p.drawPath(brush);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(in.gloss());
    p.drawPath(brush);
    p.setBrush(Qt::NoBrush);
    p.setPen(in.outline());
    p.drawPath(brush);
    shaded(p, in, poly(in.trap(y0 + 8, 2.7, yb, e)), in.cyl(kSilver));
  } else if (k == u"airbrush") {
    shaded(p, in, poly(in.trap(y0 + 6, 2.4, y0 + 8.2, 2.4)), in.cyl(in.metal()));
    shaded(p, in, poly(in.trap(y0 + 0.6, 0.6, y0 + 6, 2.2)), in.cyl(kSilver));
    disc(p, {cx, y0 + 0.6}, 0.7, in.ink());
    shaded(p, in, poly(in.trap(y0 + 8.2, 3.2, yb, e)), in.cyl(kSilver));
  } else {
    // The ballpoint, and also any kind without a branch of its own. The ball is drawn last, over
    // the end of the cone.
    shaded(p, in, poly(in.trap(y0 + 4.2, 2, yb, e)), in.cyl(kWhite));
    shaded(p, in, poly(in.trap(y0 + 1.8, 1.1, y0 + 4.2, 2)), in.cyl(kSilver));
    disc(p, {cx, y0 + 1.4}, 1.3, in.ink());
  }
}

// The lift is not clamped here. A fountain pen at lift 0 gets y0 = 8 and yb = 20, at lift 1 y0 =
// 1.5 and yb = 13.5; its sides stay at 8 and 18.
Instrument layout(const QString& kind, const QColor& color, double lift, bool dark, bool tipShadow) {
  Instrument in{kind, color, dark, tipShadow, metricsOf(kind)};
  in.y0 = 8 - 6.5 * lift;
  in.yb = in.y0 + in.m.L;
  in.xl = in.cx - in.m.e;
  in.xr = in.cx + in.m.e;
  return in;
}

// The instrument itself: body, band and tip, without shadows.
void paintParts(QPainter& p, const Instrument& in) {
  // The body has to come first, since the scallops, sleeves and rings of some tips are painted
  // onto it.
  paintBody(p, in);
  if (in.m.band) inked(p, in, rectPath({in.xl, in.yb + 4}, {in.xr, in.yb + 7.5}));
  paintTip(p, in);
}

}  // namespace

// An id without "#" comes back whole.
QString kindOf(const QString& penId) { return penId.section(u'#', 0, 0); }

// Repeats the formula for y0 in layout(); if the two differ, whatever is placed by this point
// misses the drawn tip. A lift of 0.5 gives (13, 4.75).
QPointF tipPoint(double lift) { return {kWidth / 2, 8 - 6.5 * lift}; }

bool isLightSurface(const QColor& surface) {
  const double l = sketch_model::luminance(surface);
  // True from a luminance of about 0.337 upwards, as the square root of 0.15 is about 0.387.
  return (l + 0.05) * (l + 0.05) > 0.15;
}

// Leaves the painter's state as it found it on both paths. The silhouette path ignores dark and
// draws no shadows, so it does not touch the shared layers.
void paintInstrument(QPainter& p, const QString& kind, const QColor& color, double lift, bool dark,
                     bool tipShadow) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (tipShadow) {
    const double scale = layerScale(p);
    p.drawImage(QRectF(-20, -20, kWidth + 40, kHeight + 40), [&] {
      const Instrument in = layout(kind, color, lift, false, true);
      QImage layer(QSize(int(std::ceil((kWidth + 40) * scale)), int(std::ceil((kHeight + 40) * scale))),
                   QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter l(&layer);
      l.setRenderHint(QPainter::Antialiasing);
      l.scale(scale, scale);
      l.translate(20, 20);
      // Just the first 11 units of the body are needed, as the fade below reaches zero there.
      l.setClipRect(QRectF(QPointF(-20, -20), QPointF(in.w + 20, in.yb + 11)));
      paintParts(l, in);
      // Everything in the pen's colour, then faded out below the body's top edge.
      l.setClipping(false);
      // SourceIn puts the pen's colour wherever something was painted and keeps the coverage;
      // DestinationIn then multiplies that coverage by the alpha of the gradient. The other way
      // round, the fill would still keep the fade, but the parts must be painted before either.
      l.setCompositionMode(QPainter::CompositionMode_SourceIn);
      l.fillRect(QRectF(-20, -20, in.w + 40, in.h + 40), color);
      l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      const double top = in.y0 - 2, bottom = in.yb + 11, span = bottom - top;
      QLinearGradient g(0, top, 0, bottom);
      // Turns a height into a position on the gradient. For a fountain pen at rest top is 6 and
      // span 25: yb = 20 gives 0.56 and yb + 0.8 gives 0.592. The tip stays solid up to there,
      // drops to 45% and then fades out.
      auto stop = [&](double y) { return std::clamp((y - top) / span, 0.0, 1.0); };
      g.setColorAt(0, Qt::black);
      g.setColorAt(stop(in.yb), Qt::black);
      g.setColorAt(stop(in.yb + 0.8), QColor(0, 0, 0, 0x73));
      g.setColorAt(1, Qt::transparent);
      l.fillRect(QRectF(QPointF(-20, top), QPointF(in.w + 20, bottom)), g);
      return layer;
    }());
    p.restore();
    return;
  }
  const Instrument in = layout(kind, color, lift, dark, false);
  // Bounds the shadows only: a lift beyond 0 to 1 still moves the instrument, while blur and
  // opacity stay in range.
  const double L = std::clamp(lift, 0.0, 1.0);
  // Two shadows make the height visible. The tight one weakens from 0.24 to 0.14 as the pen rises;
  // the wide one grows from sigma 1.6 to 4.8, drops from 1.2 to 4.6 units and strengthens from
  // 0.14 to 0.30.
  shadow(p, in, 0.7, 0.5, 0.24 - 0.10 * L);
  shadow(p, in, 1.6 + 3.2 * L, 1.2 + 3.4 * L, 0.14 + 0.16 * L);
  // Black shadows hardly show on a dark surface, so a faint white glow sets off the tip. Its shape
  // is slightly wider than the tip and shows as a rim once the parts cover the middle. It is drawn
  // and blurred anew on each paint.
  if (dark) {
    const double scale = layerScale(p);
    QImage halo(QSize(int(std::ceil((kWidth + 16) * scale)), int(std::ceil((kHeight + 16) * scale))),
                QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
      QPainter h(&halo);
      h.setRenderHint(QPainter::Antialiasing);
      h.scale(scale, scale);
      h.translate(8, 8);
      h.setPen(Qt::NoPen);
      h.setBrush(QColor::fromRgba(0x38FFFFFF));
      h.drawPath(poly(in.trap(in.y0 - 0.4, in.m.c + 0.8, in.yb, in.m.e + 0.6)));
    }
    blur::gaussianBlur(halo, 1.6 * scale, blur::EdgeMode::Decal);
    p.drawImage(QRectF(-8, -8, kWidth + 16, kHeight + 16), halo);
  }
  paintParts(p, in);
  p.restore();
}

// The result is sized in pixels and carries no device pixel ratio: scale 2 gives 52 x 72, with the
// tip at (26, 16). The caller has to draw it at the size of the box.
QImage tipShadowImage(const QString& penId, const QColor& color, double scale) {
  QImage image(QSize(int(std::ceil(kWidth * scale)), int(std::ceil(kHeight * scale))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.scale(scale, scale);
    paintInstrument(p, kindOf(penId), color, 0, false, true);
  }
  blur::gaussianBlur(image, 0.7 * scale, blur::EdgeMode::Decal);
  return image;
}

void paintInkWriting(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // The icon is designed on a grid of 24 units. Both axes scale by the width, so the height of the
  // box has no effect.
  p.scale(box.width() / 24, box.width() / 24);
  const QPointF anchor(21.5, 2.5);
  // Pulls the pen towards the upper right corner at 70% of its size, which makes room for the
  // wave. The point (3, 22) moves to (8.55, 16.15).
  auto shrunk = [&](QPointF q) { return anchor + 0.7 * (q - anchor); };
  QPainterPath path(shrunk({16.5, 3.5}));
  // The clockwise arc of radius 2.83 from (16.5, 3.5) to (20.5, 7.5) has its centre at (18.5, 5.5).
  const QPointF centre = shrunk({18.5, 5.5});
  const double r = 2.83 * 0.7;
  // Angles run anticlockwise from three o'clock, so this starts at the upper left and sweeps
  // clockwise to the lower right, rounding the pen's end.
  path.arcTo(QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 135, -180);
  path.lineTo(shrunk({7, 21}));
  path.lineTo(shrunk({3, 22}));
  path.lineTo(shrunk({4, 18}));
  path.closeSubpath();
  // The wave is a second subpath in plain grid coordinates, without the shrinking. Each curve
  // starts where the one before it ended.
  path.moveTo(2, 20);
  path.cubicTo({3, 20}, {4, 15.5}, {5, 15.5});
  path.cubicTo({6, 15.5}, {4.5, 20.5}, {6, 20.5});
  path.cubicTo({7.5, 20.5}, {8, 18}, {9.5, 18});
  path.cubicTo({10.5, 18}, {10, 20.5}, {11.5, 20.5});
  path.cubicTo({13, 20.5}, {14, 19}, {22, 19});
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

}  // namespace sketch_icons

PenInstrument::PenInstrument(QString penId, QColor color, double lift, QWidget* parent)
    : ui::View(parent), penId_(std::move(penId)), color_(std::move(color)), lift_(lift) {
  // Mouse events pass through to the widget underneath, so the picture never takes a press meant
  // for it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PenInstrument::setColor(const QColor& color) {
  // An unchanged colour causes no repaint; setLift() does the same, which matters when it is
  // called for every frame.
  if (color == color_) return;
  color_ = color;
  update();
}

void PenInstrument::setLift(double lift) {
  if (lift == lift_) return;
  lift_ = lift;
  update();
}

void PenInstrument::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  // Falls back to the plain surface when the theme sets no container colour.
  const QColor surface = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
  // Cut at the bottom edge as if it stood in the tray.
  p.setClipRect(QRectF(-8, -8, width() + 16, height() + 8));
  // Has to follow the clip, which is given in the widget's own pixels. From here on the widget
  // measures 26 x 36 units whatever its size, and the body, which runs to 38, is cut at the edge.
  p.scale(width() / sketch_icons::kWidth, height() / sketch_icons::kHeight);
  sketch_icons::paintInstrument(p, sketch_icons::kindOf(penId_), color_, lift_,
                                !sketch_icons::isLightSurface(surface), false);
}
