/*
 * Fits a baseline through the low points of a word's freehand strokes, turns the word level about
 * a point on that line, then scales and shifts it onto a target baseline and smooths it. Baseline
 * and size are measured on the turned points, and the placement repeats the same turn, so both
 * measures hold for what is placed. Separately, strokes are grouped into text lines by how their
 * bounds overlap vertically, starting with the tallest.
 */
#include "ink/ink_neaten.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ink/ink_bounds.h"

namespace {

using Points = QList<QPointF>;

// The least-squares line of y on x.
struct FittedLine {
  double mx;
  double my;
  double slope;

  double at(double x) const { return my + slope * (x - mx); }
};

// The value at index round((n - 1) q) of sorted values.
double pct(const std::vector<double>& sorted, double q) {
  // Needs at least one value, as size() - 1 would wrap on none. Of ten values, q = 0.2 picks index
  // round(1.8) = 2, the third smallest.
  return sorted[size_t(std::round(double(sorted.size() - 1) * q))];
}

FittedLine fitNeatLine(const Points& points) {
  double mx = 0, my = 0;
  for (const QPointF& p : points) {
    mx += p.x();
    my += p.y();
  }
  mx /= double(points.size());
  my /= double(points.size());
  double sxy = 0, sxx = 0;
  for (const QPointF& p : points) {
    sxy += (p.x() - mx) * (p.y() - my);
    sxx += (p.x() - mx) * (p.x() - mx);
  }
  // With a single point, or points stacked at one x, sxx is about zero; the line is then level
  // through the mean height.
  return {mx, my, sxx >= 1e-12 ? sxy / sxx : 0};
}

// The low points of each stroke: a hysteresis of tolerance between falling
// down the page and rising again, so that jitter makes no low points.
Points bottoms(const InkStrokeList& strokes, double tolerance) {
  Points lows;
  for (const InkStrokePtr& stroke : strokes) {
    if (stroke->pts.isEmpty()) continue;
    bool falling = true;
    QPointF candidate = stroke->pts[0], peak = candidate;
    for (const QPointF& p : stroke->pts) {
      if (falling) {
        if (p.y() >= candidate.y()) {
          // Since y grows downwards, the lowest point has the largest y. Equal heights move the
          // candidate on, so a flat bottom yields its last point.
          candidate = p;
        } else if (p.y() < candidate.y() - tolerance) {
          // The low point counts only once the stroke has risen by more than the tolerance. With
          // 0.01, heights 0.50, 0.52, 0.515 leave it open, and a following 0.50 confirms 0.52.
          lows.append(candidate);
          peak = p;
          falling = false;
        }
      } else if (p.y() <= peak.y()) {
        peak = p;
      } else if (p.y() > peak.y() + tolerance) {
        candidate = p;
        falling = true;
      }
    }
    // A stroke that ends on its way down has no later rise to confirm its lowest point.
    if (falling) lows.append(candidate);
  }
  return lows;
}

// Two passes of (previous + 2 point + next) / 4 over the inner points, and
// over the pressures when there is one per point.
InkStroke smooth(const InkStroke& stroke) {
  const qsizetype n = stroke.pts.size();
  if (n < 5) return stroke;
  const bool withPressures = stroke.pressures && stroke.pressures->size() == n;
  Points pts = stroke.pts;
  QList<double> pressures = withPressures ? *stroke.pressures : QList<double>();
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads a copy, so that a point is averaged with its neighbours' old values. Heights
    // 0, 0, 4, 0, 0 become 0, 1, 2, 1, 0 and then 0, 1, 1.5, 1, 0; the end points stay put.
    const Points before = pts;
    const QList<double> pressuresBefore = pressures;
    for (qsizetype i = 1; i + 1 < n; ++i) {
      pts[i] = (before[i - 1] + 2 * before[i] + before[i + 1]) / 4;
      if (withPressures)
        pressures[i] = (pressuresBefore[i - 1] + 2 * pressuresBefore[i] + pressuresBefore[i + 1]) / 4;
    }
  }
  InkStroke::Changes changes;
  changes.pts = pts;
  if (withPressures) changes.pressures = pressures;
  return stroke.copyWith(changes);
}

