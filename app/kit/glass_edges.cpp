/*
 * Paints the fades, title glows and tone samples that depend on which coloured page lies under
 * glass chrome. A source registers with the tints of its scope when shown and leaves when hidden;
 * either change notifies the widgets following those tints, which then repaint. A fade clips one
 * gradient per source to its rounded bounds and fills the remainder with the base colour, while a
 * tone widget looks up the single colour at its sample point. Both work out positions afresh when
 * painting, since a source that merely moves sends no notice.
 */
#include "kit/glass_edges.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "kit/floating_chrome.h"
#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/frame_scheduler.h"
#include "ui/shape_border.h"

namespace {

// A source's rounded bounds in `box`'s coordinates.
QPainterPath boundsIn(const QWidget* box, const EdgeTintSource* source, QRectF* rect = nullptr) {
  // Goes through global coordinates, so the two widgets need not share a parent.
  const QRectF r(box->mapFromGlobal(source->mapToGlobal(QPoint())), QSizeF(source->size()));
  if (rect) *rect = r;
  QPainterPath path;
  path.addRoundedRect(r, source->radius(), source->radius());
  return path;
}

bool laidOut(const EdgeTintSource* s) { return s->isAttached() && s->width() > 0 && s->height() > 0; }

// Follows the tints of the scope above `widget`, repainting it on their changes.
void follow(QWidget* widget, EdgeTints*& listening, Subscription& changes) {
  EdgeTints* tints = FloatingChromeScope::tintsOf(widget);
  // Events and painting both call this, so unchanged tints return before the subscription is
  // touched.
  if (tints == listening) return;
  listening = tints;
  changes = tints ? tints->changes().listen([widget] { widget->update(); }) : Subscription();
}

}  // namespace

EdgeTints::EdgeTints(Notifier* extra) {
  if (extra)
    extra_ = extra->listen([this] {
      // Reaches changes_ only; listeners of notifier() do not hear the extra notifier.
      if (alive_) changes_.notify();
    });
}

EdgeTints::~EdgeTints() {
  dispose();
  // A source that outlives the registry must not call remove() on it when it hides or is destroyed
  // later.
  for (EdgeTintSource* s : sources_) s->tints_ = nullptr;
}

void EdgeTints::setBase(std::optional<QColor> base) {
  if (base == base_) return;
  base_ = base;
  _changed();
}

void EdgeTints::_changed() {
  if (!alive_) return;
  changed_.notify();
  changes_.notify();
}

void EdgeTints::dispose() {
  alive_ = false;
  extra_ = {};
}

void EdgeTints::add(EdgeTintSource* source) {
  sources_.push_back(source);
  _changed();
}

void EdgeTints::remove(EdgeTintSource* source) {
  std::erase(sources_, source);
  _changed();
}

EdgeTintSource::EdgeTintSource(QColor color, double radius, QWidget* parent)
    : View(parent), color_(color), radius_(radius) {}

EdgeTintSource::~EdgeTintSource() { detach(); }

void EdgeTintSource::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  if (attached_ && tints_) tints_->_changed();
}

void EdgeTintSource::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  if (attached_ && tints_) tints_->_changed();
}

void EdgeTintSource::setTints(EdgeTints* tints) {
  if (tints == tints_) return;
  const bool wasAttached = attached_;
  // Has to run before the pointer changes, because detach() removes the source from the registry
  // tints_ still names.
  detach();
  tints_ = tints;
  if (wasAttached) attach();
}

void EdgeTintSource::attach() {
  if (attached_) return;
  // Set even without tints, so that a later setTints() knows to register the source.
  attached_ = true;
  if (tints_) tints_->add(this);
}

void EdgeTintSource::detach() {
  if (!attached_) return;
  attached_ = false;
  if (tints_) tints_->remove(this);
}

