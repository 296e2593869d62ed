/*
 * Draws sketch pages into a PDF and carries the editable document along in the same file.
 * buildSketchPdf paints the pages one after another and saves on a worker thread. Each page is
 * built from the bottom up: paper and rules, background, back images, free text, text boxes,
 * strokes, front images. Path drawing counts y upwards from the page's lower edge and flips it
 * with H - y, while the rectangles for images and paragraphs are passed unflipped.
 * embedEditableDoc appends the document behind a marker, and extractEditableDoc looks for the last
 * such marker.
 */
#include "pdf/pdf_export.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QRectF>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/clock.h"
#include "ink/ink_paint.h"
#include "pdf/pdf_writer.h"
#include "sketch_model/sketch_prefs.h"

namespace {

constexpr QRgb kDefaultPaper = 0xFBFBF7;
constexpr QRgb kMarginLine = 0xE53935;
constexpr QRgb kDarkText = 0x212121;
constexpr QRgb kLightText = 0xEEEEEE;
// How far a cubic's control points lie from its ends for a quarter ellipse.
constexpr double kKappa = 0.551784;

// The newline puts the marker on its own line, and "%" makes that line a PDF comment. Changing
// these bytes would leave the documents in already exported files unfound.
const QByteArray& marker() {
  static const QByteArray bytes("\n%QEN-DOC-v1:");
  return bytes;
}

void setStroke(PdfCanvas& g, QRgb rgb) {
  const pdf_export::PdfColor c = pdf_export::_pdfColor(rgb);
  g.strokeColor(c.r, c.g, c.b);
}
void setFill(PdfCanvas& g, QRgb rgb) {
  const pdf_export::PdfColor c = pdf_export::_pdfColor(rgb);
  g.fillColor(c.r, c.g, c.b);
}

// Adds a closed path of four curves, starting and ending at the lowest point; the caller strokes
// or fills it. A radius of 10 puts the control points 5.51784 from the quarter's ends.
void ellipse(PdfCanvas& g, double cx, double cy, double rx, double ry) {
  const double kx = kKappa * rx;
  const double ky = kKappa * ry;
  g.moveTo(cx, cy - ry);
  g.curveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  g.curveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  g.curveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  g.curveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
}

void paintGrid(PdfCanvas& g, QSizeF size, const PageSettings& page, double s, double k, double marksAlpha) {
  const double W = size.width();
  const double H = size.height();
  // The lower bound keeps the loops below finite: with a gap of 0 they would never reach the
  // page's edge.
  const double gap = std::max(3.0, sketch_model::paperGridGap(page, s));
  double y = sketch_model::paperRowStart(page, s, gap);
  if (page.graphStyle == u"lines") {
    // The grid is thinner when ruled lines are drawn over it, so that those stand out.
    const double t = (page.lines ? 0.35 : 0.6) * k;
    for (; y < H; y += gap) {
      g.lineWidth(t);
      g.moveTo(0, H - y);
      g.lineTo(W, H - y);
      g.stroke();
    }
    for (double x = gap; x < W; x += gap) {
      g.lineWidth(t);
      g.moveTo(x, H);
      g.lineTo(x, 0);
      g.stroke();
    }
    return;
  }
  // Crosses and dots use their own opacity; restoring afterwards gives the ruled lines that follow
  // the caller's opacity back.
  g.save();
  g.gs(marksAlpha);
  if (page.graphStyle == u"cross") {
    g.lineWidth(0.6 * k);
    // The arm reaches this far to each side: a gap of 20 gives 3.4, a cross 6.8 wide.
    const double arm = 0.17 * gap;
    for (; y < H - 0.5; y += gap) {
      for (double x = gap; x < W - 0.5; x += gap) {
        g.moveTo(x - arm, H - y);
        g.lineTo(x + arm, H - y);
        g.moveTo(x, H - y - arm);
        g.lineTo(x, H - y + arm);
      }
      g.stroke();
    }
  } else {
    // Zero-length dashes with round caps: a dot every gap along each row.
    g.roundCaps();
    // With round caps the line width is the dot's diameter: 1.8 at a scale of 0.75 and normal
    // weight.
    g.lineWidth(std::clamp(2.4 * s * k, 0.9, 4.0));
    g.dotDash(gap);
    for (; y < H - 0.5; y += gap) {
      g.moveTo(gap, H - y);
      g.lineTo(W - 0.5, H - y);
      g.stroke();
    }
  }
  g.restore();
}

// Draws a shape from its first two points. a and b are already in page coordinates, while the last
// branch builds its outline from the stored points and so has to place each one. The closing
// stroke() paints whatever path the branch left.
void paintShape(PdfCanvas& g, const InkStroke& stroke, QPointF a, QPointF b, double d, const auto& place) {
  const QString& kind = *stroke.shape;
  if (kind == u"rect") {
    // Minimum and absolute difference give the same rectangle whichever corner the shape was drawn
    // from.
    g.rect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
  } else if (kind == u"oval") {
    ellipse(g, (a.x() + b.x()) / 2, (a.y() + b.y()) / 2, std::abs(b.x() - a.x()) / 2,
            std::abs(b.y() - a.y()) / 2);
  } else if (kind == u"arrow") {
    g.moveTo(a.x(), a.y());
    g.lineTo(b.x(), b.y());
    g.stroke();
    // The head is two open lines, each turned 0.5 radians from the shaft. Their length is four
    // stroke widths but at least 9: a width of 2 gives 9, a width of 3 gives 12.
    const double head = std::max(4 * d, 9.0);
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    for (const double turn : {-0.5, 0.5}) {
      g.moveTo(b.x(), b.y());
      g.lineTo(b.x() - head * std::cos(angle + turn), b.y() - head * std::sin(angle + turn));
    }
  } else if (kind == u"line") {
    g.moveTo(a.x(), a.y());
    g.lineTo(b.x(), b.y());
  } else {
    const QList<QPointF> outline = ink::shapeOutline(kind, stroke.pts[0], stroke.pts[1]);
    for (qsizetype i = 0; i < outline.size(); ++i) {
      const QPointF p = place(outline[i]);
      if (i == 0)
        g.moveTo(p.x(), p.y());
      else
        g.lineTo(p.x(), p.y());
    }
  }
  g.stroke();
}

// The image stretched over the rectangle it holds on the page, when the
// page's map has its bytes.
void placed(PdfCanvas& g, const PageImage& image, const QHash<QString, QByteArray>& bytes, double W) {
  const auto found = bytes.constFind(image.id);
  if (found == bytes.constEnd()) return;
  // All four values are fractions of the page's width, the vertical ones too, so y and height are
  // also multiplied by W.
  g.image(*found, QRectF(image.x * W, image.y * W, image.w * W, image.h * W));
}

void paintPage(PdfWriter& writer, const SketchPdfInput& input, qsizetype i) {
  const PageSettings& page = input.pages[i];
  // The page is scaled to 0.75 of its base units: 800 units become a width of 600, and s is 0.75.
  // Lengths in page units, such as margins and line gaps, are multiplied by s.
  const double B = page.baseUnits();
  const double W = B * 0.75;
  const double H = W * page.aspect();
  const double s = W / B;
  PdfCanvas& g = writer.addPage(W, H);
  const std::optional<QByteArray>& background = input.backgrounds[i];
  const QHash<QString, QByteArray>& images = input.images[i];
  const QColor text(pdf_export::_dark(page) ? kLightText : kDarkText);

  // The page's media box clips all of it to the page.
  pdf_export::_paintPaper(g, QSizeF(W, H), page, background.has_value(), s);
  if (background) g.image(*background, QRectF(0, 0, W, H));
  for (const PageImage& image : page.images)
    if (!image.front) placed(g, image, images, W);
  const QString& free = input.texts[i];
  if (!free.trimmed().isEmpty()) {
    const double M = page.marginWidth() * s;
    // With a margin line the text starts 6 to its right; the width below is reduced to match, so
    // the right margin stays M.
    const double left = page.vline ? sketch_model::pageVlineX(page, W) + 6 : M;
    g.paragraph(pdf_export::_stripMarkdown(free), QRectF(left, M, W - M - left, H - 2 * M), 11, 3, text,
                false);
  }
  for (const PageTextBox& box : page.texts) {
    if (box.md.trimmed().isEmpty()) continue;
    // Type follows the page's line gap: a gap of 32 at scale 0.75 is 24, giving size 14.88 and
    // spacing 6. The bounds keep tiny gaps from producing unreadable text.
    const double size = std::max(4.0, page.lineGap * s * 0.62);
    const double spacing = std::max(0.0, page.lineGap * s * 0.25);
    g.paragraph(pdf_export::_stripMarkdown(box.md), QRectF(box.x * W, box.y * W, box.w * W, box.h * W), size,
                spacing, text, true);
  }
  pdf_export::_paintStrokes(g, QSizeF(W, H), input.strokes[i]);
  for (const PageImage& image : page.images)
    if (image.front) placed(g, image, images, W);
}

}  // namespace

