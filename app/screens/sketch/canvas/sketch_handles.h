#pragma once
// The geometry and the small views shared by selectable page objects
// (images, text boxes): the grab squares of their corner handles, the corner
// under a pointer, where their floating action bar goes, the handle dot, a
// one-pointer drag area and the bar's drag button. Logical pixels of the page
// view.
//
// Corners are numbered 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "ui/pointer_event.h"
#include "ui/view.h"

namespace ui {
class GestureDetector;
}

namespace sketch_handles {

// Height of an object's action bar.
inline constexpr double kBarHeight = 48;

QPointF cornerOf(const QRectF& rect, int corner);
// A 48-pixel square around the corner: 34 outward from the object, 14 in.
QRectF sketchHandleGrab(const QRectF& rect, int corner);
// The corner whose grab square holds the point, the nearest when several do.
std::optional<int> sketchCornerAt(const QRectF& rect, QPointF point);
// The top-left of the object's bar: above it, else below it, else just inside
// its top, and always 4 from the view's edges where the view allows.
QPointF sketchBarOrigin(const QRectF& rect, QSizeF viewSize, double barWidth);
// The same, kept clear of the obstacles (in the view's coordinates): when that place overlaps one, the
// first of above, below, right and left of the object that lies in the view and clear of them all;
// the usual place when none does.
QPointF sketchBarOriginClear(const QRectF& rect, QSizeF viewSize, double barWidth,
                             const QList<QRectF>& obstacles);
// Obstacles given in global coordinates, in the view's own; none without a source.
QList<QRectF> obstaclesIn(const QWidget* view, const std::function<QList<QRectF>()>& global);
// Whether a shown bar lies under any of the obstacles given in global coordinates.
bool barUnderObstacle(const QWidget* bar, const std::function<QList<QRectF>()>& global);

}  // namespace sketch_handles

// The round dot of a corner handle: blue, or orange while cropping, with a
// white border and a soft shadow; 18 pixels across.
class SketchCornerHandle : public ui::View {
 public:
  static constexpr int kDot = 18;

  explicit SketchCornerHandle(bool crop, QWidget* parent = nullptr);
  bool crop() const { return crop_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool crop_;
};

// An area that takes every pointer landing on it and follows one at a time:
// onStart when it goes down, onMove with each move's delta, onEnd once when it
// lifts or is cancelled, or when a second pointer lands (which is not
// followed).
class SketchRawDrag : public ui::View {
 public:
  struct Callbacks {
    std::function<void()> onStart;
    std::function<void(QPointF delta)> onMove;
    std::function<void()> onEnd;
  };

  explicit SketchRawDrag(Callbacks callbacks, QWidget* parent = nullptr);
  bool tracking() const { return tracked_.has_value(); }

 private:
  void onPointer(const ui::PointerEvent& event);
  void end();

  Callbacks callbacks_;
  std::optional<int> tracked_;
};

// The 44-pixel drag button of an action bar: its icon glyph at 21 pixels in
// the given colour, all of it a raw drag area, announced by its label.
class SketchBarDragButton : public SketchRawDrag {
 public:
  static constexpr int kSize = 44;

  SketchBarDragButton(QString icon, const QString& label, QColor color, Callbacks callbacks,
                      QWidget* parent = nullptr);
  // The selection bar lays its items out by their hints.
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QColor color_;
};

namespace sketch_handles {

// A view on the corner's grab square, in parent's coordinates, showing the
// handle dot centred on the corner point. With drag callbacks the whole
// square is a raw drag area; without, it lets pointers through to what lies
// beneath (the images overlay finds corners itself).
ui::View* sketchHandleAt(QWidget* parent, const QRectF& rect, int corner, bool crop = false,
                         std::optional<SketchRawDrag::Callbacks> drag = std::nullopt);

}  // namespace sketch_handles
