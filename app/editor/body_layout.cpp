/*
 * Lays out a document's blocks in order and as needed, keeping their heights in 64ths of a pixel
 * in a list and in a tree of partial sums that must agree. Blocks numbered below laid_ have been
 * laid out; the rest hold estimates. Queries and painting first lay out as far as they need, then
 * read positions from the sums; what is left is done in portions after frames. Blocks above
 * kLongBlockChars go to a sliced paragraph, and after it may have laid out slices followSlices()
 * must carry its height back to the sums. The const methods do this work too, so a query can move
 * blocks, scroll the view and emit signals.
 */
#include "editor/body_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/frame_scheduler.h"

namespace {

// Qt's layout counts in 64ths of a pixel, truncating.
qint64 fixed(qreal value) { return qint64(value * 64); }

// The document's characters over [from, from + count), read one by one: neither the paragraph's text is
// copied nor a cursor placed, which would lay the paragraph out.
QString charactersOf(const QTextDocument& document, int from, int count) {
  // Left uninitialised because the loop writes each of the count characters.
  QString text(count, Qt::Uninitialized);
  for (int k = 0; k < count; ++k) text[k] = document.characterAt(from + k);
  return text;
}
// Back to pixels. What fixed() cut off stays lost: 10.99 becomes 703, which reads back as
// 10.984375.
qreal real(qint64 value) { return qreal(value) / 64; }

// A caret may reach a little below its line's slot (in 64ths).
constexpr qint64 kCaretBelow = 2 * 64;

// Marks a document's layout as this kind, so that install() can tell it from another.
const QString kName = QStringLiteral("bodyLayout");

}  // namespace

// Builds the tree in one pass. Slot 0 is unused; slot i holds the sum of as many heights, ending
// with the i-th, as the lowest set bit of i says. Heights 10, 20, 30, 40 give the slots 10, 30,
// 30, 100.
void BodyLayout::Sums::assign(const std::vector<qint64>& heights) {
  tree_.assign(heights.size() + 1, 0);
  for (size_t i = 1; i < tree_.size(); ++i) {
    tree_[i] += heights[i - 1];
    // i & (~i + 1) is the lowest set bit of i, 2 for 6. A slot's contributors all have lower
    // numbers, so its sum is complete by the time it is passed on to its parent.
    const size_t parent = i + (i & (~i + 1));
    if (parent < tree_.size()) tree_[parent] += tree_[i];
  }
}

