#include "ui/backdrop.h"

#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <vector>

namespace ui::backdrop {
namespace {

qreal ratioOf(const QWidget* w) {
  const QWidget* window = w->window();
  return window && window->windowHandle() ? window->windowHandle()->devicePixelRatio()
                                          : w->devicePixelRatioF();
}

}  // namespace

QImage captureBehind(const QWidget* widget, const QRect& rect, const QWidget* root) {
  if (!root) root = widget->window();
  const qreal dpr = ratioOf(widget);
  QImage image(QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  if (image.isNull()) return image;

  // The chain from the root down to the widget.
  std::vector<const QWidget*> chain;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    chain.insert(chain.begin(), w);
    if (w == root) break;
  }
  QPainter painter(&image);
  const QPoint origin = widget->mapTo(root, rect.topLeft());
  for (size_t level = 0; level + 1 < chain.size(); ++level) {
    const QWidget* parent = chain[level];
    const QWidget* next = chain[level + 1];
    const QPoint parentAt = parent == root ? QPoint() : parent->mapTo(root, QPoint());
    const QRect area(origin - parentAt, rect.size());  // the rect in the parent's coordinates
    // The parent itself, without its children.
    const_cast<QWidget*>(parent)->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    painter.resetTransform();
    // Its children stacked below the next link, in stacking order.
    for (QObject* o : parent->children()) {
      if (o == next) break;
      auto* child = qobject_cast<QWidget*>(o);
      if (!child || !child->isVisible() || child->isWindow()) continue;
      const QRect inChild = area.translated(-child->pos()).intersected(child->rect());
      if (inChild.isEmpty()) continue;
      child->render(&painter, child->pos() + inChild.topLeft() - area.topLeft(), QRegion(inChild),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  return image;
}

QImage filterCapture(const QImage& capture, const QRect& keep, double sigma, const ColorMatrix& matrix) {
  QImage out = blur::blurredArea(capture, keep, sigma, blur::EdgeMode::Clamp,
                                 [&](QImage& blurred) { matrix.apply(blurred); });
  out.setDevicePixelRatio(capture.devicePixelRatio());
  return out;
}

QImage filteredBehind(const QWidget* widget, const QRect& rect, double sigma, const ColorMatrix& matrix,
                      const QWidget* root) {
  const int margin = int(std::ceil(3 * sigma));
  const QImage capture = captureBehind(widget, rect.adjusted(-margin, -margin, margin, margin), root);
  const qreal dpr = capture.devicePixelRatio();
  const QRect keep(QPoint(int(std::lround(margin * dpr)), int(std::lround(margin * dpr))),
                   QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))));
  return filterCapture(capture, keep.intersected(capture.rect()), sigma * dpr, matrix);
}

}  // namespace ui::backdrop
