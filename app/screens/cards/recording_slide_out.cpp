/*
 * Two things drive this view: set(), called with the recording's state, and _stop(), while a stop
 * is awaited. Both store their flags and call sync(), which updates the buttons and starts the
 * slide when the answer of showsButtons() changes. Each step of the slide then runs
 * layoutChildren().
 */
#include "screens/cards/recording_slide_out.h"

#include <QtCore/QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/theme.h"

RecordingSlideOut::RecordingSlideOut(double gap, QWidget* parent) : ui::View(parent), gap_(gap) {
  clip_ = new QWidget(this);
  pause_ = new RecordingButton(recording_views::Glyph::pause, ui::Theme::of(this).colors.onSurface,
                               QStringLiteral("Pause recording"), kButton, clip_);
  stop_ = new RecordingButton(recording_views::Glyph::stop, QColor(recording_views::kRed),
                              QStringLiteral("Stop and save"), kButton, clip_);
  keep(slide_.listen([this] { layoutChildren(); }));
  sync();
}

void RecordingSlideOut::set(bool open, bool running, bool paused) {
  open_ = open;
  running_ = running;
  paused_ = paused;
  sync();
}

int RecordingSlideOut::fullWidth() const { return int(std::ceil(2 * (kButton + gap_))); }

int RecordingSlideOut::shownWidth() const {
  return int(std::lround(fullWidth() * ui::curves::easeOut(slide_.value())));
}

void RecordingSlideOut::sync() {
  const QColor ink = ui::Theme::of(this).colors.onSurface;
  pause_->setLook(paused_ ? recording_views::Glyph::play : recording_views::Glyph::pause, ink,
                  paused_ ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
  pause_->setAccessibleName(pause_->toolTip());
  stop_->setAccessibleName(QStringLiteral("Stop and save"));
  stop_->setBusy(_stopping);
  if (_stopping) {
    pause_->setActive(nullptr);
    stop_->setActive(nullptr);
  } else {
    pause_->setActive([this] {
      if (onTogglePause) onTogglePause();
    });
    stop_->setActive([this] { uncaught::launch(_stop()); });
  }
  const double target = showsButtons() ? 1 : 0;
  // sync() also runs when only paused_ has changed; an unchanged target must not start the slide
  // again.
  if (target != target_) {
    target_ = target;
    slide_.animateTo(target, kSlideMs);
  }
  layoutChildren();
}

QCoro::Task<> RecordingSlideOut::_stop() {
  if (_stopping || !onStop) co_return;
  // The view may be destroyed while onStop() is awaited, so its members are touched afterwards
  // only if this pointer still holds.
  QPointer<View> self = guard();
  _stopping = true;
  sync();
  // Kept until _stopping is reset, so that a failed stop does not leave the spinner on, then
  // passed to the caller even if the view has gone.
  std::exception_ptr failure;
  try {
    co_await onStop();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    _stopping = false;
    sync();
  }
  if (failure) std::rethrow_exception(failure);
}

void RecordingSlideOut::layoutChildren() {
  const int full = fullWidth();
  const int shown = std::min(shownWidth(), width());
  // The buttons stand still at the right edge; the box that shows them widens leftwards.
  clip_->setGeometry(width() - shown, 0, shown, kHeight);
  clip_->setVisible(shown > 0);
  const int top = (kHeight - kButton) / 2;
  // Zero or negative: with a gap of 6 and 30 of 68 px shown, the box starts at width() - 30 and
  // pause at -38 inside it, so pause stays at width() - 68 throughout.
  const int left = shown - full;
  pause_->setGeometry(left, top, kButton, kButton);
  stop_->setGeometry(left + int(std::lround(kButton + gap_)), top, kButton, kButton);
}
