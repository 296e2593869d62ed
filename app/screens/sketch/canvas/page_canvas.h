#pragma once
// One sketchpad page on screen: it paints the paper, the page text, the text
// boxes, the committed ink and the stroke being drawn, and routes pointers to
// its parts: the input (PageInput), which turns pen, mouse and finger input
// into changes of the page's ink (PageInk), and the lasso selection
// (LassoSelection). Changes are written to the document at once; the undo
// step of each goes to the screen.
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
#include <QtGui/QPen>
#include <QtGui/QRegion>
#include <QtGui/QTransform>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "ink/ink.h"
#include "ink/ink_block_list.h"
#include "ink/ink_neaten.h"
#include "ink/ink_words.h"
#include "kit/escape_stack.h"
#include "kit/glass_edges.h"
#include "screens/sketch/canvas/lasso_selection.h"
#include "screens/sketch/canvas/lined_text_controller.h"
#include "screens/sketch/canvas/page_input.h"
#include "screens/sketch/model/page_ink.h"
#include "screens/sketch/model/sketch_history.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "theme/slide_over_route.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

// What a page canvas offers its screen and the tool dock.
class PdfBackground;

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
  // The sketchpad's one editor of box text, given in text mode; the screen outlives the canvas.
  LinedTextController* textController = nullptr;
  std::function<void(int page)> onActivate;
  std::function<void(int page, const QString& boxId)> onStartBoxEdit;
  std::function<void(int page, QPointF point)> onEmptyTextTap;
  std::function<void(int page, const QString& boxId)> onDeleteBox;
  std::function<void()> onStopTextEdit;
  std::function<void(int page, PageCanvasApi* api, bool registered)> onRegister;
  std::function<void(const QString& chipId)> onOpenChip;
  std::function<void(const PageImage& image)> onPreviewImage;
  std::function<void(const PageImage& image)> onUnpinImage;
  // Icon, title and trailing text of a chip by its id; none for a chip that names nothing known.
  std::function<std::optional<sketch_cover::CoverChip>(const QString& chipId)> chipInfo;
  std::function<void(SketchEdit edit)> onEdit;
  PageFind find;
  std::function<void(const QString& before, const QString& after)> onSettingsEdit;
  std::function<void(int page, QRectF bounds)> onPenStroke;
  // The page's settings as the canvas wrote them (a text box added in the ink's place).
  std::function<void(int page, const PageSettings& settings)> onSettingsStored;
  // What stands over the pages (the tool and text docks), in global coordinates: the bars of the selection,
  // of an image and of a text box keep clear of it.
  std::function<QList<QRectF>()> barObstacles;
  // The page being set up while the page setup panel is open: an outline lies over it.
  bool outlined = false;
};

namespace page_canvas {

// The page's size on screen (logical pixels).
QSizeF pageSizeOf(const PageCanvasParams& params);
// The lines written words are neatened to; none on a page without lines or a grid.
std::optional<NeatRules> neatRules(const PageSettings& settings);

// The rotate knob of a selection's frame (logical pixels): right of the frame, else left of it, else
// just inside its right edge.
QPointF selRotateKnob(const QRectF& frame, double pageWidth);
// The lasso's and the frame's line: 1.5 px of the selection blue, in dashes of 6 px and gaps of 4 px.
QPen selDashPen();

}  // namespace page_canvas

class LocatePulse;
class PageChip;
class PageImagesOverlay;
class PageTextBoxesOverlay;
class PdfTextLayer;
class SketchBarHost;

// A page is a tint source in its paper colour: the chrome over it fades its edges in that colour.
class PageCanvas : public EdgeTintSource, public PageCanvasApi {
 public:
  static constexpr double kRefWidth = 794;
  static constexpr double kFlingHoldSpeed = 3000;  // px/s: pages are not read while the view flings faster
  static constexpr QRgb kDarkText = 0xFFEDEDF2;
  static constexpr QRgb kLightText = 0xFF23262E;

  // The page view's fling speed, the larger of its two axes (px/s), set by
  // the viewport; process-wide.
  static inline double viewFlingSpeed = 0;

