/*
 * Turns the pointer events of one page canvas into ink, running one gesture at a time. _start()
 * chooses between erasing, lasso, shape and pen, _extend() feeds the gesture, and _end() or
 * cancel() closes it; a finished stroke joins the page's ink, is written and is reported as an
 * undo step. Three timers run beside it: a hold that straightens the stroke, a pause that neatens
 * the last word and a hold that opens the paste menu. Points are stored in page widths, while
 * slops and gaps are measured in pixels. The finger count and the cancel hook live in the tool
 * controller, so they are given back when this object goes.
 */
#include "screens/sketch/canvas/page_input.h"

#include <QtCore/QLineF>
#include <QtCore/QPointer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/uncaught.h"
#include "ink/ink_bounds.h"
#include "ink/ink_paint.h"
#include "ink/ink_shapes.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/lasso_selection.h"
#include "screens/sketch/canvas/page_canvas.h"

namespace {

using ui::PointerDevice;
using ui::PointerPhase;

bool isStylus(PointerDevice d) { return d == PointerDevice::Stylus || d == PointerDevice::Eraser; }

double meanOf(const QList<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  // An empty list gives 1 and avoids a division by zero.
  return values.isEmpty() ? 1 : sum / double(values.size());
}

}  // namespace

PageInput::PageInput(QWidget& canvas, PageInk& ink, LassoSelection& selection, const PageCanvasParams& params,
                     PageInputHooks hooks)
    : canvas_(canvas), ink_(ink), selection_(selection), params_(params), hooks_(std::move(hooks)) {
  holdTimer_.setCallback([this] { _tryStraighten(); });
  neatenTimer_.setCallback([this] { _neatenWordNow(); });
  pasteTimer_.setCallback([this] { _pasteHoldFired(); });
}

PageInput::~PageInput() {
  holdTimer_.stop();
  neatenTimer_.stop();
  pasteTimer_.stop();
  if (SketchToolController* tools = params_.tools) {
    // Cleared only while this page draws; otherwise the hook may belong to another page's gesture.
    if (drawing_) tools->cancelStroke = {};
    tools->fingersOnPages = std::max(tools->fingersOnPages - int(fingers_.size()), 0);
  }
}

void PageInput::pageRead(bool eraseEnded) {
  if (eraseEnded) erasing_ = false;
  // A read that lands while the pen is down keeps the stroke being drawn: it
  // joins the strokes just read when the pen lifts.
  if (!drawing_) live_.reset();
}

void PageInput::_liveChanged(qsizetype from) { hooks_.liveChanged(from); }

QPointF PageInput::_toPage(const ui::PointerEvent& e) const {
  // Both axes are divided by the width: (225, 450) on a page 450 wide is (0.5, 1).
  return e.localPosition(&canvas_) / params_.pageWidth;
}

void PageInput::onPointer(const ui::PointerEvent& e) {
  const bool finger = e.device == PointerDevice::Touch;
  switch (e.phase) {
    case PointerPhase::Down:
      // Asked at the press only. The moves and the lift of a press taken above find no gesture
      // with their pointer here.
      if (hooks_.takenAbove(e)) break;
      _armPasteHold(e);
      // Must run before the finger is counted: _canStart() wants fingersOnPages to be 0, and a
      // finger that counted itself could never draw.
      _start(e);
      if (finger) _fingerDown(e.pointer, true);
      break;
    case PointerPhase::Move:
      _pasteHoldMoved(e);
      _extend(e);
      break;
    case PointerPhase::Up:
      if (e.pointer == pastePointer_) pasteTimer_.stop();
      if (finger) _fingerDown(e.pointer, false);
      _pointerUp(e);
      break;
    case PointerPhase::Cancel:
      if (e.pointer == pastePointer_) pasteTimer_.stop();
      if (finger) _fingerDown(e.pointer, false);
      _pointerCancel(e);
      break;
    default:
      break;
  }
}

