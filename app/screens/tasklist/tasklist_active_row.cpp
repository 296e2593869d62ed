// Typing in the cells: the active row kept lit, Enter and the delayed saves.
#include "screens/tasklist/tasklist_screen.h"
#include "text/typing_rules.h"

void TaskListScreenState::_onCell(const QString& taskId, const QString& columnKey) {
  active_.typedIn(taskId);
  cells_.typed(taskId, columnKey);
}

void TaskListScreenState::_cellNewline(const QString& taskId, const QString& columnKey) {
  ui::TextEditingController* found = cells_.find(taskId, columnKey);
  if (!found) return;
  ui::TextEditingController& controller = *found;
  const ui::TextSelection selection = controller.value().selection;
  QString text = controller.text();
  int caret = int(text.size());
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
