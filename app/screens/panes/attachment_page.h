#pragma once
// One attachment's page in the attachment viewer: a picture zoomed and
// panned, a PDF's pages scrolled and zoomed, or a card for a file that is
// missing or has no preview.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "pdf/pdf_js_io.h"
#include "tasks/task_media.h"
#include "ui/pointer_event.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace attachment_pager {

inline constexpr double kMaxImageScale = 8;
inline constexpr double kMaxPdfScale = 5;
inline constexpr double kPdfGap = 12;
// The memory a PDF's renders may take before those far from the view go.
inline constexpr qsizetype kPdfRenderBudget = qsizetype(192) << 20;
// A wheel zoom settles once the wheel has been still this long.
inline constexpr qint64 kWheelZoomSettleMs = 250;

}  // namespace attachment_pager

// One attachment: a spinner while its bytes load, then the picture (zoomed
// with the wheel, two fingers or a trackpad's pinch, panned while zoomed), the
// pages of a PDF, or a card for a file that is missing or has no preview.
class AttachmentPage : public ui::View {
 public:
  enum class Shows { loading, image, pdf, missing, noPreview };
  AttachmentPage(TaskAtt att, std::optional<QString> forDoc, QWidget* parent = nullptr);

  std::function<void(bool zoomed)> onZoomChanged;
  std::function<void(const QString& id, const QByteArray& bytes)> onBytes;
  std::function<void(const QByteArray& bytes)> onDownload;
  std::function<void()> onClose;
  // Loads the bytes, once; the callbacks above are set before.
  void start();

  const TaskAtt& entry() const { return att_; }
  Shows shows() const;
  double scale() const { return scale_; }
  // Leaving the pager's current page drops a zoom.
  void setActive(bool active);
  // A tap that reached the page: true when the page took it.
  void tapAt(QPointF at);
  QString noticeText() const;
  QWidget* downloadButton() const { return download_; }
  QRectF cardRect() const;

  // The PDF's pages: their number, the zoom (a scale about the top left with a
  // sideways shift), the list's scroll offset and the quality renders are made at.
  int pdfPageCount() const { return pdf_ ? pdf_->pageCount() : 0; }
  double pdfScale() const { return pdfScale_; }
  double pdfShift() const { return pdfShift_; }
  double pdfOffset() const { return pdfOffset_; }
  double zoomRoom() const { return zoomRoom_; }
  double listExtent() const { return listExtent_; }
  int renderScale() const { return renderScale_; }
  // Page n (from 1) where it shows, in the page's coordinates.
  QRectF pdfPageRect(int page) const;
  // The picture page n shows now; null while its placeholder shows.
  QImage pdfPicture(int page) const;
  // The content point under a point of the view.
  QPointF pdfPointAt(QPointF view) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void setZoom(bool zoomed);
  void zoomAt(QPointF at, double scale);
  QRectF imageBox() const;

  double pdfPageWidth() const;
  double pdfPageTop(int page) const;
  double pdfPageHeight(int page) const;
  double maxPdfOffset() const;
  void layoutPdf();
  void pdfView(QPointF content, QPointF view, double scale);
  void setPdfTransform(double scale, double shift);
  void scrollPdfBy(double dy);
  void panPdfBy(double dx);
  void pdfZoomSettled();
  void toggleZoomAt(QPointF at);
  void onPdfPointer(const ui::PointerEvent& e);
  void onImagePointer(const ui::PointerEvent& e);
  void requestRenders();
  QCoro::Task<> renderPage(int page, int scale);
  void dropFarRenders();
  void paintPdf(QPainter& p, const QRect& dirty);

  TaskAtt att_;
  std::optional<QString> forDoc_;
  bool started_ = false;
  bool loading_ = true;
  std::optional<QByteArray> bytes_;
  QImage image_;
  // The picture's size when it is too large to show.
  std::optional<QSize> tooLarge_;
  double scale_ = 1;
  QPointF shift_;
  bool zoomed_ = false;
  std::optional<QPointF> panFrom_;
  ui::Pressable* download_ = nullptr;

  PdfJsDocPtr pdf_;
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
  // Touch pointers on the view in order of touch-down, for the pinch.
  std::vector<std::pair<int, QPointF>> touchPoints_;
  bool pinching_ = false;
  double pinchScale_ = 1;
  QPointF pinchFocus_;
  double pinchDistance_ = 1;
  // A one-finger drag: where it went down and whether it scrolls the list.
  std::optional<QPointF> touchFrom_;
  bool touchScrolls_ = false;
  bool nativeZoom_ = false;
};