// A second finger never starts a stroke; the count is the screen's, so a canvas that goes
// under a resting finger takes its own fingers with it.
void PageInput::_fingerDown(int pointer, bool down) {
  if (!params_.tools) return;
  if (down) {
    // The set keeps the count honest: a repeated press of the same pointer adds nothing, and a
    // lift that was never counted takes nothing away.
    if (!fingers_.contains(pointer)) ++params_.tools->fingersOnPages;
    fingers_.insert(pointer);
  } else if (fingers_.remove(pointer)) {
    params_.tools->fingersOnPages = std::max(params_.tools->fingersOnPages - 1, 0);
  }
}

bool PageInput::_canStart(const ui::PointerEvent& e) const {
  const SketchToolController& t = *params_.tools;
  if (t.viewOnly || Repo::isViewOnly(params_.docId) || params_.textMode) return false;
  // On this desktop the mouse writes as a pen does, with the sketch tools off too.
  const bool penLike = isStylus(e.device) || e.device == PointerDevice::Mouse;
  if (!t.drawingEnabled && !penLike) return false;
  switch (e.device) {
    case PointerDevice::Stylus:
    case PointerDevice::Eraser:
      return true;
    case PointerDevice::Mouse:
      // An exact match, so a left press with another button held starts nothing.
      return e.buttons == Qt::LeftButton;
    case PointerDevice::Touch:
      return t.fingerMode && t.touchCount == 0 && t.fingersOnPages == 0 && !(t.palmNow && t.palmNow());
    default:
      return false;
  }
}

double PageInput::factor(const ui::PointerEvent& e, double pf) {
  if (e.device == PointerDevice::Mouse) return 1;
  if (e.pressure > 0) {
    const double f = pf + (1 - pf) * std::min(e.pressure, 1.0);
    lastFactor_ = f;
    return f;
  }
  return lastFactor_.value_or(pf + (1 - pf) * 0.5);
}

void PageInput::_start(const ui::PointerEvent& e) {
  SketchToolController& t = *params_.tools;
  Repo::noteInkActivity();
  t.lastPointer = e.pointer;
  // The secondary mouse button opens the paste menu, never ink.
  if (e.device == PointerDevice::Mouse && e.buttons == Qt::RightButton) {
    hooks_.pasteMenu(e.localPosition(&canvas_));
    return;
  }
  if (drawing_) return;  // one gesture per page at a time
  if (!_canStart(e)) {
    // A press that may not draw, such as a finger without finger mode, can still be the short tap
    // that leaves lasso mode. _pointerUp() judges it.
    if (t.mode() == u"lasso" && t.drawingEnabled && !t.viewOnly)
      lassoTap_ = LassoTap{e.pointer, e.localPosition(&canvas_), Clock::monotonicMs()};
    return;
  }
  // A copy: the screen may hand this canvas new parameters while it runs.
  if (const std::function<void(int)> activate = params_.onActivate) activate(params_.pageIndex);
  drawing_ = true;
  kind_ = e.device;
  pointer_ = e.pointer;
  QPointer<QWidget> self(&canvas_);
  // The hook is kept by the controller, so it looks whether the canvas still exists before it
  // touches this object.
  t.cancelStroke = [self, this] {
    if (self) cancel();
  };
  const QPointF p = _toPage(e);
  const QColor color = t.colorOnPage(SketchToolController::isDarkPage(params_.settings.bg));
  // Comes before the mode checks, so the hook can make a gesture erase whatever tool is chosen.
  if (hooks_.erases(e)) {
    erasing_ = true;
    t.eraserUsed = true;
    hooks_.beginErase(e.localPosition(&canvas_));
    return;
  }
  if (t.mode() == u"lasso") {
    selection_.press(e.localPosition(&canvas_), e.device);
    return;
  }
  InkStroke s;
  if (t.mode() == u"shape") {
    // A shape is held by two points. Both start at the press, and _extend() moves the second.
    s.pts = {p, p};
    s.color = color;
    s.width = t.shapeSize / PageCanvas::kRefWidth;
    s.shape = t.shape;
  } else {
    // Settles the previous word before this stroke exists: either the stroke may join it, or the
    // word is neatened now.
    if (t.neatInk) _neatOnNewStroke(p);
    const PenTool pen = t.pen();
    t.lastStrokePen = t.penId;
    lastFactor_.reset();
    provisional_ = 0;
    const bool usesPressure = pen.pressureFactor < 1;
    const double f = factor(e, pen.pressureFactor);
    // Counts the leading points that have no real pressure. _extend() fills them in when the first
    // one arrives.
    if (usesPressure && e.pressure <= 0 && e.device != PointerDevice::Mouse) provisional_ = 1;
    s.pts = {p};
    s.color = color;
    s.width = t.penSize() / PageCanvas::kRefWidth;
    s.opacity = t.penOpacity();
    // A taper begins at 0.3 of its factor: 0.8 becomes 0.24.
    if (usesPressure) s.pressures = QList<double>{pen.style == u"taper" ? f * 0.3 : f};
    if (t.recordingId) {
      s.rec = t.recordingId;
      s.rt = Clock::nowMs() - t.recordingStartMs;
    }
    s.brush = pen.texture();
    s.highlighter = t.penId.section(u'#', 0, 0) == u"marker";
    if (pen.style == u"chisel") s.nib = QStringLiteral("chisel");
    straightened_ = false;
    shaped_ = false;
    holdAnchor_ = e.localPosition(&canvas_);
    holdTimer_.start(kHoldMs);
  }
  live_ = std::move(s);
  _liveChanged();
}

