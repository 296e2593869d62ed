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
  const qsizetype pos = _firstDiff(before, after);
  const qsizetype same = text_diff::commonSuffix(QStringView(before).mid(pos), QStringView(after).mid(pos));
  return sentenceCaseTyped(after, pos, before.size() - same - pos, after.size() - same - pos);
}

std::optional<QChar> capitalTyped(QStringView text, qsizetype at, QChar typed) {
  const QString upper = QString(typed).toUpper();
  if (upper.size() != 1 || upper[0] == typed || !opensSentence(text, at)) return std::nullopt;
  return upper[0];
}

QString sentenceCaseTyped(const QString& after, qsizetype at, qsizetype removed, qsizetype inserted) {
  if (removed != 0 || inserted != 1) return after;
  const std::optional<QChar> capital = capitalTyped(after, at, after[at]);
  if (!capital) return after;
  QString result = after;
  result[at] = *capital;
  return result;
}

}  // namespace sentence_case

QString SentenceCaser::apply(const QString& before, const QString& after) {
  const qsizetype at = sentence_case::_firstDiff(before, after);
  const qsizetype same = text_diff::commonSuffix(QStringView(before).mid(at), QStringView(after).mid(at));
  return apply(after, at, before.size() - same - at, after.size() - same - at);
}

bool SentenceCaser::allows(qsizetype at, qsizetype removed, qsizetype inserted) {
  const auto last = std::exchange(lastCapital_, std::nullopt);
  const auto undone = std::exchange(undoneCapital_, std::nullopt);
  if (last && inserted - removed == -1 && at == *last) {
    undoneCapital_ = last;
    return false;
  }
  return !(undone && inserted - removed == 1 && at == *undone);
}

QString SentenceCaser::apply(const QString& after, qsizetype at, qsizetype removed, qsizetype inserted) {
  if (!allows(at, removed, inserted)) return after;
  QString result = sentence_case::sentenceCaseTyped(after, at, removed, inserted);
  if (!result.isSharedWith(after)) lastCapital_ = at;
  return result;
}

QString SentenceCaser::applyToTyped(QStringView before, qsizetype at, qsizetype removed, QString inserted) {
  if (!allows(at, removed, inserted.size()) || removed != 0 || inserted.size() != 1) return inserted;
  if (const std::optional<QChar> capital = sentence_case::capitalTyped(before, at, inserted[0])) {
    inserted[0] = *capital;
    lastCapital_ = at;
  }
  return inserted;
}
