/*
 * Draws a pane's window controls a second time above its popups, so they stay visible and
 * pressable while a popup covers the screen. Each PaneWindowControl registers with the
 * PaneRouteObserver found through its scope, and the observer also follows the navigator's routes.
 * Changes are gathered into one notification after the frame, on which PaneControlsLayer makes,
 * keeps or drops a FloatedCopy per floating control. The layer also publishes how far down those
 * controls reach, so popups can keep clear of them.
 */
#include "screens/panes/pane_controls.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <algorithm>

#include "ui/frame_scheduler.h"
#include "ui/pressable.h"
#include "ui/scope.h"

namespace {

// Gives null without a context or outside a PaneControls scope, and callers treat that as having
// no controls.
std::shared_ptr<PaneRouteObserver> observerOf(const QWidget* context) {
  const auto* scope = context ? ui::Scope<PaneControls>::maybeOf(context) : nullptr;
  return scope ? scope->value().observer : nullptr;
}

// A control drawn again above the pane's popups. It paints the control's own
// pixels (lightened when asked) inside its grown hit area and presses the
// control when tapped.
class FloatedCopy : public ui::Pressable {
 public:
  FloatedCopy(PaneWindowControl* source, QWidget* parent) : Pressable(parent), source_(source) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The copy must not take the keyboard focus away from the popup it floats over.
    setFocusPolicy(Qt::NoFocus);
    control_ = source->control();
    if (control_) control_->installEventFilter(this);
    onPressed = [this] {
      auto* pressable = dynamic_cast<ui::Pressable*>(control_.data());
      // A press runs the control's own handler, looked up at that moment, so a handler replaced
      // later or a control since disabled is respected. A control that is not a Pressable gets
      // nothing.
      if (pressable && pressable->isEnabled() && pressable->onPressed) pressable->onPressed();
    };
  }
  ~FloatedCopy() override {
    if (control_) control_->removeEventFilter(this);
  }

  PaneWindowControl* source() const { return source_; }

  void place(QWidget* layer) {
    if (!control_) return;
    const QRect at(control_->mapTo(layer, QPoint(0, 0)), control_->size());
    // The copy is larger than the control by its hit slop. A control of 36 by 36 at (300, 8) with
    // a slop of 4 on each side gives a copy of 44 by 44 at (296, 4).
    setGeometry(at.marginsAdded(source_->hitSlop()));
    setToolTip(control_->toolTip());
    update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Rendering the control below sends it a paint event that this filter sees too. Without the
    // flag each paint of the copy would ask for another.
    if (watched == control_ && !rendering_) {
      switch (event->type()) {
        case QEvent::Paint:
          update();
          break;
        case QEvent::Move:
        case QEvent::Resize:
          if (parentWidget()) place(parentWidget());
          break;
        default:
          break;
      }
    }
    return Pressable::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    if (!control_ || control_->size().isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels, so the copy is as sharp as the control on a scaled screen: 36 by 36
    // at a ratio of 2 gives 72 by 72.
    QImage image(control_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    rendering_ = true;
    // DrawChildren without the window background leaves the pixels around the control's own
    // drawing transparent.
    control_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    rendering_ = false;
    if (source_->lightOnShade()) split_shell::lighteningFilter().apply(image);
    QPainter painter(this);
    const QMargins slop = source_->hitSlop();
    // Shifted by the slop that place added, so the pixels fall exactly over the original control.
    painter.drawImage(QPoint(slop.left(), slop.top()), image);
  }

 private:
  PaneWindowControl* source_;
  QPointer<QWidget> control_;
  bool rendering_ = false;
};

}  // namespace

// ---- the route observer ----

PaneRouteObserver::~PaneRouteObserver() { *alive_ = false; }

// Walks from the top route down to the first page. A page with a clear popup and a shaded one
// above it gives true; a page on top gives false, whatever lies below it.
bool PaneRouteObserver::popupShades() const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    const ui::Route* route = *it;
    if (route->isPageRoute()) return false;
    // A popup route is modal; a barrier that shows counts.
    if (route->barrierColor().alpha() > 0) return true;
  }
  return false;
}

// Finds the topmost page, but only if something lies over it. Page and popup give the page; page,
// popup and a second page give null, as the second page is itself on top.
ui::Route* PaneRouteObserver::screenUnderPopup() const {
  bool passed = false;
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if ((*it)->isPageRoute()) return passed ? *it : nullptr;
    passed = true;
  }
  return nullptr;
}

// With shaded, controls float only under a popup whose barrier shows, which is what the layer
// draws. Without it a popup with a clear barrier counts as well, which is what
// floatedPaneControlRects reports.
std::vector<PaneWindowControl*> PaneRouteObserver::floatingControls(bool shaded) const {
  std::vector<PaneWindowControl*> out;
  if (shaded && !popupShades()) return out;
  ui::Route* under = screenUnderPopup();
  if (!under) return out;
  for (PaneWindowControl* control : controls_)
    if (control->laidOut() && control->route() == under) out.push_back(control);
  return out;
}

