#pragma once
// A page's ink rastered in bands of rows on worker threads. Each band is drawn with the strokes that
// reach into it, and the bands are shared among a few lanes that run side by side, so that a page of
// thousands of strokes takes a fraction of what one thread takes and holds no frame. The image is, pixel
// for pixel, the one paintInk with hlUnder draws on a transparent image under scale(scale, scale). Each
// lane keeps the outlines it built, and the raster the rows each stroke of the last few pages reaches, so
// that the same page rastered again only lays the outlines down.
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <atomic>
#include <functional>

#include "ink/ink.h"

namespace ink {

// The lanes a page is shared among: up to four, and no more than the processor runs at once.
int bandLanes();

// Called on the thread that asked for the raster, once a band's rows from top to bottom (exclusive) are
// drawn, while the lanes draw the bands after it: work on those rows (a picture composed with them) goes
// on beside the drawing, at that thread's priority, and ends soon after the last band.
using BandDrawn = std::function<void(const QImage& image, int top, int bottom)>;

// The strokes drawn into a transparent ARGB32 premultiplied image of `pixels` (without a pixel ratio), at
// `scale` pixels per unit of a page `pageWidth` units wide, on `lanes` lanes, each run by a worker below
// the UI thread's priority while the calling thread waits. A null image when `pixels` has none or `cancel`
// was set before the last band was drawn. The strokes must not change while they are drawn.
QImage rasterBands(const InkStrokeList& strokes, QSize pixels, double scale, double pageWidth,
                   int lanes = bandLanes(), const std::atomic<bool>* cancel = nullptr,
                   const BandDrawn& drawn = {});

}  // namespace ink
