#include "screens/note/note_body_merge.h"

#include <algorithm>

namespace note_body_merge {

namespace {

// One replaced stretch: base[start, end) became `inserted`.
struct Splice {
  int start = 0;
  int end = 0;
  QString inserted;
};

Splice diff(const QString& before, const QString& after) {
  const int n = int(before.size());
  const int m = int(after.size());
  const int k = std::min(n, m);
  int p = 0;
  while (p < k && before[p] == after[p]) ++p;
  int s = 0;
  while (s < k - p && before[n - 1 - s] == after[m - 1 - s]) ++s;
  return {p, n - s, after.mid(p, m - s - p)};
}

// Where a place of the base text lies in the remote text. Places inside the
// stretch the remote edit replaced go to its end; a place at the very start
// of a remote insertion stays before it only when `before` is set.
int mapBase(int x, const Splice& remote, bool before) {
  if (x < remote.start || (before && x == remote.start && remote.start == remote.end)) return x;
  if (x >= remote.end) return x + int(remote.inserted.size()) - (remote.end - remote.start);
  return remote.start + int(remote.inserted.size());
}

}  // namespace

Merge spliceOnto(const QString& base, const QString& local, const QString& remote,
                 ui::TextSelection selection) {
  const Splice mine = diff(base, local);
  const Splice theirs = diff(base, remote);
  // The local edit goes after a remote insertion at the same place.
  const int start = mapBase(mine.start, theirs, false);
  const int end = std::max(start, mapBase(mine.end, theirs, false));
  Merge merged{remote.left(start) + mine.inserted + remote.mid(end), selection};
  const int localEditEnd = mine.start + int(mine.inserted.size());
  const auto mapLocal = [&](int c) {
    if (c < 0) return c;
    if (c <= mine.start) return std::min(mapBase(c, theirs, true), start);
    if (c <= localEditEnd) return start + (c - mine.start);
    const int r = std::max(end, mapBase(c - localEditEnd + mine.end, theirs, false));
    return r - (end - start) + int(mine.inserted.size());
  };
  merged.selection = {mapLocal(selection.base), mapLocal(selection.extent)};
  const int length = int(merged.text.size());
  merged.selection.base = std::min(merged.selection.base, length);
  merged.selection.extent = std::min(merged.selection.extent, length);
  return merged;
}

}  // namespace note_body_merge
