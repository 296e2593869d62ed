/*
 * Decides what a sketchpad's media banner says and shows, then measures, lays out and paints it.
 * bannerLook derives a look from the transfer state alone, with no widget involved. setLook stores
 * such a look and turns it into the visibility of the ring and buttons. Height, layout and
 * painting then follow that stored look and visibility, so a new look has to go through setLook
 * before they are right.
 */
#include "screens/sketch/sketch_media_banner.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

#include "ui/controls.h"
#include "ui/theme.h"

namespace sketch_media {

// The leading space lets the result be appended straight to a sentence: a fraction of 0.125 gives
// 12.5, rounded to " 13%".
QString percentText(const std::optional<MediaBannerTransfer>& transfer) {
  if (!transfer) return {};
  return u' ' + QString::number(qint64(std::round(transfer->fraction * 100))) + u'%';
}

MediaBannerLook bannerLook(const MediaBannerState& s) {
  MediaBannerLook look;
  const bool uploading = s.transfer && !s.transfer->download;
  // An upload shows the banner even when nothing is missing; a download alone does not, since it
  // may be for another document.
  if (s.missing == 0 && !uploading) return look;
  look.shown = true;
  const QString percent = percentText(s.transfer);
  look.running = s.fetching || uploading;
  const bool viaShare = s.transfer && s.transfer->viaShare;
  const double fraction = s.transfer ? s.transfer->fraction : 0;
  const QString pages = QString::number(s.pdfPages);
  // The first match wins, so an upload hides the state of a fetch. A shared fetch at fraction 0
  // reads as waiting for the owner, at 0.4 as downloading with " 40%". The last branch is left for
  // an owner whose fetch pass ended without the file.
  if (uploading)
    look.text = QStringLiteral("Uploading the PDF to Google Drive…") + percent;
  else if (s.fetching && viaShare && fraction > 0)
    look.text = QStringLiteral("Downloading the shared PDF…") + percent +
                QStringLiteral(" — it resumes where it left off if the connection drops.");
  else if (s.fetching && viaShare)
    look.text = QStringLiteral(
        "Waiting for the PDF from the file's owner — their device uploads it for sharing (large files can "
        "take a few minutes)…");
  else if (s.fetching)
    look.text = QStringLiteral("Downloading the PDF from Google Drive…") + percent;
  else if (s.unavailable && !s.owner)
    look.text = QStringLiteral("The PDF behind ") + pages +
                QStringLiteral(
                    " pages is still transferring — the download resumes automatically in the background "
                    "(large files can take several minutes).");
  else if (!s.unavailable)
    look.text =
        QStringLiteral("The PDF behind ") + pages + QStringLiteral(" pages isn't on this device yet") +
        (s.driveConnected
             ? QString()
             : QStringLiteral(" — connect Google Drive on the device that has it, or reattach the file")) +
        QStringLiteral(". Your ink is untouched.");
  else
    look.text =
        QStringLiteral("Couldn't get the PDF behind ") + pages +
        QStringLiteral(
            " pages from Drive — its copy there may be missing or incomplete. Open this sketch on the "
            "device that has the PDF (it repairs the Drive copy), or reattach the file here.");
  if (look.running) {
    // A shared transfer at 0 keeps the ring indeterminate, in step with the waiting text; any
    // other transfer shows its fraction even at 0. A fetch without a transfer is indeterminate
    // too.
    if (viaShare)
      look.ring = fraction > 0 ? std::optional<double>(fraction) : std::nullopt;
    else
      look.ring = s.transfer ? std::optional<double>(fraction) : std::nullopt;
  }
  look.retry = !look.running && s.unavailable;
  look.reattach = !look.running;
  return look;
}

}  // namespace sketch_media

namespace {

constexpr QRgb kWarningTint = 0x33E5A835;
constexpr int kBannerPad = 10;

QFont bannerFont(const QWidget* w) { return ui::fontOf(w, 12); }

}  // namespace