void PageInput::_extend(const ui::PointerEvent& e) {
  Repo::noteInkActivity();
  if (lassoTap_ && lassoTap_->pointer == e.pointer &&
      QLineF(lassoTap_->at, e.localPosition(&canvas_)).length() > kLassoTapSlop)
    lassoTap_.reset();
  if (!drawing_ || e.pointer != pointer_) return;
  SketchToolController& t = *params_.tools;
  if (erasing_) {
    hooks_.eraseAt(e.localPosition(&canvas_));
    return;
  }
  if (t.mode() == u"lasso") {
    selection_.move(e.localPosition(&canvas_));
    return;
  }
  if (!live_) return;
  const QPointF p = _toPage(e);
  InkStroke& s = *live_;
  // The index of the first point that changed, passed on to the listener; 0 means the whole
  // stroke.
  qsizetype changedFrom = 0;
  if (s.shape) {
    s.pts[1] = p;
  } else if (shaped_) {
    // A recognized shape stays as it was fitted, while a straightened line still lets its end
    // follow the pointer.
    return;
  } else if (straightened_) {
    s.pts.back() = p;
  } else {
    const double w = params_.pageWidth;
    // Points that lie too close are dropped, and this return also keeps such jitter from
    // restarting the hold timer.
    if (QLineF(s.pts.back() * w, p * w).length() < kMinPointGap) return;
    const PenTool pen = t.pen();
    double f = factor(e, pen.pressureFactor);
    if (pen.style == u"chisel") {
      // Takes the direction from three points back, where there are that many, because
      // neighbouring points are too close for a steady angle.
      const QPointF from = s.pts.size() >= 3 ? s.pts[s.pts.size() - 3] : s.pts.front();
      const double a = std::atan2(p.y() - from.y(), p.x() - from.x());
      // The width follows the direction: at 45 degrees the sine is 1 and the factor stays whole,
      // at -45 degrees it is 0 and 0.15 of it remains.
      f *= std::abs(std::sin(a + std::numbers::pi / 4)) * 0.85 + 0.15;
      // A single point had no direction yet, so it takes the factor of the first segment. That is
      // why the change then starts at 0.
      if (s.pressures && s.pressures->size() == 1) (*s.pressures)[0] = f;
    } else if (pen.style == u"taper" && s.pts.size() < 6) {
      // The start widens over the first points: with three points present the factor is 0.3 + 0.7
      // * 3 / 6 = 0.65, and from six on it is whole.
      f *= 0.3 + 0.7 * double(s.pts.size()) / 6;
    }
    // Only the new point changes the stroke, unless the first points took a pressure just now.
    changedFrom = s.pts.size();
    if (pen.style == u"chisel" && s.pts.size() == 1) changedFrom = 0;
    if (s.pressures && provisional_ > 0) {
      if (!lastFactor_) {
        ++provisional_;
      } else {
        // The first real pressure stands for the early points that had none.
        const qsizetype n = std::min<qsizetype>(provisional_, s.pressures->size());
        // If two points came without pressure before this one, provisional_ is 2 and both take f.
        for (qsizetype i = 0; i < n; ++i) (*s.pressures)[i] = f;
        provisional_ = 0;
        changedFrom = 0;
      }
    }
    s.pts.append(p);
    // Points and pressures grow together; a stroke with pressures has exactly one for each point.
    if (s.pressures) s.pressures->append(f);
    const QPointF px = e.localPosition(&canvas_);
    // Measured from the anchor, not from the last point, so slow creeping within the slop still
    // counts as holding still.
    if (QLineF(holdAnchor_, px).length() > kHoldSlop) {
      holdAnchor_ = px;
      holdTimer_.start(kHoldMs);
    }
  }
  _liveChanged(changedFrom);
}

