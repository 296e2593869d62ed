#pragma once
// The pointers of one page and what each tool makes of them: which pointers
// may draw, the live stroke with its pressures and nib shaping, straightening
// on a hold, the stroke written at pen-up with its undo step, neatening of
// written words, the eraser's and the lasso's gestures, a lasso tap that
// leaves lasso mode, and a held finger that opens the paste menu.
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ink/ink.h"
#include "ink/ink_neaten.h"
#include "ui/pointer_event.h"

class LassoSelection;
class PageInk;
class QWidget;
struct PageCanvasParams;

// What the input asks of the page it reads pointers for.
struct PageInputHooks {
  // A press that a layer over the ink takes: the PDF's text, the selection bar, a chip or an image.
  std::function<bool(const ui::PointerEvent&)> takenAbove;
  // The eraser: whether an event erases, its first point, each further point (local pixels), the
  // gesture written, and the gesture dropped.
  std::function<bool(const ui::PointerEvent&)> erases;
  std::function<void(QPointF local)> beginErase;
  std::function<void(QPointF local)> eraseAt;
  std::function<void()> endErase;
  std::function<void()> cancelErase;
  // The live stroke changed from this point on; from 0, all of it (or it went).
  std::function<void(qsizetype from)> liveChanged;
  // A stroke just joined the page's ink.
  std::function<void(const InkStrokePtr& stroke)> committed;
  // Strokes of the page's ink were replaced in place.
  std::function<void()> inkReplaced;
  // The paste menu at a point (local pixels).
  std::function<void(QPointF local)> pasteMenu;
};

class PageInput {
 public:
  static constexpr qint64 kHoldMs = 550;
  static constexpr double kHoldSlop = 6;
  static constexpr qint64 kNeatenMs = 750;
  static constexpr double kMinPointGap = 0.7;  // px on screen
  static constexpr qint64 kLassoTapMs = 350;
  static constexpr double kLassoTapSlop = 12;
  static constexpr double kPasteSlop = 10;

  PageInput(QWidget& canvas, PageInk& ink, LassoSelection& selection, const PageCanvasParams& params,
            PageInputHooks hooks);
  ~PageInput();
  PageInput(const PageInput&) = delete;
  PageInput& operator=(const PageInput&) = delete;

  void onPointer(const ui::PointerEvent& e);
  // The gesture under way is dropped: the live stroke, an erase, a loop or a drag of the selection.
  void cancel();
  // The page was read again: an erase in progress ended unwritten, and a stroke not being drawn goes.
  void pageRead(bool eraseEnded);

  const std::optional<InkStroke>& live() const { return live_; }
  bool drawing() const { return drawing_; }

  // The pressure factor of an event for a pen whose factor at zero pressure is pf.
  double factor(const ui::PointerEvent& e, double pf);
  // The taper of a stroke's end: its last pressures thinned down to 0.3.
  static void taperEnd(InkStroke& stroke);

 private:
  void _fingerDown(int pointer, bool down);
  bool _canStart(const ui::PointerEvent& e) const;
  void _start(const ui::PointerEvent& e);
  void _extend(const ui::PointerEvent& e);
  void _pointerUp(const ui::PointerEvent& e);
  void _pointerCancel(const ui::PointerEvent& e);
  void _end();
  void _commitStroke(bool held);
  void _tryStraighten();
  void _snapLine(QPointF a, QPointF b);
  void _neatOnNewStroke(QPointF p);
  void _neatenWordNow();
  QPointF _toPage(const ui::PointerEvent& e) const;
  void _liveChanged(qsizetype from = 0);
  void _armPasteHold(const ui::PointerEvent& e);
  void _pasteHoldMoved(const ui::PointerEvent& e);
  void _pasteHoldFired();

  QWidget& canvas_;
  PageInk& ink_;
  LassoSelection& selection_;
  const PageCanvasParams& params_;
  PageInputHooks hooks_;

  std::optional<InkStroke> live_;
  bool drawing_ = false;
  bool erasing_ = false;
  ui::PointerDevice kind_ = ui::PointerDevice::Mouse;
  int pointer_ = -1;
  QSet<int> fingers_;  // fingers resting on this page
  Timer holdTimer_;
  QPointF holdAnchor_;  // px
  bool straightened_ = false;
  bool shaped_ = false;
  std::optional<double> lastFactor_;
  int provisional_ = 0;
  struct LassoTap {
    int pointer;
    QPointF at;
    qint64 atMs;
  };
  std::optional<LassoTap> lassoTap_;
  Timer pasteTimer_;
  int pastePointer_ = -1;
  QPointF pastePoint_;
  // The word waiting to be neatened, as appended to the page.
  InkStrokeList word_;
  Timer neatenTimer_;
  std::optional<NeatRef> neatRef_;
};
