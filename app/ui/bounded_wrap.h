// Wrapping whose cost stays linear in the text's length. A line that breaks at
// word boundaries, and anywhere only when a word is wider than the line, is
// measured out to the end of its word: one unbroken stretch of many thousand
// characters costs its whole length on every line it fills. A text holding
// such a stretch wraps anywhere instead; the text itself is never changed.
#pragma once

#include <QStringView>
#include <QTextOption>

class QTextDocument;

namespace ui {

// The longest stretch without a line-break opportunity that still breaks at word boundaries.
constexpr int kLongestUnbrokenRun = 1000;

// Whether the text holds a stretch longer than kLongestUnbrokenRun with no line-break opportunity.
bool holdsLongUnbrokenRun(QStringView text);

// The wrap mode a text is laid out in where its owner prefers `preferred`.
QTextOption::WrapMode boundedWrapMode(QStringView text, QTextOption::WrapMode preferred);

// Keeps the document's wrap mode bounded from now on: the mode it has now while its text holds no long
// unbroken stretch, anywhere while it does. Every change of the text is looked at, around the change.
void keepWrapBounded(QTextDocument* document);

// Before an edit of a document kept so that brings `around` (the text it inserts and what lies within
// kLongestUnbrokenRun characters of it) into the document: switches to wrapping anywhere ahead of it
// when that is what the edit will need, so that the edited text is laid out once, not once in each mode.
void boundWrapAhead(QTextDocument* document, QStringView around);

}  // namespace ui
