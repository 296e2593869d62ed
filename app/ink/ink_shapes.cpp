/*
 * Turns one stroke into a clean figure by fitting candidates and comparing how far the samples
 * miss them. recognizeInkShape removes crowded points, then uses the stroke's size, length and end
 * gap to choose between closedFigure, a plain line and openPolyline. Both figure paths first
 * resample the stroke evenly, so that slow, densely sampled parts do not outweigh fast ones.
 * Corners are found roughly by rdp, then refined by intersecting lines fitted to the edges between
 * them, and sharpen lays out the final points. The functions share no state; many of them index or
 * divide without checks and rely on their callers for enough points.
 */
#include "ink/ink_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Points = QList<QPointF>;
constexpr double kPi = std::numbers::pi;

// Corners found on a closed stroke, in ring order, and the mean distance of
// the samples to the closed corner polygon.
struct Polygon {
  Points corners;
  double error;
};

// An oval in its own turned axes. The error is the mean miss of the samples, scaled to pixels so
// that it can be compared with Polygon's error.
struct Ellipse {
  QPointF center;
  double rx;  // half the extent along the principal axis
  double ry;  // half the extent across it
  double angle;
  double error;
};

// A point on the line and its unit direction.
struct Line {
  QPointF at;
  QPointF direction;
};

double shapeLengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
QPointF shapeMidpoint(QPointF a, QPointF b) { return (a + b) / 2; }

// Distance is measured from the last kept point, not the previous one, so slow drift still adds
// up: x values 0, 0.6 and 1.2 keep 0 and 1.2. When two or more points collapse into one, the last
// is added back, so callers still get a start and an end.
Points dedupe(const Points& points) {
  Points kept;
  if (points.isEmpty()) return kept;
  kept.append(points[0]);
  for (qsizetype i = 1; i < points.size(); ++i)
    if (shapeLengthOf(points[i] - kept.last()) >= 1) kept.append(points[i]);
  if (kept.size() == 1 && points.size() >= 2) kept.append(points.last());
  return kept;
}

double bboxDiag(const Points& points) {
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  return std::hypot(maxX - minX, maxY - minY);
}

double pathLength(const Points& points) {
  double length = 0;
  for (qsizetype i = 1; i < points.size(); ++i) length += shapeLengthOf(points[i] - points[i - 1]);
  return length;
}

// Points at equal arc-length spacing along the stroke, and its last point.
Points resample(const Points& points, double step) {
  // A step of 2 on a segment from 0 to 5 gives 0, 2, 4 and the end 5. The points must not be empty
  // and step must be positive.
  Points out{points[0]};
  double accumulated = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    QPointF q = points[i - 1];
    const QPointF p = points[i];
    double c = shapeLengthOf(p - q);
    // Here c is what remains of the segment and accumulated is the length walked since the last
    // placed point. accumulated is below step whenever the loop tests it, so c is above zero when
    // it divides.
    while (accumulated + c >= step) {
      const QPointF placed = q + (p - q) * ((step - accumulated) / c);
      out.append(placed);
      q = placed;
      c -= step - accumulated;
      accumulated = 0;
    }
    accumulated += c;
  }
  if (shapeLengthOf(points.last() - out.last()) > 1e-6) out.append(points.last());
  return out;
}

// Cuts the tail of a closed stroke drawn past its start: at the point of the
// last 40 % nearest to the start (the first of equally near ones).
Points trimOvershoot(const Points& points) {
  const qsizetype n = points.size();
  if (n < 8) return points;
  // With 100 samples the search covers indexes 60 to 99, which keeps it away from the samples just
  // after the start, themselves near it. If the last point is the nearest, nothing is cut.
  const auto distanceSquared = [&](qsizetype i) { return dot(points[i] - points[0], points[i] - points[0]); };
  qsizetype best = n - 1;
  for (qsizetype i = qsizetype(std::floor(0.6 * double(n))); i < n; ++i)
    if (distanceSquared(i) < distanceSquared(best)) best = i;
  return points.first(best + 1);
}

double distToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double lengthSquared = dot(d, d);
  // A segment of almost no length counts as a point. rdpMark depends on this for a closed ring,
  // where both ends coincide and the farthest sample from the start becomes the first split.
  if (lengthSquared < 1e-9) return shapeLengthOf(p - a);
  const double t = std::clamp(dot(p - a, d) / lengthSquared, 0.0, 1.0);
  return shapeLengthOf(p - (a + t * d));
}

// The polyline is taken as open, so a closed figure must repeat its first corner at the end. The
// points must not be empty, as their count divides the sum.
double meanDistToPolyline(const Points& points, const Points& poly) {
  double sum = 0;
  for (const QPointF& p : points) {
    double nearest = std::numeric_limits<double>::infinity();
    for (qsizetype i = 1; i < poly.size(); ++i)
      nearest = std::min(nearest, distToSegment(p, poly[i - 1], poly[i]));
    sum += nearest;
  }
  return sum / double(points.size());
}

void rdpMark(const Points& points, qsizetype a, qsizetype b, double eps, std::vector<bool>& marked) {
  if (b - a < 2) return;
  qsizetype farthest = -1;
  double farthestDistance = -1;
  for (qsizetype i = a + 1; i < b; ++i) {
    const double d = distToSegment(points[i], points[a], points[b]);
    if (d > farthestDistance) {
      farthestDistance = d;
      farthest = i;
    }
  }
  // Within eps the whole stretch is replaced by its chord; otherwise the farthest point is kept
  // and both halves are examined again.
  if (farthestDistance <= eps) return;
  marked[size_t(farthest)] = true;
  rdpMark(points, a, farthest, eps, marked);
  rdpMark(points, farthest, b, eps, marked);
}

// Ramer-Douglas-Peucker: the indexes kept, ascending.
QList<qsizetype> rdp(const Points& points, double eps) {
  const qsizetype n = points.size();
  std::vector<bool> marked(size_t(n), false);
  marked.front() = marked.back() = true;
  rdpMark(points, 0, n - 1, eps, marked);
  QList<qsizetype> kept;
  for (qsizetype i = 0; i < n; ++i)
    if (marked[size_t(i)]) kept.append(i);
  return kept;
}

// One edge without its first and last 15 %; with wrap the edge may run over
// the end of a ring.
Points edgeSamples(const Points& points, qsizetype from, qsizetype to, bool wrap = false) {
  const qsizetype n = points.size();
  qsizetype span = to - from;
  // Brings a span over the ring's end back to a positive count: from 50 to 0 in a ring of 60 gives
  // -50, then 10.
  if (wrap) span = ((span % n) + n) % n;
  // Leaving out the ends keeps rounded corners from tilting the fitted line. A span of 20 skips 3
  // and yields the 15 samples at offsets 3 to 17; a span below 7 skips none.
  const qsizetype skip = qsizetype(std::floor(0.15 * double(span)));
  Points samples;
  for (qsizetype i = skip; i <= span - skip; ++i) samples.append(points[(from + i) % n]);
  return samples;
}

// The total-least-squares line.
std::optional<Line> fitLine(const Points& points) {
  if (points.size() < 2) return std::nullopt;
  QPointF centroid;
  for (const QPointF& p : points) centroid += p;
  centroid /= double(points.size());
  double sxy = 0, sxx = 0, syy = 0;
  for (const QPointF& p : points) {
    const QPointF d = p - centroid;
    sxy += d.x() * d.y();
    sxx += d.x() * d.x();
    syy += d.y() * d.y();
  }
  // Half of this angle is the direction of greatest spread, which works for vertical strokes too.
  // For samples along y = x, sxx equals syy and sxy is positive, so phi is a right angle and the
  // line runs at 45 degrees.
  const double phi = std::atan2(2 * sxy, sxx - syy);
  return Line{centroid, QPointF(std::cos(phi / 2), std::sin(phi / 2))};
}

