#pragma once
// The one way the application asks for a time of day.
#include <QCoro/QCoroTask>
#include <QtCore/QTime>
#include <optional>

class QWidget;

namespace clock_format {

// Opens a modal picker over the window of `context` with `initial` (hour and
// minute): with `wheel` the application's own clock dialog, with its wheel and
// dial faces, else the plain time editor. Completes with the chosen time on
// "OK", and with none on "Cancel", Esc or a click outside the dialog.
QCoro::Task<std::optional<QTime>> showClockPicker(QWidget* context, QTime initial, bool wheel = false);

}  // namespace clock_format
