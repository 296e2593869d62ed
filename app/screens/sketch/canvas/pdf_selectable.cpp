/*
 * Applies selection events to the text of one page as two caret offsets, start_ and end_, which
 * may stand in reverse order. A global point is mapped to layer pixels, divided by the width into
 * page units and looked up in the text; the edges then move, and _update() turns them back into
 * pixels for painting. anchor_ keeps the part that a drag by word or line must not lose, whichever
 * way the drag goes. Points have no effect until both a text and a positive width are set.
 */
#include "screens/sketch/canvas/pdf_selectable.h"

#include <algorithm>

using namespace pdf_selection;

namespace {

// Both axes are multiplied by the width, because page units are fractions of the width: at 800
// pixels, a y of 0.5 lies at 400 whatever the page's height.
QRectF scaled(const QRectF& r, double w) {
  return {r.left() * w, r.top() * w, r.width() * w, r.height() * w};
}

}  // namespace

PdfSelectable::PdfSelectable(std::function<std::optional<QPointF>(QPointF global)> toLocal)
    : toLocal_(std::move(toLocal)) {}

void PdfSelectable::setText(PdfPageTextPtr text) {
  // The same text object handed over again keeps the selection. Null is accepted too and counts as
  // a text of length 0.
  if (text == text_) return;
  text_ = std::move(text);
  reset();
}

void PdfSelectable::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  _update();
}

void PdfSelectable::reset() {
  start_.reset();
  end_.reset();
  anchor_.reset();
  _update();
}

std::optional<QPointF> PdfSelectable::_local(QPointF global) const {
  // The negated comparison refuses a NaN width as well as zero and negative ones, none of which
  // the division below could use.
  if (!(width_ > 0) || !toLocal_) return std::nullopt;
  const std::optional<QPointF> local = toLocal_(global);
  if (!local) return std::nullopt;
  return *local / width_;
}

// The right and bottom edges count as outside. text_ must be set, which _moveEdge checks before it
// asks.
bool PdfSelectable::inBounds(QPointF p) const {
  const QRectF b = text_->bounds();
  return b.left() <= p.x() && p.x() < b.right() && b.top() <= p.y() && p.y() < b.bottom();
}

Result PdfSelectable::dispatchSelectionEvent(const Event& event) {
  const std::optional<int> startBefore = start_;
  const std::optional<int> endBefore = end_;
  Result result = Result::end;
  const int n = length();
  switch (event.kind) {
    case Event::Kind::startEdge:
      result = _moveEdge(false, event.global, event.granularity);
      break;
    case Event::Kind::endEdge:
      result = _moveEdge(true, event.global, event.granularity);
      break;
    case Event::Kind::clear:
      start_.reset();
      end_.reset();
      anchor_.reset();
      result = Result::none;
      break;
    case Event::Kind::selectAll:
      start_ = 0;
      end_ = n;
      anchor_.reset();
      result = Result::none;
      break;
    case Event::Kind::selectWord:
      result = _selectAround(event.global, [this](int i) { return text_->wordAt(i); });
      break;
    case Event::Kind::selectParagraph:
      if (event.absorb) {
        start_ = 0;
        end_ = n;
        anchor_ = Range(0, n);
        result = Result::next;
      } else {
        result = _selectAround(event.global, [this](int i) { return text_->lineRangeAt(i); });
      }
      break;
    case Event::Kind::extendBy:
      result = _extendBy(event.forward, event.isEnd, event.granularity);
      break;
    case Event::Kind::extendTo:
      result = _extendTo(event.global.x(), event.isEnd, event.direction);
      break;
  }
  // An event that leaves both edges where they were causes no repaint, even if it changed the
  // anchor.
  if (start_ != startBefore || end_ != endBefore) _update();
  return result;
}

