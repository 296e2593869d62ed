#include "screens/sketch/canvas/sketch_page_view.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include "pdf/pdf_js_io.h"
#include "screens/sketch/canvas/sketch_add_page_button.h"
#include "screens/sketch/canvas/sketch_doc_scrollbar.h"
#include "screens/sketch/canvas/sketch_palm_claim.h"
#include "ui/curves.h"
#include "ui/pointer_router.h"
#include "ui/scroll_physics.h"
#include "ui/simulation.h"
#include "ui/theme.h"

SketchPageView::SketchPageView(std::function<PageCanvasParams(int page, double width)> paramsFor,
                               QWidget* parent)
    : ui::View(parent), paramsFor_(std::move(paramsFor)) {
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
  detector->onScroll = [this](const ui::PointerEvent& e) { return onScroll(e); };
  // Two touches are the view's pan and zoom, not a page's gesture.
  detector->add(std::make_unique<MultiTouchClaimRecognizer>());
  detector->onHover = [this](const ui::PointerEvent& e) {
    if (e.device == ui::PointerDevice::Stylus || e.device == ui::PointerDevice::Eraser) {
      lastPenMs_ = Clock::monotonicMs();
      notePen();
    }
    if (onHover) onHover(e);
  };
  wheelRest_.setCallback([this] { releasePull(); });
  penActiveTimer_.setCallback([this] {
    if (pensDown_ > 0)
      penActiveTimer_.start(kPenActiveMs);
    else
      penActive_.set(false);
  });
  flingSub_ = fling_.listen([this] { onFlingFrame(); });
  flingHSub_ = flingH_.listen([this] { onFlingHFrame(); });
  bounceSub_ = bounce_.listen([this] {
    over_ = bounce_.isAnimating() ? bounce_.value() : 0;
    setPullShown();
    place();
  });
  crossBounceSub_ = crossBounce_.listen([this] {
    cross_ = crossBounce_.isAnimating() ? crossBounce_.value() : 0;
    place();
  });
  buildScrollbars();
  // Each axis that does not bounce eases back from where the spring-back began.
  springSub_ = spring_.listen([this] {
    const double fade = 1 - ui::curves::easeOutCubic(spring_.value());
    if (!bounce_.isAnimating()) over_ = springFrom_ * fade;
    if (!crossBounce_.isAnimating()) cross_ = crossFrom_ * fade;
    setPullShown();
    place();
  });
  glideSub_ = glide_.listen([this] {
    setScroll(u_, glideFrom_ + (glideTo_ - glideFrom_) * ui::curves::easeInOutCubic(glide_.value()));
  });
  slideSub_ = slide_.listen([this] { setScroll(slide_.value(), v_); });
}

SketchPageView::~SketchPageView() { stopFling(); }

void SketchPageView::setAddPageShown(bool shown) {
  if (!shown) {
    delete addPage_;
    addPage_ = nullptr;
    return;
  }
  if (addPage_) return;
  addPage_ = new SketchAddPageButton(this);
  addPage_->onPressed = [this] {
    if (onAddPage) onAddPage();
  };
  addPage_->show();
  place();
}

void SketchPageView::setPages(QList<double> aspects) {
  aspects_ = std::move(aspects);
  // Pages past the end go at once; the rest take their new parameters.
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    if (it.key() >= aspects_.size()) {
      delete it.value();
      it = canvases_.erase(it);
    } else {
      ++it;
    }
  }
  refresh();
}

void SketchPageView::refresh() {
  const sketch_layout::Layout l = pageLayout();
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it)
    it.value()->setParams(paramsFor_(it.key(), l.pageWidthOf(it.key())));
  place();
  syncTicks();
}

void SketchPageView::setInsets(double top, double bottom) {
  if (top == top_ && bottom == bottom_) return;
  top_ = top;
  bottom_ = bottom;
  requestLayout();
}

void SketchPageView::setChromeDrop(double drop) {
  chromeDrop_ = drop;
  placeScrollbars();
}

void SketchPageView::setSpread(bool spread) {
  if (spread == spread_) return;
  spread_ = spread;
  refresh();
}

void SketchPageView::setHorizontal(bool horizontal) {
  if (horizontal == horizontal_) return;
  stopFling();
  stopBounce();
  spring_.stop();
  over_ = 0;
  cross_ = 0;
  horizontal_ = horizontal;
  zoom_ = std::max(zoom_, minZoom());
  refresh();
  placeScrollbars();
}