// The index counts from 0, the slots from 1. With four blocks, a change at index 2 goes to slots 3
// and 4, the ones whose sums cover it.
void BodyLayout::Sums::add(int index, qint64 delta) {
  for (size_t i = size_t(index) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

// The height above the block at index, without its own; with the number of blocks as index, the
// total. For heights 10, 20, 30, 40, before(3) adds slots 3 and 2: 30 + 30 = 60.
qint64 BodyLayout::Sums::before(int index) const {
  qint64 sum = 0;
  for (size_t i = size_t(index); i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

// The block holding y, found by descending the tree in halving steps. For heights 10, 20, 30, 40
// and y = 35, slot 4 (100) is too much, slot 2 (30) is passed leaving 5, slot 3 (30) is too much:
// index 2. Needs assign() to have run and no height below 0.
int BodyLayout::Sums::indexAt(qint64 y) const {
  const size_t n = tree_.size() - 1;
  size_t at = 0;
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  for (; step > 0; step /= 2) {
    // Equality passes the block, so a y on a border belongs to the lower block, and blocks of
    // height 0, such as hidden ones, are stepped over.
    if (at + step <= n && tree_[at + step] <= y) {
      at += step;
      y -= tree_[at];
    }
  }
  // A y past the end gives the last block, and an empty list gives 0, so callers must check for
  // themselves whether the block exists or y lies below the text.
  return int(std::min(at, n ? n - 1 : 0));
}

BodyLayout::BodyLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
  setObjectName(kName);
  reset();
}

// Calling this again on the same document changes nothing. The document owns the layout it is
// given.
void BodyLayout::install(QTextDocument* document) {
  if (document->documentLayout()->objectName() != kName)
    document->setDocumentLayout(new BodyLayout(document));
}

// Without a page width no line can be broken: estimates are 0 and the methods that lay out return
// at once.
bool BodyLayout::hasWidth() const { return document()->pageSize().width() > 0; }

// Computes the text's edges just as reset() does and compares them with the stored ones. The two
// formulas must stay the same, or each edit would look like a change of margins and estimate the
// whole document again.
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
  const QTextBlock head = document()->begin();
  // The first block's font and line height serve for the estimates of all blocks; a block in
  // another font is corrected when it is laid out.
  const QFontMetricsF metrics(head.charFormat().font());
  averageChar_ = metrics.averageCharWidth();
  lineStep_ = head.blockFormat().lineHeight(std::ceil(metrics.height()), 1);
  heights_.assign(size_t(document()->blockCount()), 0);
  // Cleared before resizing, since resizing alone would keep sliced paragraphs broken at the old
  // width.
  long_.clear();
  long_.resize(heights_.size());
  anyLong_ = false;
  QTextBlock block = document()->begin();
  for (size_t i = 0; i < heights_.size() && block.isValid(); ++i, block = block.next())
    heights_[i] = estimate(block);
  sums_.assign(heights_);
  // No height counts as laid out any more, so the next query starts again from the first block.
  laid_ = 0;
  sliceLater();
}

qint64 BodyLayout::top() const {
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  return fixed(frame.topMargin()) + fixed(frame.border()) + fixed(frame.padding());
}

// Adds up the estimates as well, so the document's end moves while blocks are being laid out.
qint64 BodyLayout::bottom() const {
  const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  return top() + sums_.before(int(heights_.size())) + fixed(frame.bottomMargin()) + fixed(frame.border()) +
         fixed(frame.padding());
}

// The lines its characters would fill at an average width.
qint64 BodyLayout::estimate(const QTextBlock& block) const {
  // A hidden block takes no room, here as in layOut().
  if (!hasWidth() || !block.isVisible()) return 0;
  const qreal width = std::max<qreal>(1, real(right_ - left_));
  // The length counts the block's separator, so an empty paragraph still gets one line. 200
  // characters of 8 pixels in a width of 600 make 2.67, rounded up to 3 lines; with a line step of
  // 20 that is 60 pixels, or 3840. The width is at least 1, so margins wider than the page do not
  // divide by zero.
  const qreal lines = std::max<qreal>(1, std::ceil(qreal(block.length()) * averageChar_ / width));
  return fixed(lines * lineStep_);
}

// As estimate(), for part of a long block and with that block's own mean advance. No characters
// give 0 here, not one line.
qint64 BodyLayout::estimateChars(int chars, qreal advance) const {
  if (chars <= 0) return 0;
  const qreal width = std::max<qreal>(1, real(right_ - left_));
  return fixed(std::ceil(qreal(chars) * advance / width) * lineStep_);
}

// The mean advance of the first characters of the text, as shaped: the font's average width may be far from
// that of the text's own letters.
qreal BodyLayout::sampledAdvance(const QString& text) const {
  constexpr int kSample = 512;
  const QString sample = text.left(kSample);
  // An empty text, or one whose sample measures no width, falls back to the average of the first
  // block's font.
  if (sample.isEmpty()) return averageChar_;
  const qreal advance = QFontMetricsF(document()->defaultFont()).horizontalAdvance(sample) / sample.size();
  return advance > 0 ? advance : averageChar_;
}

// Gathers what placeLine() needs for a block's lines: its options and its left and right edges in
// 64ths, counted from the page's edge.
BodyLayout::Lines BodyLayout::linesOf(const QTextBlock& block) const {
  Lines lines;
  lines.format = block.blockFormat();
  lines.direction = block.textDirection();
  lines.option = document()->defaultTextOption();
  lines.option.setTextDirection(lines.direction);
  lines.option.setTabs(lines.format.tabPositions());
  Qt::Alignment align = lines.option.alignment();
  // An alignment set on the block wins over the document's default.
  if (lines.format.hasProperty(QTextFormat::BlockAlignment)) align = lines.format.alignment();
  // Turns the alignment into the side meant on screen: in right-to-left text a plain left
  // alignment becomes right.
  lines.option.setAlignment(QStyle::visualAlignment(lines.direction, align));
  if (lines.format.nonBreakableLines()) lines.option.setWrapMode(QTextOption::ManualWrap);
  const bool rtl = lines.direction == Qt::RightToLeft;
  // The indent is taken from the side where the text starts. Two levels of 40 pixels move the left
  // edge 80 to the right, or in right-to-left text the right edge 80 to the left.
  const qint64 indent = fixed(lines.format.indent() * document()->indentWidth());
  lines.left = left_ + fixed(lines.format.leftMargin()) + (rtl ? 0 : indent);
  lines.right = right_ - fixed(lines.format.rightMargin()) - (rtl ? indent : 0);
  return lines;
}

// Breaks one line at the width left for it, sets its position and returns the y where the next
// line starts. bottom receives where this line's own height ends, which can be below that y. y
// counts from the top of the block or slice.
qint64 BodyLayout::placeLine(QTextLayout& layout, QTextLine& line, const Lines& lines, qint64 y, bool first,
                             qint64& bottom) const {
  const QTextBlockFormat& format = lines.format;
  line.setLeadingIncluded(true);
  qint64 l = lines.left;
  qint64 r = lines.right;
  if (first) {
    const qint64 textIndent = fixed(format.textIndent());
    if (lines.direction == Qt::LeftToRight)
      l += textIndent;
    else
      r -= textIndent;
  }
  line.setLineWidth(real(r - l));
  // A glyph wider than the line breaks anywhere, as in Qt's layout.
  if (fixed(line.naturalTextWidth()) > r - l &&
      lines.option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) {
    // The freer wrapping holds for this line alone; the block's option is put back below, before
    // the next line is made.
    QTextOption anywhere = lines.option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(anywhere);
    line.setLineWidth(std::max<qreal>(line.naturalTextWidth(), real(r - l)));
    layout.setTextOption(lines.option);
  }
  const qreal raw = std::ceil(line.ascent() + line.descent() + line.leading());
  // The block's line height applied to the rounded-up height: 150 percent of 20 pixels gives a
  // slot of 30.
  const qint64 height = fixed(format.lineHeight(raw, 1));
  qint64 adjustment = 0;
  // With a fixed height, ascent and leading are made to end at four fifths of the slot. An ascent
  // of 16 in a slot of 40 gives 16 - 32 = -16, so the line is set 16 pixels lower. With a minimum
  // height, a line higher than its slot is moved up by the difference.
  if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
    adjustment = fixed(line.ascent() + std::max<qreal>(line.leading(), 0)) - (height * 4) / 5;
  else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
    adjustment = fixed(line.height()) - height;
  // x is relative to left_, because place() and the painting of slices add left_ themselves.
  line.setPosition(QPointF(real(l - left_), real(y - adjustment)));
  bottom = y + fixed(format.lineHeight(line.height(), 1));
  return y + height;
}

// The block's lines broken and placed as Qt's layout does; gives its height. A long block's height is its
// slices', laid out or estimated.
qint64 BodyLayout::layOut(const QTextBlock& block) const {
  if (!block.isVisible()) return 0;
  // The first call for a long block creates its sliced paragraph.
  if (block.length() > kLongBlockChars) return fixed(paragraphOf(block).height());
  // A block that is no longer long gives up its slices, since their presence is what makes
  // painting and hit tests treat it as long.
  long_[size_t(block.blockNumber())].reset();
  QTextLayout* layout = block.layout();
  // Kept shaped after layout: otherwise every paint shapes the line again.
  layout->setCacheEnabled(true);
  const Lines lines = linesOf(block);
  layout->setTextOption(lines.option);
  qint64 y = 0;
  qint64 bottom = 0;
  bool first = true;
  layout->beginLayout();
  // The text indent applies to the first line only, hence the flag that is cleared as it is
  // passed.
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
    y = placeLine(*layout, line, lines, y, std::exchange(first, false), bottom);
  layout->endLayout();
  // The last line may reach below the start of a next one, and the following block must clear
  // both.
  return std::max(y, bottom);
}

// Records where a short block's lines stand after it was laid out. The next edit compares the new
// lines with these to see whether only one line changed.
BodyLayout::EditedLines BodyLayout::editedLinesOf(const QTextBlock& block) {
  EditedLines edited;
  edited.block = block.blockNumber();
  edited.position = block.position();
  edited.length = block.length();
  edited.leftToRight = ui::staysLeftToRight(block.text());
  const QTextLayout* layout = block.layout();
  for (int k = 0; k < layout->lineCount(); ++k) {
    const QTextLine line = layout->lineAt(k);
    edited.lines.push_back({line.textStart(), line.position(), line.width()});
  }
  return edited;
}

// The part of one line that an edit may have changed, relative to the block, or nothing when other
// text may have moved too. at counts from the block's start, and the block must be laid out again
// already.
std::optional<QRectF> BodyLayout::editedLine(const QTextBlock& block, const EditedLines& before, int at,
                                             int removed, int added, qreal height) {
  // The record must be of this very block just before this edit: a length of 20 with 1 removed and
  // 3 added has to be 22 now. Blocks holding nothing but their separator are left out.
  if (before.block != block.blockNumber() || before.position != block.position() ||
      before.length + added - removed != block.length() || before.length <= 1 || block.length() <= 1)
    return std::nullopt;
  const QTextLayout* layout = block.layout();
  const QTextOption& option = layout->textOption();
  // With these alignments an edit can also move the text before it on the line.
  const Qt::Alignment moving = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;
  if (option.textDirection() != Qt::LeftToRight || (option.alignment() & moving) || !before.leftToRight ||
      !ui::staysLeftToRight(block.text()) || layout->lineCount() != int(before.lines.size()))
    return std::nullopt;
  // Every line starts on the text it started on, where it stood, as wide.
  for (int k = 0; k < layout->lineCount(); ++k) {
    const EditedLines::Line& was = before.lines[size_t(k)];
    // A line that started inside the removed text has no start to compare with.
    if (was.start > at && was.start <= at + removed) return std::nullopt;
    const QTextLine line = layout->lineAt(k);
    // Starts after the edit shift with the text: a line that began at 30 must begin at 33 after an
    // edit at 10 that removed 2 characters and added 5.
    if (line.textStart() != (was.start <= at ? was.start : was.start + added - removed) ||
        line.position() != was.position || line.width() != was.width)
      return std::nullopt;
  }
  const QTextLine line = layout->lineForTextPosition(at);
  if (!line.isValid()) return std::nullopt;
  // Begins a few characters before the edit, because shaping can change the neighbours of a
  // changed letter, but not before the line.
  const qreal x = line.cursorToX(std::max(line.textStart(), at - ui::kShapingReach));
  const int next = line.lineNumber() + 1;
  // The last line's slot ends above the block's spacing below it.
  const qreal bottom = next < layout->lineCount()
                           ? layout->lineAt(next).y()
                           : std::min(height, line.y() + line.height() + real(kCaretBelow));
  return QRectF(x, line.y(), line.x() + line.width() - x, bottom - line.y());
}

// Gives the long block's paragraph, building it on first use. The reference holds until the entry
// is reset or replaced.
ui::SlicedParagraph& BodyLayout::paragraphOf(const QTextBlock& block) const {
  std::unique_ptr<Long>& entry = long_[size_t(block.blockNumber())];
  // The entry may be of another block that had this number, so the block itself is compared.
  if (entry && entry->block == block) return *entry->paragraph;
  entry = std::make_unique<Long>();
  entry->block = block;
  // The callbacks may keep this pointer: the paragraph belongs to the entry and goes with it, and
  // moving the owning pointers within long_ leaves the entry where it is.
  Long* held = entry.get();
  entry->paragraph = std::make_unique<ui::SlicedParagraph>(
      [this, held](QTextLayout& layout, int start) {
        // Fills held->lines, which the line callback below reads, so a slice has to be prepared
        // before its lines are placed.
        held->lines = linesOf(held->block);
        prepareSlice(held->block, held->lines.option, layout, start);
      },
      [this, held](QTextLayout& layout, QTextLine& line, qreal y, bool first) {
        qint64 bottom = 0;
        return real(placeLine(layout, line, held->lines, fixed(y), first, bottom));
      },
      [this, held](int chars) { return real(estimateChars(chars, held->advance)); });
  // The block's number is asked for at each call, since edits above it change it.
  entry->paragraph->onResized([this, held](qreal top, qreal before, qreal after) {
    sliceResized(held->block.blockNumber(), top, before, after);
  });
  // The block's own layout keeps no lines of an earlier, shorter text.
  block.layout()->clearLayout();
  const QString text = block.text();
  // Set before the text is handed over, because the estimating callback reads it.
  held->advance = sampledAdvance(text);
  entry->paragraph->setText(text);
  // Asks for the slices to be laid out after frames. anyLong_ then stays set until the next
  // reset().
  ahead_ = anyLong_ = true;
  return *entry->paragraph;
}

// The slice's characters in the fragments' formats and those given to the block's layout (a highlighter's).
void BodyLayout::prepareSlice(const QTextBlock& block, const QTextOption& option, QTextLayout& layout,
                              int start) const {
  const int end = start + layout.text().size();
  layout.setFont(document()->defaultFont());
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  // Cuts a range to the slice and counts it from the slice's start: for a slice over 1000 to 1500,
  // a range at 900 of length 300 becomes 0 with length 200.
  const auto add = [&](int from, int length, const QTextCharFormat& format) {
    const int a = std::max(from, start);
    const int b = std::min(from + length, end);
    if (b > a) formats.append({a - start, b - a, format});
  };
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    add(fragment.position() - block.position(), fragment.length(), fragment.charFormat());
  }
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    add(range.start, range.length, range.format);
  layout.setFormats(formats);
}

// Null means the block is not laid out in slices, and callers take the ordinary way. Otherwise all
// blocks above it are laid out first, so that its top is no longer a mere estimate.
ui::SlicedParagraph* BodyLayout::paragraphAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid() || !hasWidth() || !block.isVisible() || block.length() <= kLongBlockChars)
    return nullptr;
  layOutThrough(block.blockNumber());
  return &paragraphOf(block);
}

