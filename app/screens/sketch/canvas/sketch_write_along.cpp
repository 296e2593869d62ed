/*
 * Turns finished pen strokes and hover events into edge cues and animated scrolling of the page
 * view. A stroke goes through _onPenStroke() to the tracker, and _waEvaluate() picks a cue from
 * the resulting line and may start the timers that lead to _waStep(). Steps and returns fill
 * moving_, which the ticker plays through _waTick() before the position is judged again.
 * Horizontal positions are handled as if the writer were right-handed: they are mirrored on the
 * way in, and the scroll direction is flipped on the way out. Cue changes go through publish(),
 * whose listeners place the widgets.
 */
#include "screens/sketch/canvas/sketch_write_along.h"

#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/service_resets.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/curves.h"
#include "ui/frame_scheduler.h"

namespace {

WriteRhythm writeAlongRhythm;
QSet<int> writeAlongHoverKinds;

bool isWriteAlongPenKind(ui::PointerDevice d) {
  return d == ui::PointerDevice::Stylus || d == ui::PointerDevice::Eraser || d == ui::PointerDevice::Mouse;
}

// Slow at both ends: 0 gives 0, 0.5 gives 0.5 and 1 gives 1.
double writeAlongEaseInOutSine(double p) { return -(std::cos(std::numbers::pi * p) - 1) / 2; }

}  // namespace

WriteRhythm& SketchWriteAlong::rhythm() { return writeAlongRhythm; }

QSet<int>& SketchWriteAlong::hoverKinds() { return writeAlongHoverKinds; }

void SketchWriteAlong::resetForTests() {
  writeAlongRhythm = WriteRhythm();
  writeAlongHoverKinds.clear();
}

namespace {
// Only the effect of join() during static initialisation is wanted; the value itself is not read.
[[maybe_unused]] const bool joinedWriteAlongResets =
    ServiceResets::join("SketchWriteAlong", &SketchWriteAlong::resetForTests);
}  // namespace

SketchWriteAlong::SketchWriteAlong(SketchWriteAlongHooks hooks)
    : hooks_(std::move(hooks)),
      tracker_(writeAlongRhythm),
      ticker_([this](qint64 elapsed) { _waTick(elapsed); }) {
  // _now() counts from here, so times kept by the driver are relative to its creation.
  startMs_ = Clock::monotonicMs();
  armTimer_.setCallback([this] { _onArm(); });
  stepTimer_.setCallback([this] { _waStep(false, true); });
  for (Side* side : {&f_, &b_}) {
    side->hideTimer.setCallback([this, side] { _waSideHide(*side); });
    // The timer alone does not prove that the pen is still there. Each hover event on the cue
    // renews dwellStamp, and the step runs only if the last one is at most 250 ms old. Otherwise
    // the ring is cleared, with force because the timer has just been stopped.
    side->dwellTimer.setCallback([this, side] {
      side->dwellTimer.stop();
      if (_now() - side->dwellStamp <= kDwellFreshMs)
        _waStep(side == &b_);
      else
        _waSideUnarm(*side, true);
    });
  }
  WriteAlongCue::Actions forward;
  forward.isPalm = [this](qint64 downMs) { return _isCuePalm(downMs); };
  forward.onTap = [this] { _waTap(); };
  forward.onHover = [this](const ui::PointerEvent& e) { _waHover(e); };
  // Copied before forward is moved away. A back cue has no wrap form, so its tap goes straight to
  // a full step.
  WriteAlongCue::Actions back = forward;
  back.onTap = [this] { _waStep(true, false, true); };
  fView_ = new WriteAlongCue(kEdgeInset, std::move(forward), hooks_.host);
  bView_ = new WriteAlongCue(kEdgeInset, std::move(back), hooks_.host);
  fView_->hide();
  bView_->hide();
  fSub_ = f_.cue.listen([this](const std::optional<WriteAlongCueData>&) { layout(); });
  bSub_ = b_.cue.listen([this](const std::optional<WriteAlongCueData>&) { layout(); });
}

// The cues go with the driver: their actions call it.
SketchWriteAlong::~SketchWriteAlong() {
  *alive_ = false;
  // The subscriptions end before the views are deleted, because their callbacks run layout(),
  // which uses both views.
  ticker_.stop();
  fSub_.cancel();
  bSub_.cancel();
  delete fView_;
  delete bView_;
}