sketch_layout::Layout SketchPageView::pageLayout() const {
  sketch_layout::Layout l;
  l.view = size();
  l.zoom = zoom_;
  l.topInset = top_;
  l.bottomInset = bottom_;
  l.spread = spread_;
  l.horizontal = horizontal_;
  l.aspects = aspects_;
  return l;
}

QList<int> SketchPageView::builtPages() const {
  QList<int> pages = canvases_.keys();
  std::sort(pages.begin(), pages.end());
  return pages;
}

void SketchPageView::applyZoom(QPointF focal, double zoom) {
  const double next = zoomLocked_ ? zoom_ : std::clamp(zoom, minZoom(), sketch_layout::kMaxZoom);
  if (std::abs(next / zoom_ - 1) <= 1e-9) return;
  autoFit_ = false;
  const auto [u, v] = sketch_layout::zoomAbout(pageLayout(), next, focal, u_, v_);
  zoom_ = next;
  refresh();
  setScroll(clampH(u), v);
}

void SketchPageView::fitNow(QPointF focal) {
  if (zoomLocked_) return;
  applyZoom(focal, pageLayout().fitZoom());
  autoFit_ = true;
  fitKey_.clear();
  requestLayout();
}

void SketchPageView::zoomStep(QPointF focal, double factor) {
  const double wanted = zoom_ * factor;
  const double fit = pageLayout().fitZoom();
  double target = wanted;
  if (!zoomLocked_ && !horizontal_) {
    if (std::abs(zoom_ - fit) >= 1e-6) {
      // A step that would cross the fit zoom stops on it.
      if ((zoom_ - fit) * (wanted - fit) <= 0) {
        detent_ = 0;
        target = fit;
      }
    } else {
      detent_ += std::log(factor);
      if (std::abs(detent_) <= kFitDetent) return;
      target = fit * std::exp(detent_ - std::copysign(kFitDetent, detent_));
      detent_ = 0;
    }
  }
  applyZoom(focal, target);
}

// A wheel or trackpad scroll: Ctrl held zooms about the pointer, Shift turns the wheel sideways.
bool SketchPageView::onScroll(const ui::PointerEvent& e) {
  stopFling();
  if (bouncing()) springBack();
  const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
  QPointF delta = e.scrollDelta;  // positive y moves the content up, towards its end
  if (keys & Qt::ControlModifier) {
    if (delta.isNull()) return true;
    zoomStep(e.localPosition(this), delta.y() >= 0 ? 1 / sketch_layout::kZoomStep : sketch_layout::kZoomStep);
    return true;
  }
  if (onScrollIntent) onScrollIntent();
  if (horizontal_) {
    wheelSideways(delta);
    return true;
  }
  if (keys & Qt::ShiftModifier && delta.x() == 0) {
    setScroll(u_ + delta.y(), v_);
    return true;
  }
  // At the end the wheel pulls on; the pull ends when the wheel rests.
  const bool pulls = addPage_ && onPullAdd && !pullAdding_ &&
                     (over_ > 0 || (delta.y() > 0 && v_ >= pageLayout().vMaxExtent() - 0.5));
  if (!pulls) {
    setScroll(u_ + delta.x(), v_ + delta.y());
    return true;
  }
  spring_.stop();
  setScroll(u_ + delta.x(), v_);
  panBy(0, delta.y());
  if (over_ > 0)
    wheelRest_.start(kWheelRestMs);
  else
    wheelRest_.stop();
  return true;
}