void PaneRouteObserver::dispose() { disposed_ = true; }

void PaneRouteObserver::_addControl(PaneWindowControl* control) {
  // A control registers again each time it is shown or gets a new parent, so the same pointer
  // comes here repeatedly. One entry per control means one copy per control.
  if (std::find(controls_.begin(), controls_.end(), control) != controls_.end()) return;
  controls_.push_back(control);
  _changed();
}

void PaneRouteObserver::_removeControl(PaneWindowControl* control) {
  if (std::erase(controls_, control) > 0) _changed();
}

void PaneRouteObserver::_changed() {
  // Changes within a frame share one notification: a push that also hides two controls notifies
  // once.
  if (disposed_ || scheduled_) return;
  scheduled_ = true;
  // The callback can outlive the observer, whose destructor sets the flag to false; it is checked
  // before any member is touched.
  std::weak_ptr<bool> alive = alive_;
  ui::FrameScheduler::addPostFrameCallback([this, alive](qint64) {
    const auto live = alive.lock();
    if (!live || !*live) return;
    // Cleared before notify, so a change made by a listener queues a notification of its own.
    scheduled_ = false;
    if (disposed_) return;
    ++notifications_;
    notifier_.notify();
  });
  ui::FrameScheduler::scheduleFrame();
}

void PaneRouteObserver::didPush(ui::Route& route, ui::Route*) {
  // Routes that are no longer active are dropped first, so the walks from the top do not meet
  // them.
  std::erase_if(routes_, [](ui::Route* r) { return !r->isActive(); });
  routes_.push_back(&route);
  _changed();
}

void PaneRouteObserver::didPop(ui::Route& route, ui::Route*) {
  std::erase(routes_, &route);
  _changed();
}

void PaneRouteObserver::didRemove(ui::Route& route, ui::Route*) {
  std::erase(routes_, &route);
  _changed();
}

void PaneRouteObserver::didReplace(ui::Route& route, ui::Route* old) {
  // The new route takes the old one's place, as the order decides what lies under a popup. If the
  // old one is not listed, the new one goes on top.
  const auto at = old ? std::find(routes_.begin(), routes_.end(), old) : routes_.end();
  if (at != routes_.end()) {
    *at = &route;
  } else {
    routes_.push_back(&route);
  }
  _changed();
}

void PaneRouteObserver::didDiscard(ui::Route& route) {
  // A route never leaves without one of the calls above; this only keeps the list from dangling.
  if (std::erase(routes_, &route) > 0) _changed();
}

// ---- a window control ----

PaneWindowControl::PaneWindowControl(QWidget* control, QMargins hitSlop, bool lightOnShade)
    : QObject(control), control_(control), hitSlop_(hitSlop), lightOnShade_(lightOnShade) {
  setObjectName(QStringLiteral("PaneWindowControl"));
  // The filter is how parent changes, shows and hides of the control reach this object.
  control->installEventFilter(this);
  resolve();
}

// The observer lists plain pointers, so this one has to be taken out before the object goes.
PaneWindowControl::~PaneWindowControl() { unregister(); }

PaneWindowControl* PaneWindowControl::of(const QWidget* control) {
  if (!control) return nullptr;
  // Found among the control's direct children, since the constructor makes the control its parent.
  for (QObject* child : control->children())
    if (auto* found = dynamic_cast<PaneWindowControl*>(child)) return found;
  return nullptr;
}

ui::Route* PaneWindowControl::route() const { return control_ ? ui::Navigator::routeOf(control_) : nullptr; }

bool PaneWindowControl::laidOut() const {
  return control_ && control_->isVisible() && !control_->size().isEmpty();
}

void PaneWindowControl::setHitSlop(QMargins hitSlop) {
  if (hitSlop == hitSlop_) return;
  hitSlop_ = hitSlop;
  configChanged();
}

void PaneWindowControl::setLightOnShade(bool light) {
  if (light == lightOnShade_) return;
  lightOnShade_ = light;
  configChanged();
}

void PaneWindowControl::configChanged() {
  // Only a floated copy has to be drawn again.
  const std::shared_ptr<PaneRouteObserver> observer = observer_.lock();
  // The null test matters: with no route and no popup both sides would be null and compare equal.
  if (observer && route() && route() == observer->screenUnderPopup()) observer->_changed();
}

void PaneWindowControl::resolve() {
  const std::shared_ptr<PaneRouteObserver> found = observerOf(control_);
  const std::shared_ptr<PaneRouteObserver> current = observer_.lock();
  // Moving to a pane with another observer leaves the old list before joining the new one, so a
  // control is not floated by both.
  if (current && current != found) current->_removeControl(this);
  observer_ = found;
  if (found) found->_addControl(this);
}

void PaneWindowControl::unregister() {
  if (const std::shared_ptr<PaneRouteObserver> observer = observer_.lock()) observer->_removeControl(this);
  observer_.reset();
}

