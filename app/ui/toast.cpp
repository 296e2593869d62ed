#include "ui/toast.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/scope.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"
#include "ui/toast_inset.h"

namespace ui {
namespace {

// A toast style that names no font family falls back to the theme's medium body font.
QFont contentFont(const Theme& theme) {
  const TextStyle& s = theme.toast.content;
  return s.family.isEmpty() ? theme.text.bodyMedium.font() : s.font();
}

// A swipe this far across, or this fast, dismisses the toast.
constexpr double kSwipeFraction = 0.25;
constexpr double kSwipeVelocity = 700;

}  // namespace

ToastMessenger::ToastMessenger(QWidget* parent) : View(parent) {
  Scope<ToastMessenger*>::provide(this, this);
}

ToastMessenger::~ToastMessenger() = default;

ToastMessenger* ToastMessenger::maybeOf(const QWidget* widget) {
  const auto* scope = Scope<ToastMessenger*>::maybeOf(widget);
  return scope ? scope->value() : nullptr;
}

void ToastMessenger::setChild(QWidget* child) {
  child_ = child;
  child->setParent(this);
  child->show();
  // A newly parented child lands on top of its siblings, so a toast already on screen has to be
  // raised above it again.
  if (view_) view_->raise();
  requestLayout();
}

void ToastMessenger::showToast(Toast toast, const QWidget* from) {
  Toast shown = prepare(std::move(toast));
  const QWidget* place = from ? from : this;
  const auto* inset = Scope<ToastInset>::maybeOf(place);
  // The toast's own margin wins, then the nearest ToastInset around `place`, then the theme's
  // inset. It is settled while queueing, so a later change of scope or theme doesn't alter the
  // margin of a waiting toast.
  const QMarginsF margin =
      shown.margin.value_or(inset ? inset->value().margins : Theme::of(place).toast.inset);
  queue_.push_back({std::move(shown), margin});
  if (!view_) showNext();
}

void ToastMessenger::showNext() {
  if (view_ || queue_.empty()) return;
  Entry next = std::move(queue_.front());
  queue_.pop_front();
  view_ = new ToastView(std::move(next.toast), next.margin, this);
  view_->setGeometry(view_->placeIn(rect()));
  view_->show();
  view_->raise();
}

void ToastMessenger::hideCurrent(ToastClosedReason reason) {
  if (view_) view_->close(reason);
}

void ToastMessenger::removeCurrent() {
  if (view_) finish(ToastClosedReason::remove);
}

void ToastMessenger::clear() {
  // The queue is emptied first, because removeCurrent ends in showNext, which would otherwise
  // bring up the next waiting toast.
  queue_.clear();
  removeCurrent();
}

const Toast* ToastMessenger::current() const { return view_ ? &view_->toast() : nullptr; }

void ToastMessenger::finish(ToastClosedReason reason) {
  ToastView* done = view_;
  // Cleared before onClosed runs, so a handler that calls showToast starts the next view itself,
  // and the showNext below then returns early.
  view_ = nullptr;
  const Toast toast = done->toast();
  done->hide();
  done->deleteLater();
  // The handler may delete this messenger, in which case showNext must not run.
  QPointer<ToastMessenger> guard(this);
  if (onClosed) onClosed(toast, reason);
  if (guard) showNext();
}

void ToastMessenger::layoutChildren() {
  if (child_) child_->setGeometry(rect());
  if (view_) view_->setGeometry(view_->placeIn(rect()));
}

ToastView::ToastView(Toast toast, QMarginsF margin, ToastMessenger* messenger)
    : View(messenger),
      toast_(std::move(toast)),
      margin_(margin),
      messenger_(messenger),
      entrance_(toast_.animationMs) {
  watch(entrance_);
  if (toast_.content.view) custom_ = toast_.content.view();
  if (custom_) custom_->setParent(this);
  timeout_.setCallback([this] { close(ToastClosedReason::timeout); });
  keep(entrance_.listenStatus([this](AnimationStatus status) {
    if (status == AnimationStatus::Completed && !toast_.persists()) timeout_.start(toast_.durationMs);
    if (status == AnimationStatus::Dismissed && closing_) {
      const ToastClosedReason reason = *closing_;
      QPointer<ToastMessenger> messenger(messenger_);
      // A toast taken off at once lives on until its deferred delete; its end is not the next one's.
      QPointer<ToastView> self(this);
      QMetaObject::invokeMethod(
          messenger_,
          [messenger, self, reason] {
            if (messenger && self && messenger->view_ == self) messenger->finish(reason);
          },
          Qt::QueuedConnection);
    }
  }));
  auto* detector = new GestureDetector(this);
  auto* tap = detector->add(std::make_unique<TapGestureRecognizer>());
  tap->onTapUp = [this](const PointerEvent& e) {
    const QPointF at = e.localPosition(this) - QPointF(swipe_, 0);
    if (toast_.action && actionRect().contains(at)) {
      const auto run = toast_.action->onPressed;
      close(ToastClosedReason::action);
      if (run) run();
    } else if (toast_.showCloseIcon.value_or(false) && closeRect().contains(at)) {
      close(ToastClosedReason::dismiss);
    }
  };
  if (Theme::of(messenger).toast.swipeHorizontally) {
    auto* drag = detector->add(std::make_unique<HorizontalDragGestureRecognizer>());
    drag->onUpdate = [this](const DragUpdateDetails& d) {
      if (closing_) return;
      swipe_ += d.primaryDelta;
      update();
    };
    drag->onEnd = [this](const DragEndDetails& d) {
      if (std::abs(swipe_) > width() * kSwipeFraction || std::abs(d.primaryVelocity) > kSwipeVelocity) {
        close(ToastClosedReason::swipe);
      } else {
        swipe_ = 0;
        update();
      }
    };
    drag->onCancel = [this] {
      swipe_ = 0;
      update();
    };
  }
  entrance_.forward();
}

bool ToastView::isFloating() const {
  return toast_.behavior.value_or(Theme::of(messenger_).toast.floating
                                      ? ToastBehavior::Floating
                                      : ToastBehavior::Fixed) == ToastBehavior::Floating;
}

// The first reason wins and later calls do nothing. closing_ is set before the animation reverses,
// because the status listener needs it to tell that the toast is to be finished.
void ToastView::close(ToastClosedReason reason) {
  if (closing_) return;
  closing_ = reason;
  timeout_.stop();
  entrance_.reverse();
}

QString ToastView::shownText() const {
  if (toast_.content.text) return *toast_.content.text;
  if (toast_.content.rich) return toast_.content.rich->plainText();
  return {};
}

QRectF ToastView::closeRect() const {
  if (!toast_.showCloseIcon.value_or(false)) return {};
  const double size = Theme::of(this).toast.closeSize;
  const QMarginsF pad = Theme::of(this).toast.padding;
  return QRectF(width() - pad.right() - size, (height() - size) / 2, size, size);
}

// The button ends at the close box, or at the right padding without one. With a right edge of 360,
// a label 50 wide and an actionPadding of 8, it is 66 wide and starts at 294.
QRectF ToastView::actionRect() const {
  if (!toast_.action) return {};
  const Theme& theme = Theme::of(this);
  const QFontMetricsF fm(theme.text.labelLarge.font());
  const double w = fm.horizontalAdvance(toast_.action->label) + 2 * theme.toast.actionPadding;
  const QRectF close = closeRect();
  const double right = close.isNull() ? width() - theme.toast.padding.right() : close.left();
  const double h = std::min<double>(height(), 36);
  return QRectF(right - w, (height() - h) / 2, w, h);
}

double ToastView::contentHeight(double width) const {
  if (custom_) return custom_->sizeHint().height();
  const QFontMetricsF fm(contentFont(Theme::of(this)));
  // The box is practically unlimited in height, so the wrapped text decides the result; the width
  // is kept at 1 or more for very narrow messengers.
  return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, shownText()).height();
}

