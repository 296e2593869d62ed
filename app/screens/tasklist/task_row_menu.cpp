#include "screens/tasklist/task_row_menu.h"

#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "base/uncaught.h"
#include "screens/panes/doc_menus.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/selection_actions.h"
#include "screens/tasklist/selection_mode.h"
#include "screens/tasklist/task_row_view.h"

namespace {

// Runs a step of the selection on the row alone when no selection was open, then closes the selection
// again when the step left it open (it was cancelled). `alive` keeps the parts until then.
QCoro::Task<> onRowAlone([[maybe_unused]] std::shared_ptr<const void> alive, TaskListModel& model,
                         SelectionMode& mode, QString id, std::function<QCoro::Task<>()> step) {
  const bool alone = !model.selection().active();
  if (alone) mode.enter(id);
  co_await step();
  if (alone && model.open() && model.selection().active()) mode.exit();
}

// The cell whose text is being edited at the widget, when the widget lies in one.
const CellTextField* editedCellAt(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (const auto* cell = dynamic_cast<const CellTextField*>(w))
      return focus && (focus == cell || cell->isAncestorOf(focus)) ? cell : nullptr;
  return nullptr;
}

}  // namespace

QStringList TaskRowMenu::labels() {
  return {QStringLiteral("Select"), QStringLiteral("Duplicate"), QStringLiteral("Move or copy…"),
          QStringLiteral("Delete")};
}

TaskRowMenu::TaskRowMenu(Parts parts, QWidget* table, bool viewOnly)
    : QObject(table),
      model_(parts.model),
      active_(parts.activeRow),
      selectionMode_(parts.selectionMode),
      picked_(parts.selectionActions),
      alive_(std::move(parts.alive)),
      table_(table),
      viewOnly_(viewOnly) {
  qApp->installEventFilter(this);
}

TaskRowMenu::~TaskRowMenu() { qApp->removeEventFilter(this); }

ui::RouteFuture TaskRowMenu::open(const QString& id, QPointF windowPoint) {
  doc_header::MenuContent content = [](QWidget*) -> QWidget* {
    QList<QWidget*> rows;
    const QStringList names = labels();
    for (int i = 0; i < names.size(); ++i) {
      // The item closes the menu it stands in with its index.
      auto item = std::make_shared<QPointer<QWidget>>();
      const auto chosen = [item, i] {
        if (*item) doc_header::closeMenu(*item, i);
      };
      *item = i == remove ? doc_header::dockedMenuDeleteItem(names[i], chosen)
                          : doc_header::dockedMenuItem(names[i], chosen);
      rows.append(*item);
    }
    return doc_header::dockedMenuColumn(rows);
  };
  active_.set(id);
  ui::RouteFuture chosen = doc_header::showDockedMenu(table_, content, std::nullopt, 260, windowPoint);
  QPointer<TaskRowMenu> self(this);
  chosen.then([self, id](const QVariant& value) {
    if (self && value.isValid()) self->run(Action(value.toInt()), id);
  });
  return chosen;
}

void TaskRowMenu::run(Action action, const QString& id) {
  if (viewOnly_) return;
  switch (action) {
    case select:
      selectionMode_.longPress(id);
      return;
    case duplicate:
      uncaught::launch(
          onRowAlone(alive_, model_, selectionMode_, id, [&picked = picked_] { return picked.duplicate(); }));
      return;
    case moveOrCopy:
      uncaught::launch(
          onRowAlone(alive_, model_, selectionMode_, id, [&picked = picked_] { return picked.moveCopy(); }));
      return;
    case remove:
      uncaught::launch(
          onRowAlone(alive_, model_, selectionMode_, id, [&picked = picked_] { return picked.remove(); }));
      return;
  }
}

bool TaskRowMenu::eventFilter(QObject* watched, QEvent* event) {
  if (viewOnly_) return false;
  QWidget* window = table_->window();
  // A right press is taken at the window, before it moves the focus into the cell under it: a cell at
  // rest starts no editing, and the row's menu opens in place of the text's.
  if (event->type() == QEvent::MouseButtonPress && watched == window->windowHandle()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::RightButton && openAt(mouse->globalPosition().toPoint());
  }
  if (event->type() != QEvent::ContextMenu) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != window && !table_->isAncestorOf(widget))) return false;
  return openAt(static_cast<QContextMenuEvent*>(event)->globalPos());
}

bool TaskRowMenu::openAt(QPoint global) {
  QWidget* window = table_->window();
  QWidget* under = window->childAt(window->mapFromGlobal(global));
  if (!under || !table_->isAncestorOf(under)) return false;
  // A cell being typed in keeps the menu of its text.
  if (editedCellAt(under)) return false;
  const TaskRowView* row = nullptr;
  for (QWidget* w = under; w && w != table_ && !row; w = w->parentWidget())
    row = dynamic_cast<TaskRowView*>(w);
  if (!row || model_.selection().active()) return false;
  const QString id = row->row().id;
  const bool ghost = row->doneSection() ? model_.rows().completed().ghosts.contains(id)
                                        : model_.rows().open().ghosts.contains(id);
  if (ghost) return false;
  open(id, window->mapFromGlobal(global));
  return true;
}
