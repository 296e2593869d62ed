#pragma once
// Undo records of a sketchpad: one undoable step is a pair of asynchronous
// actions that act on the document through the repository when they run. A
// record keeps no copy of the page; what it needs is captured when it is made.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

struct SketchEdit {
  using Action = std::function<QCoro::Task<>()>;
  Action undo;
  Action redo;
};

namespace sketch_history {

// A change of a page's strokes that put newTexts at the end of the page and
// took oldTexts away; the caller has already written it. Undo puts the old
// texts in place of as many strokes at the page's end as there are new ones;
// redo does the reverse.
SketchEdit strokeReplaceEdit(QString docId, int page, QStringList newTexts, QStringList oldTexts);

// Replaces the last `count` strokes of the page (all of them when it has
// fewer) by `texts`, appended in order.
QCoro::Task<> swapTail(QString docId, int page, qsizetype count, QStringList texts);

}  // namespace sketch_history
