/*
 * Finds the strokes of a page that lie in an area by keeping two structures in step. Each stroke's
 * id is filed in the grid cells its bounds cover, or in a list of wide strokes, while runs hold
 * the ids in page order. A query gathers ids from the cells and turns them into positions through
 * the id's slot and its run's start. An edit must therefore keep both sides right: an id leaves
 * the cells before it is freed, and has its place in a run before a query reads it.
 */
#include "ink/ink_index.h"

#include <algorithm>
#include <cmath>

#include "ink/ink_bounds.h"

namespace {

// Has to agree with kColumns and kRows: 32 cells of this size span one page width, 64 span two.
constexpr double kIndexCell = 1.0 / 32;
// A stroke over more cells than this is looked at for every area rather than filed in each cell.
constexpr int kWideCells = 64;

// Compares as doubles before casting, so a huge coordinate lands in an edge cell instead of
// overflowing int. Of 32 cells, 0.1 gives 3, -0.2 gives 0 and 5.0 gives 31. The input must not be
// NaN, which spanOf sees to.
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

// False means either non-finite bounds, with span left untouched, or too many cells, with span
// filled in. Queries rely on the second case, since an area may cover more cells than a stroke is
// filed in. Bounds from 0 to 0.25 both ways touch cells 0 to 8, so 81 cells, and count as wide.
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
  runs_.clear();
  order_.clear();
  freeIds_.clear();
  count_ = int(strokes.size());
  slots_.assign(size_t(count_), Slot{});
  bounds_.assign(size_t(count_), QRectF());
  // Here ids equal positions; later edits make them differ. 300 strokes give runs starting at 0,
  // 128 and 256, the last with 44 ids.
  for (int start = 0; start < count_; start += kRunLength) {
    const int run = int(runs_.size());
    runs_.push_back(Run{{}, start});
    for (int i = start; i < std::min(count_, start + kRunLength); ++i) runs_.back().ids.push_back(i);
    order_.push_back(run);
    renumberRun(run, 0);
  }
  for (int i = 0; i < count_; ++i) file(i, strokes[i]);
}

void StrokeIndex::file(int id, const InkStrokePtr& stroke) {
  const QRectF bounds = strokeBounds(stroke);
  // Kept for wide strokes too, as meeting tests them the same way.
  bounds_[size_t(id)] = bounds;
  Span span;
  if (!spanOf(bounds, &span)) {
    wide_.push_back(id);
    return;
  }
  for (int row = span.top; row <= span.bottom; ++row)
    for (int column = span.left; column <= span.right; ++column) cell(column, row).push_back(id);
}

// Works out the cells from the stroke again, so it must have the bounds it was filed with, or its
// id stays behind in some cell.
void StrokeIndex::unfile(int id, const InkStrokePtr& stroke) {
  Span span;
  if (!spanOf(strokeBounds(stroke), &span)) {
    std::erase(wide_, id);
    return;
  }
  for (int row = span.top; row <= span.bottom; ++row)
    for (int column = span.left; column <= span.right; ++column) std::erase(cell(column, row), id);
}

int StrokeIndex::positionOf(int id) const {
  const Slot& slot = slots_[size_t(id)];
  // Places are relative to the run, so shifting one start moves all of its strokes at once.
  return runs_[size_t(slot.run)].start + slot.at;
}

size_t StrokeIndex::runAt(int position) const {
  // Finds the first run starting after the position and steps back one. With starts 0, 128 and
  // 256, position 128 gives place 1 and 300 gives place 2.
  const auto after = std::upper_bound(order_.begin(), order_.end(), position,
                                      [this](int p, int run) { return p < runs_[size_t(run)].start; });
  return after == order_.begin() ? 0 : size_t(after - order_.begin() - 1);
}

int StrokeIndex::idAt(int position) const {
  const Run& run = runs_[size_t(order_[runAt(position)])];
  return run.ids[size_t(position - run.start)];
}

