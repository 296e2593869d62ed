/*
 * Makes a sketchpad whose pages each show one page of a stored PDF, and later either keeps it or
 * deletes it with that PDF. Creation opens the PDF, stores its bytes, and then writes the document
 * and its pages as one housekeeping run. Keeping and discarding both find the PDF through the
 * settings of page 0. The fingerprint flattens the content into one string, so two readings can be
 * compared for equality.
 */
#include "sketch_covers/pdf_sketchpad.h"

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "repo/repo_sync.h"
#include "sketch_model/sketch_model.h"

namespace pdf_sketchpad {

namespace {

// The document and its pages, in id; housekeeping across its waits, so none of it counts as the user's edit.
HousekeepingTask createPages(PdfJsDocPtr doc, QString mediaId, QString name, CreateOptions options,
                             QString& id) {
  // A sync hold has to name the document before it exists, so with holdUpload the id is made
  // first, held, and only then used; a folder, if given, is joined afterwards.
  if (!options.folderId || options.holdUpload) {
    id = repo::newId();
    if (options.holdUpload) Repo::holdDocSync(id);
    co_await Repo::createDoc(id, doc_kinds::kSketchpad);
    if (options.folderId) co_await Repo::folderAddChild(*options.folderId, id);
  } else {
    id = co_await Repo::createDocInFolder(doc_kinds::kSketchpad, *options.folderId);
  }
  co_await Repo::setDocTitle(id, name);
  // PDF pages count from 1, while the sketch page index is whatever sketchAddPage returns. A PDF
  // of three pages gives settings with pdfPage 1, 2 and 3.
  for (int n = 1; n <= doc->pageCount(); ++n) {
    PageSettings settings;
    settings.pdfId = mediaId;
    settings.pdfPage = n;
    settings.pdfAspect = co_await pdf_js_io::pdfPageAspect(doc, n);
    const int page = co_await Repo::sketchAddPage(id);
    co_await Repo::sketchSetPageSettings(id, page, settings.toJson());
  }
  co_await Repo::flush();
}

}  // namespace

QCoro::Task<QString> createSketchpadFromPdf(QByteArray bytes, QString name, CreateOptions options) {
  const PdfJsDocPtr doc = co_await pdf_js_io::openPdf(bytes);
  const QString mediaId = QStringLiteral("pdf-") + repo::newId();
  co_await MediaStore::put(mediaId, bytes);
  if (options.holdUpload || options.holdPdf) Repo::holdMediaUpload(mediaId);
  // Its pages render at once from the open document, without reading the file again.
  PdfCache::adopt(mediaId, doc);
  QString id;
  // The body refers to this coroutine's locals, which live on while it waits below; createPages
  // fills in id through its reference.
  std::function<HousekeepingTask()> body = [&] { return createPages(doc, mediaId, name, options, id); };
  co_await Repo::housekeeping(body);
  // The upload is launched, not awaited, so the id is returned without waiting for it.
  if (!options.holdUpload && !options.holdPdf) uncaught::launch(Repo::uploadMedia(mediaId, id));
  co_return id;
}

QCoro::Task<> keepPdfSketchpad(QString id) {
  // Released before the PDF lookup, so the document's hold ends even when no PDF id is found.
  Repo::releaseDocSync(id);
  const std::optional<QString> pdfId = co_await pdfIdOfSketchpad(id);
  if (!pdfId) co_return;
  Repo::releaseMediaUpload(*pdfId);
  uncaught::launch(Repo::uploadMedia(*pdfId, id));
}

QCoro::Task<> discardPdfSketchpad(QString id) {
  // Read first, because the id is stored in the page settings of the document about to be deleted.
  const std::optional<QString> pdfId = co_await pdfIdOfSketchpad(id);
  co_await Repo::deleteForever(id);
  if (!pdfId) co_return;
  Repo::releaseMediaUpload(*pdfId);
  try {
    co_await MediaStore::remove(*pdfId);
  } catch (...) {
    // A PDF file that cannot be deleted stays behind; the media tidy finds it later.
  }
}

QCoro::Task<std::optional<QString>> pdfIdOfSketchpad(QString id) {
  try {
    const std::optional<QString> settings = co_await Repo::sketchPageSettings(id, 0);
    if (!settings) co_return std::nullopt;
    co_return PageSettings::fromJson(settings).pdfId;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Fields are parted by U+0000 and strokes by U+0001. Missing settings count as empty ones, so the
// two give the same fingerprint.
QCoro::Task<QString> sketchFingerprint(QString id) {
  const QChar nul(0);
  const int pages = co_await Repo::sketchPageCount(id);
  QString out = co_await Repo::docTitle(id) + nul + QString::number(pages);
  for (int page = 0; page < pages; ++page) {
    out += nul + (co_await Repo::sketchStrokes(id, page)).join(QChar(1));
    out += nul + co_await Repo::sketchPageText(id, page);
    out += nul + (co_await Repo::sketchPageSettings(id, page)).value_or(QString());
  }
  co_return out;
}

}  // namespace pdf_sketchpad
