// The media a sketchpad's pages refer to: finding those missing from the
// local store, fetching them one after another, making sure those here are
// uploaded, the banner while a page's PDF is missing or in transfer, putting a
// local file in a missing PDF's place, and placing an image on the active page.
#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <algorithm>
#include <stdexcept>

#include "base/clock.h"
#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/demo.h"
#include "repo/repo.h"
#include "screens/sketch/pdf_files.h"
#include "screens/sketch/sketch_media_banner.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "share/share_models.h"

namespace {

constexpr qint64 kMediaRetryMs = 20'000;
constexpr qint64 kMediaCheckSecs = 60;

}  // namespace

// Page by page: the PDF, the images, the chips (links are no media); each id once, where it first occurs.
QStringList SketchpadScreen::_referencedMedia() const {
  QStringList ids;
  const auto add = [&ids](const QString& id) {
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  };
  for (const PageSettings& page : _pages) {
    if (page.pdfId) add(*page.pdfId);
    for (const PageImage& image : page.images) add(image.id);
    for (const PageAudio& pin : page.audio)
      if (!pin.id.startsWith(u"link:")) add(pin.id);
  }
  return ids;
}

QCoro::Task<> SketchpadScreen::_checkMissingMedia() {
  QPointer<View> self = guard();
  QStringList missing;
  for (const QString& id : _referencedMedia()) {
    bool here = true;
    try {
      QCoro::Task<bool> lookup = MediaStore::contains(id);
      here = co_await std::move(lookup);
    } catch (...) {
      here = true;  // a store that cannot tell counts the file as here
    }
    if (!self) co_return;
    if (!here) missing.append(id);
  }
  _missingMedia = missing;
  _syncMediaBanner();
}

