#include "ink/ink_index.h"

#include <algorithm>
#include <cmath>

#include "ink/ink_bounds.h"

namespace {

constexpr double kIndexCell = 1.0 / 32;
// A stroke over more cells than this is looked at for every area rather than filed in each cell.
constexpr int kWideCells = 64;

int cellAt(double at, int cells) {
  const double c = std::floor(at / kIndexCell);
  if (c < 0) return 0;
  if (c >= cells - 1) return cells - 1;
  return int(c);
}

bool finiteRect(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom());
}

}  // namespace

namespace ink {

bool StrokeIndex::spanOf(const QRectF& bounds, Span* span) {
  if (!finiteRect(bounds)) return false;
  const QRectF r = bounds.normalized();
  *span = Span{cellAt(r.left(), kColumns), cellAt(r.top(), kRows), cellAt(r.right(), kColumns),
               cellAt(r.bottom(), kRows)};
  return (span->right - span->left + 1) * (span->bottom - span->top + 1) <= kWideCells;
}

void StrokeIndex::rebuild(const InkStrokeList& strokes) {
  for (std::vector<int>& c : cells_) c.clear();
  wide_.clear();
  count_ = int(strokes.size());
  for (int i = 0; i < count_; ++i) file(i, strokes[i]);
}

template <typename Renumber>
void StrokeIndex::renumber(const Renumber& to) {
  for (std::vector<int>& c : cells_)
    for (int& i : c) i = to(i);
  for (int& i : wide_) i = to(i);
}

void StrokeIndex::shift(int from, int by) {
  if (by == 0 || from >= count_) return;
  renumber([from, by](int i) { return i >= from ? i + by : i; });
}

void StrokeIndex::file(int index, const InkStrokePtr& stroke) {
  Span span;
  if (!spanOf(strokeBounds(stroke), &span)) {
    wide_.push_back(index);
    return;
  }
  for (int row = span.top; row <= span.bottom; ++row)
    for (int column = span.left; column <= span.right; ++column) cell(column, row).push_back(index);
}

void StrokeIndex::unfile(int index, const InkStrokePtr& stroke) {
  Span span;
  if (!spanOf(strokeBounds(stroke), &span)) {
    std::erase(wide_, index);
    return;
  }
  for (int row = span.top; row <= span.bottom; ++row)
    for (int column = span.left; column <= span.right; ++column) std::erase(cell(column, row), index);
}

void StrokeIndex::append(const InkStrokePtr& stroke) { file(count_++, stroke); }

void StrokeIndex::insert(int index, const InkStrokeList& strokes) {
  index = std::clamp(index, 0, count_);
  const int n = int(strokes.size());
  shift(index, n);
  count_ += n;
  for (int k = 0; k < n; ++k) file(index + k, strokes[k]);
}

void StrokeIndex::remove(int index, const InkStrokePtr& stroke) {
  if (index < 0 || index >= count_) return;
  unfile(index, stroke);
  shift(index + 1, -1);
  --count_;
}

void StrokeIndex::cut(const std::vector<StrokeCut>& cuts, const InkStrokeList& strokes) {
  // The positions cut, and how far the strokes after each move.
  std::vector<int> at;
  std::vector<int> moves;
  int total = 0;
  for (const StrokeCut& c : cuts) {
    if (c.index < 0 || c.index >= count_ || c.index >= strokes.size() ||
        (!at.empty() && c.index <= at.back()))
      continue;
    unfile(c.index, strokes[c.index]);
    total += int(c.pieces.size()) - 1;
    at.push_back(c.index);
    moves.push_back(total);
  }
  if (at.empty()) return;
  // Cuts that balance out still move the strokes between them; one cut moves those after it.
  if (at.size() == 1)
    shift(at.front() + 1, moves.front());
  else if (std::any_of(moves.begin(), moves.end(), [](int m) { return m != 0; }))
    renumber([&at, &moves](int i) {
      const auto before = std::lower_bound(at.begin(), at.end(), i) - at.begin();
      return before == 0 ? i : i + moves[size_t(before - 1)];
    });
  count_ += total;
  size_t j = 0;
  for (const StrokeCut& c : cuts) {
    if (j == at.size() || c.index != at[j]) continue;
    const int from = c.index + (j == 0 ? 0 : moves[j - 1]);
    for (qsizetype k = 0; k < c.pieces.size(); ++k) file(from + int(k), c.pieces[k]);
    ++j;
  }
}

QList<int> StrokeIndex::near(const QRectF& area) const {
  std::vector<int> found = wide_;
  Span span;
  if (!finiteRect(area)) {
    for (const std::vector<int>& c : cells_) found.insert(found.end(), c.begin(), c.end());
  } else {
    spanOf(area, &span);
    for (int row = span.top; row <= span.bottom; ++row)
      for (int column = span.left; column <= span.right; ++column) {
        const std::vector<int>& c = cell(column, row);
        found.insert(found.end(), c.begin(), c.end());
      }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return QList<int>(found.begin(), found.end());
}

}  // namespace ink
