/*
 * Flattens a span tree into one string and a list of formats by a depth-first walk. flatten()
 * starts with an empty style, appendFlat() merges each span's own style over the inherited one,
 * and charFormat() converts the result where text is appended. Fields unset all along the path
 * stay out of the format.
 */
#include "ui/rich_text.h"

#include <QFont>
#include <QTextCharFormat>

namespace ui {

namespace {

template <typename T>
void takeSet(std::optional<T>& field, const std::optional<T>& over) {
  if (over) field = over;
}

void appendFlat(const RichSpan& span, const RichStyle& inherited, FlatRichText& out) {
  // A placeholder adds no character, so it leaves no gap in the offsets.
  if (!span.isText()) return;
  const RichStyle style = span.style ? inherited.merge(*span.style) : inherited;
  if (span.text && !span.text->isEmpty()) {
    // Must precede the append, as the current length is the start: after "ab", the text "cde" gets
    // start 2, length 3.
    out.formats.append({int(out.text.size()), int(span.text->size()), style.charFormat()});
    out.text += *span.text;
  }
  for (const RichSpan& child : span.children) appendFlat(child, style, out);
}

}  // namespace

RichStyle RichStyle::merge(const RichStyle& over) const {
  RichStyle merged = *this;
  takeSet(merged.weight, over.weight);
  takeSet(merged.italic, over.italic);
  takeSet(merged.size, over.size);
  takeSet(merged.color, over.color);
  takeSet(merged.background, over.background);
  takeSet(merged.underline, over.underline);
  return merged;
}

QTextCharFormat RichStyle::charFormat() const {
  QTextCharFormat format;
  if (weight) format.setFontWeight(*weight);
  if (italic) format.setFontItalic(*italic);
  if (size) format.setProperty(QTextFormat::FontPixelSize, qRound(*size));
  if (color) format.setForeground(*color);
  if (background) format.setBackground(*background);
  if (underline) format.setFontUnderline(*underline);
  return format;
}

QString RichSpan::plainText() const {
  if (!isText()) return {};
  QString out = text.value_or(QString());
  for (const RichSpan& child : children) out += child.plainText();
  return out;
}

FlatRichText flatten(const RichSpan& root) {
  FlatRichText out;
  appendFlat(root, RichStyle{}, out);
  return out;
}

}  // namespace ui
