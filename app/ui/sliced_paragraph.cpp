#include "ui/sliced_paragraph.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// How far before a cut its break opportunity is looked for, and the text read on each side of it.
constexpr int kReach = 256;
constexpr int kContext = 32;

// The last boundary of the kind after `low` and at or before `high`, read with some context around
// them; -1 when there is none.
int lastBoundary(QStringView text, QTextBoundaryFinder::BoundaryType type, int low, int high) {
  const int from = std::max(0, low - kContext);
  const int to = std::min(int(text.size()), high + kContext);
  QTextBoundaryFinder finder(type, text.data() + from, to - from);
  finder.setPosition(std::min(high + 1, to) - from);
  for (qsizetype at = finder.toPreviousBoundary(); at > 0; at = finder.toPreviousBoundary()) {
    const int position = from + int(at);
    if (position <= low) break;
    if (position <= high && position < to) return position;
  }
  return -1;
}

// Where a slice starting at `start` ends, before `end`: near kSliceChars on, at a break opportunity.
int cutAfter(QStringView text, int start, int end) {
  if (end - start <= SlicedParagraph::kSliceChars + kReach) return end;
  const int target = start + SlicedParagraph::kSliceChars;
  const int line = lastBoundary(text, QTextBoundaryFinder::Line, target - kReach, target);
  if (line > 0) return line;
  const int grapheme = lastBoundary(text, QTextBoundaryFinder::Grapheme, target - kContext, target);
  return grapheme > 0 ? grapheme : target;
}

}  // namespace

SlicedParagraph::SlicedParagraph(Prepare prepare, PlaceLine place, Estimate estimate)
    : prepare_(std::move(prepare)), place_(std::move(place)), estimate_(std::move(estimate)) {}

std::vector<int> SlicedParagraph::cutsOf(QStringView text) {
  std::vector<int> cuts;
  for (int at = cutAfter(text, 0, int(text.size())); at < text.size();
       at = cutAfter(text, at, int(text.size())))
    cuts.push_back(at);
  return cuts;
}

SlicedParagraph::Slice SlicedParagraph::sliceOver(int start, int length) const {
  Slice slice;
  slice.start = start;
  slice.length = length;
  slice.height = estimateOf(length);
  return slice;
}

// The estimate, scaled by how far the slices laid out so far came from theirs.
qreal SlicedParagraph::estimateOf(int chars) const {
  const qreal scale = laidEstimate_ > 0 ? laidHeight_ / laidEstimate_ : 1;
  // In 64ths of a pixel, the unit of text layout, so that sums of heights stay exact.
  return std::round(estimate_(chars) * scale * 64) / 64;
}

// A slice laid out corrects the estimates of those after it not laid out yet; those before stay, so that
// what is shown above them does not move.
void SlicedParagraph::learn(int index) {
  const Slice& slice = slices_[size_t(index)];
  laidEstimate_ += estimate_(slice.length);
  laidHeight_ += slice.height;
  qreal top = sliceTop(index + 1);
  for (int k = index + 1; k < sliceCount(); ++k) {
    if (!slices_[size_t(k)].laid) setHeight(k, top, estimateOf(slices_[size_t(k)].length));
    top += slices_[size_t(k)].height;
  }
}

void SlicedParagraph::setHeight(int index, qreal top, qreal height) {
  const qreal before = std::exchange(slices_[size_t(index)].height, height);
  if (resized_ && before != height) resized_(top, before, height);
}

void SlicedParagraph::cut(int from, int to, std::vector<Slice>& into) const {
  for (int at = from; at < to;) {
    const int end = cutAfter(text_, at, to);
    into.push_back(sliceOver(at, end - at));
    at = end;
  }
}

void SlicedParagraph::setText(const QString& text) {
  text_ = text;
  laidEstimate_ = laidHeight_ = 0;
  slices_.clear();
  cut(0, int(text_.size()), slices_);
  if (slices_.empty()) slices_.push_back(sliceOver(0, 0));
}

