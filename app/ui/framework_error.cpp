/*
 * Passes error details to a replaceable process-wide handler, or to a console message when none is
 * set. Errors caught as exceptions are first turned into text and then take the same route. The
 * flag for the full first message changes only in the default presentation, so errors taken by a
 * custom handler do not use it up unless that handler calls it.
 */
#include "ui/framework_error.h"

#include <QDebug>

#include "base/service_resets.h"
#include "base/uncaught.h"

namespace ui {

namespace {

FrameworkError::Handler handler;
bool presentedOne = false;

}  // namespace

void FrameworkError::setHandler(Handler value) { handler = std::move(value); }

void FrameworkError::report(const FrameworkErrorDetails& details) {
  // A copy: the handler may replace itself while it runs.
  const Handler current = handler;
  if (current)
    current(details);
  else
    presentDefault(details);
}

void FrameworkError::reportCurrent(const QString& context, const QStringList& information) {
  report({uncaught::errorText(std::current_exception()), context, information, {}});
}

void FrameworkError::presentDefault(const FrameworkErrorDetails& details) {
  // The exchange returns the old value, so the first call gets false and goes on to the full
  // message.
  if (std::exchange(presentedOne, true)) {
    qWarning().noquote() << "Another exception was thrown: " + details.exception;
    return;
  }
  QString dump = QStringLiteral("Exception caught by the UI foundation");
  // With context "painting" and exception "boom" the first line ends in "while painting: boom"; an
  // empty context leaves out the "while" part.
  if (!details.context.isEmpty()) dump += QStringLiteral(" while ") + details.context;
  dump += QStringLiteral(": ") + details.exception;
  for (const QString& line : details.information) dump += u'\n' + line;
  if (!details.stack.isEmpty()) dump += u'\n' + details.stack;
  // Without noquote, QDebug would put the text in quotes and escape its line breaks.
  qWarning().noquote() << dump;
}

void FrameworkError::resetForTests() {
  handler = {};
  presentedOne = false;
}

}  // namespace ui

namespace {
[[maybe_unused]] const bool joinedFrameworkErrorResets =
    ServiceResets::join("FrameworkError", &ui::FrameworkError::resetForTests);
}  // namespace
