#pragma once
// A small PDF writer: pages of a size in points with zero margins, whose
// content is written as content-stream operators in page coordinates (points,
// origin bottom-left), images from PNG or JPEG bytes stretched to a rectangle,
// paragraphs wrapped to a width in one font (an embedded TrueType or
// OpenType font given as file bytes, else the standard Helvetica), and named
// graphics states shared by the whole document.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QRawFont>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class PdfWriter;

// A value that a PDF writer refuses: an image that does not decode, a font
// file it cannot read.
class PdfWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace pdf_writer {
// Fixed-point with five decimals, without trailing zeros or point: 1, 0.75.
QByteArray number(double value);
}  // namespace pdf_writer

// The content of one page. The operators append to its content stream.
class PdfCanvas {
 public:
  PdfCanvas(PdfWriter& writer, double width, double height)
      : writer_(writer), width_(width), height_(height) {}

  double width() const { return width_; }
  double height() const { return height_; }
  const QByteArray& content() const { return content_; }

  // Fill and stroke opacity a, through the document's graphics state for it.
  void gs(double a);
  // Components from 0 to 1.
  void strokeColor(double r, double g, double b);                                  // RG
  void fillColor(double r, double g, double b);                                    // rg
  void lineWidth(double t);                                                        // w
  void roundCaps();                                                                // 1 J
  void roundJoins();                                                               // 1 j
  void dotDash(double gap);                                                        // [0 gap] 0 d
  void moveTo(double x, double y);                                                 // m
  void lineTo(double x, double y);                                                 // l
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);  // c
  void rect(double x, double y, double w, double h);                               // re
  void stroke();                                                                   // S
  void fill();                                                                     // f
  void save();                                                                     // q
  void restore();                                                                  // Q

  // The image stretched over the rectangle, measured from the page's top-left
  // corner. Throws PdfWriteError when the bytes are not a PNG or JPEG image.
  void image(const QByteArray& encoded, const QRectF& fromTopLeft);
  // Text wrapped to the rectangle's width, lines laid from its top, at the
  // size in points with extra spacing between lines; the lines that do not fit
  // in its height are dropped, and with clip the glyphs are cut at its edges.
  void paragraph(const QString& text, const QRectF& fromTopLeft, double fontSize, double lineSpacing,
                 const QColor& color, bool clip);

 private:
  void append(std::initializer_list<double> operands, const char* op);
  QStringList wrap(const QString& text, double maxWidth, double scale);

  PdfWriter& writer_;
  double width_;
  double height_;
  QByteArray content_;
};

class PdfWriter {
 public:
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The font for every paragraph, from its file bytes; throws PdfWriteError
  // when they are not a font.
  void setFont(const QByteArray& fontFile);
  // A new page of width × height points; it stays valid until save.
  PdfCanvas& addPage(double width, double height);
  // The whole file. May run on any thread, once the pages are written.
  QByteArray save() const;

  // For the canvases: the name of the graphics state of an opacity, an image
  // XObject and the font's encoding of a text with the widths of its glyphs.
  QByteArray stateName(double opacity);
  QByteArray imageName(const QByteArray& encoded);
  struct Shaped {
    QByteArray code;       // the string operand of Tj
    QList<double> widths;  // per character, in thousandths of the size
  };
  Shaped shape(const QString& text);
  // Ascent and descent in thousandths of the size.
  double ascent() const;
  double descent() const;

 private:
  struct Image;
  struct Font;

  std::vector<std::unique_ptr<PdfCanvas>> pages_;
  std::map<double, QByteArray> states_;  // opacity to name, in order of first use by name
  QList<double> stateOrder_;
  QHash<QByteArray, QByteArray> imageNames_;  // encoded bytes to name
  std::vector<std::shared_ptr<Image>> images_;
  std::unique_ptr<Font> font_;
};
