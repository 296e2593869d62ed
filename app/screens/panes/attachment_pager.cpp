/*
 * Shows attachments side by side in a popup route, turned by drag or arrow. AttachmentPager holds
 * a fractional strip position, pos_, which placePages turns into geometry while building near
 * pages and dropping far ones; index_ names the page that the header, arrows and player bar
 * describe. An AttachmentPage loads and decodes its own bytes and reports zoom and bytes through
 * callbacks set before start. Recordings get an AudioPage and share one player bar, whose loads
 * are numbered by barGen_ so that late results are discarded. On closing, a player that has played
 * goes to the caller.
 */
#include "screens/panes/attachment_pager.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrent>
#include <cmath>

#include "base/uncaught.h"
#include "base/worker_handoff.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/pane_controls.h"
#include "screens/panes/playback_bar.h"
#include "screens/panes/sketch_audio.h"
#include "screens/panes/sketch_audio_views.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/route.h"
#include "ui/theme.h"

namespace {

QFont fontOf(const QWidget* w, double px, int weight) { return attachments_window::entryFont(w, px, weight); }

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

void spinner(QPainter& p, QPointF centre, double size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(white(0.9), std::max(2.0, size / 10), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double r = size / 2;
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
  // starts at the top and runs 270 degrees clockwise, leaving a quarter open.
  p.drawArc(QRectF(centre - QPointF(r, r), QSizeF(size, size)), 90 * 16, -270 * 16);
  p.restore();
}

ViewerButton::Glyph headerGlyph(HeaderIcon icon) {
  return [icon](QPainter& p, const QRectF& r, const QColor& c) { header_icons::paint(p, icon, r, c); };
}

ViewerButton::Glyph audioGlyph(AudioIcon icon, bool mirrored = false) {
  return [icon, mirrored](QPainter& p, const QRectF& r, const QColor& c) {
    if (!mirrored) {
      sketch_audio::paintIcon(p, icon, r, c);
      return;
    }
    // The icon is flipped about the centre of its own box: move the centre to the origin, mirror
    // x, move back. Without the two moves it would land on the other side of the painter's origin.
    p.save();
    p.translate(r.center());
    p.scale(-1, 1);
    p.translate(-r.center());
    sketch_audio::paintIcon(p, icon, r, c);
    p.restore();
  };
}

// The square of a kind's tint with its icon.
void typeBadge(QPainter& p, const QRectF& box, const QString& mime) {
  // Fill and rim are the same tint at two opacities, so a kind needs one colour. All sizes follow
  // the box, which lets the 30 px header badge and the 64 px card badge share this code.
  const QColor tint = attachment_pager::attachmentTint(mime);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = tint;
  fill.setAlphaF(0.18);
  QColor rim = tint;
  rim.setAlphaF(0.35);
  p.setPen(QPen(rim, 1));
  p.setBrush(fill);
  const double radius = 0.28 * box.width();
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  const double icon = box.width() * 0.5;
  header_icons::paint(p, attachment_pager::attachmentIcon(mime),
                      QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), tint);
  p.restore();
}

// Play on a recording's page: a white disc with a dark arrow.
class PlayDisc : public ViewerButton {
 public:
  explicit PlayDisc(QWidget* parent) : ViewerButton({}, QStringLiteral("Play"), 64, 38, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 1 - 0.1 * stateLayer()));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    sketch_audio::paintIcon(p, AudioIcon::play,
                            QRectF(QRectF(rect()).center() - QPointF(19, 19), QSizeF(38, 38)), Qt::black);
  }
};

// A tap that reaches the pager's backdrop or page area: a press and release without a drag.
constexpr double kTapSlop = 8;
// The list scroll of one wheel notch.
constexpr double kWheelNotch = 60;

}  // namespace

// ---- the shared pieces ----

namespace attachment_pager {

// Looks in the local store first and goes to the repository only when the key is absent and can be
// fetched. A successful fetch is followed by a second read of the store, so the result is still
// empty if the bytes did not land there.
QCoro::Task<std::optional<QByteArray>> loadAttachmentBytes(QString key, std::optional<QString> forDoc) {
  std::optional<QByteArray> bytes = co_await MediaStore::get(key);
  if (bytes || !Repo::canFetchMedia(key)) co_return bytes;
  const bool fetched = co_await Repo::fetchMedia(key, forDoc);
  if (!fetched) co_return std::nullopt;
  bytes = co_await MediaStore::get(key);
  co_return bytes;
}

QCoro::Task<Picture> decodePicture(QByteArray bytes) {
  // Decoding runs on a pool thread so that a large picture does not hold up the interface. The
  // lambda owns its copy of the byte array, which shares the data, so the caller's array may go
  // away meanwhile.
  QFuture<Picture> decoding = QtConcurrent::run([bytes] {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Picture picture;
    // The reader takes the size from the picture's header, before any pixels are decoded, so an
    // oversized picture is turned down without its memory being allocated. The size is kept
    // because the notice quotes it. The area is multiplied in 64 bits to avoid overflow.
    picture.size = reader.size();
    if (picture.size.width() > kMaxPictureSide || picture.size.height() > kMaxPictureSide ||
        qint64(picture.size.width()) * picture.size.height() > kMaxPicturePixels) {
      picture.tooLarge = true;
      return picture;
    }
    // Room for the largest picture allowed at four bytes a pixel; the reader's default is less.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1 << 20)));
    // The allocation limit set above is a static setting of QImageReader, so it holds for the
    // whole process. A failed read gives a null image, which the page reports as unreadable.
    picture.image = reader.read();
    return picture;
  });
  Picture picture = co_await decoding;
  co_await WorkerHandoff::pass();
  co_return picture;
}

QString attachmentKindLabel(const TaskAtt& entry) {
  const QString& name = entry.name;
  const qsizetype dot = name.lastIndexOf(u'.');
  // The extension is used when it has one to five characters and something stands before the dot:
  // "photo.jpeg" has its dot at 5 and size 10, and 10 - 5 = 5 passes, giving "JPEG". ".env" and
  // "notes." both fall through to the MIME type.
  if (dot > 0 && dot < name.size() - 1 && name.size() - dot <= 6) return name.mid(dot + 1).toUpper();
  const qsizetype slash = entry.mime.indexOf(u'/');
  const QString subtype = slash < 0 ? QString() : entry.mime.mid(slash + 1);
  // Subtypes longer than six characters, such as "octet-stream", would not read as a label, so
  // they fall through to the general words below. The wildcard subtype does the same.
  if (!subtype.isEmpty() && subtype != u"*" && subtype.size() <= 6) return subtype.toUpper();
  if (task_media::isImageMime(entry.mime)) return QStringLiteral("Image");
  if (task_media::isPdfMime(entry.mime)) return QStringLiteral("PDF");
  if (task_media::isAudioMime(entry.mime)) return QStringLiteral("Audio");
  return QStringLiteral("File");
}

HeaderIcon attachmentIcon(const QString& mime) {
  if (task_media::isImageMime(mime)) return HeaderIcon::image;
  if (task_media::isPdfMime(mime)) return HeaderIcon::pdf;
  if (task_media::isAudioMime(mime)) return HeaderIcon::history;
  return HeaderIcon::file;
}

QColor attachmentTint(const QString& mime) {
  if (task_media::isImageMime(mime)) return QColor(0xFF6AA8FF);
  if (task_media::isPdfMime(mime)) return QColor(0xFFFF6B6B);
  if (task_media::isAudioMime(mime)) return QColor(0xFFFFA24C);
  return QColor(0xFFB8C0CC);
}

}  // namespace attachment_pager

// ---- the round button ----

ViewerButton::ViewerButton(Glyph glyph, QString label, double size, double iconSize, QWidget* parent)
    : ui::Pressable(parent), glyph_(std::move(glyph)), size_(size), iconSize_(iconSize) {
  setToolTip(label);
  setAccessibleName(label);
  setFixedSize(int(size), int(size));
  // The action is looked up at the time of the press, so setAction can replace or clear it later
  // without touching this handler. A press with no action does nothing.
  onPressed = [this] {
    if (action_) action_();
  };
}

void ViewerButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void ViewerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(white(0.14), 1));
  // A button that is not lit gets a fainter disc here and a fainter glyph below, and it ignores
  // the hover and press layer.
  p.setBrush(white(lit() ? 0.10 + 0.08 * stateLayer() : 0.05));
  p.drawEllipse(r);
  const QRectF icon(r.center() - QPointF(iconSize_ / 2, iconSize_ / 2), QSizeF(iconSize_, iconSize_));
  glyph_(p, icon, white(lit() ? 0.92 : 0.35));
}

// ---- an attachment's page ----

AttachmentPage::AttachmentPage(TaskAtt att, std::optional<QString> forDoc, QWidget* parent)
    : ui::View(parent), att_(std::move(att)), forDoc_(std::move(forDoc)) {
  // Touch pinches are followed here, apart from Qt's mouse events. The kind of page is tested on
  // each event because it is not known until loading has ended; before that neither handler runs.
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) {
    if (pdf_)
      onPdfPointer(e);
    else if (shows() == Shows::image)
      onImagePointer(e);
  };
  // Wheel zooming has no end event, so this timer stands in for it and runs the same settling step
  // as the end of a pinch.
  wheelSettle_.setCallback([this] { pdfZoomSettled(); });
}

void AttachmentPage::start() {
  if (started_) return;
  started_ = true;
  uncaught::launch(load());
}