QPointF project(QPointF p, const Line& line) {
  return line.at + line.direction * dot(p - line.at, line.direction);
}

// None when the lines meet at less than about 9.8 degrees.
std::optional<QPointF> intersect(const Line& l1, const Line& l2) {
  const QPointF d1 = l1.direction, d2 = l2.direction;
  const double cross = d1.x() * d2.y() - d1.y() * d2.x();
  if (std::abs(cross) < 0.17) return std::nullopt;
  const QPointF qp = l2.at - l1.at;
  return l1.at + d1 * ((qp.x() * d2.y() - qp.y() * d2.x()) / cross);
}

// The angle between b - a and c - b, 0 to pi.
double turn(QPointF a, QPointF b, QPointF c) {
  const QPointF v1 = b - a, v2 = c - b;
  const double l1 = shapeLengthOf(v1), l2 = shapeLengthOf(v2);
  // An edge of no length counts as no turn. Otherwise going straight on gives 0, a square corner
  // pi/2 and a reversal pi.
  if (l1 < 1e-6 || l2 < 1e-6) return 0;
  return std::acos(std::clamp(dot(v1, v2) / (l1 * l2), -1.0, 1.0));
}

// Compares the root mean square distance from the chord with a limit that grows with it: 6 pixels
// for a chord of 200, but 2.5 for one of 50.
bool straight(const Points& stretch) {
  if (stretch.size() < 3) return true;
  const QPointF first = stretch.first(), last = stretch.last();
  double sumSquares = 0;
  for (const QPointF& p : stretch) {
    const double d = distToSegment(p, first, last);
    sumSquares += d * d;
  }
  return std::sqrt(sumSquares / double(stretch.size())) <= std::max(2.5, 0.03 * shapeLengthOf(last - first));
}

// Each edge between neighbouring indexes gets its own fitted line. Inner corners are where
// adjoining lines meet, or the sample itself when they are nearly parallel; the two ends are
// projected onto their lines. At least two indexes are needed.
std::optional<Points> refineOpen(const Points& samples, const QList<qsizetype>& indexes) {
  QList<Line> lines;
  for (qsizetype k = 1; k < indexes.size(); ++k) {
    const auto line = fitLine(edgeSamples(samples, indexes[k - 1], indexes[k]));
    if (!line) return std::nullopt;
    lines.append(*line);
  }
  Points corners{project(samples[indexes.first()], lines.first())};
  for (qsizetype k = 1; k + 1 < indexes.size(); ++k)
    corners.append(intersect(lines[k - 1], lines[k]).value_or(samples[indexes[k]]));
  corners.append(project(samples[indexes.last()], lines.last()));
  return corners;
}

