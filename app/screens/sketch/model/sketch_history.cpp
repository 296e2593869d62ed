#include "screens/sketch/model/sketch_history.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>
#include <optional>
#include <tuple>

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

// What runs change on a page that holds `page`: the places of the strokes they take, ascending, and the
// place of each stroke they put on the page this leaves, ascending.
struct StrokeSplice {
  QList<qint64> removed;
  QList<qint64> at;
  QStringList added;
};

StrokeSplice strokeSpliceOf(const QStringList& page, const QList<sketch_history::StrokeRun>& runs) {
  using sketch_history::StrokeRun;
  // Where each text the runs take stands, in page order, and how many of those places runs have used.
  struct Places {
    QList<qint64> at;
    qsizetype used = 0;
  };
  QHash<QString, Places> places;
  for (const StrokeRun& run : runs)
    for (const QString& t : run.taken) places.insert(t, {});
  for (qsizetype i = 0; i < page.size(); ++i) {
    auto it = places.find(page[i]);
    if (it != places.end()) it->at.append(i);
  }
  // Each run's place on the page as it stands: on the first stroke it takes, else before the stroke at
  // its own place.
  struct Placed {
    qint64 at;
    bool onStroke;
    qsizetype run;
  };
  StrokeSplice out;
  QList<Placed> placed;
  for (qsizetype k = 0; k < runs.size(); ++k) {
    std::optional<qint64> first;
    for (const QString& t : runs[k].taken) {
      Places& p = places[t];
      if (p.used == p.at.size()) continue;
      const qint64 at = p.at[p.used++];
      out.removed.append(at);
      first = std::min(first.value_or(at), at);
    }
    placed.append({first.value_or(std::clamp<qint64>(runs[k].at, 0, page.size())), first.has_value(), k});
  }
  std::sort(out.removed.begin(), out.removed.end());
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return std::tie(a.at, a.onStroke, a.run) < std::tie(b.at, b.onStroke, b.run);
  });
  qsizetype removedBefore = 0;
  qint64 putBefore = 0;
  for (const Placed& p : placed) {
    while (removedBefore < out.removed.size() && out.removed[removedBefore] < p.at) ++removedBefore;
    const QStringList& put = runs[p.run].put;
    for (qsizetype j = 0; j < put.size(); ++j) out.at.append(p.at - removedBefore + putBefore + j);
    out.added += put;
    putBefore += put.size();
  }
  return out;
}

// The runs that take back `runs`: each puts back what its run took, at the run's place on the page they left.
QList<sketch_history::StrokeRun> runsUndone(const QList<sketch_history::StrokeRun>& runs) {
  using sketch_history::StrokeRun;
  QList<StrokeRun> undone;
  qint64 moved = 0;
  for (const StrokeRun& run : runs) {
    undone.append({run.put, run.taken, run.at + moved});
    moved += run.put.size() - run.taken.size();
  }
  return undone;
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

QCoro::Task<> replaceInPlace(QString docId, int page, QList<StrokeRun> runs) {
  // The read and the write run without a pause between them, so no other change comes in between.
  const QStringList current = co_await Repo::sketchStrokes(docId, page);
  const StrokeSplice splice = strokeSpliceOf(current, runs);
  co_await Repo::sketchSpliceStrokes(docId, page, splice.removed, splice.at, splice.added);
}

SketchEdit strokeRunsEdit(QString docId, int page, QList<StrokeRun> runs) {
  const QList<StrokeRun> undone = runsUndone(runs);
  SketchEdit edit;
  edit.undo = [docId, page, undone]() { return replaceInPlace(docId, page, undone); };
  edit.redo = [docId, page, runs]() { return replaceInPlace(docId, page, runs); };
  return edit;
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