// Fingers pan the view, unless they draw, and so does a mouse dragged from the space between the pages;
// the pages see the same events first.
void SketchPageView::onPointer(const ui::PointerEvent& e) {
  if (e.phase == ui::PointerPhase::Down && onDown) onDown(e);
  trackGapTap(e);
  if (e.phase == ui::PointerPhase::Down) {
    stopFling();
    slide_.stop();
    // A press during a bounce lets the stretch go back at once rather than keep it.
    if (bouncing()) {
      stopBounce();
      springBack();
    }
  }
  if (e.device == ui::PointerDevice::Stylus || e.device == ui::PointerDevice::Eraser) {
    if (e.phase == ui::PointerPhase::Down) {
      ++pensDown_;
      // A pen down ends the touch gesture in progress: its touches are a resting hand until they lift.
      for (int pointer : std::as_const(panning_)) {
        palms_.insert(pointer);
        if (onPalm) onPalm(pointer, true);
      }
      panning_.clear();
      heldBack_.clear();
      pinchEnd();
      if (onTouchPan) onTouchPan(0);
      if (taps_) taps_->penDown();
      springBack();
    }
    if (e.isEnd()) pensDown_ = std::max(pensDown_ - 1, 0);
    lastPenMs_ = Clock::monotonicMs();
    notePen();
    return;
  }
  if (scrollbarDrag_) return;
  if (e.device == ui::PointerDevice::Mouse) {
    if (e.phase == ui::PointerPhase::Down && e.buttons == Qt::LeftButton &&
        onEmptySpace(e.localPosition(this))) {
      mousePan_ = e.pointer;
      panTravel_ = QPointF();
      spring_.stop();
    } else if (e.pointer == mousePan_ && e.phase == ui::PointerPhase::Move) {
      if (onScrollIntent) onScrollIntent();
      panTravel_ += e.delta;
      panBy(-e.delta.x(), -e.delta.y());
    } else if (e.pointer == mousePan_ && e.isEnd()) {
      mousePan_ = -1;
      if (horizontal_)
        releaseSideways(QPointF());
      else
        releasePull();
    }
    return;
  }
  if (e.device == ui::PointerDevice::Touch) onTouch(e);
}

void SketchPageView::setTapHooks(SketchTouchTaps::Hooks hooks) {
  std::function<bool()> active = std::move(hooks.active);
  hooks.active = [this, active] { return pensDown_ == 0 && (!active || active()); };
  taps_ = std::make_unique<SketchTouchTaps>(std::move(hooks));
}

// A touch that lands while a pen is down or just after the pen was used belongs to the hand that holds it.
bool SketchPageView::palmNow() const {
  return pensDown_ > 0 || Clock::monotonicMs() - lastPenMs_ < kPalmAfterPenMs;
}

void SketchPageView::palm(int pointer, bool on) {
  if (on)
    palms_.insert(pointer);
  else
    palms_.remove(pointer);
  if (onPalm) onPalm(pointer, on);
}

// A short press beside the pages, by any pointer, and a mouse click there.
void SketchPageView::trackGapTap(const ui::PointerEvent& e) {
  if (e.phase == ui::PointerPhase::Down) {
    gapTap_.reset();
    if (onEmptySpace(e.localPosition(this))) gapTap_ = GapTap{e.pointer, e.position, Clock::monotonicMs()};
    return;
  }
  if (!e.isEnd() || !gapTap_ || gapTap_->pointer != e.pointer) return;
  const GapTap tap = *gapTap_;
  gapTap_.reset();
  if (e.phase != ui::PointerPhase::Up) return;
  const double moved = QLineF(tap.at, e.position).length();
  const qint64 held = Clock::monotonicMs() - tap.ms;
  if (moved < kGapTapSlop && held < SketchTouchTaps::kTapMs && onGapTap) onGapTap();
  if (e.device == ui::PointerDevice::Mouse && moved <= SketchTouchTaps::kSlop &&
      held < SketchTouchTaps::kTapMs && onTap)
    onTap();
}

void SketchPageView::startPanning(const ui::PointerEvent& e) {
  panning_.insert(e.pointer);
  touchStart_.insert(e.pointer, e.position);
  panOrder_.removeAll(e.pointer);
  panOrder_ << e.pointer;
  touchAt_.insert(e.pointer, e.localPosition(this));
  spring_.stop();
  velocity_ = ui::VelocityTracker();
  velocity_.addPosition(Clock::monotonicMs(), e.position);
  if (onTouchPan) onTouchPan(int(panning_.size()));
  if (panning_.size() == 2 && onSecondFinger) onSecondFinger();
  pinchDown();
}