// Works in stages: fetch the bytes, prepare a PDF or a picture, then publish the result in one go.
// The page can be dropped by the pager at any wait, so members are used again only after self is
// checked. Until loading_ is cleared near the end, shows() keeps answering loading.
QCoro::Task<> AttachmentPage::load() {
  const QPointer<AttachmentPage> self(this);
  auto loading = attachment_pager::loadAttachmentBytes(att_.media.value_or(att_.id), forDoc_);
  std::optional<QByteArray> bytes = co_await std::move(loading);
  if (!self) co_return;
  if (bytes && task_media::isPdfMime(att_.mime)) {
    PdfJsDocPtr doc;
    try {
      auto opening = pdf_js_io::openPdf(*bytes);
      doc = co_await std::move(opening);
    } catch (const std::exception&) {
      // Bytes the engine cannot open get the card without a preview.
      doc.reset();
    }
    if (!self) co_return;
    if (doc) {
      QList<double> aspects;
      // Every page's aspect is asked for up front because layoutPdf needs all the heights to place
      // the tops. An aspect of zero or less becomes 1.4, the same fallback as in pdfPageHeight, so
      // no page collapses to nothing.
      for (int n = 1; n <= doc->pageCount(); ++n) {
        auto asking = pdf_js_io::pdfPageAspect(doc, n);
        const double aspect = co_await std::move(asking);
        aspects.append(aspect > 0 ? aspect : 1.4);
      }
      if (!self) co_return;
      // The document and its aspects are set together with no wait between them, so a layout
      // cannot meet one without the other.
      pdf_ = std::move(doc);
      aspects_ = std::move(aspects);
    }
  }
  if (bytes && task_media::isImageMime(att_.mime)) {
    auto decoding = attachment_pager::decodePicture(*bytes);
    attachment_pager::Picture picture = co_await std::move(decoding);
    if (!self) co_return;
    image_ = std::move(picture.image);
    if (picture.tooLarge) tooLarge_ = picture.size;
  }
  loading_ = false;
  bytes_ = std::move(bytes);
  // True when there are bytes but nothing to draw from them: another kind of file, an oversized or
  // unreadable picture, or a PDF that did not open. A file without bytes gets no button, as there
  // is nothing to save.
  if (bytes_ && (!task_media::isImageMime(att_.mime) || tooLarge_ || image_.isNull()) && !pdf_) {
    // No preview for this kind: the card offers the bytes for saving.
    auto* button = new ui::Pressable(this);
    button->setToolTip(QStringLiteral("Download"));
    button->setAccessibleName(QStringLiteral("Download"));
    button->setCursor(Qt::PointingHandCursor);
    button->onPressed = [this] {
      if (bytes_ && onDownload) onDownload(*bytes_);
    };
    button->show();
    download_ = button;
  }
  requestLayout();
  update();
  // Reported last, when the page's own state is complete, since the pager reacts at once by
  // rebuilding its header.
  if (bytes_ && onBytes) onBytes(att_.id, *bytes_);
}

// The state is worked out from the loaded data on each call and not stored, so it cannot drift
// from it. The order matters: loading hides all else, and missing is tested before the checks that
// presume bytes.
AttachmentPage::Shows AttachmentPage::shows() const {
  if (loading_) return Shows::loading;
  if (!bytes_) return Shows::missing;
  if (task_media::isImageMime(att_.mime) && !tooLarge_ && !image_.isNull()) return Shows::image;
  if (pdf_) return Shows::pdf;
  return Shows::noPreview;
}

QString AttachmentPage::noticeText() const {
  if (shows() == Shows::missing) {
    QString text = QStringLiteral("This file isn't on this device yet");
    if (!Repo::driveConnected()) text += QStringLiteral(" — connect Google Drive");
    return text;
  }
  if (tooLarge_)
    return QStringLiteral("This picture is too large to show (%1 × %2 pixels)")
        .arg(tooLarge_->width())
        .arg(tooLarge_->height());
  if (task_media::isImageMime(att_.mime) && image_.isNull())
    return QStringLiteral("This picture can't be read");
  if (shows() == Shows::noPreview) return QStringLiteral("No preview for this file type");
  return {};
}

// The card is centred and at most 360 px wide, with 16 px left at each side in a narrow page. It
// is 60 px taller with a download button, and layoutChildren places that button from the same
// rectangle.
QRectF AttachmentPage::cardRect() const {
  const double w = std::min(360.0, width() - 32.0);
  const double h = download_ ? 300 : 240;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void AttachmentPage::setActive(bool active) {
  // A page that is not zoomed has nothing to reset. onZoomChanged is not called from here, because
  // pageChanged clears the pager's flag itself.
  if (active || !zoomed_) return;
  // Leaving the page drops its zoom; the pager clears its own flag as the page turns.
  scale_ = 1;
  shift_ = {};
  if (pdf_) {
    wheelSettle_.stop();
    setPdfTransform(1, 0);
    pdfOffset_ = std::clamp(pdfOffset_, 0.0, maxPdfOffset());
  }
  zoomed_ = false;
  update();
}

// The picture is first fitted into the page at scale 1, then scaled about the origin and shifted.
// A 1600 × 900 picture in an 800 × 600 page fits as 800 × 450 with its top at 75; at scale 2
// without a shift the top is at 150.
QRectF AttachmentPage::imageBox() const {
  if (image_.isNull()) return {};
  const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF base(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  return QRectF(base.topLeft() * scale_ + shift_, base.size() * scale_);
}

// Converts the point to unscaled page coordinates with the old scale and solves the shift for the
// new one. In an 800 × 600 page, going from 1 to 2 at (400, 300) gives a shift of 400 - 800 = -400
// and 300 - 600 = -300, within the limits of -800 and -600.
void AttachmentPage::zoomAt(QPointF at, double scale) {
  scale = std::clamp(scale, 1.0, attachment_pager::kMaxImageScale);
  // The point under the pointer stays where it is.
  const QPointF content = (at - shift_) / scale_;
  scale_ = scale;
  shift_ = at - content * scale_;
  if (scale_ <= 1.0) shift_ = {};
  // Kept inside the page: no empty band beside a zoomed picture.
  const QSizeF page = size();
  // The scale was clamped to at least 1 above, so the lower bound is zero or negative. std::clamp
  // requires its bounds in that order.
  shift_.setX(std::clamp(shift_.x(), page.width() * (1 - scale_), 0.0));
  shift_.setY(std::clamp(shift_.y(), page.height() * (1 - scale_), 0.0));
  update();
}

// Reports changes only, so callers may pass the current state after each wheel step without
// flooding the pager.
void AttachmentPage::setZoom(bool zoomed) {
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  if (onZoomChanged) onZoomChanged(zoomed);
}

void AttachmentPage::tapAt(QPointF at) {
  switch (shows()) {
    case Shows::loading:
      if (onClose) onClose();
      return;
    case Shows::image:
      // A tap on a zoomed picture takes it back to fit, and the next tap closes. The threshold is
      // 1.01 rather than 1 so that a rounding remainder does not count as zoom.
      if (scale_ > 1.01) {
        zoomAt({}, 1);
        setZoom(false);
      } else if (onClose) {
        onClose();
      }
      return;
    case Shows::pdf:
      return;  // single taps on PDF pages do nothing
    case Shows::missing:
    case Shows::noPreview:
      // Taps on the card itself are swallowed, so that a near miss of the download button does not
      // close the pager.
      if (!cardRect().contains(at) && onClose) onClose();
      return;
  }
}

void AttachmentPage::wheelEvent(QWheelEvent* event) {
  if (shows() == Shows::pdf) {
    if (event->modifiers() & Qt::ControlModifier) {
      // Ctrl+wheel, and the pinch of a touchpad that arrives as one, zoom about the pointer.
      const double steps = event->angleDelta().y() / 120.0;
      const QPointF at = event->position();
      pdfView(pdfPointAt(at), at,
              std::clamp(pdfScale_ * std::pow(1.25, steps), 1.0, attachment_pager::kMaxPdfScale));
      wheelSettle_.start(attachment_pager::kWheelZoomSettleMs);
    } else {
      // Touchpads that report pixels are followed exactly; other wheels move 60 px per notch. The
      // vertical part is divided by the scale because the offset is kept in unscaled list
      // coordinates, while the sideways shift is in view pixels.
      const QPointF d = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * kWheelNotch
                                                     : QPointF(event->pixelDelta());
      scrollPdfBy(-d.y() / pdfScale_);
      if (zoomed_) panPdfBy(d.x());
    }
    event->accept();
    return;
  }
  if (shows() != Shows::image) {
    event->ignore();
    return;
  }
  const double steps = event->angleDelta().y() / 120.0;
  zoomAt(event->position(), scale_ * std::pow(1.25, steps));
  // A picture has no separate renders to sharpen, so its zoom state is reported straight after
  // each step, without the settling delay a PDF uses.
  setZoom(scale_ > 1.01);
  event->accept();
}

void AttachmentPage::mousePressEvent(QMouseEvent* event) {
  // An unzoomed page lets the pager turn it; a zoomed picture or PDF pans.
  // Presses that Qt made from a finger leave the PDF to its touch handling.
  const bool fromTouch = event->source() == Qt::MouseEventSynthesizedByQt;
  // Ignoring the event makes Qt offer it to the parent widget, the page area, which then tracks a
  // page turn or a tap. Accepting it here would stop both.
  if (!zoomed_ || event->button() != Qt::LeftButton || (pdf_ && fromTouch)) {
    event->ignore();
    return;
  }
  panFrom_ = event->position();
}

void AttachmentPage::mouseMoveEvent(QMouseEvent* event) {
  if (!panFrom_) {
    event->ignore();
    return;
  }
  // The reference point moves along with the pointer, so each event applies just the distance
  // since the previous one.
  const QPointF d = event->position() - *panFrom_;
  panFrom_ = event->position();
  if (pdf_) {
    panPdfBy(d.x());
    scrollPdfBy(-d.y() / pdfScale_);
    return;
  }
  // The shift is added freely, then zoomAt is called with the unchanged scale merely for its
  // limits. With the scale the same, its formula gives back the same shift before clamping.
  shift_ += d;
  zoomAt(QPointF(width() / 2.0, height() / 2.0), scale_);
}

void AttachmentPage::mouseReleaseEvent(QMouseEvent* event) {
  if (!panFrom_) {
    event->ignore();
    return;
  }
  panFrom_.reset();
}

void AttachmentPage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (shows() != Shows::pdf || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  toggleZoomAt(event->position());
  event->accept();
}

bool AttachmentPage::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && shows() == Shows::image) {
    // A trackpad's pinch on a picture, about the pointer.
    auto* g = static_cast<QNativeGestureEvent*>(event);
    // The gesture's value is the relative change of this step: 0.1 at scale 2 gives 2.2. zoomAt
    // limits the result.
    if (g->gestureType() == Qt::ZoomNativeGesture) zoomAt(g->position(), scale_ * (1 + g->value()));
    if (g->gestureType() == Qt::EndNativeGesture) setZoom(scale_ > 1.01);
    event->accept();
    return true;
  }
  if (event->type() == QEvent::NativeGesture && shows() == Shows::pdf) {
    // A trackpad's pinch: a scale change per step, settled when the fingers lift.
    auto* g = static_cast<QNativeGestureEvent*>(event);
    const QPointF at = g->position();
    switch (g->gestureType()) {
      case Qt::BeginNativeGesture:
        nativeZoom_ = true;
        break;
      case Qt::ZoomNativeGesture:
        pdfView(pdfPointAt(at), at,
                std::clamp(pdfScale_ * (1 + g->value()), 1.0, attachment_pager::kMaxPdfScale));
        // Zoom steps that arrive without a begin event have no matching end to rely on, so the
        // wheel timer settles them instead.
        if (!nativeZoom_) wheelSettle_.start(attachment_pager::kWheelZoomSettleMs);
        break;
      case Qt::SmartZoomNativeGesture:
        toggleZoomAt(at);
        break;
      case Qt::EndNativeGesture:
        // The flag is cleared while it is read, so an end event without a begin, or a second end,
        // does not settle again.
        if (std::exchange(nativeZoom_, false)) pdfZoomSettled();
        break;
      default:
        break;
    }
    event->accept();
    return true;
  }
  // Other events must go on to the base class, or layout, painting and input for this widget would
  // stop working.
  return ui::View::event(event);
}

