/*
 * Moves steps between two lists: begin() carries one across and raises the running flag, which
 * turns away push() and another begin() until finish() lowers it.
 */
#include "screens/sketch/model/sketch_undo.h"

#include <algorithm>

void SketchUndo::push(SketchEdit edit) {
  if (_applyingEdit) return;
  _undoStack.append(std::move(edit));
  while (_undoStack.size() > kMaxUndo) _undoStack.removeFirst();
  _redoStack.clear();
  noteChanged();
}

void SketchUndo::clear() {
  _undoStack.clear();
  _redoStack.clear();
  noteChanged();
}

void SketchUndo::truncate(qsizetype depth) {
  while (_undoStack.size() > std::max<qsizetype>(depth, 0)) _undoStack.removeLast();
}

// The counts alone would not do: a push onto 100 steps drops the oldest and leaves undoCount() at
// 100.
void SketchUndo::noteChanged() { _editRevision.set(_editRevision.value() + 1); }

std::optional<SketchEdit::Action> SketchUndo::begin(bool undo) {
  QList<SketchEdit>& from = undo ? _undoStack : _redoStack;
  QList<SketchEdit>& to = undo ? _redoStack : _undoStack;
  if (_applyingEdit || from.isEmpty()) return std::nullopt;
  SketchEdit step = from.takeLast();
  to.append(step);
  noteChanged();
  _applyingEdit = true;
  return undo ? step.undo : step.redo;
}