Result PdfSelectable::_moveEdge(bool isEnd, QPointF global, Granularity granularity) {
  const std::optional<QPointF> p = _local(global);
  if (!p || !text_) return Result::end;
  const int a = text_->caretAt(*p);
  switch (granularity) {
    case Granularity::word:
      _moveEdgeBy(isEnd, *p, [this](int i) { return text_->wordAt(i); });
      break;
    case Granularity::line:
    case Granularity::paragraph:
      _moveEdgeBy(isEnd, *p, [this](int i) { return text_->lineRangeAt(i); });
      break;
    case Granularity::character:
    case Granularity::document:
      anchor_.reset();
      (isEnd ? end_ : start_) = a;
      break;
  }
  // Reaching the last caret is not enough to go on to the next page: the point must also lie
  // outside the text's bounds. If this test and the one below both hold, as they can for an empty
  // text, next wins.
  if (a >= length() && !inBounds(*p)) return Result::next;
  if (a < 1 && !inBounds(*p)) return Result::previous;
  return Result::end;
}

// Moves an edge by whole words or lines while the anchor stays selected. With an anchor of 10 to
// 15, dragging the end edge back to a word at 3 to 7 gives start 15 and end 3; dragging it on to a
// word at 20 to 24 gives start 10 and end 24. The start edge works as the mirror image.
void PdfSelectable::_moveEdgeBy(bool isEnd, QPointF p, const std::function<Range(int)>& unit) {
  const int c = text_->charAt(p);
  if (c < 0) return;
  const Range u = unit(c);
  if (!anchor_) {
    // Without an anchor from an earlier press, the edge that stays becomes an empty one; if that
    // is missing too, the unit under the point serves.
    const std::optional<int> staying = isEnd ? start_ : end_;
    anchor_ = staying ? Range(*staying, *staying) : u;
  }
  const Range a = *anchor_;
  if (isEnd) {
    if (u.first < a.first) {
      start_ = a.second;
      end_ = std::min(a.first, u.first);
    } else {
      start_ = a.first;
      end_ = std::max(a.second, u.second);
    }
  } else if (u.second > a.second) {
    start_ = std::max(a.second, u.second);
    end_ = a.first;
  } else {
    start_ = std::min(a.first, u.first);
    end_ = a.second;
  }
}

Result PdfSelectable::_selectAround(QPointF global, const std::function<Range(int)>& unit) {
  const std::optional<QPointF> p = _local(global);
  if (!p || !text_) return Result::end;
  const int c = text_->charAt(*p);
  if (c < 0) return Result::end;
  // Pressing on selected text keeps the selection.
  if (start_ && end_ && *start_ != *end_ && std::min(*start_, *end_) <= c && c < std::max(*start_, *end_))
    return Result::end;
  const Range u = unit(c);
  start_ = u.first;
  end_ = u.second;
  // The unit becomes the anchor, so that a following drag by word or line grows from it in both
  // directions.
  anchor_ = u;
  return Result::end;
}

Result PdfSelectable::_extendBy(bool forward, bool isEnd, Granularity granularity) {
  const int n = length();
  // With nothing selected, a forward step sets out from the start of the text and a backward one
  // from its end, with both edges together.
  if (!end_) end_ = forward ? 0 : n;
  if (!start_) start_ = end_;
  const int d = isEnd ? *end_ : *start_;
  // With no text, n and d are both 0, so one of these two returns is taken before text_ is used
  // below.
  if (forward && d >= n) return Result::next;
  if (!forward && d < 1) return Result::previous;
  int t = d;
  switch (granularity) {
    case Granularity::character: {
      // If the low half of a pair is at 5, a step forward from 4 lands on 5 and goes on to 6, and
      // a step back from 6 goes on to 4.
      t = forward ? d + 1 : d - 1;
      // One step over both halves of a surrogate pair.
      if (0 < t && t < n && text_->text()[t].isLowSurrogate()) t += forward ? 1 : -1;
      break;
    }
    case Granularity::word:
      t = forward ? text_->nextWordEnd(d) : text_->previousWordStart(d);
      break;
    case Granularity::line:
    case Granularity::paragraph: {
      const std::vector<PdfTextLine>& lines = text_->lines();
      const int k = text_->lineOfCaret(d);
      if (k < 0) {
        t = forward ? n : 0;
      } else if (forward) {
        // The first step goes to the end of the caret's own line. A caret already there goes to
        // the end of the next line, or to the end of the text from the last one.
        t = lines[size_t(k)].end;
        if (d >= t) t = size_t(k + 1) < lines.size() ? lines[size_t(k + 1)].end : n;
      } else {
        t = lines[size_t(k)].start;
        if (t >= d) t = k > 0 ? lines[size_t(k - 1)].start : 0;
      }
      break;
    }
    case Granularity::document:
      t = forward ? n : 0;
      break;
  }
  (isEnd ? end_ : start_) = std::clamp(t, 0, n);
  return Result::end;
}

