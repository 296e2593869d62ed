// What lies behind a region of a widget: the ancestors' own painting and the
// siblings stacked below it, without the widget itself or anything above it.
// Glass panes blur and tint this capture.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>

#include "ui/blur.h"
#include "ui/color_matrix.h"

class QWidget;

namespace ui::backdrop {

// How far beyond its rect a filter of `sigma` (logical pixels) reads what lies behind.
int reachOf(double sigma);

// Renders what lies behind `rect` (in `widget`'s coordinates) up to `root` (an
// ancestor; the window when none), at the device pixel ratio of the window.
QImage captureBehind(const QWidget* widget, const QRect& rect, const QWidget* root = nullptr);

// `keep` (device pixels) of a capture, blurred by `sigma` (device pixels) with
// the capture around it, then mapped by `matrix`. The matrix runs on the blur's
// shrunk copy where there is one.
QImage filterCapture(const QImage& capture, const QRect& keep, double sigma, const ColorMatrix& matrix);

// The capture of `rect` blurred by `sigma` (logical pixels) and then mapped by
// `matrix`: the backdrop filter of a glass pane. The capture reaches 3 sigma
// beyond the rect so that the edges blur what is really there.
QImage filteredBehind(const QWidget* widget, const QRect& rect, double sigma, const ColorMatrix& matrix,
                      const QWidget* root = nullptr);

// The filtered backdrop of one place, kept between paints: each use captures
// what lies behind again and filters only when that capture, the filter or
// the shape differs from the last use, so a pane over an unchanged backdrop
// repaints without blurring. The result is cut to `shape` (in the rect's
// coordinates; empty keeps the whole rect) so that it draws without a clip.
// Drawn into the capture of another pane, it shows its last result without
// capturing again.
class FilteredBackdrop {
 public:
  const QImage& filtered(const QWidget* widget, const QRect& rect, double sigma, const ColorMatrix& matrix,
                         const QPainterPath& shape = {}, const QWidget* root = nullptr);
  // The last result, without capturing all around it again, while what lies behind `part` (in the
  // rect's coordinates) is as it was when it was filtered; null when that changed, or the rect, the
  // filter or the shape did.
  const QImage* keptOver(const QWidget* widget, const QRect& rect, const QRect& part, double sigma,
                         const ColorMatrix& matrix, const QPainterPath& shape = {},
                         const QWidget* root = nullptr) const;
  // How many times the capture was filtered.
  int filterRuns() const { return runs_; }
  void clear();

 private:
  QImage capture_;
  QImage result_;
  QRect rect_;
  double sigma_ = -1;
  ColorMatrix matrix_;
  QPainterPath shape_;
  int runs_ = 0;
};

}  // namespace ui::backdrop
