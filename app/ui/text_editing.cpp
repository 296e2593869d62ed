/*
 * Holds an editor's text, selection and composing range, and numbers each change of the text so
 * that a reader can ask what changed since a revision it knows. Edits arrive as a whole value or
 * as a splice; both record the change against the old text, then store the new one and notify
 * listeners. Changes of selection or composing alone notify without a new revision. The span and
 * format functions at the end turn the current value into styled ranges, and the formatter
 * defaults fall back to whole-text editing.
 */
#include "ui/text_editing.h"

namespace ui {

TextEditingController::TextEditingController(QString text) { value_.text = std::move(text); }

// Inserting 3 characters at 5 and then removing 1 at 6 gives from 5 and to 8, so the result is
// nothing removed and 2 inserted at 5.
TextChange combined(TextChange first, TextChange then) {
  // Both as stretches of the text between them; the stretch over both, taken back through the first.
  const qsizetype from = std::min(first.at, then.at);
  const qsizetype to = std::max(first.at + first.inserted, then.at + then.removed);
  return {from, to - first.inserted + first.removed - from, to - then.removed + then.inserted - from};
}

// A non-empty change is taken at its word; the texts are compared in full only when no change is
// given.
bool TextEditingController::changesText(const QString& text, const std::optional<TextChange>& change) const {
  return !((change && change->isEmpty()) || sameBuffer(text, value_.text) ||
           (!change && text == value_.text));
}

void TextEditingController::setValue(TextEditingValue value, std::optional<TextChange> change) {
  if (!changesText(value.text, change)) {
    if (value.selection == value_.selection && value.composing == value_.composing) return;
    // Keeps the string already held, so an equal text in another buffer does not replace it.
    value.text = value_.text;
  } else {
    // Must run before value_ is replaced, because it copies the removed characters out of the old
    // text.
    textChanged(change);
  }
  value_ = std::move(value);
  notifyListeners();
}

void TextEditingController::splice(TextChange change, QStringView inserted, TextSelection selection) {
  change.inserted = inserted.size();
  if (change.isEmpty()) {
    setValue({value_.text, selection, {}}, change);
    return;
  }
  textChanged(change);
  QString& text = value_.text;
  if (!text.isDetached()) {
    // Another holder keeps the old text: one copy, with room for the typing after it.
    QString spliced;
    spliced.reserve(text.size() - change.removed + change.inserted + kSpliceRoom);
    spliced.append(QStringView(text).left(change.at))
        .append(inserted)
        .append(QStringView(text).mid(change.at + change.removed));
    text = std::move(spliced);
  } else if (change.removed == change.inserted) {
    // Equal lengths are overwritten in place, so the text after them need not move.
    std::copy(inserted.begin(), inserted.end(), text.begin() + change.at);
  } else {
    text.remove(change.at, change.removed);
    text.insert(change.at, inserted.data(), inserted.size());
  }
  value_.selection = selection;
  value_.composing = {};
  notifyListeners();
}

void TextEditingController::textChanged(std::optional<TextChange> change) {
  ++textRevision_;
  // The slot is reused every kChangesKept revisions; an unknown change is stored too, so that no
  // older entry is read in its place.
  changes_[textRevision_ % kChangesKept] = change;
  lastRemoved_ = change ? value_.text.mid(change->at, change->removed) : QString();
}

std::optional<TextChange> TextEditingController::changeSince(quint64 revision) const {
  if (revision > textRevision_ || textRevision_ - revision >= kChangesKept) return std::nullopt;
  std::optional<TextChange> change;
  for (quint64 r = revision + 1; r <= textRevision_; ++r) {
    const std::optional<TextChange>& next = changes_[r % kChangesKept];
    // One unknown change breaks the chain, and the caller has to compare whole texts.
    if (!next) return std::nullopt;
    change = change ? combined(*change, *next) : *next;
  }
  // Reached without a change only when the revision is the current one, which gives an empty
  // change.
  return change.value_or(TextChange{});
}

void TextEditingController::setText(QString text) { setValue({std::move(text), {}, {}}); }

void TextEditingController::setSelection(TextSelection selection) {
  setValue({value_.text, selection, value_.composing});
}

void TextEditingController::clear() { setValue({QString(), TextSelection::collapsed(0), {}}); }

TextInputFormatter::Edit TextInputFormatter::formatEdit(const TextEditingValue& oldValue, const Edit& edit) {
  TextEditingValue value = formatEditUpdate(oldValue, edit.value);
  // The change describes the edit's own text, so it is passed on only if the formatter left that
  // text alone.
  if (sameBuffer(value.text, edit.value.text)) return {std::move(value), edit.change};
  return {std::move(value), std::nullopt};
}

std::optional<TextInputFormatter::Splice> TextInputFormatter::formatSplice(const TextEditingValue&,
                                                                           const Splice&) {
  return std::nullopt;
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
  // With "abcd" composing from 1 to 3, the children are "a", "bc" underlined and "d".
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

QList<QTextLayout::FormatRange> TextEditingController::overlayRanges(const RichStyle& style) const {
  QList<QTextLayout::FormatRange> formats = formatRanges(style, false);
  const QTextCharFormat plain = style.charFormat();
  formats.removeIf([&](const QTextLayout::FormatRange& range) { return range.format == plain; });
  return formats;
}

}  // namespace ui
