#pragma once
// The process-wide list of recent ink bakes: the committed ink of a page drawn
// into an image, with the stroke objects it was drawn from and the page size.
// A page canvas built again for a page (after it was scrolled away and back)
// takes a matching bake over instead of drawing every stroke again, and a page
// thumbnail scales one down. The list
// keeps at most 48 MiB of pixels, but always its newest entry.
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <optional>

#include "ink/ink.h"

namespace page_canvas {
// The newest recent bake of exactly these stroke objects, whatever its size; none without one.
std::optional<QImage> recentInkBake(const InkStrokeList& strokes);
}  // namespace page_canvas

class InkBakeCache {
 public:
  static constexpr qint64 kBudgetBytes = 50'331'648;

  // Records a finished bake; the oldest entries go while the list is over its budget.
  static void remember(const QImage& image, const InkStrokeList& strokes, QSizeF pageSize);
  // The newest bake of exactly these stroke objects, at this page size and pixel size; it becomes the
  // newest entry.
  static std::optional<QImage> adopt(const InkStrokeList& strokes, QSizeF pageSize, QSize pixels);
  static qint64 bytes() { return bytes_; }
  static int entries();
  static void reset();

 private:
  friend std::optional<QImage> page_canvas::recentInkBake(const InkStrokeList& strokes);
  struct Entry {
    QImage image;
    InkStrokeList strokes;
    QSizeF pageSize;
  };
  static qint64 bytesOf(const QImage& image) { return 4 * qint64(image.width()) * image.height(); }
  static inline QList<Entry> recent_{};  // oldest first
  static inline qint64 bytes_ = 0;
};
