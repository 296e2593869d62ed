#pragma once
// Sketchpads made from a PDF: one sketch page per PDF page, each showing its
// PDF page. A sketchpad made on the fly (a PDF opened from the Windows shell,
// a task's attached PDF) can be held back from Drive until the user wrote on
// it, then kept or discarded; its fingerprint tells whether anything changed.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace pdf_sketchpad {

struct CreateOptions {
  std::optional<QString> folderId{};  // none: at Home
  bool holdPdf = false;               // the PDF is not uploaded until the sketchpad is kept
  bool holdUpload = false;            // nor is the document synced
};

// The new sketchpad's id; bytes that are not a PDF throw before anything is stored.
QCoro::Task<QString> createSketchpadFromPdf(QByteArray bytes, QString name, CreateOptions options = {});
// Ends the holds of a sketchpad made with one.
QCoro::Task<> keepPdfSketchpad(QString id);
// Deletes the sketchpad for good together with its PDF.
QCoro::Task<> discardPdfSketchpad(QString id);
// The PDF media id of the first page; none when it has none or cannot be read.
QCoro::Task<std::optional<QString>> pdfIdOfSketchpad(QString id);
// The title, the page count and each page's strokes, text and settings.
QCoro::Task<QString> sketchFingerprint(QString id);

}  // namespace pdf_sketchpad