void SketchWriteAlong::layout() {
  const bool rtl = _waRtl();
  const bool overview = hooks_.overviewOpen && hooks_.overviewOpen();
  for (const bool back : {false, true}) {
    WriteAlongCue* view = back ? bView_ : fView_;
    const std::optional<WriteAlongCueData>& d = (back ? b_ : f_).cue.value();
    if (!d || overview) {
      view->hide();
      continue;
    }
    view->setData(*d, rtl);
    // Physically right when the back flag equals the writing hand.
    const bool right = back == rtl;
    // The inset widens the widget beyond the cue, while the height stays that of the cue, centred
    // on d->y.
    const int width = int(WriteAlongCue::kSize + kEdgeInset);
    const int x = right ? int(std::lround(w())) - width : 0;
    view->setGeometry(x, int(std::lround(d->y - kCueHalf)), width, int(WriteAlongCue::kSize));
    view->show();
  }
}

// ---- the frame ----

double SketchWriteAlong::w() const { return hooks_.view ? hooks_.view->width() : 0; }
double SketchWriteAlong::h() const { return hooks_.view ? hooks_.view->height() : 0; }

bool SketchWriteAlong::_waRtl() const { return hooks_.prefs().leftHanded; }

// In a view 800 wide a left-handed x of 100 becomes 700. Applying it twice gives the point back.
QPointF SketchWriteAlong::_waP(QPointF p) const { return _waRtl() ? QPointF(w() - p.x(), p.y()) : p; }

// The page's box in view coordinates, mirrored for a left-handed writer: in a view 800 wide, 100
// to 900 becomes -100 to 700. Empty while the page has no canvas or no size, so callers must cope
// with a page that is not laid out.
std::optional<QRectF> SketchWriteAlong::_waPageRect(int page) const {
  if (!hooks_.view) return std::nullopt;
  PageCanvasApi* api = hooks_.pageApis().value(page);
  if (!api) return std::nullopt;
  QWidget* box = api->box();
  if (!box || box->width() <= 0 || box->height() <= 0 || hooks_.view->width() <= 0) return std::nullopt;
  // mapTo() needs the view to be an ancestor of the box.
  if (!hooks_.view->isAncestorOf(box)) return std::nullopt;
  const QPointF origin = box->mapTo(hooks_.view, QPointF(0, 0));
  QRectF r(origin, QSizeF(box->size()));
  if (_waRtl()) r = QRectF(QPointF(w() - r.right(), r.top()), r.size());
  return r;
}

// The distance between ruled rows in page units, or empty where there is no ruling to go by: an
// unknown page, a PDF page, or one without lines or graph.
std::optional<double> SketchWriteAlong::_waRowGap(int page) const {
  const QList<PageSettings>& pages = hooks_.pages();
  if (page < 0 || page >= pages.size()) return std::nullopt;
  const PageSettings& s = pages[page];
  if (s.pdfId || (!s.lines && !s.graph)) return std::nullopt;
  return s.lineGap / s.baseUnits();
}

double SketchWriteAlong::_waZone(bool) const { return kZone; }

bool SketchWriteAlong::dark(int page) const {
  const QList<PageSettings>& pages = hooks_.pages();
  return page >= 0 && page < pages.size() && SketchToolController::isDarkPage(pages[page].bg);
}

int SketchWriteAlong::pensDown() const { return hooks_.view ? hooks_.view->pensDown() : 0; }

// Converts the tracker's line into view pixels. Page units are fractions of the page width, for
// heights too: on a page 1000 px wide a core height of 0.02 is 20 px.
std::optional<SketchWriteAlong::Snapshot> SketchWriteAlong::_waNow() const {
  const std::optional<WriteLine> line = tracker_.line();
  if (!line) return std::nullopt;
  const std::optional<QRectF> rect = _waPageRect(line->page);
  if (!rect || rect->width() <= 0) return std::nullopt;
  const double corePx = line->coreHeight() * rect->width();
  return Snapshot{rect->left() + line->_reach * rect->width(), *line, *rect, corePx,
                  tracker_.rhythm().wordPx(corePx)};
}

void SketchWriteAlong::publish(Side& side, const WriteAlongCueData& data) { side.cue.set(data); }

// ---- strokes ----