std::optional<Polygon> fitPolygon(const Points& samples, double diag) {
  QPointF centroid;
  for (const QPointF& p : samples) centroid += p;
  centroid /= double(samples.size());
  // The ring is turned to begin at the sample farthest from the centroid, a likely corner. rdp
  // keeps its first point whatever its shape, so a start in mid-edge would add a false vertex.
  qsizetype start = 0;
  for (qsizetype i = 1; i < samples.size(); ++i)
    if (shapeLengthOf(samples[i] - centroid) > shapeLengthOf(samples[start] - centroid)) start = i;
  Points ring = samples.sliced(start) + samples.first(start);
  Points closedRing = ring;
  closedRing.append(ring.first());

  QList<qsizetype> vertices = rdp(closedRing, std::max(6.0, 0.06 * diag));
  // The last index is the repeated start and lies one past the end of ring, so it must go before
  // ring is indexed.
  vertices.removeLast();
  const auto vertexTurn = [&](qsizetype k) {
    const qsizetype v = vertices.size();
    return turn(ring[vertices[(k + v - 1) % v]], ring[vertices[k]], ring[vertices[(k + 1) % v]]);
  };
  // Removes vertices turning less than 0.6 radians, about 34 degrees. Each removal changes the
  // turns of its neighbours, so the scan begins again after it, and it stops at three vertices.
  bool merged = true;
  while (vertices.size() > 3 && merged) {
    merged = false;
    for (qsizetype k = 0; k < vertices.size(); ++k) {
      if (vertexTurn(k) < 0.6) {
        vertices.removeAt(k);
        merged = true;
        break;
      }
    }
  }
  const qsizetype v = vertices.size();
  if (v < 3 || v > 5) return std::nullopt;

  QList<Line> edges;
  for (qsizetype k = 0; k < v; ++k) {
    const auto line = fitLine(edgeSamples(ring, vertices[k], vertices[(k + 1) % v], k == v - 1));
    if (!line) return std::nullopt;
    edges.append(*line);
  }
  Points corners;
  for (qsizetype k = 0; k < v; ++k) {
    const QPointF sample = ring[vertices[k]];
    const QPointF corner = intersect(edges[(k + v - 1) % v], edges[k]).value_or(sample);
    // Lines meeting at a shallow angle can cross far away. A corner more than a quarter of the
    // diagonal from its sample, 25 pixels for a diagonal of 100, rejects the polygon.
    if (shapeLengthOf(corner - sample) > 0.25 * diag) return std::nullopt;
    corners.append(corner);
  }
  Points closed = corners;
  closed.append(corners.first());
  return Polygon{corners, meanDistToPolyline(samples, closed)};
}

std::optional<Ellipse> fitEllipse(const Points& samples) {
  const auto axis = fitLine(samples);
  if (!axis) return std::nullopt;
  const QPointF c = axis->at;
  const double theta = std::atan2(axis->direction.y(), axis->direction.x());
  const double cosT = std::cos(theta), sinT = std::sin(theta);
  std::vector<double> us, vs;
  for (const QPointF& p : samples) {
    const QPointF d = p - c;
    // From here u runs along the principal axis and v across it, both measured from the centroid.
    us.push_back(d.x() * cosT + d.y() * sinT);
    vs.push_back(-d.x() * sinT + d.y() * cosT);
  }
  const auto [minU, maxU] = std::minmax_element(us.begin(), us.end());
  const auto [minV, maxV] = std::minmax_element(vs.begin(), vs.end());
  const double rx = (*maxU - *minU) / 2, ry = (*maxV - *minV) / 2;
  if (rx < 8 || ry < 8) return std::nullopt;
  // The centre comes from the middle of the extents, since uneven samples pull the centroid aside.
  const double cu = (*maxU + *minU) / 2, cv = (*maxV + *minV) / 2;
  double sum = 0;
  for (size_t i = 0; i < us.size(); ++i)
    sum += (rx + ry) / 2 * std::abs(std::hypot((us[i] - cu) / rx, (vs[i] - cv) / ry) - 1);
  return Ellipse{c + QPointF(cu * cosT - cv * sinT, cu * sinT + cv * cosT), rx, ry, theta,
                 sum / double(samples.size())};
}

// The nearest multiple of a right angle when the angle lies within tolerance.
double snapAxis(double angle, double tolerance) {
  // An angle of 1.5 with tolerance 0.14 becomes pi/2, being 0.07 away; 1.3 stays as it is.
  const double snapped = std::round(angle / (kPi / 2)) * (kPi / 2);
  return std::abs(angle - snapped) <= tolerance ? snapped : angle;
}

// A point just off a corner towards a neighbour, so that a smoothing stroke
// renderer keeps the corner sharp.
QPointF guard(QPointF p, QPointF q) {
  const double d = shapeLengthOf(q - p);
  if (d < 1e-6) return p;
  // The offset is 1.5 pixels, or a third of a short edge, so that the guards from its two ends do
  // not cross: an edge of 3 gets offsets of 1.
  return p + (q - p) * (std::min(d / 3, 1.5) / d);
}

