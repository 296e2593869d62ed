#pragma once
// The numbers behind the audio editor's waveform: peak levels for any zoom,
// the ruler's step and labels, and which peaks a view draws.
#include <QtCore/QString>
#include <utility>
#include <vector>

namespace waveform_scale {

using Peaks = std::vector<float>;
using Pyramid = std::vector<Peaks>;

// Level 0 is the peaks; each next level halves the one below, keeping the larger of each pair.
Pyramid peakPyramid(const Peaks& peaks);
// The first step of 0.1 s … 1200 s that shows at most eight steps in the span; 1800 s when none does.
double tickStep(double span);
// Minutes, a colon and seconds: with one decimal below a 1 s step.
QString tickLabel(double seconds, double step);
// The coarsest-but-fitting level: the first whose peak is at least 3 px wide, else the last.
int levelFor(const Pyramid& pyramid, double secondsPerPeak, double viewSpan, double width);
// The indexes [first, last] of a level's peaks that the window shows, within the level.
std::pair<int, int> visibleRange(int levelSize, double slotSeconds, double viewStart, double viewSpan);

}  // namespace waveform_scale
