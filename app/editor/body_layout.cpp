/*
 * Lays out a text document step by step, so that a long one can be shown before all its lines are
 * broken. Block heights start as estimates and become real from the top down: blocks numbered
 * under laid_ are laid out, the rest are not. Drawing, hit tests and block boxes push that edge as
 * far as they need, and slices after frames carry it to the end. Very long blocks may stop part
 * way and are extended on demand. Heights and their running sums must change together, as every
 * block's position comes from the sums.
 */
#include "editor/body_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/frame_scheduler.h"

namespace {

// Qt's layout counts in 64ths of a pixel, truncating.
qint64 fixed(qreal value) { return qint64(value * 64); }
// 10.3 px becomes 659 and comes back as 10.296875. Heights are kept as whole 64ths, so adding and
// taking away differences leaves no rounding drift in the sums.
qreal real(qint64 value) { return qreal(value) / 64; }

// install() knows this layout by its object name.
const QString kName = QStringLiteral("bodyLayout");

}  // namespace

// Builds a Fenwick tree in one pass: slot i holds the sum of as many heights as its lowest set bit
// says, and passes its sum on to its parent. Heights 3, 5, 2, 4 give slots 3, 8, 2, 14; slot 0
// stays unused.
void BodyLayout::Sums::assign(const std::vector<qint64>& heights) {
  tree_.assign(heights.size() + 1, 0);
  for (size_t i = 1; i < tree_.size(); ++i) {
    tree_[i] += heights[i - 1];
    const size_t parent = i + (i & (~i + 1));
    if (parent < tree_.size()) tree_[parent] += tree_[i];
  }
}