void StrokeIndex::renumberRun(int run, int from) {
  const std::vector<int>& ids = runs_[size_t(run)].ids;
  for (int k = from; k < int(ids.size()); ++k) slots_[size_t(ids[size_t(k)])] = Slot{run, k};
}

void StrokeIndex::moveStarts(size_t fromPlace, int by) {
  for (size_t p = fromPlace; p < order_.size(); ++p) runs_[size_t(order_[p])].start += by;
}

void StrokeIndex::splitRun(size_t place) {
  const int run = order_[place];
  std::vector<int>& ids = runs_[size_t(run)].ids;
  const size_t half = ids.size() / 2;
  // The tail is copied and the run shortened before runs_ grows, because growing may move the runs
  // and leave ids dangling. No later start changes, as no position does.
  Run tail{std::vector<int>(ids.begin() + qsizetype(half), ids.end()), runs_[size_t(run)].start + int(half)};
  ids.resize(half);
  const int tailRun = int(runs_.size());
  runs_.push_back(std::move(tail));
  order_.insert(order_.begin() + qsizetype(place) + 1, tailRun);
  renumberRun(tailRun, 0);
}

int StrokeIndex::newId() {
  if (freeIds_.empty()) {
    // slots_ and bounds_ grow together, since an id indexes both.
    slots_.push_back(Slot{});
    bounds_.emplace_back();
    return int(slots_.size()) - 1;
  }
  const int id = freeIds_.back();
  freeIds_.pop_back();
  return id;
}

void StrokeIndex::splitLong(size_t place) {
  if (runs_[size_t(order_[place])].ids.size() <= size_t(2 * kRunLength)) return;
  splitRun(place);
  // The later half goes first: the runs it adds come after place, which still names the first
  // half. 600 ids become two runs of 300, then four of 150.
  splitLong(place + 1);
  splitLong(place);
}

int StrokeIndex::insertAt(int position) {
  if (order_.empty()) {
    order_.push_back(int(runs_.size()));
    runs_.push_back(Run{{}, 0});
  }
  const int id = newId();
  const size_t place = runAt(position);
  const int run = order_[place];
  std::vector<int>& ids = runs_[size_t(run)].ids;
  const int at = position - runs_[size_t(run)].start;
  ids.insert(ids.begin() + at, id);
  renumberRun(run, at);
  moveStarts(place + 1, 1);
  ++count_;
  // One id was added, so a single split is enough: 257 ids become 128 and 129.
  if (ids.size() > size_t(2 * kRunLength)) splitRun(place);
  return id;
}

int StrokeIndex::eraseAt(int position) {
  const size_t place = runAt(position);
  const int run = order_[place];
  std::vector<int>& ids = runs_[size_t(run)].ids;
  const int at = position - runs_[size_t(run)].start;
  const int id = ids[size_t(at)];
  ids.erase(ids.begin() + at);
  renumberRun(run, at);
  moveStarts(place + 1, -1);
  slots_[size_t(id)] = Slot{};
  bounds_[size_t(id)] = QRectF();
  // The next newId may hand this id out again, so the caller must have unfiled it.
  freeIds_.push_back(id);
  --count_;
  // Only its place in the order goes; the run stays in runs_ so that the indexes held in slots_
  // and order_ remain valid.
  if (ids.empty()) order_.erase(order_.begin() + qsizetype(place));
  return id;
}

void StrokeIndex::append(const InkStrokePtr& stroke) { file(insertAt(count_), stroke); }

void StrokeIndex::insert(int index, const InkStrokeList& strokes) {
  index = std::clamp(index, 0, count_);
  for (qsizetype k = 0; k < strokes.size(); ++k) file(insertAt(index + int(k)), strokes[k]);
}

void StrokeIndex::remove(int index, const InkStrokePtr& stroke) {
  if (index < 0 || index >= count_) return;
  unfile(idAt(index), stroke);
  eraseAt(index);
}

