// Stands in for the platform's keyboard inset: a window of a given logical
// size whose on-screen keyboard covers `inset` logical pixels of its bottom, as
// a Windows tablet's touch keyboard does. Each set() is one change of the
// window's metrics, fed through the keyboard settle tracker.
#pragma once

#include <QtCore/QSizeF>

#include "kit/keyboard_settle.h"
#include "platform/widgets/keyboard_inset_io.h"

class KeyboardInsetStandIn {
 public:
  explicit KeyboardInsetStandIn(QSizeF window, double devicePixelRatio = 1)
      : window_(window), ratio_(devicePixelRatio) {
    KeyboardInset::_setMetricsSource([this] {
      return std::optional<WindowMetrics>(WindowMetrics{window_ * ratio_, ratio_, inset_ * ratio_, 0});
    });
    KeyboardSettle::install();
    KeyboardInset::install();
  }
  ~KeyboardInsetStandIn() { KeyboardInset::resetForTests(); }
  KeyboardInsetStandIn(const KeyboardInsetStandIn&) = delete;
  KeyboardInsetStandIn& operator=(const KeyboardInsetStandIn&) = delete;

  void set(double inset) {
    inset_ = inset;
    KeyboardInset::_syncUp();
  }

 private:
  QSizeF window_;
  double ratio_;
  double inset_ = 0;
};
