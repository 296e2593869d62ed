/*
 * Writes a clock time as text in the form the user's preference asks for.
 */
#include "tasks/clock_format.h"

#include "base/ascii.h"
#include "platform/prefs_io.h"

namespace clock_format {

QString fmtClock(QTime time) {
  const QString minute = ascii::twoDigits(time.minute());
  if (Prefs::is24Hour().value()) return ascii::twoDigits(time.hour()) + u':' + minute;
  // Hours 0 and 12 both leave remainder 0 and show as 12.
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return QString::number(hour12) + u':' + minute +
         (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

}  // namespace clock_format
