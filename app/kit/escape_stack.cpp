/*
 * Keeps a list of close handlers for each screen and works through it when Esc is pressed or the
 * screen's route refuses to pop. An active EscapeLayer finds the registry through EscapeScope and
 * holds an entry in it. Both kinds of request call EscapeBoundary::peel() first, and go on to
 * leaveScreen() only when it closed nothing; leave() skips peel() and runs the saving layers
 * instead. Since Esc arrives as a key event, the boundary also works to keep the keyboard focus on
 * itself or on a widget inside it.
 */
#include "kit/escape_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "base/uncaught.h"
#include "kit/doc_close_guard.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/scope.h"

void EscapeEntry::dispose() {
  if (std::exchange(removed_, true)) return;
  // The registry may hold the last reference, so the entry can be gone when this returns; nothing
  // may touch it afterwards.
  if (registry_) registry_->remove(this);
}

EscapeRegistry::~EscapeRegistry() {
  // Layers share ownership of their entries and can outlive the registry; a later dispose() must
  // not reach back into it.
  for (auto& entry : entries_) entry->registry_ = nullptr;
}

std::shared_ptr<EscapeEntry> EscapeRegistry::push(std::function<bool()> onEscape, int priority,
                                                  bool saveOnLeave) {
  auto entry =
      std::make_shared<EscapeEntry>(this, priority, std::move(onEscape), saveOnLeave, nextSequence_++);
  entries_.push_back(entry);
  // Sent after the insertion, so listeners already see the layer as open.
  changed_.notify();
  return entry;
}

void EscapeRegistry::remove(EscapeEntry* entry) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [entry](auto& e) { return e.get() == entry; });
  if (found == entries_.end()) return;
  entries_.erase(found);
  changed_.notify();
}

// Returns a copy that shares ownership, so handlers can add or dispose entries while a caller
// walks it. Priorities 100, 200, 200 pushed in that order come out as third, second, first.
std::vector<std::shared_ptr<EscapeEntry>> EscapeRegistry::closingOrder() const {
  auto order = entries_;
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a->priority() != b->priority()) return a->priority() > b->priority();
    return a->sequence() > b->sequence();
  });
  return order;
}

bool EscapeRegistry::dismissTop() {
  for (const auto& entry : closingOrder()) {
    // An earlier handler in this walk may have disposed this entry.
    if (entry->removed()) continue;
    // Consuming the press does not remove the entry. The handler's owner has to close its layer,
    // or the next press reaches the same handler again.
    if (entry->onEscape_()) return true;
    entry->dispose();
  }
  return false;
}

// The handlers' results are ignored here: one that declines neither stops the walk nor loses its
// entry.
void EscapeRegistry::dismissForLeave() {
  for (const auto& entry : closingOrder())
    if (!entry->removed() && entry->saveOnLeave()) entry->onEscape_();
}

void EscapeScope::provide(QWidget* owner, EscapeRegistry* registry) {
  ui::Scope<EscapeRegistry*>::provide(owner, registry);
}

EscapeRegistry* EscapeScope::maybeOf(const QWidget* context) {
  return ui::Scope<EscapeRegistry*>::valueOr(context, nullptr);
}

EscapeLayer::EscapeLayer(QWidget* child, int priority, QString label, std::function<void()> onEscape,
                         bool saveOnLeave)
    : QObject(child),
      child_(child),
      priority_(priority),
      onEscape_(std::move(onEscape)),
      saveOnLeave_(saveOnLeave) {
  setObjectName(label);
  // The layer may be made before its view is inside a boundary; the filter tells it when to look
  // for one again.
  child_->installEventFilter(this);
}

EscapeLayer::~EscapeLayer() {
  // The entry's handler captures this layer, so it must not stay in the registry after it.
  if (entry_) entry_->dispose();
}

void EscapeLayer::setActive(bool active) {
  if (active == active_) return;
  // Remembered even where no registry is found yet; the next show or parent change of the view
  // then opens the layer.
  active_ = active;
  sync();
}

void EscapeLayer::setPriority(int priority) {
  if (priority == priority_) return;
  priority_ = priority;
  sync();
}

bool EscapeLayer::eventFilter(QObject* watched, QEvent* event) {
  // A new place in the tree may be inside a boundary.
  if (watched == child_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) sync();
  return false;
}

void EscapeLayer::sync() {
  EscapeRegistry* registry = EscapeScope::maybeOf(child_);
  if (!registry) return;
  if (active_ && !entry_) {
    entry_ = registry->push(
        [this] {
          // Looked up at the time of the press, so setOnEscape() also works on an open layer.
          if (onEscape_) onEscape_();
          return true;
        },
        priority_, saveOnLeave_);
  } else if (!active_ && entry_) {
    // Emptied before disposing, so listeners told of the removal already find the layer
    // unregistered.
    std::exchange(entry_, {})->dispose();
  }
}

