#pragma once
// Which strokes of a page may lie in an area: the strokes' bounds filed in a
// grid of page cells, so that a hit test near the pointer looks at the
// strokes near it instead of every stroke of the page. Strokes are named by
// their position on the page; the index follows removals and insertions.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <vector>

#include "ink/ink.h"

namespace ink {

// The stroke at `index` of a page cut into `pieces` (none when it is gone).
struct StrokeCut {
  int index = 0;
  InkStrokeList pieces;
};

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
  // Each stroke named by `cuts` (ascending, each once) replaced by its pieces, in one renumbering;
  // `strokes` are the page's strokes as filed before.
  void cut(const std::vector<StrokeCut>& cuts, const InkStrokeList& strokes);
  // The positions, ascending, of the strokes whose bounds may meet `area` (in page-width units); a
  // superset of those whose bounds do, never missing one.
  QList<int> near(const QRectF& area) const;
  int size() const { return count_; }

 private:
  struct Span {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // Cells of the grid a stroke's bounds cover; none when the stroke is filed as wide.
  static bool spanOf(const QRectF& bounds, Span* span);
  std::vector<int>& cell(int column, int row) { return cells_[size_t(row) * kColumns + column]; }
  const std::vector<int>& cell(int column, int row) const { return cells_[size_t(row) * kColumns + column]; }
  void shift(int from, int by);
  template <typename Renumber>
  void renumber(const Renumber& to);
  void file(int index, const InkStrokePtr& stroke);
  void unfile(int index, const InkStrokePtr& stroke);

  // Cells of 1/32 of the page width over a height of two widths (portrait pages and beyond); bounds
  // past the edges fall in the edge cells.
  static constexpr int kColumns = 32;
  static constexpr int kRows = 64;
  std::vector<std::vector<int>> cells_ = std::vector<std::vector<int>>(size_t(kColumns) * kRows);
  // Strokes over many cells, and those whose bounds are not finite: looked at for every area.
  std::vector<int> wide_;
  int count_ = 0;
};

}  // namespace ink
