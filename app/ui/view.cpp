#include "ui/view.h"

#include <QCoreApplication>
#include <QEvent>

namespace ui {

View::View(QWidget* parent) : QWidget(parent) {}

void View::requestLayout() {
  if (layoutPending_) return;
  layoutPending_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void View::watch(Notifier& notifier, OnChange onChange) {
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

bool View::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && layoutPending_) {
    runLayout();
    return true;
  }
  return QWidget::event(event);
}

void View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  runLayout();
}

void View::runLayout() {
  layoutPending_ = false;
  ++layouts_;
  layoutChildren();
}

}  // namespace ui
