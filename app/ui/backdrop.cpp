#include "ui/backdrop.h"

#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ui::backdrop {
namespace {

// How many captures are being rendered: a glass pane drawn into one draws what it last showed.
int capturesRunning = 0;

qreal ratioOf(const QWidget* w) {
  const QWidget* window = w->window();
  return window && window->windowHandle() ? window->windowHandle()->devicePixelRatio()
                                          : w->devicePixelRatioF();
}

// Whether `w` or a widget inside it may be opaque: Qt leaves out what lies under an opaque widget when
// it draws a parent with its children, even when the widget itself is not drawn.
bool mayBeOpaque(const QWidget* w) {
  if (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->testAttribute(Qt::WA_PaintOnScreen) ||
      w->autoFillBackground())
    return true;
  for (const QObject* o : w->children()) {
    const auto* child = qobject_cast<const QWidget*>(o);
    if (child && !child->isWindow() && child->isVisible() && mayBeOpaque(child)) return true;
  }
  return false;
}

// The widget and, at every level of the chain, the shown children stacked above its next link.
std::vector<QWidget*> leftOut(const std::vector<const QWidget*>& chain) {
  std::vector<QWidget*> out;
  if (chain.back()->updatesEnabled()) out.push_back(const_cast<QWidget*>(chain.back()));
  for (size_t level = 0; level + 1 < chain.size(); ++level) {
    const QObjectList& children = chain[level]->children();
    const auto next = std::find(children.begin(), children.end(), chain[level + 1]);
    for (auto it = next == children.end() ? next : next + 1; it != children.end(); ++it) {
      auto* child = qobject_cast<QWidget*>(*it);
      if (child && !child->isWindow() && child->isVisible() && child->updatesEnabled()) out.push_back(child);
    }
  }
  return out;
}

// Each level's parent alone and then its children below the next link, one render each.
void renderByLevels(QPainter& painter, const std::vector<const QWidget*>& chain, const QPoint& origin,
                    const QSize& size, const QWidget* root) {
  for (size_t level = 0; level + 1 < chain.size(); ++level) {
    const QWidget* parent = chain[level];
    const QWidget* next = chain[level + 1];
    const QPoint parentAt = parent == root ? QPoint() : parent->mapTo(root, QPoint());
    const QRect area(origin - parentAt, size);  // the rect in the parent's coordinates
    // The parent itself, without its children. Only the root paints its window background: a
    // container below it paints a background only where it fills one itself, as on screen.
    const_cast<QWidget*>(parent)->render(
        &painter, QPoint(), QRegion(area),
        parent == root ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    painter.resetTransform();
    // Its children stacked below the next link, in stacking order.
    for (QObject* o : parent->children()) {
      if (o == next) break;
      auto* child = qobject_cast<QWidget*>(o);
      if (!child || !child->isVisible() || child->isWindow()) continue;
      const QRect inChild = area.translated(-child->pos()).intersected(child->rect());
      if (inChild.isEmpty()) continue;
      child->render(&painter, child->pos() + inChild.topLeft() - area.topLeft(), QRegion(inChild),
                    QWidget::DrawChildren);
    }
  }
}

// Whether, at every level of the chain, the children drawn (those below the next link and the link
// itself) lie inside their parent where they meet `area` (in the root's coordinates): a render of the
// root with its children cuts each child to its parent, as the screen does, while a child rendered
// alone shows what lies beyond its parent too.
bool insideParents(const std::vector<const QWidget*>& chain, const QRect& area, const QWidget* root) {
  for (size_t level = 0; level + 1 < chain.size(); ++level) {
    const QWidget* parent = chain[level];
    const QRect inParent = area.translated(parent == root ? QPoint() : -parent->mapTo(root, QPoint()));
    for (const QObject* o : parent->children()) {
      const auto* child = qobject_cast<const QWidget*>(o);
      if (child && child->isVisible() && !child->isWindow()) {
        const QRect meets = child->geometry() & inParent;
        if (!meets.isEmpty() && !parent->rect().contains(meets)) return false;
      }
      if (o == chain[level + 1]) break;
    }
  }
  return true;
}

// Whether the root can be rendered once with its children for the capture of `area` (in the root's
// coordinates), leaving out `hidden`.
bool oneRender(const std::vector<const QWidget*>& chain, const std::vector<QWidget*>& hidden,
               const QRect& area, const QWidget* root) {
  if (chain.size() < 2 || chain.front() != root) return false;
  const auto drawn = [](const QWidget* w) { return w->updatesEnabled(); };
  return std::all_of(chain.begin() + 1, chain.end() - 1, drawn) &&
         std::none_of(hidden.begin(), hidden.end(), mayBeOpaque) && insideParents(chain, area, root);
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
  ++capturesRunning;
  const QPoint origin = widget->mapTo(root, rect.topLeft());
  // Every render first goes through the whole window for pending moves and resizes: the root is
  // rendered once, with its children, while the widgets it must not show draw nothing. Where one of
  // them may be opaque, Qt would leave out what lies under it, and the levels are rendered one by one.
  const std::vector<QWidget*> hidden = leftOut(chain);
  if (oneRender(chain, hidden, QRect(origin, rect.size()), root)) {
    for (QWidget* w : hidden) w->setAttribute(Qt::WA_UpdatesDisabled, true);
    const_cast<QWidget*>(root)->render(&painter, QPoint(), QRegion(QRect(origin, rect.size())),
                                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (QWidget* w : hidden) w->setAttribute(Qt::WA_UpdatesDisabled, false);
  } else {
    renderByLevels(painter, chain, origin, rect.size(), root);
  }
  --capturesRunning;
  return image;
}

namespace {

// Whether every pixel of the image is one colour, as a plain background behind a pane is.
bool isFlat(const QImage& image) {
  if (image.isNull() || image.depth() != 32) return false;
  const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(0))[0];
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (!std::all_of(line, line + image.width(), [first](QRgb pixel) { return pixel == first; }))
      return false;
  }
  return true;
}

}  // namespace

QImage filterCapture(const QImage& capture, const QRect& keep, double sigma, const ColorMatrix& matrix) {
  // A flat capture blurs to itself: only its colour is mapped.
  if (isFlat(capture) && !keep.isEmpty()) {
    QImage colour = capture.copy(QRect(keep.topLeft(), QSize(1, 1)));
    matrix.apply(colour);
    QImage out(keep.size(), capture.format());
    out.setDevicePixelRatio(capture.devicePixelRatio());
    out.fill(colour.pixel(0, 0));
    return out;
  }
  QImage out = blur::blurredArea(capture, keep, sigma, blur::EdgeMode::Clamp,
                                 [&](QImage& blurred) { matrix.apply(blurred); });
  out.setDevicePixelRatio(capture.devicePixelRatio());
  return out;
}

int reachOf(double sigma) { return int(std::ceil(3 * sigma)); }

namespace {

// The capture filteredBehind blurs: the rect and 3 sigma around it.
QImage captureAround(const QWidget* widget, const QRect& rect, double sigma, const QWidget* root) {
  const int margin = reachOf(sigma);
  return captureBehind(widget, rect.adjusted(-margin, -margin, margin, margin), root);
}

QImage filterAround(const QImage& capture, const QRect& rect, double sigma, const ColorMatrix& matrix) {
  const int margin = reachOf(sigma);
  const qreal dpr = capture.devicePixelRatio();
  const QRect keep(QPoint(int(std::lround(margin * dpr)), int(std::lround(margin * dpr))),
                   QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))));
  return filterCapture(capture, keep.intersected(capture.rect()), sigma * dpr, matrix);
}

}  // namespace

