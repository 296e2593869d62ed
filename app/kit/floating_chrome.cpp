/*
 * Keeps a bar floating over the page with an edge fade beneath it, and fades the two by a hidden
 * flag found in the surrounding scope. follow() finds the flag and subscribes to it; a change
 * starts the animation, and apply() hands its value to the fade box and the edge fade. While the
 * value is strictly between 0 and 1, the box paints the blurred glass and the glass panes inside
 * it paint none. The box paints before its child does, so the bar's content lands on top of that
 * glass.
 */
#include "kit/floating_chrome.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "ui/backdrop.h"
#include "ui/scope.h"

void FloatingChromeScope::provide(QWidget* owner, const FloatingChromeScope& scope) {
  ui::Scope<FloatingChromeScope>::provide(owner, scope);
}

Observable<bool>* FloatingChromeScope::hiddenOf(const QWidget* context) {
  const auto* s = ui::Scope<FloatingChromeScope>::maybeOf(context);
  return s ? s->value().hidden : nullptr;
}

double FloatingChromeScope::topFadeReachOf(const QWidget* context) {
  const auto* s = ui::Scope<FloatingChromeScope>::maybeOf(context);
  return s ? s->value().topFadeReach : kDefaultTopFadeReach;
}

EdgeTints* FloatingChromeScope::tintsOf(const QWidget* context) {
  const auto* s = ui::Scope<FloatingChromeScope>::maybeOf(context);
  return s ? s->value().tints : nullptr;
}

ChromeFade::ChromeFade(QWidget* child, QWidget* parent) : View(parent), child_(child) {
  child->setParent(this);
  child->show();
}

void ChromeFade::layoutChildren() { child_->setGeometry(rect()); }

void ChromeFade::setFade(double fade) {
  if (fade == fade_) return;
  // Read before fade_ changes, because it is compared below: going from 1 to 0.5 makes the clients
  // repaint, going from 0.5 to 0.4 does not, as the box was and stays lifted.
  const bool wasLifted = isLifted();
  fade_ = fade;
  // At 0 the child stays in place, so that it takes input again the moment
  // it is shown, but draws nothing.
  if (fade_ < 1) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect;
      child_->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, fade_));
  } else if (child_->graphicsEffect()) {
    child_->setGraphicsEffect(nullptr);
  }
  // The blurred images are kept only during a fade; both ends, 0 and 1, free them.
  if (!isLifted()) lifted_.clear();
  if (wasLifted != isLifted()) {
    // The clients stop or resume painting their own glass.
    for (QWidget* w : child_->findChildren<QWidget*>())
      if (dynamic_cast<ChromeGlassClient*>(w)) w->update();
  }
  update();
}

void ChromeFade::paintEvent(QPaintEvent*) {
  if (!isLifted()) return;
  QPainter painter(this);
  paintLiftedGlass(painter);
}

void ChromeFade::paintLiftedGlass(QPainter& painter) {
  // The backdrop is filtered at full strength and drawn at the fade's opacity, which is what the
  // filter at that strength gives: the filtered backdrop over the plain one at opacity fade.
  const auto& filter = GlassStyle::filter();
  painter.setRenderHint(QPainter::Antialiasing);
  // The marks of the last frame are cleared first. An area not painted in this pass, for instance
  // that of a client now hidden, is erased at the end.
  for (auto& [key, area] : lifted_) area.used = false;
  for (QWidget* w : child_->findChildren<QWidget*>()) {
    auto* client = dynamic_cast<ChromeGlassClient*>(w);
    if (!client || client->fade() != this || !w->isVisibleTo(this) || w->width() <= 0 || w->height() <= 0)
      continue;
    const QPoint at = w->mapTo(this, QPoint());
    int index = 0;
    for (const ChromeGlassClient::Area& glass : client->chromeGlass()) {
      // Keyed by widget and position in the list, so a client must list its areas in a stable
      // order to get its cached images back.
      LiftedArea& area = lifted_[{w, index++}];
      area.used = true;
      const ui::RoundedRect r{glass.rect.rect.translated(at), glass.rect.radius};
      // Grows outward to whole pixels: 10.4 to 20.6 becomes 10 to 21. The clip path is shifted so
      // that it counts from this box's corner.
      const QRect box = r.rect.toAlignedRect();
      const QImage& behind = area.backdrop.filtered(this, box, filter->sigma, filter->matrix,
                                                    r.path().translated(-QPointF(box.topLeft())));
      painter.save();
      painter.setOpacity(std::clamp(fade_, 0.0, 1.0));
      painter.drawImage(box.topLeft(), behind);
      painter.restore();
      // The painter's opacity is restored by now, as the finish multiplies it by fade_ itself;
      // left at 0.5 it would give 0.25.
      area.finish.paint(painter, r, glass.style, fade_);
    }
  }
  std::erase_if(lifted_, [](const auto& entry) { return !entry.second.used; });
}