// To be called after anything that may have laid out slices of this block. It tells whether the
// block's height changed, in which case the blocks below have moved and most callers go on to
// changedSince().
bool BodyLayout::followSlices(int index) const {
  // Takes over the topmost slice resized since the last call and leaves none, so changedSince()
  // has to follow before another call here.
  movedFrom_ = std::exchange(resizedFrom_, std::nullopt);
  const qint64 before = heights_[size_t(index)];
  // The sums take the new height before the view is scrolled, since keepView() announces a size
  // computed from them.
  setHeight(index, fixed(long_[size_t(index)]->paragraph->height()));
  keepView();
  return heights_[size_t(index)] != before;
}

// A slice starting above the view's top moves what is shown below it; one not laid out before is not
// shown, and the text below it is what stays.
void BodyLayout::sliceResized(int index, qreal top, qreal before, qreal after) const {
  // top counts from the paragraph's start, and the block's offset makes it a document position. Of
  // several resized slices the highest is kept.
  const qreal sliceTop = real(this->top() + sums_.before(index)) + top;
  resizedFrom_ = std::min(resizedFrom_.value_or(sliceTop), sliceTop);
  if (!viewTop_ || painting_) return;
  // Scrolling still owed counts as done. With the view at 1000 and 40 owed, a slice at 1020
  // growing from 100 to 130 lies above 1040, so 70 is owed.
  if (sliceTop < viewTop_() + aboveView_) aboveView_ += after - before;
}

