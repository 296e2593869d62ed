#pragma once
// The undo and redo lists of a sketchpad's steps. A step runs between begin()
// and finish(); while it runs no new step is taken, since what it writes is the
// step itself. Listeners of revision() hear every change of either list.
#include <QtCore/QList>
#include <optional>

#include "base/observable.h"
#include "screens/sketch/model/sketch_history.h"

class SketchUndo {
 public:
  static constexpr qsizetype kMaxUndo = 100;

  qsizetype undoCount() const { return _undoStack.size(); }
  qsizetype redoCount() const { return _redoStack.size(); }
  bool running() const { return _applyingEdit; }
  Observable<int>& revision() { return _editRevision; }

  // A new step: the redo list empties, and past kMaxUndo the oldest goes. Ignored while a step runs.
  void push(SketchEdit edit);
  // Both lists emptied, as when the document is read again after a change from elsewhere.
  void clear();
  // The steps pushed since the undo list held `depth` taken back: a larger step the caller makes holds them.
  void truncate(qsizetype depth);
  void noteChanged();

  // The newest step of the undo (or redo) list moved to the other list, with the action to run now;
  // none while a step runs or when the list is empty. A step that fails stays where it was moved.
  std::optional<SketchEdit::Action> begin(bool undo);
  void finish() { _applyingEdit = false; }

 private:
  QList<SketchEdit> _undoStack;
  QList<SketchEdit> _redoStack;
  bool _applyingEdit = false;
  Observable<int> _editRevision{0};
};
