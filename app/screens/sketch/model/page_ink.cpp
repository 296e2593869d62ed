/*
 * Keeps the strokes of one sketch page in memory in three parallel forms, the stroke objects,
 * their stored texts and a stroke index, and describes edits as changes that can be written and
 * undone. read() loads a page in time slices and adopt() takes the result over. append() and
 * replace() then update all three forms at once and return a PageInkChange, whose write() stores
 * it and whose undoStep() reverses it. A small cache of recent indexes spares a page that is read
 * again from being filed anew.
 */
#include "screens/sketch/model/page_ink.h"

#include <algorithm>

#include "base/clock.h"
#include "base/service_resets.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "sketch_model/sketch_model_tools.h"

namespace {

constexpr qint64 kFileSliceUs = 3000;
// Pages of this many strokes or more pause between reading, parsing and filing them.
constexpr qsizetype kPausedPhasesFrom = 1000;
// Each entry holds a whole page's strokes and index, so this bounds the memory the cache keeps.
constexpr qsizetype kRecentFilings = 4;

// The indexes of the pages read last, with the stroke objects each files. A page read again with its
// texts unchanged gets the same objects back, and with them its index, without filing it anew.
struct Filing {
  InkStrokeList strokes;
  ink::StrokeIndex index;
};
QList<Filing> recentFilings;  // oldest first

// A hit moves to the back, so the entry dropped next is the one unused for longest: with A, B, C,
// D, finding B leaves A, C, D, B, and a new filing pushes out A.
std::optional<ink::StrokeIndex> recentFiling(const InkStrokeList& strokes) {
  for (qsizetype i = recentFilings.size() - 1; i >= 0; --i) {
    if (recentFilings[i].strokes != strokes) continue;
    recentFilings.move(i, recentFilings.size() - 1);
    return recentFilings.back().index;
  }
  return std::nullopt;
}

void rememberFiling(const InkStrokeList& strokes, const ink::StrokeIndex& index) {
  recentFilings.append(Filing{strokes, index});
  if (recentFilings.size() > kRecentFilings) recentFilings.removeFirst();
}

[[maybe_unused]] const bool joinedFilingResets =
    ServiceResets::join("PageInkFilings", [] { recentFilings.clear(); });

// The texts that read as strokes, in order, of which there are `readable`.
QStringList readableInkTexts(const QStringList& texts, qsizetype readable) {
  // Equal counts mean that every text parsed, which saves parsing them all a second time.
  // Otherwise the unreadable ones are dropped, because texts and strokes must match index for
  // index.
  if (texts.size() == readable) return texts;
  QStringList kept;
  for (const QString& t : texts)
    if (InkStroke::tryParse(t)) kept << t;
  return kept;
}

}  // namespace

// Picks the narrowest write for the change. Runs take precedence over the other two lists, and an
// append avoids looking up stored strokes to remove.
QCoro::Task<> PageInkChange::write() const {
  if (!runs.isEmpty()) return sketch_history::replaceInPlace(docId, page, runs);
  // A plain append needs no read of the page, which may hold many thousand strokes.
  if (removed.isEmpty() && added.size() == 1) return Repo::sketchAddStroke(docId, page, added.front());
  if (removed.isEmpty()) return Repo::sketchReplaceStrokes(docId, page, {}, added);
  return sketch_history::replaceStored(docId, page, removed, added);
}

SketchEdit PageInkChange::undoStep() const {
  if (!runs.isEmpty()) return sketch_history::strokeRunsEdit(docId, page, runs);
  // The lists go in the opposite order to write(): undoing takes out what was added and puts back
  // what was removed.
  return sketch_history::strokeReplaceEdit(docId, page, added, removed);
}

// An empty result means that current() turned false and the read was given up. It is asked again
// after the waits, since the user may have moved to another page meanwhile, and a stale page must
// not reach adopt(). The parameters are taken by value because the coroutine outlives the call
// that starts it.
QCoro::Task<std::optional<PageInkRead>> PageInk::read(QString docId, int page,
                                                      InkStroke::YieldSlice yieldSlice,
                                                      std::function<bool()> current) {
  const QStringList texts = co_await Repo::sketchStrokesInSlices(docId, page);
  const QString text = co_await Repo::sketchPageText(docId, page);
  if (!current()) co_return std::nullopt;
  // Reading, parsing and filing each time their own slices; on a long page a pause between them keeps
  // the end of one and the start of the next from running as one stretch.
  const bool longPage = texts.size() >= kPausedPhasesFrom;
  if (longPage) {
    co_await yieldSlice();
    if (!current()) co_return std::nullopt;
  }
  auto parse = InkStroke::parseSliced(texts, yieldSlice, current, StrokeIntern::of(docId));
  const std::optional<InkStrokeList> parsed = co_await std::move(parse);
  if (!parsed || !current()) co_return std::nullopt;
  PageInkRead out;
  out.strokes = *parsed;
  if (std::optional<ink::StrokeIndex> filed = recentFiling(out.strokes)) {
    out.index = *std::move(filed);
  } else {
    if (longPage) {
      co_await yieldSlice();
      if (!current()) co_return std::nullopt;
    }
    qint64 sliceStart = Clock::monotonicUs();
    for (const InkStrokePtr& stroke : std::as_const(out.strokes)) {
      out.index.append(stroke);
      // The size test avoids a pause after the last stroke, when nothing is left to file.
      if (Clock::monotonicUs() - sliceStart > kFileSliceUs && out.index.size() < out.strokes.size()) {
        co_await yieldSlice();
        if (!current()) co_return std::nullopt;
        sliceStart = Clock::monotonicUs();
      }
    }
    // Only a complete index gets here, as a read given up midway returns before it.
    rememberFiling(out.strokes, out.index);
  }
  out.texts = readableInkTexts(texts, parsed->size());
  out.pageText = text;
  co_return out;
}