// ---- a PDF's pages ----

double AttachmentPage::pdfPageWidth() const { return std::clamp(width() - 24.0, 100.0, 900.0); }

// Page numbers start at 1 while the lists start at 0. A page outside the list gives 0, since
// QList::value returns a default.
double AttachmentPage::pdfPageTop(int page) const { return tops_.value(page - 1); }

// An aspect is height over width. In a view 1000 px wide the page width is 976 cut to 900, and an
// aspect of 1.4 makes the page 1260 px high.
double AttachmentPage::pdfPageHeight(int page) const {
  return pdfPageWidth() * aspects_.value(page - 1, 1.4);
}

// The furthest scroll in unscaled list coordinates. At scale 2 in a view 600 px high, zoomRoom_ is
// 300, so the limit is the extent + 300 - 600, which is the extent less the 300 units the view
// then shows.
double AttachmentPage::maxPdfOffset() const { return std::max(0.0, listExtent_ + zoomRoom_ - height()); }

// Stacks the pages with a gap before, between and after them. Two pages 900 px wide with aspect
// 1.4 get tops 12 and 1284 and an extent of 2556. It reruns on each layout, because the page width
// depends on the width of the view.
void AttachmentPage::layoutPdf() {
  const double w = pdfPageWidth();
  tops_.clear();
  double y = attachment_pager::kPdfGap;
  for (double aspect : std::as_const(aspects_)) {
    tops_.append(y);
    y += w * aspect + attachment_pager::kPdfGap;
  }
  listExtent_ = y;
  // Called with unchanged values to work out zoomRoom_ for the new height. That has to come before
  // the clamp, as maxPdfOffset reads it.
  setPdfTransform(pdfScale_, pdfShift_);
  pdfOffset_ = std::clamp(pdfOffset_, 0.0, maxPdfOffset());
  requestRenders();
}

QRectF AttachmentPage::pdfPageRect(int page) const {
  if (page < 1 || page > tops_.size()) return {};
  const double w = pdfPageWidth();
  const QRectF c((width() - w) / 2, pdfPageTop(page), w, pdfPageHeight(page));
  // Across, the page is scaled and then shifted by view pixels; down, the offset is taken off
  // first and the rest scaled. pdfPointAt is the exact inverse, and the two must be changed
  // together.
  return QRectF(c.x() * pdfScale_ + pdfShift_, (c.y() - pdfOffset_) * pdfScale_, c.width() * pdfScale_,
                c.height() * pdfScale_);
}

QPointF AttachmentPage::pdfPointAt(QPointF view) const {
  return QPointF((view.x() - pdfShift_) / pdfScale_, pdfOffset_ + view.y() / pdfScale_);
}

// The content point lands under the view point at the scale, as far as the bounds allow.
void AttachmentPage::pdfView(QPointF content, QPointF view, double scale) {
  // The scale must be at least 1, otherwise the lower bound would exceed 0 and std::clamp would
  // have no defined result; the callers see to that. Zooming an 800 px view to 2.5 at x = 400
  // gives 400 - 1000 = -600, within -1200..0.
  const double tx = std::clamp(view.x() - content.x() * scale, width() * (1 - scale), 0.0);
  setPdfTransform(scale, tx);
  // At this scale the view covers height / scale list units, so that is what the furthest offset
  // leaves. A list shorter than this stays at 0.
  pdfOffset_ = std::clamp(content.y() - view.y() / scale, 0.0, std::max(listExtent_ - height() / scale, 0.0));
  update();
  requestRenders();
}

void AttachmentPage::setPdfTransform(double scale, double shift) {
  pdfScale_ = scale;
  pdfShift_ = shift;
  // Room after the last page, so that the scaled list still scrolls to its end.
  const double room = scale > 1 ? height() * (1 - 1 / scale) : 0;
  // Differences of half a pixel or less are ignored, so the stored room may lag slightly behind
  // the formula.
  if (std::abs(room - zoomRoom_) > 0.5) zoomRoom_ = room;
}

void AttachmentPage::scrollPdfBy(double dy) {
  const double o = std::clamp(pdfOffset_ + dy, 0.0, maxPdfOffset());
  // At either end of the list nothing moved, so neither a repaint nor a search for new pages is
  // needed.
  if (o == pdfOffset_) return;
  pdfOffset_ = o;
  update();
  requestRenders();
}

void AttachmentPage::panPdfBy(double dx) {
  // Unzoomed, both bounds are 0 and the shift stays there. No renders are requested after a pan,
  // because which pages are in view depends on the vertical position alone.
  const double tx = std::clamp(pdfShift_ + dx, width() * (1 - pdfScale_), 0.0);
  if (tx == pdfShift_) return;
  pdfShift_ = tx;
  update();
}

// Ends a zoom by wheel, pinch or double click. The zoom flag and the render quality change here
// and not on every step, so pages are not rendered again for each scale passed on the way.
void AttachmentPage::pdfZoomSettled() {
  wheelSettle_.stop();
  double s = pdfScale_;
  if (s <= 1.01 && s != 1) {
    // Nearly 1 is 1, with the content at the top left corner kept.
    pdfView(pdfPointAt(QPointF(0, 0)), QPointF(0, 0), 1);
    s = 1;
  }
  setZoom(s > 1.01);
  // The quality is the scale rounded up and held to 2 or 3 while zoomed: 1.2 gives 2, 2.5 gives 3
  // and 5 also gives 3. The upper limit bounds the memory and time of a render.
  const int quality = s <= 1.01 ? 1 : std::clamp(int(std::ceil(s)), 2, 3);
  if (quality != renderScale_) {
    renderScale_ = quality;
    update();
    requestRenders();
  }
}

void AttachmentPage::toggleZoomAt(QPointF at) {
  // The content point is read with the old transform, before pdfView replaces it, so that the spot
  // under the pointer stays there.
  const QPointF content = pdfPointAt(at);
  pdfView(content, at, pdfScale_ > 1.01 ? 1 : 2.5);
  pdfZoomSettled();
}

// Touch pointers only: two pinch about their midpoint, one drags the list
// (sideways only while zoomed; an unzoomed sideways drag turns the pager's page).
void AttachmentPage::onPdfPointer(const ui::PointerEvent& e) {
  if (e.device != ui::PointerDevice::Touch || !pdf_) return;
  const QPointF at = e.localPosition(this);
  const auto found = std::find_if(touchPoints_.begin(), touchPoints_.end(),
                                  [&](const auto& p) { return p.first == e.pointer; });
  const auto midpoint = [this] { return (touchPoints_[0].second + touchPoints_[1].second) / 2; };
  const auto distance = [this] { return QLineF(touchPoints_[0].second, touchPoints_[1].second).length(); };
  switch (e.phase) {
    case ui::PointerPhase::Down:
      touchPoints_.emplace_back(e.pointer, at);
      if (touchPoints_.size() == 1) {
        touchFrom_ = at;
        touchScrolls_ = false;
      }
      if (touchPoints_.size() == 2) {
        // Two fingers on the same spot would give a distance of 0, and the moves divide by this
        // value, so it is held at 1 or more.
        pinchDistance_ = std::max(distance(), 1.0);
        pinchScale_ = pdfScale_;
        // The content point under the midpoint is fixed when the pinch begins. Each move puts that
        // point under the current midpoint, so the same two fingers zoom and drag at once.
        pinchFocus_ = pdfPointAt(midpoint());
        pinching_ = true;
        touchFrom_.reset();
      }
      return;
    case ui::PointerPhase::Move: {
      if (found == touchPoints_.end()) return;
      const QPointF before = found->second;
      found->second = at;
      // The scale is taken from the start of the pinch and not from the previous move, so errors
      // do not build up: fingers going from 100 to 150 px apart at scale 1 give 1.5. Further
      // fingers are tracked but do not affect it.
      if (pinching_ && touchPoints_.size() >= 2) {
        const double scale =
            std::clamp(pinchScale_ * distance() / pinchDistance_, 1.0, attachment_pager::kMaxPdfScale);
        pdfView(pinchFocus_, midpoint(), scale);
        return;
      }
      // touchFrom_ is empty after a pinch, so the finger left on the view does not start to
      // scroll. It has to lift and come down again first.
      if (pinching_ || !touchFrom_ || touchPoints_.size() != 1) return;
      if (!touchScrolls_) {
        const QPointF moved = at - *touchFrom_;
        if (moved.manhattanLength() < ui::gesture_settings::kTouchSlop) return;
        // The direction is decided once, when the finger has passed the slop. Dropping touchFrom_
        // for a sideways drag keeps the list still for the rest of that touch while the pager
        // turns the page.
        touchScrolls_ = zoomed_ || std::abs(moved.y()) > std::abs(moved.x());
        if (!touchScrolls_) {
          touchFrom_.reset();
          return;
        }
      }
      const QPointF d = at - before;
      if (zoomed_) panPdfBy(d.x());
      scrollPdfBy(-d.y() / pdfScale_);
      return;
    }
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      if (found == touchPoints_.end()) return;
      touchPoints_.erase(found);
      if (touchPoints_.empty()) touchFrom_.reset();
      // Lifting one of three fingers leaves two and the pinch goes on; falling below two ends it
      // and settles the scale.
      if (pinching_ && touchPoints_.size() < 2) {
        pinching_ = false;
        pdfZoomSettled();
      }
      return;
    }
    default:
      return;
  }
}

