/*
 * Loads one attachment, works out which of five states to show, then paints and handles input for
 * that state. load() fills the bytes, the picture or the PDF's page list, and shows() derives the
 * state from them, so no separate state has to be kept in step. Pictures are zoomed here through
 * scale_ and shift_, while an open PDF leaves its input, layout and painting to its page list.
 * Both share the zoomed_ flag, which decides whether a mouse press pans here or passes up to the
 * parent. The callbacks have to be set before start().
 */
#include "screens/panes/attachments/attachment_page.h"

#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "repo/repo_docs.h"
#include "screens/panes/attachments/attachment_files.h"
#include "screens/panes/attachments/pdf_page_list.h"
#include "screens/panes/attachments/viewer_controls.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {

using viewer_look::spinner;
using viewer_look::typeBadge;
using viewer_look::white;

}  // namespace

// The page list gets hooks to this page's own zoom flag, so a PDF's zoom is reported through
// setZoom() just as a picture's is.
AttachmentPage::AttachmentPage(TaskAtt att, std::optional<QString> forDoc, QWidget* parent)
    : ui::View(parent),
      att_(std::move(att)),
      forDoc_(std::move(forDoc)),
      pdf_(std::make_unique<PdfPageList>(
          this, PdfPageListHooks{.zoomed = [this] { return zoomed_; },
                                 .setZoom = [this](bool zoomed) { setZoom(zoomed); }})) {
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) {
    if (pdf_->isOpen())
      pdf_->onPointer(e);
    else if (shows() == Shows::image)
      onImagePointer(e);
  };
}

void AttachmentPage::start() {
  if (started_) return;
  started_ = true;
  uncaught::launch(load());
}

QCoro::Task<> AttachmentPage::load() {
  const QPointer<AttachmentPage> self(this);
  auto loading = attachment_pager::loadAttachmentBytes(att_.media.value_or(att_.id), forDoc_);
  std::optional<QByteArray> bytes = co_await std::move(loading);
  // The page can be deleted while its bytes are fetched; the QPointer is then null and no member
  // may be read.
  if (!self) co_return;
  if (bytes && task_media::isPdfMime(att_.mime)) {
    PdfJsDocPtr doc;
    try {
      auto opening = pdf_js_io::openPdf(*bytes);
      doc = co_await std::move(opening);
    } catch (...) {
      // Bytes the engine cannot open get the card, saying why.
      doc.reset();
      pdfRefusal_ = pdf_js_io::couldNotOpen(pdf_js_io::refusalReason(std::current_exception()));
    }
    if (!self) co_return;
    if (doc) {
      QList<double> aspects;
      // The loop uses only the coroutine's locals, so one check that the page still exists is
      // enough, after the last page.
      for (int n = 1; n <= doc->pageCount(); ++n) {
        auto asking = pdf_js_io::pdfPageAspect(doc, n);
        const double aspect = co_await std::move(asking);
        // A ratio of zero or less becomes 1.4, so the list gets one positive ratio for each page.
        aspects.append(aspect > 0 ? aspect : 1.4);
      }
      if (!self) co_return;
      pdf_->open(std::move(doc), std::move(aspects));
    }
  }
  if (bytes && task_media::isImageMime(att_.mime)) {
    auto decoding = attachment_pager::decodePicture(*bytes);
    attachment_pager::Picture picture = co_await std::move(decoding);
    if (!self) co_return;
    image_ = std::move(picture.image);
    if (picture.tooLarge) tooLarge_ = picture.size;
  }
  // Cleared only after decoding, so the spinner stays until the picture or PDF can be painted and
  // no card flashes up before it.
  loading_ = false;
  bytes_ = std::move(bytes);
  // True when bytes came but gave neither a picture nor an open PDF: another kind of file, a
  // picture too large or undecodable, or a refused PDF. Missing bytes give no button, as there is
  // nothing to save.
  if (bytes_ && (!task_media::isImageMime(att_.mime) || tooLarge_ || image_.isNull()) && !pdf_->isOpen()) {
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
  // Sent for previewed files as well as for those with only a card, and last, when the page's own
  // state is complete.
  if (bytes_ && onBytes) onBytes(att_.id, *bytes_);
}

// Defined here because std::unique_ptr needs the full PdfPageList type to delete it, and the
// header only declares its name.
AttachmentPage::~AttachmentPage() = default;

// The tests run from least to most known. An image that was refused or did not decode fails the
// picture test, has no open PDF either, and so ends as noPreview.
AttachmentPage::Shows AttachmentPage::shows() const {
  if (loading_) return Shows::loading;
  if (!bytes_) return Shows::missing;
  if (task_media::isImageMime(att_.mime) && !tooLarge_ && !image_.isNull()) return Shows::image;
  if (pdf_->isOpen()) return Shows::pdf;
  return Shows::noPreview;
}

// Specific reasons come before the general one, since too large pictures, undecodable pictures and
// refused PDFs all share the noPreview state.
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
  if (pdfRefusal_) return *pdfRefusal_;
  if (shows() == Shows::noPreview) return QStringLiteral("No preview for this file type");
  return {};
}

