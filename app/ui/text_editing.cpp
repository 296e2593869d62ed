/*
 * Holds the value of a text input and turns it into styled text for display. Text, selection and
 * clearing all go through setValue, so one equality check decides for each of them whether
 * listeners hear of it.
 */
#include "ui/text_editing.h"

namespace ui {

TextEditingController::TextEditingController(QString text) { value_.text = std::move(text); }

void TextEditingController::setValue(TextEditingValue value) {
  if (value == value_) return;
  // Stored before the notice, so a listener that reads value() already sees the new state.
  value_ = std::move(value);
  notifyListeners();
}

void TextEditingController::setText(QString text) { setValue({std::move(text), {}, {}}); }

void TextEditingController::setSelection(TextSelection selection) {
  setValue({value_.text, selection, value_.composing});
}

void TextEditingController::clear() { setValue({QString(), TextSelection::collapsed(0), {}}); }

RichSpan TextEditingController::buildTextSpan(const RichStyle& style, bool withComposing) const {
  const QString& text = value_.text;
  const TextRange& composing = value_.composing;
  if (!withComposing || !composing.isWithin(text.size()) || composing.isCollapsed()) {
    return RichSpan{RichSpan::Kind::Text, style, text, {}};
  }
  // For "abcd" with composing [1, 3) the children are "a", an underlined "bc" and "d"; the parent
  // carries the style and no text.
  RichStyle underlined;
  underlined.underline = true;
  RichSpan span{RichSpan::Kind::Text, style, {}, {}};
  span.children.push_back({RichSpan::Kind::Text, {}, text.left(composing.start), {}});
  span.children.push_back({RichSpan::Kind::Text,
                           style.merge(underlined),
                           text.mid(composing.start, composing.end - composing.start),
                           {}});
  span.children.push_back({RichSpan::Kind::Text, {}, text.mid(composing.end), {}});
  return span;
}

}  // namespace ui