// Strokes already held stay until adopt(). Changes made from now on carry this document and page,
// so the two calls belong together.
void PageInk::setPage(QString docId, int page) {
  docId_ = std::move(docId);
  page_ = page;
}

void PageInk::adopt(PageInkRead read) {
  strokes_ = ink::PageStrokes(std::move(read.strokes));
  texts_ = std::move(read.texts);
  pageText_ = std::move(read.pageText);
  // An index that does not cover exactly these strokes is built again here, in one go and without
  // pauses.
  if (read.index.size() == strokes_.size())
    index_ = std::move(read.index);
  else
    index_.rebuild(strokes_.list());
}

QStringList PageInk::textsAt(const QList<int>& indexes) const {
  QStringList out;
  for (int i : indexes)
    if (i >= 0 && i < texts_.size()) out << texts_[i];
  return out;
}

// The texts must match one by one and in the same order as the indexes; an index out of range
// counts as a mismatch.
bool PageInk::holds(const QList<int>& indexes, const QStringList& stored) const {
  if (indexes.size() != stored.size()) return false;
  for (qsizetype k = 0; k < indexes.size(); ++k) {
    const int i = indexes[k];
    if (i < 0 || i >= texts_.size() || texts_[i] != stored[k]) return false;
  }
  return true;
}

PageInkChange PageInk::append(const InkStrokePtr& stroke) {
  const QString text = stroke->toJson();
  strokes_.append(stroke);
  texts_.append(text);
  // The stroke goes into the list first, so its position is the new size less one: the third
  // stroke gets index 2.
  index_.insert(int(strokes_.size()) - 1, {stroke});
  return PageInkChange{docId_, page_, {}, {text}, {}};
}

PageInkChange PageInk::replace(QList<int> indexes, const InkStrokeList& added) {
  // Duplicates have to go, or the second removal at an index would hit the stroke that moved into
  // its place: {4, 1, 4} becomes {1, 4}.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  PageInkChange change{docId_, page_, textsAt(indexes), {}, {}};
  // Removing from the highest index down leaves the lower ones valid. The index entry goes first,
  // as it needs the stroke that is still in the list.
  for (qsizetype k = indexes.size() - 1; k >= 0; --k) {
    const int i = indexes[k];
    if (i < 0 || i >= strokes_.size()) continue;
    index_.remove(i, strokes_[i]);
    strokes_.removeAt(i);
    if (i < texts_.size()) texts_.removeAt(i);
  }
  for (const InkStrokePtr& s : added) {
    change.added.append(s->toJson());
    strokes_.append(s);
    texts_.append(change.added.back());
  }
  // New strokes sit at the end: with 6 strokes, 2 removed and 1 added, the first new one has index
  // 5 - 1 = 4.
  index_.insert(int(strokes_.size() - added.size()), added);
  return change;
}

// Describes a change to this page without touching the strokes in memory.
PageInkChange PageInk::stored(QStringList removed, QStringList added) const {
  return PageInkChange{docId_, page_, std::move(removed), std::move(added), {}};
}

PageInkChange PageInk::storedInPlace(QList<sketch_history::StrokeRun> runs) const {
  return PageInkChange{docId_, page_, {}, {}, std::move(runs)};
}

void PageInk::cut(const std::vector<ink::StrokeCut>& cuts) {
  if (cuts.empty()) return;
  // The index is cut first, while strokes_ still holds the uncut strokes it is given.
  index_.cut(cuts, strokes_);
  strokes_.cut(cuts, [](const ink::StrokeCut& c, qsizetype k, const InkStrokePtr&) { return c.pieces[k]; });
}

namespace page_ink {

// Works on the stored page directly and not on a PageInk. Returns an undo step once the write is
// done, or nothing when no colour changes.
QCoro::Task<std::optional<SketchEdit>> flipPrimaryInk(QString docId, int page, bool dark) {
  QCoro::Task<QStringList> read = Repo::sketchStrokes(docId, page);
  const QStringList texts = co_await std::move(read);
  QList<qint64> indexes;
  QStringList oldTexts, newTexts;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    std::optional<InkStroke> stroke = InkStroke::tryParse(texts[i]);
    if (!stroke) continue;
    const QColor shown = SketchToolController::pageInk(stroke->color, dark);
    if (shown.rgba() == stroke->color.rgba()) continue;
    stroke->color = shown;
    // The position counts unreadable texts too, since it refers to the stored list: with an
    // unreadable text at 0, the first stroke is 1.
    indexes << i;
    oldTexts << texts[i];
    newTexts << stroke->toJson();
  }
  if (indexes.isEmpty()) co_return std::nullopt;
  QCoro::Task<> write = Repo::sketchReplaceStrokes(docId, page, indexes, newTexts);
  co_await std::move(write);
  co_return sketch_history::strokeReplaceEdit(docId, page, newTexts, oldTexts);
}

}  // namespace page_ink