SketchMediaBanner::SketchMediaBanner(Actions actions, QWidget* parent)
    : ui::View(parent), actions_(std::move(actions)) {
  ring_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  retry_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Retry"), {}, this);
  retry_->onPressed = [this] {
    if (actions_.onRetry) actions_.onRetry();
  };
  reattach_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Reattach PDF"), {}, this);
  reattach_->onPressed = [this] {
    if (actions_.onReattach) actions_.onReattach();
  };
  setLook({}, true);
}

// Visibility is set before layoutChildren, which skips hidden buttons. The banner does not resize
// itself here; heightFor gives the height for the new look.
void SketchMediaBanner::setLook(MediaBannerLook look, bool reattachEnabled) {
  look_ = std::move(look);
  ring_->setVisible(look_.shown && look_.running);
  ring_->setValue(look_.ring);
  retry_->setVisible(look_.shown && look_.retry);
  reattach_->setVisible(look_.shown && look_.reattach);
  reattach_->setEnabled(reattachEnabled);
  // The text is painted rather than held by a label, so assistive tools get it from here.
  setAccessibleName(look_.text);
  layoutChildren();
  update();
}

int SketchMediaBanner::heightFor(int width) const {
  if (!look_.shown) return 0;
  double buttons = 0;
  // isVisibleTo ignores whether the banner itself is hidden, so the height can be asked for before
  // it is shown.
  if (retry_->isVisibleTo(this)) buttons += retry_->sizeHint().width() + 4;
  if (reattach_->isVisibleTo(this)) buttons += reattach_->sizeHint().width() + 4;
  // Both paddings, the 16-pixel mark and its gap of 8 come off: a width of 400 without buttons
  // leaves 356. textRect must arrive at the same width, or the text wraps differently from what
  // was measured.
  const double textWidth = std::max(40.0, width - 2 * kBannerPad - 16 - 8 - buttons);
  const QFontMetricsF metrics(bannerFont(this));
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap, look_.text);
  // At least 48 in all; a text 50 high gives 62.
  return int(std::ceil(std::max(bounds.height(), 36.0) + 2 * 6));
}

// Reads the buttons' laid-out positions, so layoutChildren has to run first. Retry stands left of
// Reattach and sets the edge when both show.
QRectF SketchMediaBanner::textRect() const {
  double right = width() - kBannerPad;
  if (reattach_->isVisible()) right = reattach_->x() - 4;
  if (retry_->isVisible()) right = std::min(right, double(retry_->x() - 4));
  const double left = kBannerPad + 16 + 8;
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

void SketchMediaBanner::layoutChildren() {
  int x = width() - kBannerPad;
  // Placed from the right edge inwards; a hidden button takes no room.
  for (ui::Button* b : {reattach_, retry_}) {
    if (!b->isVisibleTo(this)) continue;
    const QSize hint = b->sizeHint();
    x -= hint.width();
    b->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
    x -= 4;
  }
  ring_->setGeometry(kBannerPad + 1, (height() - 14) / 2, 14, 14);
}

void SketchMediaBanner::paintEvent(QPaintEvent*) {
  if (!look_.shown) return;
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  QColor surface = colors.surface;
  // Made opaque so that the pages beneath do not show through the translucent tint laid over it.
  surface.setAlpha(255);
  p.fillRect(rect(), surface);
  p.fillRect(rect(), QColor::fromRgba(kWarningTint));
  p.setPen(colors.onSurface);
  if (!look_.running) {
    // A page with a folded corner and "PDF" on it.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(kBannerPad, (height() - 16) / 2.0, 16, 16);
    p.setPen(QPen(colors.onSurface, 1.4));
    p.drawRoundedRect(mark.adjusted(2, 0.5, -2, -0.5), 2, 2);
    p.setFont(ui::fontOf(this, 5, QFont::Bold));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("PDF"));
  }
  p.setFont(bannerFont(this));
  p.setPen(colors.onSurface);
  p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, look_.text);
}
