#pragma once
// Where a floating dock of the sketchpad sits and how it is shaped, without
// widgets: placed in an area of the screen, dragged as a 44 x 44 puck, docked
// against the nearest edge on release (a column at a side edge, a row at the
// top or bottom), collapsed into a corner when dropped there or flung at an
// edge, collapsed in place when dropped in the open; clear of the page island,
// pinned to the top while the chrome hides, and gliding to a new place when the
// area changes. Nothing of it is stored.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <functional>
#include <optional>

struct FloatingDockInputs {
  QSizeF size;                                        // the screen; the area when none is given
  std::optional<QRectF> area;                         // where the dock may sit
  QPointF anchor;                                     // reference of the default position
  std::function<std::optional<QRectF>()> islandRect;  // the page island to keep clear of
  bool startCollapsed = false;
  bool chromeHidden = false;
};

class FloatingDockModel {
 public:
  static constexpr double kPuck = 44;
  static constexpr double kInset = 6;
  static constexpr double kNearEdge = 48;
  static constexpr double kOpenDrop = 72;
  static constexpr double kSideColumn = 64;
  static constexpr double kFlingSpeed = 1000;
  static constexpr qint64 kGlideMs = 220;
  static inline const QSizeF kUnmeasured{48, 40};
  static inline const QSizeF kUnmeasuredDocking{320, 44};

  explicit FloatingDockModel(FloatingDockInputs inputs);

  // Geometry.
  QRectF area() const;
  QPointF clamped(QPointF p, QSizeF s) const;
  QSizeF shownSize() const;
  QPointF defaultPos() const;
  QPointF avoiding(QPointF p, QSizeF s) const;
  struct Gaps {
    double left, right, top, bottom;
  };
  Gaps marginGaps(QPointF p, QSizeF s) const;
  // The top-left of this build, without the glide; stored as the last place.
  QPointF place();
  // The glide's offset at a glide value 0..1 (ease-out cubic); zero at rest.
  QPointF slideOffset() const;

  // The laid-out size of the box, or none before its first layout; the dock asks it after a frame.
  std::function<std::optional<QSizeF>()> measure;
  QSizeF measured() const;
  // After a frame: the box's size is known. Places an unplaced expanded dock.
  void afterFrame();

  void expand();
  // The box measured again after the frame of a change of orientation.
  void reorient();
  void reorientAfterFrame();
  void dragStart(QPointF global, std::optional<QPointF> pointerInBox = std::nullopt);
  void drag(QPointF global);
  void dragEnd(QPointF velocity);
  void dragEndAfterFrame();
  // The view is built again with new inputs.
  void setInputs(FloatingDockInputs inputs);
  // Moves the glide: 0 starts it, 1 ends it.
  void setGlide(double value) { glide_ = value; }
  double glide() const { return glide_; }

  bool collapsed() const { return collapsed_; }
  bool puck() const { return puck_; }
  bool compact() const { return collapsed_ || puck_; }
  bool vertical() const { return vertical_; }
  bool leftEdge() const { return leftEdge_; }
  bool dragging() const { return dragging_; }
  bool hugTop() const { return hugTop_; }
  bool hidden() const { return hidden_; }
  // Transparent until measured and placed, and for one frame after a change of orientation.
  bool transparent() const;
  std::optional<QPointF> pos() const { return pos_; }
  std::optional<QPointF> lastPlace() const { return lastPlace_; }
  QSizeF size() const { return size_; }
  // A glide started by the last change of inputs.
  bool glideStarted() const { return glideStarted_; }

 private:
  QPointF dockedTopLeft(QSizeF s, bool vertical, bool left, bool top, QPointF centre) const;

  FloatingDockInputs in_;
  std::optional<QPointF> pos_;
  bool collapsed_;
  bool puck_ = false;
  bool hugTop_ = false;
  std::optional<QPointF> lastPlace_;
  QPointF slideFrom_;
  double glide_ = 1;
  bool vertical_ = false;
  bool leftEdge_ = false;
  bool dragging_ = false;
  std::optional<QPointF> pointer_;
  QSizeF size_;
  std::optional<QPointF> lastGlobal_;
  bool hidden_ = false;
  bool glideStarted_ = false;
  // What the drop decided, for the frame after it.
  bool dockVertical_ = false, dockLeft_ = false, dockTop_ = false;
  QPointF dockCentre_;
};
