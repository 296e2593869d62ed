/*
 * Carries the state of a FloatingDockModel over to a widget: where it sits, whether the puck or
 * the content shows, and which drags it takes. A puck press or a drag changes the model first,
 * syncContent() then fits the children to the new shape, and place() turns the result into
 * geometry and visibility. Steps that need a laid-out size run again through ui::afterNextFrame,
 * and syncDetector() follows once the shape has settled.
 */
#include "screens/sketch/chrome/floating_dock.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include "ui/after_frame.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/pressable.h"
#include "ui/theme.h"

namespace {

// The collapsed dock: one button showing the face.
class DockPuck : public ui::Pressable {
 public:
  DockPuck(FloatingDock::Face face, QWidget* parent) : ui::Pressable(parent), face_(std::move(face)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Show the dock"));
    setAccessibleName(QStringLiteral("Show the dock"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty Face draws nothing; calling an empty std::function would throw.
    if (face_) face_(p, QRectF(rect()));
  }

 private:
  FloatingDock::Face face_;
};

}  // namespace

FloatingDock::FloatingDock(FloatingDockInputs inputs, QWidget* content, Orient orient, Face face,
                           QWidget* parent)
    : ui::View(parent),
      model_(std::move(inputs)),
      content_(content),
      orient_(std::move(orient)),
      face_(std::move(face)) {
  // setParent() hides a visible widget; syncContent() below shows it again if the dock starts
  // expanded.
  content_->setParent(this);
  model_.measure = [this]() -> std::optional<QSizeF> {
    if (model_.compact()) return QSizeF(FloatingDockModel::kPuck, FloatingDockModel::kPuck);
    return QSizeF(content_->sizeHint());
  };
  puck_ = new DockPuck(face_, this);
  puck_->onPressed = [this] {
    // compact() also holds for the model's puck state alone, so the puck can show while the dock
    // is not collapsed; a press then does nothing.
    if (!model_.collapsed()) return;
    model_.expand();
    syncContent();
    place();
    ui::afterNextFrame(this, [this] {
      model_.reorientAfterFrame();
      syncContent();
      place();
      syncDetector();
    });
  };
  glideSub_ = glide_.listen([this] {
    model_.setGlide(glide_.value());
    place();
  });
  // The content must be oriented before place() reads its sizeHint().
  syncContent();
  syncDetector();
  place();
  ui::afterNextFrame(this, [this] {
    model_.afterFrame();
    place();
  });
}

FloatingDock::~FloatingDock() { glideSub_.cancel(); }

void FloatingDock::setInputs(FloatingDockInputs inputs) {
  model_.setInputs(std::move(inputs));
  if (model_.glideStarted()) {
    // Controller and model both go back to 0, so the place() below already adds the glide's
    // starting offset and the dock does not jump ahead to its new spot.
    glide_.setValue(0);
    model_.setGlide(0);
    glide_.forward();
  }
  place();
}

FloatingDock::DragKind FloatingDock::wantedDrag() const {
  if (model_.collapsed()) return DragKind::Any;
  return model_.vertical() ? DragKind::Sideways : DragKind::Across;
}

// The recognizer follows the shape; it is replaced only between drags.
void FloatingDock::syncDetector() {
  const DragKind kind = wantedDrag();
  if (detector_ && kind == detectorKind_) return;
  // onEnd and onCancel call this again a frame later, so the detector is not deleted inside its
  // own recognizer's callback.
  if (model_.dragging()) return;
  delete detector_;
  detectorKind_ = kind;
  detector_ = new ui::GestureDetector(this);
  const ui::DragAxis axis = kind == DragKind::Any      ? ui::DragAxis::Pan
                            : kind == DragKind::Across ? ui::DragAxis::Vertical
                                                       : ui::DragAxis::Horizontal;
  auto* drag = detector_->add(std::make_unique<ui::DragGestureRecognizer>(axis));
  drag->startBehavior = ui::DragStartBehavior::Down;
  drag->onStart = [this](const ui::DragStartDetails& d) {
    const QPointF at = inParent(d.globalPosition);
    glide_.stop();
    model_.dragStart(at, at);
    syncContent();
    place();
  };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    model_.drag(inParent(d.globalPosition));
    place();
  };
  drag->onEnd = [this](const ui::DragEndDetails& d) {
    model_.dragEnd(d.velocity);
    syncContent();
    place();
    ui::afterNextFrame(this, [this] {
      model_.dragEndAfterFrame();
      syncContent();
      place();
      syncDetector();
    });
  };
  // A press that never became a drag cancels too: only a drag under way ends.
  drag->onCancel = [this] {
    if (!model_.dragging()) return;
    // Zero velocity, so a cancelled drag cannot count as a fling.
    model_.dragEnd({});
    syncContent();
    place();
    ui::afterNextFrame(this, [this] { syncDetector(); });
  };
}

QPointF FloatingDock::inParent(QPointF global) const {
  return parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
}

void FloatingDock::syncContent() {
  const bool compact = model_.compact();
  puck_->setVisible(compact);
  content_->setVisible(!compact);
  if (compact) return;
  const bool v = model_.vertical(), l = model_.leftEdge();
  // The defaults already equal a row that is not at the left edge, so oriented_ forces the first
  // orient_ call. While compact, the return above leaves the last layout in place until the dock
  // expands.
  if (!oriented_ || v != builtVertical_ || l != builtLeft_) {
    builtVertical_ = v;
    builtLeft_ = l;
    oriented_ = true;
    if (orient_) orient_(v, l);
  }
}

void FloatingDock::place() {
  const QPointF at = model_.place() + model_.slideOffset();
  QSizeF size = model_.compact() ? QSizeF(FloatingDockModel::kPuck, FloatingDockModel::kPuck)
                                 : QSizeF(content_->sizeHint());
  // toAlignedRect() rounds outwards: a puck at x 10.4 covers 10 to 55 and is 45 wide there.
  setGeometry(QRectF(at, size).toAlignedRect());
  setVisible(!model_.transparent() && !offStage_);
  raise();
  layoutChildren();
  update();
}

// The content asks for a new size (a panel opened or closed).
bool FloatingDock::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      boxChanged_.notify();
      break;
    default:
      break;
  }
  // Placed at once from the new hint, then again once the model has measured it. A puck has a
  // fixed size and ignores the request.
  if (event->type() == QEvent::LayoutRequest && !model_.compact()) {
    place();
    ui::afterNextFrame(this, [this] {
      model_.afterFrame();
      place();
    });
  }
  return ui::View::event(event);
}

void FloatingDock::setOffStage(bool offStage) {
  if (offStage == offStage_) return;
  offStage_ = offStage;
  place();
}

void FloatingDock::layoutChildren() {
  puck_->setGeometry(rect());
  // Hidden content keeps its last geometry and is not squeezed into 44 x 44.
  if (!model_.compact()) content_->setGeometry(rect());
}

void FloatingDock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const double radius = model_.compact() ? 22 : 18;
  // Half the 0.8 pen, so the outline stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
  QColor fill = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
  fill.setAlphaF(0.98);
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.10), 0.8));
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
}
