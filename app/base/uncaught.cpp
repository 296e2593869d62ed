/*
 * Turns the failure of work nobody awaits into a text, offers it to one process-wide hook and
 * prints it when there is no hook or it declines. launch gives the task to watch, which catches
 * whatever it throws and hands it to report.
 */
#include "base/uncaught.h"

#include <QtCore/QDebug>

namespace uncaught {

namespace {

Hook& hook() {
  static Hook instance;
  return instance;
}

// Takes the task by value: the coroutine frame then owns it until it finishes.
QCoro::Task<> watch(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    report(std::current_exception());
  }
}

}  // namespace

void setHook(Hook value) { hook() = std::move(value); }

void report(const std::exception_ptr& error) {
  const QString text = errorText(error);
  // A copy: the hook may replace itself while it runs.
  const Hook current = hook();
  if (current && current(text)) return;
  qWarning().noquote() << "Unhandled error in work nobody awaited: " + text;
}

void launch(QCoro::Task<> task) { watch(std::move(task)); }

QString errorText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace uncaught