// Two fingers on a picture pinch it about their midpoint.
void AttachmentPage::onImagePointer(const ui::PointerEvent& e) {
  // The mouse has its own handlers for pictures, so other devices are left out here. Unlike the
  // PDF handler, this one does nothing with a single finger.
  if (e.device != ui::PointerDevice::Touch) return;
  const QPointF at = e.localPosition(this);
  const auto found = std::find_if(touchPoints_.begin(), touchPoints_.end(),
                                  [&](const auto& p) { return p.first == e.pointer; });
  const auto distance = [this] { return QLineF(touchPoints_[0].second, touchPoints_[1].second).length(); };
  if (e.phase == ui::PointerPhase::Down) {
    touchPoints_.emplace_back(e.pointer, at);
    if (touchPoints_.size() == 2) {
      pinchDistance_ = std::max(distance(), 1.0);
      pinchScale_ = scale_;
      pinching_ = true;
    }
    return;
  }
  if (found == touchPoints_.end()) return;
  if (e.phase == ui::PointerPhase::Move) {
    found->second = at;
    if (pinching_ && touchPoints_.size() >= 2)
      zoomAt((touchPoints_[0].second + touchPoints_[1].second) / 2,
             pinchScale_ * distance() / pinchDistance_);
    return;
  }
  if (!e.isEnd()) return;
  touchPoints_.erase(found);
  if (pinching_ && touchPoints_.size() < 2) {
    pinching_ = false;
    // A pinch that ends within one per cent of the fitted size snaps to it, which also clears the
    // shift.
    if (scale_ <= 1.01) zoomAt({}, 1);
    setZoom(scale_ > 1.01);
  }
}

// Pages are rendered as they come into view, at the width of the layout, the
// screen's pixel ratio (at most 2) and the render scale.
void AttachmentPage::requestRenders() {
  // Nothing can be chosen before the document is open, layoutPdf has filled tops_ and the view has
  // a height. Each layout and scroll calls again, so returning early loses nothing.
  if (!pdf_ || tops_.isEmpty() || height() <= 0) return;
  const int scale = renderScale_;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    if (r.bottom() < 0) continue;
    // Tops grow with the page number, so the first page below the view ends the search.
    if (r.top() > height()) break;
    const QPair<int, int> key(n, scale);
    if (renders_.contains(key) || rendering_.contains(key)) continue;
    // The key is marked before the coroutine starts. Calls that come while it waits then skip this
    // page instead of rendering it twice.
    rendering_.insert(key);
    uncaught::launch(renderPage(n, scale));
  }
}

QCoro::Task<> AttachmentPage::renderPage(int page, int scale) {
  const QPointer<AttachmentPage> self(this);
  // The pixel ratio and page width are read before the wait, while the page surely exists. A 900
  // px page at ratio 1 and scale 2 asks for 1800 px; at ratio 2 and scale 3 the 5400 px are cut to
  // 3200.
  const double ratio = std::clamp(devicePixelRatioF(), 1.0, 2.0);
  const int px = int(std::clamp(pdfPageWidth() * ratio * scale, 100.0, 3200.0));
  // This copy keeps the document in use by the coroutine even if the page and its pdf_ are
  // destroyed while the render runs.
  const PdfJsDocPtr doc = pdf_;
  QByteArray bmp;
  try {
    auto rendering = pdf_js_io::_renderPdfPageBmp(doc, page, aspects_.value(page - 1), px);
    bmp = co_await std::move(rendering);
  } catch (const std::exception&) {
    bmp.clear();
  }
  if (!self) co_return;
  // The mark is taken away for failures as well, otherwise the page would count as in progress and
  // not be asked for again.
  rendering_.remove({page, scale});
  // A failed render keeps the placeholder; the next layout or scroll asks again.
  QImage picture = bmp.isEmpty() ? QImage() : QImage::fromData(bmp, "BMP");
  if (picture.isNull()) co_return;
  renders_.insert({page, scale}, std::move(picture));
  dropFarRenders();
  update();
}

// Renders stay while the page lives, within a memory budget: past it the
// renders of the pages farthest from the view go first.
void AttachmentPage::dropFarRenders() {
  qsizetype bytes = 0;
  for (const QImage& image : std::as_const(renders_)) bytes += image.sizeInBytes();
  if (bytes <= attachment_pager::kPdfRenderBudget) return;
  int first = 0, last = 0;
  // Finds the first and last page in view by the same test as requestRenders. A page's distance is
  // then how many pages it lies outside that range: with 4 to 5 in view, page 1 has 3 and page 7
  // has 2.
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    if (r.bottom() < 0) continue;
    if (r.top() > height()) break;
    if (!first) first = n;
    last = n;
  }
  const auto distance = [&](int page) { return page < first ? first - page : page > last ? page - last : 0; };
  QList<QPair<int, int>> keys = renders_.keys();
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    // The farthest pages come first. Among equals, renders of another quality precede those of the
    // current one, as false sorts before true, so leftovers from an earlier zoom go sooner.
    if (distance(a.first) != distance(b.first)) return distance(a.first) > distance(b.first);
    return (a.second == renderScale_) < (b.second == renderScale_);
  });
  for (const QPair<int, int>& key : keys) {
    // Removal stops as soon as the total fits. Renders in view at the current quality are passed
    // over, so the total can stay above the budget when those alone exceed it.
    if (bytes <= attachment_pager::kPdfRenderBudget) break;
    // What shows now stays.
    if (distance(key.first) == 0 && key.second == renderScale_) continue;
    bytes -= renders_.value(key).sizeInBytes();
    renders_.remove(key);
  }
}

void AttachmentPage::paintPdf(QPainter& p, const QRect& dirty) {
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    // Pages outside the area to repaint are skipped, and the loop ends at the first one below it.
    if (r.bottom() < dirty.top()) continue;
    if (r.top() > dirty.bottom()) break;
    const QImage picture = pdfPicture(n);
    if (picture.isNull()) {
      // The page's shape until its render is ready.
      p.setPen(Qt::NoPen);
      p.setBrush(white(0.08));
      p.drawRoundedRect(r, 12 * pdfScale_, 12 * pdfScale_);
      spinner(p, r.center(), 20);
      continue;
    }
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r, 12 * pdfScale_, 12 * pdfScale_);
    p.setClipPath(clip);
    // The picture is stretched to the page's rectangle, so a render of lower quality fills the
    // same place and a sharper one can replace it without anything moving.
    p.drawImage(r, picture);
    p.restore();
  }
}

// Returns a null image when page has no render in any quality, which paintPdf takes as the sign to
// draw the placeholder.
QImage AttachmentPage::pdfPicture(int page) const {
  // The render at the current quality, else the one shown before it.
  for (int scale : {renderScale_, 3, 2, 1})
    if (const auto it = renders_.constFind({page, scale}); it != renders_.cend()) return *it;
  return {};
}

void AttachmentPage::layoutChildren() {
  // Page tops depend on the size of the view, so they are recomputed here before anything paints
  // or hit-tests with them.
  if (pdf_) layoutPdf();
  if (!download_) return;
  const QRectF card = cardRect();
  download_->setGeometry(QRectF(card.left() + 20, card.bottom() - 20 - 44, card.width() - 40, 44).toRect());
}

