/*
 * Builds undo and redo steps for strokes and page settings, and makes the writes they run. A step
 * stores texts, not positions: each time it runs it reads the page, finds what to change there and
 * writes the result. Redo is the same operation as undo with the two sides swapped. joinEdits
 * makes several steps act as one, each finished before the next begins.
 */
#include "screens/sketch/model/sketch_history.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>

#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "sketch_model/sketch_model.h"

namespace {

QCoro::Task<> replaySettingsStep(QString docId, int page, QString from, QString to) {
  QCoro::Task<QString> write = sketch_history::writeSettingsStep(std::move(docId), page, from, to);
  co_await std::move(write);
}

QCoro::Task<> runJoined(QList<SketchEdit> edits, bool undo) {
  for (qsizetype n = 0; n < edits.size(); ++n) {
    // Undo runs from the last edit to the first, since a later edit may build on an earlier one:
    // three edits are undone as 2, 1, 0 and redone as 0, 1, 2.
    const SketchEdit& edit = edits[undo ? edits.size() - 1 - n : n];
    QCoro::Task<> step = undo ? edit.undo() : edit.redo();
    co_await std::move(step);
  }
}

}  // namespace

namespace sketch_history {

QList<qint64> positionsOf(const QStringList& page, const QStringList& texts) {
  QHash<QString, int> wanted;
  // Counts matter because two strokes can have the same text, and each wanted copy may take only
  // one of them.
  for (const QString& t : texts) ++wanted[t];
  QList<qint64> at;
  // The search starts at the end, where added strokes are put, so the last copies are taken: for
  // page A, B, A and one wanted A the answer is 2. Texts not on the page are passed over.
  for (qsizetype i = page.size() - 1; i >= 0 && !wanted.isEmpty(); --i) {
    auto it = wanted.find(page[i]);
    if (it == wanted.end()) continue;
    at.append(i);
    if (--it.value() == 0) wanted.erase(it);
  }
  // The positions were gathered from the end, so they are put in ascending order here.
  std::sort(at.begin(), at.end());
  return at;
}

QCoro::Task<> replaceStored(QString docId, int page, QStringList remove, QStringList add) {
  // The read and the write run without a pause between them, so no other change comes in between.
  const QStringList current = co_await Repo::sketchStrokes(docId, page);
  const QList<qint64> indexes = positionsOf(current, remove);
  co_await Repo::sketchReplaceStrokes(docId, page, indexes, add);
}

SketchEdit strokeReplaceEdit(QString docId, int page, QStringList newTexts, QStringList oldTexts) {
  SketchEdit edit;
  edit.undo = [docId, page, newTexts, oldTexts]() { return replaceStored(docId, page, newTexts, oldTexts); };
  edit.redo = [docId, page, newTexts, oldTexts]() { return replaceStored(docId, page, oldTexts, newTexts); };
  return edit;
}

QCoro::Task<QString> writeSettingsStep(QString docId, int page, QString from, QString to) {
  const std::optional<QString> current = co_await Repo::sketchPageSettings(docId, page);
  // The step from `from` to `to` is applied to what is stored now; a page without settings starts
  // from an empty text.
  const QString next = sketch_model::settingsStepApplied(current.value_or(QString()), from, to);
  co_await Repo::sketchSetPageSettings(docId, page, next);
  co_return next;
}

SketchEdit settingsEdit(QString docId, int page, QString before, QString after) {
  SketchEdit edit;
  edit.undo = [docId, page, before, after]() { return replaySettingsStep(docId, page, after, before); };
  edit.redo = [docId, page, before, after]() { return replaySettingsStep(docId, page, before, after); };
  return edit;
}

SketchEdit joinEdits(QList<SketchEdit> edits) {
  // A single edit needs no wrapper; an empty list gives a step that does nothing either way.
  if (edits.size() == 1) return edits.first();
  SketchEdit joined;
  joined.undo = [edits]() { return runJoined(edits, true); };
  joined.redo = [edits]() { return runJoined(edits, false); };
  return joined;
}

}  // namespace sketch_history
