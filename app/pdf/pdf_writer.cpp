/*
 * Builds a PDF file in memory from pages of paths, images and wrapped text. Each canvas appends
 * drawing operators to its page's content and asks the shared writer for the names of opacity
 * states and images and for glyph codes; those calls also record what the file must later contain.
 * save() turns the records into numbered objects, with one resource dictionary for all pages. The
 * font has to be set before text is drawn, since codes already in a page belong to the font that
 * shaped them, while save() writes only the current one.
 */
#include "pdf/pdf_writer.h"

#include <QtCore/QtEndian>
#include <QtGui/QFont>
#include <QtGui/QImage>

namespace {

constexpr double kFontUnits = 1000;  // glyph widths are thousandths of the font size

// The zlib stream that FlateDecode reads (qCompress puts a length before it).
QByteArray deflated(const QByteArray& data) { return qCompress(data, 6).mid(4); }

// Pads to four digits, so glyph 0x1F becomes 001F: text in the embedded font is read two bytes per
// glyph, and a shorter code would shift all that follow.
QByteArray hex4(quint32 value) { return QByteArray::number(value, 16).rightJustified(4, '0').toUpper(); }

bool isJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8\xFF"); }
bool isPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1A\n"); }

// The colour components of a JPEG's frame: 1 grey, 3 colour, 4 CMYK; 0 when
// no frame header is found.
int jpegComponents(const QByteArray& bytes) {
  // Starts after the two-byte start marker. In a frame segment the component count follows the
  // marker (2 bytes), the length (2), the precision (1), the height (2) and the width (2), hence
  // offset 9.
  qsizetype at = 2;
  while (at + 9 < bytes.size()) {
    if (uchar(bytes[at]) != 0xFF) return 0;
    const uchar kind = uchar(bytes[at + 1]);
    // C4, C8 and CC lie in the same range but do not start a frame.
    const bool frame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
    if (frame) return uchar(bytes[at + 9]);
    // The stored length includes its own two bytes but not the marker: a segment at 2 with length
    // 67 is followed by one at 71.
    at += 2 + ((uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]));
  }
  return 0;
}

// A name made of the letters and digits of the text.
QByteArray plainName(const QString& text) {
  // A PDF name written as it stands cannot hold spaces or delimiters, so "Noto Sans" gives
  // NotoSans; a family name without ASCII letters or digits falls back to a fixed one.
  QByteArray name;
  for (const QChar c : text)
    if (c.isLetterOrNumber() && c.unicode() < 0x80) name += char(c.unicode());
  return name.isEmpty() ? QByteArray("Font") : name;
}

// Reading past the end gives 0, so a missing or short font table yields zeros instead of an access
// outside the buffer.
quint16 beU16(const QByteArray& table, int at) {
  return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : 0;
}
qint16 beI16(const QByteArray& table, int at) { return qint16(beU16(table, at)); }

}  // namespace

