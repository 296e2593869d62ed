#pragma once
// Write-along on a sketchpad screen: while the user writes with a pen on a
// page wider than the view, every finished stroke goes to the tracker; near
// the right edge of the view an advance cue shows and, after the writer's
// usual pause, the view drifts ahead; at the end of the page a wrap cue
// offers the start of the next line. A hovering pen or mouse steps the view
// by resting on a cue at either edge, and a tap on a cue steps to the page's
// edge. A left-handed writer gets all of it mirrored.
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "screens/sketch/canvas/write_along.h"
#include "screens/sketch/canvas/write_along_cue.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_prefs.h"
#include "ui/pointer_event.h"
#include "ui/ticker.h"

class PageCanvasApi;
class SketchPageView;
class QWidget;

struct SketchWriteAlongHooks {
  // The screen the cues stand on, over the page view that fills it.
  QWidget* host = nullptr;
  SketchPageView* view = nullptr;
  std::function<const SketchPrefs&()> prefs;
  std::function<bool()> viewOnly;
  std::function<bool()> overviewOpen;
  std::function<const QList<PageSettings>&()> pages;
  std::function<const QHash<int, PageCanvasApi*>&()> pageApis;
  // The heights of the header and of the bottom bar over the view.
  std::function<double()> topInset;
  std::function<double()> bottomInset;
  std::function<bool()> drawingEnabled;
};

class SketchWriteAlong {
 public:
  static constexpr double kCueHalf = 36;
  static constexpr double kEdgeInset = 4;  // a desktop window has no safe-area padding
  static constexpr double kZone = 76;
  static constexpr qint64 kRingMs = 240;
  static constexpr qint64 kHoverHideMs = 900;
  static constexpr qint64 kDwellFreshMs = 250;
  static constexpr qint64 kPalmAfterPenMs = 200;
  static constexpr double kMinLevel = 0.12;

  enum class MoveKind { back, drift, hop, wrap };
  struct Move {
    qint64 durationMs = 0;
    double from = 0, to = 0;
    MoveKind kind = MoveKind::hop;
    double vFrom = 0, vTo = 0;
  };

  explicit SketchWriteAlong(SketchWriteAlongHooks hooks);
  ~SketchWriteAlong();
  SketchWriteAlong(const SketchWriteAlong&) = delete;
  SketchWriteAlong& operator=(const SketchWriteAlong&) = delete;

  // Shared by every sketchpad screen of the process.
  static WriteRhythm& rhythm();
  static QSet<int>& hoverKinds();
  static void resetForTests();

  WriteAlongTracker& tracker() { return tracker_; }
  Observable<std::optional<WriteAlongCueData>>& cue() { return f_.cue; }
  Observable<std::optional<WriteAlongCueData>>& backCue() { return b_.cue; }
  WriteAlongCue* cueView() const { return fView_; }
  WriteAlongCue* backCueView() const { return bView_; }
  const std::optional<Move>& moving() const { return moving_; }
  bool armTimerActive() const { return armTimer_.isActive(); }
  bool driftTimerActive() const { return stepTimer_.isActive(); }

  // Places the cues over the view; after the view's geometry is set.
  void layout();

  // A finished freehand pen stroke, its box in page units.
  void _onPenStroke(int page, QRectF box);
  void _waEvaluate(bool advance = true);
  void _waStep(bool back, bool autoStep = false, bool full = false);
  void _waReturn();
  void _waHold();
  void _waCancel();
  void _waHide();
  void _waFire();
  void _waHover(const ui::PointerEvent& e);
  // The forward cue's tap.
  void _waTap();
  bool _isCuePalm(qint64 downMs) const;
  bool _waRtl() const;

  // A press on the view: a pen or mouse press holds everything back.
  void onViewDown(const ui::PointerEvent& e);
  // The view scrolled or zoomed; what write-along moved itself does not count.
  void onViewMoved();
  // Undo and redo forget the lines.
  void onHistoryStep();

 private:
  struct Side {
    Observable<std::optional<WriteAlongCueData>> cue{std::nullopt};
    Timer hideTimer;
    Timer dwellTimer;
    qint64 dwellStamp = 0;
    std::optional<int> page;
    bool hoverShown = false;
    bool needsLeave = false;
  };
  struct Snapshot {
    double reachX = 0;
    WriteLine line;
    QRectF rect;
    double corePx = 0;
    double wordPx = 0;
  };
  struct Anchor {
    int page = 0;
    QRectF rect;
    double y = 0;
  };

  qint64 _now() const { return Clock::monotonicMs() - startMs_; }
  double w() const;
  double h() const;
  QPointF _waP(QPointF p) const;
  std::optional<QRectF> _waPageRect(int page) const;
  std::optional<double> _waRowGap(int page) const;
  double _waZone(bool back = false) const;
  std::optional<Snapshot> _waNow() const;
  std::optional<Anchor> _waAnchor(QPointF p) const;
  std::optional<std::pair<int, QRectF>> _waPageUnder(QPointF p) const;
  void _waEdgeHover(Side& side, QPointF p);
  void _waSideHide(Side& side);
  void _waSideUnarm(Side& side, bool force = false);
  void _waRun();
  void _waTick(qint64 elapsedMs);
  void _waStop();
  void _onArm();
  bool dark(int page) const;
  int nextSeq() { return ++gen_; }
  int pensDown() const;
  void publish(Side& side, const WriteAlongCueData& data);

  SketchWriteAlongHooks hooks_;
  WriteAlongTracker tracker_;
  Side f_, b_;
  qint64 startMs_ = 0;
  qint64 penDownMs_ = 0;
  std::optional<ui::PointerDevice> penKind_;
  int gen_ = 0;
  Timer armTimer_;
  Timer stepTimer_;
  // What the arm timer waits to arm, and the ring's length then.
  std::optional<WriteAlongCueData> armFor_;
  qint64 armMs_ = 0;
  std::optional<bool> lastHand_;
  ui::Ticker ticker_;
  std::optional<Move> moving_;
  bool jumping_ = false;
  WriteAlongCue* fView_ = nullptr;
  WriteAlongCue* bView_ = nullptr;
  Subscription fSub_, bSub_;
  // Cleared with the driver: a post-frame callback checks it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
