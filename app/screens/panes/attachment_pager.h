#pragma once
// The full-screen viewer of a document's attachments: one attachment per
// page over a dark backdrop, paged with arrows or a sideways drag, with
// rename, download and remove in its header and a player bar for
// recordings. It writes nothing itself: every change goes through the
// caller's callbacks. A recording that was played keeps playing when the
// viewer closes and goes back to the caller.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "kit/header_icons.h"
#include "pdf/pdf_js_io.h"
#include "tasks/task_media.h"
#include "ui/animation.h"
#include "ui/pointer_event.h"
#include "ui/pressable.h"
#include "ui/view.h"

class AudioPlayerController;
class PlaybackBar;

namespace attachment_pager {

inline constexpr qint64 kArrowHideMs = 1000;
inline constexpr qint64 kPageTurnMs = 260;
inline constexpr qint64 kFadeMs = 180;
inline constexpr double kMaxImageScale = 8;
inline constexpr double kMaxPdfScale = 5;
inline constexpr double kPdfGap = 12;
// The memory a PDF's renders may take before those far from the view go.
inline constexpr qsizetype kPdfRenderBudget = qsizetype(192) << 20;
// A wheel zoom settles once the wheel has been still this long.
inline constexpr qint64 kWheelZoomSettleMs = 250;
// Pictures larger than this are refused before any pixel is decoded.
inline constexpr int kMaxPictureSide = 20000;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

using Download = std::function<void(const TaskAtt& entry, const QByteArray& bytes)>;

struct Options {
  std::optional<QString> forDoc;
  // Entries with these ids are recordings, shown on audio pages.
  QHash<QString, SketchRecording> recordings;
  // The pager's player started for the first time: callers pause their own.
  std::function<void()> onAudioPlay;
  // A played recording's player at close; without it the player is disposed.
  std::function<void(SketchRecording, std::unique_ptr<AudioPlayerController>)> onAudioContinue;
  // A recording got a new title, its audio was edited or reverted, or its kept original was given up;
  // the caller stores it. Without it recordings keep their titles and the player bar offers no editing.
  std::function<void(const SketchRecording&)> onRecordingChanged;
  // Without it other entries keep their names.
  std::function<QCoro::Task<>(TaskAtt entry, QString name)> onRename;
  // Removes the entry without asking again; without it there is no remove button.
  std::function<QCoro::Task<>(TaskAtt entry)> onDelete;
  std::function<void(TaskAtt entry, QByteArray bytes)> onEditPdf;
};

// Shows the pager at `initialIndex` (clamped) and completes once it closed
// and a played recording was handed on. An empty list shows nothing.
QCoro::Task<> showAttachmentsPreview(QWidget* context, QList<TaskAtt> atts, int initialIndex,
                                     Download onDownload, Options options = {});

// The bytes under the media key from the local store, fetched first when
// they are not there and can be fetched; none when they cannot be had.
QCoro::Task<std::optional<QByteArray>> loadAttachmentBytes(QString key, std::optional<QString> forDoc);

// A picture decoded on a worker thread. Its size is read from the header
// first: over the limits above, `tooLarge` is set and nothing is decoded.
// Bytes that do not decode give a null image.
struct Picture {
  QImage image;
  QSize size;
  bool tooLarge = false;
};
QCoro::Task<Picture> decodePicture(QByteArray bytes);

// A short name of the entry's kind: its extension ("DOCX"), else the MIME
// subtype ("ZIP"), else "Image", "PDF", "Audio" or "File".
QString attachmentKindLabel(const TaskAtt& entry);
HeaderIcon attachmentIcon(const QString& mime);
QColor attachmentTint(const QString& mime);

}  // namespace attachment_pager