void AttachmentPage::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  switch (shows()) {
    case Shows::loading:
      spinner(p, QRectF(rect()).center(), 32);
      return;
    case Shows::image: {
      const QRectF box = imageBox();
      QPainterPath clip;
      // The corner radius grows with the scale, so the rounding keeps its proportion to the
      // picture as it zooms.
      clip.addRoundedRect(box, 12 * scale_, 12 * scale_);
      p.setClipPath(clip);
      p.drawImage(box, image_);
      return;
    }
    case Shows::pdf:
      paintPdf(p, event->rect());
      return;
    case Shows::missing:
    case Shows::noPreview:
      break;
  }
  const QRectF card = cardRect();
  // Three larger, faint shapes under the card overlap into a soft shadow, darkest near the edge
  // and moved 4 px down.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(card.adjusted(-i * 2, -i * 2 + 4, i * 2, i * 2 + 4), 20 + i * 2, 20 + i * 2);
  }
  p.setPen(QPen(white(0.08), 1));
  p.setBrush(QColor(0xFF1C1D21));
  p.drawRoundedRect(card, 20, 20);
  typeBadge(p, QRectF(card.center().x() - 32, card.top() + 24, 64, 64), att_.mime);
  p.setPen(Qt::white);
  p.setFont(fontOf(this, 15.5, QFont::DemiBold));
  const QRectF nameBox(card.left() + 20, card.top() + 100, card.width() - 40, 42);
  const QString name =
      QFontMetricsF(p.font()).elidedText(att_.name, Qt::ElideRight, nameBox.width() * 2 - 20);
  p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
  QString sub = attachment_pager::attachmentKindLabel(att_);
  if (att_.len) sub += QStringLiteral("  ·  ") + task_media::formatBytes(att_.len);
  p.setPen(white(0.5));
  p.setFont(fontOf(this, 12, QFont::Normal));
  p.drawText(QRectF(card.left() + 20, card.top() + 146, card.width() - 40, 18), Qt::AlignHCenter, sub);
  // The notice pill.
  p.setFont(fontOf(this, 12, QFont::Medium));
  const QString notice = noticeText();
  // The text is limited so that the pill, 40 px wider than it, keeps 20 px clear at each side of
  // the card. A longer notice is elided to the same width.
  const double textW = std::min(QFontMetricsF(p.font()).horizontalAdvance(notice), card.width() - 80);
  const QRectF pill(card.center().x() - (textW + 40) / 2, card.top() + 176, textW + 40, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.07));
  p.drawRoundedRect(pill, 14, 14);
  header_icons::paint(p, shows() == Shows::missing ? HeaderIcon::eye : HeaderIcon::file,
                      QRectF(pill.left() + 10, pill.center().y() - 7, 14, 14), white(0.7));
  p.setPen(white(0.7));
  p.drawText(pill.adjusted(30, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(p.font()).elidedText(notice, Qt::ElideRight, textW));
  // The button's face is drawn here by the page, from the geometry layoutChildren gave it, so
  // moving the button moves its drawing too.
  if (download_) {
    const QRectF b = download_->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    p.setPen(Qt::black);
    p.setFont(fontOf(this, 14, QFont::DemiBold));
    sketch_audio::paintIcon(p, AudioIcon::download, QRectF(b.center().x() - 52, b.center().y() - 9, 18, 18),
                            Qt::black);
    p.drawText(b.adjusted(20, 0, 0, 0), Qt::AlignCenter, QStringLiteral("Download"));
  }
}

// ---- a recording's page ----

AudioPage::AudioPage(QWidget* parent) : ui::View(parent) {
  play_ = new PlayDisc(this);
  play_->hide();
}

void AudioPage::set(SketchRecording recording, bool loading, std::optional<QString> notice,
                    std::function<void()> onPlay) {
  recording_ = std::move(recording);
  loading_ = loading;
  notice_ = std::move(notice);
  play_->setAction(std::move(onPlay));
  // The disc gives way to the spinner while loading and hides when there is no action, as happens
  // once the player is open in the bar.
  play_->setVisible(!loading_ && play_->lit());
  requestLayout();
  update();
}

QRectF AudioPage::column() const {
  // The 112 px left over keep the column clear of the arrow zones at the sides in narrow windows.
  const double w = std::min(460.0, width() - 112.0);
  return QRectF((width() - w) / 2, height() / 2 - 120, w, 240);
}

void AudioPage::tapAt(QPointF at) {
  if (!column().contains(at) && onClose) onClose();
}

void AudioPage::layoutChildren() {
  const QRectF c = column();
  // 64 for the icon, 12 gap, 48 title and 22 gap put the disc 146 px below the column's top.
  // paintEvent adds up the same distances for the spinner and notice, so both must change
  // together.
  play_->move(int(c.center().x() - 32), int(c.top() + 64 + 12 + 48 + 22));
}

void AudioPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF c = column();
  sketch_audio::paintIcon(p, AudioIcon::equalizer, QRectF(c.center().x() - 32, c.top(), 64, 64), white(0.85));
  p.setPen(Qt::white);
  p.setFont(fontOf(this, 17, QFont::DemiBold));
  const QString title =
      recording_.title.trimmed().isEmpty() ? QStringLiteral("Recording") : recording_.title.trimmed();
  p.drawText(QRectF(c.left(), c.top() + 76, c.width(), 48),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
  double y = c.top() + 76 + 48;
  if (loading_) {
    spinner(p, QPointF(c.center().x(), y + 22 + 14), 28);
    y += 22 + 28;
  } else if (play_->isVisible()) {
    y += 22 + 64;
  }
  if (notice_) {
    p.setPen(white(0.7));
    p.setFont(fontOf(this, 12.5, QFont::Normal));
    p.drawText(QRectF(c.left(), y + 12, c.width(), 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               *notice_);
  }
}

// ---- the pager ----

// The pages side by side; a sideways drag turns them, a tap goes to the page shown.
class AttachmentPager::PageArea : public QWidget {
 public:
  explicit PageArea(AttachmentPager* pager) : QWidget(pager), pager_(pager) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = event->position();
    dragging_ = false;
    // Paging may already be off when the press arrives, so the flag starts from the pager's state
    // and can only be raised during the press.
    blocked_ = pager_->pagingOff();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    const QPointF d = event->position() - *pressed_;
    // A drag must pass 8 px and be more sideways than vertical. Once it counts as one it stays so
    // until release, even if the pointer returns.
    if (!dragging_ && std::abs(d.x()) > kTapSlop && std::abs(d.x()) > std::abs(d.y())) dragging_ = true;
    // A drag that was ever zoomed or had two fingers never turns the page.
    if (pager_->pagingOff()) blocked_ = true;
    if (!dragging_ || blocked_ || pager_->count() < 2) return;
    pager_->turn_.stop();
    // One page width equals one step of position: on page 2 in a 1000 px area, a drag of -300 px
    // gives 2.3. The clamp stops the strip at its first and last page.
    pager_->pos_ = std::clamp(pager_->index_ - d.x() / std::max(1, width()), 0.0, pager_->count() - 1.0);
    pager_->placePages();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    const QPointF from = *pressed_;
    pressed_.reset();
    if (!dragging_) {
      // A press that a second finger joined was a pinch, not a tap.
      if (blocked_) return;
      const QPointF at = event->position();
      if (QWidget* page = pager_->currentPage()) {
        // The page can be shifted within the area, so the point is mapped into its own coordinates
        // before it judges what was hit.
        const QPointF local = page->mapFrom(this, at);
        if (auto* a = dynamic_cast<AttachmentPage*>(page)) a->tapAt(local);
        if (auto* a = dynamic_cast<AudioPage*>(page)) a->tapAt(local);
      }
      return;
    }
    dragging_ = false;
    if (blocked_ || pager_->pagingOff() || pager_->count() < 2) return;
    const double dx = event->position().x() - from.x();
    int target = pager_->index_;
    // A drag of more than a fifth of the width turns one page, whatever its length. A shorter one
    // keeps the target at the current page, and goTo then animates the strip back.
    if (dx < -width() * 0.2) target = pager_->index_ + 1;
    if (dx > width() * 0.2) target = pager_->index_ - 1;
    pager_->goTo(std::clamp(target, 0, pager_->count() - 1), true);
  }

 private:
  AttachmentPager* pager_;
  std::optional<QPointF> pressed_;
  bool dragging_ = false;
  bool blocked_ = false;

 public:
  // Two or more pointers came down: the press in progress neither pages nor taps.
  void block() { blocked_ = true; }
};

namespace {

// The "3 / 7" pill over the pages.
class CounterPill : public QWidget {
 public:
  // Mouse events pass through the pill, so a tap or drag that begins on it reaches the page
  // beneath.
  explicit CounterPill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void set(QString text, double opacity) {
    text_ = std::move(text);
    opacity_ = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.55));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(attachments_window::entryFont(this, 12, QFont::DemiBold));
    p.setPen(white(0.85));
    sketch_audio::drawTabular(p, QRectF(rect()), text_, Qt::AlignCenter);
  }

 private:
  QString text_;
  double opacity_ = 1;
};

// An arrow's tap zone with its round button; faded, it still takes taps.
class ArrowZone : public ui::Pressable {
 public:
  ArrowZone(bool next, QWidget* parent) : ui::Pressable(parent), next_(next) {
    const QString label = next ? QStringLiteral("Next attachment") : QStringLiteral("Previous attachment");
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
  }
  void setOpacity(double opacity) {
    opacity_ = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (opacity_ <= 0) return;
    QPainter p(this);
    p.setOpacity(opacity_);
    p.setRenderHint(QPainter::Antialiasing);
    // The 44 px disc is centred in a much larger zone, so the tap target is wider than what is
    // drawn.
    const QRectF b(width() / 2.0 - 22, height() / 2.0 - 22, 44, 44);
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(white(0.10));
    p.drawEllipse(b);
    audioGlyph(AudioIcon::chevronRight, !next_)(p, QRectF(b.center() - QPointF(11, 11), QSizeF(22, 22)),
                                                white(0.92));
  }

 private:
  bool next_;
  double opacity_ = 1;
};

// "Edit PDF in Sketchpad": a white stadium with a pen glyph and a black label.
class EditPdfBar : public ui::Pressable {
 public:
  explicit EditPdfBar(QWidget* parent) : ui::Pressable(parent) {
    setToolTip(kLabel);
    setAccessibleName(kLabel);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetricsF m(attachments_window::entryFont(this, 14, QFont::DemiBold));
    // 18 for the icon, 8 gap and the label's width. layoutChildren adds the side padding, and
    // paintEvent centres the same sum.
    return {int(std::ceil(18 + 8 + m.horizontalAdvance(kLabel))), 44};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 1 - 0.1 * stateLayer()));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QFont f = attachments_window::entryFont(this, 14, QFont::DemiBold);
    const double textW = QFontMetricsF(f).horizontalAdvance(kLabel);
    const double left = r.center().x() - (18 + 8 + textW) / 2;
    header_icons::paint(p, HeaderIcon::edit, QRectF(left, r.center().y() - 9, 18, 18), Qt::black);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(left + 26, r.top(), textW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, kLabel);
  }

 private:
  static inline const QString kLabel = QStringLiteral("Edit PDF in Sketchpad");
};