bool EdgeTintSource::event(QEvent* e) {
  if (e->type() == QEvent::Show) {
    // Looked up at each show, as the widget may sit under another scope by then, and before
    // attach(), which registers with whatever tints_ holds.
    setTints(FloatingChromeScope::tintsOf(this));
    attach();
  } else if (e->type() == QEvent::Hide) {
    detach();
  }
  return View::event(e);
}

EdgeFade::EdgeFade(bool top, QWidget* parent) : QWidget(parent), top_(top) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLinearGradient EdgeFade::_gradient(const QColor& color, bool top, const QRectF& rect) {
  const QPointF from(rect.center().x(), rect.top());
  const QPointF to(rect.center().x(), rect.bottom());
  QLinearGradient g(top ? from : to, top ? to : from);
  // The half cosine gives opacity 0.85 at the edge, 0.425 at the middle stop (i = 5) and 0 at the
  // last.
  for (int i = 0; i < kStops; ++i)
    g.setColorAt(i / 10.0, ui::atOpacity(color, (std::cos(i * M_PI / 10) * 0.5 + 0.5) * 0.85));
  return g;
}

void EdgeFade::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

bool EdgeFade::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) follow(this, listening_, changes_);
  return QWidget::event(e);
}

void EdgeFade::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  follow(this, listening_, changes_);
  QPainter p(this);
  p.setOpacity(opacity_);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  const QColor page = glass::pageColorOf(this);
  if (!listening_) {
    p.fillRect(r, _gradient(page, top_, r));
    return;
  }
  const QColor base = listening_->base().value_or(page);
  QPainterPath rest;
  // Odd-even filling makes holes of the shapes added below: a point in the rectangle alone counts
  // once and is filled, one also inside a source counts twice and is left out.
  rest.setFillRule(Qt::OddEvenFill);
  rest.addRect(r);
  bool drawn = false;
  for (const EdgeTintSource* source : listening_->sources()) {
    if (!laidOut(source)) continue;
    QRectF bounds;
    const QPainterPath shape = boundsIn(this, source, &bounds);
    const QRectF overlap = bounds.intersected(r);
    if (overlap.width() <= 0 || overlap.height() <= 0) continue;
    rest.addPath(shape);
    p.save();
    p.setClipPath(shape);
    // The gradient spans the whole fade, not the source's bounds, so the opacity lines up where
    // two colours meet.
    p.fillRect(r, _gradient(source->color(), top_, r));
    p.restore();
    drawn = true;
  }
  if (drawn) p.setClipPath(rest);
  p.fillRect(r, _gradient(base, top_, r));
}

ContentTone::ContentTone(QPointF alignment, QWidget* parent) : QWidget(parent), alignment_(alignment) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

TitleHaze::TitleHaze(QWidget* parent) : ContentTone(QPointF(0, 0), parent) { painter = &TitleHaze::paint; }

void TitleHaze::paint(QPainter& painter, const QRectF& capsule, const QColor& tone) {
  constexpr double kInset = 4;
  constexpr double kBlur = 14;
  constexpr int kSteps = 7;
  const QRectF glow = capsule.adjusted(kInset, kInset, -kInset, -kInset);
  if (glow.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::withOpacity(tone, 0.6 / kSteps));
  // Layers from half the blur outside the edge to half inside: their sum ramps up across the blur.
  for (int i = 0; i < kSteps; ++i) {
    // Runs from 7 down to -7 in steps of about 2.33. The glow is inset by only 4, so the widest
    // layer would reach 3 px past the capsule and is cut to it.
    const double grow = kBlur / 2 - kBlur * i / (kSteps - 1);
    const QRectF layer = glow.adjusted(-grow, -grow, grow, grow) & capsule;
    if (layer.isEmpty()) continue;
    const double radius = layer.height() / 2;
    painter.drawRoundedRect(layer, radius, radius);
  }
  painter.restore();
}

bool ContentTone::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) follow(this, listening_, changes_);
  return QWidget::event(e);
}

