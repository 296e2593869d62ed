/*
 * Keeps a list of the media ids that a sketch's pages use but the local store lacks, and works
 * that list down. check() fills it, fetch() and reattachPdf() take ids off as files arrive, and
 * ensureUploaded() counts whatever is not on it as present. The outcome is shown through
 * syncBanner(), which builds the banner's look from the list, the flags and the current transfer.
 * A coroutine that goes on using members after a wait first checks a guarded pointer to the host.
 */
#include "screens/sketch/sketchpad_missing_media.h"

#include <QtCore/QDebug>
#include <algorithm>

#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/demo.h"
#include "repo/repo.h"
#include "screens/sketch/pdf/pdf_files.h"
#include "screens/sketch/sketch_media_banner.h"
#include "share/share_models.h"
#include "ui/view.h"

SketchpadMissingMedia::SketchpadMissingMedia(ui::View* host, QString docId, SketchpadMissingMediaHooks hooks)
    : host_(host), docId_(std::move(docId)), hooks_(std::move(hooks)) {}

// Page by page: the PDF, the images, the chips (links are no media); each id once, where it first occurs.
QStringList SketchpadMissingMedia::referenced() const {
  QStringList ids;
  const auto add = [&ids](const QString& id) {
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  };
  for (const PageSettings& page : hooks_.pages()) {
    if (page.pdfId) add(*page.pdfId);
    for (const PageImage& image : page.images) add(image.id);
    for (const PageAudio& pin : page.audio)
      if (!pin.id.startsWith(u"link:")) add(pin.id);
  }
  return ids;
}