void StrokeIndex::cut(const std::vector<StrokeCut>& cuts, const PageStrokes& strokes) {
  // Keeps only strictly ascending indexes within the page: of 3, 1, 3, 7 it keeps 3 and 7.
  std::vector<const StrokeCut*> kept;
  for (const StrokeCut& c : cuts) {
    if (c.index < 0 || c.index >= count_ || c.index >= strokes.size() ||
        (!kept.empty() && c.index <= kept.back()->index))
      continue;
    kept.push_back(&c);
  }
  // From the last cut back, so that the positions of those before it still hold.
  for (auto c = kept.rbegin(); c != kept.rend(); ++c)
    replaceAt((*c)->index, strokes[(*c)->index], (*c)->pieces);
}

void StrokeIndex::replaceAt(int position, const InkStrokePtr& stroke, const InkStrokeList& pieces) {
  if (pieces.isEmpty()) {
    unfile(idAt(position), stroke);
    eraseAt(position);
    return;
  }
  const size_t place = runAt(position);
  const int run = order_[place];
  const int at = position - runs_[size_t(run)].start;
  const int id = runs_[size_t(run)].ids[size_t(at)];
  unfile(id, stroke);
  // The first piece takes over the id, so its slot stays right. With three pieces at position 10,
  // two new ids go to 11 and 12 and later runs start 2 further on.
  file(id, pieces[0]);
  const int more = int(pieces.size()) - 1;
  if (more == 0) return;
  std::vector<int> fresh(static_cast<size_t>(more));
  for (int& newOne : fresh) newOne = newId();
  std::vector<int>& ids = runs_[size_t(run)].ids;
  ids.insert(ids.begin() + at + 1, fresh.begin(), fresh.end());
  renumberRun(run, at + 1);
  moveStarts(place + 1, more);
  count_ += more;
  for (int k = 0; k < more; ++k) file(fresh[size_t(k)], pieces[k + 1]);
  splitLong(place);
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
  // Ids say nothing about page order after edits, so they become positions before sorting. A
  // stroke filed in several cells then shows up as equal neighbours, which unique drops.
  for (int& i : found) i = positionOf(i);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return QList<int>(found.begin(), found.end());
}

}  // namespace ink

namespace ink {

QList<int> StrokeIndex::meeting(const QRectF& area) const {
  std::vector<int> found;
  Span span;
  if (finiteRect(area)) {
    spanOf(area, &span);
    // Counts a stroke once for each cell it is filed in, so this is an upper bound on the strokes
    // to test. On a page of 1000, fewer than 250 entries take the cell route; on a page under 4,
    // the limit is 0 and the page is scanned.
    size_t filed = wide_.size();
    for (int row = span.top; row <= span.bottom; ++row)
      for (int column = span.left; column <= span.right; ++column) filed += cell(column, row).size();
    // Few strokes filed there: those, by position.
    if (filed < size_t(count_) / 4) {
      const auto keep = [&](int id) {
        // Sharing a cell does not mean touching, so the filed bounds decide.
        if (bounds_[size_t(id)].intersects(area)) found.push_back(positionOf(id));
      };
      std::for_each(wide_.begin(), wide_.end(), keep);
      for (int row = span.top; row <= span.bottom; ++row)
        for (int column = span.left; column <= span.right; ++column) {
          const std::vector<int>& c = cell(column, row);
          std::for_each(c.begin(), c.end(), keep);
        }
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      return QList<int>(found.begin(), found.end());
    }
  }
  // A large part of the page: every stroke in page order, which needs no sort.
  QList<int> out;
  // Also the route for an area that is not finite, which has no cells to look in.
  for (int run : order_) {
    const Run& r = runs_[size_t(run)];
    for (size_t k = 0; k < r.ids.size(); ++k)
      if (bounds_[size_t(r.ids[k])].intersects(area)) out.append(r.start + int(k));
  }
  return out;
}

}  // namespace ink
