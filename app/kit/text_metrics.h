// Where the visual middle of capital letters lies in a line of text, so that
// icons, badges and check circles can be centred on the text, not on its box.
#pragma once

#include "ui/theme.h"

namespace text_metrics {

// The distance from the top of a laid-out line of `style` (scaled by
// `textScale`) to the middle of its capitals. A style without a size counts as
// 14 px. Measured once per family, scaled size, line height and weight.
double textInkCentre(const ui::TextStyle& style, double textScale = 1);
// How many lines have been laid out to measure (tests).
int _layoutCount();

}  // namespace text_metrics
