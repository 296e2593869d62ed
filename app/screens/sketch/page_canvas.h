#pragma once
// One sketchpad page on screen: it reads the page's strokes and text from the
// document, paints the paper, the page text, the text boxes, the committed
// ink and the stroke being drawn, and turns pen, mouse and finger input into
// strokes that it writes to the document at once, handing an undo step for
// each to its screen.
//
// Points are stored as fractions of the page width on screen; a pen of size s
// draws a stroke of width s / 794.
#include <QCoro/QCoroTask>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ink/ink.h"
#include "ink/ink_neaten.h"
#include "screens/sketch/sketch_history.h"
#include "screens/sketch/sketch_text.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "theme/slide_over_route.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

// What a page canvas offers its screen and the tool dock.
class PageCanvasApi : public InkSelectionOwner {
 public:
  virtual void cancelStroke() = 0;
  virtual void convertToText() = 0;
  virtual void restyleColor(const QColor& color) = 0;
  virtual void restylePen(const PenTool& pen, double size, double opacity) = 0;
  // The canvas on screen; none when it is not shown.
  virtual QWidget* box() = 0;

 protected:
  ~PageCanvasApi() = default;
};

// Everything the screen gives a page canvas, on every rebuild of the page.
struct PageCanvasParams {
  QString docId;
  int pageIndex = 0;
  double pageWidth = 450;
  double scale = 1;  // pageWidth / 450
  PageSettings settings;
  SketchToolController* tools = nullptr;  // shared with the screen, which outlives the canvas
  int generation = 0;                     // a new value makes the page read itself again
  bool textMode = false;
  std::optional<QString> editingBoxId;
  std::function<void(int page)> onActivate;
  std::function<void(int page, const QString& boxId)> onStartBoxEdit;
  std::function<void(int page, QPointF point)> onEmptyTextTap;
  std::function<void(int page, const QString& boxId)> onDeleteBox;
  std::function<void()> onStopTextEdit;
  std::function<void(int page, PageCanvasApi* api, bool registered)> onRegister;
  std::function<void(const QString& chipId)> onOpenChip;
  std::function<void(const PageImage& image)> onPreviewImage;
  std::function<void(const PageImage& image)> onUnpinImage;
  std::function<void(SketchEdit edit)> onEdit;
  PageFind find;
  std::function<void(const QString& before, const QString& after)> onSettingsEdit;
  std::function<void(int page, QRectF bounds)> onPenStroke;
};

class PageCanvas : public ui::View, public PageCanvasApi {
 public:
  static constexpr double kRefWidth = 794;
  static constexpr double kFlingHoldSpeed = 3000;  // px/s: pages are not read while the view flings faster
  static constexpr qint64 kHoldMs = 550;
  static constexpr double kHoldSlop = 6;
  static constexpr qint64 kNeatenMs = 750;
  static constexpr double kMinPointGap = 0.7;  // px on screen
  static constexpr qint64 kLassoTapMs = 350;
  static constexpr double kLassoTapSlop = 12;
  static constexpr QRgb kDarkText = 0xFFEDEDF2;
  static constexpr QRgb kLightText = 0xFF23262E;

  // The page view's fling speed, the larger of its two axes (px/s), set by
  // the viewport; process-wide.
  static inline double viewFlingSpeed = 0;

  explicit PageCanvas(PageCanvasParams params, QWidget* parent = nullptr);
  ~PageCanvas() override;

  const PageCanvasParams& params() const { return params_; }
  // A changed page index moves the registration; a changed index or
  // generation reads the page again; anything else repaints.
  void setParams(PageCanvasParams params);

  const InkStrokeList& strokes() const { return strokes_; }
  const std::optional<InkStroke>& liveStroke() const { return live_; }
  const QSet<int>& erasedNow() const { return erased_; }
  const QString& pageText() const { return pageText_; }
  int loadGeneration() const { return loadGen_; }
  // Loads that stored their result.
  int loadsDone() const { return loadsDone_; }
  bool drawing() const { return drawing_; }
  // Dark for its text: a paper colour of luminance below 0.3.
  bool darkPage() const;
  QColor textColor() const { return darkPage() ? QColor::fromRgba(kDarkText) : QColor::fromRgba(kLightText); }
  QSizeF pageSize() const;
  // Find matches of the page text and of every text box: the number the PDF text's first match takes.
  int findMatchesBeforePdf() const;

  // PageCanvasApi
  void clearSelection() override;
  void cancelStroke() override;
  void convertToText() override {}
  void restyleColor(const QColor&) override {}
  void restylePen(const PenTool&, double, double) override {}
  QWidget* box() override { return isVisible() ? this : nullptr; }

  // The pressure factor of an event for a pen whose factor at zero pressure is pf.
  double _factor(const ui::PointerEvent& e, double pf);
  // The taper of a stroke's end: its last pressures thinned down to 0.3.
  static void _taperEnd(InkStroke& stroke);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> _load();
  void _register(int page, bool on);
  void _updatePaperSource();

  // Pen input (page_canvas_pen.cpp).
  void _onPointer(const ui::PointerEvent& e);
  void _fingerDown(int pointer, bool down);
  bool _canStart(const ui::PointerEvent& e) const;
  void _start(const ui::PointerEvent& e);
  void _extend(const ui::PointerEvent& e);
  void _pointerUp(const ui::PointerEvent& e);
  void _pointerCancel(const ui::PointerEvent& e);
  void _end();
  void _armHoldTimer();
  void _tryStraighten();
  void _snapLine(QPointF a, QPointF b);
  void _neatOnNewStroke(QPointF p);
  void _neatenWordNow();
  std::optional<NeatRules> _rules() const;
  QPointF _toPage(const ui::PointerEvent& e) const;
  void _repaintLive();

  // The stroke eraser (page_canvas_erase.cpp): strokes it touches are hidden at once and removed from
  // the page as one undo step when the pointer lifts.
  void _eraseAt(QPointF local);
  QCoro::Task<> _commitErase();
  void _cancelErase();
  InkStrokeList _shownStrokes() const;

  // Painting.
  void _paintPaper(QPainter& p);
  void _paintInk(QPainter& p);
  int _findCount(const QString& markup) const;
  // The span with the find matches marked, numbered from first.
  LinedSpan _markFinds(const LinedSpan& span, int first) const;

  PageCanvasParams params_;
  bool registered_ = false;

  InkStrokeList strokes_;
  std::optional<InkStroke> live_;
  QRectF liveDirty_;  // pixels last painted for the live stroke
  QString pageText_;
  int loadGen_ = 0;
  int loadsDone_ = 0;
  bool loadedOnce_ = false;

  // Cached layers: the paper group and the committed ink, drawn again when
  // their key changes.
  QImage paperImage_;
  QString paperKey_;
  QString paperSource_;  // settings, page text and edited box, as of the last change
  QImage inkImage_;
  bool inkDirty_ = true;

  // Gesture state.
  bool drawing_ = false;
  ui::PointerDevice kind_ = ui::PointerDevice::Mouse;
  int pointer_ = -1;
  QSet<int> fingers_;  // fingers resting on this page
  bool erasing_ = false;
  QSet<int> erased_;  // indexes of the strokes the eraser has hidden in this gesture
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

  // The enclosing route's slide-in waits for the page's first strokes.
  EntranceHold entrance_;
  bool shownOnce_ = false;

  // The word waiting to be neatened, as appended to the page.
  InkStrokeList word_;
  Timer neatenTimer_;
  std::optional<NeatRef> neatRef_;
};
