/*
 * Enter edits the controller's value directly and then goes through the same typed() path as a
 * keystroke, while holdLit wraps an awaited action so that the row's hold ends with the coroutine.
 */
#include "screens/tasklist/cell_typing.h"

#include "text/typing_rules.h"

CellTyping::CellTyping(TaskListModel& model, CellEditors& cells, CellUnfolds& unfolds, ActiveRow& active,
                       std::function<std::shared_ptr<const void>()> keep)
    : model_(model), cells_(cells), unfolds_(unfolds), active_(active), keep_(std::move(keep)) {}

void CellTyping::typed(const QString& taskId, const QString& columnKey) {
  active_.typedIn(taskId);
  cells_.typed(taskId, columnKey);
}

void CellTyping::newline(const QString& taskId, const QString& columnKey) {
  ui::TextEditingController* found = cells_.find(taskId, columnKey);
  if (!found) return;
  ui::TextEditingController& controller = *found;
  const ui::TextSelection selection = controller.value().selection;
  QString text = controller.text();
  int caret = int(text.size());
  // A selection is replaced by the break: with "abcd" and "bc" selected, the text becomes "ad",
  // the caret 1, then "a\nd" with the caret at 2. Without a valid selection the break goes to the
  // end.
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
  typed(taskId, columnKey);
}

QCoro::Task<> CellTyping::holdLit(QString id, std::function<QCoro::Task<>()> action) {
  // Locals go in reverse order, so the hold is released, also on an exception, before this
  // reference is dropped.
  const auto keep = keep_();
  active_.set(id);
  active_.hold(true);
  struct Release {
    const TaskListModel& model;
    ActiveRow& active;
    ~Release() {
      if (model.open()) active.hold(false);
    }
  } release{model_, active_};
  auto running = action();
  co_await running;
}