QRectF AttachmentPage::cardRect() const {
  const double w = std::min(360.0, width() - 32.0);
  // The base heights already include a one-line pill of 28, so only the extra is added. A notice
  // with a pill of 57 on a card with a button gives 300 + 57 - 28 = 329.
  const double h = (download_ ? 300 : 240) + noticeHeight(w) - 28;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

// The notice's pill on a card w wide: one line, or as many as a longer notice (a refused PDF's reason)
// wraps to.
double AttachmentPage::noticeHeight(double cardWidth) const {
  const QFontMetricsF metrics(ui::fontOf(this, 12, QFont::Medium));
  // The wrap width of card less 80 and the font must match those in paintEvent(), or the pill's
  // height would not fit its text.
  const QRectF wrapped =
      metrics.boundingRect(QRectF(0, 0, std::max(cardWidth - 80, 1.0), 1e6), Qt::TextWordWrap, noticeText());
  return std::max(28.0, std::ceil(wrapped.height()) + 12);
}

void AttachmentPage::setActive(bool active) {
  if (active || !zoomed_) return;
  // Leaving the page drops its zoom; the pager clears its own flag as the page turns.
  scale_ = 1;
  shift_ = {};
  if (pdf_->isOpen()) pdf_->unzoom();
  zoomed_ = false;
  update();
}

// The picture is fitted and centred first, then scaled about the page's origin and shifted. On an
// 800 × 600 page a 1600 × 800 picture fits as 800 × 400 at (0, 100); scale 2 with shift (-400,
// -300) puts its corner at (-400, -100), sized 1600 × 800.
QRectF AttachmentPage::imageBox() const {
  if (image_.isNull()) return {};
  const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF base(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  return QRectF(base.topLeft() * scale_ + shift_, base.size() * scale_);
}

// Sets scale and shift but not the zoomed_ flag; callers that change the scale follow with
// setZoom(). Zooming from 1 to 2 at x = 200 gives a shift of 200 - 200 * 2 = -200.
void AttachmentPage::zoomAt(QPointF at, double scale) {
  scale = std::clamp(scale, 1.0, attachment_pager::kMaxImageScale);
  // The point under the pointer stays where it is.
  const QPointF content = (at - shift_) / scale_;
  scale_ = scale;
  shift_ = at - content * scale_;
  if (scale_ <= 1.0) shift_ = {};
  // Kept inside the page: no empty band beside a zoomed picture.
  const QSizeF page = size();
  // The lower limit cannot exceed 0 because the scale is at least 1. At scale 2 on a page 800
  // wide, the x shift stays within -800 to 0.
  shift_.setX(std::clamp(shift_.x(), page.width() * (1 - scale_), 0.0));
  shift_.setY(std::clamp(shift_.y(), page.height() * (1 - scale_), 0.0));
  update();
}

// Reports changes only, so a run of wheel steps above the threshold calls the listener once.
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
      // Taps on the card do nothing, so one that just misses the button does not close the viewer.
      if (!cardRect().contains(at) && onClose) onClose();
      return;
  }
}