EscapeBoundary::EscapeBoundary(QWidget* child, SoftKeyboard& keyboard, QWidget* parent)
    : View(parent), child_(child), keyboard_(keyboard) {
  setObjectName(QStringLiteral("EscapeBoundary"));
  setFocusPolicy(Qt::StrongFocus);
  // Must come before the child is attached: its parent change makes a layer on it look for the
  // registry at once.
  EscapeScope::provide(this, &registry_);
  if (child_) child_->setParent(this);
  focusAfterStart();
  connect(qApp, &QApplication::focusChanged, this, &EscapeBoundary::takeBackLostFocus);
}

bool EscapeBoundary::leave(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* boundary = dynamic_cast<EscapeBoundary*>(w)) {
      // Only starts the leave. The true below means a boundary was found, not that the screen has
      // closed; the guard may still refuse.
      uncaught::launch(boundary->leaveScreen(true));
      return true;
    }
  }
  return false;
}

bool EscapeBoundary::intercepts() const {
  return DocCloseGuard::maybeOf(this) || registry_.hasOpenLayer() || keyboard_.keyboardUp.value();
}

bool EscapeBoundary::peel() {
  // A keyboard that could not be dismissed does not use up the request, which then goes to the
  // layers.
  if (keyboard_.keyboardUp.value() && keyboard_.dismiss()) return true;
  return registry_.dismissTop();
}

// May be suspended for as long as the guard's question is open, and the boundary can be destroyed
// meanwhile; after the wait, members are touched only once `self` has been checked.
QCoro::Task<> EscapeBoundary::leaveScreen(bool closeLayers) {
  QPointer<EscapeBoundary> self(this);
  if (const DocCloseGuard* guard = DocCloseGuard::maybeOf(this)) {
    // A second request while the question is open ends here, so the user is not asked twice.
    if (leaving_) co_return;
    leaving_ = true;
    // Kept here: the guard may go while its question is open.
    const DocCloseGuard::ConfirmClose confirm = guard->confirmClose;
    bool agreed = false;
    try {
      agreed = co_await confirm(this);
    } catch (...) {
      // Without this reset, a failed question would block every later guarded leave.
      if (self) self->leaving_ = false;
      throw;
    }
    if (!self) co_return;
    leaving_ = false;
    if (!agreed) co_return;
  }
  // Runs only after the guard agreed, so a refusal leaves the layers as they were.
  if (closeLayers) registry_.dismissForLeave();
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  if (navigator && navigator->canPop()) navigator->pop();
}

void EscapeBoundary::layoutChildren() {
  if (child_) child_->setGeometry(rect());
}

bool EscapeBoundary::event(QEvent* event) {
  // The route is looked up from the boundary's place in the tree, so the lookup is repeated when
  // that place changes or the screen is shown.
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) guardRoute();
  return View::event(event);
}

void EscapeBoundary::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (!peel()) uncaught::launch(leaveScreen());
    return event->accept();
  }
  View::keyPressEvent(event);
}

void EscapeBoundary::guardRoute() {
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!route) return;
  QPointer<EscapeBoundary> self(this);
  // The route can outlive the boundary; once that is gone, the route may pop freely.
  route->canPopBySelf = [self] { return !self || !self->intercepts(); };
  // With a guard and no open layer, Back is refused, peel() finds nothing, and leaveScreen() asks
  // the guard. With a layer open, the same press closes just that layer.
  route->onPopRefused = [self] {
    if (self && !self->peel()) uncaught::launch(self->leaveScreen());
  };
}

void EscapeBoundary::takeBackLostFocus(QWidget* old, QWidget* now) {
  // A focused child that goes (its rows rebuilt, its field closed) leaves the keys with no one; the
  // boundary takes them once the change has settled. A window losing the focus keeps its own.
  if (now || !old || !isAncestorOf(old)) return;
  QPointer<EscapeBoundary> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        // Checked again at this later time: another widget may have taken the focus, or the window
        // may have become inactive, and then nothing is taken.
        if (self && !QApplication::focusWidget() && self->isVisible() && self->window()->isActiveWindow())
          self->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

// Waits two frames so that a field focusing itself at the start goes first. The boundary then
// takes the focus unless it is already inside the screen or in an overlay entry, so a widget of
// the screen before does not keep the keys.
void EscapeBoundary::focusAfterStart() {
  // The end of the first frame after the start, then of one more.
  QPointer<EscapeBoundary> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    ui::FrameScheduler::addPostFrameCallback([self](qint64) {
      if (!self) return;
      const QWidget* focused = QApplication::focusWidget();
      if (focused && (focused == self || self->isAncestorOf(focused))) return;
      // A dialog or a sheet opened over the new screen in the meantime keeps the keys.
      if (focused)
        for (const ui::OverlayEntry* entry : ui::Overlay::of(self).entries())
          if (const QWidget* layer = entry->widget();
              layer && (layer == focused || layer->isAncestorOf(focused)))
            return;
      self->setFocus(Qt::OtherFocusReason);
    });
    // A post-frame callback needs a frame to follow, so one is requested for each of the two
    // steps.
    ui::FrameScheduler::scheduleFrame();
  });
  ui::FrameScheduler::scheduleFrame();
}