QRect ToastView::placeIn(const QRect& area) const {
  const Theme& theme = Theme::of(messenger_);
  const QMarginsF pad = theme.toast.padding;
  const QMarginsF m = isFloating() ? margin_ : QMarginsF();
  const double width = area.width() - m.left() - m.right();
  // Width the text can't use. This has to match the right edge worked out in layoutChildren and
  // paintEvent, or the text would wrap differently from the height measured here.
  double reserved = pad.left() + pad.right();
  if (toast_.action)
    reserved += QFontMetricsF(theme.text.labelLarge.font()).horizontalAdvance(toast_.action->label) +
                2 * theme.toast.actionPadding + theme.toast.actionGap;
  if (toast_.showCloseIcon.value_or(false)) reserved += theme.toast.closeSize;
  const double height =
      std::max(theme.toast.minHeight, contentHeight(width - reserved) + pad.top() + pad.bottom());
  // QRect::bottom() is the last row inside, hence the + 1. In an area 600 high from 0, with a
  // bottom margin of 16 and a height of 48, the top is 599 + 1 - 16 - 48 = 536.
  return QRectF(area.left() + m.left(), area.bottom() + 1 - m.bottom() - height, width, height)
      .toAlignedRect();
}

void ToastView::layoutChildren() {
  if (!custom_) return;
  const ToastStyle& s = Theme::of(this).toast;
  const QMarginsF pad = s.padding;
  const QRectF action = actionRect();
  const QRectF close = closeRect();
  double right = width() - pad.right();
  // The action stands left of the close box, so when both exist its edge is the one that limits
  // the content.
  if (!close.isNull()) right = close.left();
  if (!action.isNull()) right = action.left() - s.actionGap;
  custom_->setGeometry(
      QRectF(QPointF(pad.left(), pad.top()), QPointF(right, height() - pad.bottom())).toRect());
}