void SketchWriteAlong::_onPenStroke(int page, QRectF box) {
  const SketchPrefs& prefs = hooks_.prefs();
  if (!prefs.writeAlong || hooks_.viewOnly() || hooks_.overviewOpen()) return;
  // Stored lines are in the mirrored frame of the hand that wrote them, so a change of hand makes
  // them useless. lastHand_ starts empty, so the first stroke resets too.
  if (lastHand_ != prefs.leftHanded) {
    lastHand_ = prefs.leftHanded;
    tracker_.reset();
  }
  // A box from 0.1 to 0.3 becomes 0.7 to 0.9, so the tracker sees writing that runs to the right.
  if (prefs.leftHanded) box = QRectF(QPointF(1 - box.right(), box.top()), box.size());
  tracker_.rowGap = _waRowGap(page);
  const std::optional<QRectF> rect = _waPageRect(page);
  // penDownMs_ comes from onViewDown(), which must have seen the press of this stroke first.
  const std::optional<WriteLine> line = tracker_.add(page, box, penDownMs_, _now(), rect ? rect->width() : 0);
  if (!line)
    _waCancel();
  else
    _waEvaluate(true);
}

// Chooses the forward cue for the current line and, for an advance, starts the wait for the drift.
// With advance false an advance cue is not raised, but a wrap cue still can be.
void SketchWriteAlong::_waEvaluate(bool advance) {
  _waHold();
  const std::optional<Snapshot> snap = _waNow();
  if (!snap) {
    _waHide();
    return;
  }
  const double width = w();
  const QRectF& rect = snap->rect;
  // The whole page width is in view: nothing to follow.
  if (rect.left() >= -1 && rect.right() <= width + 1) {
    _waHide();
    return;
  }
  const WriteCueLevel shown =
      write_along::writeCueShow(snap->reachX, rect.right(), snap->corePx, width, snap->wordPx, _waZone());
  const std::optional<WriteAlongCueData>& current = f_.cue.value();
  // An advance cue raised by a hovering pen outlives an evaluation that finds nothing to show.
  const bool keep = f_.hoverShown && current && current->shown && !current->fired && !current->wrap;
  if (shown.cue == WriteCue::none || shown.level < kMinLevel ||
      (shown.cue == WriteCue::advance && !advance)) {
    if (!keep) _waHide();
    return;
  }
  const bool wrap = shown.cue == WriteCue::wrap;
  const double top = hooks_.topInset() + kCueHalf;
  // The max() keeps the range valid in a view too low for both insets, since std::clamp requires
  // its bounds in order.
  const double bottom = std::max(top, h() - hooks_.bottomInset() - kCueHalf);
  // A wrap cue stands below the line, and an advance cue level with the middle of its letters.
  const double y = std::clamp(wrap ? rect.top() + snap->line.bottom * rect.width() + kCueHalf
                                   : rect.top() + snap->line.coreCentre() * rect.width(),
                              top, bottom);
  f_.page = snap->line.page;
  // From here the cue belongs to the writing, so the hover timeout no longer hides it.
  f_.hoverShown = false;
  f_.hideTimer.stop();
  if (!(shown.cue == WriteCue::advance && keep)) {
    WriteAlongCueData d;
    d.wrap = wrap;
    d.y = y;
    d.dark = dark(snap->line.page);
    d.shown = true;
    d.armMs = 0;
    d.seq = nextSeq();
    d.level = shown.level;
    publish(f_, d);
  }
  // A return happens only on a tap.
  if (wrap) return;
  // A pen that hovers steps by hovering instead.
  if (penKind_ && writeAlongHoverKinds.contains(int(*penKind_))) return;
  // Showing the cue is not enough for a drift; writeCueFor() has to call for an advance as well.
  if (write_along::writeCueFor(snap->reachX, rect.right(), snap->corePx, width, snap->wordPx) !=
      WriteCue::advance)
    return;
  const qint64 t = write_along::writeDriftWait(tracker_.rhythm().wait(), snap->reachX,
                                               write_along::writeStartX(width, snap->wordPx), width);
  // The ring fills during the last 240 ms of the wait. With t at 900 it arms at 660 and runs for
  // 240; with t at 150 it arms at once and runs for 150. Either way it ends as stepTimer_ fires.
  const qint64 u = std::max<qint64>(0, t - kRingMs);
  // A copy of the cue as it is now; _onArm() compares against it and gives up if the cue has
  // changed since.
  armFor_ = f_.cue.value();
  armMs_ = t - u;
  armTimer_.start(u);
  stepTimer_.start(t);
}