// Runs when the pen has rested for kHoldMs in the middle of a stroke. Only a free pen stroke that
// has not been snapped yet qualifies.
void PageInput::_tryStraighten() {
  const SketchToolController& t = *params_.tools;
  if (!drawing_ || erasing_ || t.mode() != u"pen" || straightened_ || shaped_ || !live_) return;
  InkStroke& s = *live_;
  if (s.pts.size() < 2 || s.shape) return;
  const double w = params_.pageWidth;
  if (t.inkToShape) {
    QList<QPointF> px;
    px.reserve(s.pts.size());
    for (const QPointF& pt : s.pts) px.append(pt * w);
    const std::optional<InkShapeFit> fit = ink_shapes::recognizeInkShape(px);
    if (!fit || fit->points.size() < 2) return;
    // A recognized line goes through _snapLine() and so keeps a movable end.
    if (fit->kind == u"line") {
      _snapLine(fit->points.front() / w, fit->points.back() / w);
      return;
    }
    // The fit has its own number of points, so the pressures are replaced by as many copies of
    // their mean.
    if (s.pressures) s.pressures = QList<double>(fit->points.size(), meanOf(*s.pressures));
    QList<QPointF> pts;
    for (const QPointF& pt : fit->points) pts.append(pt / w);
    s.pts = pts;
    shaped_ = true;
    _liveChanged();
    return;
  }
  const QPointF first = s.pts.front() * w;
  const QPointF last = s.pts.back() * w;
  const double length = QLineF(first, last).length();
  if (length < 30) return;
  // A stroke 200 px long may stray 24 px from its chord; one of 50 px would get 6 and is raised to
  // 10. A single point beyond that leaves the stroke as drawn.
  const double tolerance = std::max(0.12 * length, 10.0);
  for (const QPointF& pt : s.pts)
    if (ink::distToSegment(pt * w, first, last) > tolerance) return;
  _snapLine(s.pts.front(), s.pts.back());
}

// Needs a live stroke. Sets straightened_, after which _extend() moves only the second point.
void PageInput::_snapLine(QPointF a, QPointF b) {
  InkStroke& s = *live_;
  if (s.pressures) s.pressures = QList<double>(2, meanOf(*s.pressures));
  s.pts = {a, b};
  straightened_ = true;
  _liveChanged();
}

