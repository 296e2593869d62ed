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
  const QString key = _ck(taskId, columnKey);
  std::unique_ptr<Timer>& timer = _cellTimers[key];
  if (!timer) {
    timer = std::make_unique<Timer>([this, taskId, columnKey, key] {
      const auto controller = _cellCtrls.find(key);
      if (controller == _cellCtrls.end()) return;
      _commitCell(taskId, columnKey, controller->second->text());
    });
  }
  timer->start(kCellSaveMs);
  store_->noteHeldEdit();
}

void TaskListScreenState::_cellNewline(const QString& taskId, const QString& columnKey) {
  const QString key = _ck(taskId, columnKey);
  const auto it = _cellCtrls.find(key);
  if (it == _cellCtrls.end()) return;
  ui::TextEditingController& controller = *it->second;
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
  rowsUpdated({taskId}, false);
  _onCell(taskId, columnKey);
}

void TaskListScreenState::_writeUnsavedCells() {
  if (store_->isViewOnly(docId_) || _cellCtrls.empty()) return;
  // Only the cells of rows that were built have controllers: those are walked, not every cell, and only
  // their rows are looked up by id.
  QSet<QString> built;
  for (const auto& [cellKey, controller] : _cellCtrls) built.insert(cellKey.left(cellKey.indexOf(u' ')));
  QHash<QString, const TaskRow*> byId;
  for (const TaskRow& row : model_.rows().all())
    if (built.contains(row.id)) byId.insert(row.id, &row);
  for (const auto& [cellKey, controller] : _cellCtrls) {
    // Task ids hold no space; column keys may.
    const qsizetype space = cellKey.indexOf(u' ');
    const TaskRow* row = byId.value(cellKey.left(space));
    const QString key = cellKey.mid(space + 1);
    if (!row || std::ranges::find(_cols, key, &ColDef::key) == _cols.end()) continue;
    const QString text = controller->text();
    if (text != row->fields.value(key)) uncaught::launch(store_->taskSetField(docId_, row->id, key, text));
    const auto* styled = dynamic_cast<const StyledTextController*>(controller.get());
    if (!styled) continue;
    const QString styles = StyleSpan::encodeList(styled->spans);
    const QString stylesKey = key + QStringLiteral("_styles");
    if (styles != row->fields.value(stylesKey))
      uncaught::launch(store_->taskSetField(docId_, row->id, stylesKey, styles));
  }
}