void SketchWriteAlong::_onArm() {
  armTimer_.stop();
  const std::optional<WriteAlongCueData> wanted = std::exchange(armFor_, std::nullopt);
  if (!wanted || f_.cue.value() != wanted || pensDown() > 0) return;
  publish(f_, wanted->copyWith({.armMs = int(armMs_), .seq = nextSeq()}));
}

// ---- hovering ----

void SketchWriteAlong::_waHover(const ui::PointerEvent& e) {
  if (!isWriteAlongPenKind(e.device) || !hooks_.view) return;
  // Once a kind of device has hovered, _waEvaluate() starts no drift timers for it.
  writeAlongHoverKinds.insert(int(e.device));
  const QPointF p = _waP(e.localPosition(hooks_.view));
  _waEdgeHover(b_, p);
  _waEdgeHover(f_, p);
}

// Raises, keeps or arms the cue of one edge for a hover at p, which is already mirrored. The back
// edge is therefore at x = 0 and the forward edge at the view's width.
void SketchWriteAlong::_waEdgeHover(Side& side, QPointF p) {
  const bool back = &side == &b_;
  const double width = w();
  const double d = back ? p.x() : width - p.x();
  const double zone = _waZone(back);
  const std::optional<WriteAlongCueData> cue = side.cue.value();
  const bool live = cue && cue->shown && !cue->fired;
  if (live && cue->wrap) return;
  // _waStep() sets needsLeave, so a pen left resting on the cue does not step again and again. It
  // must first move off the cue.
  if (d > zone) side.needsLeave = false;
  // At a width of 800 a cue is raised within max(100, 120) = 120 px of the edge. A live one is
  // kept up to 144, so that it does not flicker at the border. At 200 the cap of 0.35 wins and
  // gives 70.
  const double approach = std::min(std::max(zone + 24, 0.15 * width), 0.35 * width) + (live ? 24 : 0);
  const bool inactive = !hooks_.prefs().writeAlong || hooks_.viewOnly() || hooks_.overviewOpen() ||
                        moving_.has_value() || d > approach;
  if (inactive) {
    if (side.hoverShown)
      _waSideHide(side);
    else
      _waSideUnarm(side);
    return;
  }
  if (!live) {
    const std::optional<Anchor> anchor = _waAnchor(p);
    if (!anchor) return;
    // Only where the page goes on past this edge.
    if (back ? anchor->rect.left() >= -2 : anchor->rect.right() <= width + 2) return;
    side.page = anchor->page;
    side.hoverShown = true;
    WriteAlongCueData raised;
    raised.y = anchor->y;
    raised.dark = dark(anchor->page);
    raised.shown = true;
    raised.seq = nextSeq();
    raised.level = 1;
    raised.back = back;
    publish(side, raised);
  }
  if (side.hoverShown) side.hideTimer.start(kHoverHideMs);
  // Read again, because the cue may just have been raised above.
  const std::optional<WriteAlongCueData> now = side.cue.value();
  if (!now) return;
  const bool onCue = d <= zone && std::abs(p.y() - now->y) <= kCueHalf;
  if (!onCue) side.needsLeave = false;
  if (!now->wrap && now->shown && !now->fired && now->level >= WriteAlongCue::kMinTapLevel && onCue &&
      !side.needsLeave) {
    side.dwellStamp = _now();
    // Only the stamp is renewed while the dwell runs; restarting the timer on each move would put
    // the step off for as long as the pen trembles.
    if (side.dwellTimer.isActive()) return;
    const qint64 dwell = write_along::writeHoverDwell(tracker_.rhythm().wait());
    publish(side, now->copyWith({.armMs = int(dwell), .seq = nextSeq()}));
    side.dwellTimer.start(dwell);
    return;
  }
  _waSideUnarm(side);
}

