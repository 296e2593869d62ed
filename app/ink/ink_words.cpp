#include "ink/ink_words.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ink/ink_bounds.h"

namespace {

// How long a word stays lit after its last stroke began.
constexpr qint64 kActiveAfterMs = 1800;

// The box of the stroke's stored points, grown by half its width.
QRectF boundsOf(const InkStroke& stroke) {
  double left = stroke.pts[0].x(), right = left, top = stroke.pts[0].y(), bottom = top;
  for (const QPointF& p : stroke.pts) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  const double half = stroke.width / 2;
  return QRectF(QPointF(left - half, top - half), QPointF(right + half, bottom + half));
}

// A stroke written into the word's box within 4 s belongs to it; so does one
// level with it that begins a little to its right within 1.6 s.
bool joins(const InkWord& word, const QRectF& box, qint64 time) {
  const qint64 gap = time - word.end;
  const QRectF& b = word.bounds;
  const double h = std::max({b.height(), box.height(), 0.012});
  if (gap > 4000) return false;
  const QRectF grown = b.adjusted(-0.15 * h, -0.15 * h, 0.15 * h, 0.15 * h);
  const QPointF centre = box.center();
  if (centre.x() >= grown.left() && centre.x() < grown.right() && centre.y() >= grown.top() &&
      centre.y() < grown.bottom())
    return true;
  if (gap > 1600) return false;
  if (std::abs(centre.y() - b.center().y()) > 0.75 * h) return false;
  if (box.left() < b.left() - 0.5 * h) return false;
  return box.left() - b.right() <= 0.42 * h;
}

}  // namespace

namespace ink_words {

QList<InkWord> groupInkWords(const InkStrokeList& strokes, const QString& recordingId) {
  std::vector<qsizetype> timed;
  for (qsizetype i = 0; i < strokes.size(); ++i)
    if (strokes[i]->rec == recordingId && strokes[i]->rt && !strokes[i]->pts.isEmpty()) timed.push_back(i);
  std::stable_sort(timed.begin(), timed.end(),
                   [&](qsizetype a, qsizetype b) { return *strokes[a]->rt < *strokes[b]->rt; });

  QList<InkWord> words;
  qsizetype current = -1;
  for (const qsizetype i : timed) {
    const InkStroke& stroke = *strokes[i];
    const QRectF box = boundsOf(stroke);
    const qint64 time = *stroke.rt;
    if (current >= 0 && !stroke.shape && joins(words[current], box, time)) {
      InkWord& word = words[current];
      word.indexes.append(i);
      word.end = time;
      word.bounds = ink::unite(word.bounds, box);
      continue;
    }
    words.append({{i}, time, time, box});
    // A shape is a word of its own: the stroke after it starts a new one.
    current = stroke.shape ? -1 : words.size() - 1;
  }
  return words;
}

std::optional<InkWord> activeInkWord(const QList<InkWord>& words, qint64 time) {
  qsizetype lo = 0, hi = words.size() - 1, found = -1;
  while (lo <= hi) {
    const qsizetype mid = (lo + hi) / 2;
    if (words[mid].start > time) {
      hi = mid - 1;
    } else {
      found = mid;
      lo = mid + 1;
    }
  }
  if (found < 0 || time > words[found].end + kActiveAfterMs) return std::nullopt;
  return words[found];
}

}  // namespace ink_words
