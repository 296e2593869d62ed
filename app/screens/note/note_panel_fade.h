#pragma once
// The attachments panel fading out while a line of the note is pointed out,
// and back in: its opacity follows the fade, and faded out it lets the
// pointer through to the note.
#include <functional>

#include "base/observable.h"
#include "ui/animation.h"

class QWidget;

class NotePanelFade {
 public:
  static constexpr qint64 kFadeMs = 220;

  // panel: the panel shown now, or none.
  explicit NotePanelFade(std::function<QWidget*()> panel);

  bool hidden() const { return hidden_; }
  // Fades the panel out, or back in.
  void setHidden(bool hidden);
  // Gives the panel the fade's opacity and lets the pointer through while it is hidden.
  void apply();

 private:
  std::function<QWidget*()> panel_;
  bool hidden_ = false;
  ui::AnimationController fade_{kFadeMs};
  Subscription fadeSub_;
};