  // The committed ink is kept as a bake: an image at device resolution, at
  // most this many pixels on a side.
  static constexpr double kMaxBakeSide = 4096;
  // More points than this make a page heavy: it is never baked at once while the view scrolls.
  static constexpr qsizetype kHeavyPoints = 40'000;
  // A view bake starts once the page's size has held for this long.
  static constexpr qint64 kViewBakeWaitMs = 180;
  static constexpr qint64 kSliceBusyUs = 3'000;
  static constexpr qint64 kSliceIdleUs = 4'000;
  // Strokes changed while a raster ran beyond which it is rastered anew rather than drawn again over it.
  static constexpr qsizetype kRedrawnAfterRaster = 64;
  // The device pixel ratio, lowered so that no side of the bake passes the cap.
  static double bakeScale(QSizeF pageSize, double ratio);
  // The paper and text layers are drawn at the device pixel ratio, lowered so that neither passes this
  // many pixels whatever the page's aspect (a PDF page may be 1 pt wide and 14,400 pt tall).
  static constexpr double kMaxLayerPixels = 8192.0 * 8192.0;
  static double layerScale(QSizeF pageSize, double ratio);
  static bool heavy(const ink::PageStrokes& strokes);
  // Draws a picture of the page, made at the page's size in pixels, over the page of that size.
  static void drawPagePicture(QPainter& p, QSizeF size, const QImage& picture);

  explicit PageCanvas(PageCanvasParams params, QWidget* parent = nullptr);
  ~PageCanvas() override;

  const PageCanvasParams& params() const { return params_; }
  // A changed page index moves the registration; a changed index or
  // generation reads the page again; anything else repaints.
  void setParams(PageCanvasParams params);

  const ink::PageStrokes& strokes() const { return ink_.strokes(); }
  const QSet<int>& erasedNow() const { return erased_; }
  // Where the eraser ring is, in local pixels; none outside an erase.
  std::optional<QPointF> eraserAt() const { return eraserAt_; }
  // The page's pointers and what the tools make of them.
  PageInput& input() { return input_; }
  const PageInput& input() const { return input_; }
  // The lasso selection of the page's ink.
  LassoSelection& selection() { return selection_; }
  const LassoSelection& selection() const { return selection_; }
  // The clipboard pasted at a point (page fractions): strokes become the selection, a text box joins the
  // page.
  QCoro::Task<> pasteAt(QPointF p);
  const QString& pageText() const { return ink_.pageText(); }
  int loadGeneration() const { return loadGen_; }
  // Loads that stored their result.
  int loadsDone() const { return loadsDone_; }
  // Dark for its text: a paper colour of luminance below 0.3.
  bool darkPage() const;
  QColor textColor() const { return darkPage() ? QColor::fromRgba(kDarkText) : QColor::fromRgba(kLightText); }
  QSizeF pageSize() const;
  // The paper's colour: its own, else white under a PDF page and the plain paper's otherwise; and the
  // radius of the page's corners.
  QColor paperColor() const;
  double cornerRadius() const;
  // Find matches of the page text and of every text box: the number the PDF text's first match takes.
  int findMatchesBeforePdf() const;
  // The PDF page under the ink; none on a page without one.
  PdfBackground* pdfBackground() const { return pdf_.get(); }
  // The PDF page's text over the page; none on a page without a PDF.
  PdfTextLayer* pdfTextLayer() const { return pdfText_; }
  // The text boxes' layer over the page in text mode; none otherwise.
  PageTextBoxesOverlay* textOverlay() const { return textOverlay_; }
  // Puts the keyboard focus in the editor of the box being edited.
  void focusTextEditor();
  // Whether the keyboard focus is in that editor.
  bool textEditorHasFocus() const;
  // The layer that selects, moves and crops the page's images; none while it is not offered.
  PageImagesOverlay* imagesOverlay() const { return imagesOverlay_; }
  // A dock moved: the bars of the selection, of an image and of a text box move off it.
  void keepBarsClear();
  // The chips of the page's pins, in pin order.
  const QList<PageChip*>& chips() const { return chips_; }
  // Whether a pinned image is drawn from its pixels (not its placeholder).
  bool imageShown(const QString& imageId) const { return imagePixels_.contains(imageId); }
  bool imagePulsing() const;
  // The word that glows under the ink while a recording plays: the word written at the playing moment,
  // how strongly it glows (0 to 1, fading in and out) and the area of its halo, in local pixels.
  struct Glow {
    InkWord word;
    double strength = 0;
    QRectF area;
  };
  std::optional<Glow> glow() const;
  // The bake of the committed ink and the page size it was drawn for; null without one.
  const QImage& inkBake() const { return inkImage_; }
  // The paper and the baked ink composed into one picture, as painted; null where they are painted apart.
  const QImage& flatPicture() const { return flat_; }
  // The flat pictures that page canvases hold, in all, and their bytes.
  static int flatPictures() { return int(flatHolders_.size()); }
  static qint64 flatBytes();
  // Beyond these bytes the flat pictures of pages out of view go, the least recently painted first;
  // tests lower it.
  static inline qint64 flatBudgetBytes = 64 << 20;
  const QImage& paperLayer() const { return paperImage_; }
  QSizeF bakedSize() const { return bakedSize_; }
  // A view bake is under way (in slices, or rastered on the ink's workers), the bake shown holding only
  // some of the strokes or none.
  bool bakePartial() const { return bakePartial_; }
  // A heavy page's bake is being rastered on the ink's workers.
  bool rasterPending() const { return raster_.has_value(); }

