#pragma once
// The scrolling, zoomable view of a sketchpad's pages, scrolled downwards or
// sideways one page at a time. Only the rows that are visible or within the
// cache extent of the visible part have page canvases; a canvas that leaves
// that extent is dropped with its images (unless a gesture is still drawing
// on it). The wheel scrolls, Shift + wheel and a sideways wheel pan, and
// Ctrl + wheel zooms about the pointer, resting once on the zoom that fits the
// pages; scrolled sideways, the wheel turns the page. Pulled past its end (a
// finger, a mouse drag from the space between the pages, or, downwards, the
// wheel held on at the end) the view stretches, and a long enough pull adds a
// page and glides onto it. Sideways, a released pan settles on a whole page,
// and a page zoomed in turns when pulled past its edge.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "kit/glass_edges.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/canvas/sketch_page_layout.h"
#include "screens/sketch/canvas/sketch_touch_taps.h"
#include "ui/animation.h"
#include "ui/velocity_tracker.h"
#include "ui/view.h"

class SketchAddPageButton;
class SketchDocScrollbar;

class SketchPageView : public ui::View {
 public:
  static constexpr double kFitDetent = 0.07;  // in the natural logarithm of zoom / fit zoom
  static constexpr qint64 kSpringBackMs = 220;
  static constexpr qint64 kGlideMs = 560;
  static constexpr qint64 kSettleMs = 240;
  static constexpr qint64 kWheelRestMs = 250;  // the wheel at rest ends a pull made with it
  static constexpr qint64 kPenActiveMs = 1500;
  static constexpr double kMinFling = 120;        // px/s along an axis
  static constexpr qint64 kPalmAfterPenMs = 400;  // a touch this soon after the pen is a resting hand
  static constexpr double kBounceCap = 4000;      // px/s of a fling at the end, before doubling
  static constexpr double kGapTapSlop = 12;       // a tap beside the pages that leaves the lasso
  static constexpr qint64 kSnapMs = 260;
  static constexpr qint64 kTurnMs = 300;
  static constexpr double kTurnPull = 48;      // px past a zoomed page's edge that turn it
  static constexpr double kTurnPullFast = 12;  // the same, released faster than kTurnFast towards it
  static constexpr double kTurnFast = 400;     // px/s
  static constexpr qint64 kWheelTurnMs = 280;  // at most one wheel page turn this often, snapped
  static constexpr qint64 kWheelZoomedTurnMs = 300;
  static constexpr qint64 kWheelExcessGapMs = 400;
  static constexpr double kWheelTurnExcess = 160;  // wheel scrolling past a zoomed page's edge that turns it
  static constexpr double kPanSlop = 18;           // a single finger moves this far before the view follows

  // paramsFor: the canvas parameters of a page at a width.
  explicit SketchPageView(std::function<PageCanvasParams(int page, double width)> paramsFor,
                          QWidget* parent = nullptr);
  // A fling that ends with the view no longer holds back the pages' reads.
  ~SketchPageView() override;

  // The pages' aspects; the canvases that exist get their parameters again.
  void setPages(QList<double> aspects);
  void refresh();
  void setInsets(double top, double bottom);
  // How far the bars have gone (0 shown, 1 hidden): the horizontal scrollbar lowers into the bottom
  // bar's band with them.
  void setChromeDrop(double drop);
  void setSpread(bool spread);
  // Pages one after another sideways; the zoom rises to 1 there, the least it may be.
  void setHorizontal(bool horizontal);
  bool horizontal() const { return horizontal_; }
  void setZoomLocked(bool locked) { zoomLocked_ = locked; }

  sketch_layout::Layout pageLayout() const;
  double zoom() const { return zoom_; }
  double minZoom() const { return pageLayout().minZoom(); }
  // Zooms about a point of the view; the content under it stays there.
  void applyZoom(QPointF focal, double zoom);
  // Zooms to the fit zoom about a point, and fits again whenever the view's size or layout changes, until
  // the next zoom.
  void fitNow(QPointF focal);
  double fitZoom() const { return pageLayout().fitZoom(); }
  bool autoFit() const { return autoFit_; }
  // One Ctrl + wheel step.
  void zoomStep(QPointF focal, double factor);
  double vScroll() const { return v_; }
  double hScroll() const { return u_; }
  void jumpTo(double v);
  // Both offsets at once, each clamped to its extent.
  void jumpToOffsets(double u, double v);
  void jumpToPage(int page);
  int currentPage() const { return pageLayout().currentPage(along()); }
  int mostVisiblePage() const { return pageLayout().mostVisiblePage(along()); }
  // Scrolled sideways: settles on a whole page, the next or the previous one after a fling faster than
  // 250 px/s (vx in finger direction, px/s).
  void snapToPage(double vx);
  // Scrolled sideways and zoomed in: slides to the neighbouring page; false when there is none.
  bool turnZoomedPage(bool forward);
  // A snap, a page turn or a glide moving the view sideways.
  bool sliding() const { return slide_.isAnimating(); }

