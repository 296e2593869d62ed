// Keeping the edited cell of the task table in view: after each frame in
// which a cell took the focus, the rows' viewport changed height or a row
// grew, the rows scroll so that the cell lies between the header and the
// floating bottom bar; a cell taller than that band follows its caret.
// Sideways, a clicked cell of the last columns slides clear of the add strip.
#include <QApplication>
#include <QLineF>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "editor/text_editor.h"
#include "editor/text_entry.h"
#include "kit/keyboard_settle.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_row_view.h"
#include "screens/tasklist/task_table.h"
#include "ui/curves.h"
#include "ui/frame_scheduler.h"
#include "ui/scroll_view.h"
#include "ui/text_editing.h"

namespace {

// Free space, in pixels, between the top of the rows' viewport and the cell.
constexpr double kBandTop = 8;
constexpr double kMinReserve = 24;
// Added above the floating bar only where the bar reaches into the viewport; elsewhere kMinReserve
// alone applies.
constexpr double kKeepFooterGap = 36;
constexpr qint64 kKeepMs = 160;
constexpr qint64 kClearTapMs = 1000;  // how long after its click a cell is still slid clear
constexpr qint64 kClearMs = 280;
constexpr qint64 kBackMs = 260;
constexpr double kTapSlop = 10;

}  // namespace

// Climbs from the focus widget because the focus may sit in a child of the cell field. The first
// field met decides: if it lies outside this table the answer is null.
CellTextField* TaskTable::editedCell() const {
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
    if (auto* cell = dynamic_cast<CellTextField*>(w)) return isAncestorOf(cell) ? cell : nullptr;
  return nullptr;
}

// Height at the viewport's lower end that the bar takes up, gap included. With the viewport ending
// at 800 and the bar starting at 740 it is 60 + 36 = 96. Without a bar, or with one that starts at
// or below the viewport's end, it is 0.
double TaskTable::footerReserve(double viewportBottom) const {
  const std::optional<double> top = footerTop ? footerTop() : std::nullopt;
  return top && *top < viewportBottom ? viewportBottom - *top + kKeepFooterGap : 0;
}

// Requests made before the frame ends share one pass through keepQueued_. The callback holds a
// guarded pointer, as the table may be deleted before the frame is done.
void TaskTable::scheduleKeepInView() {
  if (keepQueued_) return;
  keepQueued_ = true;
  QPointer<TaskTable> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    // Cleared before the pass runs, because the pass may queue another one after making room, and
    // a flag still set would swallow that request.
    self->keepQueued_ = false;
    self->keepEditingCellInView();
  });
  ui::FrameScheduler::scheduleFrame();
}

// A height of zero or less means the keyboard is gone, so the extra room below the rows is taken
// back before the cell is checked again.
void TaskTable::keyboardSettled(double height) {
  if (height <= 0) {
    if (kbRoom_ > 0) {
      kbRoom_ = 0;
      layoutRows();
    }
    pinSettle_.settleSoon();
  }
  scheduleKeepInView();
}

// Wider than editedCell(): a display cell counts too, but only when it holds the focus itself.
QWidget* TaskTable::keyedCell() const {
  if (CellTextField* field = editedCell()) return field;
  auto* shown = dynamic_cast<DisplayCell*>(QApplication::focusWidget());
  return shown && isAncestorOf(shown) ? shown : nullptr;
}

