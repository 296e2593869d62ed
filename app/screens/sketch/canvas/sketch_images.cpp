/*
 * Draws the images pinned to a page and carries out the finger edits on them. PageImageView gets
 * decoded pixels from SketchImageCache, at once or through a coroutine, and paints a placeholder
 * until they come. PageImageEditor runs one edit at a time: begin or beginPinch records the
 * starting box, crop and settings JSON, dragTo or pinchTo recompute the record from those values,
 * and finish hands back the JSON before and after. Steps without a running edit do nothing.
 */
#include "screens/sketch/canvas/sketch_images.h"

#include <QtCore/QLineF>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

#include "sketch_model/page_image_cache.h"

namespace sketch_images {

double sketchImageRadius(QSizeF size) { return std::min(0.08 * std::min(size.width(), size.height()), 10.0); }

// The insets are fractions cut from the left, top, right and bottom, in that order. A 200 by 100
// image with {0.1, 0, 0.25, 0.5} keeps x 20 to 150 and y 0 to 50.
QRectF croppedSource(QSize imageSize, const std::array<double, 4>& crop) {
  const double iw = imageSize.width(), ih = imageSize.height();
  const QRectF source(QPointF(crop[0] * iw, crop[1] * ih), QPointF(iw * (1 - crop[2]), ih * (1 - crop[3])));
  return source.left() < source.right() && source.top() < source.bottom() ? source : QRectF();
}

void paintCroppedImage(QPainter& canvas, const QImage& image, const std::array<double, 4>& crop,
                       const QRectF& target) {
  const QRectF source = croppedSource(image.size(), crop);
  if (source.isEmpty() || target.isEmpty()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath rounded;
  const double radius = sketchImageRadius(target.size());
  rounded.addRoundedRect(target, radius, radius);
  canvas.setClipPath(rounded, Qt::IntersectClip);
  canvas.drawImage(target, image, source);
  canvas.restore();
}

}  // namespace sketch_images

namespace {

constexpr QRgb kFrameBlue = 0xFF1E88E5;
constexpr QRgb kFrameCrop = 0xFFE58A00;
constexpr QRgb kPlaceholder = 0x11000000;

// An outlined picture: a frame with a sun and a hill, size pixels across.
void paintImageIcon(QPainter& p, QPointF centre, double size) {
  const QRectF frame(centre - QPointF(size / 2, size / 2) + QPointF(1.5, 1.5), QSizeF(size - 3, size - 3));
  p.setPen(QPen(QColor(0, 0, 0, 0x66), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 2, 2);
  p.drawEllipse(QPointF(frame.left() + frame.width() * 0.33, frame.top() + frame.height() * 0.33), 1.6, 1.6);
  QPolygonF hill{{frame.left(), frame.bottom() - frame.height() * 0.2},
                 {frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.45},
                 {frame.right(), frame.bottom()}};
  p.drawPolyline(hill);
}

}  // namespace

PageImageView::PageImageView(PageImage image, QWidget* parent) : ui::View(parent), image_(std::move(image)) {
  // A new cache revision gives a view without pixels another try, which also covers a load that
  // came back with nothing.
  keep(SketchImageCache::revision().listen([this] {
    if (!pixels_) resolve();
  }));
  resolve();
}

void PageImageView::resolve() {
  const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
  if (auto held = SketchImageCache::cached(image_.id, shown)) {
    pixels_ = std::move(held);
    update();
    return;
  }
  // One load at a time. The coroutine starts at once and runs on after its Task is dropped here.
  if (!loading_) {
    QCoro::Task<> load = loadPixels();
    Q_UNUSED(load);
  }
}

QCoro::Task<> PageImageView::loadPixels() {
  loading_ = true;
  const QPointer<ui::View> alive = guard();
  const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
  QCoro::Task<std::optional<QImage>> load = SketchImageCache::load(image_.id, shown);
  std::optional<QImage> loaded = co_await std::move(load);
  // The view may be destroyed during the wait. The pointer lives in the coroutine's frame, so it
  // can still be read then, and no member may be touched before this check.
  if (!alive) co_return;
  loading_ = false;
  // The revision listener may have filled pixels_ from the cache in the meantime; those stay.
  if (loaded && !pixels_) {
    pixels_ = std::move(loaded);
    update();
  }
}

void PageImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF area(rect());
  if (pixels_) {
    sketch_images::paintCroppedImage(p, *pixels_, image_.crop, area);
    return;
  }
  sketch_images::paintImagePlaceholder(p, area);
}

void sketch_images::paintImagePlaceholder(QPainter& p, const QRectF& area) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // fromRgba keeps the alpha; building a QColor straight from a QRgb would make it opaque.
  p.setBrush(QColor::fromRgba(kPlaceholder));
  p.drawRoundedRect(area, 8, 8);
  paintImageIcon(p, area.center(), 20);
  p.restore();
}