QImage filteredBehind(const QWidget* widget, const QRect& rect, double sigma, const ColorMatrix& matrix,
                      const QWidget* root) {
  return filterAround(captureAround(widget, rect, sigma, root), rect, sigma, matrix);
}

const QImage& FilteredBackdrop::filtered(const QWidget* widget, const QRect& rect, double sigma,
                                         const ColorMatrix& matrix, const QPainterPath& shape,
                                         const QWidget* root) {
  // Drawn into the capture of a pane above it, the backdrop is the one the screen shows: the pane
  // above is painted after this one, so what lies behind this one is as it was just filtered.
  const bool same =
      !result_.isNull() && rect == rect_ && sigma == sigma_ && matrix == matrix_ && shape == shape_;
  if (same && capturesRunning > 0) return result_;
  QImage capture = captureAround(widget, rect, sigma, root);
  if (same && capture.devicePixelRatio() == capture_.devicePixelRatio() && capture == capture_)
    return result_;
  result_ = filterAround(capture, rect, sigma, matrix);
  if (!shape.isEmpty() && !result_.isNull()) {
    // Cut to the shape: the same coverage a clip to it gives, without clipping each draw.
    QImage mask(result_.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(result_.devicePixelRatio());
    mask.fill(Qt::transparent);
    {
      QPainter m(&mask);
      m.setRenderHint(QPainter::Antialiasing);
      m.fillPath(shape, Qt::black);
    }
    QPainter cut(&result_);
    cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    cut.drawImage(QPointF(0, 0), mask);
  }
  capture_ = std::move(capture);
  rect_ = rect;
  sigma_ = sigma;
  matrix_ = matrix;
  shape_ = shape;
  ++runs_;
  return result_;
}

namespace {

// Whether `part` equals the pixels of `image` from `at` on.
bool sameAt(const QImage& image, QPoint at, const QImage& part) {
  if (image.depth() != 32 || part.depth() != 32 || !image.rect().contains(QRect(at, part.size())))
    return false;
  for (int y = 0; y < part.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(at.y() + y)) + at.x();
    if (std::memcmp(line, part.constScanLine(y), size_t(part.width()) * sizeof(QRgb)) != 0) return false;
  }
  return true;
}

}  // namespace

const QImage* FilteredBackdrop::keptOver(const QWidget* widget, const QRect& rect, const QRect& part,
                                         double sigma, const ColorMatrix& matrix, const QPainterPath& shape,
                                         const QWidget* root) const {
  if (result_.isNull() || rect != rect_ || sigma != sigma_ || !(matrix == matrix_) || shape != shape_)
    return nullptr;
  if (capturesRunning > 0) return &result_;  // drawn into another pane's capture: as filtered() does
  const QRect inside = part.intersected(QRect(QPoint(), rect.size()));
  if (inside.isEmpty()) return &result_;
  const QImage now = captureBehind(widget, inside.translated(rect.topLeft()), root);
  const qreal dpr = now.devicePixelRatio();
  if (dpr != capture_.devicePixelRatio()) return nullptr;
  // The last capture starts the filter's reach before the rect.
  const QPointF at = QPointF(inside.topLeft() + QPoint(reachOf(sigma), reachOf(sigma))) * dpr;
  if (at != at.toPoint()) return nullptr;  // a part that falls between device pixels
  return sameAt(capture_, at.toPoint(), now) ? &result_ : nullptr;
}

void FilteredBackdrop::clear() {
  capture_ = {};
  result_ = {};
  sigma_ = -1;
}

}  // namespace ui::backdrop
