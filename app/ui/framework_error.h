// Errors that the UI foundation catches while views paint, lay out or handle
// input: a view that throws loses that one event instead of taking the event
// loop down, and the error goes to the process's framework-error handler.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace ui {

struct FrameworkErrorDetails {
  QString exception;        // the text of the exception
  QString context;          // what the foundation was doing; "" when unknown
  QStringList information;  // further lines about the error
  QString stack;            // "" when there is none
};

class FrameworkError {
 public:
  using Handler = std::function<void(const FrameworkErrorDetails& details)>;

  // Replaces the handler; an empty one restores presentDefault.
  static void setHandler(Handler handler);
  static void report(const FrameworkErrorDetails& details);
  // The foundation's own presentation on the console: the first error of
  // the process in full, each later one as a one-line summary.
  static void presentDefault(const FrameworkErrorDetails& details);

  // Reports the exception being handled (call it inside a catch block).
  static void reportCurrent(const QString& context, const QStringList& information = {});

  static void resetForTests();
};

}  // namespace ui
