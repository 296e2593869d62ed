/*
 * Keeps the scroll position and zoom of a sketch's pages, builds canvases for the pages near the
 * visible part, and turns wheel, mouse, touch and pen events into scrolling, zooming and flings.
 * Each step takes a fresh Layout from pageLayout(), and place() positions the canvases from it.
 * Scroll changes go through setScroll, which clamps, places and then notifies; the stretch past
 * the end is kept apart in overV_ and only added when placing. A zoom change must also reach the
 * canvases' parameters, through refresh or layoutChildren.
 */
#include "screens/sketch/sketch_page_view.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include "pdf/pdf_js_io.h"
#include "screens/sketch/sketch_add_page_button.h"
#include "screens/sketch/sketch_doc_scrollbar.h"
#include "ui/curves.h"
#include "ui/pointer_router.h"
#include "ui/scroll_physics.h"
#include "ui/theme.h"

SketchPageView::SketchPageView(std::function<PageCanvasParams(int page, double width)> paramsFor,
                               QWidget* parent)
    : ui::View(parent), paramsFor_(std::move(paramsFor)) {
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
  detector->onScroll = [this](const ui::PointerEvent& e) { return onScroll(e); };
  detector->onHover = [this](const ui::PointerEvent& e) {
    if (e.device == ui::PointerDevice::Stylus || e.device == ui::PointerDevice::Eraser) notePen();
    if (onHover) onHover(e);
  };
  wheelRest_.setCallback([this] { releasePull(); });
  // A pen held still sends no events, so the timer renews itself while one is down and clears the
  // flag only after the last has lifted.
  penActiveTimer_.setCallback([this] {
    if (pensDown_ > 0)
      penActiveTimer_.start(kPenActiveMs);
    else
      penActive_.set(false);
  });
  flingSub_ = fling_.listen([this] {
    const double max = pageLayout().vMaxExtent();
    const double v = std::clamp(fling_.value(), 0.0, max);
    PageCanvas::viewFlingSpeed = fling_.isAnimating() ? std::abs(fling_.velocity()) : 0;
    setScroll(u_, v);
    // The clamp returns the value unchanged inside the extent, so any difference means the fling
    // has passed an end.
    if (v != fling_.value()) stopFling();  // ran into an end
  });
  // setScroll and placeScrollbars use both bars without a null check, so they are created before
  // anything can scroll.
  buildScrollbars();
  // As the eased value goes from 0 to 1 the stretch shrinks to nothing: from 200, an eased 0.75
  // leaves 50.
  springSub_ = spring_.listen([this] {
    overV_ = springFrom_ * (1 - ui::curves::easeOutCubic(spring_.value()));
    setPullShown();
    place();
  });
  glideSub_ = glide_.listen([this] {
    setScroll(u_, glideFrom_ + (glideTo_ - glideFrom_) * ui::curves::easeInOutCubic(glide_.value()));
  });
}

// viewFlingSpeed is static in PageCanvas and outlives this view; without the reset the speed of a
// cut-off fling would stay there.
SketchPageView::~SketchPageView() { stopFling(); }

// addPage_ is also the switch for pulling: while it is null, a scroll past the end is clamped and
// builds no stretch.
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

// Surplus canvases are deleted before refresh, so paramsFor_ is not asked about a page that no
// longer exists. Unlike in place(), a stroke in progress does not keep a canvas alive here.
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
  const double width = pageLayout().pageWidthAt();
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it)
    it.value()->setParams(paramsFor_(it.key(), width));
  place();
}

void SketchPageView::setInsets(double top, double bottom) {
  if (top == top_ && bottom == bottom_) return;
  top_ = top;
  bottom_ = bottom;
  requestLayout();
}

void SketchPageView::setSpread(bool spread) {
  if (spread == spread_) return;
  spread_ = spread;
  refresh();
}

// A snapshot by value: it does not follow later changes to the zoom, insets or size, so take a new
// one after changing them.
sketch_layout::Layout SketchPageView::pageLayout() const {
  sketch_layout::Layout l;
  l.view = size();
  l.zoom = zoom_;
  l.topInset = top_;
  l.bottomInset = bottom_;
  l.spread = spread_;
  l.aspects = aspects_;
  return l;
}

QList<int> SketchPageView::builtPages() const {
  QList<int> pages = canvases_.keys();
  std::sort(pages.begin(), pages.end());
  return pages;
}

void SketchPageView::applyZoom(QPointF focal, double zoom) {
  // A locked zoom makes next equal zoom_, so the check below returns and the automatic fit stays
  // as it was.
  const double next = zoomLocked_ ? zoom_ : std::clamp(zoom, minZoom(), sketch_layout::kMaxZoom);
  if (std::abs(next / zoom_ - 1) <= 1e-9) return;
  autoFit_ = false;
  // Must come before zoom_ is assigned, since zoomAbout needs the old zoom in the layout.
  // setScroll comes last because it clamps to the extents of the new zoom.
  const auto [u, v] = sketch_layout::zoomAbout(pageLayout(), next, focal, u_, v_);
  zoom_ = next;
  refresh();
  setScroll(u, v);
}