bool PaneWindowControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control_) {
    switch (event->type()) {
      case QEvent::ParentChange:
      case QEvent::Show:
        resolve();
        break;
      case QEvent::Hide:
        // Hidden controls are not floated; the observer hears of it.
        if (const std::shared_ptr<PaneRouteObserver> observer = observer_.lock()) observer->_changed();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- the layer above the navigator ----

PaneControlsLayer::PaneControlsLayer(std::shared_ptr<PaneRouteObserver> observer, ui::Navigator* navigator,
                                     QWidget* parent)
    : View(parent), observer_(std::move(observer)), navigator_(navigator) {
  setAttribute(Qt::WA_TranslucentBackground);
  navigator_->setParent(this);
  // Provided on the layer, above the navigator, so that controls inside the routes find the
  // observer by looking up through their parents.
  ui::Scope<PaneControls>::provide(this, PaneControls{observer_});
  ui::Scope<PanePopupClearance>::provide(navigator_, PanePopupClearance{});
  keep(observer_->listen([this] { rebuild(); }));
}

std::vector<QWidget*> PaneControlsLayer::floatedCopies() const {
  std::vector<QWidget*> out;
  // A copy is held by a guarded pointer, which reads null once the widget is deleted.
  for (const auto& [control, copy] : copies_)
    if (copy) out.push_back(copy);
  return out;
}

// Compares the existing copies with what should float now. With copies of A and B and a wanted
// list of B and C, A's copy is hidden and deleted later, B's is kept and C gets a new one.
void PaneControlsLayer::rebuild() {
  const std::vector<PaneWindowControl*> floating = observer_->floatingControls(true);
  std::vector<std::pair<PaneWindowControl*, QPointer<QWidget>>> kept;
  for (auto& [control, copy] : copies_) {
    const bool stays = std::find(floating.begin(), floating.end(), control) != floating.end();
    if (stays && copy) {
      kept.emplace_back(control, copy);
    } else if (copy) {
      copy->hide();
      copy->deleteLater();
    }
  }
  // In registration order; a control keeps its copy across rebuilds.
  std::vector<std::pair<PaneWindowControl*, QPointer<QWidget>>> ordered;
  for (PaneWindowControl* control : floating) {
    const auto found =
        std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.first == control; });
    QPointer<QWidget> copy =
        found != kept.end() ? found->second : QPointer<QWidget>(new FloatedCopy(control, this));
    copy->show();
    // Raising them in turn puts each copy above the navigator and above the copies before it.
    copy->raise();
    ordered.emplace_back(control, copy);
  }
  copies_ = std::move(ordered);
  layoutChildren();
}

void PaneControlsLayer::layoutChildren() {
  if (navigator_->geometry() != rect()) navigator_->setGeometry(rect());
  for (auto& [control, copy] : copies_)
    if (copy) static_cast<FloatedCopy*>(copy.data())->place(this);
  // Popups keep below the lower edge of every floated control.
  double clearance = 0;
  // Without a size there is no useful position to map, so the clearance stays 0. Otherwise the
  // lowest edge wins: controls ending at 44 and 52 give 52.
  if (!size().isEmpty()) {
    for (PaneWindowControl* control : observer_->floatingControls(true))
      clearance = std::max(clearance, double(control->control()->mapTo(navigator_, QPoint(0, 0)).y() +
                                             control->control()->height()));
  }
  clearance_ = clearance;
  ui::Scope<PanePopupClearance>::provide(navigator_, PanePopupClearance{clearance});
}

namespace split_shell {

// Each channel c becomes c - L + 255, with L = 0.2126 R + 0.7152 G + 0.0722 B, and alpha is kept.
// Black, white and any grey turn white, because there c equals L. Pure red gives about 201 for
// green and blue while red stays at its limit, so a coloured glyph keeps a tint.
ui::ColorMatrix lighteningFilter() {
  return {{0.7874,  -0.7152, -0.0722, 0, 255,  //
           -0.2126, 0.2848,  -0.0722, 0, 255,  //
           -0.2126, -0.7152, 0.9278,  0, 255,  //
           0,       0,       0,       1, 0}};
}

// The rects are in global coordinates, so a caller maps them into its own widget, as PagerHeader
// does.
std::vector<QRect> floatedPaneControlRects(const QWidget* context) {
  std::vector<QRect> out;
  const std::shared_ptr<PaneRouteObserver> observer = observerOf(context);
  if (!observer) return out;
  for (PaneWindowControl* control : observer->floatingControls(false))
    out.emplace_back(control->control()->mapToGlobal(QPoint(0, 0)), control->control()->size());
  return out;
}

// The caller gets a borrowed pointer, or null outside a scope; the shared pointer used to find it
// ends with this call, so the scope's own reference keeps the observer alive.
PaneRouteObserver* floatedPaneControlsListenable(const QWidget* context) { return observerOf(context).get(); }

}  // namespace split_shell
