#include "ui/overlay.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "ui/pointer_router.h"
#include "ui/popups.h"
#include "ui/tap_gestures.h"

namespace ui {

ModalBarrier::ModalBarrier(QWidget* parent, QColor color) : QWidget(parent), color_(color) {
  auto* detector = new GestureDetector(this);
  // Presses on the content placed on the barrier are the content's own.
  detector->onPointer = [this](const PointerEvent& e) {
    if (e.phase == PointerPhase::Down) downOnBarrier_ = childAt(e.localPosition(this).toPoint()) == nullptr;
  };
  auto* tap = detector->add(std::make_unique<TapGestureRecognizer>());
  tap->acceptedButtons = Qt::LeftButton | Qt::RightButton;
  auto dismiss = [this] {
    if (downOnBarrier_ && onDismiss) onDismiss();
  };
  tap->onTap = dismiss;
  tap->onSecondaryTap = dismiss;
}

void ModalBarrier::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void ModalBarrier::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (color_.alpha() > 0 && opacity_ > 0) {
    QColor c = color_;
    c.setAlphaF(float(c.alphaF() * opacity_));
    p.fillRect(rect(), c);
  }
  // A card's shadow falls outside the card, onto the barrier.
  for (QObject* child : children())
    if (auto* card = dynamic_cast<PopupCard*>(child); card && card->isVisible()) card->paintShadow(p);
}

void ModalBarrier::keyPressEvent(QKeyEvent* event) { takeKey(event); }

void ModalBarrier::takeKey(QKeyEvent* event) {
  // The keys typed into a modal layer stay in it, whether or not its content took them.
  event->accept();
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onDismiss) onDismiss();
}

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}

Overlay::Overlay(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
  // A focused widget of a modal layer that goes away (a dialog rebuilding its rows) hands the focus to
  // the next widget of the window, which may lie below the layer: the layer takes it back.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == window_ && !aboveTopModal(now)) {
      if (ModalBarrier* top = topModal()) top->setFocus(Qt::PopupFocusReason);
    } else if (!now && QApplication::activeWindow() == window_) {
      // Left with no focus at all, as a deleted widget leaves it: after the deletion, not inside it.
      QPointer<ModalBarrier> top = topModal();
      if (top)
        QMetaObject::invokeMethod(
            this,
            [top] {
              if (top && !QApplication::focusWidget()) top->setFocus(Qt::PopupFocusReason);
            },
            Qt::QueuedConnection);
    }
  });
}

bool Overlay::aboveTopModal(const QWidget* widget) const {
  const ModalBarrier* top = topModal();
  if (!top) return true;
  bool reached = false;
  for (const auto& entry : entries_) {
    const QWidget* shown = entry->widget_.data();
    if (shown == top) reached = true;
    if (reached && shown && (shown == widget || shown->isAncestorOf(widget))) return true;
  }
  return false;
}

Overlay& Overlay::of(QWidget* widget) {
  QWidget* window = widget->window();
  for (QObject* child : window->children())
    if (auto* o = dynamic_cast<Overlay*>(child)) return *o;
  return *new Overlay(window);
}

std::shared_ptr<OverlayEntry> Overlay::place(QWidget* widget, bool fills, size_t index) {
  widget->setParent(window_);
  if (fills) widget->setGeometry(window_->rect());
  auto entry = std::shared_ptr<OverlayEntry>(new OverlayEntry(this, widget, fills));
  entries_.insert(entries_.begin() + std::min(index, entries_.size()), entry);
  widget->show();
  restack();
  return entry;
}

std::shared_ptr<OverlayEntry> Overlay::insert(QWidget* widget, bool fills, const OverlayEntry* above) {
  size_t index = entries_.size();
  for (size_t i = 0; above && i < entries_.size(); ++i)
    if (entries_[i].get() == above) index = i + 1;
  return place(widget, fills, index);
}

std::shared_ptr<OverlayEntry> Overlay::insertBelow(QWidget* widget, const OverlayEntry* below, bool fills) {
  size_t index = entries_.size();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == below) index = i;
  return place(widget, fills, index);
}

void Overlay::remove(OverlayEntry* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return;
  std::shared_ptr<OverlayEntry> owned = std::move(*it);
  entries_.erase(it);
  owned->overlay_ = nullptr;
  if (owned->widget_) {
    auto* barrier = qobject_cast<ModalBarrier*>(owned->widget_.data());
    owned->widget_->hide();
    owned->widget_->deleteLater();  // may be the widget whose handler removes it
    if (barrier) returnFocus(barrier->focusBefore_);
  }
}

ModalBarrier* Overlay::topModal() const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (auto* barrier = qobject_cast<ModalBarrier*>((*it)->widget_.data()); barrier && barrier->isVisible())
      return barrier;
  return nullptr;
}

bool Overlay::escapeTopModal() {
  ModalBarrier* top = topModal();
  if (!top) return false;
  QWidget* focused = QApplication::focusWidget();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(focused && aboveTopModal(focused) ? focused : top, &escape);
  return true;
}

void Overlay::returnFocus(QWidget* before) {
  // The keys go back to where they were, unless another modal layer still lies above it.
  ModalBarrier* top = topModal();
  if (before && before->isVisible() && (!top || top == before || top->isAncestorOf(before)))
    before->setFocus(Qt::PopupFocusReason);
  else if (top)
    top->setFocus(Qt::PopupFocusReason);
}

std::vector<OverlayEntry*> Overlay::entries() const {
  std::vector<OverlayEntry*> out;
  for (auto& e : entries_) out.push_back(e.get());
  return out;
}

std::shared_ptr<OverlayEntry> Overlay::insertModal(QWidget* content, QColor barrierColor,
                                                   std::function<void()> onDismiss) {
  auto* barrier = new ModalBarrier(nullptr, barrierColor);
  barrier->onDismiss = std::move(onDismiss);
  barrier->focusBefore_ = QApplication::focusWidget();
  content->setParent(barrier);
  content->show();
  auto entry = insert(barrier, true);
  // The keys go to the layer, so that Esc closes it and not the screen below; content that took the focus
  // while it was shown keeps it.
  if (!barrier->isAncestorOf(QApplication::focusWidget())) barrier->setFocus(Qt::PopupFocusReason);
  return entry;
}

void Overlay::restack() {
  for (auto& e : entries_)
    if (e->widget_) e->widget_->raise();
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize)
    for (auto& e : entries_)
      if (e->fills_ && e->widget_) e->widget_->setGeometry(window_->rect());
  if (watched == window_ && event->type() == QEvent::ChildAdded) {
    // Widgets added to the window later stay below the overlay.
    QMetaObject::invokeMethod(
        this, [this] { restack(); }, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace ui