std::vector<double> sortedY(const Points& points) {
  std::vector<double> ys;
  ys.reserve(size_t(points.size()));
  for (const QPointF& p : points) ys.push_back(p.y());
  std::sort(ys.begin(), ys.end());
  return ys;
}

}  // namespace

namespace ink_neaten {

NeatResult neatenWord(const InkStrokeList& strokes, std::optional<NeatRules> rules,
                      std::optional<NeatRef> prev) {
  Points points;
  InkStrokeList freehand;
  for (const InkStrokePtr& stroke : strokes) {
    if (stroke->shape) continue;
    freehand.append(stroke);
    points += stroke->pts;
  }
  // The box takes in shape strokes too, while points holds only the freehand ones that are
  // measured and moved.
  const QRectF box = inkBounds(strokes);
  if (points.size() < 4 || box.width() < 1e-4) return {strokes, {box.bottom(), box.bottom() - box.top()}};

  const std::vector<double> ys = sortedY(points);
  Points lows = bottoms(freehand, std::max(1e-4, 0.08 * box.height()));
  if (lows.isEmpty()) lows.append({box.center().x(), box.bottom()});
  FittedLine line = fitNeatLine(lows);
  // Roughly the height of the small letters.
  const double xHeight = std::max(0.001, line.at(box.center().x()) - pct(ys, 0.2));
  // Low points far off the first line, such as the tail of a g, would drag the baseline down, so
  // the line is fitted again without them.
  Points inliers;
  for (const QPointF& p : lows)
    if (std::abs(p.y() - line.at(p.x())) < 0.35 * xHeight) inliers.append(p);
  if (inliers.size() >= 2) line = fitNeatLine(inliers);

  // Only a slight, well-supported slope is levelled.
  double tilt = 0;
  if (inliers.size() >= 4) {
    double minX = inliers[0].x(), maxX = minX, squares = 0;
    for (const QPointF& p : inliers) {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      squares += std::pow(p.y() - line.at(p.x()), 2);
    }
    const double rms = std::sqrt(squares / double(inliers.size()));
    const double angle = std::atan(line.slope);
    // The angle must lie between about 1.5 and 12.6 degrees, over low points that spread wide and
    // keep close to the line; otherwise the tilt stays 0 and the turn changes nothing.
    if (maxX - minX > 2.5 * xHeight && rms < 0.2 * xHeight && std::abs(angle) > 0.026 &&
        std::abs(angle) < 0.22)
      tilt = angle;
  }
  QPointF pivot(box.center().x(), box.bottom());
  if (!inliers.isEmpty()) {
    double meanX = 0;
    for (const QPointF& p : inliers) meanX += p.x() / double(inliers.size());
    pivot = {meanX, line.at(meanX)};
  }
  const double cosA = std::cos(tilt), sinA = std::sin(tilt);
  // Turns by -tilt about the pivot: a point along the fitted slope ends at the pivot's height, and
  // the pivot itself does not move.
  const auto rot = [&](QPointF q) {
    const QPointF d = q - pivot;
    return pivot + QPointF(d.x() * cosA + d.y() * sinA, -d.x() * sinA + d.y() * cosA);
  };

  Points turned;
  for (const QPointF& p : points) turned.append(rot(p));
  const std::vector<double> turnedYs = sortedY(turned);
  Points turnedInliers;
  for (const QPointF& p : inliers) turnedInliers.append(rot(p));
  const double base = inliers.isEmpty() ? pct(turnedYs, 0.85) : pct(sortedY(turnedInliers), 0.5);
  const double size = std::max(0.001, base - pct(turnedYs, 0.25));
  double minX = turned[0].x();
  for (const QPointF& p : turned) minX = std::min(minX, p.x());

  double target = base, scale = 1;
  // A previous baseline further off than 0.7 of the larger size influences neither position nor
  // scale.
  const bool matchesPrev = prev && std::abs(prev->baseline - base) < 0.7 * std::max(prev->size, size);
  bool onRule = false;
  if (rules && rules->spacing > 0) {
    // With offset 0.02, spacing 0.04 and base 0.105, k is round(2.125) = 2 and the ruled line lies
    // at 0.10, which is within 0.018 and becomes the target.
    const double k = std::round((base - rules->offset) / rules->spacing);
    const double ruled = rules->offset + k * rules->spacing;
    if (k >= 1 && std::abs(ruled - base) < 0.45 * rules->spacing) {
      target = ruled;
      onRule = true;
    }
  }
  // A ruled line wins over the previous baseline, but the previous size still sets the scale
  // below.
  if (!onRule && matchesPrev) target = prev->baseline;
  if (matchesPrev) {
    const double ratio = prev->size / size;
    // Goes 0.6 of the way to the previous size, within limits: ratio 1.2 gives 1.12, while 1.6
    // would give 1.36 and is held at 1.18.
    if (ratio > 0.6 && ratio < 1.7) scale = std::clamp(1 + 0.6 * (ratio - 1), 0.85, 1.18);
  }

  NeatResult result;
  result.strokes.reserve(strokes.size());
  for (const InkStrokePtr& stroke : strokes) {
    if (stroke->shape) {
      result.strokes.append(stroke);
      continue;
    }
    Points placed;
    placed.reserve(stroke->pts.size());
    for (const QPointF& q : stroke->pts) {
      const QPointF r = rot(q);
      // Scaling is about the left edge and the baseline, so the word keeps its left edge and base
      // lands exactly on target whatever the scale.
      placed.append({minX + (r.x() - minX) * scale, target + (r.y() - base) * scale});
    }
    InkStroke::Changes changes;
    changes.pts = placed;
    result.strokes.append(std::make_shared<const InkStroke>(smooth(stroke->copyWith(changes))));
  }
  // The size is given as scaled, so that a word matched against this one follows what was laid
  // down.
  result.ref = {target, size * scale};
  return result;
}

QRectF inkBounds(const InkStrokeList& strokes) {
  bool any = false;
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const InkStrokePtr& stroke : strokes) {
    for (const QPointF& p : stroke->pts) {
      if (!any) {
        left = right = p.x();
        top = bottom = p.y();
        any = true;
        continue;
      }
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      top = std::min(top, p.y());
      bottom = std::max(bottom, p.y());
    }
  }
  return any ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
}