  // The canvas of a page; none when the page is not built.
  PageCanvas* canvas(int page) const { return canvases_.value(page); }
  QList<int> builtPages() const;
  // Told after every scroll or zoom.
  Notifier& moved() { return moved_; }
  // The pages' paper colours under the chrome's edges, for the screen's floating chrome; they refresh
  // whenever the pages move.
  EdgeTints& edgeTints() { return tints_; }

  // One finger draws on the pages (two pan and zoom); the number of fingers panning, after each change.
  std::function<bool()> fingerDraws;
  std::function<void(int panning)> onTouchPan;
  // A second finger lands: the stroke the first began is dropped.
  std::function<void()> onSecondFinger;
  // Whether a touch just after the pen is held back as a possible palm (the pen draws, fingers do not).
  std::function<bool()> holdsBack;
  // The view is about to move by a pan, a pinch or the wheel; a short tap of one finger or a click of the
  // mouse beside the pages; a tap of any pointer beside the pages (shorter than 350 ms, within 12 px).
  std::function<void()> onScrollIntent;
  std::function<void()> onTap;
  std::function<void()> onGapTap;
  // A page item holds the pointer: touches do not move the view meanwhile.
  std::function<bool()> itemHolds;
  // Every hover over the view, and every pointer down (a pen down ends a hover).
  std::function<void(const ui::PointerEvent& e)> onHover;
  std::function<void(const ui::PointerEvent& e)> onDown;
  // A touch taken for a resting hand (true when it lands, false when it lifts).
  std::function<void(int pointer, bool palm)> onPalm;
  // Whether a touch landing now is a resting hand: a pen is down or was used less than 400 ms ago.
  bool palmNow() const;
  // The touches held back as a possible palm: they still count as fingers of a tap, and one that moves
  // more than 18 px pans at once.
  int heldBack() const { return int(heldBack_.size()); }
  int pensDown() const { return pensDown_; }
  // The last event of a pen, hovering or touching (monotonic ms).
  qint64 lastPenMs() const { return lastPenMs_; }
  // The tap gestures of the fingers that pan the view; they never count while a pen is down.
  void setTapHooks(SketchTouchTaps::Hooks hooks);
  SketchTouchTaps* taps() const { return taps_.get(); }
  bool flinging() const { return fling_.isAnimating() || flingH_.isAnimating(); }
  void stopFling();
  // The page under a point of the view; -1 for none.
  int pageAt(QPointF at) const;
  // The round "Add page" button in the footer after the last row: a click adds a page, and so does a
  // pull past the end (which then glides onto the new page).
  std::function<void()> onAddPage;
  std::function<QCoro::Task<>()> onPullAdd;
  void setAddPageShown(bool shown);
  SketchAddPageButton* addPageButton() const { return addPage_; }

  // The over-scroll along the scroll direction: positive past the end, negative before the start.
  double overScroll() const { return over_; }
  // The pull past the end: the distance it needs, and how far it went (1 at the threshold).
  double pullThreshold() const;
  double pullProgress() const;
  bool pullArmed() const { return pullArmed_; }
  // The displacement shown along the scroll direction: downwards the pull, rubber-banded towards
  // 120 px; sideways every edge, of which only a pull past the last page stretches that far.
  double overPx() const;
  // The over-scroll across the scroll direction, and the displacement shown for it: sideways pages
  // rubber-band up and down; downwards pages give way sideways by at most 44 px.
  double crossScroll() const { return cross_; }
  double crossPx() const;
  // A pan step of (dx, dy) along the content (positive towards its end). Along the scroll direction
  // what lies past either end stretches, and sideways every edge; across it the view stretches only
  // when the gesture runs along that axis or the view can scroll there.
  void panBy(double dx, double dy);
  // The pointer or the wheel let go: an armed pull adds a page; the stretch springs back.
  void releasePull();
  // A pan let go scrolled sideways, at a velocity (finger direction, px/s; zero for none): an armed
  // pull adds a page; otherwise the view settles on a page, or a zoomed page turns when pulled past
  // its edge or flings on.
  void releaseSideways(std::optional<QPointF> velocity);
  bool springing() const { return spring_.isAnimating(); }
  // A fling that ran into an end of the pages passes it by a spring's swing and settles back, on
  // either axis.
  bool bouncing() const { return bounce_.isAnimating() || crossBounce_.isAnimating(); }

  // Set while a pen is down and for 1.5 s after its last event; the scrollbars hide while it is.
  Observable<bool>& penActive() { return penActive_; }
  void notePen();
  SketchDocScrollbar* vScrollbar() const { return vBar_; }
  SketchDocScrollbar* hScrollbar() const { return hBar_; }
  void setDarkPage(bool dark);
  // The pages with find matches, in order, and the page of the active match (-1 for none): ticks on
  // the vertical scrollbar where their rows begin.
  void setFindPages(QList<int> pages, int activePage);

 protected:
  void layoutChildren() override;

