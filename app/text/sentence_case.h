#pragma once
// Sentence casing of typed text: a single typed letter that opens a sentence
// becomes upper case. Pasted text, deletions and replacements pass as they are.
// The formatters that apply it to an editor are in
// text/controllers/sentence_case_formatter.h.
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

namespace sentence_case {

// The text after an edit, its one inserted code unit upper-cased when it
// opens a sentence and has a one-unit upper case of its own.
QString sentenceCaseTyped(const QString& before, const QString& after);
// The same for an edit known to have replaced `removed` code units at `at` by `inserted` ones: only the
// units before the typed one are read.
QString sentenceCaseTyped(const QString& after, qsizetype at, qsizetype removed, qsizetype inserted);
// The capital of a letter typed at `at` of a text whose units before `at` are `text`'s, when it opens a
// sentence and has a one-unit upper case of its own.
std::optional<QChar> capitalTyped(QStringView text, qsizetype at, QChar typed);
// Whether a character at pos starts a sentence: at the start of the text or
// of a line (blanks and tabs before it allowed), or after ".", "!" or "?"
// and at least one blank or tab.
bool opensSentence(QStringView text, qsizetype pos);
// The first index at which the two texts differ, over the shorter length.
qsizetype _firstDiff(QStringView a, QStringView b);

}  // namespace sentence_case

// Sentence casing that remembers its last automatic capital, so that a
// capital the user deleted is not put back when the letter is typed again.
class SentenceCaser {
 public:
  QString apply(const QString& before, const QString& after);
  // The same for an edit known to have replaced `removed` code units at `at` by `inserted` ones.
  QString apply(const QString& after, qsizetype at, qsizetype removed, qsizetype inserted);
  // The text `inserted` in place of `removed` units at `at` of `before`, as sentence casing has it.
  QString applyToTyped(QStringView before, qsizetype at, qsizetype removed, QString inserted);

 private:
  // Whether the edit may get a capital: not the letter typed again where the user deleted one.
  bool allows(qsizetype at, qsizetype removed, qsizetype inserted);

  std::optional<qsizetype> lastCapital_;
  std::optional<qsizetype> undoneCapital_;
};