void ContentTone::paintEvent(QPaintEvent*) {
  follow(this, listening_, changes_);
  // Maps -1..1 to 0..size: on a widget 200 px wide, alignment 0 samples x = 100 and -1 samples x =
  // 0.
  const QPointF point((alignment_.x() + 1) / 2 * width(), (alignment_.y() + 1) / 2 * height());
  const QColor page = glass::pageColorOf(this);
  const QColor fallback = listening_ && listening_->base() ? *listening_->base() : page;
  const QColor tone = glass::contentToneAt(this, point, listening_, fallback);
  tone_ = tone;
  if (painter) {
    QPainter p(this);
    painter(p, rect(), tone);
  }
  if (annotate) darkIcons_ = AppTheme::isLightTile(tone);
  // reported_ starts empty, so the first paint with a listener reports. It is set before the
  // callback runs, so repaints in between do not queue the same tone again.
  if (onTone && tone != reported_) {
    reported_ = tone;
    // Reported after the frame, never while painting.
    QPointer<ContentTone> guard(this);
    ui::FrameScheduler::addPostFrameCallback([guard, tone](qint64) {
      // By the time the frame is over the widget may be gone or its listener cleared.
      if (guard && guard->onTone) guard->onTone(tone);
    });
    ui::FrameScheduler::scheduleFrame();
  }
}

namespace glass {

QColor contentToneAt(const QWidget* box, QPointF point, EdgeTints* tints, const QColor& fallback) {
  if (!tints) return fallback;
  for (const EdgeTintSource* source : tints->sources()) {
    if (!laidOut(source)) continue;
    // Sources are tried in order of registration; a point in the cut of a rounded corner misses
    // and falls through to the next source or the fallback.
    if (boundsIn(box, source).contains(point)) return source->color();
  }
  return fallback;
}

EdgeFades withEdgeFades(QWidget* view, std::optional<double> blocker, bool top, double topPadding,
                        double bottomPadding) {
  QWidget* parent = view->parentWidget();
  EdgeFades fades;
  fades.bottom = new EdgeFade(false, parent);
  if (top) fades.top = new EdgeFade(true, parent);
  if (blocker) fades.blocker = new QWidget(parent);
  const auto place = [view, fades, blocker, topPadding, bottomPadding] {
    const QRect g = view->geometry();
    const int bottomHeight = int(bottomPadding + 116);
    // QRect::bottom() is top + height - 1, hence the + 1: a view at y 0, 800 high, with padding 20
    // gets a fade 136 high at y 664.
    fades.bottom->setGeometry(g.left(), g.bottom() + 1 - bottomHeight, g.width(), bottomHeight);
    if (fades.top) fades.top->setGeometry(g.left(), g.top(), g.width(), int(topPadding + 36));
    if (fades.blocker)
      fades.blocker->setGeometry(g.left(), g.bottom() + 1 - int(*blocker), g.width(), int(*blocker));
  };
  place();
  // Raised in this order, so the blocker ends up above both fades, which let the mouse through.
  for (QWidget* w : {static_cast<QWidget*>(fades.bottom), static_cast<QWidget*>(fades.top), fades.blocker}) {
    if (!w) continue;
    w->show();
    w->raise();
  }
  // Follows the view: an event filter owned by the bottom fade.
  struct Follower : QObject {
    std::function<void()> place;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Move || e->type() == QEvent::Resize) place();
      return false;
    }
  };
  auto* follower = new Follower;
  // The follower dies with the bottom fade, and Qt then drops it as a filter of the view.
  follower->setParent(fades.bottom);
  follower->place = place;
  view->installEventFilter(follower);
  return fades;
}

double bottomSearchReach(double bottomPadding, bool action) {
  // Without padding this gives 72 with an action and 64 without.
  return bottomPadding + 16 + (action ? 56 : 48);
}

}  // namespace glass