// Only the slots covering the block change: of four blocks, index 2 touches slots 3 and 4.
void BodyLayout::Sums::add(int index, qint64 delta) {
  for (size_t i = size_t(index) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

// The block at index is not included, so the number of blocks as index gives the total. With
// heights 3, 5, 2, 4, before(3) adds slots 3 and 2: 2 + 8 = 10.
qint64 BodyLayout::Sums::before(int index) const {
  qint64 sum = 0;
  for (size_t i = size_t(index); i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

// Finds the block holding y by halving steps down the tree. With heights 3, 5, 2, 4 and y = 9,
// slot 4 (14) is too much, slot 2 (8) fits and leaves 1, slot 3 (2) is too much: index 2, which
// spans 8 to 10. Blocks of no height are passed over, and a y past the end gives the last block.
// assign() must have run before.
int BodyLayout::Sums::indexAt(qint64 y) const {
  const size_t n = tree_.size() - 1;
  size_t at = 0;
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  for (; step > 0; step /= 2) {
    if (at + step <= n && tree_[at + step] <= y) {
      at += step;
      y -= tree_[at];
    }
  }
  return int(std::min(at, n ? n - 1 : 0));
}

BodyLayout::BodyLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
  setObjectName(kName);
  reset();
}

// A second call on the same document changes nothing. Otherwise the document takes ownership of
// the new layout and deletes its old one.
void BodyLayout::install(QTextDocument* document) {
  if (document->documentLayout()->objectName() != kName)
    document->setDocumentLayout(new BodyLayout(document));
}

// Without a page width there is nothing to break lines against, and the layout methods return
// early.
bool BodyLayout::hasWidth() const { return document()->pageSize().width() > 0; }

// Must compute both sides exactly as reset() does, each part truncated by itself; another order of
// rounding would report a change at every edit and lay out everything again.
bool BodyLayout::sidesChanged() const {
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  const qint64 left = fixed(frame.leftMargin()) + fixed(frame.border()) + fixed(frame.padding());
  const qint64 right = fixed(document()->pageSize().width()) - fixed(frame.rightMargin()) -
                       fixed(frame.border()) - fixed(frame.padding());
  return left != left_ || right != right_;
}

// Every block estimated again, as after a change of the width.
void BodyLayout::reset() {
  width_ = document()->pageSize().width();
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  left_ = fixed(frame.leftMargin()) + fixed(frame.border()) + fixed(frame.padding());
  right_ = fixed(width_) - fixed(frame.rightMargin()) - fixed(frame.border()) - fixed(frame.padding());
  // The first block's font and line height stand for the whole document in the estimates.
  const QTextBlock head = document()->begin();
  const QFontMetricsF metrics(head.charFormat().font());
  averageChar_ = metrics.averageCharWidth();
  lineStep_ = head.blockFormat().lineHeight(std::ceil(metrics.height()), 1);
  heights_.assign(size_t(document()->blockCount()), 0);
  QTextBlock block = document()->begin();
  for (size_t i = 0; i < heights_.size() && block.isValid(); ++i, block = block.next())
    heights_[i] = estimate(block);
  sums_.assign(heights_);
  // Heights are estimates again, so no block counts as laid out, even if its QTextLayout still
  // holds lines for the old width.
  laid_ = 0;
  sliceLater();
}

qint64 BodyLayout::top() const {
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  return fixed(frame.topMargin()) + fixed(frame.border()) + fixed(frame.padding());
}

qint64 BodyLayout::bottom() const {
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  return top() + sums_.before(int(heights_.size())) + fixed(frame.bottomMargin()) + fixed(frame.border()) +
         fixed(frame.padding());
}

// The lines its characters would fill at an average width.
qint64 BodyLayout::estimate(const QTextBlock& block) const {
  if (!hasWidth() || !block.isVisible()) return 0;
  const qreal width = std::max<qreal>(1, real(right_ - left_));
  // For 200 characters of 7 px in a width of 600 px, 1400 / 600 rounds up to 3 lines. The length
  // counts the paragraph separator, and an empty block still gets one line.
  const qreal lines = std::max<qreal>(1, std::ceil(qreal(block.length()) * averageChar_ / width));
  return fixed(lines * lineStep_);
}

// For the unlaid rest of a long block. Unlike estimate(), it gives 0 when nothing is left.
qint64 BodyLayout::estimateChars(int chars) const {
  if (chars <= 0) return 0;
  const qreal width = std::max<qreal>(1, real(right_ - left_));
  return fixed(std::ceil(qreal(chars) * averageChar_ / width) * lineStep_);
}

// The block's lines broken and placed as Qt's layout does; gives its height. A long block stops once its
// lines pass the reach, its remainder estimated.
qint64 BodyLayout::layOut(const QTextBlock& block, Reach reach) const {
  if (!block.isVisible()) return 0;
  QTextLayout* layout = block.layout();
  const QTextBlockFormat format = block.blockFormat();
  const Qt::LayoutDirection direction = block.textDirection();
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(direction);
  option.setTabs(format.tabPositions());
  Qt::Alignment align = option.alignment();
  // The block's own alignment replaces the document's default only when it is set; visualAlignment
  // then mirrors it for right-to-left text.
  if (format.hasProperty(QTextFormat::BlockAlignment)) align = format.alignment();
  option.setAlignment(QStyle::visualAlignment(direction, align));
  if (format.nonBreakableLines()) option.setWrapMode(QTextOption::ManualWrap);
  layout->setTextOption(option);

  const qint64 indent = fixed(format.indent() * document()->indentWidth());
  // The indent goes to the side where the text starts: the left, or the right for right-to-left
  // text.
  const qint64 left = left_ + fixed(format.leftMargin()) + (direction == Qt::RightToLeft ? 0 : indent);
  const qint64 right = right_ - fixed(format.rightMargin()) - (direction == Qt::RightToLeft ? indent : 0);
  qint64 y = 0;
  qint64 bottom = 0;
  bool first = true;
  // Shorter blocks are laid out whole whatever the reach says.
  const bool stops = block.length() > kLongBlockChars;
  const int textLength = block.length() - 1;
  int end = 0;
  // Set once a line passes the reach's character: where the lines may stop.
  std::optional<qint64> stopAt;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    qint64 l = left;
    qint64 r = right;
    // The text indent applies to the first line alone, again on the side where the text starts.
    if (std::exchange(first, false)) {
      const qint64 textIndent = fixed(format.textIndent());
      if (direction == Qt::LeftToRight)
        l += textIndent;
      else
        r -= textIndent;
    }
    line.setLineWidth(real(r - l));
    // A glyph wider than the line breaks anywhere, as in Qt's layout.
    if (fixed(line.naturalTextWidth()) > r - l &&
        option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) {
      // The changed wrap mode serves this one line; the block's option is put back straight after,
      // so the following lines break at words again.
      QTextOption anywhere = option;
      anywhere.setWrapMode(QTextOption::WrapAnywhere);
      layout->setTextOption(anywhere);
      line.setLineWidth(std::max<qreal>(line.naturalTextWidth(), real(r - l)));
      layout->setTextOption(option);
    }
    const qreal raw = std::ceil(line.ascent() + line.descent() + line.leading());
    const qint64 height = fixed(format.lineHeight(raw, 1));
    // With a small line height the line itself can be taller than the step to the next one, so its
    // bottom is tracked apart from y.
    const qint64 lineBottom = fixed(format.lineHeight(line.height(), 1));
    qint64 adjustment = 0;
    // A fixed height puts the baseline four fifths down: with ascent 15, no leading and height 20,
    // the adjustment is 15 - 16 = -1 and the line moves down 1 px. With a minimum height, the
    // extra space goes above the line.
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
      adjustment = fixed(line.ascent() + std::max<qreal>(line.leading(), 0)) - (height * 4) / 5;
    else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
      adjustment = fixed(line.height()) - height;
    // Relative to left_, because place() moves the whole layout there.
    line.setPosition(QPointF(real(l - left_), real(y - adjustment)));
    bottom = y + lineBottom;
    y += height;
    end = line.textStart() + line.textLength();
    if (!stops || end >= textLength) continue;
    // Fixed once, at the first line ending past the character: the lower of the wanted y and this
    // line's bottom, plus kAheadPx to spare.
    if (!stopAt && end > reach.chars) stopAt = std::max(reach.y, y) + fixed(kAheadPx);
    if (stopAt && y >= *stopAt) break;
  }
  layout->endLayout();
  // The real height of the lines so far plus a guess for the rest, so the blocks below stand
  // roughly where they will end up.
  if (stops && end < textLength) return y + estimateChars(textLength - end);
  return std::max(y, bottom);
}

// Read from the lines themselves, with no flag to keep in step: the last line ends before the text
// does. A block without lines is not partial, so callers must have laid it out first.
bool BodyLayout::isPartial(const QTextBlock& block) {
  if (block.length() <= kLongBlockChars) return false;
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return false;
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  return last.textStart() + last.textLength() < block.length() - 1;
}

// Down to y, and half the lines to spare still ahead of the character, for the caret's moves.
bool BodyLayout::reaches(const QTextBlock& block, Reach reach) const {
  if (!isPartial(block)) return true;
  const QTextLayout* layout = block.layout();
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  if (last.textStart() + last.textLength() <= reach.chars) return false;
  const qint64 charY = fixed(layout->lineForTextPosition(reach.chars).y());
  // layOut() goes a full kAheadPx past the character, while half of that is enough here. The gap
  // lets the caret move on for a while before the block must be laid out again.
  return fixed(last.y() + last.height()) >= std::max(reach.y, charY + fixed(kAheadPx) / 2);
}

// Laid out again from its start, at least twice as far as before, so that a reach moving down costs as
// much in all as a few layouts of the block.
bool BodyLayout::extend(const QTextBlock& block, Reach reach) const {
  if (reaches(block, reach)) return false;
  const QTextLayout* layout = block.layout();
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  // With lines up to character 3000 and a reach of 3100, the new aim is 6000.
  reach.chars = std::max(reach.chars, 2 * (last.textStart() + last.textLength()));
  setHeight(block.blockNumber(), layOut(block, reach));
  return true;
}

// Looks only at blocks under laid_, and tells whether any height may have changed so that the
// caller can look again.
bool BodyLayout::extendBetween(qint64 from, qint64 to) const {
  bool extended = false;
  const int last = std::min(sums_.indexAt(std::max<qint64>(0, to - top())), laid_ - 1);
  for (int index = sums_.indexAt(std::max<qint64>(0, from - top())); index <= last; ++index) {
    const QTextBlock block = document()->findBlockByNumber(index);
    if (block.length() <= kLongBlockChars) continue;
    // Taken anew for each block, since extending one above shifts it.
    const qint64 blockTop = top() + sums_.before(index);
    extended |= extend(block, Reach{0, to - blockTop});
  }
  return extended;
}

// Makes sure the lines at a document position exist: first all blocks up to its own, then, in a
// long block, as far as the character.
void BodyLayout::layOutPosition(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid() || !hasWidth()) return;
  layOutThrough(block.blockNumber());
  if (extend(block, Reach{position - block.position(), 0})) changedSince();
}

// Heights moved by a long block laid out farther: painted again, the size told after the frame.
void BodyLayout::changedSince() const {
  // The cast is needed because layout also happens inside const queries, while the signal is not
  // const. The huge rectangle covers the whole document.
  emit const_cast<BodyLayout*>(this)->update(QRectF(0, 0, 1e9, 1e9));
  sliceLater();
}

// Keeps heights_ and sums_ in step: the sums get the difference to the old height, so heights_
// must still hold it on entry.
void BodyLayout::setHeight(int index, qint64 height) const {
  const qint64 delta = height - heights_[size_t(index)];
  if (!delta) return;
  heights_[size_t(index)] = height;
  sums_.add(index, delta);
}

// The block passed must be the one numbered laid_. A long block gets only its first stretch of
// lines here.
void BodyLayout::layOutNext(QTextBlock& block) const {
  setHeight(laid_, layOut(block, Reach{0, 0}));
  ++laid_;
  block = block.next();
}

// Blocks are laid out in order with none left out, because laid_ is a single edge; reaching a
// block far down means laying out all those above it.
void BodyLayout::layOutThrough(int index) const {
  if (!hasWidth() || index < laid_) return;
  QTextBlock block = document()->findBlockByNumber(laid_);
  while (laid_ <= index && block.isValid()) layOutNext(block);
  sliceLater();
}

void BodyLayout::layOutToY(qint64 y) const { layOutBetween(y, y); }

// Until no long block between them stops short: a long block laid out farther moves the blocks below.
void BodyLayout::layOutBetween(qint64 from, qint64 to) const {
  if (!hasWidth()) return;
  // If a long block's real lines come out shorter than estimated, later blocks rise into the range
  // and need laying out too. The loop ends once a pass extends nothing.
  do {
    QTextBlock block = document()->findBlockByNumber(laid_);
    while (block.isValid() && sums_.before(laid_) <= to - top()) layOutNext(block);
  } while (extendBetween(from, to));
  sliceLater();
}

// The position is worked out at each use rather than stored, as heights above may have changed.
// Call it before reading or drawing the block's layout by position.
qint64 BodyLayout::place(const QTextBlock& block) const {
  const qint64 y = top() + sums_.before(block.blockNumber());
  block.layout()->setPosition(QPointF(real(left_), real(y)));
  return y;
}

// After the next frame: a slice, and the size the laid-out part now gives.
void BodyLayout::sliceLater() const {
  // At most one slice waits at a time, and none once all blocks are laid out and the current size
  // has been told. documentSize() may itself lay out the document, so it is asked only when that
  // is complete.
  if (sliceQueued_ || !hasWidth() || (isComplete() && documentSize() == told_)) return;
  sliceQueued_ = true;
  // The layout may be deleted before the frame ends, and the callback then does nothing.
  QPointer<BodyLayout> self(const_cast<BodyLayout*>(this));
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    // Cleared before the slice runs, so that slice() can queue the next one.
    self->sliceQueued_ = false;
    self->slice();
  });
  ui::FrameScheduler::scheduleFrame();
}