void BodyLayout::keepView() const {
  // Scrolls by whole pixels and keeps the rest for later: of 2.4 owed, 2 are scrolled and 0.4
  // stays.
  const int by = int(std::lround(aboveView_));
  if (!by || !scrollBy_) return;
  aboveView_ -= by;
  // The scroll range first takes the new size.
  const_cast<BodyLayout*>(this)->tellSize();
  // While this is set layOutView() returns at once, so the scroll made here does not start another
  // layout.
  scrolling_ = true;
  scrollBy_(by);
  scrolling_ = false;
}

void BodyLayout::layOutView(qreal height) const {
  if (scrolling_ || !viewTop_) return;
  // Scrolled up, the slices ahead of the view may be some it passed over.
  if (anyLong_) {
    ahead_ = true;
    sliceLater();
  }
  // Until the view's top stays: a slice laid out across it scrolls it.
  for (int round = 0; round < 8; ++round) {
    const qreal top = viewTop_();
    layOutBetween(fixed(top), fixed(top + height));
    if (viewTop_() == top) break;
  }
}

bool BodyLayout::layOutSlicesBetween(qint64 from, qint64 to) const {
  bool moved = false;
  // Stops at the last block laid out, as later ones have no slices to lay out yet.
  const int last = std::min(sums_.indexAt(std::max<qint64>(0, to - top())), laid_ - 1);
  for (int index = sums_.indexAt(std::max<qint64>(0, from - top())); index <= last; ++index) {
    if (!long_[size_t(index)]) continue;
    const qint64 blockTop = top() + sums_.before(index);
    long_[size_t(index)]->paragraph->layOutBetween(real(from - blockTop), real(to - blockTop));
    // followSlices() must run for each long block, so its result is combined without
    // short-circuiting. A true result makes layOutBetween() go round again, since blocks may have
    // moved into the range.
    moved |= followSlices(index);
  }
  return moved;
}