void SketchPageView::fitNow(QPointF focal) {
  if (zoomLocked_) return;
  // applyZoom turns the automatic fit off when the zoom changes, so it is switched on only
  // afterwards. Clearing the key makes the next layout pass work the fit out again, even at an
  // unchanged size.
  applyZoom(focal, pageLayout().fitZoom());
  autoFit_ = true;
  fitKey_.clear();
  requestLayout();
}

void SketchPageView::zoomStep(QPointF focal, double factor) {
  const double wanted = zoom_ * factor;
  const double fit = pageLayout().fitZoom();
  double target = wanted;
  if (!zoomLocked_) {
    if (std::abs(zoom_ - fit) >= 1e-6) {
      // A step that would cross the fit zoom stops on it.
      if ((zoom_ - fit) * (wanted - fit) <= 0) {
        detent_ = 0;
        target = fit;
      }
    } else {
      // On the fit, steps add up as logarithms, so one in and one out cancel. Nothing moves until
      // the sum exceeds kFitDetent, and then only the excess is applied, as in pinchZoom.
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
  const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
  QPointF delta = e.scrollDelta;  // positive y moves the content up, towards its end
  if (keys & Qt::ControlModifier) {
    if (delta.isNull()) return true;
    zoomStep(e.localPosition(this), delta.y() >= 0 ? 1 / sketch_layout::kZoomStep : sketch_layout::kZoomStep);
    return true;
  }
  // A scroll that already has a sideways part is not turned; it goes on below with both of its
  // parts.
  if (keys & Qt::ShiftModifier && delta.x() == 0) {
    setScroll(u_ + delta.y(), v_);
    return true;
  }
  // At the end the wheel pulls on; the pull ends when the wheel rests.
  const bool pulls = addPage_ && onPullAdd && !pullAdding_ &&
                     (overV_ > 0 || (delta.y() > 0 && v_ >= pageLayout().vMaxExtent() - 0.5));
  if (!pulls) {
    setScroll(u_ + delta.x(), v_ + delta.y());
    return true;
  }
  // The spring's listener would overwrite overV_ on its next tick; stopped, the pull goes on from
  // the stretch that is left.
  spring_.stop();
  panBy(delta.x(), delta.y());
  // Each event starts the timer again, so releasePull runs once the wheel has been quiet for
  // kWheelRestMs. With the stretch used up there is nothing to release.
  if (overV_ > 0)
    wheelRest_.start(kWheelRestMs);
  else
    wheelRest_.stop();
  return true;
}

// Fingers pan the view, unless they draw, and so does a mouse dragged from the space between the pages;
// the pages see the same events first.
void SketchPageView::onPointer(const ui::PointerEvent& e) {
  if (e.phase == ui::PointerPhase::Down && onDown) onDown(e);
  if (e.phase == ui::PointerPhase::Down) stopFling();
  if (e.device == ui::PointerDevice::Stylus || e.device == ui::PointerDevice::Eraser) {
    if (e.phase == ui::PointerPhase::Down) {
      ++pensDown_;
      // A pen down ends the touch gesture in progress: its touches are a resting hand until they lift.
      for (int pointer : std::as_const(panning_)) {
        palms_.insert(pointer);
        if (onPalm) onPalm(pointer, true);
      }
      // The touches are in palms_ by now, so their later moves are dropped in onTouch and only
      // their lift is handled.
      panning_.clear();
      if (onTouchPan) onTouchPan(0);
      springBack();
    }
    if (e.isEnd()) pensDown_ = std::max(pensDown_ - 1, 0);
    // Set on moves and lifts as well, so palmNow counts its delay from the last pen event and not
    // from when the pen came down.
    lastPenMs_ = Clock::monotonicMs();
    notePen();
    return;
  }
  // While a scrollbar is held, mouse and touch events do not pan as well; pen events have been
  // handled above.
  if (scrollbarDrag_) return;
  if (e.device == ui::PointerDevice::Mouse) {
    // The comparison is exact: a press with a second button held starts no pan.
    if (e.phase == ui::PointerPhase::Down && e.buttons == Qt::LeftButton &&
        onEmptySpace(e.localPosition(this))) {
      mousePan_ = e.pointer;
      spring_.stop();
    } else if (e.pointer == mousePan_ && e.phase == ui::PointerPhase::Move) {
      // The scroll position runs against the drag: pulling the content down by 10 lowers v by 10.
      panBy(-e.delta.x(), -e.delta.y());
    } else if (e.pointer == mousePan_ && e.isEnd()) {
      mousePan_ = -1;
      releasePull();
    }
    return;
  }
  if (e.device == ui::PointerDevice::Touch) onTouch(e);
}

// A touch that lands while a pen is down or just after the pen was used belongs to the hand that holds it.
bool SketchPageView::palmNow() const {
  return pensDown_ > 0 || Clock::monotonicMs() - lastPenMs_ < kPalmAfterPenMs;
}

// A touch is judged once, when it lands: a palm stays in palms_ until it lifts, even if the pen
// has gone by then, and a panning finger stays in panning_. A touch in neither set has no effect.
void SketchPageView::onTouch(const ui::PointerEvent& e) {
  if (palms_.contains(e.pointer)) {
    if (e.isEnd()) {
      palms_.remove(e.pointer);
      if (onPalm) onPalm(e.pointer, false);
    }
    return;
  }
  switch (e.phase) {
    case ui::PointerPhase::Down:
      if (palmNow()) {
        palms_.insert(e.pointer);
        if (onPalm) onPalm(e.pointer, true);
        return;
      }
      if (touchPans && !touchPans()) return;
      panning_.insert(e.pointer);
      spring_.stop();
      // Each new finger restarts the tracker, so the speed at release does not include movement
      // from before it landed.
      velocity_ = ui::VelocityTracker();
      velocity_.addPosition(Clock::monotonicMs(), e.position);
      if (onTouchPan) onTouchPan(int(panning_.size()));
      break;
    case ui::PointerPhase::Move:
      if (!panning_.contains(e.pointer)) return;
      // A finger that took hold of something on a page (a text selection) holds the pages still.
      if (touchPans && !touchPans()) return;
      // Positions of two fingers in one tracker would look like jumps between them, so only a lone
      // finger is recorded.
      if (panning_.size() == 1) velocity_.addPosition(Clock::monotonicMs(), e.position);
      // Several fingers move the view by their mean.
      panBy(-e.delta.x() / double(panning_.size()), -e.delta.y() / double(panning_.size()));
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      // Read before the pointer is removed, since the set is empty once the last finger has
      // lifted.
      const bool single = panning_.size() == 1;
      if (!panning_.remove(e.pointer)) return;
      if (onTouchPan) onTouchPan(int(panning_.size()));
      if (!panning_.isEmpty()) return;
      // A cancelled gesture gives the stretch back without adding a page, however far it was
      // pulled.
      if (e.phase == ui::PointerPhase::Cancel) {
        springBack();
        return;
      }
      // Read before releasePull, because addByPull moves overV_ into pullHeld_. A release that
      // ends a pull must not start a fling too.
      const bool pulled = overV_ > 0;
      releasePull();
      if (single && !pulled) startFling(velocity_.velocity(Clock::monotonicMs()));
      break;
    }
    default:
      break;
  }
}

// A released pan goes on along the content, slowing down, and stops at an end.
void SketchPageView::startFling(QPointF velocity) {
  if (std::abs(velocity.y()) <= kMinFling) return;
  ui::ClampingScrollPhysics physics;
  const double max = pageLayout().vMaxExtent();
  std::unique_ptr<ui::Simulation> sim =
      physics.createBallisticSimulation(ui::ScrollMetrics{v_, 0, max, double(height())}, -velocity.y());
  if (!sim) return;
  fling_.setValue(v_);
  fling_.animateWith(std::move(sim));
}

void SketchPageView::stopFling() {
  fling_.stop();
  PageCanvas::viewFlingSpeed = 0;
}

// Looks only at canvases that are built, and gives -1 in the gaps between them.
int SketchPageView::pageAt(QPointF at) const {
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it)
    if (it.value()->geometry().contains(at.toPoint())) return it.key();
  return -1;
}