// A round button with a thin light rim; dimmed and inert without an action.
class ViewerButton : public ui::Pressable {
 public:
  using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;
  ViewerButton(Glyph glyph, QString label, double size, double iconSize, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);
  bool lit() const { return bool(action_); }
  QSize sizeHint() const override { return {int(size_), int(size_)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
  double size_;
  double iconSize_;
  std::function<void()> action_;
};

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

// A recording's page: its title, Play or a spinner, and what the load said.
class AudioPage : public ui::View {
 public:
  explicit AudioPage(QWidget* parent = nullptr);
  void set(SketchRecording recording, bool loading, std::optional<QString> notice,
           std::function<void()> onPlay);
  std::function<void()> onClose;
  QWidget* playButton() const { return play_; }
  const std::optional<QString>& notice() const { return notice_; }
  bool loading() const { return loading_; }
  void tapAt(QPointF at);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF column() const;
  SketchRecording recording_;
  bool loading_ = false;
  std::optional<QString> notice_;
  ViewerButton* play_ = nullptr;
};

class AttachmentPager : public ui::View {
 public:
  struct Config {
    QList<TaskAtt> atts;
    int initialIndex = 0;
    attachment_pager::Download onDownload;
    attachment_pager::Options options;
  };
  explicit AttachmentPager(Config config, QWidget* parent = nullptr);
  ~AttachmentPager() override;

  int index() const { return index_; }
  int count() const { return int(atts_.size()); }
  const TaskAtt& current() const { return atts_[index_]; }
  bool isRecording(const TaskAtt& entry) const { return config_.options.recordings.contains(entry.id); }
  QString shownTitle() const;
  QString subtitle() const;
  QString counterText() const;
  bool zoomed() const { return zoomed_; }
  bool arrowsShown() const { return arrowsShown_; }
  // Pointers down on the page area; two or more stop the paging.
  int pointersDown() const { return pointers_; }
  // The current page's view: an AttachmentPage or an AudioPage.
  QWidget* currentPage() const;
  QWidget* titleView() const { return title_; }
  ViewerButton* closeButton() const { return close_; }
  ViewerButton* downloadButton() const { return download_; }
  ViewerButton* removeButton() const { return remove_; }
  // The tap zones of the arrows; hidden while their arrow cannot go anywhere.
  QWidget* previousArrow() const { return prev_; }
  QWidget* nextArrow() const { return next_; }
  PlaybackBar* playerBar() const { return bar_; }
  AudioPlayerController* barPlayer() const { return barPlayer_.get(); }

  void goTo(int index, bool animate);
  void close();
  // At close: a recording that was played, with its player; the bar lets go of it.
  std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>> releaseBar();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The opening transition moves the pager: the floated controls are measured again.
  void moveEvent(QMoveEvent* event) override;

 public:
  // The pane's window controls floated over the pager, in its coordinates; the header keeps clear of them.
  const std::vector<QRectF>& floated() const { return floated_; }

 private:
  class PageArea;
  void measureSoon();
  void measureFloated();
  void rebuildHeader();
  void placePages();
  QWidget* pageFor(int index);
  void dropFarPages();
  void pageChanged(int index);
  void syncBar();
  void closeBar();
  // The bar changed its recording: the pager and its caller keep the new form.
  void storeBarRecording(const SketchRecording& changed);
  QCoro::Task<> openBar(SketchRecording recording, bool play);
  void onBarPlaying(bool playing);
  void rebuildBar();
  void refreshAudioPage(const QString& id);
  QCoro::Task<> renameCurrent();
  QCoro::Task<> deleteCurrent();
  void setZoomed(bool zoomed);
  void onPointerCount(int delta);
  bool pagingOff() const { return zoomed_ || pointers_ >= 2; }
  void showArrows();
  void hideArrowsSoon();
  void syncArrows();
  QRectF pageRect() const;

  Config config_;
  QList<TaskAtt> atts_;
  int index_ = 0;
  double pos_ = 0;  // the page strip's position in pages; index_ at rest
  ui::AnimationController turn_{attachment_pager::kPageTurnMs};
  double turnFrom_ = 0, turnTo_ = 0;
  QHash<QString, QPointer<QWidget>> pages_;
  QHash<QString, QByteArray> bytes_;
  bool zoomed_ = false;
  int pointers_ = 0;
  bool arrowsShown_ = true;
  Timer hideTimer_;
  int touches_ = 0;
  ui::AnimationController arrowFade_{attachment_pager::kFadeMs};

  std::optional<SketchRecording> barRec_;
  std::unique_ptr<AudioPlayerController> barPlayer_;
  bool barLoading_ = false;
  std::optional<QString> barNotice_;
  bool barPlayed_ = false;
  int barGen_ = 0;
  Subscription barPlayingSub_;
  PlaybackBar* bar_ = nullptr;

  QWidget* header_ = nullptr;
  ViewerButton* close_ = nullptr;
  ui::Pressable* title_ = nullptr;
  ViewerButton* download_ = nullptr;
  ViewerButton* remove_ = nullptr;
  PageArea* area_ = nullptr;
  QWidget* counter_ = nullptr;
  ui::Pressable* prev_ = nullptr;
  ui::Pressable* next_ = nullptr;
  QWidget* editPdf_ = nullptr;
  std::optional<QPointF> pressedAt_;
  std::vector<QRectF> floated_;
  bool measureQueued_ = false;
  Subscription floatedSub_;
};
