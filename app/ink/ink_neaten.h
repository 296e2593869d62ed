#pragma once
// Neatening tidies handwriting without reading it: one written word is turned
// level when it was written on a slight slope, moved so that its baseline
// sits on the page's ruled line or on the previous word's baseline, resized
// towards the previous word's size, and smoothed. Also the point bounds of
// some strokes and their division into text lines.
//
// Coordinates are page-width units with y growing downwards.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <optional>

#include "ink/ink.h"

// What the next word is matched against.
struct NeatRef {
  double baseline;  // y of the word's baseline after neatening
  double size;      // height of the word's body above the baseline
};

struct NeatResult {
  InkStrokeList strokes;  // one per input stroke, in input order
  NeatRef ref;
};

// The ruled lines of a page with lines or a grid: line k (k >= 1) lies at
// offset + k * spacing.
struct NeatRules {
  double spacing;
  double offset;
};

namespace ink_neaten {

// Shape strokes, and every stroke of a word too small to neaten, come back
// as the very objects given.
NeatResult neatenWord(const InkStrokeList& strokes, std::optional<NeatRules> rules,
                      std::optional<NeatRef> prev = std::nullopt);
// The smallest rectangle holding every point (widths left out); the zero
// rectangle when there are no points.
QRectF inkBounds(const InkStrokeList& strokes);
// The strokes' indexes grouped into text lines, top to bottom, ascending
// within a line.
QList<QList<qsizetype>> inkLines(const InkStrokeList& strokes);

}  // namespace ink_neaten
