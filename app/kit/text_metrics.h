// Where the visual middle of capital letters lies in a line of text, so that
// icons, badges and check circles can be centred on the text, not on its box;
// and text wrapped over a few lines, the last cut with an ellipsis.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include "ui/theme.h"

class QPainter;

namespace text_metrics {

// The distance from the top of a laid-out line of `style` (scaled by
// `textScale`) to the middle of its capitals. A style without a size counts as
// 14 px. Measured once per family, scaled size, line height and weight.
double textInkCentre(const ui::TextStyle& style, double textScale = 1);
// How many lines have been laid out to measure (tests).
int _layoutCount();

// The lines `text` takes wrapped at `width`, at most `maxLines`.
int lineCount(const QString& text, const QFont& font, double width, int maxLines);
// Draws `text` wrapped at `width` from `topLeft`, at most `maxLines` lines, the last ending in an
// ellipsis when the text runs on; returns the lines drawn.
int paintLines(QPainter& p, const QString& text, const QFont& font, QPointF topLeft, double width,
               int maxLines);

}  // namespace text_metrics
