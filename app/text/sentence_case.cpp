#include "text/sentence_case.h"

#include <algorithm>
#include <utility>

#include "text/text_diff.h"

namespace sentence_case {

qsizetype _firstDiff(QStringView a, QStringView b) { return text_diff::commonPrefix(a, b); }

bool opensSentence(QStringView text, qsizetype pos) {
  qsizetype at = pos - 1;
  int blanks = 0;
  while (at >= 0 && (text[at] == u' ' || text[at] == u'\t')) {
    --at;
    ++blanks;
  }
  if (at < 0) return true;
  const QChar c = text[at];
  if (c == u'\n') return true;
  if (blanks == 0) return false;
  return c == u'.' || c == u'!' || c == u'?';
}

QString sentenceCaseTyped(const QString& before, const QString& after) {
  if (after.size() != before.size() + 1) return after;
  const qsizetype pos = _firstDiff(before, after);
  if (QStringView(before).mid(pos) != QStringView(after).mid(pos + 1)) return after;
  const QChar typed = after[pos];
  const QString upper = QString(typed).toUpper();
  if (upper.size() != 1 || upper[0] == typed) return after;
  if (!opensSentence(after, pos)) return after;
  QString result = after;
  result[pos] = upper[0];
  return result;
}

}  // namespace sentence_case

QString SentenceCaser::apply(const QString& before, const QString& after) {
  const auto last = std::exchange(lastCapital_, std::nullopt);
  const auto undone = std::exchange(undoneCapital_, std::nullopt);
  if (last && after.size() == before.size() - 1 && sentence_case::_firstDiff(before, after) == *last) {
    undoneCapital_ = last;
    return after;
  }
  if (undone && after.size() == before.size() + 1 && sentence_case::_firstDiff(before, after) == *undone)
    return after;
  QString result = sentence_case::sentenceCaseTyped(before, after);
  if (result != after) lastCapital_ = sentence_case::_firstDiff(after, result);
  return result;
}