void TaskTable::keepEditingCellInView() {
  // Read and reset before any early return, so that a keyed request does not leak into a later,
  // ordinary pass.
  const bool keyed = std::exchange(keyedKeep_, false);
  QWidget* cell = keyed ? keyedCell() : editedCell();
  if (!cell || !cell->isVisible()) return;
  auto* field = dynamic_cast<CellTextField*>(cell);
  // A selection being made is not scrolled away; the whole text a key selected is no such selection.
  const ui::TextSelection selection = field ? field->controller()->value().selection : ui::TextSelection();
  if (!keyed && selection.base >= 0 && selection.extent >= 0 && !selection.isCollapsed()) return;
  QWidget* window = this->window();
  if (!window || vScroll_->height() <= 0) return;
  const double top = vScroll_->mapToGlobal(QPointF(0, 0)).y();
  const double bottom = top + vScroll_->height();
  const double windowBottom = window->mapToGlobal(QPointF(0, window->height())).y();
  const double keyboard = KeyboardSettle::settled().value();
  const double reserve = std::max(footerReserve(bottom), kMinReserve);
  const double bandTop = top + kBandTop;
  // The higher of two limits, in global coordinates. With the window ending at 900, a keyboard of
  // 300, the viewport ending at 860 and no bar, it is min(576, 836) = 576.
  const double bandBottom = std::min(windowBottom - keyboard - kMinReserve, bottom - reserve);
  if (bandTop >= bandBottom) return;
  const double c1 = cell->mapToGlobal(QPointF(0, 0)).y();
  const double c2 = c1 + cell->height();
  const bool tall = c2 - c1 > bandBottom - bandTop;
  const std::optional<QRectF> caret =
      tall && field && field->entry() ? field->entry()->editor()->caretRect() : std::nullopt;
  double d = 0;
  if (caret) {
    if (caret->bottom() > bandBottom)
      d = caret->bottom() - bandBottom;
    else if (caret->top() < bandTop)
      d = caret->top() - bandTop;
  } else if (c2 > bandBottom) {
    // In a band from 108 to 576, a cell from 560 to 600 moves up by 24. One from 200 to 700 would
    // need 124 and lose its top, so it moves by 92 and its top meets the band's.
    const double over = c2 - bandBottom;
    d = c1 - over >= bandTop ? over : c1 - bandTop;
    // A cell whose top is already above the band gives a negative distance here; it stays put
    // instead of jumping back down.
    d = std::max(d, 0.0);
  } else if (c1 < bandTop) {
    d = c1 - bandTop;
  }
  if (d == 0) return;
  const ui::ScrollMetrics m = vScroll_->metrics();
  const double target = vScroll_->pixels() + d;
  // With the rows at 400, a move of 124 and an end at 450, 74 are missing and are added to the
  // room already there. Room taller than the window is refused, and the scroll then stops at the
  // present end.
  if (const double beyond = target - m.maxExtent; beyond > 0) {
    const double room = kbRoom_ + beyond;
    if (room <= window->height() && room > kbRoom_) {
      // The scroll waits until the room below the rows is laid out.
      kbRoom_ = room;
      layoutRows();
      scheduleKeepInView();
      return;
    }
  }
  vScroll_->animateTo(std::clamp(target, m.minExtent, m.maxExtent), kKeepMs, ui::curves::easeOut);
}

// Records which column and row a click hit. A release farther than kTapSlop from the press counts
// as a drag and is ignored.
void TaskTable::noteCellTap(TaskRowView* row, QPointF global) {
  if (viewOnly_ || model_.selection().active() || QLineF(global, tapDownAt_).length() > kTapSlop) return;
  const std::optional<QString> column = task_header::columnAt(
      context_->columns, [this](const QString& key) { return context_->width(key); },
      row->mapFromGlobal(global).x());
  if (!column) return;
  lastCellTap_ = CellTap{Clock::nowMs(), *column, row->row().id};
  scheduleClearOfDrop();
}

void TaskTable::scheduleClearOfDrop() {
  QPointer<TaskTable> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self) self->clearCellOfDrop();
  });
  ui::FrameScheduler::scheduleFrame();
}

// Acts only while the click is recent and its row is still the active one. It slides only towards
// the later columns, never back.
void TaskTable::clearCellOfDrop() {
  if (!lastCellTap_ || Clock::nowMs() - lastCellTap_->ms > kClearTapMs || model_.selection().active()) return;
  const QString& id = lastCellTap_->row;
  // A cell that opened a panel is left where it is.
  if (active_.row() != id || dropTab_.panelPressRow().value() == id) return;
  double left = task_table::kCheckColumn;
  const ColDef* tapped = nullptr;
  for (const ColDef& col : context_->columns) {
    if (col.key == lastCellTap_->column) {
      tapped = &col;
      break;
    }
    left += context_->width(col.key);
  }
  if (!tapped) return;
  const double width = context_->width(tapped->key);
  const ui::ScrollMetrics m = hScroll_->metrics();
  // A cell too wide to fit beside the strip is not moved.
  if (width > m.viewport - kDropStrip - 8) return;
  const double target = left + width + kDropStrip - m.viewport;
  if (target <= m.pixels + 0.5) return;
  if (target > m.maxExtent + 0.5) {
    // The present extent already includes dropRoom_, so only the missing part is added to it.
    const double room = dropRoom_ + (target - m.maxExtent);
    if (room <= kMaxDropRoom) {
      // The slide waits for the room to be laid out.
      setDropRoom(room);
      scheduleClearOfDrop();
      return;
    }
  }
  hScroll_->animateTo(std::clamp(target, 0.0, m.maxExtent), kClearMs, ui::curves::easeOutCubic);
}

