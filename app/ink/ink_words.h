#pragma once
// Timed ink words: the strokes written during a recording grouped into words
// by the time between them and by where each lies against the word so far,
// and the word being written at a playback time.
//
// Coordinates are page-width units, y downwards; times are milliseconds from
// the start of the recording.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <optional>

#include "ink/ink.h"

struct InkWord {
  QList<qsizetype> indexes;  // into the page's strokes, in writing order
  qint64 start = 0;          // the time of the first stroke
  qint64 end = 0;            // the time the last stroke began
  QRectF bounds;             // the union of the strokes' padded boxes
};

namespace ink_words {

// The strokes of that recording that carry a time, grouped; ordered by start.
QList<InkWord> groupInkWords(const InkStrokeList& strokes, const QString& recordingId);
// The last word begun by time, while no more than 1.8 s have passed since its
// last stroke began. words must be ordered by start.
std::optional<InkWord> activeInkWord(const QList<InkWord>& words, qint64 time);

}  // namespace ink_words
