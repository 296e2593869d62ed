// The base of our views: a QWidget that lays out its children when its size
// changes or a relayout is asked for (once per event-loop turn), repaints or
// relayouts when what it watches changes, and ends every subscription with itself.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/scope.h"

namespace ui {

class View : public QWidget {
 public:
  enum class OnChange { Repaint, Relayout };

  explicit View(QWidget* parent = nullptr);

  // Asks for layoutChildren on the next event-loop turn; several asks give one layout.
  void requestLayout();

  void watch(Notifier& notifier, OnChange onChange = OnChange::Repaint);
  template <typename T>
  void watch(Observable<T>& observable, OnChange onChange = OnChange::Repaint) {
    keep(observable.listen([this, onChange](const T&) { changed(onChange); }));
  }
  // Repaints on every tick of the animation.
  void watch(Animation& animation);
  // The value of the nearest scope of this type, watched: a change of it repaints
  // or relayouts this view.
  template <typename T>
  T watchScope(T fallback, OnChange onChange = OnChange::Repaint) {
    Scope<T>* scope = Scope<T>::maybeOf(this);
    if (!scope) return fallback;
    keep(scope->listen([this, onChange](const T&) { changed(onChange); }));
    return scope->value();
  }
  // Ends with the view.
  void keep(Subscription subscription);

  // For coroutines of this view: check it after every co_await before touching the view.
  QPointer<View> guard() { return QPointer<View>(this); }

  int layoutCount() const { return layouts_; }
  // A layout was asked for and has not run yet: children may still stand where they were.
  bool layoutPending() const { return layoutPending_; }

 protected:
  virtual void layoutChildren() {}
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void changed(OnChange onChange);
  void runLayout();
  std::vector<Subscription> subscriptions_;
  bool layoutPending_ = false;
  int layouts_ = 0;
};

}  // namespace ui
