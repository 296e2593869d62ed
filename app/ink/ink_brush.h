#pragma once
// Textured brushes: pencil, graphite, charcoal and crayon (dry media),
// airbrush and watercolour. Each draws on layers bounded by its stroke: a
// tone along the centre line that follows pressure, masked by the stroke's
// silhouette, with a procedural paper grain cut out of it, ragged edges and
// blurs; the result is laid down source-over. Private to the ink target.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <optional>

#include "ink/ink.h"

namespace ink_brush {

// "watercolor", "airbrush", or any other name as a dry medium (unknown names
// as graphite).
void drawTextured(QPainter& canvas, const InkStroke& stroke, const QString& brush, double pageWidth);

// A number in [0, 1) from two inputs, the same on every machine.
double hash(double a, double b);
// clamp((pressure − threshold) / (1 − threshold), 0, 1).
double pressureOf(double pressure, double threshold);
// The 256 × 256 grain: black at alpha k/15 for levels k of 0..15, built on
// first use; none once building it failed.
const std::optional<QImage>& grain();
// For tests: behave as if building the grain had failed (or not).
void setGrainUnavailable(bool unavailable);

}  // namespace ink_brush