Result PdfSelectable::_extendTo(double globalX, bool isEnd, Direction direction) {
  // Only x matters here; the vertical position comes from the line number of the moving edge.
  const std::optional<QPointF> p = _local(QPointF(globalX, 0));
  if (!p || !text_ || text_->lines().empty()) return Result::end;
  const int n = length();
  const auto& lines = text_->lines();
  int t = 0;
  if (direction == Direction::backward || direction == Direction::forward) {
    const bool forward = direction == Direction::forward;
    if (!end_) end_ = forward ? 0 : n;
    if (!start_) start_ = end_;
    const int k = text_->lineOfCaret(isEnd ? *end_ : *start_);
    t = k < 0 ? 0 : text_->caretOnLine(k, p->x());
  } else {
    const bool next = direction == Direction::nextLine;
    // A move by line needs an existing selection to count from, so without one the event is passed
    // on and nothing is set.
    if (!start_ || !end_) return next ? Result::next : Result::previous;
    const int k = text_->lineOfCaret(isEnd ? *end_ : *start_) + (next ? 1 : -1);
    if (k < 0)
      t = 0;
    else if (size_t(k) < lines.size())
      t = text_->caretOnLine(k, p->x());
    else
      t = n;
  }
  (isEnd ? end_ : start_) = t;
  if (t >= n) return Result::next;
  if (t < 1) return Result::previous;
  return Result::end;
}

std::optional<QString> PdfSelectable::getSelectedContent() const {
  if (!start_ || !end_ || !text_) return std::nullopt;
  // The edges may be reversed, so they are put in order first. Two equal edges give an empty
  // string, not none.
  const int from = std::min(*start_, *end_);
  const int to = std::max(*start_, *end_);
  return text_->text().mid(from, to - from);
}

QList<QRectF> PdfSelectable::boundingBoxes() const {
  QList<QRectF> boxes;
  if (!text_) return boxes;
  const double w = std::max(width_, 0.0);
  for (const PdfTextLine& line : text_->lines()) {
    const double q = line.rect.height() / 4;
    boxes.append(scaled(line.rect.adjusted(-q, -q, q, q), w));
  }
  return boxes;
}

Geometry PdfSelectable::_compute() const {
  if (!start_ || !end_ || !text_ || !(width_ > 0)) return {};
  const int b = *start_;
  const int c = *end_;
  const double w = width_;
  // The flag is true for the edge that comes first in the text: with b at 9 and c at 4 it is false
  // for b and true for c. Both edges must be found, or the geometry stays empty.
  const std::optional<PdfCaretGeometry> first = text_->edge(b, c >= b, c);
  const std::optional<PdfCaretGeometry> last = b == c ? first : text_->edge(c, c < b, b);
  if (!first || !last) return {};
  const auto point = [w](const PdfCaretGeometry& caret, Handle handle) {
    return Point{QPointF(caret.x * w, caret.line.rect.bottom() * w), caret.line.rect.height() * w, handle};
  };
  Geometry g;
  if (b == c) {
    g.start = point(*first, Handle::collapsed);
    g.end = point(*last, Handle::collapsed);
  } else if (c < b) {
    // In a reversed selection the start edge lies at the far end, so it takes the right handle.
    g.start = point(*first, Handle::right);
    g.end = point(*last, Handle::left);
  } else {
    g.start = point(*first, Handle::left);
    g.end = point(*last, Handle::right);
  }
  for (const QRectF& r : text_->rectsFor(std::min(b, c), std::max(b, c))) g.rects.append(scaled(r, w));
  g.status = b == c ? Status::collapsed : Status::uncollapsed;
  return g;
}

void PdfSelectable::_update() {
  // Called while geometry_ still holds the old value, so this callback should only schedule
  // painting; onGeometryChanged is the one that may read the new geometry.
  if (onRepaint) onRepaint();
  Geometry g = _compute();
  if (g == geometry_) return;
  geometry_ = std::move(g);
  if (onGeometryChanged) onGeometryChanged();
}
