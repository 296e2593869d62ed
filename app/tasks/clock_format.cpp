#include "tasks/clock_format.h"

#include "platform/prefs_io.h"

namespace clock_format {

QString fmtClock(QTime time) {
  const QString minute = QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
  if (Prefs::is24Hour().value())
    return QStringLiteral("%1:").arg(time.hour(), 2, 10, QLatin1Char('0')) + minute;
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return QString::number(hour12) + u':' + minute +
         (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

}  // namespace clock_format