void ToastView::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const ToastStyle& s = theme.toast;
  const double t = curves::easeOutCubic(entrance_.value());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Fades with the entrance and with the swipe: a toast 400 wide dragged by 100 is drawn at 0.75
  // of its entrance opacity. The divisor is at least 1, so a zero width doesn't divide by zero.
  p.setOpacity(t * std::clamp(1 - std::abs(swipe_) / std::max(1, width()), 0.0, 1.0));
  // Starts half its height too low and rises into place as t goes to 1; closing runs the same path
  // back.
  p.translate(swipe_, (1 - t) * height() / 2);
  const QRectF r = rect();
  const bool floating = isFloating();
  const QColor fill = orRole(s.background, theme.colors.inverseSurface);
  // The theme's shape applies to floating toasts only; a fixed one is filled with square corners.
  if (s.shape && floating) {
    p.fillPath(s.shape->outerPath(r, layoutDirection()), fill);
    s.shape->paint(p, r, layoutDirection());
  } else {
    QPainterPath shape;
    const double radius = floating ? s.radius : 0;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, fill);
  }
  const QRectF action = actionRect();
  const QRectF close = closeRect();
  if (!custom_) {
    double right = width() - s.padding.right();
    if (!close.isNull()) right = close.left();
    if (!action.isNull()) right = action.left() - s.actionGap;
    p.setPen(orRole(s.contentColor, theme.colors.inverseOnSurface));
    p.setFont(contentFont(theme));
    p.drawText(
        QRectF(QPointF(s.padding.left(), s.padding.top()), QPointF(right, height() - s.padding.bottom())),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shownText());
  }
  if (!action.isNull()) {
    p.setPen(orRole(s.actionColor, theme.colors.primaryContainer));
    p.setFont(theme.text.labelLarge.font());
    p.drawText(action, Qt::AlignCenter, toast_.action->label);
  }
  if (!close.isNull()) {
    p.setPen(orRole(s.contentColor, theme.colors.inverseOnSurface));
    QFont glyph = theme.text.labelLarge.font();
    glyph.setPixelSize(qRound(close.height() / 2));
    p.setFont(glyph);
    p.drawText(close, Qt::AlignCenter, QStringLiteral("✕"));
  }
}

}  // namespace ui