namespace pdf_export {

PdfColor _pdfColor(QRgb rgb, double opacity) {
  return {qRed(rgb) / 255.0, qGreen(rgb) / 255.0, qBlue(rgb) / 255.0, opacity};
}

bool _dark(const PageSettings& page) {
  // A page without a colour of its own counts as light and gets dark text.
  return page.bg && sketch_model::luminance(ink::colorOf(*page.bg)) < 0.3;
}

// Removes the marks but keeps the text they enclose: "## {{b=1|Hi}} *you*" becomes "Hi you".
// Headings are matched line by line, as "^" is meant for each line's start; single underscores
// stay.
QString _stripMarkdown(const QString& text) {
  static const QRegularExpression heading(QStringLiteral("^#{1,3}\\s+"));
  static const QRegularExpression styleRun(QStringLiteral("\\{\\{[a-zA-Z0-9=,]+\\|"));
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    const QRegularExpressionMatch match = heading.match(line);
    if (match.hasMatch()) line.remove(match.capturedStart(), match.capturedLength());
    line.remove(styleRun);
    line.remove(QStringLiteral("}}"));
    line.remove(QStringLiteral("**"));
    line.remove(QStringLiteral("__"));
    line.remove(u'*');
  }
  return lines.join(u'\n');
}

void _paintPaper(PdfCanvas& g, QSizeF size, const PageSettings& page, bool hasBackground, double s) {
  const double W = size.width();
  const double H = size.height();
  const QColor paper = page.bg ? ink::colorOf(*page.bg) : QColor(kDefaultPaper);
  // The paper is filled even under a background, so its colour shows wherever the background
  // leaves the page uncovered. The rules and the margin line are then left out.
  setFill(g, paper.rgb());
  g.rect(0, 0, W, H);
  g.fill();
  if (hasBackground) return;
  const sketch_model::RuleInk rule = sketch_model::pageRuleInk(page, paper);
  const sketch_model::RuleInk marks = sketch_model::pageRuleInk(page, paper, true);
  const double k = page.rule == u"bold" ? 1.3 : 1;
  g.save();
  g.gs(rule.alpha);
  setStroke(g, rule.color.rgb());
  if (page.graph) paintGrid(g, size, page, s, k, marks.alpha);
  if (page.lines) {
    const double gap = std::max(4.0, page.lineGap * s);
    // Over a grid the lines start from the grid's own row start, so that both patterns line up.
    // Otherwise the first lies one gap below the margin: a scaled margin of 30 and a gap of 24 put
    // it 54 from the top.
    double y = page.graph ? sketch_model::paperRowStart(page, s, gap) : page.marginWidth() * s + gap;
    for (; y < H; y += gap) {
      g.lineWidth((page.graph ? 0.9 : 0.6) * k);
      g.moveTo(0, H - y);
      g.lineTo(W, H - y);
      g.stroke();
    }
  }
  if (page.vline) {
    const double x = sketch_model::pageVlineDrawX(page, W, SketchPrefs::currentLeftHanded);
    g.gs(0.4);
    setStroke(g, kMarginLine);
    g.lineWidth(0.9);
    g.moveTo(x, 0);
    g.lineTo(x, H);
    g.stroke();
  }
  g.restore();
}