// Only looks at the block and lays out nothing.
bool BodyLayout::inLongBlock(int position) const {
  const QTextBlock block = document()->findBlock(position);
  return block.isValid() && block.isVisible() && block.length() > kLongBlockChars;
}

std::optional<QRectF> BodyLayout::caretRect(int position) const {
  ui::SlicedParagraph* paragraph = paragraphAt(position);
  if (!paragraph) return std::nullopt;
  const QTextBlock block = document()->findBlock(position);
  // Lays out the caret's slice if need be, so the heights are followed before the block's position
  // is used.
  const QRectF caret = paragraph->caretRect(position - block.position());
  if (followSlices(block.blockNumber())) changedSince();
  return caret.translated(real(left_), real(top() + sums_.before(block.blockNumber())));
}

// The caret in the viewport's coordinates. For short blocks, or under another layout, the field's
// own answer is used.
QRect BodyLayout::cursorRect(const QTextEdit* field, const QTextCursor& cursor) {
  const auto* layout = dynamic_cast<const BodyLayout*>(field->document()->documentLayout());
  const std::optional<QRectF> caret = layout ? layout->caretRect(cursor.position()) : std::nullopt;
  if (!caret) return field->cursorRect(cursor);
  // Read after the caret was found, since laying out its slice may have scrolled the view.
  const QPointF scroll(field->horizontalScrollBar()->value(), field->verticalScrollBar()->value());
  return caret->translated(-scroll).toAlignedRect();
}

// Scrolls just far enough to show a caret in a long block. False leaves the scrolling to the
// caller.
bool BodyLayout::showCaret(QTextEdit* field) {
  const auto* layout = dynamic_cast<const BodyLayout*>(field->document()->documentLayout());
  const QTextCursor cursor = field->textCursor();
  if (!layout || !layout->inLongBlock(cursor.position())) return false;
  const QRect caret = cursorRect(field, cursor);
  const int height = field->viewport()->height();
  QScrollBar* bar = field->verticalScrollBar();
  if (caret.top() < 0)
    bar->setValue(bar->value() + caret.top());
  else if (caret.bottom() >= height)
    bar->setValue(bar->value() + caret.bottom() + 1 - height);
  return true;
}

// Gives the new document position, or nothing when the ordinary cursor movement should serve. x is
// in document coordinates, from which left_ is taken off for the methods below.
std::optional<int> BodyLayout::moveInLine(int position, LineMove move, qreal x) const {
  if (move == LineMove::up || move == LineMove::down)
    return lineBeside(position, move == LineMove::up, x - real(left_));
  ui::SlicedParagraph* paragraph = paragraphAt(position);
  if (!paragraph) return std::nullopt;
  const QTextBlock block = document()->findBlock(position);
  const int at = position - block.position();
  const int to = move == LineMove::start ? paragraph->lineStart(at) : paragraph->lineEnd(at);
  if (followSlices(block.blockNumber())) changedSince();
  return block.position() + to;
}

qreal BodyLayout::textLeft() const { return real(left_); }

// Moves up or down where the move starts in a long block or enters one.
std::optional<int> BodyLayout::lineBeside(int position, bool up, qreal x) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid() || !hasWidth() || !block.isVisible()) return std::nullopt;
  const bool isLong = block.length() > kLongBlockChars;
  if (isLong) {
    const int to = paragraphAt(position)->lineMove(position - block.position(), up ? -1 : 1, x);
    if (followSlices(block.blockNumber())) changedSince();
    // A negative result means the paragraph has no further line that way, and the search goes on
    // in the neighbouring block.
    if (to >= 0) return block.position() + to;
  } else if (!onEdgeLine(block, position, up)) {
    return std::nullopt;
  }
  QTextBlock beside = up ? block.previous() : block.next();
  while (beside.isValid() && !beside.isVisible()) beside = up ? beside.previous() : beside.next();
  // Between two short blocks, and at either end of the document, the move is left to the caller.
  if (!beside.isValid() || (!isLong && beside.length() <= kLongBlockChars)) return std::nullopt;
  return onLineOf(beside, up, x);
}

bool BodyLayout::onEdgeLine(const QTextBlock& block, int position, bool first) const {
  layOutThrough(block.blockNumber());
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout->lineForTextPosition(position - block.position());
  // A position on no line counts as being at the edge, so the move may leave the block.
  if (!line.isValid()) return true;
  return line.lineNumber() == (first ? 0 : layout->lineCount() - 1);
}

int BodyLayout::onLineOf(const QTextBlock& block, bool last, qreal x) const {
  layOutThrough(block.blockNumber());
  if (block.length() > kLongBlockChars) {
    ui::SlicedParagraph& paragraph = paragraphOf(block);
    // A move by 0 lines from the start or the end of the text finds x on that same line.
    const int to = paragraph.lineMove(last ? int(paragraph.text().size()) : 0, 0, x);
    if (followSlices(block.blockNumber())) changedSince();
    return block.position() + to;
  }
  const QTextLayout* layout = block.layout();
  if (layout->lineCount() == 0) return block.position();
  return block.position() + layout->lineAt(last ? layout->lineCount() - 1 : 0).xToCursor(x);
}

void BodyLayout::layOutPosition(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid() || !hasWidth()) return;
  layOutThrough(block.blockNumber());
  // Called for its effect: in a long block it lays out the slice holding the position.
  caretRect(position);
}

