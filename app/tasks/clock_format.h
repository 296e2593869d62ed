#pragma once
// The application's one way of writing a clock time.
#include <QtCore/QString>
#include <QtCore/QTime>

namespace clock_format {

// "09:05" with the 24-hour preference, else "9:05 AM"; the preference is read
// on every call.
QString fmtClock(QTime time);

}  // namespace clock_format
