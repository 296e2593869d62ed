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
#include "sketch_model/sketch_model.h"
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
// What stands in an image's place until its pixels are there: a faint rounded box with an outlined picture.
void paintImagePlaceholder(QPainter& canvas, const QRectF& target);

}  // namespace sketch_images

// The edits of one page's pinned images, in page-width units: what the images
// overlay runs while a finger moves an image, pulls a corner (resize or crop)
// or pinches, changing the records in place; the page settings are written
// once, when the edit ends. Nothing is ever changed in a view-only document.
class PageImageEditor {
 public:
  enum class Mode { none, move, resize, crop, pinch };

  using Saved = PageSettingsEdit;

  PageImageEditor(PageSettings& settings, bool editable) : settings_(settings), editable_(editable) {}

  bool editable() const { return editable_; }
  // Turning editing off abandons a running edit without writing it.
  void setEditable(bool editable);

  // The image whose box holds p: those in front of the ink first, then those
  // behind, each in list order; left and top edges inside, right and bottom out.
  PageImage* imageAt(QPointF p);
  PageImage* image(const QString& id);
  Mode mode() const { return mode_; }

  // Starts moving, resizing or cropping the image from the press point grab;
  // false (and nothing starts) when the document is view-only, the image is
  // not on the page or another edit runs.
  bool begin(const QString& id, Mode mode, QPointF grab, int corner = 0);
  void dragTo(QPointF p);
  // Turns the running move (or none) into a pinch of the image by two
  // fingers at a and b.
  bool beginPinch(const QString& id, QPointF a, QPointF b);
  void pinchTo(QPointF a, QPointF b);
  // Ends the running edit: what to write, or none when no edit ran.
  std::optional<Saved> finish();
  // Front and behind swapped at once; none when view-only or not on the page.
  std::optional<Saved> togglePin(const QString& id);

  // x kept so that the span [x, x + length] stays on [0, extent], or covers
  // it when it is longer.
  static double keepOn(double x, double length, double extent);

 private:
  PageSettings& settings_;
  bool editable_;
  Mode mode_ = Mode::none;
  QString id_;
  int corner_ = 0;
  QPointF grab_;
  double x0_ = 0, y0_ = 0, w0_ = 0, h0_ = 0;
  std::array<double, 4> crop0_{};
  std::optional<QString> before_;
  double pinchDistance_ = 1;
  QPointF pinchMid_;
};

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