// Heights moved by a long block laid out farther: painted again from the first slice they moved, above
// which the text stands where it stood (a view scrolled to keep its text is below that slice's top), the
// size told after the frame.
void BodyLayout::changedSince() const {
  // Uses what the followSlices() call just before has left; with no slice noted, everything is
  // painted again.
  const qreal from = movedFrom_.value_or(0);
  emit const_cast<BodyLayout*>(this)->update(QRectF(0, from, 1e9, 1e9));
  sliceLater();
}

// Heights change one by one through here, so that the list and the tree stay equal; the tree takes
// just the difference.
void BodyLayout::setHeight(int index, qint64 height) const {
  const qint64 delta = height - heights_[size_t(index)];
  if (!delta) return;
  heights_[size_t(index)] = height;
  sums_.add(index, delta);
}

// The block passed must be the one numbered laid_. Both move on together, which keeps the laid-out
// part without gaps.
void BodyLayout::layOutNext(QTextBlock& block) const {
  setHeight(laid_, layOut(block));
  ++laid_;
  block = block.next();
}

// Costs next to nothing when the block is already laid out. Otherwise all blocks up to it are laid
// out, as its top depends on their heights.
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
  do {
    // Looked up anew each round. The top of the next block is also read anew for each block, since
    // a laid-out height may differ from its estimate.
    QTextBlock block = document()->findBlockByNumber(laid_);
    while (block.isValid() && sums_.before(laid_) <= to - top()) layOutNext(block);
  } while (layOutSlicesBetween(from, to));
  sliceLater();
}

// Gives the block's own layout its position just before use. Blocks moved by a change above them
// need no update, but reading a layout's position without this call may give an old one.
qint64 BodyLayout::place(const QTextBlock& block) const {
  const qint64 y = top() + sums_.before(block.blockNumber());
  block.layout()->setPosition(QPointF(real(left_), real(y)));
  return y;
}

// After the next frame: a slice, and the size the laid-out part now gives.
void BodyLayout::sliceLater() const {
  // One callback is queued at a time, and none when all blocks are laid out, no slices are wanted
  // ahead and the current size has been told.
  if (sliceQueued_ || !hasWidth() || (isComplete() && !ahead_ && documentSize() == told_)) return;
  sliceQueued_ = true;
  // The layout may be destroyed before the callback runs.
  QPointer<BodyLayout> self(const_cast<BodyLayout*>(this));
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    // Cleared first, because slice() ends by queuing the next portion, which the flag would
    // prevent.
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
    // One block uses up at most one portion, however long it is.
    chars += std::min(block.length(), kSliceChars);
    layOutNext(block);
  }
  // What the blocks left of the portion goes to slices of long blocks.
  if (chars < kSliceChars) layOutAhead(kSliceChars - chars);
  // Told before asking for another portion: sliceLater() would queue one for an untold size alone.
  tellSize();
  sliceLater();
}

int BodyLayout::layOutAhead(int chars) {
  // A box that grows with its text keeps the remainder of a long block estimated.
  if (whole_ || !anyLong_) ahead_ = false;
  if (!ahead_ || chars <= 0) return 0;
  const qint64 viewTop = viewTop_ ? fixed(viewTop_()) : 0;
  int spent = 0;
  // Goes from the block at the view's top downwards, so what is about to be seen comes first.
  for (int index = sums_.indexAt(std::max<qint64>(0, viewTop - top())); index < laid_; ++index) {
    const Long* held = long_[size_t(index)].get();
    if (!held) continue;
    ui::SlicedParagraph& paragraph = *held->paragraph;
    const qint64 blockTop = top() + sums_.before(index);
    bool laid = false;
    for (int k = paragraph.sliceAt(real(viewTop - blockTop)); k < paragraph.sliceCount() && spent < chars;
         ++k) {
      if (paragraph.isLaidOut(k)) continue;
      paragraph.layOut(k);
      // A slice without characters still counts as 1. The last slice may take the sum above the
      // limit, as the limit is checked before each one.
      spent += std::max(1, paragraph.sliceLength(k));
      laid = true;
    }
    if (laid && followSlices(index)) changedSince();
    // ahead_ stays set here, so the next portion goes on with the slices still missing.
    if (spent >= chars) return spent;
  }
  // Nothing is left below the view's top.
  ahead_ = false;
  return spent;
}

void BodyLayout::tellSize() {
  const QSizeF size = documentSize();
  if (size == told_) return;
  // Stored before the signal, so a call made in response to it finds the size already told.
  told_ = size;
  emit documentSizeChanged(size);
}

