#pragma once
// Strokes turned into pixels on a QPainter: the smoothed pen line, the
// pressure ribbon, the chisel nib, dots and shapes, highlighters laid under
// the ink, the eraser mask, and painting in time slices so that long pages
// never hold the UI thread for long. Every entry point takes the page width
// in pixels, by which the stroke's page-width units are multiplied.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QStringView>
#include <QtGui/QImage>
#include <functional>
#include <optional>
#include <span>

#include "ink/ink.h"

class QPainter;

namespace ink {

// Work between two pauses of a sliced bake, in microseconds.
inline constexpr qint64 kBakeSliceUs = 3000;

// Draws the strokes in order, then current on top. With hlUnder, translucent
// strokes go beneath the ink already drawn: use it only on a layer that holds
// nothing but ink, or they land beneath the paper too.
void paintInk(QPainter& canvas, const InkStrokeList& strokes, double pageWidth,
              const InkStroke* current = nullptr, bool hlUnder = false);
// Cuts each stroke's shape out of what is drawn, at the stroke's opacity.
// Brush textures play no part: a brush stroke cuts as the plain pen stroke.
void paintInkMask(QPainter& canvas, const InkStrokeList& strokes, double pageWidth);
// Draws strokes from start with translucent ones beneath, until more than
// budgetUs have passed (at least one stroke); returns the index to go on from,
// the stroke count once all are drawn.
qsizetype paintInkSlice(QPainter& canvas, const InkStrokeList& strokes, qsizetype start, qint64 budgetUs,
                        double pageWidth);
// The same for the strokes at the positions `order` lists, from order's entry start on; returns the entry
// to go on from.
qsizetype paintInkSlice(QPainter& canvas, const InkStrokeList& strokes, const QList<int>& order,
                        qsizetype start, qint64 budgetUs, double pageWidth);
// The strokes at the positions `order` lists (ascending), translucent ones beneath, as paintInk with
// hlUnder draws them; no clock is read, so that it may run on any thread.
void paintInkOrdered(QPainter& canvas, const InkStrokeList& strokes, std::span<const int> order,
                     double pageWidth);
// The strokes painted into a transparent image of size × ratio pixels, in
// slices, awaiting yieldSlice between them; none when the size has no pixels
// or keepGoing does not answer true after a pause.
QCoro::Task<std::optional<QImage>> bakeInkSliced(InkStrokeList strokes, QSizeF size,
                                                 std::function<bool()> keepGoing, double ratio,
                                                 InkStroke::YieldSlice yieldSlice);
// The same list when no stroke is translucent; else the translucent strokes
// first and the others after, each in its order. For drawing straight onto a
// background, where highlights must still lie under the ink.
InkStrokeList highlightsFirst(const InkStrokeList& strokes);
// The outline polyline of a shape stroke spanned by a and b, in their units.
QList<QPointF> shapeOutline(QStringView kind, QPointF a, QPointF b);

}  // namespace ink