// Besides the vertical pass, a sideways one is queued. The flag lets display cells and cells with
// selected text be brought into view.
void TaskTable::keepKeyedCellInView() {
  keyedKeep_ = true;
  scheduleKeepInView();
  QPointer<TaskTable> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self) self->keepEditedCellSideways();
  });
  ui::FrameScheduler::scheduleFrame();
}

// Tries the row among the open tasks first, then among the completed ones. If neither has a
// visible cell that takes focus, the nearest focusable ancestor of the table gets the keys.
void TaskTable::handKeysBack(const QString& id, const QString& key) {
  for (const bool done : {false, true}) {
    const TaskRowView* row = rowView(id, done);
    QWidget* cell = row && row->isVisible() ? row->cell(key) : nullptr;
    if (!cell || !cell->isVisible() || cell->focusPolicy() == Qt::NoFocus) continue;
    // The focus must move first, since the passes queued below find their cell through it.
    cell->setFocus(Qt::OtherFocusReason);
    active_.set(id);
    keepKeyedCellInView();
    return;
  }
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (w->focusPolicy() != Qt::NoFocus) return w->setFocus(Qt::OtherFocusReason);
}

void TaskTable::keepEditedCellSideways() {
  QWidget* cell = keyedCell();
  if (!cell || !cell->isVisible()) return;
  const ui::ScrollMetrics m = hScroll_->metrics();
  // The scroll offset is added to turn the position in the viewport into one in the whole table.
  const double left = cell->mapTo(hScroll_, QPointF(0, 0)).x() + m.pixels;
  const double right = left + cell->width();
  // The check column stays in sight beside a cell brought in from the left.
  const double leftReach = left - task_table::kCheckColumn;
  const double shown = m.viewport - kDropStrip;
  double target = m.pixels;
  if (left < m.pixels) {
    // Close to the start the table goes all the way back to 0.
    target = leftReach < task_table::kCheckColumn ? 0 : leftReach;
  } else if (right > m.pixels + shown) {
    // A cell wider than the free stretch shows its beginning; a narrower one ends at the strip.
    target = right - left > shown ? leftReach : right - shown;
    if (target > m.maxExtent + 0.5) {
      // Capped rather than refused, so part of the room may be gained. Requiring real growth ends
      // the retries once the cap is reached.
      const double room = std::min(dropRoom_ + (target - m.maxExtent), kMaxDropRoom);
      if (room > dropRoom_ + 0.5) {
        // The slide waits for the room to be laid out.
        setDropRoom(room);
        keepKeyedCellInView();
        return;
      }
    }
  }
  if (std::abs(target - m.pixels) < 0.5) return;
  hScroll_->animateTo(std::clamp(target, 0.0, m.maxExtent), kClearMs, ui::curves::easeOutCubic);
}

// Slides back before the room goes, to avoid a jump. With an end at 900, room of 200 and the table
// at 800, it slides to 700 first; at 600 the room is dropped at once.
void TaskTable::giveBackDropRoom() {
  if (dropRoom_ <= 0) return;
  const ui::ScrollMetrics m = hScroll_->metrics();
  const double target = std::min(std::max(m.maxExtent - dropRoom_, 0.0), m.pixels);
  if (m.pixels - target < 0.5) {
    setDropRoom(0);
    return;
  }
  hScroll_->animateTo(target, kBackMs, ui::curves::easeOutCubic);
  dropRoomBack_.setCallback([this] {
    // A row made active during the slide keeps the room.
    if (!active_.row()) setDropRoom(0);
  });
  dropRoomBack_.start(kBackMs);
}

// The layout has to come before the metrics are read, as the new room changes the extent.
void TaskTable::setDropRoom(double room) {
  if (room == dropRoom_) return;
  dropRoom_ = room;
  layoutChildren();
  // A narrower table may end before the sideways position.
  const ui::ScrollMetrics m = hScroll_->metrics();
  if (m.pixels > m.maxExtent) hScroll_->jumpTo(m.maxExtent);
}