// A touch held back after the pen: it lifts as a tap finger, or pans once it has moved past the slop.
bool SketchPageView::heldBackTouch(const ui::PointerEvent& e) {
  const auto it = heldBack_.constFind(e.pointer);
  if (it == heldBack_.cend()) return false;
  if (e.phase == ui::PointerPhase::Move) {
    if (QLineF(*it, e.position).length() <= SketchTouchTaps::kSlop) return true;
    const QPointF start = *it;
    heldBack_.remove(e.pointer);
    palm(e.pointer, false);
    if (taps_) taps_->move(e.pointer, e.position);
    startPanning(e);
    touchStart_.insert(e.pointer, start);
    panMoved_ = true;  // past the slop already
  } else if (e.isEnd()) {
    heldBack_.remove(e.pointer);
    palm(e.pointer, false);
    if (taps_) taps_->up(e.pointer, e.phase == ui::PointerPhase::Cancel, false);
  }
  return true;
}

void SketchPageView::onTouch(const ui::PointerEvent& e) {
  if (heldBackTouch(e)) return;
  if (palms_.contains(e.pointer)) {
    if (e.isEnd()) palm(e.pointer, false);
    return;
  }
  const bool fingerDrawsNow = fingerDraws && fingerDraws();
  switch (e.phase) {
    case ui::PointerPhase::Down:
      if (pensDown_ > 0) {
        palm(e.pointer, true);
        return;
      }
      if (taps_) taps_->down(e.pointer, e.position);
      // The first finger of a gesture.
      if (panning_.isEmpty() && heldBack_.isEmpty()) {
        panTravel_ = QPointF();
        panMoved_ = false;
      }
      // Just after the pen the hand that holds it may rest on the page: held back, not yet panning.
      if (holdsBack && holdsBack() && Clock::monotonicMs() - lastPenMs_ < kPalmAfterPenMs) {
        palm(e.pointer, true);
        heldBack_.insert(e.pointer, e.position);
        return;
      }
      startPanning(e);
      break;
    case ui::PointerPhase::Move:
      if (!panning_.contains(e.pointer)) return;
      if (itemHolds && itemHolds()) return;
      if (taps_) taps_->move(e.pointer, e.position);
      touchAt_.insert(e.pointer, e.localPosition(this));
      if (panning_.size() == 1) velocity_.addPosition(Clock::monotonicMs(), e.position);
      if (pinchMove()) break;
      // One finger that draws moves nothing; several fingers move the view by their mean.
      if (panning_.size() == 1 && fingerDrawsNow) break;
      // One finger moves the view once it has left its slop, from that move on.
      if (panning_.size() == 1 && !panMoved_) {
        if (QLineF(touchStart_.value(e.pointer), e.position).length() <= kPanSlop) break;
        panMoved_ = true;
      }
      if (onScrollIntent) onScrollIntent();
      panTravel_ += e.delta / double(panning_.size());
      panBy(-e.delta.x() / double(panning_.size()), -e.delta.y() / double(panning_.size()));
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      const bool single = panning_.size() == 1;
      const bool pinchEnding = panning_.size() == 2 && pinchBase_.has_value();
      if (!panning_.remove(e.pointer)) return;
      panOrder_.removeAll(e.pointer);
      touchAt_.remove(e.pointer);
      touchStart_.remove(e.pointer);
      // A pinch that ends on a page scrolled sideways lets it go back to the fit and onto a whole page.
      if (pinchEnding && pageLayout().snapHorizontal()) {
        if (std::abs(zoom_ - fitZoom()) > 1e-9) applyZoom(pinchFocus_, fitZoom());
        snapToPage(0);
      }
      if (panning_.size() < 2) pinchEnd();
      if (taps_) taps_->up(e.pointer, e.phase == ui::PointerPhase::Cancel);
      if (onTouchPan) onTouchPan(int(panning_.size()));
      if (!panning_.isEmpty()) return;
      const bool moved = std::exchange(panMoved_, false);
      if (e.phase == ui::PointerPhase::Cancel) {
        springBack();
        if (pageLayout().snapHorizontal()) snapToPage(0);
        return;
      }
      const bool flings = single && !fingerDrawsNow && moved;
      if (horizontal_) {
        releaseSideways(flings ? std::optional<QPointF>(velocity_.velocity(Clock::monotonicMs()))
                               : std::nullopt);
        break;
      }
      const bool pulled = over_ > 0;
      releasePull();
      if (flings && !pulled) startFling(velocity_.velocity(Clock::monotonicMs()));
      break;
    }
    default:
      break;
  }
}

