// Pages of a PDF taken into the open sketchpad: the file picked, a PDF that
// carries its editable sketchpad offered for restore, the pages chosen, the
// PDF stored once as the sketchpad's media, and the new pages added after the
// last one in one undo step (an untouched single first page gives way to them).
#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include "base/uncaught.h"
#include "ink/ink.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "screens/sketch/pdf/editable_pdf_question.h"
#include "screens/sketch/pdf/pdf_files.h"
#include "screens/sketch/pdf/pdf_page_picker.h"
#include "screens/sketch/pdf/sketchpad_pdf.h"
#include "ui/popups.h"

namespace {

// The one page of a sketchpad nobody has written on yet, which imported pages replace.
QCoro::Task<std::optional<QString>> blankOnlyPage(QString docId) {
  // The checks run from cheapest to most detailed, and each one that fails ends the search. The
  // value returned does double duty: having one tells the import to drop page 0, and its JSON is
  // what undo needs to put that page back with the same settings.
  const int pages = co_await Repo::sketchPageCount(docId);
  if (pages != 1) co_return std::nullopt;
  const QStringList strokes = co_await Repo::sketchStrokes(docId, 0);
  if (!strokes.isEmpty()) co_return std::nullopt;
  const QString text = co_await Repo::sketchPageText(docId, 0);
  if (!text.trimmed().isEmpty()) co_return std::nullopt;
  const std::optional<QString> stored = co_await Repo::sketchPageSettings(docId, 0);
  const PageSettings settings = PageSettings::fromJson(stored);
  if (settings.pdfId) co_return std::nullopt;
  // A text box that holds only spaces or line breaks counts as empty, just as the page text does
  // above.
  for (const PageTextBox& box : settings.texts)
    if (!box.md.trimmed().isEmpty()) co_return std::nullopt;
  co_return settings.toJson();
}

// Page i goes in at at + i, so the pages keep the order of settings. The first page is removed
// last: at was counted with it still there, and the sketchpad is never left without a page. With
// at = 1 and three settings, the new pages land on 1, 2 and 3 and become 0, 1 and 2 after the
// removal.
QCoro::Task<> insertPages(QString docId, int at, QStringList settings, bool replaceFirst) {
  for (int i = 0; i < settings.size(); ++i) {
    const int index = co_await Repo::sketchInsertPage(docId, at + i);
    co_await Repo::sketchSetPageSettings(docId, index, settings[i]);
  }
  if (replaceFirst) co_await Repo::sketchRemovePage(docId, 0);
}

// The reverse of insertPages. Putting the first page back comes first, because it shifts the
// imported pages to at and beyond again. They are then removed from the highest index down, so
// that no removal moves one still to go: at = 1 and count = 3 removes 3, 2, 1.
QCoro::Task<> removeInserted(QString docId, int at, int count, std::optional<QString> replacedFirst) {
  if (replacedFirst) {
    co_await Repo::sketchInsertPage(docId, 0);
    co_await Repo::sketchSetPageSettings(docId, 0, *replacedFirst);
  }
  for (int index = at + count - 1; index >= at; --index) co_await Repo::sketchRemovePage(docId, index);
}

}  // namespace

SketchpadPdf::SketchpadPdf(QWidget* host, QString docId, SketchpadPdfHooks hooks)
    : host_(host), docId_(std::move(docId)), hooks_(std::move(hooks)) {}

