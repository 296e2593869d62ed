// A painted layer kept as an image and redrawn only when its key changes or it
// is marked dirty: for content that is expensive to paint and rarely changes.
#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <functional>

class QPainter;

namespace ui {

class LayerCache {
 public:
  // Draws the cached layer at `topLeft`, first repainting it with `paint` (given a
  // painter on a transparent image of `size` logical pixels) when needed.
  void draw(QPainter& painter, QPointF topLeft, QSize size, qreal devicePixelRatio, quint64 key,
            const std::function<void(QPainter&)>& paint);
  void markDirty() { dirty_ = true; }
  const QImage& image() const { return image_; }
  int repaintCount() const { return repaints_; }

 private:
  QImage image_;
  quint64 key_ = 0;
  bool dirty_ = true;
  int repaints_ = 0;
};

}  // namespace ui
