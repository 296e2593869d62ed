#pragma once
// The attachment pager's arrows: the tap zones at its sides, shown while the
// pointer moves over the pager or a button is held, faded out a moment after
// the last, and hidden where their arrow cannot go.
#include <functional>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/animation.h"

class ArrowZone;
class QEvent;
class QWidget;

namespace attachment_pager {
inline constexpr qint64 kArrowHideMs = 1000;
inline constexpr qint64 kFadeMs = 180;
}  // namespace attachment_pager

class PagerArrows {
 public:
  // step: an arrow was pressed, -1 back, 1 on; faded: the fade moved and the arrows want syncing.
  PagerArrows(QWidget* pager, std::function<void(int step)> step, std::function<void()> faded);
  PagerArrows(const PagerArrows&) = delete;
  PagerArrows& operator=(const PagerArrows&) = delete;
  ~PagerArrows();

  bool shown() const { return shown_; }
  ArrowZone* previous() const { return prev_; }
  ArrowZone* next() const { return next_; }

  void show();
  void hideSoon();
  // A press, release or move of the pointer anywhere on the pager.
  void onPointer(const QEvent* event);
  // Each arrow shows where it can go, at the fade's opacity.
  void sync(bool canGoBack, bool canGoOn);
  void place(int width, int height);

 private:
  ArrowZone* prev_ = nullptr;
  ArrowZone* next_ = nullptr;
  bool shown_ = true;
  Timer hideTimer_;
  int touches_ = 0;
  ui::AnimationController fade_{attachment_pager::kFadeMs};
  Subscription fadeSub_;
};
