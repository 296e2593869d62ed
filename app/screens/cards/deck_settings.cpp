/*
 * Stateless helpers that step and label review intervals, colour rating levels, and turn timer
 * lengths into text and typed fields into seconds.
 */
#include "screens/cards/deck_settings.h"

#include <algorithm>

namespace deck_settings {

// Strict comparisons make a value on the table move on: 7 goes up to 10 and down to 6, while 8
// goes to 10 or 7. At the ends the result stays at kMaxDays or 0.
int stepScheduleDays(int days, int direction) {
  if (direction > 0) {
    for (const int step : kStepDays)
      if (step > days) return step;
    return kMaxDays;
  }
  for (auto it = kStepDays.rbegin(); it != kStepDays.rend(); ++it)
    if (*it < days) return *it;
  return 0;
}

QString comesBackLabel(int days) {
  if (days == 0) return QStringLiteral("Every session");
  if (days == 1) return QStringLiteral("Tomorrow");
  return QStringLiteral("In %1 days").arg(days);
}

QString intervalLabel(int days) {
  if (days == 0) return QStringLiteral("Today");
  if (days == 1) return QStringLiteral("Tomorrow");
  return QStringLiteral("%1 days").arg(days);
}

QColor difficultyColor(int i, int n, const QColor& primary) {
  if (n <= 1) return primary;
  const QColor red(0xE5, 0x48, 0x4D);
  const QColor green(0x46, 0xA7, 0x58);
  // The middle of three levels gets t = 0.5, so its red is 229 + (70 - 229) * 0.5 = 149.5, rounded
  // to 150.
  const double t = std::clamp(double(i) / double(n - 1), 0.0, 1.0);
  const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  QColor c(mix(red.red(), green.red()), mix(red.green(), green.green()), mix(red.blue(), green.blue()));
  c.setAlphaF(0.92f);
  return c;
}

bool isBuiltInLevel(const QString& key) {
  for (const Difficulty& level : DeckSettings::defaultLevels())
    if (level.key == key) return true;
  return false;
}

QString timerLabel(int secs) {
  if (secs < 60) return QStringLiteral("%1s").arg(secs);
  if (secs % 60 == 0) return QStringLiteral("%1 min").arg(secs / 60);
  return QStringLiteral("%1m %2s").arg(secs / 60).arg(secs % 60);
}

std::optional<int> customTimerSecs(const QString& minutes, const QString& seconds) {
  bool ok = false;
  int m = minutes.trimmed().toInt(&ok);
  if (!ok) m = 0;
  int s = seconds.trimmed().toInt(&ok);
  if (!ok) s = 0;
  // Summed in 64 bits so a huge minute count cannot overflow before the range test. "2" and "75"
  // give 120 + 59 = 179.
  const qint64 total = qint64(m) * 60 + std::clamp(s, 0, 59);
  if (total <= 0 || total > INT_MAX) return std::nullopt;
  return int(total);
}

}  // namespace deck_settings
