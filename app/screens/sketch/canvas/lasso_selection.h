#pragma once
// The lasso selection of one page: a free loop selects the strokes lying
// mostly inside it, a short tap selects the stroke under it, and the frame
// moves, scales (corner handles) and turns (the knob) what is selected. The
// bar above the frame copies, cuts, deletes, converts, neatens, turns and
// flips it. Every change is one undo step, after which the changed strokes
// stay selected.
#include <QCoro/QCoroTask>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ink/ink.h"
#include "ink/ink_neaten.h"
#include "screens/sketch/model/page_ink.h"
#include "ui/pointer_event.h"

class EscapeEntry;
class InkSelectionOwner;
class QPainter;
class QWidget;
class SketchBarHost;
struct PageCanvasParams;
struct PenTool;

namespace lasso_geometry {

// Even-odd tests of points against one closed polygon. Its edges are filed by the horizontal bands
// they cross, so that a point looks at the edges of its own band only.
class PolygonTest {
 public:
  explicit PolygonTest(const QList<QPointF>& poly);
  bool inside(QPointF r) const;

 private:
  struct Edge {
    QPointF a, b;
  };
  double top_ = 0;
  double bandHeight_ = 1;
  std::vector<std::vector<Edge>> bands_;
};
// Even-odd test of a point against a closed polygon.
bool insidePolygon(const QList<QPointF>& poly, QPointF r);
// Strokes with every point mapped; shapes that cannot keep their form become their outline.
InkStrokeList mapStrokes(const InkStrokeList& strokes, const std::function<QPointF(QPointF)>& m,
                         bool rightAngle);
// A turn by angle (radians) about c.
std::function<QPointF(QPointF)> turn(QPointF c, double angle);
// The corners of r clockwise from its top left.
QPointF corner(const QRectF& r, int i);

}  // namespace lasso_geometry

// What the selection asks of the page it lies on.
struct LassoSelectionHooks {
  // Writes a change of the page's ink as one undo step and reads the page again; whether the page is still
  // there.
  std::function<QCoro::Task<bool>(PageInkChange)> store;
  // Reads the page again.
  std::function<QCoro::Task<>()> reload;
  // The committed ink is drawn again: strokes were lifted out of it or put back.
  std::function<void()> inkChanged;
  // The selection's handwriting becomes text.
  std::function<void()> convertToText;
};

class LassoSelection {
 public:
  static constexpr double kFrameInset = 8;  // px around the selection's bounds
  static constexpr double kKnobReach = 24;
  static constexpr double kCornerReach = 22;

  // The canvas is the page's widget, the owner what the tools name as holding the selection.
  LassoSelection(QWidget& canvas, InkSelectionOwner& owner, const PageInk& ink,
                 const PageCanvasParams& params, LassoSelectionHooks hooks);
  ~LassoSelection();
  LassoSelection(const LassoSelection&) = delete;
  LassoSelection& operator=(const LassoSelection&) = delete;

  // Indexes into the page's strokes, and their bounds in page fractions.
  const QSet<int>& selected() const { return selected_; }
  std::optional<QRectF> bounds() const { return bounds_; }
  // Strokes left out of the committed ink while a drag lasts.
  const QSet<int>& lifted() const { return lifted_; }
  // The loop being drawn, in page fractions.
  const std::optional<QList<QPointF>>& loop() const { return path_; }
  // A loop or a drag of the frame is under way.
  bool active() const { return !gesture_.isEmpty(); }
  // A move or a scale is under way: a held pointer opens no paste menu.
  bool dragging() const { return gesture_ == u"move" || gesture_ == u"scale"; }
  // Whether the tools name this page as holding the selection.
  bool owned() const;
  // The bar above the selection; none while nothing is selected or a drag lasts.
  QWidget* bar() const;
  // A dock now stands over the bar: it moves to a side with room.
  void keepBarClear();
  bool turnBarShown() const { return turnBar_; }
  // The selected strokes that are not shapes, ascending.
  QList<int> handwriting() const;