Points sharpen(const Points& points, bool closed) {
  const qsizetype n = points.size();
  Points out;
  if (!closed) {
    out.append(points.first());
    for (qsizetype i = 1; i + 1 < n; ++i)
      out << guard(points[i], points[i - 1]) << points[i] << guard(points[i], points[i + 1]);
    out.append(points.last());
    return out;
  }
  // The seam lies in the middle of the first edge, not at a corner.
  const QPointF seam = shapeMidpoint(points[0], points[1]);
  out.append(seam);
  // Starts at corner 1 and ends at corner 0, because the seam lies between corners 0 and 1. Four
  // corners give 14 points, with the seam at both ends.
  for (qsizetype i = 1; i <= n; ++i) {
    const qsizetype k = i % n;
    const QPointF corner = points[k];
    out << guard(corner, points[(k + n - 1) % n]) << corner << guard(corner, points[(k + 1) % n]);
  }
  out.append(seam);
  return out;
}

// Expects three to five corners in ring order, as fitPolygon delivers. Four become a rectangle or
// square only if each turn is within 0.26 radians, about 15 degrees, of a right angle; otherwise
// they are kept as drawn.
InkShapeFit beautifyPolygon(const Points& corners) {
  if (corners.size() == 3) return {QStringLiteral("triangle"), sharpen(corners, true)};
  if (corners.size() == 5) return {QStringLiteral("pentagon"), sharpen(corners, true)};
  for (qsizetype k = 0; k < 4; ++k)
    if (std::abs(turn(corners[(k + 3) % 4], corners[k], corners[(k + 1) % 4]) - kPi / 2) > 0.26)
      return {QStringLiteral("quad"), sharpen(corners, true)};

  qsizetype longest = 0;
  for (qsizetype i = 1; i < 4; ++i)
    if (shapeLengthOf(corners[(i + 1) % 4] - corners[i]) >
        shapeLengthOf(corners[(longest + 1) % 4] - corners[longest]))
      longest = i;
  // The longest edge sets the direction, as a small slip of a corner tilts it least.
  const QPointF edge = corners[(longest + 1) % 4] - corners[longest];
  const double a = snapAxis(std::atan2(edge.y(), edge.x()), 0.14);
  const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
  QPointF centre;
  for (const QPointF& p : corners) centre += p;
  centre /= 4;
  double hw = 0, hh = 0;
  for (const QPointF& p : corners) {
    // Averaging over the corners evens out their errors: corners of a true 100 by 60 rectangle
    // give 50 and 30.
    hw += std::abs(dot(p - centre, along)) / 4;
    hh += std::abs(dot(p - centre, across)) / 4;
  }
  QString kind = QStringLiteral("rectangle");
  // Half sizes of 50 and 46 differ by 4, within the limit of 5, and give a square with half size
  // 48.
  if (std::abs(hw - hh) <= 0.1 * std::max(hw, hh)) {
    kind = QStringLiteral("square");
    hw = hh = (hw + hh) / 2;
  }
  const auto place = [&](double u, double v) { return centre + along * u + across * v; };
  return {kind, sharpen({place(-hw, -hh), place(hw, -hh), place(hw, hh), place(-hw, hh)}, true)};
}

InkShapeFit ellipseShape(Ellipse e) {
  const double a = snapAxis(e.angle, 0.17);
  QString kind = QStringLiteral("ellipse");
  // Radii of 50 and 44 have a ratio of 0.88, so they become a circle of radius 47.
  if (std::min(e.rx, e.ry) / std::max(e.rx, e.ry) >= 0.85) {
    kind = QStringLiteral("circle");
    e.rx = e.ry = (e.rx + e.ry) / 2;
  }
  const double cosA = std::cos(a), sinA = std::sin(a);
  Points points;
  // One point every 5 degrees; the first is repeated below to close the outline, 73 in all.
  for (int i = 0; i < 72; ++i) {
    const double t = 2 * kPi * i / 72;
    const double u = e.rx * std::cos(t), v = e.ry * std::sin(t);
    points.append(e.center + QPointF(u * cosA - v * sinA, u * sinA + v * cosA));
  }
  points.append(points.first());
  return {kind, points};
}

