// The screen's side of the column operations: the column dialogs the list
// asks through its view, and the columns panel over the list's columns.
#include <QPointer>
#include <QTimer>

#include "base/uncaught.h"
#include "screens/panes/doc_menus.h"
#include "screens/tasklist/amount_column_dialog.h"
#include "screens/tasklist/columns_panel.h"
#include "screens/tasklist/number_entry_dialogs.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "screens/tasklist/text_column_dialog.h"
#include "ui/curves.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"

// Fills the view's hooks with dialogs parented to this screen. Each asking hook suspends until its
// dialog ends and hands the answer on unchanged, an empty optional included.
void TaskListScreen::addColumnDialogs(TaskListView& v) {
  v.askTextColumn = [this](bool isCount, ColumnNames existing) -> QCoro::Task<std::optional<QString>> {
    auto asked = column_dialogs::showTextColumnDialog(this, isCount, existing);
    const std::optional<QString> name = co_await asked;
    co_return name;
  };
  v.askAmountColumn = [this](AmountColumnAsk ask) -> QCoro::Task<std::optional<AmountSpec>> {
    auto asked = column_dialogs::showAmountColumnDialog(this, ask);
    const std::optional<AmountSpec> spec = co_await asked;
    co_return spec;
  };
  v.askNumber = [this](NumberAsk ask) -> QCoro::Task<std::optional<QString>> {
    auto asked = number_entry::showNumberDialog(this, ask);
    const std::optional<QString> text = co_await asked;
    co_return text;
  };
  v.askAmountEntry = [this](AmountEntryAsk ask) -> QCoro::Task<std::optional<QString>> {
    auto asked = number_entry::showAmountEntry(this, ask);
    const std::optional<QString> text = co_await asked;
    co_return text;
  };
  v.confirmWith = [this](QString title, QString text, QString action) -> QCoro::Task<bool> {
    // A local guard, because the screen may be deleted while the dialog is open. After the wait
    // only locals are read.
    QPointer<TaskListScreen> self(this);
    const QStringList actions{QStringLiteral("Cancel"), action};
    const ui::RouteFuture chosen = ui::showDialog(this, title, text, actions);
    const QVariant index = co_await chosen;
    // Index 1 is the action button. Cancel, a result without a value and a screen that is gone all
    // count as no.
    co_return !self.isNull() && index.isValid() && index.toInt() == 1;
  };
  v.revealColumn = [this](QString target, bool) {
    QPointer<TaskListScreen> self(this);
    // Put off until control is back in the event loop. The table is then rebuilt before measuring,
    // so that the widths belong to the current columns.
    QTimer::singleShot(0, this, [self, target] {
      if (!self || !self->table()) return;
      TaskTable* table = self->table();
      table->rebuild();
      // The column's span in the table, from the left edge of the first column.
      double x = task_table::kCheckColumn;
      for (const ColDef& col : self->model().columns().visible()) {
        if (col.key == target) break;
        x += table->widthOf(col.key);
      }
      const double right = x + table->widthOf(target);
      ui::ScrollView* scroll = table->horizontalScroll();
      const double offset = scroll->pixels();
      const double view = scroll->width();
      // A column already wholly in sight causes no movement.
      if (x >= offset && right <= offset + view) return;
      // The smaller offset wins. For a column from 700 to 850 in a view of 600 that is min(262,
      // 692) = 262, which leaves 12 free on its right. One from 700 to 1400 gives min(812, 692) =
      // 692, so its left edge shows with 8 before it. Negative offsets become 0.
      scroll->animateTo(std::max(0.0, std::min(right + 12 - view, x - 8)), 450, ui::curves::easeOutCubic);
    });
  };
}

// Opens the panel, waits for it to close, then rebuilds the table and reveals the columns that
// came into view meanwhile. The callbacks read the columns and formats anew at each call, so the
// panel sees changes made while it is open.
QCoro::Task<> TaskListScreen::openColumnsPanel() {
  QPointer<TaskListScreen> self(this);
  const auto state = state_;
  // Keys shown at the start, kept as plain strings to compare with those shown at the end.
  QStringList before;
  for (const ColDef& col : state->model().columns().visible()) before.push_back(col.key);
  ColumnsPanelConfig c;
  c.allColumns = [state] { return state->model().columns().all(); };
  c.shownColumns = [state] { return state->model().columns().visible(); };
  c.displayName = [state](const ColDef& col) { return state->model().columns().displayName(col); };
  c.symbolOf = [state](const QString& key) { return state->model().formats().symbolOf(key); };
  c.decimalsOf = [state](const QString& key) { return state->model().formats().decimalsOf(key); };
  c.setShown = [state](const ColDef& col, bool shown) { state->columnOps().setShown(col.key, shown); };
  c.onRename = [state](const ColDef& col, const QString& text) { state->columnOps().rename(col.key, text); };
  // The column is taken by value so that it lives in the coroutine for as long as the removal is
  // awaited.
  c.onDelete = [state](ColDef col) -> QCoro::Task<> {
    auto removal = state->columnOps().remove(col);
    co_await removal;
  };
  c.onReorder = [state](int from, int to) { state->columnOps().reorder(from, to); };
  c.onCreate = [state](QString kind) -> QCoro::Task<std::optional<QString>> {
    auto created = state->columnOps().create(kind);
    const std::optional<QString> key = co_await created;
    co_return key;
  };
  c.onFormat = [state](ColDef col) -> QCoro::Task<> {
    auto format = state->columnOps().openAmountSettings(col.key);
    co_await format;
  };
  c.completedDate = [state] { return state->model().listView().showCompletedDate(); };
  c.onToggleCompletedDate = [state] { state->columnOps().toggleCompletedDate(); };
  c.onPopupToast = [this] { doc_header::showPopupToast(this); };
  const ui::RouteFuture panel = columns_panel::showColumnsPanel(this, std::move(c));
  co_await panel;
  // Both the screen and its state may have ended while the panel was open; table_ must not be
  // touched before this check.
  if (!self || !state->mounted()) co_return;
  // Newly created columns and hidden ones shown again both count. One shown and hidden again
  // within the same visit does not.
  QStringList added;
  for (const ColDef& col : state->model().columns().visible())
    if (!before.contains(col.key)) added.push_back(col.key);
  // Rebuilt first, so that the new columns are in the table when they are revealed.
  table_->rebuild();
  state->columnOps().reveal(QStringLiteral("*"), added, true);
}