  // PageCanvasApi
  void clearSelection() override;
  void cancelStroke() override;
  void convertToText() override;
  void restyleColor(const QColor& color) override;
  void restylePen(const PenTool& pen, double size, double opacity) override;
  QWidget* box() override { return isVisible() ? this : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QCoro::Task<> _load();
  // What the lasso selection asks of its page.
  LassoSelectionHooks _selectionHooks();
  // What the input asks of its page.
  PageInputHooks _inputHooks();
  // Presses that a layer over the ink takes.
  bool _takenAbove(const ui::PointerEvent& e);
  // Writes the change as one undo step, then reads the page again; whether the canvas is still there.
  QCoro::Task<bool> _storeInk(PageInkChange change);
  void _register(int page, bool on);
  void _updatePaperSource();
  void _syncPdf();
  void _syncPdfText();
  void _syncTextOverlay();
  void _paintOutline(QPainter& p);

  // Pinned images, their overlay and the chips (page_canvas_media.cpp).
  void _syncImagesOverlay();
  void _syncChips();
  void _syncImagePulse();
  void _paintImages(QPainter& p, bool front);
  void _paintImagePulse(QPainter& p);
  QCoro::Task<> _loadImage(QString id, QSize shown);
  QCoro::Task<> _storeChipPlace(QString id);
  bool _onChip(QPointF local) const;
  // The images' overlay takes the press: over an image while drawing is off, or anywhere while it holds one.
  bool _onImageLayer(QPointF local);

  // Repaints the live stroke where points from `from` on changed it (with the neighbours they bend);
  // from 0, where it is now and where it was.
  void _repaintLive(qsizetype from = 0);

  // Erasing (page_canvas_erase.cpp).
  bool _eraseFor(const ui::PointerEvent& e) const;
  void _beginErase();
  void _eraseAt(QPointF local);
  void _pixelEraseAt(QPointF p);
  // What a cut of `stroke` by the eraser's circle about `c` changes of the painted ink (page units).
  QRectF _cutArea(const InkStrokePtr& stroke, QPointF c, double r) const;
  QCoro::Task<> _commitErase();
  QCoro::Task<> _commitPixelErase();
  void _cancelErase();
  // Moves the eraser ring, repainting where it was and where it goes.
  void _moveRing(std::optional<QPointF> at);
  InkStrokeList _shownStrokes() const;
  // Paints the committed ink again over these areas (page fractions) only.
  void _repaintInk(const QList<QRectF>& areas);

 public:
  // The pieces of a stroke that remain outside a circle (page fractions); none
  // when no point or segment of its centre line enters the circle.
  static std::optional<InkStrokeList> _cutStroke(const InkStroke& stroke, QPointF c, double r);
  // The text box that takes the place of handwriting with these bounds (page fractions) on such a page.
  static PageTextBox _textBoxFor(const QRectF& bounds, const PageSettings& settings, const QString& text);

 private:
  // Handwriting to text (page_canvas_text.cpp).
  QCoro::Task<> _convertToText();
  QCoro::Task<> _replaceWithText(QList<int> indexes, InkStrokeList strokes, QString text);

  // Paste (page_canvas_paste.cpp).
  void _showPasteMenu(QPointF local);
  QCoro::Task<> _pasteBoxAt(QPointF p);

  // Painting.
  // Builds the paper group's layers again when what they show changed.
  void _buildPaper();
  void _paintPaper(QPainter& p);
  // Bakes the ink where it is due; false when no ink is to be shown this frame.
  bool _settleBake();
  void _paintInk(QPainter& p);
  void _drawBake(QPainter& p, QSizeF size) const;
  // The paper group and the baked ink as one picture (page_canvas_bake.cpp): usable where nothing lies
  // between them and the bake is whole at the paper's pixel size.
  bool _flatUsable();
  void _paintFlat(QPainter& p);
  // Makes this canvas's flat picture the newest, dropping others' beyond the budget.
  void _holdFlat();
  void _dropFlat();
  // Composes these pixels of the flat picture from its layers.
  void _composeFlat(const QRegion& pixels);
  // After these pixels of the bake were drawn in place: the flat picture follows them when it showed the
  // bake as it was (`before`, the bake's key then); otherwise it is composed whole at its next use.
  void _flatFollows(qint64 before, const QRegion& pixels);
  void _paintGlow(QPainter& p);
  void _paintLive(QPainter& p, const QRect& repainted);
  // Repaints where the glow was last painted and where it is now.
  void _repaintGlow();

  // The bake (page_canvas_bake.cpp).
  // Draws a stroke just committed onto the committed-ink layer.
  void _bakeOn(const InkStrokePtr& stroke);
  // Draws the strokes shown into a new bake at once (or takes a recent one over); false when the
  // page is heavy and the view scrolls: it waits for a view bake, with no ink shown.
  bool _bakeNow(QSizeF size, double scale);
  bool _adoptBake(QSizeF size, double scale);
  void _dropBake();
  // The bake may be drawn on in place: it is at the page's size and shows the ink as it stands, whole or
  // in the parts its slices have reached.
  bool _bakeInPlace() const;
  void _wantViewBake(QSizeF size);
  void _queueViewBake();
  void _tryViewBake();
  QCoro::Task<> _viewBakeAfterYield();
  // One slice of a view bake; true when it is complete (or failed).
  bool _bakeSlice(QSizeF size, qint64 budgetUs, double scale);
  // Starts a sliced bake over: the part of the page in view first, then the bands around it. A bake of
  // the same pixel size keeps showing until each band is drawn anew.
  void _planSlices(QSizeF size, double scale);
  // Takes up the next band: clears what of it is not done and lists the strokes shown across it.
  void _startBand(double scale);
  // A heavy page's bake rastered on the ink's workers while the bake shown (one of another size, or none)
  // stays; one under way for the same size and scale goes on.
  void _startRaster(QSizeF size, double scale);
  // What a raster makes: the ink, and where the page is painted as one picture, that picture composed
  // from the layers given.
  struct RasterLayers {
    QImage ink, flat;
    QImage paper, text;  // as they were when the raster began; none without a picture to make
    QColor paperColor;
  };
  // The flat picture's rows from top to bottom (exclusive), composed with the ink's.
  static void _composeFlatRows(RasterLayers& layers, const QImage& ink, int top, int bottom);
  QCoro::Task<> _awaitRaster(quint64 id, QCoro::Task<RasterLayers> raster);
  // The raster's image becomes the bake, with the strokes that changed while it ran drawn again over it.
  void _landRaster(quint64 id, RasterLayers made);
  // The shown strokes that the raster under way does not draw.
  InkStrokeList _addedSinceRaster() const;
  // Draws the shown strokes that cross these bake pixels again, over them only.
  void _redrawPixels(const QRegion& pixels, double scale);
  // The bake's pixels round these areas (page fractions), with a margin for the edges' smoothing.
  QRegion _pixelsOf(const QList<QRectF>& areas, double scale) const;
  int _findCount(const QString& markup) const;
  // The span with the find matches marked, numbered from first.
  LinedSpan _markFinds(const LinedSpan& span, int first) const;

  PageCanvasParams params_;
  bool registered_ = false;

  PageInk ink_;
  LassoSelection selection_;
  PageInput input_;
  QRectF liveDirty_;  // pixels last painted for the live stroke
  QRectF glowDirty_;  // pixels last painted for the replay glow
  int loadGen_ = 0;
  int loadsDone_ = 0;
  bool loadedOnce_ = false;

  std::unique_ptr<PdfBackground> pdf_;
  PdfTextLayer* pdfText_ = nullptr;
  PageTextBoxesOverlay* textOverlay_ = nullptr;
  PageImagesOverlay* imagesOverlay_ = nullptr;
  int imagesOverlayPage_ = -1;
  QList<PageChip*> chips_;
  // Pinned images as decoded, by image id; a view never goes back to its placeholder until a reload.
  QHash<QString, QImage> imagePixels_;
  QSet<QString> imageLoads_;
  std::unique_ptr<LocatePulse> imagePulse_;
  std::optional<QString> pulseImageId_;

  // Cached layers: the paper group and the committed ink, drawn again when
  // their key changes.
  QImage paperImage_;
  QImage textImage_;  // the page text and text boxes, over the images behind the ink; null without text
  QString paperKey_;
  QString paperSource_;  // settings, page text and edited box, as of the last change
  QImage inkImage_;
  // The flat picture, in the bake's pixels, and the keys of the layers it was composed from.
  QImage flat_;
  QImage liveLayer_;  // the stroke being drawn, over the part of it the last paint showed; null after it
  qint64 flatPaperKey_ = 0;
  qint64 flatTextKey_ = 0;
  qint64 flatInkKey_ = 0;
  // The canvases holding a flat picture, the least recently painted first.
  static inline QList<PageCanvas*> flatHolders_{};
  bool inkDirty_ = true;
  QSizeF bakedSize_;
  InkStrokeList baked_;  // the strokes drawn into the bake, in order; empty for one with strokes hidden
  bool bakePartial_ = false;
  // A sliced bake: the bands still to draw (bake pixels, the view's first), the pixels that show the ink
  // as it stands, and the strokes of the band under way with the next one to draw (-1: none under way).
  QList<QRect> bakeBands_;
  QRegion bakeDone_;
  // Pixels of the bake that slices have drawn since the canvas last asked to be repainted for them.
  QRegion bakeFresh_;
  QRegion bandClip_;
  // The band under way: the page's strokes as they stood when it began, and the positions of those that
  // cross it, so that listing them copies no stroke.
  InkStrokeList bandList_;
  QList<int> bandOrder_;
  qsizetype bandNext_ = -1;
  bool viewBakeQueued_ = false;
  std::optional<QSizeF> viewSize_;      // the size last painted for which a view bake is wanted
  std::optional<QSizeF> viewBakeSeen_;  // the size the previous view-bake attempt saw
  Timer viewBakeTimer_;
  // The page canvas whose view bake runs in slices; one at a time.
  static inline PageCanvas* bakeOwner_ = nullptr;
  // The raster under way: what it draws, for which size and scale; dropping it gives it up.
  struct Raster {
    quint64 id = 0;
    InkStrokeList strokes;
    QSizeF size;
    double scale = 1;
    std::shared_ptr<std::atomic<bool>> cancel;

    Raster() = default;
    Raster(Raster&&) = default;
    Raster& operator=(Raster&&) = default;
    ~Raster() {
      if (cancel) *cancel = true;
    }
  };
  std::optional<Raster> raster_;
  quint64 rasterIds_ = 0;

  // The eraser's gesture.
  QSet<int> erased_;  // indexes of the strokes the stroke eraser has hidden in this gesture
  std::optional<QPointF> eraserAt_;
  // Pixel eraser: for each stroke now shown, the index its stroke had when the erase began.
  std::optional<ink::BlockList<int>> eraseMap_;
  QSet<int> eraseTouched_;   // start indexes of the strokes cut or removed
  QStringList eraseBefore_;  // the stored texts when the erase began

  QWidget* pasteAnchor_ = nullptr;

  // The enclosing route's slide-in waits for the page's first strokes.
  EntranceHold entrance_;
  bool shownOnce_ = false;
};
