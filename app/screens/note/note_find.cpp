#include "screens/note/note_find.h"

#include <algorithm>
#include <cstdlib>

using styled_text::FindRange;

void NoteFind::setQuery(const QString& query, const QString& text) {
  query_ = query;
  current_ = -1;
  searchAll(text);
}

void NoteFind::searchAll(const QString& text) {
  matches_ = styled_text::findMatchRanges(text, query_);
  known_ = true;
}

void NoteFind::refresh(const QString& text, std::optional<ui::TextChange> change) {
  if (known_ && !query_.isEmpty() && change)
    matches_ = searchAround(text, *change);
  else
    searchAll(text);
  if (current_ >= int(matches_.size())) current_ = matches_.empty() ? -1 : 0;
}

// Matches are taken left to right, each after the end of the one before, as the whole search takes them.
// Those that end before the edit stay. From there the search runs over the edited stretch and on, until it
// meets a match it had found before the edit (from which on both searches agree) or can meet none.
std::vector<FindRange> NoteFind::searchAround(const QString& text, ui::TextChange change) const {
  const qsizetype length = query_.size();
  const qsizetype same = change.at;
  const qsizetype oldEnd = change.at + change.removed;
  const qsizetype newEnd = change.at + change.inserted;
  const int moved = int(newEnd - oldEnd);
  std::vector<FindRange> out;
  auto old = matches_.begin();
  for (; old != matches_.end() && old->end <= same; ++old) out.push_back(*old);
  // The matches after the edit, where they are now.
  std::vector<FindRange> after;
  for (; old != matches_.end(); ++old)
    if (old->start >= oldEnd) after.push_back({old->start + moved, old->end + moved});
  const bool capped = int(matches_.size()) >= styled_text::kMaxFindMatches;
  qsizetype at = std::max<qsizetype>(out.empty() ? 0 : out.back().end, same - (length - 1));
  auto next = after.begin();
  while (int(out.size()) < styled_text::kMaxFindMatches) {
    while (next != after.end() && next->start < at) ++next;
    // A match the search had not found before the edit starts within a query's length of the edit or of
    // where the search stands; past that the next match is the next one found before.
    const qsizetype to = std::min<qsizetype>(text.size(), std::max(at, newEnd) + 2 * length);
    const std::vector<FindRange> found =
        to > at ? styled_text::findMatchRanges(QStringView(text).mid(at, to - at), query_)
                : std::vector<FindRange>{};
    if (!found.empty() && (next == after.end() || at + found.front().start < next->start)) {
      out.push_back({int(at) + found.front().start, int(at) + found.front().end});
      at = out.back().end;
      continue;
    }
    out.insert(out.end(), next, after.end());
    break;
  }
  // A list cut at its longest may have had more beyond its last match.
  if (capped && int(out.size()) < styled_text::kMaxFindMatches) {
    const qsizetype from = out.empty() ? 0 : out.back().end;
    for (const FindRange& more : styled_text::findMatchRanges(QStringView(text).mid(from), query_)) {
      if (int(out.size()) >= styled_text::kMaxFindMatches) break;
      out.push_back({int(from) + more.start, int(from) + more.end});
    }
  }
  if (int(out.size()) > styled_text::kMaxFindMatches) out.resize(size_t(styled_text::kMaxFindMatches));
  return out;
}

bool NoteFind::step(const QString& query, const QString& text, int direction) {
  if (query != query_) {
    query_ = query;
    current_ = -1;
  }
  searchAll(text);
  if (matches_.empty()) {
    current_ = -1;
    return false;
  }
  const int n = int(matches_.size());
  if (direction < 1)
    current_ = current_ > 0 ? current_ - 1 : n - 1;
  else
    current_ = (current_ + 1) % n;
  return true;
}

int NoteFind::nearestMatch(const std::vector<styled_text::FindRange>& matches, qint64 offset) {
  int best = -1;
  qint64 bestDistance = 0;
  for (int i = 0; i < int(matches.size()); ++i) {
    const qint64 distance = std::abs(qint64(matches[size_t(i)].start) - offset);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