// Lines break there already, so the two slices show what the one did; the edit then reshapes only its own
// lines and those after them in the slice.
void SlicedParagraph::splitAbove(int position) {
  lineAbove_.reset();
  const int index = sliceOf(position);
  Slice& slice = slices_[size_t(index)];
  if (!slice.laid) return;
  const QTextLine line =
      slice.layout->lineForTextPosition(std::clamp(position - slice.start, 0, slice.length));
  if (!line.isValid() || line.lineNumber() < 1) return;
  const bool keepsAbove = keepsLineAbove(*slice.layout, line, slice.start, position);
  const int above = line.lineNumber() - (keepsAbove ? 0 : 1);
  const QTextLine kept = slice.layout->lineAt(above);
  const int at = kept.textStart();
  // A slice ending in a line separator would lay out an empty line after it.
  if (at > 0 && text_.at(slice.start + at - 1) == QChar::LineSeparator) return;
  if (!keepsAbove) lineAbove_ = LineAbove{slice.start + at, kept.textLength()};
  if (above == 0) return;
  const qreal top = slice.lineTops[size_t(above)];
  Slice head;
  head.start = slice.start;
  head.length = at;
  head.height = top;
  slice.start += at;
  slice.length -= at;
  slice.height -= top;
  slice.laid = false;
  slice.layout.reset();
  slice.lineTops.clear();
  slices_.insert(slices_.begin() + index, std::move(head));
}

// The line above took what it could of the text up to the first break opportunity on the edit's line,
// or, holding none itself, was broken at the last grapheme that fitted: an edit well after either leaves it.
bool SlicedParagraph::keepsLineAbove(const QTextLayout& layout, const QTextLine& line, int sliceStart,
                                     int position) const {
  const int start = sliceStart + line.textStart();
  if (position - start < kContext) return false;
  if (lastBoundary(text_, QTextBoundaryFinder::Line, start, position - kContext) > 0) return true;
  const int aboveStart = sliceStart + layout.lineAt(line.lineNumber() - 1).textStart();
  return lastBoundary(text_, QTextBoundaryFinder::Line, aboveStart, start) < 0;
}

bool staysLeftToRight(QStringView text) {
  for (const QChar c : text) {
    switch (c.direction()) {
      case QChar::DirL:
      case QChar::DirEN:
      case QChar::DirES:
      case QChar::DirET:
      case QChar::DirCS:
      case QChar::DirON:
      case QChar::DirWS:
      case QChar::DirBN:
      case QChar::DirNSM:
        continue;
      default:
        return false;
    }
  }
  return true;
}

std::optional<QRectF> SlicedParagraph::lineAfter(int position, QStringView inserted) const {
  const int index = sliceOf(position);
  const Slice& slice = slices_[size_t(index)];
  if (!slice.laid) return std::nullopt;
  const QTextOption& option = slice.layout->textOption();
  const Qt::Alignment moving = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;
  if (option.textDirection() != Qt::LeftToRight || (option.alignment() & moving)) return std::nullopt;
  const int at = std::clamp(position - slice.start, 0, slice.length);
  const QTextLine line = slice.layout->lineForTextPosition(at);
  if (!line.isValid()) return std::nullopt;
  if (!staysLeftToRight(inserted) ||
      !staysLeftToRight(QStringView(text_).mid(slice.start + line.textStart(), line.textLength())))
    return std::nullopt;
  const int from = std::max(line.textStart(), at - kShapingReach);
  const qreal x = line.cursorToX(from);
  const qreal top = sliceTop(index) + slice.lineTops[size_t(line.lineNumber())];
  const qreal next = size_t(line.lineNumber()) + 1 < slice.lineTops.size()
                         ? slice.lineTops[size_t(line.lineNumber()) + 1]
                         : slice.height;
  return QRectF(x, top, line.x() + line.width() - x, sliceTop(index) + next - top);
}

qreal SlicedParagraph::editedTop(int position) {
  const int index = sliceOf(position);
  const qreal top = sliceTop(index);
  if (!lineAbove_ || lineAbove_->start != sliceStart(index)) return top;
  const QTextLayout& layout = layOut(index);
  if (layout.lineCount() < 2 || layout.lineAt(0).textLength() != lineAbove_->length) return top;
  return top + slices_[size_t(index)].lineTops[1];
}

void SlicedParagraph::edit(const QString& text, int from, int removed, int added) {
  splitAbove(from);
  if (text == text_) {
    reshape(from, removed);
    return;
  }
  text_ = text;
  recut(from, removed, added);
}

void SlicedParagraph::edit(int from, int removed, QStringView inserted) {
  splitAbove(from);
  if (removed == inserted.size() && QStringView(text_).mid(from, removed) == inserted) {
    reshape(from, removed);
    return;
  }
  text_.replace(from, removed, inserted.data(), inserted.size());
  recut(from, removed, int(inserted.size()));
}

