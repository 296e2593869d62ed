#pragma once
// Which strokes of a page may lie in an area: the strokes' bounds filed in a
// grid of page cells, so that a hit test near the pointer looks at the
// strokes near it instead of every stroke of the page. Strokes are named by
// their position on the page; the index follows removals and insertions.
// The cells file each stroke under an id that stays while the strokes
// around it come and go; the page's order of ids is kept in short runs, so
// that an edit costs what it touches and not a renumbering of the page.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <algorithm>
#include <vector>

#include "ink/ink.h"
#include "ink/ink_block_list.h"

namespace ink {

class StrokeIndex {
 public:
  // Files every stroke of the page anew.
  void rebuild(const InkStrokeList& strokes);
  // Files `stroke` after the strokes filed so far.
  void append(const InkStrokePtr& stroke);
  // Files `strokes` from `index` on, the strokes there before moving up past them.
  void insert(int index, const InkStrokeList& strokes);
  // Takes out the stroke at `index` (`stroke`, as filed), the strokes after it moving down.
  void remove(int index, const InkStrokePtr& stroke);
  // Each stroke named by `cuts` (ascending, each once) replaced by its pieces;
  // `strokes` are the page's strokes as filed before.
  void cut(const std::vector<StrokeCut>& cuts, const PageStrokes& strokes);
  // The positions, ascending, of the strokes whose bounds may meet `area` (in page-width units); a
  // superset of those whose bounds do, never missing one.
  QList<int> near(const QRectF& area) const;
  // The positions, ascending, of the strokes whose bounds as filed intersect `area`
  // (QRectF::intersects).
  QList<int> meeting(const QRectF& area) const;
  int size() const { return count_; }

 private:
  struct Span {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // A stretch of the page's order: its strokes' ids and the position of the first.
  struct Run {
    std::vector<int> ids;
    int start = 0;
  };
  // Where a stroke's id stands: its run, and its place in the run.
  struct Slot {
    int run = -1;
    int at = 0;
  };
  // Cells of the grid a stroke's bounds cover; none when the stroke is filed as wide.
  static bool spanOf(const QRectF& bounds, Span* span);
  std::vector<int>& cell(int column, int row) { return cells_[size_t(row) * kColumns + column]; }
  const std::vector<int>& cell(int column, int row) const { return cells_[size_t(row) * kColumns + column]; }
  void file(int id, const InkStrokePtr& stroke);
  void unfile(int id, const InkStrokePtr& stroke);
  int positionOf(int id) const;
  // The place in `order_` of the run holding `position` (the last run for the end of the page).
  size_t runAt(int position) const;
  int idAt(int position) const;
  // A new id put at `position`, and the id at `position` taken out (freed for reuse).
  int insertAt(int position);
  int eraseAt(int position);
  // The stroke at `position` (`stroke`, as filed) replaced by `pieces`: the first is filed under its id,
  // the others beside it in its run, so that the strokes after it only move their runs' starts.
  void replaceAt(int position, const InkStrokePtr& stroke, const InkStrokeList& pieces);
  int newId();
  // The run at `place` split until no part holds more than twice the run length.
  void splitLong(size_t place);
  void renumberRun(int run, int from);
  void splitRun(size_t place);
  void moveStarts(size_t fromPlace, int by);

  // Cells of 1/32 of the page width over a height of two widths (portrait pages and beyond); bounds
  // past the edges fall in the edge cells.
  static constexpr int kColumns = 32;
  static constexpr int kRows = 64;
  // Runs hold up to twice this many ids before they split.
  static constexpr int kRunLength = 128;
  std::vector<std::vector<int>> cells_ = std::vector<std::vector<int>>(size_t(kColumns) * kRows);
  // Strokes over many cells, and those whose bounds are not finite: looked at for every area.
  std::vector<int> wide_;
  std::vector<Run> runs_;
  // The runs in page order (emptied runs taken out).
  std::vector<int> order_;
  std::vector<Slot> slots_;
  // Each id's stroke bounds as filed, so that testing them reads no stroke.
  std::vector<QRectF> bounds_;
  std::vector<int> freeIds_;
  int count_ = 0;
};

}  // namespace ink