void BodyLayout::slice() {
  if (!hasWidth()) return;
  QTextBlock block = document()->findBlockByNumber(laid_);
  int chars = 0;
  while (!isComplete() && block.isValid() && chars < kSliceChars) {
    // One huge block counts as a full slice at most, and an empty one as 1. The test comes before
    // the block, so a slice lays out at least one block and the work moves on.
    chars += std::min(block.length(), kSliceChars);
    layOutNext(block);
  }
  tellSize();
  sliceLater();
}

void BodyLayout::tellSize() {
  const QSizeF size = documentSize();
  if (size == told_) return;
  // Stored before the signal, so a listener that leads back here does not have the same size told
  // twice.
  told_ = size;
  emit documentSizeChanged(size);
}

// Replaces the heights of the edited blocks and leaves the others as they are. Only a change of
// width or side margins, or an empty height list, starts everything again.
void BodyLayout::documentChanged(int from, int, int charsAdded) {
  QTextDocument* doc = document();
  if (doc->pageSize().width() != width_ || heights_.empty() || sidesChanged()) {
    reset();
    emit update(QRectF(0, 0, 1e9, 1e9));
    tellSize();
    return;
  }
  const QTextBlock first = doc->findBlock(from);
  // The block after the inserted text holds the text that followed it.
  const QTextBlock last = doc->findBlock(from + charsAdded);
  const int start = first.isValid() ? first.blockNumber() : doc->blockCount() - 1;
  const int added = (last.isValid() ? last.blockNumber() : doc->blockCount() - 1) - start + 1;
  const int grown = doc->blockCount() - int(heights_.size());
  // The old blocks the edit replaced follow from the counts. Splitting one block gives added 2,
  // grown 1, removed 1; joining two gives added 1, grown -1, removed 2.
  const int removed = std::clamp(added - grown, 0, int(heights_.size()) - start);
  // Top and height are taken before the lists change, for the repaint at the end.
  const qint64 oldTop = top() + sums_.before(start);
  qint64 oldHeight = 0;
  for (int i = start; i < start + removed; ++i) oldHeight += heights_[size_t(i)];
  // With equal counts the indexes still fit, and setHeight() mends the sums block by block.
  // Otherwise every later index shifts, so zeros are put in and the tree is built again.
  if (removed != added) {
    heights_.erase(heights_.begin() + start, heights_.begin() + start + removed);
    heights_.insert(heights_.begin() + start, size_t(added), 0);
    sums_.assign(heights_);
  }
  // The edited blocks laid out now when they lie in the laid-out part; a long paste is laid out as reached.
  const bool inLaidOut = start < laid_;
  const bool now = inLaidOut && charsAdded <= kSliceChars;
  // The edge moves with the block count, but not above the edited blocks. With laid_ 6, start 5
  // and four blocks joined into one, 6 - 3 = 3 would be too low, so it stays at 6.
  if (now) laid_ = std::max(laid_ + grown, start + added);
  qint64 newHeight = 0;
  QTextBlock block = first;
  for (int i = start; i < start + added && block.isValid(); ++i, block = block.next()) {
    // A long block is laid out at least to the end of the inserted text.
    const int editEnd = from + charsAdded - block.position();
    const qint64 h = now ? layOut(block, Reach{std::max(0, editEnd), 0}) : estimate(block);
    setHeight(i, h);
    newHeight += h;
  }
  // After a long paste the edge falls back to the first edited block, so blocks below that were
  // laid out before are done again by later slices.
  if (inLaidOut && !now) laid_ = start;
  const qreal width = real(right_ - left_) + real(left_) * 2;
  // With an unchanged height nothing below has moved, and repainting the edited strip is enough.
  if (newHeight == oldHeight)
    emit update(QRectF(0, real(oldTop), width, real(newHeight)));
  else
    emit update(QRectF(0, real(oldTop), width, 1e9));
  tellSize();
  sliceLater();
}

