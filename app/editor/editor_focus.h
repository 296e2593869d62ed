#pragma once
// Which text editor holds the caret, for the panes that follow it. Every
// TextEditor reports its focus changes here.
#include <QPointer>
#include <QWidget>

#include "base/observable.h"

class EditorFocus {
 public:
  // The focused editor, or none.
  static Observable<QPointer<QWidget>>& current();

  static QWidget* focused(QWidget* editor);
  // Clears `current` only when it holds this very editor, so a focus moving
  // from A to B ends at B whichever of the two reports comes first.
  static void blurred(QWidget* editor);
  // The focused editor while it is alive and shown; else the widget of the
  // application's focus when it is (or lies inside) a Qt text editor; else none.
  static QWidget* caretContext();
};
