// What measures or scrolls an editor's text: content-height reports, caret
// geometry, revealing an offset, finger scrolling on behalf of the owner and
// the auto-scroll while a selection end is dragged near an edge.
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QWindow>
#include <cmath>

#include "editor/body_layout.h"
#include "editor/editable_caret.h"
#include "editor/text_editor.h"
#include "ui/curves.h"
#include "ui/frame_scheduler.h"
#include "ui/simulation.h"

// Calls made before the frame ends collapse into one report. The flag drops before reportHeight
// runs, so a change made from inside onHeight can queue the next one, and the QPointer covers an
// editor destroyed before the callback comes.
void TextEditor::scheduleHeightReport() {
  if (heightQueued_ || !config_.growWithContent) return;
  heightQueued_ = true;
  QPointer<TextEditor> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->heightQueued_ = false;
    self->reportHeight();
  });
  ui::FrameScheduler::scheduleFrame();
}

// The field's own layout is measured, lines on their fixed height and its
// two-pixel margins above and below included.
void TextEditor::reportHeight() {
  if (!config_.onHeight || width() <= 0 || !config_.controller) return;
  const double h = field_->document()->documentLayout()->documentSize().height();
  // Compared with the last height reported, not the last measured, so slow drift still gets
  // through: after 40.0, a 40.4 is dropped and a 40.6 is reported.
  if (lastHeight_ && std::abs(h - *lastHeight_) <= 0.5) return;
  lastHeight_ = h;
  config_.onHeight(h);
}

std::optional<double> TextEditor::topOfOffset(int offset) const {
  if (width() <= 0 || !config_.controller) return std::nullopt;
  if (offset < 0 || offset > config_.controller->text().size()) return std::nullopt;
  QTextDocument* doc = field_->document();
  const QTextBlock block = doc->findBlock(offset);
  if (!block.isValid()) return std::nullopt;
  // Bounding the block lays it out first, a long one through the offset.
  if (const auto* body = dynamic_cast<const BodyLayout*>(doc->documentLayout())) body->layOutPosition(offset);
  if (const auto* body = dynamic_cast<const BodyLayout*>(doc->documentLayout())) {
    if (const std::optional<QRectF> caret = body->caretRect(offset)) return caret->top();
  }
  const QRectF box = doc->documentLayout()->blockBoundingRect(block);
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout ? layout->lineForTextPosition(offset - block.position()) : QTextLine();
  if (!line.isValid()) return box.top();
  // Lines stand on the fixed line height; a line's own y follows its baseline.
  return layout->position().y() + line.lineNumber() * lineExtent();
}

// A hit lays the text out only down to y.
std::optional<int> TextEditor::offsetAtContentY(double y) const {
  if (width() <= 0 || !config_.controller) return std::nullopt;
  const QTextDocument* doc = field_->document();
  const double left = doc->rootFrame()->frameFormat().leftMargin();
  // Probing at the left margin with a fuzzy hit gives the nearest position even when y falls
  // between or below the lines.
  const int at = doc->documentLayout()->hitTest(QPointF(left, y), Qt::FuzzyHit);
  if (at < 0) return std::nullopt;
  return std::min(at, int(config_.controller->text().size()));
}

std::optional<QRectF> TextEditor::caretRect() const {
  if (!field_->hasFocus() || !config_.controller) return std::nullopt;
  return editable_caret::editableCaretRect(field_, config_.controller->value().selection);
}