// Finds the blocks the edit touched, replaces their entries, lays them out or estimates them, and
// asks for as small a repaint as the change allows.
void BodyLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
  // A record of lines serves for one edit; it is made again below when this edit too stays within
  // a short block.
  const std::optional<EditedLines> before = std::exchange(edited_, std::nullopt);
  // An edit in a long block leaves its slices there to lay out again.
  if (anyLong_) ahead_ = true;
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
  // A break typed in block 4 of 10 gives start 4 and added 2; the count has grown by 1, so removed
  // is 1: two new entries replace one old.
  const int added = (last.isValid() ? last.blockNumber() : doc->blockCount() - 1) - start + 1;
  const int grown = doc->blockCount() - int(heights_.size());
  const int removed = std::clamp(added - grown, 0, int(heights_.size()) - start);
  const qint64 oldTop = top() + sums_.before(start);
  qint64 oldHeight = 0;
  // Summed before the entries are replaced; whether the height changed decides below how much is
  // painted.
  for (int i = start; i < start + removed; ++i) oldHeight += heights_[size_t(i)];
  if (removed != added) {
    heights_.erase(heights_.begin() + start, heights_.begin() + start + removed);
    heights_.insert(heights_.begin() + start, size_t(added), 0);
    long_.erase(long_.begin() + start, long_.begin() + start + removed);
    // The owning pointers cannot be copied, so empty ones are made here and moved in.
    std::vector<std::unique_ptr<Long>> fresh(static_cast<size_t>(added));
    long_.insert(long_.begin() + start, std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    // Entries have shifted, so each sum is built again; with an equal number of blocks setHeight()
    // is enough.
    sums_.assign(heights_);
  }
  // The edited blocks laid out now when they lie in the laid-out part; a long paste is laid out as reached.
  const bool inLaidOut = start < laid_;
  const bool now = inLaidOut && charsAdded <= kSliceChars;
  // Blocks below the edit keep their heights and stay laid out under their new numbers: 8 laid out
  // and one block more make 9. The edited blocks count as well, even beyond the former end.
  if (now) laid_ = std::max(laid_ + grown, start + added);
  qint64 newHeight = 0;
  std::optional<qint64> editTop;
  std::optional<qint64> editBottom;
  // Within a long block, the part of the edit's line it may change, when that line is the first it may.
  std::optional<QRectF> editLine;
  QTextBlock block = first;
  for (int i = start; i < start + added && block.isValid(); ++i, block = block.next()) {
    Long* held = long_[size_t(i)].get();
    // A long block edited within keeps the slices clear of the edit.
    if (held && held->block == block && block.length() > kLongBlockChars && removed == 1 && added == 1) {
      ui::SlicedParagraph& paragraph = *held->paragraph;
      const int at = from - block.position();
      std::optional<QRectF> line;
      if (charsAdded <= kSliceChars) {
        // Reading just the inserted characters avoids building the whole paragraph's text on each
        // keystroke; a long insertion takes the text anew.
        const QString inserted = charactersOf(*doc, from, charsAdded);
        // Asked before edit() gives the paragraph its new text.
        line = paragraph.lineAfter(at, inserted);
        paragraph.edit(at, charsRemoved, inserted);
      } else {
        paragraph.edit(block.text(), at, charsRemoved, charsAdded);
      }
      // What the edit lays out again: its slices, which keep their heights until then.
      editTop = oldTop + fixed(charsAdded <= kSliceChars ? paragraph.editedTop(at)
                                                         : paragraph.sliceTop(paragraph.sliceOf(at)));
      // Reaches to the end of the last slice the edit touched, and a little farther for the caret.
      editBottom = oldTop + fixed(paragraph.sliceTop(paragraph.sliceOf(at + charsAdded) + 1)) + kCaretBelow;
      if (line && oldTop + fixed(line->top()) == *editTop)
        editLine = line->translated(real(left_), real(oldTop));
    } else
      long_[size_t(i)].reset();
    // held is merely tested here and must not be followed: the entry it pointed to may just have
    // been dropped.
    const qint64 h = now || held ? layOut(block) : estimate(block);
    // A short block edited within, laid out now.
    if (now && removed == 1 && added == 1 && block.length() <= kLongBlockChars) {
      // Recorded after layOut(), so it holds the new lines; the comparison uses the earlier
      // record.
      edited_ = editedLinesOf(block);
      const std::optional<QRectF> line =
          before ? editedLine(block, *before, from - block.position(), charsRemoved, charsAdded, real(h))
                 : std::nullopt;
      if (line) {
        editLine = line->translated(real(left_), real(oldTop));
        editTop = oldTop + fixed(line->top());
        editBottom = oldTop + fixed(line->bottom());
      }
    }
    setHeight(i, h);
    newHeight += h;
  }
  // After a long paste the laid-out part ends at the edit. The blocks below keep their heights as
  // estimates until they are reached again.
  if (inLaidOut && !now) laid_ = start;
  const qreal width = real(right_ - left_) + real(left_) * 2;
  // Within a long block, from the line the edit was on; where that line alone may change (and the caret
  // below it), only from a little before the edit.
  const qint64 updateTop = editTop.value_or(oldTop);
  // One line suffices when no block below moved and the slices laid out again end with that line,
  // save for the room left for the caret.
  const bool lineAlone = editLine && newHeight == oldHeight && editBottom &&
                         *editBottom - fixed(editLine->bottom()) <= kCaretBelow;
  if (lineAlone)
    emit update(
        QRectF(editLine->left(), real(updateTop), width - editLine->left(), real(*editBottom - updateTop)));
  else if (newHeight == oldHeight)
    emit update(QRectF(0, real(updateTop), width, real(editBottom.value_or(oldTop + newHeight) - updateTop)));
  else
    emit update(QRectF(0, real(updateTop), width, 1e9));
  // The slices the edit laid out are painted again with it.
  resizedFrom_.reset();
  tellSize();
  sliceLater();
}

// Includes estimates unless whole_ is set; then all blocks are laid out first, which can be slow
// for a long text.
QSizeF BodyLayout::documentSize() const {
  if (!hasWidth()) return {};
  if (whole_) layOutThrough(int(heights_.size()) - 1);
  return {width_, real(bottom())};
}

