#include "base/uncaught.h"

#include <QtCore/QDebug>

namespace uncaught {

namespace {

Hook& hook() {
  static Hook instance;
  return instance;
}

constexpr qsizetype kShownReasonLength = 120;

// Where the first file path in line begins: "/", "~/", a network share or a
// drive letter at the start of a word; -1 when none does.
qsizetype pathStart(QStringView line) {
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (i > 0 && !QStringView(u" ('\"").contains(line[i - 1])) continue;
    const QStringView rest = line.mid(i);
    if (rest.startsWith(u'/') || rest.startsWith(u"~/") || rest.startsWith(u"\\\\")) return i;
    if (rest.size() >= 3 && rest[0].isLetter() && rest[1] == u':' && (rest[2] == u'\\' || rest[2] == u'/'))
      return i;
  }
  return -1;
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

QString shownReason(const QString& message) {
  QString reason = message.section(u'\n', 0, 0).trimmed();
  for (qsizetype path = pathStart(reason); path >= 0; path = pathStart(reason)) {
    // "cannot write <path>: <reason>": the reason; "<words>: <path>": the words.
    const qsizetype after = reason.lastIndexOf(QStringLiteral(": "));
    if (after > path) {
      reason = reason.mid(after + 2).trimmed();
      continue;
    }
    reason = reason.left(path).trimmed();
    while (reason.endsWith(u':') || reason.endsWith(u'(') || reason.endsWith(u'\'') || reason.endsWith(u'"'))
      reason = reason.chopped(1).trimmed();
  }
  if (reason.isEmpty()) return QStringLiteral("unknown error");
  if (reason.size() > kShownReasonLength) reason = reason.left(kShownReasonLength - 1).trimmed() + u'…';
  return reason;
}

QString shownReason(const std::exception& error) { return shownReason(errorText(error)); }

}  // namespace uncaught