PageImageFrame::PageImageFrame(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PageImageFrame::set(const QRectF& box, bool cropMode, bool hittable) {
  if (box == box_ && cropMode == cropMode_ && hittable == hittable_) return;
  box_ = box;
  cropMode_ = cropMode;
  hittable_ = hittable;
  setAttribute(Qt::WA_TransparentForMouseEvents, !hittable);
  update();
}

void PageImageFrame::paintEvent(QPaintEvent*) {
  if (box_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(cropMode_ ? kFrameCrop : kFrameBlue), 2));
  p.setBrush(Qt::NoBrush);
  const double radius = sketch_images::sketchImageRadius(box_.size());
  p.drawRoundedRect(box_, radius, radius);
}

namespace {

constexpr double kMinSide = 0.03;
// Two insets at this limit still leave a tenth of the picture, which keeps the divisors in the
// crop drag above zero.
constexpr double kMaxInset = 0.45;

bool holds(const PageImage& image, QPointF p) {
  return p.x() >= image.x && p.x() < image.x + image.w && p.y() >= image.y && p.y() < image.y + image.h;
}

}  // namespace

void PageImageEditor::setEditable(bool editable) {
  editable_ = editable;
  if (editable) return;
  // A running edit is put back as it began and not written.
  if (PageImage* image = this->image(id_); image && mode_ != Mode::none) {
    image->x = x0_;
    image->y = y0_;
    image->w = w0_;
    image->h = h0_;
    image->crop = crop0_;
  }
  mode_ = Mode::none;
  before_.reset();
}

PageImage* PageImageEditor::imageAt(QPointF p) {
  for (const bool front : {true, false})
    for (PageImage& image : settings_.images)
      if (image.front == front && holds(image, p)) return &image;
  return nullptr;
}

PageImage* PageImageEditor::image(const QString& id) {
  for (PageImage& image : settings_.images)
    if (image.id == id) return &image;
  return nullptr;
}

bool PageImageEditor::begin(const QString& id, Mode mode, QPointF grab, int corner) {
  PageImage* image = this->image(id);
  if (!editable_ || !image || mode_ != Mode::none || mode == Mode::none || mode == Mode::pinch) return false;
  mode_ = mode;
  id_ = id;
  corner_ = corner;
  grab_ = grab;
  x0_ = image->x, y0_ = image->y, w0_ = image->w, h0_ = image->h;
  crop0_ = image->crop;
  before_ = settings_.toJson();
  return true;
}

double PageImageEditor::keepOn(double x, double length, double extent) {
  // With extent 1, a length of 0.4 limits x to 0..0.6, and a length of 1.5 limits it to -0.5..0.
  return length > extent ? std::clamp(x, extent - length, 0.0) : std::clamp(x, 0.0, extent - length);
}

