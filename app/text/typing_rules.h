#pragma once
// Rules of typed text that need no editor: what Enter does to a list line and what a decimal field keeps.
#include <QtCore/QString>
#include <optional>

namespace typing_rules {

// Digits, one leading minus and the first point; everything else dropped.
QString sanitizeDecimal(const QString& text);

struct ListContinuation {
  int caret = 0;
  QString text;
  friend bool operator==(const ListContinuation&, const ListContinuation&) = default;
};
// What Enter makes of a list line ("- ", "* ", "3. ", "4) " after an indent):
// the next item's marker, or the marker removed from an empty item; none
// when the caret's line is no list item.
std::optional<ListContinuation> listContinuationOnEnter(const QString& text, int caret);

}  // namespace typing_rules