QCoro::Task<> SketchpadPdf::importPdf() {
  if (Repo::isViewOnly(docId_)) co_return;
  const QPointer<QWidget> self = host_;
  if (!self) co_return;
  // A copy, since the work below goes on across suspensions during which the screen, and this
  // object with it, may go away. After each wait self is checked before hooks_ is touched.
  const QString id = docId_;
  hooks_.closePanels();

  auto picking = pdf_files::pickFileFromDevice();
  std::optional<QByteArray> bytes;
  std::exception_ptr unreadable;
  try {
    bytes = co_await std::move(picking);
  } catch (...) {
    unreadable = std::current_exception();
  }
  if (!self) co_return;
  if (unreadable) {
    qWarning().noquote() << QStringLiteral("PDF open failed: ") + uncaught::errorText(unreadable);
    hooks_.toast(pdf_js_io::couldNotOpen(std::nullopt));
    co_return;
  }
  if (!bytes) co_return;

  // Restoring or cancelling ends the import here. The remaining choice falls through, and the file
  // is treated like an ordinary PDF.
  if (const std::optional<QByteArray> embedded = pdf_export::extractEditableDoc(*bytes)) {
    auto asking = editable_pdf::askRestore(self);
    const editable_pdf::Choice choice = co_await std::move(asking);
    if (!self || choice == editable_pdf::Choice::cancel) co_return;
    if (choice == editable_pdf::Choice::restore) {
      hooks_.setBusy(true);
      auto restoring = Repo::restoreDocFromBytes(*embedded);
      std::exception_ptr failure;
      try {
        co_await std::move(restoring);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!self) co_return;
      hooks_.setBusy(false);
      if (failure) {
        qWarning().noquote() << QStringLiteral("restore failed: ") + uncaught::errorText(failure);
        hooks_.toast(QStringLiteral("Could not restore the sketchpad from that file"));
      } else {
        hooks_.toast(QStringLiteral("Editable sketchpad restored \u2014 find it on Home"));
      }
      co_return;
    }
  }

  const QString mediaId = QStringLiteral("pdf-") + repo::newId();
  // Busy covers the opening of the document only. It is switched off again for the page picker and
  // back on for the import itself, so every way out in between has to leave it off.
  hooks_.setBusy(true);
  auto opening = pdf_js_io::openPdf(*bytes);
  PdfJsDocPtr doc;
  std::exception_ptr openFailure;
  try {
    doc = co_await std::move(opening);
  } catch (...) {
    openFailure = std::current_exception();
  }
  if (openFailure) {
    qWarning().noquote() << QStringLiteral("PDF open failed: ") + uncaught::errorText(openFailure);
    if (!self) co_return;
    hooks_.setBusy(false);
    hooks_.toast(pdf_js_io::couldNotOpen(pdf_js_io::refusalReason(openFailure)));
    co_return;
  }
  // Cached under the new id before the picker opens, as the picker is handed the same id for its
  // thumbnails. If no page is chosen, the entry is dropped again below.
  PdfCache::adopt(mediaId, doc);
  if (!self) co_return;
  hooks_.setBusy(false);

  std::optional<QList<int>> chosen;
  // With a single page there is nothing to choose, so the picker is skipped.
  if (doc->pageCount() < 2) {
    chosen = QList<int>{1};
  } else {
    auto picking = pdf_page_picker::pickPdfPages(self, doc, mediaId);
    chosen = co_await std::move(picking);
    // A closed screen is treated as a cancelled choice, so that the cached document is released on
    // that path too.
    if (!self) chosen.reset();
  }
  if (!chosen || chosen->isEmpty()) {
    PdfCache::invalidate(mediaId);
    co_return;
  }
  if (!self) co_return;

  hooks_.setBusy(true);
  std::exception_ptr failure;
  try {
    // The bytes are stored before any page names mediaId. The upload is started but not awaited,
    // so the import does not wait for the network.
    co_await MediaStore::put(mediaId, *bytes);
    uncaught::launch(Repo::uploadMedia(mediaId, id));
    const std::optional<QString> replaced = co_await blankOnlyPage(id);
    // Counted with the blank page included, as insertPages and removeInserted expect: 1 when that
    // page is to be replaced.
    const int at = co_await Repo::sketchPageCount(id);
    QStringList settings;
    for (const int n : std::as_const(*chosen)) {
      PageSettings page;
      page.pdfId = mediaId;
      page.pdfPage = n;
      page.pdfAspect = co_await pdf_js_io::pdfPageAspect(doc, n);
      settings.append(page.toJson());
    }
    const int count = int(settings.size());
    const bool replaceFirst = replaced.has_value();
    co_await insertPages(id, at, settings, replaceFirst);
    if (self) {
      SketchEdit edit;
      // Both closures capture values and not this, so they can run without this object. Redo uses
      // the same at as the first run, which holds because undo has brought the first page back by
      // then.
      edit.undo = [id, at, count, replaced]() -> QCoro::Task<> {
        co_await removeInserted(id, at, count, replaced);
      };
      edit.redo = [id, at, settings, replaceFirst]() -> QCoro::Task<> {
        co_await insertPages(id, at, settings, replaceFirst);
      };
      hooks_.pushEdit(std::move(edit));
      co_await hooks_.reloadAll();
    }
    if (self) {
      // Once the first page is gone the imported ones start at index 0, otherwise at at.
      hooks_.scrollToPage(replaceFirst ? 0 : at);
      hooks_.toast(QStringLiteral("Imported %1 page%2").arg(count).arg(count == 1 ? "" : "s"));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const QString why = uncaught::errorText(failure);
    qWarning().noquote() << QStringLiteral("PDF import failed: ") + why;
    if (self) hooks_.toast(QStringLiteral("Could not import that PDF \u2014 ") + uncaught::shownReason(why));
  }
  // Reached after success and failure alike, so a failed import does not leave the screen busy.
  if (self) hooks_.setBusy(false);
}
