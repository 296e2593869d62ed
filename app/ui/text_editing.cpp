#include "ui/text_editing.h"

namespace ui {

TextEditingController::TextEditingController(QString text) { value_.text = std::move(text); }

void TextEditingController::setValue(TextEditingValue value, std::optional<TextChange> change) {
  const bool sameText = (change && change->isEmpty()) || sameBuffer(value.text, value_.text) ||
                        (!change && value.text == value_.text);
  if (sameText) {
    if (value.selection == value_.selection && value.composing == value_.composing) return;
    value.text = value_.text;
  } else {
    previousText_ = value_.text;
    lastChange_ = change;
  }
  value_ = std::move(value);
  notifyListeners();
}

std::optional<TextChange> TextEditingController::changeSince(const QString& earlier) const {
  if (sameBuffer(earlier, value_.text)) return TextChange{};
  if (lastChange_ && sameBuffer(earlier, previousText_)) return lastChange_;
  return std::nullopt;
}

void TextEditingController::setText(QString text) { setValue({std::move(text), {}, {}}); }

void TextEditingController::setSelection(TextSelection selection) {
  setValue({value_.text, selection, value_.composing});
}

void TextEditingController::clear() { setValue({QString(), TextSelection::collapsed(0), {}}); }

TextInputFormatter::Edit TextInputFormatter::formatEdit(const TextEditingValue& oldValue, const Edit& edit) {
  TextEditingValue value = formatEditUpdate(oldValue, edit.value);
  if (sameBuffer(value.text, edit.value.text)) return {std::move(value), edit.change};
  return {std::move(value), std::nullopt};
}

RichSpan TextEditingController::buildTextSpan(const RichStyle& style, bool withComposing) const {
  const QString& text = value_.text;
  const TextRange& composing = value_.composing;
  if (!withComposing || !composing.isWithin(text.size()) || composing.isCollapsed()) {
    return RichSpan{RichSpan::Kind::Text, style, text, {}};
  }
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

QList<QTextLayout::FormatRange> TextEditingController::formatRanges(const RichStyle& style,
                                                                    bool withComposing) const {
  return flatten(buildTextSpan(style, withComposing)).formats;
}

}  // namespace ui