void AttachmentPage::wheelEvent(QWheelEvent* event) {
  if (shows() == Shows::pdf) {
    pdf_->wheel(event);
    event->accept();
    return;
  }
  if (shows() != Shows::image) {
    event->ignore();
    return;
  }
  const double steps = event->angleDelta().y() / 120.0;
  // A usual wheel notch is 120 units and multiplies the scale by 1.25: two notches from scale 1
  // give 1.5625. Turning back divides by the same factor.
  zoomAt(event->position(), scale_ * std::pow(1.25, steps));
  setZoom(scale_ > 1.01);
  event->accept();
}

void AttachmentPage::mousePressEvent(QMouseEvent* event) {
  // An unzoomed page lets the pager turn it; a zoomed picture or PDF pans.
  // Presses that Qt made from a finger leave the PDF to its touch handling.
  const bool fromTouch = event->source() == Qt::MouseEventSynthesizedByQt;
  if (!zoomed_ || event->button() != Qt::LeftButton || (pdf_->isOpen() && fromTouch)) {
    // Ignoring the press sends it on to the parent widget, which turns it into a page drag or a
    // tap. Accepting it here would keep the pager from seeing it.
    event->ignore();
    return;
  }
  panFrom_ = event->position();
}

void AttachmentPage::mouseMoveEvent(QMouseEvent* event) {
  if (!panFrom_) {
    // Moves and releases of a press not taken here must be ignored as well, or the parent would
    // not get the rest of the drag.
    event->ignore();
    return;
  }
  const QPointF d = event->position() - *panFrom_;
  // The start moves along with the pointer, so each step adds only the distance since the last
  // event.
  panFrom_ = event->position();
  if (pdf_->isOpen()) {
    pdf_->panBy(d.x());
    // Divided by the scale: a drag of 30 down at scale 2 scrolls by -15.
    pdf_->scrollBy(-d.y() / pdf_->scale());
    return;
  }
  shift_ += d;
  // With the scale unchanged this leaves the shift as it is, apart from limiting it to the page
  // and repainting.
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
    // Passed up, a double click reaches the parent's default Qt handler, which treats it as
    // another press.
    event->ignore();
    return;
  }
  pdf_->toggleZoomAt(event->position());
  event->accept();
}

bool AttachmentPage::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && shows() == Shows::image) {
    // A trackpad's pinch on a picture, about the pointer.
    auto* g = static_cast<QNativeGestureEvent*>(event);
    // The gesture reports a relative step: 0.1 at scale 2 gives 2.2. The zoom flag follows only
    // when the gesture ends.
    if (g->gestureType() == Qt::ZoomNativeGesture) zoomAt(g->position(), scale_ * (1 + g->value()));
    if (g->gestureType() == Qt::EndNativeGesture) setZoom(scale_ > 1.01);
    event->accept();
    return true;
  }
  if (event->type() == QEvent::NativeGesture && shows() == Shows::pdf) {
    pdf_->nativeGesture(static_cast<QNativeGestureEvent*>(event));
    event->accept();
    return true;
  }
  return ui::View::event(event);
}

