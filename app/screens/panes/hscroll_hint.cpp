/*
 * Scrolls a child sideways and marks its right end with a fade and a chevron while more lies
 * beyond it. Scrolling calls _recompute at once, whereas layout and size changes of the child go
 * through recomputeAfterFrame, which waits until the frame is done. _recompute compares the scroll
 * metrics with _more and touches the chevron and the mask only when that answer flips.
 */
#include "screens/panes/hscroll_hint.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <algorithm>

#include "kit/scroll_room.h"
#include "ui/frame_scheduler.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// The chevron at the strip's right end; pointers pass through it.
class Chevron : public QWidget {
 public:
  explicit Chevron(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    icons::paint(painter, icons::forward, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22),
                 ui::Theme::of(this).colors.primary);
  }
};

}  // namespace

HScrollHint::HScrollHint(QWidget* child, QWidget* parent)
    : View(parent), scroll_(new ui::ScrollView(ui::ScrollAxis::Horizontal, this)), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  SubtleScrollbars::mark(this);
  scroll_->setContent(child);
  child->installEventFilter(this);
  chevron_ = new Chevron(this);
  chevron_->hide();
  keep(scroll_->changes().listen([this] { _recompute(); }));
  recomputeAfterFrame();
}

QSize HScrollHint::sizeHint() const {
  // A child 900 px wide asks for 600 and scrolls the rest; a narrower one asks for its own width.
  return child_ ? QSize(std::min(child_->sizeHint().width(), 600), child_->sizeHint().height()) : QSize();
}

double HScrollHint::fadeStop(double width, bool more) {
  if (!more || width <= 0) return 1;
  // A width of 340 gives 1 - 34 / 340 = 0.9. Below 34 px the result would be negative, so it is
  // held at 0 and the fade spans the whole strip.
  return std::clamp(1 - 34 / width, 0.0, 1.0);
}

void HScrollHint::layoutChildren() {
  scroll_->setGeometry(rect());
  chevron_->setGeometry(width() - 1 - 22, 0, 22, height());
  chevron_->raise();
  recomputeAfterFrame();
}

bool HScrollHint::eventFilter(QObject* watched, QEvent* event) {
  // A new size of the child changes the metrics; the notice passes on.
  if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    recomputeAfterFrame();
  return View::eventFilter(watched, event);
}

void HScrollHint::recomputeAfterFrame() {
  // Several requests within one frame share a single callback.
  if (pending_) return;
  pending_ = true;
  // The strip may be destroyed before the frame ends, and the callback must then do nothing.
  QPointer<HScrollHint> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->pending_ = false;
    self->_recompute();
  });
  ui::FrameScheduler::scheduleFrame();
}

void HScrollHint::_recompute() {
  if (!isVisible() || !scroll_->content()) return;
  const ui::ScrollMetrics metrics = scroll_->metrics();
  const bool more = metrics.maxExtent - metrics.pixels > 1;
  if (more == _more) return;
  _more = more;
  chevron_->setVisible(more);
  if (!more) {
    // Setting another effect, or none, makes Qt delete the one installed before; the view owns the
    // effect it is given.
    scroll_->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsOpacityEffect;
  QLinearGradient mask(0, 0, width(), 0);
  mask.setColorAt(0, Qt::black);
  mask.setColorAt(fadeStop(width(), true), Qt::black);
  mask.setColorAt(1, Qt::transparent);
  effect->setOpacityMask(mask);
  scroll_->setGraphicsEffect(effect);
}
