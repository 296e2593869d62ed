#pragma once
// Undo records of a sketchpad: one undoable step is a pair of asynchronous
// actions that act on the document through the repository when they run. A
// record keeps no copy of the page; what it needs is captured when it is made.
//
// Strokes are named by their stored text, never by their place: strokes from
// another device may have joined the page anywhere since the page was read.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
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
// took oldTexts away; the caller has already written it. Undo takes the new
// strokes away, wherever they are now, and appends the old ones; redo does
// the reverse.
SketchEdit strokeReplaceEdit(QString docId, int page, QStringList newTexts, QStringList oldTexts);

// Where each text stands on the page, each place taken once, the last free
// one first; texts not on the page are left out. Ascending.
QList<qint64> positionsOf(const QStringList& page, const QStringList& texts);

// Removes the strokes stored as `remove` (those not on the page any more are
// skipped) and appends `add` in order, as one change of the page.
QCoro::Task<> replaceStored(QString docId, int page, QStringList remove, QStringList add);

// Strokes of a page replaced where they stand: the strokes stored as `taken` (one after another) make way
// for `put`, at the place of the first of them; where none of them is on the page any more, at `at`, the
// run's place on the page it was made for.
struct StrokeRun {
  QStringList taken;
  QStringList put;
  qint64 at = 0;
};

// Writes the runs on what the page holds now, as one change.
QCoro::Task<> replaceInPlace(QString docId, int page, QList<StrokeRun> runs);

// The step of runs already written (made for one page, in its order): undo puts back what each run took,
// where its strokes stand now or else at its place on the page the runs left; redo writes them again.
SketchEdit strokeRunsEdit(QString docId, int page, QList<StrokeRun> runs);

// A change of a page's settings from `from` to `to` made on what the page
// holds now, so that what another device changed meanwhile stays; the text
// written.
QCoro::Task<QString> writeSettingsStep(QString docId, int page, QString from, QString to);

// A step of one page's settings from `before` to `after`: undo puts back what it changed, redo makes the
// change again; what changed on the page since, and its recording pins, stay.
SketchEdit settingsEdit(QString docId, int page, QString before, QString after);

// Several steps as one: undone from the last to the first, redone from the first to the last, each
// finished before the next starts.
SketchEdit joinEdits(QList<SketchEdit> edits);

}  // namespace sketch_history