// Refused while a selection end is dragged, as are animateTo and flingScroll. A running animation
// is stopped first so that it doesn't compete with the new position.
void TextEditor::jumpTo(double offset) {
  if (held_) return;
  scroller_.stop();
  field_->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void TextEditor::animateTo(double offset, qint64 durationMs) {
  if (held_) return;
  // jumpTo, keepCaretInView and onDragTick move the bar directly, so the scroller has to take up
  // the present offset before it animates from there.
  scroller_.setValue(scrollOffset());
  scroller_.animateTo(offset, durationMs, ui::curves::easeOutCubic);
}

void TextEditor::revealOffset(int offset) {
  if (!config_.controller || config_.controller->text().isEmpty()) return;
  const int clamped = std::clamp(offset, 0, int(config_.controller->text().size()));
  const std::optional<double> y = topOfOffset(clamped);
  if (!y) return;
  const double viewport = field_->viewport()->height();
  const double to = std::clamp(*y - 0.33 * viewport, 0.0, maxScrollExtent());
  // In a paragraph laid out in slices the heights passed on the way are estimates, which the frames of
  // a movement would lay out and so move the offset: the view goes there at once.
  const auto* body = dynamic_cast<const BodyLayout*>(field_->document()->documentLayout());
  if (body && body->inLongBlock(clamped))
    jumpTo(to);
  else
    animateTo(to, 250);
}

// The text follows the finger, so moving down lowers the offset: from 120, a dy of 30 gives 90 and
// a dy of 200 stops at 0.
void TextEditor::dragScroll(double dy) { jumpTo(std::clamp(scrollOffset() - dy, 0.0, maxScrollExtent())); }

void TextEditor::flingScroll(double velocity) {
  if (held_) return;
  scroller_.setValue(scrollOffset());
  scroller_.animateWith(std::make_unique<ui::FrictionSimulation>(ui::kFlingDrag, scrollOffset(), -velocity));
}

// Room under the caret of a scrollable body while typing.
void TextEditor::keepCaretInView() {
  if (!config_.scrollable() || held_ || !field_->hasFocus()) return;
  const QRect caret = BodyLayout::cursorRect(field_, field_->textCursor());
  const double viewport = field_->viewport()->height();
  const double room = text_editor::bodyScrollRoom(viewport);
  const double over = caret.bottom() + room - viewport;
  if (over > 0 && caret.bottom() <= viewport)
    field_->verticalScrollBar()->setValue(
        int(std::min<double>(field_->verticalScrollBar()->maximum(), scrollOffset() + over)));
}

// Qt shows only the top of a caret in a paragraph laid out in slices, read from the paragraph's own layout
// at the cost of its whole text: the caret is shown from the slices, with the room typing keeps under it.
// False outside such a paragraph.
bool TextEditor::showLongLineCaret() {
  if (!BodyLayout::showCaret(field_)) return false;
  keepCaretInView();
  return true;
}

void TextEditor::onSelectionMaybeChangedByDrag() {
  const ui::TextEditingValue& value = config_.controller->value();
  const std::optional<ui::TextSelection> before = std::exchange(lastSelection_, value.selection);
  const quint64 revision = config_.controller->textRevision();
  const std::optional<quint64> beforeRevision = std::exchange(lastRevision_, revision);
  if (!config_.scrollable() || !before || beforeRevision != revision || applying_ || !dragPointer_) return;
  const ui::TextSelection now = value.selection;
  const auto valid = [](ui::TextSelection s) { return s.base >= 0 && s.extent >= 0 && !s.isCollapsed(); };
  if (!valid(*before) || !valid(now)) return;
  const bool baseMoved = before->base != now.base;
  const bool extentMoved = before->extent != now.extent;
  if (baseMoved == extentMoved) return;
  baseMoving_ = baseMoved;
  if (held_) return;
  held_ = true;
  scroller_.stop();
  QTextCursor end(field_->document());
  end.setPosition(baseMoving_ ? now.base : now.extent);
  const QRect caret = BodyLayout::cursorRect(field_, end);
  grab_ = QPointF(field_->viewport()->mapToGlobal(caret.center())) - dragPos_;
  lastTick_ = 0;
  if (!dragTicker_) dragTicker_ = std::make_unique<ui::Ticker>([this](qint64 t) { onDragTick(t); });
  if (!dragTicker_->isActive()) dragTicker_->start();
}

void TextEditor::onDragTick(qint64 elapsedMs) {
  // A late tick counts for at most 50 ms: after a 200 ms stall, a speed of 300 scrolls 15 pixels
  // instead of 60.
  const double dt = std::clamp((elapsedMs - lastTick_) / 1000.0, 0.0, 0.05);
  lastTick_ = elapsedMs;
  if (!grab_ || dt == 0) return;
  const QWidget* viewport = field_->viewport();
  const double top = viewport->mapToGlobal(QPointF(0, 0)).y();
  double bottom = top + viewport->height();
  if (const QWindow* window = viewport->window()->windowHandle())
    bottom = std::min(bottom, double(window->geometry().bottom()));
  const double line = lineExtent();
  const double speed = text_editor::dragScrollVelocity(dragPos_.y(), top, bottom, line);
  if (speed == 0) return;
  QScrollBar* bar = field_->verticalScrollBar();
  const double next = std::clamp(scrollOffset() + speed * dt, double(bar->minimum()), double(bar->maximum()));
  if (std::lround(next) == bar->value()) return;
  // The hold stops the editor's own scrolls, not this one.
  bar->setValue(int(std::lround(next)));
  const ui::TextSelection old = config_.controller->value().selection;
  if (old.base < 0 || old.extent < 0) return;
  const int p = field_->cursorForPosition(viewport->mapFromGlobal(dragPos_ + *grab_).toPoint()).position();
  // Landing on the fixed end would collapse the selection, so that step is skipped.
  if (p == (baseMoving_ ? old.extent : old.base)) return;
  const ui::TextSelection moved =
      baseMoving_ ? ui::TextSelection{p, old.extent} : ui::TextSelection{old.base, p};
  if (moved == old) return;
  // Makes onSelectionMaybeChangedByDrag ignore the change made here. The flag is cleared on a
  // throw too, or later drags would go unnoticed.
  applying_ = true;
  try {
    ui::TextEditingValue value = config_.controller->value();
    value.selection = moved;
    config_.controller->setValue(std::move(value));
  } catch (...) {
    applying_ = false;
    throw;
  }
  applying_ = false;
}

// Lifts the hold, so the editor's own scrolls work again. Without grab_ a further tick does
// nothing, and the ticker object is kept for the next drag.
void TextEditor::endHandleDrag() {
  held_ = false;
  grab_.reset();
  if (dragTicker_ && dragTicker_->isActive()) dragTicker_->stop();
}
