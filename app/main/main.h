#pragma once
// The application code's entry point: brings the process-wide services up
// in a fixed order, routes every error that nobody else catches to the
// debug log, starts the root view and then starts the document core in the
// background, so that the first frame never waits for the native library or
// the local document store.
#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include "ui/framework_error.h"

class QWidget;

namespace app_main {

// Completes once the root view has been started in window and core start
// has been launched; it does not wait for core start.
QCoro::Task<> main(QWidget* window);

// The debug-log entry of an error that the UI foundation reported.
QString frameworkErrorEntry(const ui::FrameworkErrorDetails& details);

inline const QString kFrameworkErrorPrefix = QStringLiteral("Framework error: ");
inline const QString kKeyboardRestKey = QStringLiteral("qen:kbRest");
// Core start tries the repository this often, waiting attempt × 1 s between tries.
inline constexpr int kRepoAttempts = 3;
inline constexpr qint64 kRetryStepMs = 1000;

}  // namespace app_main