// Picks the height for a hover cue: the line being written if its middle lies between the insets,
// otherwise the pen's own height on the page there, clamped to the same range.
std::optional<SketchWriteAlong::Anchor> SketchWriteAlong::_waAnchor(QPointF p) const {
  const double lo = hooks_.topInset() + kCueHalf;
  const double hi = std::max(lo, h() - hooks_.bottomInset() - kCueHalf);
  if (const std::optional<Snapshot> snap = _waNow()) {
    const double y = snap->rect.top() + snap->line.coreCentre() * snap->rect.width();
    if (y >= lo && y <= hi) return Anchor{snap->line.page, snap->rect, y};
  }
  const std::optional<std::pair<int, QRectF>> under = _waPageUnder(p);
  if (!under) return std::nullopt;
  return Anchor{under->first, under->second, std::clamp(p.y(), lo, hi)};
}

std::optional<std::pair<int, QRectF>> SketchWriteAlong::_waPageUnder(QPointF p) const {
  QList<int> pages = hooks_.pageApis().keys();
  // A QHash has no fixed key order; sorting makes the choice repeatable, and on a tie the lower
  // page wins.
  std::sort(pages.begin(), pages.end());
  std::optional<std::pair<int, QRectF>> leftmost;
  for (const int page : std::as_const(pages)) {
    const std::optional<QRectF> r = _waPageRect(page);
    if (!r || p.y() < r->top() || p.y() > r->bottom()) continue;
    if (p.x() >= r->left() && p.x() < r->right() && p.y() < r->bottom()) return std::make_pair(page, *r);
    // Used when the pen is level with pages but beside them.
    if (!leftmost || r->left() < leftmost->second.left()) leftmost = std::make_pair(page, *r);
  }
  return leftmost;
}

// ---- steps ----

void SketchWriteAlong::_waTap() {
  const std::optional<WriteAlongCueData>& cue = f_.cue.value();
  if (!cue) return;
  if (!cue->wrap) {
    _waStep(false, false, true);
    return;
  }
  if (cue->shown && !cue->fired && cue->level >= WriteAlongCue::kMinTapLevel) _waReturn();
}

// Moves the view one step towards an edge and marks the cue as fired. Without full the step is
// capped at 0.55 of the view width; with it, the step goes to the page's edge.
void SketchWriteAlong::_waStep(bool back, bool autoStep, bool full) {
  stepTimer_.stop();
  Side& side = back ? b_ : f_;
  Side& other = back ? f_ : b_;
  const std::optional<WriteAlongCueData> cue = side.cue.value();
  // A second tap during the same kind of move is let through although the cue has fired. It aims
  // again from the current offset. This is read before _waHold() can clear moving_.
  const bool reStep =
      full && cue && cue->fired && moving_ && moving_->kind == (back ? MoveKind::back : MoveKind::hop);
  if (!reStep && (!cue || !cue->shown || cue->fired)) return;
  std::optional<int> page = side.page;
  if (!page) {
    if (const std::optional<WriteLine> line = tracker_.line()) page = line->page;
  }
  const std::optional<QRectF> rect = page ? _waPageRect(*page) : std::nullopt;
  if (!reStep) {
    _waHold();
    _waSideHide(other);
    side.dwellTimer.stop();
    side.hideTimer.stop();
    side.needsLeave = true;
    publish(side, cue->copyWith({.armMs = 0, .fired = true}));
  }
  if (!rect || !hooks_.view) return;
  if (autoStep && pensDown() > 0) return;
  const double width = w();
  double delta = 0;
  if (back) {
    // With the page's left at -1000 in a view 800 wide, a full step goes back 1000 and a capped
    // one 440.
    double b = std::max(0.0, -rect->left());
    if (!full) b = std::min(b, 0.55 * width);
    delta = -b;
  } else if (full) {
    delta = std::max(0.0, rect->right() - width);
  } else {
    // With the page's right edge at 1500 and a width of 800, 700 px are hidden and the cap allows
    // 440. If the writing reaches 500, a drift is cut further to 500 - 80 = 420.
    delta = std::min(0.55 * width, std::max(0.0, rect->right() - width));
    // The reach lands a tenth of the width from the line-start edge.
    if (autoStep) {
      if (const std::optional<Snapshot> snap = _waNow())
        delta = std::min(delta, std::max(0.0, snap->reachX - 0.1 * width));
    }
  }
  // The distances were measured in the mirrored frame, but the view scrolls in the real one.
  if (_waRtl()) delta = -delta;
  const double offset = hooks_.view->hScroll();
  const sketch_layout::Layout layout = hooks_.view->pageLayout();
  const double target = layout.clampHTo(offset + delta, layout.hMaxExtent());
  const double distance = std::abs(target - offset);
  if (distance < 1) return;
  const qint64 duration = autoStep ? write_along::writeHopDuration(distance)
                          : full   ? write_along::writeReturnDuration(distance, 0)
                                   : write_along::writeAskedHopDuration(distance);
  const double v = hooks_.view->vScroll();
  // Equal vertical ends tell _waTick() to leave the vertical scroll alone.
  moving_ = Move{duration, offset, target, back ? MoveKind::back : autoStep ? MoveKind::drift : MoveKind::hop,
                 v,        v};
  _waRun();
}

