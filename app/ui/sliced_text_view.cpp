/*
 * Shows one long paragraph read-only and lets the mouse select in it. SlicedParagraph cuts and
 * lays out the text; it calls back here for the font, the options, the line positions and the
 * estimated heights, so a change to what those callbacks read must be followed by relayout.
 * Painting and hit testing first set the widget's own width, then may lay out slices, which turns
 * estimated heights into measured ones. Mouse events become text positions, and selection changes
 * go through select, which repaints and tells the owner, except in setText, which clears the
 * selection silently.
 */
#include "ui/sliced_text_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

#include "ui/bounded_wrap.h"

namespace ui {

namespace {

// How far on each side of a double-click its word is looked for.
constexpr int kWordReach = 1024;

}  // namespace

SlicedTextView::SlicedTextView(QWidget* parent)
    : QWidget(parent),
      paragraph_(
          [this](QTextLayout& layout, int) {
            layout.setFont(font());
            layout.setTextOption(option());
          },
          [this](QTextLayout&, QTextLine& line, qreal y, bool) {
            line.setLineWidth(width_);
            line.setPosition(QPointF(0, y));
            return y + line.height();
          },
          [this](int chars) {
            const QFontMetricsF metrics(font());
            // 1024 characters averaging 7 px in a width of 350 give 20.48, so 21 lines. The lower
            // bound of 1 keeps the divisor positive while width_ is still -1.
            const qreal lines = std::ceil(chars * metrics.averageCharWidth() / std::max<qreal>(1, width_));
            return lines * metrics.height();
          }) {
  ink_ = palette().color(QPalette::WindowText);
}

QTextOption SlicedTextView::option() const {
  QTextOption option(alignment_);
  option.setWrapMode(wrap_);
  return option;
}

void SlicedTextView::setText(const QString& text) {
  // Set before the paragraph gets the text, since option() hands wrap_ to each slice laid out.
  wrap_ = boundedWrapMode(text, QTextOption::WrapAtWordBoundaryOrAnywhere);
  paragraph_.setText(text);
  anchor_ = extent_ = 0;
  word_.reset();
  updateGeometry();
  update();
}

void SlicedTextView::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  paragraph_.relayout();
  update();
}

void SlicedTextView::setInk(const QColor& ink) {
  ink_ = ink;
  update();
}

// Const because heightForWidth is. An unchanged width returns early, as relayout would throw away
// every measured height.
void SlicedTextView::useWidth(qreal width) const {
  if (width == width_) return;
  width_ = width;
  paragraph_.relayout();
}

int SlicedTextView::heightForWidth(int width) const {
  useWidth(width);
  return int(std::ceil(paragraph_.height()));
}

void SlicedTextView::paintEvent(QPaintEvent* event) {
  // heightForWidth may last have been asked about another width.
  useWidth(width());
  const int before = int(std::ceil(paragraph_.height()));
  QPainter painter(this);
  painter.setPen(ink_);
  QList<QTextLayout::FormatRange> selections;
  if (hasSelectedText()) {
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    selections.append({selectionStart(), selectionEnd() - selectionStart(), selected});
  }
  paragraph_.draw(&painter, QPointF(0, 0), selections, event->rect());
  // Compared in whole pixels, as heightForWidth reports them: growing from 335.2 to 335.9 tells
  // nobody.
  if (int(std::ceil(paragraph_.height())) != before && onHeightChanged) onHeightChanged();
}

void SlicedTextView::setSelectable(bool selectable) {
  selectable_ = selectable;
  setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
  if (!selectable) clearSelection();
}

QString SlicedTextView::selectedText() const {
  return paragraph_.text().mid(selectionStart(), selectionEnd() - selectionStart());
}

void SlicedTextView::setSelection(int start, int length) {
  const int size = int(paragraph_.text().size());
  // The start is clamped first and the length counts from there: in 8 characters, (5, 10) selects
  // 5 to 8 and (-3, 5) selects 0 to 5. A negative length selects backwards.
  const int from = std::clamp(start, 0, size);
  select(from, std::clamp(from + length, 0, size));
}

void SlicedTextView::select(int anchor, int extent) {
  // Direction counts: going from (3, 7) to (7, 3) is a change, though the selected text is the
  // same.
  if (anchor == anchor_ && extent == extent_) return;
  anchor_ = anchor;
  extent_ = extent;
  update();
  if (onSelectionChanged) onSelectionChanged();
}

int SlicedTextView::positionAt(QPointF point) {
  useWidth(width());
  return paragraph_.hitTest(point);
}

void SlicedTextView::mousePressEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int at = positionAt(event->position());
  // A plain press ends word-wise dragging, so the moves that follow select by character.
  word_.reset();
  select(at, at);
  event->accept();
}

void SlicedTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selectable_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const int at = positionAt(event->position());
  if (word_)
    extendByWords(at);
  else
    select(anchor_, at);
  event->accept();
}

// The word at a position, as a label finds it: read around it, not through the whole paragraph.
std::pair<int, int> SlicedTextView::wordAt(int at) const {
  const QString& text = paragraph_.text();
  // The finder sees only this window, so its positions are relative to `from`: at 5000 the window
  // starts at 3976 and `here` is 1024. A word reaching past the window is cut at its edge.
  const int from = std::max(0, at - kWordReach);
  const int to = std::min(int(text.size()), at + kWordReach);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text.constData() + from, to - from);
  const int here = at - from;
  words.setPosition(here);
  const QTextBoundaryFinder::BoundaryReasons reasons =
      words.isAtBoundary() ? words.boundaryReasons() : QTextBoundaryFinder::BoundaryReasons();
  // At a word's start it runs on, at its end back; within it both ways.
  const bool starts = reasons & QTextBoundaryFinder::StartOfItem;
  // In "one two", position 3 ends a word and gives 0 to 3, position 4 starts one and gives 4 to 7,
  // and position 5 lies within it and also gives 4 to 7.
  const bool ends = !starts && (reasons & QTextBoundaryFinder::EndOfItem);
  int start = here;
  int end = here;
  if (!starts) start = std::max<int>(0, int(words.toPreviousBoundary()));
  // The search backwards moved the finder, so the search forwards must start from `here` again.
  words.setPosition(here);
  if (!ends) end = words.toNextBoundary() < 0 ? to - from : int(words.position());
  return {from + start, from + end};
}

void SlicedTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  word_ = wordAt(positionAt(event->position()));
  select(word_->first, word_->second);
  event->accept();
}

// A drag from a double-clicked word takes whole words and keeps that word in.
void SlicedTextView::extendByWords(int at) {
  const auto [start, end] = *word_;
  // The anchor is the far end of the first word. With that word at 10 to 15, dragging into one at
  // 20 to 25 selects 10 to 25, and dragging back into one at 0 to 5 puts the anchor at 15 and the
  // extent at 0.
  if (at >= end) {
    select(start, wordAt(at).second);
  } else if (at < start) {
    select(end, wordAt(at).first);
  } else {
    select(start, end);
  }
}

void SlicedTextView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    paragraph_.relayout();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace ui
