#pragma once
// A typed letter up to its painted frame, as the note benchmarks measure it:
// the key's events sent to the field, then the posted events run (layout
// requests first, then the low-priority update request that paints the dirty
// region into the backing store, as the event loop does).
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

// The milliseconds the letter (or another key) took.
inline double keystrokeToFrameMs(QWidget* field, Qt::Key key = Qt::Key_A,
                                 const QString& text = QStringLiteral("a")) {
  QElapsedTimer timer;
  timer.start();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(field, &release);
  QCoreApplication::sendPostedEvents();
  return double(timer.nsecsElapsed()) / 1e6;
}
