#pragma once
// The scrolling, zoomable view of a sketchpad's pages. Only the rows that are
// visible or within the cache extent of the visible part have page canvases;
// a canvas that leaves that extent is dropped with its images (unless a
// gesture is still drawing on it). The wheel scrolls, Shift + wheel and a
// sideways wheel pan, and Ctrl + wheel zooms about the pointer, resting once
// on the zoom that fits the pages. Pulled past its end (a finger, a mouse drag
// from the space between the pages, or the wheel held on at the end) the view
// stretches, and a long enough pull adds a page and glides onto it.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "screens/sketch/page_canvas.h"
#include "screens/sketch/sketch_page_layout.h"
#include "screens/sketch/sketch_touch_taps.h"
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

  // paramsFor: the canvas parameters of a page at a width.
  explicit SketchPageView(std::function<PageCanvasParams(int page, double width)> paramsFor,
                          QWidget* parent = nullptr);
  // A fling that ends with the view no longer holds back the pages' reads.
  ~SketchPageView() override;

  // The pages' aspects; the canvases that exist get their parameters again.
  void setPages(QList<double> aspects);
  void refresh();
  void setInsets(double top, double bottom);
  void setSpread(bool spread);
  void setZoomLocked(bool locked) { zoomLocked_ = locked; }

  sketch_layout::Layout pageLayout() const;
  double zoom() const { return zoom_; }
  double minZoom() const { return sketch_layout::kMinZoom; }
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
  int currentPage() const { return pageLayout().currentPage(v_); }
  int mostVisiblePage() const { return pageLayout().mostVisiblePage(v_); }

  // The canvas of a page; none when the page is not built.
  PageCanvas* canvas(int page) const { return canvases_.value(page); }
  QList<int> builtPages() const;
  // Told after every scroll or zoom.
  Notifier& moved() { return moved_; }

  // Whether a finger that lands now pans the view; the number of fingers panning, after each change.
  std::function<bool()> touchPans;
  std::function<void(int panning)> onTouchPan;
  // A page item holds the pointer: touches do not move the view meanwhile.
  std::function<bool()> itemHolds;
  // Every hover over the view, and every pointer down (a pen down ends a hover).
  std::function<void(const ui::PointerEvent& e)> onHover;
  std::function<void(const ui::PointerEvent& e)> onDown;
  // A touch taken for a resting hand (true when it lands, false when it lifts).
  std::function<void(int pointer, bool palm)> onPalm;
  // Whether a touch landing now is a resting hand: a pen is down or was used less than 400 ms ago.
  bool palmNow() const;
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

  // The pull past the end: its distance, the distance it needs, and how far it went (1 at the threshold).
  double overScroll() const { return overV_; }
  double pullThreshold() const;
  double pullProgress() const;
  bool pullArmed() const { return pullArmed_; }
  // The displacement shown: the pull, rubber-banded towards 120 px.
  double overPx() const;
  static double rubber(double v);
  // A pan step of dy along the content (positive towards its end); what lies past the end stretches.
  void panBy(double dx, double dy);
  // The pointer or the wheel let go: an armed pull adds a page; the stretch springs back.
  void releasePull();
  bool springing() const { return spring_.isAnimating(); }
  // A fling that ran into an end of the pages passes it by a spring's swing and settles back.
  bool bouncing() const { return bounce_.isAnimating(); }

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
  void fitOnLayout();
  // A change of width scales the rows, and the offsets with them, so that the same place stays in view.
  void keepPlaceOnResize();
  void place();
  void clampScroll();
  void setScroll(double u, double v);
  void setPullShown();
  void springBack();
  QCoro::Task<> addByPull();
  QCoro::Task<> glideOntoLastRow();
  bool onEmptySpace(QPointF at) const;
  void buildScrollbars();
  void startFling(QPointF velocity);
  void onFlingFrame();
  void onFlingHFrame();
  void bounceImpact(double velocity);
  void stopBounce();
  void onTouch(const ui::PointerEvent& e);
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
  double overV_ = 0;     // pulled past the end, in pan distance
  double pullHeld_ = 0;  // a pull still shown while its page is being added
  bool pullArmed_ = false;
  bool pullAdding_ = false;
  bool pullSettled_ = false;
  double springFrom_ = 0;
  ui::AnimationController spring_{kSpringBackMs};
  ui::AnimationController glide_{kGlideMs};
  double glideFrom_ = 0, glideTo_ = 0;
  Timer wheelRest_;
  Subscription springSub_, glideSub_;
  Observable<bool> penActive_{false};
  Timer penActiveTimer_;
  int pensDown_ = 0;
  qint64 lastPenMs_ = -1'000'000;
  QSet<int> palms_;
  ui::VelocityTracker velocity_;
  ui::AnimationController fling_{0, -1e12, 1e12};
  ui::AnimationController flingH_{0, -1e12, 1e12};
  ui::AnimationController bounce_{0, -1e12, 1e12};
  Subscription flingSub_, flingHSub_, bounceSub_;
  std::unique_ptr<SketchTouchTaps> taps_;
  QList<int> panOrder_;  // the panning touches in the order they began
  QHash<int, QPointF> touchAt_;
  std::optional<double> pinchBase_;  // the fingers' distance at the pinch's base
  bool pinchActive_ = false;
  double pinchBaseZoom_ = 1;
  QPointF pinchFocus_;
  double flingSpeed_ = 0;  // of the vertical fling at its last frame, px/s along the offsets
  bool scrollbarDrag_ = false;
  SketchDocScrollbar* vBar_ = nullptr;
  SketchDocScrollbar* hBar_ = nullptr;
  QList<int> findPages_;
  int findActivePage_ = -1;
  Notifier moved_;
};
