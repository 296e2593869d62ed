// The open sketchpad written to a PDF file the user saves where they like: a
// standard PDF, or an editable one that carries the sketchpad after its last
// byte so that importing the file restores it. Pages are read one after
// another: strokes, text, the PDF page under them and the page's images.
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <algorithm>

#include "base/uncaught.h"
#include "ink/ink.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/sketch/pdf/pdf_files.h"
#include "screens/sketch/pdf/sketch_export_progress.h"
#include "screens/sketch/pdf/sketchpad_pdf.h"
#include "ui/after_frame.h"
#include "ui/popups.h"

namespace {

constexpr int kBackgroundWidth = 1200;

enum class ExportKind { none, standard, editable };

// The dialog's words say what each kind keeps: the pages of an imported PDF are drawn into the file as
// images, so their text is not selectable there.
QString kindText(bool pdfPages) {
  const QString standard =
      pdfPages ? QStringLiteral(
                     "Standard exports a regular PDF: ink and typed text stay sharp and typed text "
                     "stays selectable, but the pages of an imported PDF are drawn as images, so "
                     "their text can no longer be selected or searched. ")
               : QStringLiteral("Standard exports a regular PDF (text stays selectable). ");
  return standard +
         QStringLiteral(
             "Editable embeds this sketchpad's data in the PDF, so importing the file back into "
             "Marrowleaf restores a fully editable copy \u2014 it opens like a normal PDF everywhere "
             "else.");
}

QCoro::Task<ExportKind> askKind(QWidget* anchor, bool pdfPages) {
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Standard PDF"),
                            QStringLiteral("Editable PDF")};
  const ui::RouteFuture chosen =
      ui::showDialog(anchor, QStringLiteral("Export as PDF"), kindText(pdfPages), actions);
  const QVariant index = co_await chosen;
  if (!index.isValid()) co_return ExportKind::none;
  if (index.toInt() == 1) co_return ExportKind::standard;
  if (index.toInt() == 2) co_return ExportKind::editable;
  co_return ExportKind::none;
}

// "Preparing page 3 of 40" while the pages are read, "Writing page 3 of 40" while they are drawn: each
// half of the bar.
void showStep(SketchExportProgress* progress, const char* verb, qsizetype page, qsizetype count, bool drawn) {
  if (!progress || count <= 0) return;
  const double share = double(page) / double(count) / 2 + (drawn ? 0.5 : 0);
  progress->setStep(QStringLiteral("%1 page %2 of %3").arg(QLatin1String(verb)).arg(page).arg(count), share);
}

// The font the page text is written in; none when the program's copy cannot be read.
std::optional<QByteArray> loadFont() {
  const QString asset = QStringLiteral("data/assets/fonts/Inter-Regular.ttf");
  QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(asset));
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << QStringLiteral("PDF export: Inter load failed (") + file.errorString() +
                                QStringLiteral("), using built-in font");
    return std::nullopt;
  }
  return file.readAll();
}

// The page's PDF page as PNG; none when it cannot be had on this device yet.
QCoro::Task<std::optional<QByteArray>> backgroundOf(PageSettings page) {
  const PdfRenderHandle handle =
      PdfCache::request(*page.pdfId, page.pdfPage, kBackgroundWidth, page.pdfAspect);
  std::optional<QByteArray> bitmap = handle.bytes;
  if (!bitmap) {
    auto rendering = handle.future();
    bitmap = co_await std::move(rendering);
  }
  auto converting = pdf_js_io::_asPng(bitmap);
  std::optional<QByteArray> png = co_await std::move(converting);
  co_return png;
}

// The page's images that are on this device and need no crop, by image id.
QCoro::Task<QHash<QString, QByteArray>> imagesOf(PageSettings page) {
  QHash<QString, QByteArray> images;
  for (const PageImage& image : std::as_const(page.images)) {
    auto reading = MediaStore::get(image.id);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) continue;
    const QList<double> crop{image.crop[0], image.crop[1], image.crop[2], image.crop[3]};
    auto cropping = pdf_js_io::cropImageBytes(*bytes, crop);
    const std::optional<QByteArray> usable = co_await std::move(cropping);
    if (usable) images.insert(image.id, *usable);
  }
  co_return images;
}

