/*
 * Runs sentence casing over the text of an edit, given the text before and after it; selection and
 * composing range pass through untouched.
 */
#include "text/controllers/sentence_case_formatter.h"

namespace {

// The new value with only its text replaced, when the text changed.
ui::TextEditingValue withText(const ui::TextEditingValue& value, QString text) {
  if (text == value.text) return value;
  // Both ranges are offsets into the text, so they stay right only while casing keeps the number
  // of characters.
  return {std::move(text), value.selection, value.composing};
}

}  // namespace

ui::TextEditingValue SentenceCaseFormatter::formatEditUpdate(const ui::TextEditingValue& oldValue,
                                                             const ui::TextEditingValue& newValue) {
  return withText(newValue, sentence_case::sentenceCaseTyped(oldValue.text, newValue.text));
}

ui::TextEditingValue OverridableSentenceCaseFormatter::formatEditUpdate(
    const ui::TextEditingValue& oldValue, const ui::TextEditingValue& newValue) {
  return withText(newValue, caser_.apply(oldValue.text, newValue.text));
}