QRectF BodyLayout::frameBoundingRect(QTextFrame* frame) const {
  if (frame != document()->rootFrame()) return {};
  return {QPointF(0, 0), documentSize()};
}

// While such an object lives, blockBoundingRect() answers from the estimates for blocks not
// reached yet, without laying them out. Under another layout it does nothing.
BodyLayout::Estimating::Estimating(QTextDocument* document)
    : layout_(dynamic_cast<BodyLayout*>(document->documentLayout())) {
  if (layout_) layout_->estimating_ = true;
}

BodyLayout::Estimating::~Estimating() {
  if (layout_) layout_->estimating_ = false;
}

QRectF BodyLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid() || !hasWidth()) return {};
  if (estimating_ && block.blockNumber() >= laid_) {
    const int index = block.blockNumber();
    return {real(left_), real(top() + sums_.before(index)), real(right_ - left_),
            real(heights_[size_t(index)])};
  }
  layOutThrough(block.blockNumber());
  if (block.isVisible() && block.length() > kLongBlockChars) {
    const int index = block.blockNumber();
    const QRectF box(real(left_), real(top() + sums_.before(index)), real(right_ - left_),
                     real(heights_[size_t(index)]));
    // For the long block holding the cursor the box starts at the caret, not at the block's top.
    const int caret = cursor_ ? cursor_().position() : -1;
    if (caret < block.position() || caret >= block.position() + block.length()) return box;
    // There is a caret to take: the block is valid, visible and long and there is a width, which
    // is all that paragraphAt() asks.
    const QRectF at = *caretRect(caret);
    return QRectF(at.topLeft(), box.bottomRight());
  }
  place(block);
  const QTextLayout* layout = block.layout();
  QRectF box = layout->boundingRect();
  // The bounding rectangle is relative to the layout, so it is moved to the position place() has
  // just set.
  box.moveTopLeft(layout->position());
  return box;
}

// Gives a document position. Points outside the text give -1 for an exact hit, and otherwise the
// nearest end of the document.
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
  if (const Long* held = long_[size_t(index)].get()) {
    const qint64 blockTop = top() + sums_.before(index);
    const int hit = held->paragraph->hitTest(point - QPointF(real(left_), real(blockTop)));
    // The hit may have laid out slices, so the heights are followed even though this is a query.
    if (followSlices(index)) changedSince();
    return block.position() + hit;
  }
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
    // With a line from 0 to 20 and the next starting at 30, the border is (0 + 20 + 30) / 2 = 25.
    if (at.y() < (line.y() + line.height() + next.y()) / 2) break;
    ++k;
  }
  const QTextLine line = layout->lineAt(k);
  if (accuracy == Qt::ExactHit) {
    const bool beyond = at.x() < line.x() || at.x() > line.x() + line.naturalTextWidth() ||
                        y >= top() + sums_.before(index + 1);
    if (beyond) return -1;
  }
  return block.position() + line.xToCursor(at.x());
}

void BodyLayout::draw(QPainter* painter, const PaintContext& context) {
  if (!hasWidth()) return;
  // Without a valid clip the whole document is painted, and therefore laid out.
  const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
  // A paint scrolls nothing: the view is laid out before it is painted.
  painting_ = true;
  layOutBetween(fixed(clip.top()), fixed(clip.bottom()));
  const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
  painter->setPen(context.palette.color(QPalette::Text));
  int index = sums_.indexAt(std::max<qint64>(0, fixed(clip.top()) - top()));
  // Stops at the end of the laid-out part, since later blocks have no lines to draw.
  for (QTextBlock block = document()->findBlockByNumber(index); block.isValid() && index < laid_;
       block = block.next(), ++index) {
    const qint64 y = place(block);
    // Blocks follow one another downwards, so the first one below the clip ends the painting.
    if (real(y) > clip.bottom()) break;
    if (!block.isVisible()) continue;
    QTextLayout* layout = block.layout();
    const int start = block.position();
    const int length = block.length();
    Long* held = long_[size_t(index)].get();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& selection : context.selections) {
      // Selections are cut to the block: one from 90 to 120 in a block at 100 becomes -10 to 20
      // and is drawn from 0 with length 20.
      const int from = selection.cursor.selectionStart() - start;
      const int to = selection.cursor.selectionEnd() - start;
      if (from < length && to > 0 && to > from)
        selections.append({std::max(0, from), std::min(to, length) - std::max(0, from), selection.format});
    }
    if (held) {
      const int cursor = context.cursorPosition - start;
      held->paragraph->draw(painter, QPointF(real(left_), real(y)), selections, clip,
                            cursor >= 0 && cursor < length ? cursor : -1, cursorWidth);
      continue;
    }
    // No offset is given, because place() has already put the layout where it belongs.
    layout->draw(painter, QPointF(0, 0), selections, clip);
    // Below -1 the caret stands in the input method's text.
    int cursor = context.cursorPosition;
    // Here -2 means the start of the input method's text, -3 one character farther. With that text
    // at 7 in a block at 100, -5 gives 7 + 3 + 100 = 110. Blocks without such text draw no caret.
    if (cursor < -1)
      cursor =
          layout->preeditAreaText().isEmpty() ? -1 : layout->preeditAreaPosition() - (cursor + 2) + start;
    if (cursor >= start && cursor < start + length)
      layout->drawCursor(painter, QPointF(0, 0), cursor - start, cursorWidth);
  }
  // A return added anywhere after the flag is set must clear it too, or resized slices would no
  // longer keep the view in place.
  painting_ = false;
}