// A released pan goes on along the content on each axis it moved fast enough on, slowing down. At an end
// of the pages it bounces; across the scroll direction only when the release ran along that axis or the
// view scrolls there, so a page that fits the view does not wobble under a diagonal flick.
void SketchPageView::startFling(QPointF velocity) {
  ui::ClampingScrollPhysics physics;
  const sketch_layout::Layout l = pageLayout();
  flingAlongX_ = sketch_layout::alongAxis(velocity, false);
  flingAlongY_ = sketch_layout::alongAxis(velocity, true);
  if (std::abs(velocity.y()) > kMinFling) {
    std::unique_ptr<ui::Simulation> sim = physics.createBallisticSimulation(
        ui::ScrollMetrics{v_, 0, l.vMaxExtent(), double(height())}, -velocity.y());
    if (sim) {
      flingSpeed_ = -velocity.y();
      fling_.setValue(v_);
      fling_.animateWith(std::move(sim));
    } else if (!horizontal_ || flingAlongY_ || l.vMaxExtent() > 0) {
      bounceImpact(true, -velocity.y());  // already resting at the end it flings towards
    }
  }
  if (std::abs(velocity.x()) > kMinFling) {
    std::unique_ptr<ui::Simulation> sim = physics.createBallisticSimulation(
        ui::ScrollMetrics{u_, 0, l.hMaxExtent(), double(width())}, -velocity.x());
    if (sim) {
      flingH_.setValue(u_);
      flingH_.animateWith(std::move(sim));
    } else if (horizontal_ || flingAlongX_ || l.hMaxExtent() > 0) {
      bounceImpact(false, -velocity.x());
    }
  }
}

void SketchPageView::onFlingFrame() {
  const double wanted = fling_.value();
  const double max = pageLayout().vMaxExtent();
  const double v = std::clamp(wanted, 0.0, max);
  PageCanvas::viewFlingSpeed = std::max(fling_.isAnimating() ? std::abs(fling_.velocity()) : 0.0,
                                        flingH_.isAnimating() ? std::abs(flingH_.velocity()) : 0.0);
  setScroll(u_, v);
  // The simulation ends on the frame that crosses an end, and has no speed left to tell then.
  if (fling_.isAnimating()) flingSpeed_ = fling_.velocity();
  if (std::abs(v - wanted) < 0.5) return;
  // Ran into an end: the speed it had there swings the view past it.
  const double impact = flingSpeed_;
  fling_.stop();
  if (!flingH_.isAnimating()) PageCanvas::viewFlingSpeed = 0;
  if (!horizontal_ || flingAlongY_ || max > 0) bounceImpact(true, impact);
}

void SketchPageView::onFlingHFrame() {
  const double wanted = flingH_.value();
  const double max = pageLayout().hMaxExtent();
  const double u = horizontal_ ? clampH(wanted) : std::clamp(wanted, 0.0, max);
  setScroll(u, v_);
  if (flingH_.isAnimating()) flingHSpeed_ = flingH_.velocity();
  if (std::abs(u - wanted) < 0.5) return;
  flingH_.stop();
  if (!fling_.isAnimating()) PageCanvas::viewFlingSpeed = 0;
  // A fling into the first or the last page's end bounces; one at a zoomed page's inner edge stops there.
  if ((horizontal_ || flingAlongX_ || max > 0) && (u <= 0.5 || u >= max - 0.5))
    bounceImpact(false, flingHSpeed_);
}

void SketchPageView::bounceImpact(bool vertical, double velocity) {
  const double u = std::clamp(velocity, -kBounceCap, kBounceCap);
  const bool along = vertical != horizontal_;
  // The spring-back under way leaves this axis to the bounce.
  (along ? springFrom_ : crossFrom_) = 0;
  const double from = along ? over_ : cross_;
  (along ? bounce_ : crossBounce_)
      .animateWith(std::make_unique<ui::SpringSimulation>(ui::SpringDescription{1, 260, 30}, from, 0, 2 * u));
}

void SketchPageView::stopBounce() {
  bounce_.stop();
  crossBounce_.stop();
}

void SketchPageView::stopFling() {
  fling_.stop();
  flingH_.stop();
  PageCanvas::viewFlingSpeed = 0;
}

int SketchPageView::pageAt(QPointF at) const {
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it)
    if (it.value()->geometry().contains(at.toPoint())) return it.key();
  return -1;
}