// Scrolls from the end of a line to the start of the next one, sideways and down together.
void SketchWriteAlong::_waReturn() {
  const std::optional<Snapshot> snap = _waNow();
  _waFire();
  if (!snap || !hooks_.view) return;
  const QList<PageSettings>& pages = hooks_.pages();
  const int i = snap->line.page;
  const PageSettings s = pages.value(i);
  tracker_.rowGap = _waRowGap(i);
  const double pitch = tracker_.pitch();
  const QRectF& rect = snap->rect;
  int expectedPage = i;
  double expectedY = snap->line.coreCentre() + pitch;
  // Scrolling by one row keeps the new line at the height on screen where the old one was.
  double dy = pitch * rect.width();
  const SketchPrefs& prefs = hooks_.prefs();
  // Past the last line that fits: the next page's first line, in a vertical run of single pages.
  if (prefs.scrollDir != u"horizontal" && prefs.viewMode != u"spread" && i + 1 < pages.size() &&
      expectedY > s.aspect() - 0.5 * s.marginWidth() / s.baseUnits()) {
    // dy is the screen distance from the old line's middle to the new one's. With page top 100,
    // bottom 900, width 1000, zoom 1, old middle 0.75 and expectedY 0.1, it is (900 + 8 + 100) -
    // (100 + 750) = 158.
    const PageSettings n = pages.value(i + 1);
    expectedPage = i + 1;
    expectedY = n.marginWidth() / n.baseUnits() + 0.5 * pitch;
    const double zoom = hooks_.view->zoom();
    dy = (rect.bottom() + 8 * zoom + expectedY * rect.width()) -
         (rect.top() + snap->line.coreCentre() * rect.width());
  }
  tracker_.expectLine(expectedPage, expectedY);
  const sketch_layout::Layout layout = hooks_.view->pageLayout();
  const double u = hooks_.view->hScroll();
  const double v = hooks_.view->vScroll();
  // Brings the page's line-start edge to the view's edge: a left of -700 scrolls back by 700, or
  // forward by 700 when mirrored.
  const double hTarget = layout.clampHTo(u + (_waRtl() ? -rect.left() : rect.left()), layout.hMaxExtent());
  const double vTarget = std::clamp(v + dy, 0.0, layout.vMaxExtent());
  moving_ = Move{
      write_along::writeReturnDuration(hTarget - u, vTarget - v), u, hTarget, MoveKind::wrap, v, vTarget};
  _waRun();
}

void SketchWriteAlong::_waRun() {
  ticker_.stop();
  ticker_.start();
}

