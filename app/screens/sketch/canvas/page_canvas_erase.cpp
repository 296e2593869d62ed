// Erasing on a page canvas. The stroke eraser hides every stroke it touches
// (its radius is the eraser size on screen, at every zoom) and removes them,
// whole, when the pointer lifts. The pixel eraser (its radius is the size in
// page units, so it zooms with the ink) cuts strokes apart while the pointer
// moves and writes the pieces where the cut strokes stood when it lifts.
// Either is one undo step, and each names the strokes it takes away by their
// stored text.
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "ink/ink_bounds.h"
#include "ink/ink_index.h"
#include "ink/ink_paint.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "screens/sketch/canvas/page_canvas.h"

namespace {

// A stylus barrel button (bits 0x06) erases whatever the tool.
constexpr int kBarrelButtons = 0x06;

struct PiecePoint {
  QPointF at;
  double pressure;
};

InkStrokePtr pieceOf(const InkStroke& cut, const QList<PiecePoint>& piece) {
  auto s = std::make_shared<InkStroke>();
  s->color = cut.color;
  s->width = cut.width;
  s->opacity = cut.opacity;
  s->brush = cut.brush;
  s->highlighter = cut.highlighter;
  s->nib = cut.nib;
  s->rec = cut.rec;
  s->rt = cut.rt;
  s->pts.reserve(piece.size());
  QList<double> pressures;
  for (const PiecePoint& p : piece) {
    s->pts.append(p.at);
    pressures.append(p.pressure);
  }
  if (cut.pressures) s->pressures = pressures;
  return s;
}

// The square within `r` of `p`, where a stroke the eraser touches has its bounds.
QRectF reachOf(QPointF p, double r) { return QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r)); }

}  // namespace

bool PageCanvas::_eraseFor(const ui::PointerEvent& e) const {
  if (params_.tools->mode() == u"eraser") return true;
  return e.device == ui::PointerDevice::Stylus && (int(e.buttons) & kBarrelButtons) != 0;
}

void PageCanvas::_beginErase() {
  eraseTouched_.clear();
  eraseBefore_.clear();
  if (params_.tools->eraserMode != u"pixel") {
    eraseMap_.reset();
    return;
  }
  QList<int> map(ink_.strokes().size());
  for (int i = 0; i < map.size(); ++i) map[i] = i;
  eraseMap_ = ink::BlockList<int>(std::move(map));
  eraseBefore_ = ink_.texts();
}

void PageCanvas::_eraseAt(QPointF local) {
  const double width = params_.pageWidth;
  if (width <= 0) return;
  _moveRing(local);
  const QPointF p = local / width;
  if (eraseMap_) {
    _pixelEraseAt(p);
    return;
  }
  const double r = params_.tools->eraserSize / width;
  QList<QRectF> areas;
  for (int i : ink_.near(reachOf(p, r))) {
    if (erased_.contains(i) || !ink::strokeHit(ink_.strokes()[i], p, r)) continue;
    erased_.insert(i);
    areas.append(ink::strokeBounds(ink_.strokes()[i]));
  }
  if (!areas.isEmpty()) _repaintInk(areas);
}

void PageCanvas::_pixelEraseAt(QPointF p) {
  const double r = params_.tools->eraserSize / kRefWidth;
  QList<QRectF> areas;
  std::vector<ink::StrokeCut> cuts;
  for (int i : ink_.near(reachOf(p, r))) {
    const InkStrokePtr& stroke = ink_.strokes()[i];
    if (!ink::strokeHit(stroke, p, r)) continue;
    if (stroke->shape) {
      areas.append(ink::strokeBounds(stroke));
      cuts.push_back({i, {}});
      continue;
    }
    std::optional<InkStrokeList> pieces = _cutStroke(*stroke, p, r);
    if (!pieces) continue;
    areas.append(_cutArea(stroke, p, r));
    cuts.push_back({i, std::move(*pieces)});
  }
  if (!cuts.empty()) {
    // Each piece keeps the position its stroke had when the erase began.
    for (const ink::StrokeCut& c : cuts) eraseTouched_.insert((*eraseMap_)[c.index]);
    eraseMap_->cut(cuts, [](const ink::StrokeCut&, qsizetype, int began) { return began; });
    ink_.cut(cuts);
  }
  if (!areas.isEmpty()) _repaintInk(areas);
}

QRectF PageCanvas::_cutArea(const InkStrokePtr& stroke, QPointF c, double r) const {
  const QRectF bounds = ink::strokeBounds(stroke);
  // A brush's grain runs along the whole stroke, and a see-through stroke is drawn as one: either
  // looks different away from the cut once it is in pieces.
  if (stroke->brush || stroke->translucent()) return bounds;
  // Elsewhere a cut changes the ink within the eraser's circle only, and the new ends' caps and
  // joins reach into it; the stroke's width and a few pixels cover what smoothing moves near them.
  const double pad = 2 * stroke->width + 4 / std::max(params_.pageWidth, 1.0);
  const QRectF near = reachOf(c, r + pad) & bounds;
  return near.isEmpty() ? bounds : near;
}