void _paintStrokes(PdfCanvas& g, QSizeF size, const InkStrokeList& strokes) {
  const double W = size.width();
  const double H = size.height();
  // Points are stored as fractions of the page's width, with y downwards. On a page of 600 by 800,
  // (0.5, 0.25) lands at (300, 650).
  const auto place = [W, H](QPointF p) { return QPointF(p.x() * W, H - p.y() * W); };
  for (const InkStrokePtr& stroke : ink::highlightsFirst(strokes)) {
    const QList<QPointF>& pts = stroke->pts;
    if (pts.isEmpty()) continue;
    const QRgb color = stroke->color.rgb();
    const double d = stroke->width * W;
    // Nothing is saved or restored between strokes, so each one has to set opacity, colour, width,
    // caps and joins itself.
    g.gs(stroke->opacity);
    setStroke(g, color);
    g.lineWidth(d);
    g.roundCaps();
    g.roundJoins();
    const QPointF first = place(pts[0]);
    if (stroke->shape && pts.size() >= 2) {
      paintShape(g, *stroke, first, place(pts[1]), d, place);
    } else if (pts.size() == 1) {
      // A single point has no length to stroke, so it becomes a filled disc as wide as the stroke.
      setFill(g, color);
      ellipse(g, first.x(), first.y(), d / 2, d / 2);
      g.fill();
    } else if (stroke->pressures && stroke->pressures->size() == pts.size()) {
      // A path has one width, so each segment is stroked by itself with the pressure of its end
      // point: 0.5 on a width of 4 draws 2. Pressures that don't match the points in number are
      // ignored, and the stroke gets an even width.
      for (qsizetype i = 1; i < pts.size(); ++i) {
        const QPointF from = place(pts[i - 1]);
        const QPointF to = place(pts[i]);
        g.lineWidth((*stroke->pressures)[i] * d);
        g.moveTo(from.x(), from.y());
        g.lineTo(to.x(), to.y());
        g.stroke();
      }
    } else {
      g.moveTo(first.x(), first.y());
      for (qsizetype i = 1; i < pts.size(); ++i) {
        const QPointF p = place(pts[i]);
        g.lineTo(p.x(), p.y());
      }
      g.stroke();
    }
  }
}

