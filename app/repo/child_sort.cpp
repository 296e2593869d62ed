/*
 * Sorts document ids by keys prepared beforehand, with compare() deciding each pair and
 * sortByKeys() applying the result to the list.
 */
#include "repo/child_sort.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/total_order.h"

namespace child_sort {

Mode modeOf(QStringView mode) {
  if (mode == u"name") return Mode::name;
  if (mode == u"manual") return Mode::manual;
  return Mode::updated;
}

int compare(const Key& a, const Key& b, Mode mode) {
  if (a.favorite != b.favorite) return a.favorite ? -1 : 1;
  switch (mode) {
    case Mode::name:
      return a.lowerTitle.compare(b.lowerTitle, Qt::CaseSensitive);
    case Mode::manual:
      return total_order::cmp(a.order, b.order);
    case Mode::updated:
      break;
  }
  return total_order::cmpDescending(a.updatedMs, b.updatedMs);
}

void sortByKeys(QStringList& ids, const QList<Key>& keys, Mode mode) {
  std::vector<qsizetype> at(size_t(ids.size()));
  std::iota(at.begin(), at.end(), qsizetype(0));
  // Positions are sorted instead of ids, so each id stays paired with its key; keys needs an entry
  // for every id.
  std::sort(at.begin(), at.end(),
            [&](qsizetype a, qsizetype b) { return compare(keys[a], keys[b], mode) < 0; });
  // With ids a, b, c and sorted positions 2, 0, 1, the result is c, a, b.
  QStringList sorted;
  sorted.reserve(ids.size());
  for (const qsizetype i : at) sorted.push_back(ids[i]);
  ids = std::move(sorted);
}

}  // namespace child_sort
