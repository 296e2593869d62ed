#pragma once
// The PDF half of an attachment's page: the pages' list, its zoom and scroll,
// the wheel, the trackpad's and the touch pinch, and the renders kept within
// a memory budget. It draws on, and takes its size from, the page that holds it.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "ui/pointer_event.h"

class PdfJsDoc;
class QNativeGestureEvent;
class QPainter;
class QWheelEvent;
class QWidget;

namespace attachment_pager {

inline constexpr double kMaxPdfScale = 5;
inline constexpr double kPdfGap = 12;
// The memory a PDF's renders may take before those far from the view go.
inline constexpr qsizetype kPdfRenderBudget = qsizetype(192) << 20;
// A wheel zoom settles once the wheel has been still this long.
inline constexpr qint64 kWheelZoomSettleMs = 250;

}  // namespace attachment_pager

struct PdfPageListHooks {
  // The page is zoomed: a sideways drag pans the list instead of turning the page.
  std::function<bool()> zoomed;
  // A zoom came to rest, above 1 or at 1.
  std::function<void(bool zoomed)> setZoom;
};

class PdfPageList {
 public:
  PdfPageList(QWidget* page, PdfPageListHooks hooks);
  PdfPageList(const PdfPageList&) = delete;
  PdfPageList& operator=(const PdfPageList&) = delete;

  // The document, with each page's height over its width (by page - 1).
  void open(std::shared_ptr<PdfJsDoc> doc, QList<double> aspects);
  bool isOpen() const { return bool(doc_); }

  // The pages: their number, the zoom (a scale about the top left with a
  // sideways shift), the list's scroll offset and the quality renders are made at.
  int pageCount() const;
  double scale() const { return pdfScale_; }
  double shift() const { return pdfShift_; }
  double offset() const { return pdfOffset_; }
  double zoomRoom() const { return zoomRoom_; }
  double listExtent() const { return listExtent_; }
  int renderScale() const { return renderScale_; }
  // Page n (from 1) where it shows, in the page's coordinates.
  QRectF pageRect(int page) const;
  // The picture page n shows now; null while its placeholder shows.
  QImage picture(int page) const;
  // The content point under a point of the view.
  QPointF pointAt(QPointF view) const;

  void layout();
  void paint(QPainter& p, const QRect& dirty);
  void scrollBy(double dy);
  void panBy(double dx);
  void toggleZoomAt(QPointF at);
  // Ctrl+wheel zooms about the pointer; a plain wheel scrolls, and pans while zoomed.
  void wheel(QWheelEvent* event);
  void nativeGesture(QNativeGestureEvent* gesture);
  void onPointer(const ui::PointerEvent& e);
  // Back to the whole width, the scroll kept.
  void unzoom();

 private:
  double pageWidth() const;
  double pageTop(int page) const;
  double pageHeight(int page) const;
  double maxOffset() const;
  void placeAt(QPointF content, QPointF view, double scale);
  void setTransform(double scale, double shift);
  void zoomSettled();
  void requestRenders();
  QCoro::Task<> renderPage(int page, int scale);
  void dropFarRenders();

  QWidget* page_;
  PdfPageListHooks hooks_;
  std::shared_ptr<PdfJsDoc> doc_;
  QList<double> aspects_;                   // by page - 1
  QList<double> tops_;                      // each page's top in list coordinates, by page - 1
  QHash<QPair<int, int>, QImage> renders_;  // (page, render scale)
  QSet<QPair<int, int>> rendering_;
  int renderScale_ = 1;
  double pdfScale_ = 1;
  double pdfShift_ = 0;
  double pdfOffset_ = 0;
  double zoomRoom_ = 0;
  double listExtent_ = 0;
  Timer wheelSettle_;
  bool nativeZoom_ = false;
  // Touch pointers on the view in order of touch-down, for the pinch.
  std::vector<std::pair<int, QPointF>> touchPoints_;
  bool pinching_ = false;
  double pinchScale_ = 1;
  QPointF pinchFocus_;
  double pinchDistance_ = 1;
  // A one-finger drag: where it went down and whether it scrolls the list.
  std::optional<QPointF> touchFrom_;
  bool touchScrolls_ = false;
};
