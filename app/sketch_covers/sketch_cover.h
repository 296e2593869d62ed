#pragma once
// The cover of a sketchpad: its first page drawn off screen as it looks on
// screen (paper, PDF page, pinned images, typed text, text boxes, ink and a
// chip per pin), 1536 pixels wide unless a width is asked. Keeps no state
// between calls.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>

#include "ink/ink.h"
#include "repo/doc_preview.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_text.h"

// What a cover is drawn from, as the sketchpad's document preview holds it.
struct CoverSource {
  QString paper = QStringLiteral("plain");  // the legacy paper of the document
  std::optional<QString> settings;          // the first page's settings; none without pages
  PageStrokes strokes;                      // the first page's stroke texts
  QString text;                             // the first page's typed text

  static CoverSource of(const DocPreview& preview);
  friend bool operator==(const CoverSource&, const CoverSource&) = default;
};

namespace sketch_cover {

// The page is drawn 768 units across, on a canvas scaled by 2 at the full width.
inline constexpr double kUnits = 768;
inline constexpr double kMaxVisible = 998.4;  // 1.3 × 768: taller pages show their top
inline constexpr int kFullWidth = 1536;

// The cover's pixel size for a page at a width.
QSize coverSize(const PageSettings& settings, int width = kFullWidth);
// The cover width that fills a box of logical size at the pixel ratio when the cover covers it.
int widthToCover(const PageSettings& settings, QSizeF box, double devicePixelRatio);

// An image decoded at most width pixels wide, never above its own (0: as stored); none when it
// does not decode.
std::optional<QImage> decodeAtMost(const QByteArray& bytes, int width);

// One chip of a pinned recording or attachment.
struct CoverChip {
  QChar icon;
  QString title;
  std::optional<QString> trailing;
  friend bool operator==(const CoverChip&, const CoverChip&) = default;
};
// The chip glyphs, of the icon font the program ships: a recording's, a file's (a PDF's) and a linked
// document's by its kind. The font is added on first use.
QFont chipIconFont();
QChar micIcon();
QChar fileIcon(bool pdf);
QChar iconOfKind(QStringView kind);
// Chips by pin id: the document's recordings and attachments; none without a document.
QCoro::Task<QHash<QString, CoverChip>> coverChips(std::optional<QString> docId);
// "1:05", "1:02:05".
QString clockText(qint64 ms);

// The bytes of a rendered PDF page (PNG or BMP) at 1600 pixels wide, or none
// when the page cannot be had: the PDF render cache's, unless a test replaces it.
using PdfPageSource =
    std::function<QCoro::Task<std::optional<QByteArray>>(QString pdfId, int page, double aspect)>;
void setPdfPageSource(PdfPageSource source);

// None when the page's PDF page cannot be had, unless allowMissingPdf (the
// page is then drawn without it). Without a docId, images come only from the
// local media store and every pin shows as a plain attachment.
// A cover's page with everything it shows already read: painting it waits
// for nothing and uses no cache of the UI thread, so it may run on a worker.
struct CoverParts {
  PageSettings settings;
  int width = kFullWidth;         // of the image painted
  QHash<QString, QImage> images;  // decoded, by image id
  QHash<QString, CoverChip> chips;
  std::optional<QImage> pdfPage;
  bool pdfRefused = false;                           // the page's PDF is one the program does not open
  std::shared_ptr<const LinedSpan> text;             // null for blank text
  QList<std::shared_ptr<const LinedSpan>> boxSpans;  // one per text box, null for a blank one
  InkStrokeList ink;                                 // highlights first
};

// On the UI thread, for a cover of the width. None when the page's PDF page cannot be had, unless
// allowMissingPdf.
QCoro::Task<std::optional<CoverParts>> gatherCover(CoverSource source, bool allowMissingPdf = false,
                                                   std::optional<QString> docId = std::nullopt,
                                                   int width = kFullWidth);
// On any thread where fonts can be used.
QImage paintCover(const CoverParts& parts);

QCoro::Task<std::optional<QImage>> renderSketchCover(QString paper, std::optional<QString> settings,
                                                     QStringList strokes, QString text,
                                                     bool allowMissingPdf = false,
                                                     std::optional<QString> docId = std::nullopt);
QCoro::Task<std::optional<QImage>> renderSketchCover(CoverSource source, bool allowMissingPdf = false,
                                                     std::optional<QString> docId = std::nullopt);

}  // namespace sketch_cover