void PageImageEditor::dragTo(QPointF p) {
  PageImage* image = this->image(id_);
  if (!editable_ || !image || mode_ == Mode::none || mode_ == Mode::pinch) return;
  // Measured from the press point and applied to the starting box, so rounding and clamping don't
  // build up over a drag.
  const double dx = p.x() - grab_.x(), dy = p.y() - grab_.y();
  const double aspect = settings_.aspect();
  const int c = corner_;
  if (mode_ == Mode::move) {
    image->x = keepOn(x0_ + dx, image->w, 1);
    image->y = keepOn(y0_ + dy, image->h, aspect);
  } else if (mode_ == Mode::resize) {
    const double l0 = x0_, t0 = y0_, r0 = x0_ + w0_, b0 = y0_ + h0_;
    // An edge already off the page may stay there but go no further: a left edge that began at
    // -0.1 stops at -0.1, one that began at 0.2 stops at 0.
    const double left = c == 0 || c == 3 ? std::max(std::min(0.0, l0), l0 + dx) : l0;
    const double right = c == 1 || c == 2 ? std::min(std::max(1.0, r0), r0 + dx) : r0;
    const double top = c == 0 || c == 1 ? std::max(std::min(0.0, t0), t0 + dy) : t0;
    const double bottom = c == 2 || c == 3 ? std::min(std::max(aspect, b0), b0 + dy) : b0;
    // Pulling a left corner past the right edge stops at the least width: left 0.7 and right 0.5
    // give x 0.47 and width 0.03.
    image->x = std::min(left, right - kMinSide);
    image->y = std::min(top, bottom - kMinSide);
    image->w = std::max(right - left, kMinSide);
    image->h = std::max(bottom - top, kMinSide);
  } else {  // crop
    const auto [l0, t0, r0, b0] = crop0_;
    // The visible shares of the picture convert page distances to insets. With width 0.4 and
    // insets of 0.1 left and right, vw is 0.8; pulling the right edge in by 0.1 makes the right
    // inset 0.3, and pulling it out stops after 0.05, where that inset reaches 0.
    const double vw = 1 - l0 - r0, vh = 1 - t0 - b0;
    std::array<double, 4> crop = crop0_;
    double x = x0_, y = y0_, w = w0_, h = h0_;
    if (c == 1 || c == 2) {
      const double m = std::clamp(dx, kMinSide - w0_, r0 * w0_ / vw);
      crop[2] = std::clamp(r0 - m / w0_ * vw, 0.0, kMaxInset);
      w = w0_ + m;
    } else {
      const double m = std::clamp(dx, -l0 * w0_ / vw, w0_ - kMinSide);
      crop[0] = std::clamp(l0 + m / w0_ * vw, 0.0, kMaxInset);
      x = x0_ + m;
      w = w0_ - m;
    }
    if (c == 2 || c == 3) {
      const double n = std::clamp(dy, kMinSide - h0_, b0 * h0_ / vh);
      crop[3] = std::clamp(b0 - n / h0_ * vh, 0.0, kMaxInset);
      h = h0_ + n;
    } else {
      const double n = std::clamp(dy, -t0 * h0_ / vh, h0_ - kMinSide);
      crop[1] = std::clamp(t0 + n / h0_ * vh, 0.0, kMaxInset);
      y = y0_ + n;
      h = h0_ - n;
    }
    image->x = x, image->y = y;
    image->w = std::max(w, kMinSide);
    image->h = std::max(h, kMinSide);
    image->crop = crop;
  }
}

bool PageImageEditor::beginPinch(const QString& id, QPointF a, QPointF b) {
  PageImage* image = this->image(id);
  if (!editable_ || !image || (mode_ != Mode::none && mode_ != Mode::move) ||
      (mode_ == Mode::move && id != id_))
    return false;
  // A pinch that grows out of a move keeps the move's snapshot, so both are saved as one edit,
  // while the box below is taken anew from where the move left it.
  if (!before_) before_ = settings_.toJson();
  mode_ = Mode::pinch;
  id_ = id;
  pinchDistance_ = std::max(QLineF(a, b).length(), 1e-9);
  pinchMid_ = (a + b) / 2;
  x0_ = image->x, y0_ = image->y, w0_ = image->w, h0_ = image->h;
  crop0_ = image->crop;
  return true;
}

void PageImageEditor::pinchTo(QPointF a, QPointF b) {
  PageImage* image = this->image(id_);
  if (!editable_ || !image || mode_ != Mode::pinch) return;
  const double aspect = settings_.aspect();
  const QPointF mid = (a + b) / 2;
  const double largest = std::min(1 / w0_, aspect / h0_);
  // Capped by largest so that the clamp's bounds stay in order. With a 0.5 by 0.5 box and aspect
  // 1.4, s runs from 0.06 to 2.
  const double smallest = std::min(kMinSide / std::min(w0_, h0_), largest);
  const double s = std::clamp(QLineF(a, b).length() / pinchDistance_, smallest, largest);
  image->w = w0_ * s;
  image->h = h0_ * s;
  // The point that was under the fingers' middle stays there: x0 0.2, middle 0.4 then 0.5 and s
  // 1.5 give 0.5 - 0.2 * 1.5 = 0.2, before keepOn.
  image->x = keepOn(mid.x() - (pinchMid_.x() - x0_) * s, image->w, 1);
  image->y = keepOn(mid.y() - (pinchMid_.y() - y0_) * s, image->h, aspect);
}

std::optional<PageImageEditor::Saved> PageImageEditor::finish() {
  if (mode_ == Mode::none || !before_) return std::nullopt;
  mode_ = Mode::none;
  Saved saved{*before_, settings_.toJson()};
  before_.reset();
  if (!editable_) return std::nullopt;
  return saved;
}

std::optional<PageImageEditor::Saved> PageImageEditor::togglePin(const QString& id) {
  PageImage* image = this->image(id);
  if (!editable_ || !image || mode_ != Mode::none) return std::nullopt;
  // The snapshot must precede the flip. A running edit blocks the toggle, as its saved pair would
  // otherwise take in the pin change too.
  Saved saved{settings_.toJson(), {}};
  image->front = !image->front;
  saved.after = settings_.toJson();
  return saved;
}
