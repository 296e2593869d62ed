#pragma once
// A note screen on the real repository and core, on a host inside a toast
// messenger in a test window: opening it, closing it and letting it settle.
// The fixture makes the messenger, the host and the window.
#include <QtCore/QString>
#include <memory>

#include "repo_test.h"
#include "screens/note/note_screen.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

class NoteScreenFixture : public RepoTest {
 protected:
  // The note the screen opens, and how many settles an opening takes.
  NoteScreenFixture(QString noteId, int openSettles = 1)
      : noteId_(std::move(noteId)), openSettles_(openSettles) {}

  NoteScreen* open() {
    screen = new NoteScreen(noteId_, host);
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    for (int i = 0; i < openSettles_; ++i) run();
    return screen;
  }
  void close() {
    delete screen;
    screen = nullptr;
    run();
  }
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  QPointF centreOf(const QWidget* w) const { return w->mapTo(window->widget(), QRectF(w->rect()).center()); }

  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;  // owned by the window
  QWidget* host = nullptr;                    // owned by the messenger
  std::unique_ptr<ui::test_kit::TestWindow> window;
  NoteScreen* screen = nullptr;

 private:
  QString noteId_;
  int openSettles_;
};