QSizeF BodyLayout::documentSize() const {
  if (!hasWidth()) return {};
  // With whole_ set, the size is exact at the cost of laying out everything now. Otherwise it
  // includes estimates and can change as slices run.
  if (whole_) layOutThrough(int(heights_.size()) - 1);
  return {width_, real(bottom())};
}

QRectF BodyLayout::frameBoundingRect(QTextFrame* frame) const {
  if (frame != document()->rootFrame()) return {};
  return {QPointF(0, 0), documentSize()};
}

// While this object lives, blockBoundingRect() answers for blocks not yet laid out from their
// estimates. With another kind of layout the cast gives null and it has no effect.
BodyLayout::Estimating::Estimating(QTextDocument* document)
    : layout_(dynamic_cast<BodyLayout*>(document->documentLayout())) {
  if (layout_) layout_->estimating_ = true;
}

// The flag is simply cleared, not counted: the end of a nested object would end the outer one's
// effect too.
BodyLayout::Estimating::~Estimating() {
  if (layout_) layout_->estimating_ = false;
}

QRectF BodyLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid() || !hasWidth()) return {};
  // Without this branch, asking for a block far down would lay out all those above it.
  if (estimating_ && block.blockNumber() >= laid_) {
    const int index = block.blockNumber();
    return {real(left_), real(top() + sums_.before(index)), real(right_ - left_),
            real(heights_[size_t(index)])};
  }
  layOutThrough(block.blockNumber());
  if (cursor_ && block.length() > kLongBlockChars) {
    const QTextCursor cursor = cursor_();
    bool extended = false;
    // Both ends of the selection count, so a long block has lines at the anchor as well as at the
    // caret.
    for (const int position : {cursor.anchor(), cursor.position()}) {
      if (position >= block.position() && position < block.position() + block.length())
        extended |= extend(block, Reach{position - block.position(), 0});
    }
    if (extended) changedSince();
  }
  place(block);
  const QTextLayout* layout = block.layout();
  QRectF box = layout->boundingRect();
  // A long block's box holds its estimated remainder too.
  if (isPartial(block)) box.setHeight(real(heights_[size_t(block.blockNumber())]));
  box.moveTopLeft(layout->position());
  return box;
}

