#pragma once
// Work that is started and never awaited, and where its failures go. A
// QCoro task that nobody awaits drops its exception silently, so such work
// is started through launch(), which hands any failure to the process's
// uncaught-error hook.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <exception>
#include <functional>

namespace uncaught {

// Receives the text of an error nobody caught; returns whether it handled
// it. Without a hook, or when it declines, the error is printed as unhandled.
using Hook = std::function<bool(const QString& error)>;

// Replaces the process's hook; an empty one removes it.
void setHook(Hook hook);
// Reports one uncaught failure.
void report(const std::exception_ptr& error);
// Starts task without waiting for it; its failure is reported.
void launch(QCoro::Task<> task);

// The text of an error: the message of a std::exception, else a fixed text.
QString errorText(const std::exception_ptr& error);
QString errorText(const std::exception& error);

// A failure's message as a user may see it: its first line only (the core
// adds its stack trace on the lines after), without the file paths it names
// (the reason after the last path, else the words before the first), and
// short. The whole message belongs in the log.
QString shownReason(const QString& message);
QString shownReason(const std::exception& error);

}  // namespace uncaught
