#pragma once
// Every contact with the PDF engine: opening PDF bytes as documents, page
// sizes, rendering a page or a pixel region of one to an in-memory BMP, PNG
// for the places that need it, and the page-image checks of the export.
// Pages are numbered from 1 here.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <memory>
#include <optional>

class QBuffer;
class QPdfDocument;

// One open engine document; closing it (or dropping the last handle) closes the engine document.
class PdfJsDoc {
 public:
  PdfJsDoc(std::unique_ptr<QBuffer> bytes, std::unique_ptr<QPdfDocument> doc);
  ~PdfJsDoc();
  PdfJsDoc(const PdfJsDoc&) = delete;
  PdfJsDoc& operator=(const PdfJsDoc&) = delete;

  int pageCount() const;
  // Width and height in PDF points; empty for a page outside the document.
  QSizeF pageSize(int page) const;
  // Whether the engine knows the page's size: this engine reads every size when it opens.
  bool pageLoaded(int page) const;
  QPdfDocument* engine() const { return doc_.get(); }
  void close();

 private:
  std::unique_ptr<QBuffer> bytes_;
  std::unique_ptr<QPdfDocument> doc_;
};
using PdfJsDocPtr = std::shared_ptr<PdfJsDoc>;

// A pixel rectangle of a page rendered at a full size.
struct PdfPixelRegion {
  int fullWidth = 0;
  int fullHeight = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // "120x170:4,6,30x20"
  QString key() const;
  bool operator==(const PdfPixelRegion&) const = default;
};

namespace pdf_js_io {

// Opens a copy of the bytes; bytes the engine cannot open throw with its error.
QCoro::Task<PdfJsDocPtr> openPdf(QByteArray bytes);
// The PDF stored in the local media store; none when the store has no such media.
QCoro::Task<PdfJsDocPtr> _openStoredPdf(QString mediaId);
// Height over width.
QCoro::Task<double> pdfPageAspect(PdfJsDocPtr doc, int page);
// The fallback while the page's size is not loaded yet, else height over width.
double _pageAspect(const PdfJsDoc& doc, int page, std::optional<double> fallback = std::nullopt);

// The whole page `width` pixels wide (height from the page's aspect, `aspect` as its fallback).
QCoro::Task<QByteArray> _renderPdfPageBmp(PdfJsDocPtr doc, int page, std::optional<double> aspect, int width);
QCoro::Task<QByteArray> _renderPdfPageRegionBmp(PdfJsDocPtr doc, int page, PdfPixelRegion region);
// A BMP file of 32-bit top-down pixels in blue, green, red, alpha order; large copies yield to the UI.
QCoro::Task<QByteArray> _bmpFromBgra(QByteArray pixels, int width, int height);
QCoro::Task<QByteArray> renderPdfPagePng(PdfJsDocPtr doc, int page, int width);

bool _isBmp(const QByteArray& bytes);
bool _isPngOrJpeg(const QByteArray& bytes);
// BMP bytes as PNG (none when the encoder gives nothing); other bytes unchanged.
QCoro::Task<std::optional<QByteArray>> _asPng(std::optional<QByteArray> bytes);
// This platform cannot crop: a crop with an inset above 0 gives none; PNG and JPEG pass unchanged.
QCoro::Task<std::optional<QByteArray>> cropImageBytes(QByteArray bytes, QList<double> crop);

inline constexpr int kBmpHeaderSize = 54;
inline constexpr qsizetype kBmpChunk = 1 << 20;

}  // namespace pdf_js_io