// Takes taps so that they never reach the backdrop.
class TapSink : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // An accepted event is not passed on to the parent. Without this a tap on an empty part of the
  // header would arrive at the pager itself.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The title; a tap renames when the caller allows it.
class PagerTitle : public ui::Pressable {
 public:
  using ui::Pressable::Pressable;
  void set(QString title, QString subtitle, bool renameable) {
    title_ = std::move(title);
    subtitle_ = std::move(subtitle);
    renameable_ = renameable;
    setToolTip(renameable ? QStringLiteral("Rename") : QString());
    setAccessibleName(title_);
    setCursor(renameable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  const QString& title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = attachments_window::entryFont(this, 15, QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    // 18 px are held back for a 5 px gap and the 13 px pencil, so a long elided title still leaves
    // the pencil inside the widget.
    const double pencil = renameable_ ? 18 : 0;
    const QString shown = QFontMetricsF(f).elidedText(title_, Qt::ElideRight, width() - pencil);
    const QRectF top(0, 2, width(), 20);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (renameable_) {
      const double x = QFontMetricsF(f).horizontalAdvance(shown) + 5;
      header_icons::paint(p, HeaderIcon::edit, QRectF(x, 5, 13, 13), white(0.6));
    }
    p.setFont(attachments_window::entryFont(this, 11.5, QFont::Normal));
    p.setPen(white(0.55));
    p.drawText(QRectF(0, 22, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(subtitle_, Qt::ElideRight, width()));
  }

 private:
  QString title_;
  QString subtitle_;
  bool renameable_ = false;
};

}  // namespace

AttachmentPager::AttachmentPager(Config config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)), atts_(config_.atts) {
  // The inner max matters for an empty list: the upper bound would be -1 and below the lower one.
  // Here it becomes 0.
  index_ = std::clamp(config_.initialIndex, 0, std::max(0, int(atts_.size()) - 1));
  pos_ = index_;
  area_ = new PageArea(this);
  // Every pointer on the page area is counted: two or more pinch, never page.
  auto* counting = new ui::GestureDetector(area_);
  counting->onPointer = [this](const ui::PointerEvent& e) {
    if (e.phase == ui::PointerPhase::Down) onPointerCount(1);
    if (e.isEnd()) onPointerCount(-1);
  };
  header_ = new TapSink(this);
  close_ = new ViewerButton(headerGlyph(HeaderIcon::close), QStringLiteral("Close"), 36, 19, header_);
  close_->setAction([this] { close(); });
  auto* title = new PagerTitle(header_);
  title->onPressed = [this] { uncaught::launch(renameCurrent()); };
  title_ = title;
  download_ = new ViewerButton(audioGlyph(AudioIcon::download), QStringLiteral("Download"), 36, 19, header_);
  // remove_ stays null when the caller offers no deletion, so other code tests it before use.
  if (config_.options.onDelete) {
    remove_ = new ViewerButton(headerGlyph(HeaderIcon::remove), QStringLiteral("Remove attachment"), 36, 19,
                               header_);
    remove_->setAction([this] { uncaught::launch(deleteCurrent()); });
  }
  counter_ = new CounterPill(this);
  auto* prev = new ArrowZone(false, this);
  prev->onPressed = [this] { goTo(index_ - 1, true); };
  prev_ = prev;
  auto* next = new ArrowZone(true, this);
  next->onPressed = [this] { goTo(index_ + 1, true); };
  next_ = next;
  turn_.setValue(0);
  keep(turn_.listen([this] {
    // Maps the animation's 0..1 onto the strip: from 0.3 to 1, a value of 0.5 gives 0.65. Starting
    // from a fraction lets a turn begin where a drag let go.
    pos_ = turnFrom_ + (turnTo_ - turnFrom_) * turn_.value();
    placePages();
  }));
  arrowFade_.setValue(1);
  keep(arrowFade_.listen([this] { syncArrows(); }));
  hideTimer_.setCallback([this] {
    // The arrows stay while a button or finger is held. The release restarts the timer, so they
    // fade after it.
    if (touches_ == 0 && arrowsShown_) {
      arrowsShown_ = false;
      arrowFade_.animateTo(0);
    }
  });
  // The filter sits on the application because mouse events go to the child widgets, and those
  // that accept them would keep the pager from noticing activity. The destructor removes it.
  qApp->installEventFilter(this);
  syncBar();
  hideArrowsSoon();
  rebuildHeader();
}

AttachmentPager::~AttachmentPager() {
  // Everything that could call back into the pager is cut off first, while its members and child
  // widgets still exist. closeBar also raises barGen_, which voids a load still under way.
  floatedSub_.cancel();
  qApp->removeEventFilter(this);
  hideTimer_.stop();
  closeBar();
}

// Null for an empty list and also before placePages has built the page, so callers check the
// result.
QWidget* AttachmentPager::currentPage() const {
  if (atts_.isEmpty()) return nullptr;
  return pages_.value(current().id);
}

QString AttachmentPager::shownTitle() const {
  const TaskAtt& entry = current();
  if (isRecording(entry)) {
    // A recording's title may have been edited apart from the attachment's name, so it has
    // precedence; a blank one falls back to the name.
    const QString title = config_.options.recordings.value(entry.id).title.trimmed();
    if (!title.isEmpty()) return title;
  }
  return entry.name;
}

QString AttachmentPager::subtitle() const {
  const TaskAtt& entry = current();
  QStringList parts;
  if (isRecording(entry)) {
    parts << QStringLiteral("Recording")
          << sketch_audio::formatClock(config_.options.recordings.value(entry.id).dur / 1000.0);
  } else {
    parts << attachment_pager::attachmentKindLabel(entry);
    if (entry.len) parts << task_media::formatBytes(entry.len);
  }
  return parts.join(QStringLiteral("  ·  "));
}

QString AttachmentPager::counterText() const {
  return QStringLiteral("%1 / %2").arg(index_ + 1).arg(count());
}

// What remains between the 44 px header and the bars at the bottom, not below zero height. With
// the edit bar alone in an 800 px window the bottom is 740 and the pages get 696 px.
// layoutChildren places the bars in this same space.
QRectF AttachmentPager::pageRect() const {
  double bottom = height();
  if (bar_) bottom -= bar_->preferredHeight() + 8;
  if (editPdf_) bottom -= 60;
  return QRectF(0, 44, width(), std::max(0.0, bottom - 44));
}

void AttachmentPager::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  if (PaneRouteObserver* observer = split_shell::floatedPaneControlsListenable(this))
    floatedSub_ = observer->listen([this] { measureSoon(); });
  measureSoon();
}

void AttachmentPager::moveEvent(QMoveEvent* event) {
  ui::View::moveEvent(event);
  measureSoon();
}

void AttachmentPager::measureSoon() {
  // Any number of requests before the next frame lead to one measurement. It waits until after the
  // frame so that positions are read when layout has finished.
  if (measureQueued_) return;
  measureQueued_ = true;
  const QPointer<AttachmentPager> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->measureQueued_ = false;
    self->measureFloated();
  });
  ui::FrameScheduler::scheduleFrame();
}

void AttachmentPager::measureFloated() {
  // An unlaid header would map the controls to meaningless places.
  if (header_->width() <= 0) return;
  std::vector<QRectF> rects;
  for (const QRect& global : split_shell::floatedPaneControlRects(this))
    rects.push_back(QRectF(header_->mapFromGlobal(global.topLeft()), QSizeF(global.size())));
  // Unchanged rectangles end here. Otherwise each measurement would ask for a layout even when
  // nothing had moved.
  if (rects == floated_) return;
  floated_ = std::move(rects);
  requestLayout();
  update();
}

void AttachmentPager::rebuildHeader() {
  if (atts_.isEmpty()) return;
  measureSoon();
  // A copy, because the download handler below captures the entry and may run after the list has
  // changed.
  const TaskAtt entry = current();
  const bool recording = isRecording(entry);
  const bool renameable =
      recording ? bool(config_.options.onRecordingChanged) : bool(config_.options.onRename);
  static_cast<PagerTitle*>(title_)->set(shownTitle(), subtitle(), renameable);
  download_->setVisible(!recording);
  if (remove_) remove_->setVisible(!recording);
  // Download has an action only once the page has delivered the bytes. onBytes calls this method
  // again at that moment, which turns the button on.
  if (bytes_.contains(entry.id))
    download_->setAction([this, entry] {
      if (config_.onDownload) config_.onDownload(entry, bytes_.value(entry.id));
    });
  else
    download_->setAction({});
  // The edit-PDF bar: a PDF whose bytes are here, when the caller can take it.
  const bool pdfBar = config_.options.onEditPdf && task_media::isPdfMime(entry.mime) &&
                      bytes_.contains(entry.id) && !recording;
  if (pdfBar && !editPdf_) {
    auto* button = new EditPdfBar(this);
    button->onPressed = [this] {
      // Entry, bytes and callback are copied out before close, so the call that follows does not
      // depend on the pager still being there.
      const TaskAtt e = current();
      const QByteArray bytes = bytes_.value(e.id);
      auto edit = config_.options.onEditPdf;
      close();
      if (edit) edit(e, bytes);
    };
    button->show();
    editPdf_ = button;
  } else if (!pdfBar && editPdf_) {
    // Deleted later rather than at once, so a handler of the button that is still running can
    // finish.
    editPdf_->deleteLater();
    editPdf_ = nullptr;
  }
  requestLayout();
}