// An exact hit gives -1 outside the text. A fuzzy one gives the nearest place: 0 above the text,
// the end of the last block below it.
int BodyLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
  if (!hasWidth()) return -1;
  const qint64 y = fixed(point.y());
  layOutToY(y);
  if (y < top()) return accuracy == Qt::ExactHit ? -1 : 0;
  const int index = sums_.indexAt(y - top());
  const QTextBlock block = document()->findBlockByNumber(index);
  if (!block.isValid()) return -1;
  // Below the text: its end.
  if (y >= top() + sums_.before(int(heights_.size())))
    return accuracy == Qt::ExactHit ? -1 : block.position() + block.length() - 1;
  place(block);
  const QTextLayout* layout = block.layout();
  const QPointF at = point - layout->position();
  const int lines = layout->lineCount();
  if (lines == 0) return block.position();
  // The line whose span holds y: each reaches halfway to the next.
  int k = 0;
  while (k + 1 < lines) {
    const QTextLine line = layout->lineAt(k);
    const QTextLine next = layout->lineAt(k + 1);
    // With one line from 0 to 20 and the next starting at 24, the border between them lies at 22.
    if (at.y() < (line.y() + line.height() + next.y()) / 2) break;
    ++k;
  }
  const QTextLine line = layout->lineAt(k);
  if (accuracy == Qt::ExactHit) {
    const bool beyond = at.x() < line.x() || at.x() > line.x() + line.naturalTextWidth() ||
                        y >= top() + sums_.before(index + 1);
    if (beyond) return -1;
  }
  // The line counts from the start of its block, so the block's position is added to get one in
  // the document.
  return block.position() + line.xToCursor(at.x());
}