QList<QList<qsizetype>> inkLines(const InkStrokeList& strokes) {
  struct TextLine {
    QRectF box;
    QList<qsizetype> idx;
  };
  std::vector<QRectF> boxes;
  std::vector<qsizetype> order;
  for (qsizetype i = 0; i < strokes.size(); ++i) {
    boxes.push_back(inkBounds({strokes[i]}));
    order.push_back(i);
  }
  // Tallest first, so that dots and accents find the line of their letters already there; equal
  // heights keep page order.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    return boxes[size_t(a)].height() > boxes[size_t(b)].height();
  });

  std::vector<TextLine> lines;
  for (const qsizetype i : order) {
    const QRectF& s = boxes[size_t(i)];
    const double t = s.top(), b = s.bottom(), h = b - t;
    TextLine* best = nullptr;
    double bestScore = 0;
    for (TextLine& line : lines) {
      const double lineTop = line.box.top(), lineBottom = line.box.bottom(),
                   lineHeight = lineBottom - lineTop;
      const double middle = t + h / 2;
      // A small mark within the line's height or a little above it.
      const bool mark = h < 0.35 * lineHeight && middle > lineTop - 0.6 * lineHeight && middle < lineBottom;
      // Other strokes score the overlap as a share of the smaller height, negative when apart. A
      // stroke from 0.15 to 0.25 against a line from 0.10 to 0.20 scores 0.5 and joins it.
      const double score =
          mark ? 1
               : (std::min(b, lineBottom) - std::max(t, lineTop)) / std::max(1e-6, std::min(h, lineHeight));
      if (!best || score > bestScore) {
        best = &line;
        bestScore = score;
      }
    }
    if (best && bestScore > 0.35) {
      best->idx.append(i);
      // The grown box is what later strokes are scored against, so the order of joining matters.
      best->box = ink::unite(best->box, s);
    } else {
      lines.push_back({s, {i}});
    }
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TextLine& a, const TextLine& b) { return a.box.top() < b.box.top(); });
  QList<QList<qsizetype>> result;
  for (TextLine& line : lines) {
    // Strokes joined in order of height, so page order within the line is restored here.
    std::sort(line.idx.begin(), line.idx.end());
    result.append(line.idx);
  }
  return result;
}

}  // namespace ink_neaten