// A change of formats alone keeps the cuts, and each slice's height until it is laid out again.
void SlicedParagraph::reshape(int from, int removed) {
  for (Slice& slice : slices_) {
    if (slice.start <= from + removed && slice.start + slice.length >= from) {
      slice.laid = false;
      slice.layout.reset();
    }
  }
}

void SlicedParagraph::recut(int from, int removed, int added) {
  const int delta = added - removed;
  std::vector<Slice> slices;
  size_t k = 0;
  // Before the edit: kept.
  for (; k < slices_.size() && slices_[k].start + slices_[k].length < from; ++k)
    slices.push_back(std::move(slices_[k]));
  const int recutFrom = slices.empty() ? 0 : slices.back().start + slices.back().length;
  // Touching it: cut again; after it, moved.
  const size_t touched = k;
  while (k < slices_.size() && slices_[k].start <= from + removed) ++k;
  const int recutTo = k < slices_.size() ? slices_[k].start + delta : int(text_.size());
  std::vector<Slice> recut;
  cut(recutFrom, recutTo, recut);
  // As many slices as before keep their heights until laid out again: a letter typed moves nothing below.
  for (size_t i = 0; i < recut.size() && recut.size() == k - touched; ++i)
    recut[i].height = slices_[touched + i].height;
  for (Slice& slice : recut) slices.push_back(std::move(slice));
  for (; k < slices_.size(); ++k) {
    slices_[k].start += delta;
    slices.push_back(std::move(slices_[k]));
  }
  if (slices.empty()) slices.push_back(sliceOver(0, 0));
  slices_ = std::move(slices);
}

void SlicedParagraph::relayout() {
  laidEstimate_ = laidHeight_ = 0;
  for (Slice& slice : slices_) slice = sliceOver(slice.start, slice.length);
}

qreal SlicedParagraph::height() const { return sliceTop(sliceCount()); }

qreal SlicedParagraph::sliceTop(int slice) const {
  qreal top = 0;
  for (int k = 0; k < slice; ++k) top += slices_[size_t(k)].height;
  return top;
}

int SlicedParagraph::sliceOf(int position) const {
  const auto after = std::upper_bound(slices_.begin(), slices_.end(), position,
                                      [](int p, const Slice& slice) { return p < slice.start; });
  return std::max(0, int(after - slices_.begin()) - 1);
}

int SlicedParagraph::sliceAt(qreal y) const {
  qreal top = 0;
  for (int k = 0; k < sliceCount(); ++k) {
    top += slices_[size_t(k)].height;
    if (y < top) return k;
  }
  return sliceCount() - 1;
}

const QTextLayout& SlicedParagraph::layOut(int index) {
  Slice& slice = slices_[size_t(index)];
  if (!slice.laid) {
    slice.layout = std::make_unique<QTextLayout>(text_.mid(slice.start, slice.length));
    prepare_(*slice.layout, slice.start);
    // The glyphs are kept for the paints, carets and hits that follow, as Qt keeps a document's.
    slice.layout->setCacheEnabled(true);
    slice.layout->beginLayout();
    qreal y = 0;
    bool first = index == 0;
    slice.lineTops.clear();
    for (QTextLine line = slice.layout->createLine(); line.isValid(); line = slice.layout->createLine()) {
      slice.lineTops.push_back(y);
      y = place_(*slice.layout, line, y, std::exchange(first, false));
    }
    slice.layout->endLayout();
    slice.laid = true;
    setHeight(index, sliceTop(index), y);
    learn(index);
  }
  slice.layout->setPosition(QPointF(0, sliceTop(index)));
  return *slice.layout;
}

void SlicedParagraph::layOutBetween(qreal from, qreal to) {
  for (bool laid = true; laid;) {
    laid = false;
    const int last = sliceAt(to);
    for (int k = sliceAt(from); k <= last; ++k) {
      if (isLaidOut(k)) continue;
      layOut(k);
      laid = true;
    }
  }
}

qreal SlicedParagraph::lineTop(int position) const {
  const int index = sliceOf(position);
  const Slice& slice = slices_[size_t(index)];
  const qreal top = sliceTop(index);
  if (!slice.laid) return top;
  const QTextLine line =
      slice.layout->lineForTextPosition(std::clamp(position - slice.start, 0, slice.length));
  return line.isValid() ? top + line.y() : top;
}

