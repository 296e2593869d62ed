// A typed value that a widget provides to everything below it: any descendant
// finds the nearest provider up its parent chain and can follow its changes.
#pragma once

#include <QObject>
#include <QWidget>

#include "base/observable.h"

namespace ui {

template <typename T>
class Scope : public QObject {
 public:
  // Makes `owner` provide `value`; the scope lives as long as the owner.
  static Scope* provide(QWidget* owner, T value) {
    if (Scope* existing = own(owner)) {
      existing->set(std::move(value));
      return existing;
    }
    return new Scope(owner, std::move(value));
  }
  // The nearest scope of this type at or above `widget`, or none.
  static Scope* maybeOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
      if (Scope* s = own(w)) return s;
    return nullptr;
  }
  // The nearest value, or `fallback` outside every provider.
  static T valueOr(const QWidget* widget, T fallback) {
    const Scope* s = maybeOf(widget);
    return s ? s->value() : std::move(fallback);
  }

  const T& value() const { return value_.value(); }
  void set(T value) { value_.set(std::move(value)); }
  Subscription listen(std::function<void(const T&)> listener) { return value_.listen(std::move(listener)); }

 private:
  Scope(QWidget* owner, T value) : QObject(owner), value_(std::move(value)) {}
  static Scope* own(const QWidget* w) {
    // A scope is no widget: a parent of many child views (the rows of a long list) is passed over
    // without a cast per child.
    for (QObject* child : w->children())
      if (!child->isWidgetType())
        if (auto* s = dynamic_cast<Scope*>(child)) return s;
    return nullptr;
  }
  Observable<T> value_;
};

}  // namespace ui
