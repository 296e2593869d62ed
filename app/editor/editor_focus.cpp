/*
 * Keeps one shared observable of the editor that last reported focus, and falls back on the
 * application's focus widget when that editor cannot answer for the caret.
 */
#include "editor/editor_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextEntry(const QWidget* widget) {
  return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QLineEdit*>(widget);
}

bool insideTextEntry(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (isTextEntry(w)) return true;
  }
  return false;
}

}  // namespace

Observable<QPointer<QWidget>>& EditorFocus::current() {
  static Observable<QPointer<QWidget>> value;
  return value;
}

QWidget* EditorFocus::focused(QWidget* editor) {
  current().set(editor);
  return editor;
}

void EditorFocus::blurred(QWidget* editor) {
  if (current().value() == editor) current().set(nullptr);
}

QWidget* EditorFocus::caretContext() {
  QWidget* editor = current().value();
  // The QPointer reads as null once the editor is destroyed, so a dead editor falls through to the
  // application's focus just as a hidden one does.
  if (editor && editor->isVisible()) return editor;
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->isVisible() && insideTextEntry(focus)) return focus;
  return nullptr;
}
