// The active row: the one highlighted row, lit while a pointer is down on the
// table, while one of its cells is edited or while an action holds it, and
// faded 3 s after the last of these ends; the editing lock that keeps it on
// the edited row; and typing in the cells: Enter and the delayed saves.
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"
#include "text/typing_rules.h"

void TaskListScreenState::_setActiveRow(const std::optional<QString>& id) {
  if (id && _editLock && _editingRow && *id != *_editingRow) return;
  _activeRowN.set(id);
  _restartActiveFade();
}

void TaskListScreenState::_restartActiveFade() {
  _activeFadeTimer.stop();
  if (!_activeRowN.value() || _tablePointers > 0 || _holdActive > 0 || _editLock) return;
  _activeFadeTimer.setCallback([this] {
    if (_mounted) _activeRowN.set(std::nullopt);
  });
  _activeFadeTimer.start(kActiveFadeMs);
}

void TaskListScreenState::_restartEditGrace() {
  _editGraceTimer.stop();
  if (!_editingRow || _editLock || _holdActive > 0 || _tablePointers > 0) return;
  _editGraceTimer.setCallback([this] { _editingRow.reset(); });
  _editGraceTimer.start(kEditGraceMs);
}

void TaskListScreenState::_setHoldActive(bool on) {
  _holdActive = std::max(0, _holdActive + (on ? 1 : -1));
  if (on) {
    _activeFadeTimer.stop();
    _editGraceTimer.stop();
  } else if (_holdActive == 0) {
    _restartActiveFade();
    _restartEditGrace();
    _scheduleSortPinSettle();
  }
}

void TaskListScreenState::_clearEditingRow() {
  _editGraceTimer.stop();
  _editingRow.reset();
  if (_editLock) {
    _editLock = false;
    rebuild();
  }
}

void TaskListScreenState::_cellEditing(const QString& rowId, bool editing) {
  if (!_mounted) return;
  if (editing) {
    ++_editingCells;
    _editGraceTimer.stop();
    _editingRow = rowId;
    _editLock = true;
    rebuild();
    _setActiveRow(rowId);
    _freezeSortedOrder(rowId);
    return;
  }
  _editingCells = std::max(0, _editingCells - 1);
  _scheduleSortPinSettle();
  if (_editingRow == rowId && _editingCells == 0) {
    _editLock = false;
    rebuild();
    _restartEditGrace();
    _restartActiveFade();
  }
}

void TaskListScreenState::_onCell(const QString& taskId, const QString& columnKey) {
  if (_activeRowN.value() == taskId) _restartActiveFade();
  cells_.typed(taskId, columnKey);
}

void TaskListScreenState::_cellNewline(const QString& taskId, const QString& columnKey) {
  ui::TextEditingController* found = cells_.find(taskId, columnKey);
  if (!found) return;
  const QString key = CellEditors::key(taskId, columnKey);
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
  const bool unfolded =
      columnKey == u"title" ? !_expandedTitles.contains(taskId) : !_expandedCells.contains(key);
  if (columnKey == u"title")
    _expandedTitles.insert(taskId);
  else
    _expandedCells.insert(key);
  if (unfolded) _flashChevron(key);
  model_.rowsChanged({taskId}, false);
  _onCell(taskId, columnKey);
}