QCoro::Task<> SketchpadMissingMedia::check() {
  const QPointer<ui::View> self = host_;
  if (!self) co_return;
  // Collected in a local list, so missing_ keeps its former content until every lookup has
  // answered.
  QStringList missing;
  for (const QString& id : referenced()) {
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
  missing_ = missing;
  syncBanner();
}

QCoro::Task<> SketchpadMissingMedia::fetch(bool force) {
  const bool canFetch = Repo::driveConnected() || demo::demoHasMedia();
  const QPointer<ui::View> self = host_;
  if (!self || fetching_ || missing_.isEmpty() || !canFetch) co_return;
  fetching_ = true;
  unavailable_ = false;
  syncBanner();
  // A copy, because missing_ shrinks inside the loop while its ids are being walked.
  const QStringList pass = missing_;
  std::exception_ptr failure;
  try {
    for (const QString& id : pass) {
      QCoro::Task<bool> download = Repo::fetchMedia(id, docId_, force);
      const bool fetched = co_await std::move(download);
      if (!self) break;
      // The id stays in missing_ and the pass goes on with the next one.
      if (!fetched) continue;
      PdfCache::invalidate(id);
      missing_.removeAll(id);
      hooks_.refreshPages();
      syncBanner();
    }
  } catch (...) {
    // Held back until the flags and the banner are settled, then rethrown. If it left from here,
    // fetching_ would stay true and the check at the top would turn away later passes. The ids
    // after the failing one are not tried in this pass.
    failure = std::current_exception();
  }
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  fetching_ = false;
  // Asked anew rather than taken from canFetch, since the connection may have changed during the
  // downloads.
  unavailable_ = !missing_.isEmpty() && (Repo::driveConnected() || demo::demoHasMedia());
  syncBanner();
  if (unavailable_ && !retryArmed_ && std::any_of(missing_.cbegin(), missing_.cend(), [](const QString& id) {
        return Repo::hasPartialMediaDownload(id);
      })) {
    // One timer at a time: a pass that ends while a retry is waiting does not restart the delay.
    retryArmed_ = true;
    retryTimer_.setCallback([this] {
      // Cleared before the pass starts, so that this pass can arm the next retry if a download
      // stops part way again.
      retryArmed_ = false;
      uncaught::launch(fetch());
    });
    retryTimer_.start(kRetryMs);
  }
  if (failure) std::rethrow_exception(failure);
}

void SketchpadMissingMedia::repoChanged() {
  if (!hooks_.loaded() || !Repo::driveConnected()) return;
  const qint64 now = Clock::nowMs();
  // Whole seconds: after 59,999 ms the division gives 59 and the call is dropped, after 60,000 ms
  // it gives 60 and goes through. Calls stopped by the line above do not set lastCheck_, so they
  // do not use up the minute.
  if (lastCheck_ && (now - *lastCheck_) / 1000 < kCheckSecs) return;
  lastCheck_ = now;
  uncaught::launch(fetch());
  uncaught::launch(ensureUploaded());
}

QCoro::Task<> SketchpadMissingMedia::ensureUploaded() {
  if (Repo::isDemoDoc(docId_) || Repo::isSyncHeld(docId_)) co_return;
  QList<QString> present;
  for (const QString& id : referenced())
    if (!missing_.contains(id)) present.append(id);
  if (present.isEmpty()) co_return;
  QCoro::Task<> upload = Repo::ensureMediaUploaded(present);
  co_await std::move(upload);
}

void SketchpadMissingMedia::syncBanner() {
  if (!host_) return;
  // The banner and its transfer subscription are made once, on the first call; from then on each
  // transfer change leads back here.
  if (!banner_) {
    SketchMediaBanner::Actions actions;
    actions.onRetry = [this] { uncaught::launch(fetch(true)); };
    actions.onReattach = [this] { uncaught::launch(reattachPdf()); };
    banner_ = new SketchMediaBanner(std::move(actions), host_);
    transferSub_ = Repo::mediaTransfer.listen([this](const std::optional<MediaTransfer>&) { syncBanner(); });
  }
  MediaBannerState state;
  if (const std::optional<MediaTransfer>& t = Repo::mediaTransfer.value())
    state.transfer = MediaBannerTransfer{t->download, t->fraction, t->viaShare};
  state.missing = int(missing_.size());
  state.fetching = fetching_;
  state.unavailable = unavailable_;
  // Counts pages, not files: three pages drawn from one missing PDF give 3.
  for (const PageSettings& page : hooks_.pages())
    if (page.pdfId && missing_.contains(*page.pdfId)) ++state.pdfPages;
  if (const std::optional<ShareInfo> share = ShareStore::infoFor(docId_))
    state.owner = share->myRole == ShareRole::owner;
  state.driveConnected = Repo::driveConnected();
  // The look is set first because the visibility on the next line is read back from it.
  banner_->setLook(sketch_media::bannerLook(state), !hooks_.busy());
  banner_->setVisible(banner_->look().shown);
  hooks_.relayout();
}

QCoro::Task<> SketchpadMissingMedia::reattachPdf() {
  // This reference is used only before the first wait; later steps call hooks_.pages() again, as
  // the list may have changed by then.
  const QList<PageSettings>& pages = hooks_.pages();
  std::optional<QString> chosen;
  for (const QString& id : std::as_const(missing_))
    if (std::any_of(pages.cbegin(), pages.cend(), [&](const PageSettings& p) { return p.pdfId == id; })) {
      chosen = id;
      break;
    }
  if (!chosen) co_return;
  const QString id = *chosen;
  const QPointer<ui::View> self = host_;
  QCoro::Task<std::optional<QByteArray>> pick = pdf_files::pickFileFromDevice();
  const std::optional<QByteArray> bytes = co_await std::move(pick);
  if (!self || !bytes) co_return;
  hooks_.setBusy(true);
  syncBanner();
  try {
    QCoro::Task<PdfJsDocPtr> open = pdf_js_io::openPdf(*bytes);
    const PdfJsDocPtr doc = co_await std::move(open);
    if (!self) co_return;
    int used = 0;
    // The highest page number the sketch uses of this PDF. With pages 2 and 12 in use, a file of
    // 10 pages is refused and one of 12 is accepted.
    for (const PageSettings& page : hooks_.pages())
      if (page.pdfId == id) used = std::max(used, page.pdfPage);
    if (!doc || doc->pageCount() < used) {
      hooks_.toast(QStringLiteral("That PDF has ") + QString::number(doc ? doc->pageCount() : 0) +
                   QStringLiteral(" pages, but this sketch uses page ") + QString::number(used) +
                   QStringLiteral(" of it — pick the original file."));
    } else {
      QCoro::Task<> put = MediaStore::put(id, *bytes);
      co_await std::move(put);
      if (!self) co_return;
      uncaught::launch(Repo::uploadMedia(id, docId_));
      // Invalidation comes before adopt() so that it applies to what was cached earlier, not to
      // the document just opened.
      PdfCache::invalidate(id);
      PdfCache::adopt(id, doc);
      missing_.removeAll(id);
      hooks_.refreshPages();
      hooks_.toast(missing_.isEmpty()
                       ? QStringLiteral("PDF reattached")
                       : QStringLiteral("PDF reattached — ") + QString::number(missing_.size()) +
                             QStringLiteral(" more still missing"));
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    qWarning().noquote() << QStringLiteral("PDF reattach failed: ") + uncaught::errorText(failure);
    if (self) hooks_.toast(pdf_js_io::withReason(QStringLiteral("Could not read that PDF"), failure));
  }
  // Success, refusal and failure all come through here to lift the busy state; only a vanished
  // host skips it.
  if (!self) co_return;
  hooks_.setBusy(false);
  syncBanner();
}

void SketchpadMissingMedia::layout(int top) {
  // isVisibleTo() asks whether the banner would show once the host does, so the geometry is also
  // set while the host itself is still hidden.
  if (!banner_ || !host_ || !banner_->isVisibleTo(host_)) return;
  banner_->setGeometry(0, top, host_->width(), banner_->heightFor(host_->width()));
  banner_->raise();
}
