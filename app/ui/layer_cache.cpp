/*
 * Keeps one image and repaints it when the key, pixel size or ratio differs or it is dirty;
 * otherwise it only copies it.
 */
#include "ui/layer_cache.h"

#include <QPainter>
#include <cmath>

namespace ui {

void LayerCache::draw(QPainter& painter, QPointF topLeft, QSize size, qreal dpr, quint64 key,
                      const std::function<void(QPainter&)>& paint) {
  // Rounded up to keep the last partial pixel: 101 at 1.5 gives 152.
  const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
  if (pixels.isEmpty()) return;
  if (dirty_ || key != key_ || image_.size() != pixels || image_.devicePixelRatio() != dpr) {
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    paint(p);
    key_ = key;
    dirty_ = false;
    ++repaints_;
  }
  painter.drawImage(topLeft, image_);
}

}  // namespace ui
