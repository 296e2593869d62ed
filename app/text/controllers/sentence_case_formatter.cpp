#include "text/controllers/sentence_case_formatter.h"

namespace {

// The new value with only its text replaced, when the text changed.
ui::TextEditingValue withText(const ui::TextEditingValue& value, QString text) {
  if (text.isSharedWith(value.text) || text == value.text) return value;
  return {std::move(text), value.selection, value.composing};
}

// The edit with only its text replaced: a capital in place of the typed letter, inside the change.
ui::TextInputFormatter::Edit withTypedText(const ui::TextInputFormatter::Edit& edit, QString text) {
  if (text.isSharedWith(edit.value.text)) return edit;
  return {{std::move(text), edit.value.selection, edit.value.composing}, edit.change};
}

}  // namespace

ui::TextEditingValue SentenceCaseFormatter::formatEditUpdate(const ui::TextEditingValue& oldValue,
                                                             const ui::TextEditingValue& newValue) {
  return withText(newValue, sentence_case::sentenceCaseTyped(oldValue.text, newValue.text));
}

ui::TextInputFormatter::Edit SentenceCaseFormatter::formatEdit(const ui::TextEditingValue& oldValue,
                                                               const Edit& edit) {
  if (!edit.change) return TextInputFormatter::formatEdit(oldValue, edit);
  const ui::TextChange& c = *edit.change;
  return withTypedText(edit, sentence_case::sentenceCaseTyped(edit.value.text, c.at, c.removed, c.inserted));
}

std::optional<ui::TextInputFormatter::Splice> SentenceCaseFormatter::formatSplice(
    const ui::TextEditingValue& oldValue, const Splice& splice) {
  if (splice.change.removed != 0 || splice.inserted.size() != 1) return splice;
  const std::optional<QChar> capital =
      sentence_case::capitalTyped(oldValue.text, splice.change.at, splice.inserted[0]);
  return capital ? Splice{splice.change, QString(*capital), splice.selection} : splice;
}

ui::TextEditingValue OverridableSentenceCaseFormatter::formatEditUpdate(
    const ui::TextEditingValue& oldValue, const ui::TextEditingValue& newValue) {
  return withText(newValue, caser_.apply(oldValue.text, newValue.text));
}

ui::TextInputFormatter::Edit OverridableSentenceCaseFormatter::formatEdit(
    const ui::TextEditingValue& oldValue, const Edit& edit) {
  if (!edit.change) return TextInputFormatter::formatEdit(oldValue, edit);
  const ui::TextChange& c = *edit.change;
  return withTypedText(edit, caser_.apply(edit.value.text, c.at, c.removed, c.inserted));
}

std::optional<ui::TextInputFormatter::Splice> OverridableSentenceCaseFormatter::formatSplice(
    const ui::TextEditingValue& oldValue, const Splice& splice) {
  const ui::TextChange& c = splice.change;
  return Splice{c, caser_.applyToTyped(oldValue.text, c.at, c.removed, splice.inserted), splice.selection};
}
