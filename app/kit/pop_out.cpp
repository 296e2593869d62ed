#include "kit/pop_out.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "base/clock.h"
#include "base/service_resets.h"
#include "platform/haptics_io.h"
#include "ui/frame_scheduler.h"
#include "ui/pointer_router.h"

bool LastTap::installed_ = false;
std::optional<QPointF> LastTap::position_;
qint64 LastTap::timeUs_ = std::numeric_limits<qint64>::min() / 2;
Subscription LastTap::route_;

void LastTap::install() {
  if (installed_) return;
  installed_ = true;
  route_ = ui::PointerRouter::addGlobalRoute([](const ui::PointerEvent& e) {
    if (!e.isDownLike()) return;
    position_ = e.globalPosition;
    timeUs_ = Clock::monotonicUs();
  });
}

std::optional<QPointF> LastTap::recent() {
  if (!position_ || Clock::monotonicUs() - timeUs_ >= kRecentUs) return std::nullopt;
  return position_;
}

void LastTap::resetForTests() {
  route_ = {};
  installed_ = false;
  position_.reset();
  timeUs_ = std::numeric_limits<qint64>::min() / 2;
}

bool PopOut::animationsDisabled = false;

PopOut::PopOut(QWidget* child, QWidget* parent) : View(parent), child_(child), tap_(LastTap::recent()) {
  child_->setParent(this);
  watch(controller_);
  keep(controller_.listen([this] { child_->setVisible(controller_.isCompleted()); }));
  child_->hide();
}

double PopOut::scale() const {
  static const ui::Curve curve = ui::curves::cubic(0.3, 1.28, 0.6, 1.0);
  return 0.04 + (1 - 0.04) * curve(controller_.value());
}

double PopOut::opacity() const {
  static const ui::Curve curve = ui::curves::interval(0, 0.45, ui::curves::easeOut);
  return curve(controller_.value());
}

void PopOut::layoutChildren() { child_->setGeometry(rect()); }

bool PopOut::event(QEvent* e) {
  if (e->type() == QEvent::Show && !begun_) {
    begun_ = true;
    // After the first frame, once the box has its size.
    QPointer<PopOut> guard(this);
    ui::FrameScheduler::addPostFrameCallback([guard](qint64) {
      if (guard) guard->begin();
    });
    ui::FrameScheduler::scheduleFrame();
  }
  return View::event(e);
}

void PopOut::begin() {
  if (animationsDisabled) {
    controller_.setValue(1);
    child_->show();
    return;
  }
  if (tap_ && width() > 0 && height() > 0) {
    const QPointF local = mapFromGlobal(*tap_);
    origin_ = QPointF(2 * local.x() / width() - 1, 2 * local.y() / height() - 1);
  }
  controller_.forward();
}

void PopOut::paintEvent(QPaintEvent*) {
  if (controller_.isCompleted()) return;  // the child shows itself
  const double s = scale();
  const QPointF pivot((origin_.x() + 1) / 2 * width(), (origin_.y() + 1) / 2 * height());
  QPainter p(this);
  p.setOpacity(opacity());
  p.translate(pivot);
  p.scale(s, s);
  p.translate(-pivot);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(0, 0, child_->grab());
}

void HoldDragGate::start() {
  travel_ = QPointF();
  moved_ = false;
  haptics_io::pressHaptic();
}

void HoldDragGate::move(QPointF delta) {
  if (moved_) return;
  travel_ += delta;
  if (std::hypot(travel_.x(), travel_.y()) > kThreshold) moved_ = true;
}

namespace {
[[maybe_unused]] const bool joinedLastTapResets = ServiceResets::join("LastTap", &LastTap::resetForTests);
}  // namespace
