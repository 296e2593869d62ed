#pragma once
// Pinned images on a page: their drawing with crops and rounded corners, the
// edits that move, resize, crop and pin them, and the views that show one
// image and the selected image's frame.
#include <QCoro/QCoroTask>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <array>
#include <optional>

#include "sketch_model/sketch_model.h"
#include "ui/view.h"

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