int ChromeFade::liftedFilterRuns() const {
  int runs = 0;
  for (const auto& [key, area] : lifted_) runs += area.backdrop.filterRuns();
  return runs;
}

// The edge fade is a child of the parent and not of this view, as it reaches past the bar's
// rectangle, where a child would be clipped.
FloatingChromeFade::FloatingChromeFade(QWidget* bar, bool top, QWidget* parent)
    : View(parent), bar_(bar), top_(top), edge_(new EdgeFade(top, parent)) {
  bar->setParent(this);
  bar->show();
  edge_->show();
  if (top_) {
    tone_ = new ContentTone(QPointF(0, -1), this);
    tone_->annotate = true;
    tone_->show();
  }
  keep(fade_.listen([this] { apply(); }));
  fade_.setValue(1);
}

// The sibling is not deleted with this view's children. If the parent went first, edge_ is null
// and the delete does nothing.
FloatingChromeFade::~FloatingChromeFade() { delete edge_; }

QSize FloatingChromeFade::sizeHint() const { return bar_->sizeHint(); }

QRect FloatingChromeFade::edgeFadeGeometry() const {
  const QRect g = geometry();
  if (top_)
    return QRect(g.left(), g.top(), g.width(), g.height() + int(FloatingChromeScope::topFadeReachOf(this)));
  // A bottom bar at y 700 with height 60 gets a fade that starts at 664 and is 96 tall, so the
  // lower edges coincide.
  return QRect(g.left(), g.top() - int(kBottomFadeReach), g.width(), g.height() + int(kBottomFadeReach));
}

void FloatingChromeFade::setTopPadding(double padding) {
  topPadding_ = padding;
  requestLayout();
}

void FloatingChromeFade::layoutChildren() {
  (box_ ? static_cast<QWidget*>(box_) : bar_)->setGeometry(rect());
  if (tone_) {
    tone_->setGeometry(0, 0, width(), int(std::max(1.0, std::ceil(topPadding_))));
    tone_->raise();
  }
  if (edge_) edge_->setGeometry(edgeFadeGeometry());
}

bool FloatingChromeFade::event(QEvent* e) {
  if (!edge_) return View::event(e);
  switch (e->type()) {
    case QEvent::ParentChange:
      edge_->setParent(parentWidget());
      edge_->show();
      follow();
      break;
    case QEvent::Show:
      follow();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      edge_->setGeometry(edgeFadeGeometry());
      edge_->stackUnder(this);
      break;
    default:
      break;
  }
  return View::event(e);
}

void FloatingChromeFade::follow() {
  // A replaced scope is followed at once.
  auto* scope = ui::Scope<FloatingChromeScope>::maybeOf(this);
  if (scope != scope_) {
    scope_ = scope;
    scopeSubscription_ =
        scope ? scope->listen([this](const FloatingChromeScope&) { follow(); }) : Subscription();
  }
  Observable<bool>* hidden = FloatingChromeScope::hiddenOf(this);
  // followed_ lets the first run through even without a flag, when both pointers are null.
  if (followed_ && hidden == hidden_) return;
  followed_ = true;
  hidden_ = hidden;
  hiddenSubscription_ = {};
  if (hidden && !box_) {
    box_ = new ChromeFade(bar_, this);
    box_->setGeometry(rect());
    box_->show();
  } else if (!hidden && box_) {
    // The bar leaves the box first, because deleting the box deletes its children.
    bar_->setParent(this);
    bar_->show();
    delete box_;
    box_ = nullptr;
  }
  // A new flag takes effect at once, without animation.
  const bool hiddenNow = hidden && hidden->value();
  fade_.setValue(hiddenNow ? 0 : 1);
  setAttribute(Qt::WA_TransparentForMouseEvents, hiddenNow);
  if (hidden) hiddenSubscription_ = hidden->listen([this](const bool& h) { hiddenChanged(h); });
  requestLayout();
}

void FloatingChromeFade::hiddenChanged(bool hidden) {
  // Set before the animation starts, so a bar coming back takes clicks from its first frame and
  // not only once fully shown.
  setAttribute(Qt::WA_TransparentForMouseEvents, hidden);
  fade_.animateTo(hidden ? 0 : 1, hidden ? kHideMs : kShowMs, ui::curves::easeOut);
}

void FloatingChromeFade::apply() {
  if (box_) box_->setFade(fade_.value());
  if (hidden_ && edge_) edge_->setOpacity(fade_.value());
}
