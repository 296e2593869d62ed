#pragma once
// A sketchpad as a PDF file: one PDF page per sketch page, with vector paper
// and ink, the linked PDF page as a full-page image, pinned images and the
// page's text in the given font; and the editable sketchpad carried after
// the PDF's last byte, so that importing the file restores it.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "ink/ink.h"
#include "sketch_model/sketch_model.h"

class PdfCanvas;

// What a sketchpad's PDF is made of, one entry per page in page order.
struct SketchPdfInput {
  QList<PageSettings> pages;
  QList<InkStrokeList> strokes;                  // parsed strokes, in stored order
  QStringList texts;                             // the page's free text, or empty
  QList<std::optional<QByteArray>> backgrounds;  // PNG of a linked PDF page
  QList<QHash<QString, QByteArray>> images;      // pinned image bytes by image id
  std::optional<QByteArray> font;                // TrueType file; none: the writer's own font
};

namespace pdf_export {

// Told after each page is painted: the pages painted so far and the pages' count; false stops the build.
using PagePainted = std::function<bool(qsizetype painted, qsizetype count)>;

// Throws when an image does not decode or the lists differ in length. With onPage the event loop turns
// after each page, and a build onPage stopped gives empty bytes.
QCoro::Task<QByteArray> buildSketchPdf(SketchPdfInput input, PagePainted onPage = {});

// The PDF bytes, then a line feed, "%QEN-DOC-v1:", the base64 of the
// document bytes and a line feed.
QByteArray embedEditableDoc(const QByteArray& pdf, const QByteArray& doc);
// The document bytes after the file's last marker; none without a marker or
// when its payload is not base64 text. Never throws.
std::optional<QByteArray> extractEditableDoc(const QByteArray& file);

// The margin line is mirrored for a left-handed writer (SketchPrefs::currentLeftHanded).
void _paintPaper(PdfCanvas& g, QSizeF size, const PageSettings& page, bool hasBackground, double scale);
void _paintStrokes(PdfCanvas& g, QSizeF size, const InkStrokeList& strokes);
// The text without heading marks, style runs and emphasis, line by line.
QString _stripMarkdown(const QString& text);
// Whether the page's paper colour is dark (relative luminance below 0.3).
bool _dark(const PageSettings& page);

struct PdfColor {
  double r, g, b, a;
};
PdfColor _pdfColor(QRgb rgb, double opacity = 1);

}  // namespace pdf_export