  // A pointer pressed, moved or lifted in lasso mode (local pixels); the device tells how wide a tap is.
  void press(QPointF local, ui::PointerDevice device);
  void move(QPointF local);
  void release();
  // The pointer was taken away: the loop is dropped, a drag put back.
  void cancel();
  void clear();

  // The selection copied, cut or deleted as the bar does, and all of the page's ink selected.
  void copy(bool quiet = false);
  QCoro::Task<> remove(bool cut = false);
  void selectAll();
  // Strokes from the clipboard centred on a point (page fractions), then selected.
  QCoro::Task<> pasteStrokesAt(QPointF p);
  void restyleColor(const QColor& color);
  void restylePen(const PenTool& pen, double size, double opacity);

  void paint(QPainter& p);

 private:
  void _beginDrag(const QString& kind, QPointF p);
  void _bakeLifted();
  std::optional<int> _tapStroke(const QList<QPointF>& path) const;
  bool _isTapPath(const QList<QPointF>& path) const;
  void _recomputeBounds();
  QList<int> _indexes() const;
  InkStrokeList _strokesAt(const QList<int>& indexes) const;
  QCoro::Task<> _commit(InkStrokeList next);
  void _selectTail(int n);
  void _syncEscape();
  QRectF _frame() const;  // the frame on screen
  // The frame with its corner handles, the rotate knob and its connector; turned, the frame alone
  // with the angle's badge above it.
  void _paintFrame(QPainter& p, const QRectF& frame);
  // The frame of a move drawn into a picture that the move shifts by whole pixels with the lifted
  // strokes.
  void _drawMovedFrame(const QRectF& frame);
  void _paintMovedFrame(QPainter& p);
  // Brings the loop's picture up to the points of the loop drawn so far; false when there is none.
  bool _drawLoop();
  void _showBar();
  void _xform(const std::function<std::function<QPointF(QPointF)>(QPointF)>& mapMaker);
  void _neaten();
  void _repaintInk();

  QWidget& canvas_;
  InkSelectionOwner& owner_;
  const PageInk& ink_;
  const PageCanvasParams& params_;
  LassoSelectionHooks hooks_;

  // In page fractions.
  std::optional<QList<QPointF>> path_;
  // The loop dashed into a picture of the canvas's part on screen, in device pixels: a new edge draws it
  // again only where the edge changes it, so a long loop costs a frame what a short one does.
  QImage loopImage_;
  QRect loopShown_;          // the part of the canvas it covers, px
  qsizetype loopDrawn_ = 0;  // the points of the loop the picture shows
  double loopWidth_ = 0;     // the page width it was drawn at
  QRect loopArea_;           // where the picture holds the loop, its own pixels
  QSet<int> selected_;
  std::optional<QRectF> bounds_;
  QSet<int> lifted_;
  // The strokes a drag leaves; during a move the lifted ones as they were, shifted when it ends.
  std::optional<InkStrokeList> moved_;
  // The lifted strokes drawn once when a drag begins, shown under the drag's transform while it lasts.
  QImage liftedImage_;
  QPointF liftedOrigin_;  // where the picture's top left lies on the page, px
  QTransform liftedXform_;
  QImage frameImage_;
  QPointF frameImageAt_;  // where the picture's top left lies on the page, px
  QRectF frameImageFor_;  // the frame it shows, px
  std::optional<double> turnAngle_;
  QString gesture_;  // "lasso", "move", "scale", "rotate" or empty
  ui::PointerDevice device_ = ui::PointerDevice::Mouse;
  int corner_ = 0;
  double turnFrom_ = 0;
  QPointF dragFrom_;
  InkStrokeList dragStrokes_;
  QRectF dragInk_;  // the dragged strokes' bounds, page units
  QRectF dragBounds_;
  bool hadSelection_ = false;
  bool turnBar_ = false;
  std::shared_ptr<EscapeEntry> escape_;
  SketchBarHost* bar_ = nullptr;
};