void PageInput::_pointerUp(const ui::PointerEvent& e) {
  if (lassoTap_ && lassoTap_->pointer == e.pointer) {
    const LassoTap tap = *lassoTap_;
    lassoTap_.reset();
    // This page never holds a selection yet, so a short tap always leaves lasso mode.
    if (Clock::monotonicMs() - tap.atMs < kLassoTapMs && !selection_.owned()) params_.tools->exitLasso();
  }
  if (e.pointer == pointer_) _end();
}

void PageInput::_pointerCancel(const ui::PointerEvent& e) {
  if (lassoTap_ && lassoTap_->pointer == e.pointer) lassoTap_.reset();
  if (!drawing_ || e.pointer != pointer_) return;
  // The system took a pen's pointer: what was drawn is kept; anything else is dropped.
  if (!erasing_ && live_ && isStylus(kind_))
    _end();
  else
    cancel();
}

// Thins the last third of the pressures, six at most. With 12 of them n is 4, and counted from the
// end they are multiplied by 0.3, 0.475, 0.65 and 0.825. Fewer than four are left alone.
void PageInput::taperEnd(InkStroke& stroke) {
  if (!stroke.pressures || stroke.pressures->size() < 4) return;
  QList<double>& p = *stroke.pressures;
  const qsizetype n = std::min<qsizetype>(p.size() / 3, 6);
  for (qsizetype i = 0; i < n; ++i) p[p.size() - 1 - i] *= 0.3 + 0.7 * double(i) / double(n);
}

void PageInput::_end() {
  SketchToolController& t = *params_.tools;
  Repo::noteInkActivity();
  holdTimer_.stop();
  // Read before the flags are cleared, because _commitStroke() must not neaten a stroke that was
  // snapped by a hold.
  const bool held = straightened_ || shaped_;
  straightened_ = false;
  shaped_ = false;
  if (!drawing_) return;
  drawing_ = false;
  pointer_ = -1;
  t.cancelStroke = {};
  if (erasing_) {
    erasing_ = false;
    hooks_.endErase();
    return;
  }
  // Asked before the mode, so a lasso gesture is released even if the tool changed while it ran.
  if (selection_.active()) {
    selection_.release();
    return;
  }
  if (t.mode() == u"lasso" || !live_) return;
  _commitStroke(held);
}

void PageInput::_commitStroke(bool held) {
  SketchToolController& t = *params_.tools;
  // Moved out and cleared before the ink gets the stroke, so it is never both live and stored.
  InkStroke stroke = *std::move(live_);
  live_.reset();
  const PenTool pen = t.pen();
  if (pen.style == u"taper" && !stroke.shape) taperEnd(stroke);
  // The ink and word_ share this one object, which lets _neatenWordNow() find the stroke again by
  // its pointer.
  auto done = std::make_shared<const InkStroke>(std::move(stroke));
  const PageInkChange change = ink_.append(done);
  hooks_.committed(done);
  // Written before the next event is handled: the repository's body runs to its end here.
  uncaught::launch(change.write());
  if (params_.onEdit) params_.onEdit(change.undoStep());
  const bool penMode = t.mode() == u"pen";
  if (kind_ == PointerDevice::Stylus && penMode && !done->shape && params_.onPenStroke)
    params_.onPenStroke(params_.pageIndex, ink::strokeBounds(done));
  const std::optional<QString> texture = pen.texture();
  const bool paints = texture && (*texture == u"watercolor" || *texture == u"airbrush");
  // Only freehand writing joins the word: shapes, held strokes, markers and the two paint textures
  // stay as drawn. Each stroke that joins restarts the pause.
  if (t.neatInk && penMode && !done->shape && !held && !t.penId.startsWith(u"marker") && !paints) {
    word_.append(done);
    neatenTimer_.start(kNeatenMs);
  }
}

