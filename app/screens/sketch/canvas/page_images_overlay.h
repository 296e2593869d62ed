#pragma once
// The layer over one sketch page, above its ink, that selects, moves,
// resizes, pinch-scales and crops the page's pinned images, pins one in
// front of or behind the ink, unpins it or asks for its preview. It watches
// every pointer over the page without taking it from the ink beneath; while
// it works it raises the tool controller's claim flag so that the viewport
// neither pans nor zooms. With an image selected and drawing off it takes
// every pointer over the page.
//
// Geometry is in page-width units; the overlay's own coordinates are the
// page's logical pixels, W across.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "screens/sketch/canvas/sketch_images.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

class EscapeLayer;
class SelectionBarPortal;
class SketchBarHost;

class PageImagesOverlay : public ui::View {
 public:
  static constexpr int kToolbarWidth = 193;  // four buttons and a divider
  static constexpr qint64 kHoldMs = 500;
  static constexpr qint64 kTapMs = 350;
  static constexpr double kHoldSlop = 18;
  static constexpr double kDragSlop = 3;

  struct Inputs {
    QString docId;
    int pageIndex = 0;
    // Edited in place; must outlive the overlay.
    PageSettings* settings = nullptr;
    double pageWidth = 0;
    SketchToolController* tools = nullptr;
    std::function<void()> onChanged;  // after every save
    std::function<void(const QString& before, const QString& after)> onEdit;
    bool editable = true;  // the document is not view-only
    bool drawingEnabled = true;
    std::function<void()> onImagesMoved;  // after every live step
    std::function<void(const PageImage&)> onPreview;
    std::function<void(const PageImage&)> onUnpin;
    // Where the bar must not stand (the docks), in global coordinates.
    std::function<QList<QRectF>()> barObstacles;
  };

  explicit PageImagesOverlay(Inputs inputs, QWidget* parent = nullptr);
  ~PageImagesOverlay() override;

  // What the page canvas changes when it rebuilds.
  void setPageWidth(double pageWidth);
  void setEditable(bool editable);
  void setDrawingEnabled(bool drawingEnabled);

  // The box of an image in pixels of a page W wide.
  static QRectF boxPx(const PageImage& image, double pageWidth);

  const std::optional<QString>& selectedId() const { return selectedId_; }
  // Unpins the selected image, as the bar's button does; nothing without a selection.
  void unpin();
  // A dock now stands over the selected image's bar: it moves to a side with room.
  void keepBarClear();
  // The selected image, when it is still on the page.
  PageImage* selected();
  bool cropMode() const { return cropMode_; }
  bool claimed() const { return claimed_; }
  bool absorbs();
  const std::optional<QRectF>& toolbarRect() const { return toolbarRect_; }
  // The edit that runs, none between edits.
  PageImageEditor::Mode running() const { return editor_.mode(); }

 protected:
  void layoutChildren() override;

 private:
  enum class Pending { none, move, resize, crop };

  void onRoute(const ui::PointerEvent& e);
  bool takesDown(const ui::PointerEvent& e) const;

  void pointerDown(const ui::PointerEvent& e, QPointF p);
  void pointerMove(const ui::PointerEvent& e, QPointF p);
  void pointerRelease(const ui::PointerEvent& e);

  // The overlay's own tap and long press, which never take the pointer.
  void gestureDown(const ui::PointerEvent& e, QPointF p);
  void gestureMove(const ui::PointerEvent& e, QPointF p);
  void gestureEnd(const ui::PointerEvent& e, QPointF p);
  void tapUp(QPointF p);
  void longPressStart();

  void armHold(int pointer, QPointF p);
  void cancelHold();
  void holdFired();
  PageImage* imageAt(QPointF p);
  void enterEdit(const PageImage& image, int pointer, QPointF p);
  void beginDrag();
  void dragTo(QPointF p);
  void beginPinch();
  void pinchTo();
  void finishEdit();
  // Writes the change from `before` to what the overlay shows; a changed one is an undo step.
  void save(const QString& before);
  void claim();
  void unclaim();
  bool ignored(int pointer) const;
  void deselect();

  void togglePin();
  void toggleCrop();
  void rebuild();

  QPointF* editPointer(int pointer);
  std::optional<QRectF> selectedBox();

  Inputs in_;
  PageImageEditor editor_;
  std::optional<QString> selectedId_;
  bool cropMode_ = false;
  Pending pending_ = Pending::none;
  int pendingCorner_ = 0;
  QPointF pendingGrab_;
  std::map<int, QPointF> pointers_;
  std::vector<std::pair<int, QPointF>> editPointers_;  // in the order they came down
  bool claimed_ = false;
  Timer holdTimer_;
  std::optional<int> holdPointer_;
  QPointF holdAt_;
  std::optional<int> tapPointer_;
  QPointF tapAt_;
  qint64 tapTime_ = 0;
  std::optional<QRectF> toolbarRect_;

  // The tap and long-press detector: one pointer followed at a time.
  std::optional<int> gesturePointer_;
  QPointF gestureAt_;
  double gestureSlop_ = 0;
  bool longPressFired_ = false;
  Timer longPressTimer_;

  SelectionBarPortal* portal_ = nullptr;
  ui::View* content_ = nullptr;
  PageImageFrame* frame_ = nullptr;
  std::vector<QPointer<QWidget>> handles_;
  QPointer<SketchBarHost> toolbar_;
  EscapeLayer* selectionLayer_ = nullptr;
  EscapeLayer* cropLayer_ = nullptr;
  Subscription route_;
};