// The title as a file name: no folder a title names is ever offered.
QString suggestedName(const QString& title) {
  const QString trimmed = title.trimmed();
  return attachments_window::safeFileName((trimmed.isEmpty() ? QStringLiteral("sketch") : trimmed) +
                                          QStringLiteral(".pdf"));
}

}  // namespace

QCoro::Task<> SketchpadPdf::exportPdf() {
  const QPointer<QWidget> self = host_;
  if (!self) co_return;
  const QString id = docId_;
  hooks_.closePanels();
  const QList<PageSettings> pages = hooks_.pages();
  const bool pdfPages =
      std::any_of(pages.cbegin(), pages.cend(), [](const PageSettings& p) { return p.pdfId; });
  auto asking = askKind(self, pdfPages);
  const ExportKind kind = co_await std::move(asking);
  if (!self || kind == ExportKind::none) co_return;

  hooks_.flushText();  // the text box being typed in goes out as it stands
  hooks_.setBusy(true);
  const QPointer<SketchExportProgress> progress = SketchExportProgress::open(self);
  // Cancelled, or the screen or the window closed under it.
  const auto stopped = [self, progress] { return !self || !progress || progress->cancelled(); };
  const auto finish = [this, self, progress](const std::optional<QString>& toast) {
    if (progress) progress->close();
    if (!self) return;
    hooks_.setBusy(false);
    if (toast) hooks_.toast(*toast);
  };
  std::optional<QByteArray> pdf;
  QString title;
  std::exception_ptr failure;
  try {
    SketchPdfInput input;
    input.pages = hooks_.pages();
    const qsizetype count = input.pages.size();
    for (int i = 0; i < count; ++i) {
      showStep(progress, "Preparing", i + 1, count, false);
      co_await ui::afterNextFrame();  // the step is shown, and "Cancel" can be pressed, between pages
      if (stopped()) break;
      const PageSettings page = input.pages[i];
      const QStringList strokes = co_await Repo::sketchStrokes(id, i);
      input.strokes.append(InkStroke::parseAll(strokes));
      input.texts.append(co_await Repo::sketchPageText(id, i));
      std::optional<QByteArray> background;
      if (page.pdfId) {
        background = co_await backgroundOf(page);
        if (!background) {
          finish(QStringLiteral("Page %1's imported PDF hasn't finished syncing to this device \u2014 try "
                                "again in a moment")
                     .arg(i + 1));
          co_return;
        }
      }
      input.backgrounds.append(background);
      input.images.append(co_await imagesOf(page));
    }
    if (!stopped()) {
      input.font = loadFont();
      const QPointer<SketchExportProgress> shown = progress;
      auto building = pdf_export::buildSketchPdf(std::move(input), [shown](qsizetype painted, qsizetype all) {
        if (!shown || shown->cancelled()) return false;
        showStep(shown, "Writing", painted, all, true);
        return true;
      });
      pdf = co_await std::move(building);
    }
    if (!stopped() && kind == ExportKind::editable) {
      const std::optional<QByteArray> doc = co_await Repo::docExportBytes(id);
      qDebug().noquote() << QStringLiteral("PDF export: editable, docBytes=") +
                                (doc ? QString::number(doc->size()) : QStringLiteral("null")) +
                                QStringLiteral(" doc=") + id;
      if (!doc || doc->isEmpty()) {
        finish(QStringLiteral("Could not embed the sketchpad data \u2014 try again"));
        co_return;
      }
      pdf = pdf_export::embedEditableDoc(*pdf, *doc);
    }
    title = co_await Repo::docTitle(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("PDF export failed: ") + uncaught::errorText(failure);
    finish(QStringLiteral("Export failed"));
    co_return;
  }
  if (stopped() || !pdf) {
    finish(QStringLiteral("Export cancelled"));
    co_return;
  }
  finish(std::nullopt);
  if (!self) co_return;
  const pdf_files::SaveResult saved = pdf_files::downloadBytes(self, suggestedName(title), *pdf);
  if (saved.error)
    hooks_.toast(QStringLiteral("Could not save the PDF: ") + uncaught::shownReason(*saved.error));
}