namespace pdf_writer {

QByteArray number(double value) {
  // Fixed notation, because PDF numbers have no exponent form. 12.50000 is trimmed to 12.5 and
  // 3.00000 to 3, and a tiny negative value that rounds to -0 is written as 0.
  QByteArray text = QByteArray::number(value, 'f', 5);
  if (text.contains('.')) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace pdf_writer

using pdf_writer::number;

struct PdfWriter::Image {
  QByteArray name;
  int width = 0;
  int height = 0;
  QByteArray filter;      // "DCTDecode" or "FlateDecode"
  QByteArray colorSpace;  // "DeviceRGB" or "DeviceGray"
  QByteArray data;
  QByteArray alpha;  // deflated soft mask; empty when opaque
};

// The paragraph font: an embedded TrueType or OpenType font addressed by
// glyph ids, or the standard Helvetica in the Windows Latin encoding.
struct PdfWriter::Font {
  QByteArray file;  // empty for Helvetica
  bool cff = false;
  QRawFont raw;
  double unitsPerEm = 1000;
  QByteArray name;
  std::map<quint32, double> widths;     // used glyphs' advances, thousandths
  std::map<quint32, QString> unicodes;  // used glyphs' text

  static std::unique_ptr<Font> embedded(const QByteArray& bytes) {
    auto font = std::make_unique<Font>();
    // At a pixel size of 1000 the advances, ascent and descent come out directly in thousandths of
    // the font size, so callers scale them by fontSize / 1000 alone.
    font->raw = QRawFont(bytes, kFontUnits, QFont::PreferNoHinting);
    if (!font->raw.isValid()) throw PdfWriteError("the font file could not be read");
    font->file = bytes;
    // The OTTO tag marks OpenType files with CFF outlines; save() needs a different font subtype
    // and file key for them than for TrueType outlines.
    font->cff = bytes.startsWith("OTTO");
    const QByteArray head = font->raw.fontTable("head");
    // Offset 18 of the head table holds the units per em. A zero, which a missing table gives too,
    // would make save() divide by zero.
    font->unitsPerEm = beU16(head, 18) > 0 ? beU16(head, 18) : 1000;
    font->name = plainName(font->raw.familyName() + font->raw.styleName());
    return font;
  }
  static std::unique_ptr<Font> helvetica() {
    auto font = std::make_unique<Font>();
    // Widths for line breaking only: the reader draws its own Helvetica.
    QFont sans(QStringLiteral("Helvetica"));
    sans.setStyleHint(QFont::SansSerif);
    sans.setPixelSize(int(kFontUnits));
    font->raw = QRawFont::fromFont(sans);
    font->name = "Helvetica";
    return font;
  }

  double advanceOf(quint32 glyph) const {
    // Design metrics keep the advance independent of hinting, so line breaks and the widths
    // written to the file do not depend on the pixel grid.
    const QList<QPointF> advances =
        raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
    return advances.isEmpty() ? 0 : advances.front().x();
  }
  quint32 glyphOf(const QString& codePoint) const {
    const QList<quint32> glyphs = raw.glyphIndexesForString(codePoint);
    return glyphs.isEmpty() ? 0 : glyphs.front();
  }
};

PdfWriter::PdfWriter() : font_(Font::helvetica()) {}
PdfWriter::~PdfWriter() = default;

// The new font is complete before it is assigned, so when the file cannot be read the exception
// leaves the earlier font in place.
void PdfWriter::setFont(const QByteArray& fontFile) { font_ = Font::embedded(fontFile); }

PdfCanvas& PdfWriter::addPage(double width, double height) {
  // The canvas is allocated on its own, so the returned reference stays valid when later pages
  // make the list grow.
  pages_.push_back(std::make_unique<PdfCanvas>(*this, width, height));
  return *pages_.back();
}

QByteArray PdfWriter::stateName(double opacity) {
  // Each distinct opacity gets one name: 0.5 becomes a0, a following 1 becomes a1, and 0.5 again
  // returns a0. Names are already in page content when save() runs, so they must not change.
  const auto found = states_.find(opacity);
  if (found != states_.end()) return found->second;
  const QByteArray name = "a" + QByteArray::number(stateOrder_.size());
  states_.emplace(opacity, name);
  stateOrder_.append(opacity);
  return name;
}

QByteArray PdfWriter::imageName(const QByteArray& encoded) {
  // The whole encoded file is the key, so drawing the same picture on many pages stores it once.
  const auto known = imageNames_.constFind(encoded);
  if (known != imageNames_.constEnd()) return *known;
  if (!isJpeg(encoded) && !isPng(encoded)) throw PdfWriteError("an image is neither PNG nor JPEG");
  // A JPEG is decoded as well, for its size and to reject a broken file before anything is
  // recorded.
  QImage decoded = QImage::fromData(encoded);
  if (decoded.isNull()) throw PdfWriteError("an image could not be decoded");
  auto image = std::make_shared<Image>();
  image->name = "Im" + QByteArray::number(images_.size());
  image->width = decoded.width();
  image->height = decoded.height();
  const int components = isJpeg(encoded) ? jpegComponents(encoded) : 0;
  // Other component counts, such as the 4 of CMYK, and PNG files go through the decoded pixels
  // instead and end up as RGB.
  if (components == 1 || components == 3) {
    // The reader decodes the JPEG itself.
    image->filter = "DCTDecode";
    image->colorSpace = components == 1 ? "DeviceGray" : "DeviceRGB";
    image->data = encoded;
  } else {
    image->filter = "FlateDecode";
    image->colorSpace = "DeviceRGB";
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    // Copies row by row because QImage pads its scan lines to a multiple of four bytes: a row 5
    // pixels wide has 15 bytes of colour and one of padding, which must not get into the stream.
    for (int y = 0; y < rgb.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    image->data = deflated(pixels);
    // The RGB pixels have no room for transparency, so it goes into a grey picture of the same
    // size, one byte per pixel, which save() attaches as a soft mask.
    if (decoded.hasAlphaChannel()) {
      const QImage alpha = decoded.convertToFormat(QImage::Format_Alpha8);
      QByteArray mask;
      mask.reserve(qsizetype(alpha.width()) * alpha.height());
      for (int y = 0; y < alpha.height(); ++y)
        mask.append(reinterpret_cast<const char*>(alpha.constScanLine(y)), alpha.width());
      image->alpha = deflated(mask);
    }
  }
  images_.push_back(image);
  imageNames_.insert(encoded, image->name);
  return image->name;
}

// Returns hex codes for the text and one width per code point, not per UTF-16 unit; wrap() depends
// on that when it cuts a word. With an embedded font it also records each glyph used, so even text
// that is only measured adds to the widths and the text map in the file.
PdfWriter::Shaped PdfWriter::shape(const QString& text) {
  Shaped shaped;
  Font& font = *font_;
  const bool embedded = !font.file.isEmpty();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const QString codePoint = text.mid(i, pair ? 2 : 1);
    if (pair) ++i;
    if (embedded) {
      const quint32 glyph = font.glyphOf(codePoint);
      const double width = font.advanceOf(glyph);
      font.widths[glyph] = width;
      // When two characters share a glyph, emplace keeps the first as the text that the glyph
      // stands for.
      font.unicodes.emplace(glyph, codePoint);
      shaped.code += hex4(glyph);
      shaped.widths.append(width);
    } else {
      // Windows Latin: Latin-1 outside the range it gives to other signs.
      const char32_t c = codePoint.toUcs4().value(0);
      // U+00E9 is written as E9, while U+20AC and anything else outside the accepted ranges
      // becomes a question mark, 3F.
      const bool encodable = c >= 0x20 && c <= 0xFF && (c < 0x7F || c > 0x9F);
      const char byte = encodable ? char(c) : '?';
      shaped.code += QByteArray(1, byte).toHex().toUpper();
      // Measures the character actually written, so a replaced one takes the width of the question
      // mark. The cast to uchar keeps bytes from 0xA0 up from turning negative.
      shaped.widths.append(font.advanceOf(font.glyphOf(QString(QChar(uchar(byte))))));
    }
  }
  return shaped;
}

double PdfWriter::ascent() const { return font_->raw.ascent(); }
double PdfWriter::descent() const { return font_->raw.descent(); }

namespace {

// Numbered objects written one after another, with the offsets the cross
// reference table lists.
class ObjectFile {
 public:
  // The four bytes above 0x7F in the comment line tell transfer tools that the file is binary.
  ObjectFile() { out_ = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n"; }

  // Hands out an id, counting from 1, before the body exists, so that objects can refer to one
  // another in any order. Each reserved id must be put before finish(), or its offset of -1 lands
  // in the table.
  int reserve() {
    offsets_.append(-1);
    return int(offsets_.size());
  }
  void put(int id, const QByteArray& body) {
    offsets_[id - 1] = out_.size();
    out_ += QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n";
  }
  void putStream(int id, QByteArray dict, const QByteArray& data) {
    put(id, "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
                "\nendstream");
  }
  QByteArray finish(int root) {
    const qsizetype xref = out_.size();
    // Object 0 heads the list of free objects, which is why both counts are one higher than the
    // number of offsets. Each entry must be exactly 20 bytes long, including the space before the
    // newline: the header takes 15 bytes, so the first object written is listed as 0000000015
    // 00000 n.
    out_ += "xref\n0 " + QByteArray::number(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype at : offsets_)
      out_ += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out_ += "trailer\n<< /Size " + QByteArray::number(offsets_.size() + 1) + " /Root " +
            QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out_;
  }

 private:
  QByteArray out_;
  QList<qsizetype> offsets_;
};

QByteArray ref(int id) { return QByteArray::number(id) + " 0 R"; }

QByteArray toUnicodeMap(const std::map<quint32, QString>& unicodes) {
  QByteArray map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = unicodes.begin();
  while (it != unicodes.end()) {
    QByteArray block;
    int count = 0;
    // One bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100,
    // 100 and 50.
    for (; it != unicodes.end() && count < 100; ++it, ++count) {
      QByteArray utf16;
      // The target is UTF-16, so a character beyond U+FFFF takes eight digits: U+1F600 becomes
      // D83DDE00.
      for (const QChar c : it->second) utf16 += hex4(c.unicode());
      block += "<" + hex4(it->first) + "> <" + utf16 + ">\n";
    }
    map += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

}  // namespace

QByteArray PdfWriter::save() const {
  ObjectFile file;
  // These three are reserved first because pages refer to the tree and the resources, yet their
  // bodies can be written only once the images, fonts and pages are known.
  const int catalog = file.reserve();
  const int pageTree = file.reserve();
  const int resources = file.reserve();

  QByteArray states;
  for (const double opacity : stateOrder_) {
    const int id = file.reserve();
    // ca applies to fills and CA to strokes, so one state covers both.
    file.put(id, "<< /Type /ExtGState /ca " + number(opacity) + " /CA " + number(opacity) + " >>");
    states += "/" + states_.at(opacity) + " " + ref(id) + " ";
  }

  QByteArray xobjects;
  for (const auto& image : images_) {
    const int id = file.reserve();
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(image->width) +
                      " /Height " + QByteArray::number(image->height) + " /ColorSpace /" + image->colorSpace +
                      " /BitsPerComponent 8 /Filter /" + image->filter;
    if (!image->alpha.isEmpty()) {
      // The mask lands in the file before its picture although its id is higher; that is fine,
      // since readers find objects through the offsets.
      const int mask = file.reserve();
      file.putStream(mask,
                     "/Type /XObject /Subtype /Image /Width " + QByteArray::number(image->width) +
                         " /Height " + QByteArray::number(image->height) +
                         " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                     image->alpha);
      dict += " /SMask " + ref(mask);
    }
    file.putStream(id, dict, image->data);
    xobjects += "/" + image->name + " " + ref(id) + " ";
  }

  const Font& font = *font_;
  const int fontId = file.reserve();
  if (font.file.isEmpty()) {
    file.put(fontId, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    const int cidFont = file.reserve();
    const int descriptor = file.reserve();
    const int fontFile = file.reserve();
    const int toUnicode = file.reserve();
    // Converts the head table's units to thousandths: with 2048 units per em a bounding box edge
    // at 1024 becomes 500.
    const double scale = kFontUnits / font.unitsPerEm;
    const QByteArray head = font.raw.fontTable("head");
    const QByteArray bbox = "[" + number(beI16(head, 36) * scale) + " " + number(beI16(head, 38) * scale) +
                            " " + number(beI16(head, 40) * scale) + " " + number(beI16(head, 42) * scale) +
                            "]";
    QByteArray widths;
    // Lists only the glyphs that shape() met, each with a one-element width array; the others
    // would fall back to the default width of 1000.
    for (const auto& [glyph, width] : font.widths)
      widths += QByteArray::number(glyph) + " [" + number(width) + "] ";
    // With Identity-H the codes in the page are the glyph ids themselves, so a reader needs the
    // ToUnicode map to copy or search the text.
    file.put(fontId, "<< /Type /Font /Subtype /Type0 /BaseFont /" + font.name +
                         " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) + "] /ToUnicode " +
                         ref(toUnicode) + " >>");
    file.put(cidFont, "<< /Type /Font /Subtype /" + QByteArray(font.cff ? "CIDFontType0" : "CIDFontType2") +
                          " /BaseFont /" + font.name +
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>" +
                          " /FontDescriptor " + ref(descriptor) + " /DW 1000 /W [" + widths + "]" +
                          (font.cff ? "" : " /CIDToGIDMap /Identity") + " >>");
    // QRawFont gives the descent as a positive distance, while the descriptor wants it below the
    // baseline, hence the minus sign.
    file.put(descriptor, "<< /Type /FontDescriptor /FontName /" + font.name + " /Flags 32 /FontBBox " + bbox +
                             " /ItalicAngle 0 /Ascent " + number(font.raw.ascent()) + " /Descent " +
                             number(-font.raw.descent()) + " /CapHeight " + number(font.raw.capHeight()) +
                             " /StemV 80 " + (font.cff ? "/FontFile3 " : "/FontFile2 ") + ref(fontFile) +
                             " >>");
    // Embeds the complete font file, not just the used glyphs. Length1 is its size before
    // compression.
    file.putStream(fontFile,
                   font.cff ? QByteArray("/Subtype /OpenType /Filter /FlateDecode")
                            : "/Length1 " + QByteArray::number(font.file.size()) + " /Filter /FlateDecode",
                   deflated(font.file));
    file.putStream(toUnicode, "/Filter /FlateDecode", deflated(toUnicodeMap(font.unicodes)));
  }

  // Has to follow the loops above, which collect the state and image names that pages use.
  file.put(resources, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /ExtGState << " + states + ">> /XObject << " +
                          xobjects + ">> /Font << /F0 " + ref(fontId) + " >> >>");

  QByteArray kids;
  for (const auto& page : pages_) {
    const int pageId = file.reserve();
    const int contentId = file.reserve();
    file.putStream(contentId, "/Filter /FlateDecode", deflated(page->content()));
    file.put(pageId, "<< /Type /Page /Parent " + ref(pageTree) + " /MediaBox [0 0 " + number(page->width()) +
                         " " + number(page->height()) + "] /Resources " + ref(resources) + " /Contents " +
                         ref(contentId) + " >>");
    kids += ref(pageId) + " ";
  }
  file.put(pageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                         QByteArray::number(qsizetype(pages_.size())) + " >>");
  file.put(catalog, "<< /Type /Catalog /Pages " + ref(pageTree) + " >>");
  return file.finish(catalog);
}

// ---- the canvas ----

void PdfCanvas::append(std::initializer_list<double> operands, const char* op) {
  // PDF puts operands before the operator, so {1, 0.5} with "m" gives "1 0.5 m ". The trailing
  // space separates it from whatever is appended next.
  for (const double value : operands) content_ += number(value) + ' ';
  content_ += op;
  content_ += ' ';
}

void PdfCanvas::gs(double a) { content_ += "/" + writer_.stateName(a) + " gs "; }
void PdfCanvas::strokeColor(double r, double g, double b) { append({r, g, b}, "RG"); }
void PdfCanvas::fillColor(double r, double g, double b) { append({r, g, b}, "rg"); }
void PdfCanvas::lineWidth(double t) { append({t}, "w"); }
void PdfCanvas::roundCaps() { content_ += "1 J "; }
void PdfCanvas::roundJoins() { content_ += "1 j "; }
// The dashes have no length, so they show as round dots only when roundCaps() is in force; gap is
// then the distance between their centres.
void PdfCanvas::dotDash(double gap) { content_ += "[0 " + number(gap) + "] 0 d "; }
// Path coordinates are written unchanged, so they count from the bottom-left corner with y
// upwards, unlike the rectangles given to image() and paragraph(), which are flipped there.
void PdfCanvas::moveTo(double x, double y) { append({x, y}, "m"); }
void PdfCanvas::lineTo(double x, double y) { append({x, y}, "l"); }
void PdfCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  append({x1, y1, x2, y2, x3, y3}, "c");
}
void PdfCanvas::rect(double x, double y, double w, double h) { append({x, y, w, h}, "re"); }
void PdfCanvas::stroke() { content_ += "S "; }
void PdfCanvas::fill() { content_ += "f "; }
void PdfCanvas::save() { content_ += "q "; }
void PdfCanvas::restore() { content_ += "Q "; }

void PdfCanvas::image(const QByteArray& encoded, const QRectF& r) {
  const QByteArray name = writer_.imageName(encoded);
  save();
  // An image fills the unit square, so the matrix stretches it to the rectangle and moves its
  // lower-left corner: on a page 800 high, a bottom edge at 150 from the top becomes y 650. The
  // saved state keeps the matrix from affecting later drawing.
  append({r.width(), 0, 0, r.height(), r.left(), height_ - r.bottom()}, "cm");
  content_ += "/" + name + " Do ";
  restore();
}

// Greedy lines: as many words as fit the width; a word too long for a line
// of its own is cut where it reaches the edge.
QStringList PdfCanvas::wrap(const QString& text, double maxWidth, double scale) {
  const double space = writer_.shape(QStringLiteral(" ")).widths.value(0) * scale;
  QStringList lines;
  for (const QString& source : text.split(u'\n')) {
    QString line;
    double used = 0;
    bool started = false;
    const auto flush = [&] {
      lines.append(line);
      line.clear();
      used = 0;
      started = false;
    };
    for (const QString& word : source.split(u' ')) {
      const QList<double> widths = writer_.shape(word).widths;
      double width = 0;
      for (const double w : widths) width += w * scale;
      double gap = started ? space : 0;
      // With 60 of 100 used, a gap of 5 and a word of 40 need 105, so the word starts a new line.
      // Empty words, which come from repeated spaces, never break a line.
      if (started && !word.isEmpty() && used + gap + width > maxWidth) {
        flush();
        gap = 0;
      }
      line += gap > 0 ? QStringLiteral(" ") : QString();
      used += gap;
      // Code points and their widths, cut into pieces that fit.
      qsizetype at = 0;
      int point = 0;
      for (qsizetype i = 0; i < word.size(); ++point) {
        const qsizetype size = word[i].isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
        const double w = widths.value(point) * scale;
        // Cuts before the character that would cross the edge: at 30 units each and a width of
        // 100, three fit. Requiring i > at leaves at least one character in each piece, so a width
        // narrower than a glyph still makes progress.
        if (used + w > maxWidth && i > at) {
          line += word.mid(at, i - at);
          flush();
          at = i;
        }
        used += w;
        i += size;
      }
      line += word.mid(at);
      started = true;
    }
    // Runs even for an empty source line, so blank lines keep their place.
    flush();
  }
  return lines;
}

void PdfCanvas::paragraph(const QString& text, const QRectF& r, double fontSize, double lineSpacing,
                          const QColor& color, bool clip) {
  const double scale = fontSize / kFontUnits;
  const double ascent = writer_.ascent() * scale;
  const double glyphHeight = (writer_.ascent() + writer_.descent()) * scale;
  const QStringList lines = wrap(text, r.width(), scale);
  save();
  if (clip) {
    rect(r.left(), height_ - r.bottom(), r.width(), r.height());
    // Makes the rectangle the clip area without painting it; the restore at the end lifts it
    // again.
    content_ += "W n ";
  }
  fillColor(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // With a glyph height of 12 and a spacing of 3, the third line of a box 40 high spans 30 to
    // 42: it is drawn cut off when clipping and left out otherwise. The small tolerance keeps
    // rounding from dropping a line that fits exactly.
    const double top = r.top() + double(i) * (glyphHeight + lineSpacing);
    // A clipped paragraph shows what reaches into its box; another one only
    // whole lines.
    if (clip ? top >= r.bottom() : top + glyphHeight > r.bottom() + 1e-6) break;
    const QByteArray code = writer_.shape(lines[i]).code;
    // An empty line draws nothing but still counts in i, so the next one keeps its distance.
    if (code.isEmpty()) continue;
    content_ += "BT /F0 " + number(fontSize) + " Tf ";
    // Places the baseline: on a page 800 high, a line top at 100 with an ascent of 9 gives y 691.
    append({1, 0, 0, 1, r.left(), height_ - (top + ascent)}, "Tm");
    content_ += "<" + code + "> Tj ET ";
  }
  restore();
}