// Ends the gesture without writing a stroke. The live stroke is cleared before the listener is
// told, and erasing or a lasso is ended through its own cancel.
void PageInput::cancel() {
  holdTimer_.stop();
  straightened_ = false;
  shaped_ = false;
  if (live_) {
    live_.reset();
    _liveChanged();
  }
  drawing_ = false;
  if (erasing_) hooks_.cancelErase();
  erasing_ = false;
  if (selection_.active()) selection_.cancel();
  pointer_ = -1;
  if (params_.tools) params_.tools->cancelStroke = {};
}

void PageInput::_neatOnNewStroke(QPointF p) {
  neatenTimer_.stop();
  if (word_.isEmpty()) return;
  const QRectF b = ink_neaten::inkBounds(word_);
  // The reach grows with the word's height, but a dash or a dot counts as 0.02 high. A word from x
  // 0.10 to 0.20 and y 0.30 to 0.34 takes in a stroke that starts between x 0.08 and 0.224 and y
  // 0.268 and 0.36.
  const double h = std::max(b.height(), 0.02);
  const bool inside = p.x() > b.left() - 0.5 * h && p.x() < b.right() + 0.6 * h &&
                      p.y() > b.top() - 0.8 * h && p.y() < b.bottom() + 0.5 * h;
  if (!inside) _neatenWordNow();
}

void PageInput::_neatenWordNow() {
  neatenTimer_.stop();
  if (erasing_) {
    // Waits another pause, so that strokes are not replaced in the middle of an erase.
    neatenTimer_.start(kNeatenMs);
    return;
  }
  // The word is forgotten whatever follows, so a failed attempt is not repeated.
  const InkStrokeList word = std::exchange(word_, {});
  if (word.isEmpty()) return;
  // Undo, a reload or another change may have taken a stroke of the word away.
  QList<int> places;
  for (const InkStrokePtr& s : word) {
    const int at = int(ink_.strokes().list().lastIndexOf(s));
    // One missing stroke gives up the whole word, since the places would no longer describe what
    // was written.
    if (at < 0) return;
    places.append(at);
  }
  const NeatResult neat = ink_neaten::neatenWord(word, page_canvas::neatRules(params_.settings), neatRef_);
  // Carried over to the next word's call.
  neatRef_ = neat.ref;
  const PageInkChange change = ink_.replace(places, neat.strokes);
  hooks_.inkReplaced();
  // By their stored text: a stroke from another device may have landed after the word.
  uncaught::launch(change.write());
  if (params_.onEdit) params_.onEdit(change.undoStep());
}

void PageInput::_armPasteHold(const ui::PointerEvent& e) {
  // Each new press disarms an earlier hold, even if it cannot arm one itself.
  pasteTimer_.stop();
  const SketchToolController& t = *params_.tools;
  // A finger can hold to paste in any mode but the eraser, a pen only in lasso mode, where it does
  // not write. The mouse has its right button for this.
  const bool device = e.device == PointerDevice::Touch || (isStylus(e.device) && t.mode() == u"lasso");
  if (!InkClipboard::hasContent() || t.viewOnly || params_.textMode || !t.drawingEnabled ||
      t.mode() == u"eraser" || t.touchCount != 0 || !device)
    return;
  pastePointer_ = e.pointer;
  pastePoint_ = e.localPosition(&canvas_);
  pasteTimer_.start(kHoldMs);
}

void PageInput::_pasteHoldMoved(const ui::PointerEvent& e) {
  if (pasteTimer_.isActive() && e.pointer == pastePointer_ &&
      QLineF(pastePoint_, e.localPosition(&canvas_)).length() > kPasteSlop)
    pasteTimer_.stop();
}

void PageInput::_pasteHoldFired() {
  // A lasso drag or a claim, such as that of an image being moved, has the pointer already, so no
  // menu opens over it.
  if (selection_.dragging() || params_.tools->claimed) return;
  // The same press may have begun a stroke. It is dropped so that opening the menu leaves no ink,
  // and the lasso tap goes too, so that the lift does not leave lasso mode.
  if (drawing_) cancel();
  lassoTap_.reset();
  hooks_.pasteMenu(pastePoint_);
}
