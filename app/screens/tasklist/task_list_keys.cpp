#include "screens/tasklist/task_list_keys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/selection_actions.h"
#include "screens/tasklist/task_edits.h"
#include "screens/tasklist/task_row_menu.h"
#include "screens/tasklist/task_table.h"
#include "ui/scroll_view.h"

namespace {

bool typesText(const QWidget* widget) {
  return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QLineEdit*>(widget);
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TaskListKeys::TaskListKeys(QWidget* screen, Parts parts, TaskTable& table, TaskRowMenu* rowMenu, Steps steps)
    : QObject(screen),
      screen_(screen),
      model_(parts.model),
      active_(parts.activeRow),
      edits_(parts.edits),
      picked_(parts.selectionActions),
      table_(table),
      rowMenu_(rowMenu),
      steps_(std::move(steps)) {
  // Escape leaves a cell for the list itself, which then takes the list's keys.
  screen_->setFocusPolicy(Qt::ClickFocus);
  qApp->installEventFilter(this);
}

TaskListKeys::~TaskListKeys() { qApp->removeEventFilter(this); }

bool TaskListKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // A key goes up from the focused widget through its parents; it is read once, at the focus.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || watched != focus || !takesListKeys(focus)) return false;
  const auto& key = *static_cast<QKeyEvent*>(event);
  if (key.key() == Qt::Key_F && key.modifiers() == Qt::ControlModifier) {
    if (steps_.openFind) steps_.openFind();
    return true;
  }
  if (CellTextField* cell = cellOf(focus)) return cellKey(*cell, key);
  if (auto* cell = dynamic_cast<DisplayCell*>(focus); cell && table_.isAncestorOf(cell))
    return displayCellKey(*cell, key);
  if (typesText(focus)) return false;
  return listKey(key);
}

bool TaskListKeys::leaveOrMove(QWidget& cell, const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Escape && mods == Qt::NoModifier) {
    screen_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  // Tab never types into a cell: it moves on, or stays where it is at either end of the list.
  if ((key.key() == Qt::Key_Tab && mods == Qt::NoModifier) || key.key() == Qt::Key_Backtab) {
    moveFocus(cell, key.key() == Qt::Key_Backtab);
    return true;
  }
  return false;
}

bool TaskListKeys::cellKey(CellTextField& cell, const QKeyEvent& key) {
  if (cell.suggestionKey(key) || leaveOrMove(cell, key)) return true;
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (isEnter(key.key()) && mods == Qt::ControlModifier && !table_.context()->viewOnly) {
    for (QWidget* w = cell.parentWidget(); w; w = w->parentWidget()) {
      const auto* row = dynamic_cast<TaskRowView*>(w);
      if (!row) continue;
      if (row->cell(QStringLiteral("title")) != &cell || row->doneSection()) return false;
      // The task below goes after the row being typed in, which is the active row.
      active_.set(row->row().id);
      uncaught::launch(edits_.add());
      return true;
    }
  }
  return false;
}

bool TaskListKeys::displayCellKey(DisplayCell& cell, const QKeyEvent& key) {
  // Return and Space open the cell's editor, as a click does.
  return leaveOrMove(cell, key);
}

bool TaskListKeys::listKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  if (ctrl && key.key() == Qt::Key_Z) {
    const auto& step = (mods & Qt::ShiftModifier) ? steps_.redo : steps_.undo;
    if (step) step();
    return true;
  }
  if (mods == Qt::ControlModifier && key.key() == Qt::Key_Y) {
    if (steps_.redo) steps_.redo();
    return true;
  }
  if (key.key() == Qt::Key_Delete && mods == Qt::NoModifier && rowMenu_) {
    if (model_.selection().active()) {
      uncaught::launch(picked_.remove());
      return true;
    }
    const std::optional<QString> active = active_.row();
    if (!active) return false;
    rowMenu_->run(TaskRowMenu::remove, *active);
    return true;
  }
  const bool tab = key.key() == Qt::Key_Tab && mods == Qt::NoModifier;
  if (tab || key.key() == Qt::Key_Backtab) {
    // Into the highlighted row's first cell (last for Shift+Tab), else the first row in view's. The
    // focus stays in the list when no row takes typing.
    const TaskRowView* row = rowToEnter();
    const QList<QWidget*> cells = stops(row);
    if (!cells.isEmpty()) enter(*row, tab ? cells.front() : cells.back(), !tab);
    return true;
  }
  return false;
}

const TaskRowView* TaskListKeys::rowToEnter() const {
  const std::optional<QString> active = active_.row();
  const TaskRowView* firstInView = nullptr;
  const QWidget* view = table_.verticalScroll();
  for (const TaskRowView* row : table_.rows(false)) {
    if (!row->isVisible()) continue;
    if (active && row->row().id == *active) return row;
    const double bottom = row->mapTo(view, QPointF(0, row->height())).y();
    if (!firstInView && bottom > 0 && !stops(row).isEmpty()) firstInView = row;
  }
  return firstInView;
}

QList<QWidget*> TaskListKeys::stops(const TaskRowView* row) const {
  QList<QWidget*> out;
  if (!row || !row->isVisible()) return out;
  for (const ColDef& col : table_.context()->columns) {
    QWidget* cell = row->cell(col.key);
    if (!cell || !cell->isVisible()) continue;
    const auto* field = dynamic_cast<CellTextField*>(cell);
    const auto* shown = dynamic_cast<DisplayCell*>(cell);
    if ((field && field->editable()) || (shown && shown->clickable())) out.push_back(cell);
  }
  return out;
}

void TaskListKeys::enter(const TaskRowView& row, QWidget* cell, bool back) {
  if (auto* field = dynamic_cast<CellTextField*>(cell)) {
    field->enterByKeys(back);
  } else {
    // A cell that opens an editor takes the focus itself, its row highlighted as a typed cell's is.
    cell->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    active_.set(row.row().id);
  }
  table_.keepKeyedCellInView();
}

bool TaskListKeys::moveFocus(QWidget& from, bool back) {
  const TaskRowView* row = nullptr;
  for (QWidget* w = from.parentWidget(); w && !row; w = w->parentWidget())
    row = dynamic_cast<TaskRowView*>(w);
  if (!row) return false;
  // The open rows go on into the completed section's, which is passed over while folded.
  const QList<TaskRowView*> rows = table_.rows(false) + table_.rows(true);
  qsizetype r = rows.indexOf(row);
  QList<QWidget*> cells = stops(row);
  qsizetype c = cells.indexOf(&from);
  const int step = back ? -1 : 1;
  for (c += step; r >= 0 && r < rows.size();) {
    if (c >= 0 && c < cells.size()) {
      enter(*rows[r], cells[c], back);
      return true;
    }
    r += step;
    if (r < 0 || r >= rows.size()) break;
    cells = stops(rows[r]);
    c = back ? cells.size() - 1 : 0;
  }
  return false;
}

bool TaskListKeys::takesListKeys(const QWidget* focus) const {
  if (focus == screen_ || screen_->isAncestorOf(focus)) return true;
  // The screen's boundary holds the keys as the screen opens and after a menu or dialog over it closes.
  for (const QWidget* w = screen_->parentWidget(); w; w = w->parentWidget())
    if (dynamic_cast<const EscapeBoundary*>(w)) return w == focus;
  return false;
}

CellTextField* TaskListKeys::cellOf(QWidget* widget) const {
  // Starts at the widget itself, since the focus may be on the cell or on something inside it.
  for (QWidget* w = widget; w && w != &table_; w = w->parentWidget())
    if (auto* cell = dynamic_cast<CellTextField*>(w)) return cell;
  return nullptr;
}