// Two fingers on a picture pinch it about their midpoint.
void AttachmentPage::onImagePointer(const ui::PointerEvent& e) {
  if (e.device != ui::PointerDevice::Touch) return;
  const QPointF at = e.localPosition(this);
  const auto found = std::find_if(touchPoints_.begin(), touchPoints_.end(),
                                  [&](const auto& p) { return p.first == e.pointer; });
  const auto distance = [this] { return QLineF(touchPoints_[0].second, touchPoints_[1].second).length(); };
  if (e.phase == ui::PointerPhase::Down) {
    touchPoints_.emplace_back(e.pointer, at);
    if (touchPoints_.size() == 2) {
      // At least 1, since later distances are divided by it and two fingers may be reported at the
      // same point.
      pinchDistance_ = std::max(distance(), 1.0);
      // Moves are measured against the scale at the pinch's start, so rounding does not build up:
      // starting at scale 2, fingers going from 100 to 150 apart give 3.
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
    // A remainder of up to 1.01 counts as unzoomed, so it is brought back to exactly 1. That also
    // clears the shift, whatever point is passed.
    if (scale_ <= 1.01) zoomAt({}, 1);
    setZoom(scale_ > 1.01);
  }
}

void AttachmentPage::layoutChildren() {
  if (pdf_->isOpen()) pdf_->layout();
  if (!download_) return;
  const QRectF card = cardRect();
  // Hangs from the card's bottom edge, so it moves down when a longer notice makes the card
  // taller.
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
      // The corner radius grows with the zoom, 12 at scale 1 and 24 at 2, so the corners look like
      // part of the picture.
      clip.addRoundedRect(box, 12 * scale_, 12 * scale_);
      p.setClipPath(clip);
      p.drawImage(box, image_);
      return;
    }
    case Shows::pdf:
      pdf_->paint(p, event->rect());
      return;
    case Shows::missing:
    case Shows::noPreview:
      break;
  }
  const QRectF card = cardRect();
  // A soft shadow from three faint shapes, the largest first, reaching 6, 4 and 2 beyond the card
  // and set 4 lower. They overlap, so it darkens towards the card.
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
  p.setFont(ui::fontOf(this, 15.5, QFont::DemiBold));
  const QRectF nameBox(card.left() + 20, card.top() + 100, card.width() - 40, 42);
  const QString name =
      QFontMetricsF(p.font()).elidedText(att_.name, Qt::ElideRight, nameBox.width() * 2 - 20);
  p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
  QString sub = attachment_pager::attachmentKindLabel(att_);
  if (att_.len) sub += QStringLiteral("  ·  ") + task_media::formatBytes(att_.len);
  p.setPen(white(0.5));
  p.setFont(ui::fontOf(this, 12, QFont::Normal));
  p.drawText(QRectF(card.left() + 20, card.top() + 146, card.width() - 40, 18), Qt::AlignHCenter, sub);
  // The notice pill.
  p.setFont(ui::fontOf(this, 12, QFont::Medium));
  const QString notice = noticeText();
  const double textW = std::min(QFontMetricsF(p.font()).horizontalAdvance(notice), card.width() - 80);
  // Of the 40 added to the text's width, 30 go to the icon on the left and 8 to the right edge,
  // leaving the text 2 to spare.
  const QRectF pill(card.center().x() - (textW + 40) / 2, card.top() + 176, textW + 40,
                    noticeHeight(card.width()));
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.07));
  p.drawRoundedRect(pill, 14, 14);
  icons::paint(p, shows() == Shows::missing ? icons::visible : icons::file,
               QRectF(pill.left() + 10, pill.center().y() - 7, 14, 14), white(0.7));
  p.setPen(white(0.7));
  p.drawText(pill.adjusted(30, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, notice);
  if (download_) {
    // The button's face is painted here at the child's geometry, while the child takes the press.
    const QRectF b = download_->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    p.setPen(Qt::black);
    p.setFont(ui::fontOf(this, 14, QFont::DemiBold));
    sketch_audio::paintIcon(p, AudioIcon::download, QRectF(b.center().x() - 52, b.center().y() - 9, 18, 18),
                            Qt::black);
    p.drawText(b.adjusted(20, 0, 0, 0), Qt::AlignCenter, QStringLiteral("Download"));
  }
}