std::optional<InkStrokeList> PageCanvas::_cutStroke(const InkStroke& stroke, QPointF c, double r) {
  const QList<QPointF>& pts = stroke.pts;
  const auto pr = [&](qsizetype i) {
    return stroke.pressures && i < stroke.pressures->size() ? (*stroke.pressures)[i] : 1.0;
  };
  const auto sq = [](QPointF v) { return QPointF::dotProduct(v, v); };
  const double r2 = r * r;
  // A point on the circle's edge, where an earlier cut left a piece's end, stays: the segment into it
  // may meet the circle at or past its end by rounding, and dropping the point would drop the piece.
  const double inside2 = r2 * (1 - 1e-9);
  QList<QList<PiecePoint>> pieces;
  QList<PiecePoint> current;
  bool hit = false;
  const auto close = [&] {
    if (current.size() >= 2) pieces.append(current);
    current.clear();
  };
  for (qsizetype i = 0; i < pts.size(); ++i) {
    const QPointF rel = pts[i] - c;
    const double d2 = sq(rel);
    if (!(d2 < inside2))  // a not-a-number distance counts as outside
      current.append(PiecePoint{pts[i], pr(i)});
    else
      hit = true;
    if (i == pts.size() - 1) break;
    const QPointF d = pts[i + 1] - pts[i];
    const double len = sq(d);
    if (len < 1e-12) continue;
    const double b = 2 * QPointF::dotProduct(d, rel);
    const double disc = b * b - 4 * len * (d2 - r2);
    if (!(disc > 0)) continue;
    const double root = std::sqrt(disc);
    const double t1 = (-b - root) / (2 * len);
    const double t2 = (-b + root) / (2 * len);
    if (t2 <= 0 || t1 >= 1) continue;
    if (t1 > 0) current.append(PiecePoint{pts[i] + d * t1, pr(i) + (pr(i + 1) - pr(i)) * t1});
    close();
    if (t2 < 1) current.append(PiecePoint{pts[i] + d * t2, pr(i) + (pr(i + 1) - pr(i)) * t2});
    hit = true;
  }
  close();
  if (!hit) return std::nullopt;
  InkStrokeList out;
  for (const QList<PiecePoint>& piece : pieces) out.append(pieceOf(stroke, piece));
  return out;
}

void PageCanvas::_moveRing(std::optional<QPointF> at) {
  const double size = params_.tools->eraserSize;
  const double r = (eraseMap_ ? size * params_.pageWidth / kRefWidth : size) + 2;
  const auto area = [r](QPointF c) {
    return QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)).toAlignedRect();
  };
  if (eraserAt_) update(area(*eraserAt_));
  eraserAt_ = at;
  if (eraserAt_) update(area(*eraserAt_));
}

InkStrokeList PageCanvas::_shownStrokes() const {
  InkStrokeList shown;
  shown.reserve(ink_.strokes().size());
  int i = 0;
  for (const InkStrokePtr& s : ink_.strokes()) {
    if (!erased_.contains(i) && !selection_.lifted().contains(i)) shown.append(s);
    ++i;
  }
  return shown;
}

void PageCanvas::_repaintInk(const QList<QRectF>& areas) {
  if (!_bakeInPlace()) {
    inkDirty_ = inkDirty_ || !inkImage_.isNull();
    update();
    return;
  }
  // One pass over the strokes and one paint for every area of this step together.
  const double scale = inkImage_.devicePixelRatio();
  const QRegion pixels = _pixelsOf(areas, scale);
  _redrawPixels(pixels, scale);
  update(QTransform::fromScale(1 / scale, 1 / scale).map(pixels).boundingRect().adjusted(-1, -1, 1, 1));
}

QCoro::Task<> PageCanvas::_commitErase() {
  if (eraseMap_) {
    co_await _commitPixelErase();
    co_return;
  }
  if (erased_.isEmpty()) co_return;
  // Taken off the page at once: the indexes of erased_ name the strokes as they stand now. A bake drawn
  // in place shows the page without them already, and a sliced one goes on.
  const PageInkChange change = ink_.replace(erased_.values(), {});
  erased_.clear();
  if (_bakeInPlace() && !bakePartial_ && selection_.lifted().isEmpty()) {
    baked_ = ink_.strokes().list();
    InkBakeCache::remember(inkImage_, baked_, pageSize());
  } else if (!_bakeInPlace()) {
    inkDirty_ = true;
  }
  update();
  std::function<void(SketchEdit)> onEdit = params_.onEdit;
  auto write = change.write();
  co_await write;
  if (onEdit) onEdit(change.undoStep());
}

QCoro::Task<> PageCanvas::_commitPixelErase() {
  const ink::BlockList<int> map = *std::exchange(eraseMap_, std::nullopt);
  if (eraseTouched_.isEmpty()) co_return;
  QList<int> indexes = eraseTouched_.values();
  std::sort(indexes.begin(), indexes.end());
  // Each cut stroke gives way to its pieces where it stood: the shown strokes that began as it, which
  // stand together, in the order of the strokes they began as.
  QList<sketch_history::StrokeRun> runs;
  for (int i : std::as_const(indexes))
    if (i < eraseBefore_.size()) runs.append({{eraseBefore_[i]}, {}, i});
  const ink::PageStrokes& shown = ink_.strokes();
  auto began = map.begin();
  auto run = runs.begin();
  for (auto s = shown.begin(); s != shown.end() && began != map.end() && run != runs.end(); ++s, ++began) {
    while (run != runs.end() && run->at < *began) ++run;
    if (run != runs.end() && run->at == *began) run->put << (*s)->toJson();
  }
  eraseTouched_.clear();
  eraseBefore_.clear();
  co_await _storeInk(ink_.storedInPlace(std::move(runs)));
}

void PageCanvas::_cancelErase() {
  _moveRing(std::nullopt);
  if (eraseMap_) {
    eraseMap_.reset();
    eraseTouched_.clear();
    eraseBefore_.clear();
    uncaught::launch(_load());
    return;
  }
  if (erased_.isEmpty()) return;
  QList<QRectF> areas;
  for (int i : std::as_const(erased_)) areas.append(ink::strokeBounds(ink_.strokes()[i]));
  erased_.clear();
  _repaintInk(areas);
}