QWidget* AttachmentPager::pageFor(int index) {
  const TaskAtt& entry = atts_[index];
  // Pages are keyed by attachment id and not by index, so removing one attachment does not rebuild
  // its neighbours.
  if (QWidget* page = pages_.value(entry.id)) return page;
  QWidget* page = nullptr;
  if (isRecording(entry)) {
    auto* audio = new AudioPage(area_);
    audio->onClose = [this] { close(); };
    page = audio;
    pages_.insert(entry.id, page);
    // The page must be in pages_ by now, since refreshAudioPage finds it there by id.
    refreshAudioPage(entry.id);
  } else {
    auto* file = new AttachmentPage(entry, config_.options.forDoc, area_);
    const QPointer<AttachmentPager> self(this);
    file->onZoomChanged = [this](bool zoomed) { setZoomed(zoomed); };
    file->onBytes = [self](const QString& id, const QByteArray& bytes) {
      if (!self) return;
      self->bytes_.insert(id, bytes);
      self->rebuildHeader();
    };
    file->onDownload = [this, entry](const QByteArray& bytes) {
      if (config_.onDownload) config_.onDownload(entry, bytes);
    };
    file->onClose = [this] { close(); };
    page = file;
    pages_.insert(entry.id, page);
    // Bytes already in memory load at once: the callbacks are set first.
    file->start();
  }
  page->show();
  return page;
}

void AttachmentPager::refreshAudioPage(const QString& id) {
  auto* page = dynamic_cast<AudioPage*>(pages_.value(id).data());
  if (!page) return;
  const SketchRecording recording = config_.options.recordings.value(id);
  const bool mine = barRec_ && barRec_->id == id;
  std::function<void()> play;
  // Play is offered when this recording has no player and none is loading, so it also serves as a
  // retry after a failed load. With a player open the action stays empty and the bar takes over.
  if (!mine || (!barPlayer_ && !barLoading_))
    play = [this, recording] { uncaught::launch(openBar(recording, true)); };
  page->set(recording, mine && barLoading_, mine ? barNotice_ : std::nullopt, std::move(play));
}

void AttachmentPager::placePages() {
  const QRectF area = pageRect();
  area_->setGeometry(area.toRect());
  const int w = area_->width();
  // Pages within one of the strip's position are built; the others are dropped.
  const int lo = int(std::floor(pos_)), hi = int(std::ceil(pos_));
  for (int i = std::max(0, lo - (lo == hi ? 1 : 0)); i <= std::min(count() - 1, hi + (lo == hi ? 1 : 0));
       ++i) {
    QWidget* page = pageFor(i);
    // Each page sits at its distance from pos_ in page widths: at 2.3 with 1000 px, page 2 is at
    // -300 and page 3 at 700.
    page->setGeometry(int(std::round((i - pos_) * w)), 0, w, area_->height());
  }
  dropFarPages();
}

void AttachmentPager::dropFarPages() {
  for (auto it = pages_.begin(); it != pages_.end();) {
    int at = -1;
    for (int i = 0; i < count(); ++i)
      if (atts_[i].id == it.key()) at = i;
    // The kept range is wider than the one placePages builds, so a small drag back and forth does
    // not destroy and reload a neighbour. An id no longer in the list gives -1 and its page goes
    // as well.
    if (at >= 0 && std::abs(at - pos_) < 2) {
      ++it;
      continue;
    }
    if (it.value()) it.value()->deleteLater();
    it = pages_.erase(it);
  }
}

void AttachmentPager::goTo(int index, bool animate) {
  // Lets the arrows ask for index - 1 or + 1 without checking the ends.
  if (index < 0 || index >= count()) return;
  const bool changed = index != index_;
  if (animate && (changed || pos_ != index)) {
    // Both ends of the turn are set before the animation's value, because its listener computes
    // pos_ from them.
    turnFrom_ = pos_;
    turnTo_ = index;
    turn_.setValue(0);
    turn_.animateTo(1, attachment_pager::kPageTurnMs, ui::curves::easeOutCubic);
  } else {
    turn_.stop();
    pos_ = index;
  }
  // The index, header and bar switch at the start of the turn and do not wait for the animation to
  // end.
  if (changed) pageChanged(index);
  placePages();
}

void AttachmentPager::pageChanged(int index) {
  // The page being left is reset first, while index_ still points to it.
  if (QWidget* page = currentPage())
    if (auto* file = dynamic_cast<AttachmentPage*>(page)) file->setActive(false);
  index_ = index;
  zoomed_ = false;
  syncBar();
  rebuildHeader();
  syncArrows();
}

void AttachmentPager::setZoomed(bool zoomed) {
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  syncArrows();
}

void AttachmentPager::onPointerCount(int delta) {
  const bool was = pointers_ >= 2;
  pointers_ = std::clamp(pointers_ + delta, 0, 10);
  // Only crossing the line between one and two pointers matters; a third finger changes nothing.
  if (was == (pointers_ >= 2)) return;
  if (pointers_ >= 2) area_->block();
  if (pointers_ >= 2 && pos_ != index_) {
    // A sideways drag that a second finger joined goes back to its page.
    turn_.stop();
    pos_ = index_;
    placePages();
  }
  syncArrows();
}

void AttachmentPager::close() {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  // Closing applies only while this route is on top. A second call during the closing transition,
  // or one with a dialog above, would otherwise pop a different route.
  if (navigator && route && navigator->top() == route) navigator->pop();
}

// ---- arrows and counter ----

void AttachmentPager::showArrows() {
  hideTimer_.stop();
  if (arrowsShown_) return;
  arrowsShown_ = true;
  arrowFade_.animateTo(1);
}

void AttachmentPager::hideArrowsSoon() {
  // Stopping first restarts the full delay, so the arrows fade after the last activity and not the
  // first.
  hideTimer_.stop();
  hideTimer_.start(attachment_pager::kArrowHideMs);
}

void AttachmentPager::syncArrows() {
  const bool many = count() > 1;
  const bool free = !pagingOff();
  // An arrow with nowhere to go is hidden altogether, while the fade changes just the opacity of
  // the rest.
  prev_->setVisible(many && free && index_ > 0);
  next_->setVisible(many && free && index_ < count() - 1);
  static_cast<ArrowZone*>(prev_)->setOpacity(arrowFade_.value());
  static_cast<ArrowZone*>(next_)->setOpacity(arrowFade_.value());
  counter_->setVisible(many);
  static_cast<CounterPill*>(counter_)->set(counterText(), zoomed_ ? 0 : 1);
}

bool AttachmentPager::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees events for the whole application, so those outside the pager are passed over.
  // It returns false throughout: it observes and consumes nothing.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      touches_ = std::clamp(touches_ + 1, 0, 10);
      showArrows();
      break;
    case QEvent::MouseButtonRelease:
      // The clamp keeps a release without a counted press from taking the number below 0.
      touches_ = std::clamp(touches_ - 1, 0, 10);
      if (touches_ == 0) hideArrowsSoon();
      break;
    case QEvent::MouseMove:
      if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        showArrows();
        hideArrowsSoon();
      }
      break;
    default:
      break;
  }
  return false;
}

// ---- closing by the backdrop ----

void AttachmentPager::mousePressEvent(QMouseEvent* event) {
  // Buttons let their presses through to here: only the bare backdrop closes.
  if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
    pressedAt_ = event->position();
}

void AttachmentPager::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_) return;
  const QPointF from = *pressedAt_;
  pressedAt_.reset();
  // A press that moved further than the slop was a drag and leaves the pager open.
  if ((event->position() - from).manhattanLength() <= kTapSlop) close();
}

// ---- the player bar ----

void AttachmentPager::syncBar() {
  if (atts_.isEmpty()) return;
  const TaskAtt& entry = current();
  const std::optional<QString> want =
      isRecording(entry) ? std::optional<QString>(entry.id) : std::optional<QString>();
  const std::optional<QString> have = barRec_ ? std::optional<QString>(barRec_->id) : std::nullopt;
  // The bar is compared by recording id, so calling this again for the same recording keeps its
  // player and position.
  if (want != have) closeBar();
  if (want && want != have) uncaught::launch(openBar(config_.options.recordings.value(*want), false));
  rebuildBar();
}

void AttachmentPager::closeBar() {
  // A load still waiting compares its own number with this one and drops its result.
  ++barGen_;
  barPlayingSub_.cancel();
  if (barPlayer_) barPlayer_->dispose();
  // The id is saved before the fields are cleared, because the page is refreshed last and must
  // then find no bar of its own.
  const std::optional<QString> was = barRec_ ? std::optional<QString>(barRec_->id) : std::nullopt;
  // The bar reads its player until it goes: both leave together.
  if (bar_) {
    if (barPlayer_) {
      // The player moves into a handler of the bar's destroyed signal, whose closure keeps it
      // alive until the deferred deletion has run.
      std::shared_ptr<AudioPlayerController> held(std::move(barPlayer_));
      QObject::connect(bar_, &QObject::destroyed, [held] {});
    }
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  }
  barPlayer_.reset();
  barRec_.reset();
  barNotice_.reset();
  barLoading_ = false;
  barPlayed_ = false;
  if (was) refreshAudioPage(*was);
}

QCoro::Task<> AttachmentPager::openBar(SketchRecording recording, bool play) {
  closeBar();
  // If this load has number 5 and another starts, closeBar and openBar raise the counter to 7. The
  // first load then comes back, finds 5 unequal to 7 and disposes its player.
  const int gen = ++barGen_;
  barRec_ = recording;
  barLoading_ = true;
  barNotice_.reset();
  refreshAudioPage(recording.id);
  const QPointer<AttachmentPager> self(this);
  auto loading = sketch_audio::loadRecordingPlayer(
      recording, config_.options.forDoc.value_or(QString()),
      [self, gen, id = recording.id](const QString& text) {
        if (!self || self->barGen_ != gen) return;
        self->barNotice_ = text;
        self->refreshAudioPage(id);
      },
      false);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(loading);
  if (!self || self->barGen_ != gen) {
    if (player) player->dispose();
    co_return;
  }
  barLoading_ = false;
  if (player) {
    barNotice_.reset();
    barPlayer_ = std::move(player);
    barPlayingSub_ = barPlayer_->playing.listen([this](const bool& playing) { onBarPlaying(playing); });
  }
  rebuildBar();
  refreshAudioPage(recording.id);
  // Playback begins after the listener and the bar are in place, so the first change to playing is
  // not missed.
  if (play && barPlayer_) barPlayer_->play();
}