std::optional<InkShapeFit> closedFigure(const Points& points, double diag, double length) {
  // A length of 960 gives a step of 10, and anything below 192 uses 2. The overshoot is cut before
  // fitting, so that the extra tail does not count as part of the outline.
  const Points samples = trimOvershoot(resample(points, std::max(2.0, length / 96)));
  if (samples.size() < 8) return std::nullopt;
  const auto ellipse = fitEllipse(samples);
  const auto polygon = fitPolygon(samples, diag);
  const bool ellipseFits = ellipse && ellipse->error <= 0.06 * diag;
  if (polygon && polygon->error <= 0.05 * diag) {
    const qsizetype corners = polygon->corners.size();
    // When both fit, up to four corners win with the smaller error, but five must be below 0.7 of
    // the ellipse's, since a pentagon can follow an oval closely. The order of the tests matters:
    // ellipse is read only once ellipseFits has proved it present.
    if (!ellipseFits || (corners <= 4 && polygon->error < ellipse->error) ||
        (corners == 5 && polygon->error < 0.7 * ellipse->error))
      return beautifyPolygon(polygon->corners);
  }
  if (ellipseFits) return ellipseShape(*ellipse);
  return std::nullopt;
}

std::optional<InkShapeFit> openPolyline(const Points& points, double diag, double length) {
  const Points samples = resample(points, std::max(2.0, length / 96));
  const double eps = std::max(6.0, 0.05 * diag);
  const QList<qsizetype> indexes = rdp(samples, eps);
  // Three to six kept points mean two to five edges.
  if (indexes.size() < 3 || indexes.size() > 6) return std::nullopt;
  const auto corners = refineOpen(samples, indexes);
  if (!corners) return std::nullopt;
  for (qsizetype i = 1; i < corners->size(); ++i)
    if (shapeLengthOf((*corners)[i] - (*corners)[i - 1]) < 12) return std::nullopt;
  // With a diagonal of 200, eps is 10 and the mean miss may be at most 3.5 pixels. The check of
  // each stretch below catches a bowed edge that this mean would hide.
  if (meanDistToPolyline(samples, *corners) > 0.35 * eps) return std::nullopt;
  for (qsizetype k = 1; k < indexes.size(); ++k)
    if (!straight(samples.sliced(indexes[k - 1], indexes[k] - indexes[k - 1] + 1))) return std::nullopt;
  return InkShapeFit{QStringLiteral("polyline"), sharpen(*corners, false)};
}

}  // namespace

namespace ink_shapes {

std::optional<InkShapeFit> recognizeInkShape(const QList<QPointF>& input) {
  const Points points = dedupe(input);
  if (points.size() < 2) return std::nullopt;
  const double diag = bboxDiag(points);
  if (diag < 30) return std::nullopt;
  const double length = pathLength(points);
  const QPointF first = points.first(), last = points.last();
  const double gap = shapeLengthOf(last - first);

  // With a diagonal of 200 the ends may lie 40 pixels apart, and the path must be longer than 320.
  // This choice is final: a closed stroke that fits no figure is not tried as a line or polyline.
  if (gap <= std::max(18.0, 0.2 * diag) && length > 1.6 * diag) return closedFigure(points, diag, length);

  if (gap >= 30) {
    double deviation = 0;
    for (const QPointF& p : points) deviation = std::max(deviation, distToSegment(p, first, last));
    // The worst point decides, not the mean: ends 200 pixels apart allow a bulge of 24.
    if (deviation <= std::max(10.0, 0.12 * gap)) return InkShapeFit{QStringLiteral("line"), {first, last}};
  }
  return openPolyline(points, diag, length);
}

}  // namespace ink_shapes
