#pragma once
// The draggable container of the sketchpad's tool dock and text dock. It sits
// in its parent (the screen) at the place its model gives, shows its content
// laid out for the current orientation, or a 44 x 44 puck with the
// face while collapsed; a click on the puck expands it. A collapsed dock drags
// in any direction, an expanded row only across (up and down), an expanded
// column only sideways, so drags along a dock stay with its content.
#include <QtCore/QPointer>
#include <functional>

#include "base/observable.h"
#include "screens/sketch/chrome/floating_dock_model.h"
#include "ui/animation.h"
#include "ui/view.h"

namespace ui {
class GestureDetector;
class Pressable;
}  // namespace ui

class FloatingDock : public ui::View {
 public:
  // Lays the content out as a column (vertical, at the left or right edge) or a row.
  using Orient = std::function<void(bool vertical, bool leftEdge)>;
  using Face = std::function<void(QPainter& p, const QRectF& box)>;
  // The dock owns the content.
  FloatingDock(FloatingDockInputs inputs, QWidget* content, Orient orient, Face face, QWidget* parent);
  ~FloatingDock() override;

  // A new build of the screen; the dock glides to the new place when it moved.
  void setInputs(FloatingDockInputs inputs);
  // Lays the dock out at its place, or asks for it.
  void place();
  // Kept alive but not shown and taking no input, while a panel of the screen is open.
  void setOffStage(bool offStage);

  FloatingDockModel& model() { return model_; }
  QWidget* content() const { return content_; }
  ui::Pressable* puckButton() const { return puck_; }
  QRectF box() const { return QRectF(geometry()); }
  // Told when the dock moves, changes size, shows or hides.
  Notifier& boxChanged() { return boxChanged_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  enum class DragKind { None, Any, Across, Sideways };
  DragKind wantedDrag() const;
  void syncDetector();
  void syncContent();
  QPointF inParent(QPointF global) const;

  FloatingDockModel model_;
  QWidget* content_;
  Orient orient_;
  Face face_;
  ui::Pressable* puck_ = nullptr;
  bool builtVertical_ = false;
  bool builtLeft_ = false;
  bool oriented_ = false;
  bool offStage_ = false;
  ui::GestureDetector* detector_ = nullptr;
  DragKind detectorKind_ = DragKind::None;
  ui::AnimationController glide_{FloatingDockModel::kGlideMs};
  Subscription glideSub_;
  Notifier boxChanged_;
};