bool SketchPageView::onEmptySpace(QPointF at) const {
  for (PageCanvas* c : canvases_)
    if (c->geometry().contains(at.toPoint())) return false;
  return !(addPage_ && addPage_->geometry().contains(at.toPoint()));
}

void SketchPageView::jumpTo(double v) { setScroll(u_, v); }

void SketchPageView::jumpToOffsets(double u, double v) { setScroll(u, v); }

// The row's start comes to rest just under the top inset, which rowOffset leaves out. In spread
// mode page 3 goes to row 1, the same place as page 2.
void SketchPageView::jumpToPage(int page) {
  const sketch_layout::Layout l = pageLayout();
  if (l.rowCount() == 0) return;
  setScroll(u_, l.rowOffset(l.rowOf(std::clamp(page, 0, int(aspects_.size()) - 1))));
}

void SketchPageView::setScroll(double u, double v) {
  const double oldU = u_, oldV = v_;
  u_ = u;
  v_ = v;
  clampScroll();
  // Compared after clamping, so pushing against an end places nothing and notifies nobody. A
  // caller that changed only the stretch has to call place() itself.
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

// Fits only when something the fit depends on has changed. A 1200 by 800 view in single mode with
// a top inset of 56 gives the key "1200x800|v|1|56/0|1.414"; sizes are rounded, so a change below
// a pixel does not fit again.
void SketchPageView::fitOnLayout() {
  if (!autoFit_ || zoomLocked_ || width() <= 0 || height() <= 0) return;
  const sketch_layout::Layout l = pageLayout();
  const QString key = QStringLiteral("%1x%2|v|%3|%4/%5|%6")
                          .arg(std::lround(l.view.width()))
                          .arg(std::lround(l.view.height()))
                          .arg(spread_ ? QStringLiteral("s") : QStringLiteral("1"))
                          .arg(std::lround(top_))
                          .arg(std::lround(bottom_))
                          .arg(l.tallestAspect(), 0, 'f', 3);
  if (key == fitKey_) return;
  fitKey_ = key;
  const double fit = l.fitZoom();
  if (std::abs(fit - zoom_) < 0.001) return;
  const double ratio = fit / zoom_;
  zoom_ = fit;
  // Scales the offsets with the zoom to stay near the same content: going from 0.5 to 0.6 turns
  // 1000 into 1200. layoutChildren clamps them afterwards.
  u_ *= ratio;
  v_ *= ratio;
}

// The fit comes first because it may change zoom_, and with it the page width and the extents used
// by the steps after it.
void SketchPageView::layoutChildren() {
  fitOnLayout();
  const double width = pageLayout().pageWidthAt();
  for (auto it = canvases_.begin(); it != canvases_.end(); ++it)
    if (it.value()->params().pageWidth != width) it.value()->setParams(paramsFor_(it.key(), width));
  clampScroll();
  place();
  placeScrollbars();
}

void SketchPageView::place() {
  const sketch_layout::Layout l = pageLayout();
  const auto [firstRow, lastRow] = l.rowsNear(v_);
  // With no row near, this range makes the first loop drop the canvases that are not being drawn
  // on and the second build none.
  int first = -1, last = -2;
  if (firstRow <= lastRow) {
    first = l.pagesOf(firstRow).first;
    const auto [a, b] = l.pagesOf(lastRow);
    last = std::max(a, b);
  }
  // Canvases beyond the cache extent go with their images; one being drawn on stays until its stroke ends.
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    if ((it.key() < first || it.key() > last) && !it.value()->drawing()) {
      delete it.value();
      it = canvases_.erase(it);
    } else {
      ++it;
    }
  }
  const double width = l.pageWidthAt();
  for (int page = std::max(first, 0); page <= last; ++page) {
    PageCanvas* c = canvases_.value(page);
    if (!c) {
      c = new PageCanvas(paramsFor_(page, width), this);
      canvases_.insert(page, c);
      c->show();
    }
    // The stretch is added here and not to v_, so the pages move up past the end while the scroll
    // position stays within its extent.
    const QRectF r = l.pageRect(page, u_, v_ + overPx());
    c->setGeometry(QRect(int(std::floor(r.left())), int(std::floor(r.top())), int(std::ceil(r.width())),
                         int(std::ceil(r.height()))));
  }
  if (addPage_) {
    // Centred in the footer slot, above the bottom inset.
    const double slotTop = l.topInset + l.rowOffset(l.rowCount()) - v_ - overPx();
    const double rowWidth = l.baseWidth() * zoom_;
    const double left = std::max(0.0, (l.view.width() - rowWidth) / 2) - u_;
    const int side = SketchAddPageButton::kSide;
    addPage_->setGeometry(int(left + rowWidth / 2 - side / 2.0),
                          int(slotTop + (sketch_layout::kFooterSlot - side) / 2), side, side);
    // A canvas created above is stacked over its older siblings, so the button is brought back to
    // the front.
    addPage_->raise();
  }
}

// ---- the scrollbars and the pen ----

void SketchPageView::buildScrollbars() {
  // The extents are worked out at each call, so the bars follow changes of zoom, size and pages
  // without being told.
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
      // Forgets the pans in progress, so a finger or mouse already dragging does not go on moving
      // the pages after the bar is let go.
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
  // Stands above the bottom inset, while the vertical bar runs the full height.
  hBar_->setGeometry(0, height() - int(bottom_) - breadth, width(), breadth);
  vBar_->raise();
  hBar_->raise();
}

void SketchPageView::setDarkPage(bool dark) {
  vBar_->setDark(dark);
  hBar_->setDark(dark);
}

// Each call starts the delay again, so penActive_ falls back only after kPenActiveMs without a pen
// event.
void SketchPageView::notePen() {
  penActive_.set(true);
  penActiveTimer_.start(kPenActiveMs);
}