// Beside the pages, and clear of what stands over them and takes pointers: the add-page button, a shown
// scrollbar, the write-along cue.
bool SketchPageView::onEmptySpace(QPointF at) const { return childAt(at.toPoint()) == nullptr; }

void SketchPageView::jumpTo(double v) { setScroll(u_, v); }

void SketchPageView::jumpToOffsets(double u, double v) { setScroll(u, v); }

void SketchPageView::jumpToPage(int page) {
  const sketch_layout::Layout l = pageLayout();
  if (l.rowCount() == 0) return;
  const double offset = l.rowOffset(l.rowOf(std::clamp(page, 0, int(aspects_.size()) - 1)));
  if (horizontal_)
    setScroll(offset, v_);
  else
    setScroll(u_, offset);
}

void SketchPageView::setScroll(double u, double v) {
  const double oldU = u_, oldV = v_;
  u_ = u;
  v_ = v;
  clampScroll();
  if (u_ == oldU && v_ == oldV) return;
  PdfCache::noteScrollActivity();
  place();
  if (v_ != oldV) vBar_->activity();
  if (u_ != oldU) hBar_->activity();
  moved_.notify();
}

void SketchPageView::clampScroll() {
  const sketch_layout::Layout l = pageLayout();
  u_ = std::clamp(u_, 0.0, l.hMaxExtent());
  v_ = std::clamp(v_, 0.0, l.vMaxExtent());
}

bool SketchPageView::fitOnLayout() {
  if (!autoFit_ || zoomLocked_ || width() <= 0 || height() <= 0) return false;
  const sketch_layout::Layout l = pageLayout();
  const QString key = QStringLiteral("%1x%2|%3|%4|%5/%6|%7")
                          .arg(std::lround(l.view.width()))
                          .arg(std::lround(l.view.height()))
                          .arg(horizontal_ ? QStringLiteral("h") : QStringLiteral("v"))
                          .arg(spread_ ? QStringLiteral("s") : QStringLiteral("1"))
                          .arg(std::lround(top_))
                          .arg(std::lround(bottom_))
                          .arg(l.tallestAspect(), 0, 'f', 3);
  if (key == fitKey_) return false;
  fitKey_ = key;
  const double fit = l.fitZoom();
  if (std::abs(fit - zoom_) < 0.001) return false;
  const double ratio = fit / zoom_;
  zoom_ = fit;
  u_ *= ratio;
  v_ *= ratio;
  return true;
}

void SketchPageView::keepPlaceOnResize() {
  const double old = laidOutWidth_;
  laidOutWidth_ = width();
  if (old <= 0 || old == width()) return;
  if (horizontal_) {
    // The same page, or the same place in a zoomed one, at the new item width.
    const double z = std::max(zoom_, 1.0);
    double q = u_ / (old * z);
    if (pageLayout().snapHorizontal() && !slide_.isAnimating() && !flingH_.isAnimating()) q = std::round(q);
    u_ = q * width() * z;
    return;
  }
  const double r =
      std::max(double(width()), sketch_layout::kMinBaseWidth) / std::max(old, sketch_layout::kMinBaseWidth);
  u_ *= r;
  v_ *= r;
}

void SketchPageView::layoutChildren() {
  keepPlaceOnResize();
  const bool refitted = fitOnLayout();
  const sketch_layout::Layout l = pageLayout();
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it) {
    const double width = l.pageWidthOf(it.key());
    if (it.value()->params().pageWidth != width) it.value()->setParams(paramsFor_(it.key(), width));
  }
  clampScroll();
  place();
  placeScrollbars();
  syncTicks();
  if (refitted) moved_.notify();  // the zoom shown beside the pages follows the refit
}