 private:
  void onPointer(const ui::PointerEvent& e);
  bool onScroll(const ui::PointerEvent& e);
  void wheelSideways(QPointF delta);
  double along() const { return horizontal_ ? u_ : v_; }
  bool atLastItem() const;
  double clampH(double u) const;
  void slideTo(double u, qint64 ms, ui::Curve curve);
  bool turnPageOnEdgePull(double vx);
  // Whether the zoom changed to fit the view's new size or layout.
  bool fitOnLayout();
  // A change of width scales the rows, and the offsets with them, so that the same place stays in view.
  void keepPlaceOnResize();
  void place();
  void clampScroll();
  void setScroll(double u, double v);
  void setPullShown();
  void springBack();
  QCoro::Task<> addByPull();
  QCoro::Task<> glideOntoLastRow();
  QCoro::Task<> settleAfterPull();
  bool onEmptySpace(QPointF at) const;
  void buildScrollbars();
  void startFling(QPointF velocity);
  void onFlingFrame();
  void onFlingHFrame();
  // On the vertical or the horizontal axis, at the fling's velocity there.
  void bounceImpact(bool vertical, double velocity);
  void stopBounce();
  void onTouch(const ui::PointerEvent& e);
  void startPanning(const ui::PointerEvent& e);
  bool heldBackTouch(const ui::PointerEvent& e);
  void palm(int pointer, bool on);
  void trackGapTap(const ui::PointerEvent& e);
  // Two fingers: the pinch's base when a second one lands, then zoom about their midpoint and pan by it.
  void pinchDown();
  bool pinchMove();
  void pinchEnd();
  void placeScrollbars();
  void syncTicks();

  std::function<PageCanvasParams(int page, double width)> paramsFor_;
  QList<double> aspects_;
  double zoom_ = 1;
  double top_ = 0, bottom_ = 0;
  bool spread_ = false;
  bool horizontal_ = false;
  double chromeDrop_ = 0;
  bool zoomLocked_ = false;
  bool autoFit_ = true;
  QString fitKey_;
  double detent_ = 0;  // accumulated steps while resting on the fit zoom
  double u_ = 0, v_ = 0;
  double laidOutWidth_ = 0;
  QHash<int, PageCanvas*> canvases_;
  QSet<int> panning_;
  int mousePan_ = -1;  // the mouse pointer dragging the view from the space between pages
  SketchAddPageButton* addPage_ = nullptr;
  double over_ = 0;      // past an end along the scroll direction, in pan distance
  double pullHeld_ = 0;  // a pull still shown while its page is being added
  bool pullArmed_ = false;
  bool pullAdding_ = false;
  bool pullSettled_ = false;
  double springFrom_ = 0;
  double cross_ = 0;  // past an end across the scroll direction, in pan distance
  double crossFrom_ = 0;
  QPointF panTravel_;               // the pan deltas of the gesture so far
  bool panMoved_ = false;           // the single panning finger has left its slop
  QHash<int, QPointF> touchStart_;  // where each panning touch went down
  bool flingAlongX_ = false, flingAlongY_ = false;
  ui::AnimationController spring_{kSpringBackMs};
  ui::AnimationController glide_{kGlideMs};
  ui::AnimationController slide_{0, -1e12, 1e12};  // the horizontal position while it slides
  qint64 lastWheelTurnMs_ = -1'000'000;
  qint64 lastWheelExcessMs_ = -1'000'000;
  double wheelExcess_ = 0;
  double glideFrom_ = 0, glideTo_ = 0;
  Timer wheelRest_;
  Subscription springSub_, glideSub_, slideSub_;
  Observable<bool> penActive_{false};
  Timer penActiveTimer_;
  int pensDown_ = 0;
  qint64 lastPenMs_ = -1'000'000;
  QSet<int> palms_;
  QHash<int, QPointF> heldBack_;  // where each went down
  struct GapTap {
    int pointer;
    QPointF at;
    qint64 ms;
  };
  std::optional<GapTap> gapTap_;
  ui::VelocityTracker velocity_;
  ui::AnimationController fling_{0, -1e12, 1e12};
  ui::AnimationController flingH_{0, -1e12, 1e12};
  ui::AnimationController bounce_{0, -1e12, 1e12};
  ui::AnimationController crossBounce_{0, -1e12, 1e12};
  Subscription flingSub_, flingHSub_, bounceSub_, crossBounceSub_;
  std::unique_ptr<SketchTouchTaps> taps_;
  QList<int> panOrder_;  // the panning touches in the order they began
  QHash<int, QPointF> touchAt_;
  std::optional<double> pinchBase_;  // the fingers' distance at the pinch's base
  bool pinchActive_ = false;
  double pinchBaseZoom_ = 1;
  QPointF pinchFocus_;
  double flingSpeed_ = 0;  // of the vertical fling at its last frame, px/s along the offsets
  double flingHSpeed_ = 0;
  bool scrollbarDrag_ = false;
  SketchDocScrollbar* vBar_ = nullptr;
  SketchDocScrollbar* hBar_ = nullptr;
  QList<int> findPages_;
  int findActivePage_ = -1;
  Notifier moved_;
  Notifier placed_;
  EdgeTints tints_{&placed_};
};
