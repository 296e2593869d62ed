#include "screens/note/note_find.h"

#include <cstdlib>

void NoteFind::setQuery(const QString& query, const QString& text) {
  query_ = query;
  current_ = -1;
  refresh(text);
}

void NoteFind::refresh(const QString& text) {
  matches_ = styled_text::findMatchRanges(text, query_);
  if (current_ >= int(matches_.size())) current_ = matches_.empty() ? -1 : 0;
}

bool NoteFind::step(const QString& query, const QString& text, int direction) {
  if (query != query_) {
    query_ = query;
    current_ = -1;
  }
  matches_ = styled_text::findMatchRanges(text, query);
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