void BodyLayout::draw(QPainter* painter, const PaintContext& context) {
  if (!hasWidth()) return;
  // Without a clip the whole document is painted, and therefore laid out.
  const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
  layOutBetween(fixed(clip.top()), fixed(clip.bottom()));
  const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
  painter->setPen(context.palette.color(QPalette::Text));
  int index = sums_.indexAt(std::max<qint64>(0, fixed(clip.top()) - top()));
  for (QTextBlock block = document()->findBlockByNumber(index); block.isValid() && index < laid_;
       block = block.next(), ++index) {
    const qint64 y = place(block);
    if (real(y) > clip.bottom()) break;
    if (!block.isVisible()) continue;
    QTextLayout* layout = block.layout();
    const int start = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& selection : context.selections) {
      // Made relative to the block and then cut to it: for a block at 100 of length 11, a
      // selection from 95 to 105 becomes start 0, length 5.
      const int from = selection.cursor.selectionStart() - start;
      const int to = selection.cursor.selectionEnd() - start;
      if (from < length && to > 0 && to > from)
        selections.append({std::max(0, from), std::min(to, length) - std::max(0, from), selection.format});
    }
    layout->draw(painter, QPointF(0, 0), selections, clip);
    // Below -1 the caret stands in the input method's text.
    int cursor = context.cursorPosition;
    // Here -2 means the start of the input method's text, -3 one character further, and so on; -1
    // means no caret.
    if (cursor < -1)
      cursor =
          layout->preeditAreaText().isEmpty() ? -1 : layout->preeditAreaPosition() - (cursor + 2) + start;
    if (cursor >= start && cursor < start + length)
      layout->drawCursor(painter, QPointF(0, 0), cursor - start, cursorWidth);
  }
}
