#pragma once
// One attachment's page in the attachment viewer: a picture zoomed and
// panned, a PDF's pages scrolled and zoomed, or a card for a file that is
// missing or has no preview.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tasks/task_media.h"
#include "ui/pointer_event.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace attachment_pager {

inline constexpr double kMaxImageScale = 8;

}  // namespace attachment_pager

class PdfPageList;

// One attachment: a spinner while its bytes load, then the picture (zoomed
// with the wheel, two fingers or a trackpad's pinch, panned while zoomed), the
// pages of a PDF, or a card for a file that is missing or has no preview.
class AttachmentPage : public ui::View {
 public:
  enum class Shows { loading, image, pdf, missing, noPreview };
  AttachmentPage(TaskAtt att, std::optional<QString> forDoc, QWidget* parent = nullptr);
  ~AttachmentPage() override;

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
  double noticeHeight(double cardWidth) const;
  // A PDF's pages.
  const PdfPageList& pdf() const { return *pdf_; }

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
  void onImagePointer(const ui::PointerEvent& e);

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

  std::unique_ptr<PdfPageList> pdf_;
  // What the card says of a PDF that could not be opened.
  std::optional<QString> pdfRefusal_;
  // Touch pointers on the view in order of touch-down, for the pinch.
  std::vector<std::pair<int, QPointF>> touchPoints_;
  bool pinching_ = false;
  double pinchScale_ = 1;
  double pinchDistance_ = 1;
};
