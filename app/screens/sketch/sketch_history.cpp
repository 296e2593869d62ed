/*
 * Builds undo and redo as mirrored swaps of the page's last strokes. They find strokes by position
 * only, so they fit only while those strokes are still the last ones.
 */
#include "screens/sketch/sketch_history.h"

#include <algorithm>

#include "repo/repo.h"

namespace sketch_history {

// With 10 strokes and a count of 3, the indexes are 7, 8 and 9.
QCoro::Task<> swapTail(QString docId, int page, qsizetype count, QStringList texts) {
  const QStringList current = co_await Repo::sketchStrokes(docId, page);
  const qsizetype n = current.size();
  QList<qint64> indexes;
  for (qsizetype i = std::max<qsizetype>(n - count, 0); i < n; ++i) indexes.append(i);
  co_await Repo::sketchReplaceStrokes(docId, page, indexes, texts);
}

SketchEdit strokeReplaceEdit(QString docId, int page, QStringList newTexts, QStringList oldTexts) {
  SketchEdit edit;
  edit.undo = [docId, page, newTexts, oldTexts]() {
    return swapTail(docId, page, newTexts.size(), oldTexts);
  };
  edit.redo = [docId, page, newTexts, oldTexts]() {
    return swapTail(docId, page, oldTexts.size(), newTexts);
  };
  return edit;
}

}  // namespace sketch_history
