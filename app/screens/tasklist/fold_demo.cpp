/*
 * Plays a scripted slide on a task row through the host's callbacks: the animation's progress
 * gives each frame its shift and touch, the fold flips once on the way, and a pause leads to the
 * next pass. A set row_ marks a demo as running; the tick, status and pause handlers do nothing
 * without it.
 */
#include "screens/tasklist/fold_demo.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/curves.h"
#include "ui/theme.h"

namespace fold_demo {

namespace {
constexpr double kShift = 44;
}

double shiftAt(double v) {
  // The slide out runs from 0.08 to 0.34, so the row reaches 44 px just as the fold flips; it
  // rests there until 0.56 and is back at 0.78. The switch at 0.5 falls within that rest, so the
  // halves join without a jump.
  if (v < 0.5) return kShift * ui::curves::easeOutCubic(std::clamp((v - 0.08) / 0.26, 0.0, 1.0));
  return kShift * (1 - ui::curves::easeInOutCubic(std::clamp((v - 0.56) / 0.22, 0.0, 1.0)));
}

double touchAt(double v) {
  if (v < 0.5) return std::clamp(v / 0.08, 0.0, 1.0);
  return 1 - std::clamp((v - 0.74) / 0.12, 0.0, 1.0);
}

}  // namespace fold_demo

FoldDemo::FoldDemo(Host host) : host_(std::move(host)) {
  ticks_ = pass_.listen([this] { tick(); });
  statuses_ = pass_.listenStatus([this](ui::AnimationStatus status) { passEnded(status); });
}

void FoldDemo::play(const QString& id, int tries) {
  retry_.stop();
  if (!running() && host_.sliding()) {
    // Tries 0 to 7 each wait 150 ms; if a slide is still under way at try 8, about 1.2 s after the
    // first call, the demo is dropped.
    if (tries >= fold_demo::kRetries) return;
    retry_.setCallback([this, id, tries] { play(id, tries + 1); });
    retry_.start(fold_demo::kRetryMs);
    return;
  }
  if (!host_.isParent(id)) return;
  // A newer demo takes over from one still running.
  stop();
  row_ = id;
  passes_ = 0;
  startPass();
}

void FoldDemo::startPass() {
  if (!row_) return;
  // Reading the fold afresh gives the second pass the opposite hint, since the first pass flipped
  // it.
  frame_ = {.shift = 0, .touch = 0, .hides = !host_.folded(*row_), .flipped = false};
  pass_.forward(0);
}

void FoldDemo::tick() {
  if (!row_) return;
  const double v = pass_.value();
  // A tick can land past 0.34 without hitting it, so the flag, not the exact value, keeps the flip
  // to one per pass.
  if (!frame_.flipped && v >= fold_demo::kFlipAt) {
    frame_.flipped = true;
    host_.flip(*row_);
  }
  frame_.shift = fold_demo::shiftAt(v);
  frame_.touch = fold_demo::touchAt(v);
  host_.show(*row_, frame_);
}

void FoldDemo::passEnded(ui::AnimationStatus status) {
  if (status != ui::AnimationStatus::Completed || !row_) return;
  if (++passes_ >= fold_demo::kPasses) {
    end();
    return;
  }
  pause_.setCallback([this] { startPass(); });
  pause_.start(fold_demo::kPauseMs);
}

void FoldDemo::stop() {
  retry_.stop();
  if (!row_) return;
  const QString id = *row_;
  end();
  if (host_.folded(id)) host_.flip(id);
}

void FoldDemo::end() {
  const QString id = *row_;
  // Cleared before the animation stops, so a tick or status raised by stopping finds no row and
  // returns.
  row_.reset();
  pause_.stop();
  pass_.stop();
  frame_ = {};
  host_.show(id, frame_);
}

TouchDot::TouchDot(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TouchDot::setStrength(double strength) {
  strength_ = std::clamp(strength, 0.0, 1.0);
  setVisible(strength_ > 0);
  update();
}

void TouchDot::paintEvent(QPaintEvent*) {
  if (strength_ <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(ui::Theme::of(this).colors.onSurface, 0.28 * strength_));
  const double side = std::min(width(), height());
  p.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
