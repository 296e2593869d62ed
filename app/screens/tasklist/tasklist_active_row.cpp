// Typing in the cells: the active row kept lit, Enter and the delayed saves;
// the row kept lit while an action of its cells runs; the press haptic; the
// row whose add tab shows.
#include "platform/haptics_io.h"
#include "screens/tasklist/tasklist_screen.h"
#include "text/typing_rules.h"

void TaskListScreenState::_onCell(const QString& taskId, const QString& columnKey) {
  active_.typedIn(taskId);
  cells_.typed(taskId, columnKey);
}

// Enter in a cell: a list line continues by the list rule, other text gets a plain line break. The
// text is set through the cell's controller and then passed to _onCell, so that the new line takes
// the same path as typed text. A cell without an editor is left alone.
void TaskListScreenState::_cellNewline(const QString& taskId, const QString& columnKey) {
  ui::TextEditingController* found = cells_.find(taskId, columnKey);
  if (!found) return;
  ui::TextEditingController& controller = *found;
  const ui::TextSelection selection = controller.value().selection;
  QString text = controller.text();
  int caret = int(text.size());
  // A selection outside the text leaves the caret at the end. Otherwise the selected text goes
  // first: with 2 to 5 selected, three characters are removed, the caret lands at 2 and a plain
  // break moves it to 3.
  if (selection.start() >= 0 && selection.end() <= text.size()) {
    text.remove(selection.start(), selection.end() - selection.start());
    caret = selection.start();
  }
  if (const auto next = typing_rules::listContinuationOnEnter(text, caret)) {
    text = next->text;
    caret = next->caret;
  } else {
    text.insert(caret, u'\n');
    ++caret;
  }
  controller.setValue({text, ui::TextSelection::collapsed(caret), {}});
  unfolds_.unfoldForNewline(taskId, columnKey);
  model_.rowsChanged({taskId}, false);
  _onCell(taskId, columnKey);
}

QCoro::Task<> TaskListScreenState::_holdRowLit(QString id, std::function<QCoro::Task<>()> action) {
  const auto keep = shared_from_this();
  active_.set(id);
  active_.hold(true);
  struct Release {
    TaskListScreenState* state;
    ~Release() {
      // Runs also when the action throws, so the row does not stay held.
      if (state->_mounted) state->activeRow().hold(false);
    }
  } release{this};
  auto running = action();
  co_await running;
}

void TaskListScreenState::_pressClick() {
  if (std::exchange(_holdSwallowClick, false)) return;
  haptics_io::pressHaptic();
}

// Selecting rows rules out a target. Otherwise a pressed row wins over the hovered one, and the
// hovered one over the active row.
std::optional<QString> TaskListScreenState::_dropTarget() const {
  if (model_.selection().active()) return std::nullopt;
  if (active_.pressed()) return active_.pressed();
  if (_dropHoverRow) return _dropHoverRow;
  const std::optional<QString> active = active_.row();
  if (!active || active == _panelPressRowN.value()) return std::nullopt;
  return active;
}

void TaskListScreenState::_setDropHover(const std::optional<QString>& row) {
  if (!_mounted || row == _dropHoverRow) return;
  const std::optional<QString> before = std::exchange(_dropHoverRow, row);
  const bool had = before.has_value();
  // Only the rows that lose and gain the light are drawn again.
  QSet<QString> lit;
  for (const std::optional<QString>& id : {before, row})
    if (id) lit.insert(*id);
  model_.rows().restyled(lit);
  // The hold changes only when hovering starts or ends. Moving from one row to another keeps the
  // hold already taken.
  if (!had && row) active_.hold(true);
  if (had && !row) active_.hold(false);
}