QTextLine SlicedParagraph::lineOf(int slice, int position) {
  const QTextLayout& layout = layOut(slice);
  return layout.lineForTextPosition(
      std::clamp(position - sliceStart(slice), 0, slices_[size_t(slice)].length));
}

QRectF SlicedParagraph::caretRect(int position) {
  const int slice = sliceOf(position);
  const QTextLine line = lineOf(slice, position);
  const qreal top = sliceTop(slice);
  if (!line.isValid()) return {0, top, 1, 10};
  return {line.cursorToX(position - sliceStart(slice)), top + line.y(), 1, line.height()};
}

int SlicedParagraph::hitTest(QPointF point) {
  layOutBetween(point.y(), point.y());
  const int slice = sliceAt(point.y());
  const QTextLayout& layout = layOut(slice);
  const qreal y = point.y() - layout.position().y();
  const int lines = layout.lineCount();
  if (lines == 0) return sliceStart(slice);
  // The line whose span holds y: each reaches halfway to the next.
  int k = 0;
  while (k + 1 < lines) {
    const QTextLine line = layout.lineAt(k);
    if (y < (line.y() + line.height() + layout.lineAt(k + 1).y()) / 2) break;
    ++k;
  }
  return onLine(slice, layout.lineAt(k), point.x());
}

// A slice's end is the next one's start, shown on that one's first line: a line ending a slice gives the
// position before it, as Qt's own wrapped lines do.
int SlicedParagraph::onLine(int slice, const QTextLine& line, qreal x) {
  int at = line.xToCursor(x);
  const bool last = slice == sliceCount() - 1;
  if (!last && at == slices_[size_t(slice)].length && at > line.textStart())
    at = layOut(slice).previousCursorPosition(at);
  return sliceStart(slice) + at;
}

int SlicedParagraph::lineStart(int position) {
  const int slice = sliceOf(position);
  const QTextLine line = lineOf(slice, position);
  return sliceStart(slice) + (line.isValid() ? line.textStart() : 0);
}

// As Qt's own line end: before the space a wrapped line ends in.
int SlicedParagraph::lineEnd(int position) {
  const int slice = sliceOf(position);
  const QTextLine line = lineOf(slice, position);
  if (!line.isValid()) return position;
  const int end = sliceStart(slice) + line.textStart() + line.textLength();
  const bool last = slice == sliceCount() - 1 && line.lineNumber() == layOut(slice).lineCount() - 1;
  if (last) return int(text_.size());
  return end > 0 && text_.at(end - 1).isSpace() ? end - 1 : end;
}

int SlicedParagraph::lineMove(int position, int lines, qreal x) {
  int slice = sliceOf(position);
  const QTextLine line = lineOf(slice, position);
  int target = (line.isValid() ? line.lineNumber() : 0) + lines;
  while (target < 0) {
    if (slice == 0) return -1;
    target += layOut(--slice).lineCount();
  }
  while (target >= layOut(slice).lineCount()) {
    if (slice == sliceCount() - 1) return -1;
    target -= layOut(slice++).lineCount();
  }
  return onLine(slice, layOut(slice).lineAt(target), x);
}

void SlicedParagraph::draw(QPainter* painter, QPointF origin,
                           const QList<QTextLayout::FormatRange>& selections, const QRectF& clip, int cursor,
                           int cursorWidth) {
  layOutBetween(clip.top() - origin.y(), clip.bottom() - origin.y());
  const int last = sliceAt(clip.bottom() - origin.y());
  for (int k = sliceAt(clip.top() - origin.y()); k <= last; ++k) {
    const QTextLayout& layout = layOut(k);
    const int start = sliceStart(k);
    const int length = slices_[size_t(k)].length;
    QList<QTextLayout::FormatRange> own;
    for (const QTextLayout::FormatRange& range : selections) {
      const int from = std::max(range.start - start, 0);
      const int to = std::min(range.start + range.length - start, length);
      if (to > from) own.append({from, to - from, range.format});
    }
    layout.draw(painter, origin, own, clip);
    const bool ends = k == sliceCount() - 1 && cursor == start + length;
    if ((cursor >= start && cursor < start + length) || ends)
      layout.drawCursor(painter, origin, cursor - start, cursorWidth);
  }
}

}  // namespace ui