void AttachmentPager::onBarPlaying(bool playing) {
  // Acts on the first start of each player only. Later resumes must not notify the caller again,
  // and barPlayed_ also tells releaseBar whether there is something to hand on.
  if (!barPlayer_ || !playing || barPlayed_) return;
  barPlayed_ = true;
  PlaybackCenter::stop();
  if (config_.options.onAudioPlay) config_.options.onAudioPlay();
}

void AttachmentPager::rebuildBar() {
  const bool shown = barRec_ && barPlayer_;
  if (!shown) {
    if (bar_) {
      bar_->hide();
      bar_->deleteLater();
      bar_ = nullptr;
    }
    requestLayout();
    return;
  }
  // A bar already bound to this player is kept, so rebuilding after an unrelated change does not
  // reset it.
  if (bar_ && bar_->controller() == barPlayer_.get()) return;
  if (bar_) bar_->deleteLater();
  PlaybackBarConfig c;
  c.recording = *barRec_;
  c.controller = barPlayer_.get();
  c.docId = config_.options.forDoc.value_or(QString());
  c.onClose = [this] {
    closeBar();
    rebuildBar();
  };
  c.onChanged = [this](const SketchRecording& changed) { storeBarRecording(changed); };
  // Edits need a caller that stores them; the new audio then loads without playing.
  if (config_.options.onRecordingChanged) {
    c.onEdited = [self = QPointer<AttachmentPager>(this)](const SketchRecording& changed) {
      if (!self) return;
      self->storeBarRecording(changed);
      uncaught::launch(self->openBar(changed, false));
    };
  }
  bar_ = new PlaybackBar(std::move(c), this);
  bar_->onResize = [this] { requestLayout(); };
  bar_->show();
  requestLayout();
}

void AttachmentPager::storeBarRecording(const SketchRecording& changed) {
  // The recording is held in three places: the options, the open bar and the attachment's name.
  // All are updated before the header and page are drawn from them.
  config_.options.recordings.insert(changed.id, changed);
  if (barRec_ && barRec_->id == changed.id) barRec_ = changed;
  for (TaskAtt& e : atts_)
    if (e.id == changed.id) e.name = changed.title;
  if (config_.options.onRecordingChanged) config_.options.onRecordingChanged(changed);
  rebuildHeader();
  refreshAudioPage(changed.id);
}

std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>>
AttachmentPager::releaseBar() {
  // A player that was loaded but not started is not handed on; it goes with the pager.
  if (!barPlayer_ || !barRec_ || !barPlayed_) return std::nullopt;
  barPlayingSub_.cancel();
  // The player is moved out before closeBar runs. closeBar then finds no player and so does not
  // dispose the one being returned.
  std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>> out{*barRec_, std::move(barPlayer_)};
  closeBar();
  rebuildBar();
  return out;
}

// ---- rename and remove ----

QCoro::Task<> AttachmentPager::renameCurrent() {
  if (atts_.isEmpty()) co_return;
  // The entry is copied because the user may be on another page when the prompt returns; the name
  // is then applied by id.
  const TaskAtt entry = current();
  const bool recording = isRecording(entry);
  if (recording ? !config_.options.onRecordingChanged : !config_.options.onRename) co_return;
  const QPointer<AttachmentPager> self(this);
  auto asking = attachments_window::promptAttachmentRename(this, shownTitle());
  const std::optional<QString> name = co_await std::move(asking);
  if (!name || !self) co_return;
  for (TaskAtt& e : atts_)
    if (e.id == entry.id) e.name = *name;
  if (recording) {
    SketchRecording changed = config_.options.recordings.value(entry.id);
    changed.title = *name;
    config_.options.recordings.insert(entry.id, changed);
    // The open bar has its own copy of the recording, which a later edit would otherwise start
    // from with the old title.
    if (barRec_ && barRec_->id == entry.id) barRec_->title = *name;
    rebuildHeader();
    refreshAudioPage(entry.id);
    config_.options.onRecordingChanged(changed);
    co_return;
  }
  rebuildHeader();
  TaskAtt renamed = entry;
  renamed.name = *name;
  auto renaming = config_.options.onRename(renamed, *name);
  co_await std::move(renaming);
}

QCoro::Task<> AttachmentPager::deleteCurrent() {
  if (atts_.isEmpty() || !config_.options.onDelete) co_return;
  const TaskAtt entry = current();
  const QPointer<AttachmentPager> self(this);
  auto removing = config_.options.onDelete(entry);
  co_await std::move(removing);
  if (!self) co_return;
  // With nothing left to show the pager closes instead of displaying an empty strip.
  if (count() <= 1) {
    close();
    co_return;
  }
  const int at = index_;
  if (QWidget* page = pages_.take(entry.id)) page->deleteLater();
  atts_.removeAt(at);
  index_ = std::min(at, count() - 1);
  zoomed_ = false;
  syncBar();
  turn_.stop();
  pos_ = index_;
  placePages();
  rebuildHeader();
  syncArrows();
}

// ---- layout ----

void AttachmentPager::layoutChildren() {
  header_->setGeometry(0, 0, width(), 44);
  close_->move(12, 4);
  // Clear of the pane's floated window controls.
  double inset = 12;
  if (!floated_.empty()) {
    // Finds the left edge of the leftmost disc, 18 px from its centre. In a 1000 px pager a
    // control centred at 900 gives 882, an inset of 126 and a right limit of 874, which is 8 px
    // clear of the disc.
    double left = width();
    for (const QRectF& r : floated_) left = std::min(left, std::max(12.0, r.center().x() - 18));
    inset = width() - left + 8;
  }
  int right = width() - int(std::round(inset));
  // Buttons are set from the right inwards, and one that is absent or hidden takes no room, so the
  // title can grow into it.
  for (ViewerButton* b : {remove_, download_}) {
    if (!b || !b->isVisible()) continue;
    right -= 36;
    b->move(right, 4);
    right -= 8;
  }
  // The type badge sits between Close and the title.
  title_->setGeometry(12 + 36 + 8 + 30 + 10, 3, std::max(0, right - (12 + 36 + 8 + 30 + 10)), 38);
  double bottom = height();
  if (bar_) {
    const int w = int(sketch_audio::audioWindowWidth(this, width()));
    const int h = int(std::round(bar_->preferredHeight()));
    bar_->setGeometry((width() - w) / 2, int(bottom) - h - 8, w, h);
    bar_->raise();
    // The bottom moves up past the player bar, so the edit bar stands above it when both show.
    bottom -= h + 8;
  }
  if (editPdf_) {
    const QSize hint = editPdf_->sizeHint();
    editPdf_->setGeometry((width() - hint.width() - 40) / 2, int(bottom) - 52, hint.width() + 40,
                          std::max(44, hint.height()));
  }
  // Runs after the bars are placed and before the counter, which is positioned from the area's new
  // geometry.
  placePages();
  const QRect area = area_->geometry();
  counter_->setGeometry(area.center().x() - 32, area.bottom() - 14 - 24, 64, 24);
  counter_->raise();
  prev_->setGeometry(0, height() / 2 - 80, 72, 160);
  next_->setGeometry(width() - 72, height() / 2 - 80, 72, 160);
  prev_->raise();
  next_->raise();
  syncArrows();
}

void AttachmentPager::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The header's faint rule and the type badge.
  p.fillRect(QRectF(0, 43.5, width(), 0.5), white(0.08));
  // Discs under the pane's floated window controls.
  const bool dark = ui::Theme::of(this).brightness() == ui::Brightness::dark;
  // The rectangles are in the header's coordinates, which equal the pager's because the header
  // sits at its top left corner.
  for (const QRectF& r : floated_) {
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(white(dark ? 0.10 : 0.88));
    p.drawEllipse(r.center(), 18, 18);
  }
  if (atts_.isEmpty()) return;
  const TaskAtt& entry = current();
  // A recording passes an audio type of its own, so its badge does not depend on what the entry
  // says.
  typeBadge(p, QRectF(12 + 36 + 8, 7, 30, 30), isRecording(entry) ? QStringLiteral("audio/*") : entry.mime);
}

// ---- the entry point ----

namespace attachment_pager {

QCoro::Task<> showAttachmentsPreview(QWidget* context, QList<TaskAtt> atts, int initialIndex,
                                     Download onDownload, Options options) {
  if (atts.isEmpty() || !context) co_return;
  ui::Navigator* navigator = ui::Navigator::maybeOf(context);
  if (!navigator) co_return;
  AttachmentPager::Config config;
  config.atts = std::move(atts);
  // The list is known to be non-empty here, so the bounds are in order.
  config.initialIndex = std::clamp(initialIndex, 0, int(config.atts.size()) - 1);
  config.onDownload = std::move(onDownload);
  config.options = std::move(options);
  // Copied out now because the coroutine needs it after the route has closed, when the pager and
  // its options may be gone.
  auto onContinue = config.options.onAudioContinue;
  // The route builds the pager by itself, so a shared pointer carries it from the builder to this
  // coroutine. The QPointer inside turns null if the pager is destroyed first.
  const auto pager = std::make_shared<QPointer<AttachmentPager>>();
  std::function<QWidget*()> build = [pager, config]() -> QWidget* {
    auto* view = new AttachmentPager(config);
    *pager = view;
    return view;
  };
  auto route = std::make_unique<ui::PopupRoute>(std::move(build), QColor::fromRgbF(0, 0, 0, 0.88), false);
  const ui::RouteFuture closed = navigator->push(std::move(route));
  co_await closed;
  // The pager is still there in its closing transition: a played recording goes on with the caller.
  if (!*pager) co_return;
  // Taking the player out here keeps it from being disposed by the pager's destructor. From now on
  // it belongs to the caller, or is disposed below when nobody wants it.
  auto handed = (*pager)->releaseBar();
  if (!handed) co_return;
  if (onContinue)
    onContinue(std::move(handed->first), std::move(handed->second));
  else
    handed->second->dispose();
}

}  // namespace attachment_pager