QCoro::Task<QByteArray> buildSketchPdf(SketchPdfInput input, PagePainted onPage) {
  const qsizetype count = input.pages.size();
  // The lists are read by the same page index, so a shorter one would be read past its end. The
  // exception reaches whoever awaits the task.
  if (input.strokes.size() != count || input.texts.size() != count || input.backgrounds.size() != count ||
      input.images.size() != count)
    throw std::invalid_argument("the page lists differ in length");
  auto writer = std::make_shared<PdfWriter>();
  if (input.font) writer->setFont(*input.font);
  for (qsizetype i = 0; i < count; ++i) {
    paintPage(*writer, input, i);
    if (!onPage) continue;
    // A false return cancels the export, and the caller gets an empty array. The zero delay then
    // lets the event loop run between pages; without a callback, all pages are painted in one go.
    if (!onPage(i + 1, count)) co_return QByteArray();
    co_await Clock::delay(0);
  }
  // Capturing the shared pointer keeps the writer alive for the worker even if this coroutine goes
  // away first.
  QFuture<QByteArray> saving = QtConcurrent::run([writer] { return writer->save(); });
  QByteArray bytes = co_await saving;
  co_return bytes;
}

QByteArray embedEditableDoc(const QByteArray& pdf, const QByteArray& doc) {
  // Base64 here has no line breaks and no "%", so the payload can't contain the marker and ends at
  // the first newline.
  return pdf + marker() + doc.toBase64() + '\n';
}

std::optional<QByteArray> extractEditableDoc(const QByteArray& file) {
  // Searching from the end picks the newest document when a file has had several appended.
  const qsizetype at = file.lastIndexOf(marker());
  if (at < 0) return std::nullopt;
  const qsizetype start = at + marker().size();
  const qsizetype end = file.indexOf('\n', start);
  // Without a closing newline the payload runs to the end of the file.
  QByteArray payload = file.mid(start, end < 0 ? -1 : end - start);
  if (payload.endsWith('\r')) payload.chop(1);  // a line end rewritten as CRLF on the way
  if (std::any_of(payload.begin(), payload.end(), [](char c) { return uchar(c) > 0x7F; }))
    return std::nullopt;
  // Strict decoding turns a damaged payload into no document, where lenient decoding would skip
  // the bad characters and return altered bytes.
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace pdf_export
