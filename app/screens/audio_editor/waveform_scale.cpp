/*
 * Holds the arithmetic for drawing a waveform at any zoom. peakPyramid halves the peaks level by
 * level, levelFor picks the level for the zoom and visibleRange the slots of it to draw; tickStep
 * and tickLabel serve the time ruler.
 */
#include "screens/audio_editor/waveform_scale.h"

#include <algorithm>
#include <cmath>

namespace waveform_scale {

Pyramid peakPyramid(const Peaks& peaks) {
  Pyramid levels{peaks};
  while (levels.back().size() > 1) {
    const Peaks& below = levels.back();
    Peaks next((below.size() + 1) / 2);
    // An odd last peak pairs with 0, so 5 peaks give levels of 5, 3, 2 and 1. The reference below
    // must not be used after push_back, which can move the levels.
    for (size_t j = 0; j < next.size(); ++j)
      next[j] = std::max(below[2 * j], 2 * j + 1 < below.size() ? below[2 * j + 1] : 0.0f);
    levels.push_back(std::move(next));
  }
  return levels;
}

double tickStep(double span) {
  static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200};
  // Takes the first step giving at most 8 intervals: span 60 gives 12 at step 5 and 6 at step 10,
  // so 10.
  for (const double step : kSteps)
    if (span / step <= 8) return step;
  return 1800;
}

QString tickLabel(double seconds, double step) {
  const qint64 minutes = qint64(seconds / 60);
  const double rest = seconds - double(minutes) * 60;
  const QString shown = step < 1 ? QString::number(rest, 'f', 1).rightJustified(4, u'0')
                                 : QString::number(rest, 'f', 0).rightJustified(2, u'0');
  return QString::number(minutes) + u':' + shown;
}

int levelFor(const Pyramid& pyramid, double secondsPerPeak, double viewSpan, double width) {
  const int last = int(pyramid.size()) - 1;
  // Picks the finest level whose slots are at least 3 px wide: 0.01 s per peak, span 60 and width
  // 600 need 0.3 s, so level 5 with 0.32.
  for (int level = 0; level < last; ++level)
    if (secondsPerPeak * std::pow(2.0, level) >= 3 * viewSpan / width) return level;
  return std::max(last, 0);
}

std::pair<int, int> visibleRange(int levelSize, double slotSeconds, double viewStart, double viewSpan) {
  const int first = std::max(0, int(std::floor(viewStart / slotSeconds)));
  // Both ends are inclusive; an empty level gives last -1, below first.
  const int last = std::min(levelSize - 1, int(std::ceil((viewStart + viewSpan) / slotSeconds)));
  return {first, last};
}

}  // namespace waveform_scale
