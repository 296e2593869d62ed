/*
 * Puts sentence capitals into text as it is edited, both in ui::TextEditingValue edits and in what
 * is typed into Qt's line and plain-text edits. The two formatters take an edit as whole old and
 * new values, as a value with a known change, or as a splice, ask the casing code for the text and
 * pass the selection on as it came. For a Qt editor, an event filter turns a key press or commit
 * into a splice, runs it through formatSplice and, when the text differs, sends a rewritten event
 * in place of the original.
 */
#include "text/controllers/sentence_case_formatter.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <functional>

namespace {

// The new value with only its text replaced, when the text changed.
ui::TextEditingValue withText(const ui::TextEditingValue& value, QString text) {
  // The shared-buffer test costs nothing, so the characters are compared only when the buffers
  // differ.
  if (text.isSharedWith(value.text) || text == value.text) return value;
  return {std::move(text), value.selection, value.composing};
}

// The edit with only its text replaced: a capital in place of the typed letter, inside the change.
ui::TextInputFormatter::Edit withTypedText(const ui::TextInputFormatter::Edit& edit, QString text) {
  // Just the buffer is tested, which keeps a long text from being compared on each edit; an equal
  // text in another buffer merely gives an equal edit.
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
  // Only one character inserted with nothing removed can become a capital; a paste, a deletion or
  // a letter typed over a selection passes as it came.
  if (splice.change.removed != 0 || splice.inserted.size() != 1) return splice;
  const std::optional<QChar> capital =
      sentence_case::capitalTyped(oldValue.text, splice.change.at, splice.inserted[0]);
  // One QChar replaces one QChar, so the change's counts and the selection still fit.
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
  // Removals and longer insertions reach the caser too. The change and selection are returned as
  // they came, which relies on the caser keeping the length of the inserted text.
  return Splice{c, caser_.applyToTyped(oldValue.text, c.at, c.removed, splice.inserted), splice.selection};
}

namespace {

// Rewrites the text of the key presses and input-method commits that reach a Qt editor, before the editor
// takes them, so that its own undo and caret handle the rewritten text as typed.
class TypedCasing : public QObject {
 public:
  // The editor is the parent, so it deletes this filter, and the raw pointers held here and in
  // valueOf last as long as they are needed.
  TypedCasing(QWidget* editor, std::function<ui::TextEditingValue()> valueOf)
      : QObject(editor), editor_(editor), valueOf_(std::move(valueOf)) {
    editor->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != editor_) return false;
    if (event->type() == QEvent::KeyPress) return takeKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::InputMethod) return takeCommit(static_cast<QInputMethodEvent*>(event));
    return false;
  }

 private:
  // The typed text in place of the selection, as the formatter has it; none when it stays as typed.
  std::optional<QString> cased(const QString& typed) {
    // Arrow keys and lone modifiers carry no text and go straight to the editor.
    if (typed.isEmpty()) return std::nullopt;
    const ui::TextEditingValue value = valueOf_();
    const int start = value.selection.start();
    const int removed = value.selection.end() - start;
    // With the caret at 5 and "a" typed, the change is {5, 0, 1} and the caret ends at 6.
    const ui::TextInputFormatter::Splice splice{
        {start, removed, typed.size()}, typed, ui::TextSelection::collapsed(start + int(typed.size()))};
    const std::optional<ui::TextInputFormatter::Splice> out = formatter_.formatSplice(value, splice);
    // An event sent again from here passes this filter once more, and gets through to the editor
    // because its capital now comes back unchanged.
    if (!out || out->inserted == typed) return std::nullopt;
    return out->inserted;
  }

  bool takeKey(QKeyEvent* key) {
    const std::optional<QString> text = cased(key->text());
    if (!text) return false;
    QKeyEvent retyped(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                      key->nativeVirtualKey(), key->nativeModifiers(), *text, key->isAutoRepeat(),
                      key->count(), key->device());
    QCoreApplication::sendEvent(editor_, &retyped);
    // The original is consumed, so it has to carry the editor's answer: Qt offers an ignored key
    // press to the parent widget.
    key->setAccepted(retyped.isAccepted());
    return true;
  }

  bool takeCommit(QInputMethodEvent* commit) {
    // Text still being composed is left alone, as is a commit that replaces text around the caret,
    // since the splice built in cased covers the selection alone.
    if (!commit->preeditString().isEmpty() || commit->replacementLength() != 0) return false;
    const std::optional<QString> text = cased(commit->commitString());
    if (!text) return false;
    QInputMethodEvent retyped(commit->preeditString(), commit->attributes());
    retyped.setCommitString(*text);
    QCoreApplication::sendEvent(editor_, &retyped);
    return true;
  }

  QWidget* editor_;
  std::function<ui::TextEditingValue()> valueOf_;
  SentenceCaseFormatter formatter_;
};

}  // namespace

namespace sentence_case {

void caseTyping(QLineEdit* editor) {
  new TypedCasing(editor, [editor] {
    const int at = editor->cursorPosition();
    // Without a selection QLineEdit gives -1 as the selection's start, so the caret stands in for
    // both ends.
    const int start = editor->hasSelectedText() ? editor->selectionStart() : at;
    const int end = editor->hasSelectedText() ? editor->selectionEnd() : at;
    return ui::TextEditingValue{editor->text(), {start, end}, {}};
  });
}

void caseTyping(QPlainTextEdit* editor) {
  new TypedCasing(editor, [editor] {
    // A cursor without a selection gives its position as both ends, so no separate case is needed.
    const QTextCursor cursor = editor->textCursor();
    return ui::TextEditingValue{editor->toPlainText(), {cursor.selectionStart(), cursor.selectionEnd()}, {}};
  });
}

}  // namespace sentence_case
