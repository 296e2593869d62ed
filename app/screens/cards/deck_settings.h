#pragma once
// A deck's settings dialogs and what they share with the review session: the
// colour of a rating level, the step table of "comes back" days, the rating
// levels dialog ("Review schedule") and the session clock sheet.
#include <QCoro/QCoroTask>
#include <QtGui/QColor>
#include <array>
#include <optional>
#include <utility>

#include "screens/cards/card_data.h"

class QWidget;

namespace deck_settings {

inline constexpr int kMaxLevels = 10;
inline constexpr int kMaxDays = 365;
inline constexpr int kMaxSeen = 20;
inline constexpr std::array<int, 17> kStepDays = {0,  1,  2,  3,  4,  5,  6,   7,  10,
                                                  14, 21, 30, 45, 60, 90, 180, 365};
inline constexpr std::array<int, 5> kTimerPresets = {30, 60, 300, 600, 1200};

// The next value of the step table up (direction > 0) or down; days off the
// table move to their neighbouring table value.
int stepScheduleDays(int days, int direction);
QString comesBackLabel(int days);
// "Today", "Tomorrow" or "N days": when a card rated so is shown again.
QString intervalLabel(int days);
// Red for the first of n levels to green for the last; the primary colour for a single level.
QColor difficultyColor(int i, int n, const QColor& primary);
bool isBuiltInLevel(const QString& key);
// "30s", "1 min", "2m 59s".
QString timerLabel(int secs);
// The custom timer's two fields as seconds; none when they make no positive length.
std::optional<int> customTimerSecs(const QString& minutes, const QString& seconds);

// New settings on "Save"; none on "Cancel" or dismissal.
QCoro::Task<std::optional<DeckSettings>> showSrsSettingsDialog(QWidget* context, DeckSettings settings);
// (mode, seconds) on "Done"; none when dismissed.
QCoro::Task<std::optional<std::pair<QString, int>>> showTimerConfigSheet(QWidget* context, QString timerMode,
                                                                         int timerSecs);

}  // namespace deck_settings
