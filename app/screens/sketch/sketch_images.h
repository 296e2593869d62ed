#pragma once
// Decoded page and note images by media id, shared by every view that shows
// them. Images are decoded at the size they are shown (never above their own),
// held least recently used first within a budget of bytes, and an image whose
// bytes are missing or do not decode is not read again until a back-off has
// passed.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "screens/sketch/sketch_model.h"
#include "ui/view.h"

class SketchImageCache {
 public:
  // Decoded pixels held at most.
  static constexpr qint64 kDefaultBudgetBytes = 192LL * 1024 * 1024;
  // Sizes are rounded up to steps of this many pixels on their longer side,
  // so that small zoom changes reuse one decode.
  static constexpr int kSizeStep = 256;
  // Waits after a failed load before the next read: doubled after each
  // failure, up to the last.
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLastRetryMs = 120'000;

  // The image, at least big enough for `shown` device pixels (its own size
  // when shown is empty or larger); none when its bytes are missing, do not
  // decode, or failed a moment ago. Concurrent loads of one image share one
  // read and decode.
  static QCoro::Task<std::optional<QImage>> load(QString mediaId, QSize shown = {});
  // The held image when it is big enough for `shown`; never starts a load.
  static std::optional<QImage> cached(const QString& mediaId, QSize shown = {});
  // Told after every newly decoded image.
  static Notifier& revision();

  static qint64 bytesHeld();
  static qint64 budgetBytes;
  // The bytes of a media id: the local media store's file (replaceable in tests).
  static std::function<QCoro::Task<std::optional<QByteArray>>(QString)> read;
  static void reset();
};

namespace sketch_images {

// The corner radius of an image shown at that size.
double sketchImageRadius(QSizeF size);
// The part of an image of that pixel size that its crop insets keep; empty
// when the insets meet.
QRectF croppedSource(QSize imageSize, const std::array<double, 4>& crop);
// Draws the kept part of the image scaled into the whole target (aspect not
// kept), clipped to the target rounded by sketchImageRadius.
void paintCroppedImage(QPainter& canvas, const QImage& image, const std::array<double, 4>& crop,
                       const QRectF& target);

}  // namespace sketch_images

// One pinned image filling its view: a placeholder until the image is decoded
// (from the cache at once when it is there), then the cropped image with
// rounded corners. It never goes back to the placeholder.
class PageImageView : public ui::View {
 public:
  explicit PageImageView(PageImage image, QWidget* parent = nullptr);

  // The record may change in place (a crop); repaint after it does.
  PageImage& image() { return image_; }
  bool hasPixels() const { return pixels_.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void resolve();
  QCoro::Task<> loadPixels();

  PageImage image_;
  std::optional<QImage> pixels_;
  bool loading_ = false;
};

// The frame of the selected image along its box: blue, orange in crop mode.
// Hittable, it takes every pointer over it; otherwise it lets them through.
class PageImageFrame : public ui::View {
 public:
  explicit PageImageFrame(QWidget* parent = nullptr);

  void set(const QRectF& box, bool cropMode, bool hittable);
  const QRectF& box() const { return box_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF box_;
  bool cropMode_ = false;
  bool hittable_ = false;
};
