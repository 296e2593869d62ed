/*
 * Turns changes in watched objects into repaints and, where asked, into a posted layout event that
 * comes back through event(). That path and a resize both end in runLayout, which clears the
 * pending flag they share. Exceptions thrown while an event is handled are caught in event() and
 * reported with a phrase for the kind of event.
 */
#include "ui/view.h"

#include <QCoreApplication>
#include <QEvent>

#include "ui/framework_error.h"

namespace ui {

View::View(QWidget* parent) : QWidget(parent) {}

void View::requestLayout() {
  if (layoutPending_) return;
  layoutPending_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void View::watch(Notifier& notifier, OnChange onChange) {
  // Each call adds another listener, held until the view ends, so watching the same notifier twice
  // calls changed() twice per change.
  keep(notifier.listen([this, onChange] { changed(onChange); }));
}

void View::watch(Animation& animation) {
  keep(animation.listen([this] { update(); }));
}

void View::keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

void View::changed(OnChange onChange) {
  if (onChange == OnChange::Relayout) requestLayout();
  update();
}

namespace {

QString contextOf(QEvent::Type type) {
  switch (type) {
    case QEvent::Paint:
      return QStringLiteral("painting");
    case QEvent::LayoutRequest:
    case QEvent::Resize:
      return QStringLiteral("laying out");
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return QStringLiteral("handling input");
    default:
      return QStringLiteral("handling an event");
  }
}

}  // namespace

bool View::event(QEvent* event) {
  try {
    // If a resize has already run the layout, the flag is false when the posted event arrives, and
    // it goes to QWidget instead of laying out again.
    if (event->type() == QEvent::LayoutRequest && layoutPending_) {
      runLayout();
      return true;
    }
    return QWidget::event(event);
  } catch (...) {
    // Qt's event loop must not unwind; the view loses this one event.
    QStringList information;
    if (!objectName().isEmpty()) information.append(QStringLiteral("The view: ") + objectName());
    FrameworkError::reportCurrent(contextOf(event->type()), information);
    return true;
  }
}

void View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  runLayout();
}

void View::runLayout() {
  // Cleared first, so that a requestLayout made inside layoutChildren posts a new event instead of
  // being dropped.
  layoutPending_ = false;
  ++layouts_;
  layoutChildren();
}

}  // namespace ui
