#pragma once
// The PDF page under a sketch page's ink. It shows the page's whole-page
// bitmap from the render cache, drawn at the device pixels the page covers
// within the cache's width bucket, or a wider one of the bucket (a cached thumbnail
// first while the full render is not ready, white while there is nothing), and once
// the view has been still for 180 ms a patch: the visible part of the page
// rendered at exactly the device pixels it covers, so that PDF text stays
// sharp at any zoom. The page canvas owns it and paints it between the paper
// and the ink; it tells the canvas when to repaint.
#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "pdf/pdf_js_io.h"

class QPainter;
class QWidget;

class PdfBackground {
 public:
  static constexpr qint64 kPatchDelayMs = 180;
  static constexpr double kPatchMargin = 48;           // logical px around the visible part
  static constexpr qint64 kMaxPatchPixels = 0xC00000;  // 12,582,912

  struct Params {
    QString pdfId;
    int page = 1;          // counted from 1
    double width = 0;      // the page's width in logical pixels
    double aspect = 1.41;  // height over width
  };

  // page: the widget the background fills, which outlives it; repaint is called whenever what it shows
  // changed.
  PdfBackground(QWidget* page, Params params, std::function<void()> repaint);
  ~PdfBackground();
  PdfBackground(const PdfBackground&) = delete;
  PdfBackground& operator=(const PdfBackground&) = delete;

  const Params& params() const { return params_; }
  void setParams(Params params);
  // The page moved within its window, or the window changed size.
  void surroundingsChanged() { _schedulePatch(); }
  // Fills the page's rectangle: white, the base bitmap, and the patch over it.
  void paint(QPainter& painter);

  // What tests look at.
  bool hasBase() const { return !base_.isNull(); }
  bool settled() const { return settled_; }
  double baseWidth() const { return baseWidth_; }
  QSize baseSize() const { return base_.size(); }
  std::optional<PdfPixelRegion> patchRegion() const { return patchRegion_; }
  std::optional<PdfPixelRegion> pendingRegion() const { return pendingRegion_; }
  bool patchShown() const;
  bool patchTimerRunning() const { return patchTimer_.isActive(); }
  bool scaling() const { return scaling_.has_value(); }

  // The visible region and the region to request, in device pixels of the page at its present size; none
  // when the page shows too little or too much of itself.
  std::optional<std::pair<PdfPixelRegion, PdfPixelRegion>> _visibleRegion() const;
  // The first frame of an encoded bitmap; null on any failure. The cache's BMP files are read in place.
  static QImage _decode(const QByteArray& bytes);
  // Whether the first region holds the second.
  static bool contains(const PdfPixelRegion& outer, const PdfPixelRegion& inner);

 private:
  void _request();
  void _release();
  void _schedulePatch();
  void _refreshPatch();
  void _dropPatch();
  void showBase(const QByteArray& bytes, bool settled);
  void awaitBase(PdfRenderHandle handle);
  void awaitPatch(PdfRenderHandle handle, int generation, PdfPixelRegion region);
  double devicePixelRatio() const;
  void paintPatch(QPainter& painter, QSizeF size) const;
  void scaleOffThread(QSize device, double ratio);

  QPointer<QWidget> page_;
  Params params_;
  std::function<void()> repaint_;
  // Work that completes after the background went finds this gone.
  std::shared_ptr<PdfBackground*> self_;

  QImage base_;
  bool settled_ = false;
  double baseWidth_ = 0;
  std::optional<PdfRenderHandle> pageHandle_;
  int revisionSeen_ = -1;
  // The base bitmap scaled to the page's device pixels, made once per size on a worker.
  QImage scaled_;
  qint64 scaledFrom_ = 0;
  std::optional<std::pair<qint64, QSize>> scaling_;  // the base and size of the scaling under way

  QImage patch_;
  std::optional<PdfPixelRegion> patchRegion_, pendingRegion_;
  std::optional<PdfRenderHandle> patchHandle_;
  int patchGeneration_ = 0;
  Timer patchTimer_;
};