QCoro::Task<> SketchpadScreen::_fetchMissingMedia(bool force) {
  const bool canFetch = Repo::driveConnected() || demo::demoHasMedia();
  if (_fetchingMedia || _missingMedia.isEmpty() || !canFetch) co_return;
  QPointer<View> self = guard();
  _fetchingMedia = true;
  _mediaUnavailable = false;
  _syncMediaBanner();
  const QStringList pass = _missingMedia;
  std::exception_ptr failure;
  try {
    for (const QString& id : pass) {
      QCoro::Task<bool> fetch = Repo::fetchMedia(id, docId_, force);
      const bool fetched = co_await std::move(fetch);
      if (!self) break;
      if (!fetched) continue;
      PdfCache::invalidate(id);
      _missingMedia.removeAll(id);
      ++_reloadGen;
      view_->refresh();
      _syncMediaBanner();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  _fetchingMedia = false;
  _mediaUnavailable = !_missingMedia.isEmpty() && (Repo::driveConnected() || demo::demoHasMedia());
  _syncMediaBanner();
  if (_mediaUnavailable && !_mediaRetryArmed &&
      std::any_of(_missingMedia.cbegin(), _missingMedia.cend(),
                  [](const QString& id) { return Repo::hasPartialMediaDownload(id); })) {
    _mediaRetryArmed = true;
    _mediaRetryTimer.setCallback([this] {
      _mediaRetryArmed = false;
      uncaught::launch(_fetchMissingMedia());
    });
    _mediaRetryTimer.start(kMediaRetryMs);
  }
  if (failure) std::rethrow_exception(failure);
}

void SketchpadScreen::_onRepoRevision() {
  if (!_loaded || !Repo::driveConnected()) return;
  const qint64 now = Clock::nowMs();
  if (_lastMediaCheck && (now - *_lastMediaCheck) / 1000 < kMediaCheckSecs) return;
  _lastMediaCheck = now;
  uncaught::launch(_fetchMissingMedia());
  uncaught::launch(_ensureUploaded());
}

QCoro::Task<> SketchpadScreen::_ensureUploaded() {
  if (Repo::isDemoDoc(docId_) || Repo::isSyncHeld(docId_)) co_return;
  QList<QString> present;
  for (const QString& id : _referencedMedia())
    if (!_missingMedia.contains(id)) present.append(id);
  if (present.isEmpty()) co_return;
  QCoro::Task<> upload = Repo::ensureMediaUploaded(present);
  co_await std::move(upload);
}

void SketchpadScreen::_syncMediaBanner() {
  if (!banner_) {
    SketchMediaBanner::Actions actions;
    actions.onRetry = [this] { uncaught::launch(_fetchMissingMedia(true)); };
    actions.onReattach = [this] { uncaught::launch(_reattachPdf()); };
    banner_ = new SketchMediaBanner(std::move(actions), this);
    transferSub_ =
        Repo::mediaTransfer.listen([this](const std::optional<MediaTransfer>&) { _syncMediaBanner(); });
  }
  MediaBannerState state;
  if (const std::optional<MediaTransfer>& t = Repo::mediaTransfer.value())
    state.transfer = MediaBannerTransfer{t->download, t->fraction, t->viaShare};
  state.missing = int(_missingMedia.size());
  state.fetching = _fetchingMedia;
  state.unavailable = _mediaUnavailable;
  for (const PageSettings& page : std::as_const(_pages))
    if (page.pdfId && _missingMedia.contains(*page.pdfId)) ++state.pdfPages;
  if (const std::optional<ShareInfo> share = ShareStore::infoFor(docId_))
    state.owner = share->myRole == ShareRole::owner;
  state.driveConnected = Repo::driveConnected();
  banner_->setLook(sketch_media::bannerLook(state), !_mediaBusy);
  banner_->setVisible(banner_->look().shown);
  layoutChildren();
}

QCoro::Task<> SketchpadScreen::_reattachPdf() {
  std::optional<QString> chosen;
  for (const QString& id : std::as_const(_missingMedia))
    if (std::any_of(_pages.cbegin(), _pages.cend(), [&](const PageSettings& p) { return p.pdfId == id; })) {
      chosen = id;
      break;
    }
  if (!chosen) co_return;
  const QString id = *chosen;
  QPointer<View> self = guard();
  QCoro::Task<std::optional<QByteArray>> pick = pdf_files::pickFileFromDevice();
  const std::optional<QByteArray> bytes = co_await std::move(pick);
  if (!self || !bytes) co_return;
  setMediaBusy(true);
  _syncMediaBanner();
  try {
    QCoro::Task<PdfJsDocPtr> open = pdf_js_io::openPdf(*bytes);
    const PdfJsDocPtr doc = co_await std::move(open);
    if (!self) co_return;
    int used = 0;
    for (const PageSettings& page : std::as_const(_pages))
      if (page.pdfId == id) used = std::max(used, page.pdfPage);
    if (!doc || doc->pageCount() < used) {
      _toast(QStringLiteral("That PDF has ") + QString::number(doc ? doc->pageCount() : 0) +
             QStringLiteral(" pages, but this sketch uses page ") + QString::number(used) +
             QStringLiteral(" of it — pick the original file."));
    } else {
      QCoro::Task<> put = MediaStore::put(id, *bytes);
      co_await std::move(put);
      if (!self) co_return;
      uncaught::launch(Repo::uploadMedia(id, docId_));
      PdfCache::invalidate(id);
      PdfCache::adopt(id, doc);
      _missingMedia.removeAll(id);
      ++_reloadGen;
      view_->refresh();
      _toast(_missingMedia.isEmpty()
                 ? QStringLiteral("PDF reattached")
                 : QStringLiteral("PDF reattached — ") + QString::number(_missingMedia.size()) +
                       QStringLiteral(" more still missing"));
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    qWarning().noquote() << QStringLiteral("PDF reattach failed: ") + uncaught::errorText(failure);
    if (self) _toast(pdf_js_io::withReason(QStringLiteral("Could not read that PDF"), failure));
  }
  if (!self) co_return;
  setMediaBusy(false);
  _syncMediaBanner();
}

// The bytes are stored as they are; the image goes half the page wide near the top, its aspect kept.
QCoro::Task<> SketchpadScreen::_insertImage(QByteArray bytesArg) {
  const QByteArray bytes = bytesArg;
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  QPointer<View> self = guard();
  setMediaBusy(true);
  _syncMediaBanner();
  try {
    const QString id = QStringLiteral("img-") + repo::newId();
    QCoro::Task<> put = MediaStore::put(id, bytes);
    co_await std::move(put);
    if (!self) co_return;
    uncaught::launch(Repo::uploadMedia(id, docId_));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
      throw std::runtime_error("the image does not decode");
    const int page = std::clamp(_activePage, 0, int(_pages.size()) - 1);
    const QString before = _pages[page].toJson();
    PageImage image;
    image.id = id;
    image.x = 0.25;
    image.y = 0.15;
    image.w = 0.5;
    image.h = 0.5 * size.height() / size.width();
    _pages[page].images.append(image);
    const QString after = _pages[page].toJson();
    QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, page, after);
    co_await std::move(write);
    if (!self) co_return;
    _pushEdit(_settingsEdit(docId_, page, before, after));
    view_->refresh();
    _rebuildAttachments();
    _toast(
        QStringLiteral("Image added — hide the tools, then press & hold it to move, resize, crop, or place "
                       "it in front of the "
                       "ink"));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("image insert failed: ") +
                                uncaught::errorText(std::current_exception());
    if (self) _toast(QStringLiteral("Could not read that image"));
  }
  if (!self) co_return;
  setMediaBusy(false);
  _syncMediaBanner();
}