void SketchWriteAlong::_waTick(qint64 elapsedMs) {
  // A pen that touches down ends a step, but a return to the next line runs on under it.
  if (!moving_ || !hooks_.view || (pensDown() > 0 && moving_->kind != MoveKind::wrap)) {
    _waStop();
    return;
  }
  const Move m = *moving_;
  // The floor of 0.001 avoids a division by zero for a move without duration.
  const double p = std::clamp(double(elapsedMs) / std::max<double>(double(m.durationMs), 0.001), 0.0, 1.0);
  const double e = m.kind == MoveKind::drift ? writeAlongEaseInOutSine(p) : ui::curves::easeOutCubic(p);
  const double u = m.from + (m.to - m.from) * e;
  // Without a vertical part the current scroll is passed back in, so a vertical scroll made
  // meanwhile is not undone.
  const double v = m.vFrom != m.vTo ? m.vFrom + (m.vTo - m.vFrom) * e : hooks_.view->vScroll();
  // onViewMoved() ignores the view while this is set; otherwise the driver would cancel its own
  // move.
  jumping_ = true;
  hooks_.view->jumpToOffsets(u, v);
  jumping_ = false;
  if (p < 1) return;
  _waStop();
  if (m.kind == MoveKind::wrap) return;
  if (m.kind == MoveKind::hop || m.kind == MoveKind::drift) _waHide();
  // After a step ahead only a wrap cue may follow, so one stroke does not set off a chain of
  // drifts. After a step back an advance may be offered again.
  const bool advance = m.kind == MoveKind::back;
  // The callback can outlive the driver, so it tests this before it touches any member.
  const std::weak_ptr<bool> alive = alive_;
  ui::FrameScheduler::addPostFrameCallback([this, alive, advance](qint64) {
    const std::shared_ptr<bool> still = alive.lock();
    if (!still || !*still || moving_ || pensDown() > 0) return;
    _waEvaluate(advance);
  });
  // Asks for a frame, so that the callback runs even if nothing else needs drawing.
  ui::FrameScheduler::scheduleFrame();
}

void SketchWriteAlong::_waStop() {
  ticker_.stop();
  moving_.reset();
}

// ---- holding and hiding ----

void SketchWriteAlong::_waHold() {
  // Stops whatever would move the view by itself, including a running move, and empties the ring.
  // The forward cue stays visible and can still be tapped.
  armTimer_.stop();
  armFor_.reset();
  stepTimer_.stop();
  f_.dwellTimer.stop();
  _waStop();
  const std::optional<WriteAlongCueData>& cue = f_.cue.value();
  if (cue && cue->armMs > 0 && !cue->fired) publish(f_, cue->copyWith({.armMs = 0, .seq = nextSeq()}));
}

// Unlike _waSideHide(), this also hides a cue that has fired, which is how a finished hop or drift
// clears its own.
void SketchWriteAlong::_waHide() {
  const std::optional<WriteAlongCueData>& cue = f_.cue.value();
  if (cue && cue->shown) publish(f_, cue->hidden());
}

void SketchWriteAlong::_waSideHide(Side& side) {
  side.hideTimer.stop();
  side.dwellTimer.stop();
  const std::optional<WriteAlongCueData>& cue = side.cue.value();
  if (cue && cue->shown && !cue->fired) publish(side, cue->hidden());
}

void SketchWriteAlong::_waSideUnarm(Side& side, bool force) {
  // A ring armed by the writing pause has no dwell timer running, so a hover elsewhere does not
  // clear it.
  if (!side.dwellTimer.isActive() && !force) return;
  side.dwellTimer.stop();
  const std::optional<WriteAlongCueData>& cue = side.cue.value();
  if (cue && cue->armMs > 0 && !cue->fired) publish(side, cue->copyWith({.armMs = 0, .seq = nextSeq()}));
}

void SketchWriteAlong::_waFire() {
  _waHold();
  const std::optional<WriteAlongCueData>& cue = f_.cue.value();
  if (cue && cue->shown && !cue->fired) publish(f_, cue->copyWith({.fired = true}));
}

void SketchWriteAlong::_waCancel() {
  _waHold();
  _waHide();
  _waSideHide(b_);
}

bool SketchWriteAlong::_isCuePalm(qint64 downMs) const {
  // With drawing switched off a touch on a cue is not taken for a palm.
  if (hooks_.drawingEnabled && !hooks_.drawingEnabled()) return false;
  if (pensDown() > 0) return true;
  // With the last pen event at 5000, a touch that went down at 5150 counts as a palm and one at
  // 5200 does not.
  return hooks_.view && downMs < hooks_.view->lastPenMs() + kPalmAfterPenMs;
}

void SketchWriteAlong::onViewDown(const ui::PointerEvent& e) {
  if (!isWriteAlongPenKind(e.device)) return;
  // On the driver's own clock, to match the _now() that _onPenStroke() passes beside it.
  penDownMs_ = _now();
  penKind_ = e.device;
  _waHold();
  _waSideHide(b_);
}

void SketchWriteAlong::onViewMoved() {
  if (jumping_) return;
  _waCancel();
}

void SketchWriteAlong::onHistoryStep() {
  // Without the reset, the next evaluation could place a cue by strokes that are no longer on the
  // page.
  tracker_.reset();
  _waCancel();
}