void SketchPageView::place() {
  const sketch_layout::Layout l = pageLayout();
  const auto [firstRow, lastRow] = l.rowsNear(along());
  int first = -1, last = -2;
  if (firstRow <= lastRow) {
    first = l.pagesOf(firstRow).first;
    const auto [a, b] = l.pagesOf(lastRow);
    last = std::max(a, b);
  }
  // Canvases beyond the cache extent go with their images; one being drawn on stays until its stroke ends.
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    if ((it.key() < first || it.key() > last) && !it.value()->input().drawing()) {
      delete it.value();
      it = canvases_.erase(it);
    } else {
      ++it;
    }
  }
  const double shown = overPx(), across = crossPx();
  const double du = horizontal_ ? shown : across, dv = horizontal_ ? across : shown;
  for (int page = std::max(first, 0); page <= last; ++page) {
    PageCanvas* c = canvases_.value(page);
    if (!c) {
      c = new PageCanvas(paramsFor_(page, l.pageWidthOf(page)), this);
      canvases_.insert(page, c);
      c->show();
    }
    const QRectF r = l.pageRect(page, u_ + du, v_ + dv);
    c->setGeometry(QRect(int(std::floor(r.left())), int(std::floor(r.top())), int(std::ceil(r.width())),
                         int(std::ceil(r.height()))));
  }
  placed_.notify();
  if (addPage_ && horizontal_) {
    // Centred in the footer slot after the last page, which only a pull brings into view.
    const int side = SketchAddPageButton::kSide;
    const double slotLeft = l.rowOffset(l.rowCount()) - u_ - shown;
    const double boxHeight = std::max(l.view.height(), l.hMaxHeight());
    addPage_->setGeometry(int(slotLeft + (sketch_layout::kFooterSlot - side) / 2),
                          int(boxHeight / 2 - v_ - across - side / 2.0), side, side);
    addPage_->raise();
  } else if (addPage_) {
    // Centred in the footer slot, above the bottom inset.
    const double slotTop = l.topInset + l.rowOffset(l.rowCount()) - v_ - shown;
    const double rowWidth = l.baseWidth() * zoom_;
    const double left = std::max(0.0, (l.view.width() - rowWidth) / 2) - u_ - across;
    const int side = SketchAddPageButton::kSide;
    addPage_->setGeometry(int(left + rowWidth / 2 - side / 2.0),
                          int(slotTop + (sketch_layout::kFooterSlot - side) / 2), side, side);
    addPage_->raise();
  }
}

// ---- the scrollbars and the pen ----

void SketchPageView::buildScrollbars() {
  const auto vExtent = [this] {
    return SketchDocScrollbar::Extent{v_, pageLayout().vMaxExtent(), double(height())};
  };
  const auto hExtent = [this] {
    return SketchDocScrollbar::Extent{u_, pageLayout().hMaxExtent(), double(width())};
  };
  vBar_ = new SketchDocScrollbar(
      false, vExtent, [this](double v) { setScroll(u_, v); }, penActive_, this);
  hBar_ = new SketchDocScrollbar(
      true, hExtent, [this](double u) { setScroll(u, v_); }, penActive_, this);
  for (SketchDocScrollbar* bar : {vBar_, hBar_}) {
    bar->onDrag = [this](bool held) {
      scrollbarDrag_ = held;
      if (held) {
        panning_.clear();
        mousePan_ = -1;
      }
    };
    bar->onPen = [this] { notePen(); };
  }
}

void SketchPageView::placeScrollbars() {
  const int breadth = int(SketchDocScrollbar::kBreadth);
  vBar_->setGeometry(width() - breadth, 0, breadth, height());
  const int lowered = int(std::lround(44 * ui::curves::easeOutCubic(chromeDrop_)));
  hBar_->setGeometry(0, height() - int(bottom_) + lowered - breadth, width(), breadth);
  vBar_->raise();
  hBar_->raise();
}

void SketchPageView::setFindPages(QList<int> pages, int activePage) {
  findPages_ = std::move(pages);
  findActivePage_ = activePage;
  syncTicks();
}

void SketchPageView::syncTicks() {
  const sketch_layout::Layout l = pageLayout();
  const double max = horizontal_ ? l.hMaxExtent() : l.vMaxExtent();
  QList<double> ticks;
  int active = -1;
  if (max > 0) {
    for (int page : std::as_const(findPages_)) {
      if (page == findActivePage_) active = int(ticks.size());
      ticks << std::clamp(l.rowOffset(l.rowOf(page)) / max, 0.0, 1.0);
    }
  }
  // On the bar of the scroll direction only.
  (horizontal_ ? hBar_ : vBar_)->setTicks(std::move(ticks), active);
  (horizontal_ ? vBar_ : hBar_)->setTicks({}, -1);
}

void SketchPageView::setDarkPage(bool dark) {
  vBar_->setDark(dark);
  hBar_->setDark(dark);
}

void SketchPageView::notePen() {
  penActive_.set(true);
  penActiveTimer_.start(kPenActiveMs);
}
