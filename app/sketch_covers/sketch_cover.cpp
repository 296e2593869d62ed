/*
 * Draws the cover of a sketch page in two stages. gatherCover does all the waiting: it loads
 * images, chip labels, the PDF page and fonts, builds the text spans and parses the ink into a
 * CoverParts. paintCover then paints those parts without waiting, in page units that are kUnits
 * across and scaled once to the pixel width. An image that cannot be loaded is left out, but a
 * missing PDF page ends the gathering with none unless the caller allows it. renderSketchCover
 * runs both stages in turn.
 */
#include "sketch_covers/sketch_cover.h"

#include <QtCore/QBuffer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "audio/sketch_recordings.h"
#include "base/doc_kinds.h"
#include "ink/ink.h"
#include "ink/ink_paint.h"
#include "pdf/pdf_js_io.h"
#include "platform/media_store_io.h"
#include "repo/doc_preview.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "sketch_model/paper_painter.h"
#include "sketch_model/sketch_text.h"
#include "tasks/task_media.h"
#include "ui/icons.h"

CoverSource CoverSource::of(const DocPreview& preview) {
  return CoverSource{preview.sketchPaper, preview.sketchSettings, preview.strokes, preview.sketchText};
}

namespace sketch_cover {
namespace {

constexpr char16_t kMic = icons::mic;
constexpr char16_t kPdf = icons::pdf;
constexpr char16_t kFile = icons::file;
constexpr char16_t kAttach = icons::attach;

// The first byte is the alpha: the chip fill's 0xEB is 235 of 255, so a little of the page shows
// through, while both inks are opaque.
constexpr QRgb kChipInk = 0xFF1A1505;
constexpr QRgb kChipFill = 0xEBDAA227;
constexpr QRgb kRefusedInk = 0xFF8A8F98;

// The linked page from the PDF render cache, in its largest page bucket.
QCoro::Task<std::optional<QByteArray>> cachedPdfPage(QString pdfId, int page, double aspect) {
  // A page that is already rendered comes with the handle; otherwise its future delivers the
  // bytes. The handle is released after they have been taken out.
  PdfRenderHandle handle = PdfCache::request(pdfId, page, 1600, aspect);
  std::optional<QByteArray> bytes = handle.bytes;
  if (!bytes) bytes = co_await handle.future();
  handle.release();
  co_return bytes;
}

// Returned by reference so that setPdfPageSource can replace the one source that gatherCover
// calls.
PdfPageSource& pdfSource() {
  static PdfPageSource source = cachedPdfPage;
  return source;
}

// In page units. A page taller than kMaxVisible shows only its top part on the cover.
double visibleHeight(const PageSettings& settings) {
  return std::min(kUnits * settings.aspect(), kMaxVisible);
}

QCoro::Task<std::optional<QImage>> coverImage(PageImage image, std::optional<QString> docId, int coverWidth) {
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await MediaStore::get(image.id);
    // The media store is asked first; a fetch is tried only when a document is known and the media
    // can be fetched, and the store is then read again. A failure on the way counts as no image.
    if (!bytes && docId && Repo::canFetchMedia(image.id)) {
      QCoro::Task<bool> fetch = Repo::fetchMedia(image.id, docId);
      const bool fetched = co_await std::move(fetch);
      if (fetched) bytes = co_await MediaStore::get(image.id);
    }
  } catch (...) {
    co_return std::nullopt;
  }
  if (!bytes) co_return std::nullopt;
  // The decoded width covers the whole image, though only the part between the left and right
  // crops is shown, so it grows as the crop gets tighter. With w 0.5, a cover 800 wide and crops
  // of 0.25 on both sides, half is visible and 800 pixels are asked for. The floor of 0.1 also
  // keeps the division away from zero when the crops meet or overlap.
  const double visible = std::max(1 - image.crop[0] - image.crop[2], 0.1);
  const int width = std::clamp(int(std::ceil(image.w * coverWidth / visible)), 32, 2048);
  co_return decodeAtMost(*bytes, width);
}

void paintImages(QPainter& p, const PageSettings& settings, const QHash<QString, QImage>& decoded,
                 bool front) {
  // Called twice for a cover: images with front unset go beneath text and ink, the others above
  // them. Images without decoded pixels are passed over.
  for (const PageImage& image : settings.images) {
    if (image.front != front) continue;
    auto it = decoded.find(image.id);
    if (it == decoded.end()) continue;
    const QImage& pixels = *it;
    const auto [l, t, r, b] = image.crop;
    // Crops are fractions cut from each side, applied to the decoded size, which may be smaller
    // than the original. At 1000 pixels wide, a left crop of 0.1 and a right crop of 0.2 leave 100
    // to 800. Crops that leave nothing give an empty rectangle, and the image is skipped.
    const QRectF source(QPointF(l * pixels.width(), t * pixels.height()),
                        QPointF(pixels.width() * (1 - r), pixels.height() * (1 - b)));
    if (source.isEmpty()) continue;
    const QRectF target(QPointF(image.x * kUnits, image.y * kUnits),
                        QPointF((image.x + image.w) * kUnits, (image.y + image.h) * kUnits));
    p.drawImage(target, pixels, source);
  }
}

// The font at a size of pixels on the device with its fraction: a font's pixel size is whole, its point
// size is not.
QFont atPixels(QFont font, double pixels, const QPaintDevice* device) {
  // A point is 1/72 inch, so at 96 dpi 17.92 pixels become 13.44 points. The dpi has to be that of
  // the device painted on, or the text would not match the layout around it.
  font.setPointSizeF(pixels * 72.0 / device->logicalDpiY());
  return font;
}

// The covers' words: Inter, demi-bold, at a size of pixels on the device.
QFont coverWords(double pixels, const QPaintDevice* device) {
  QFont words = atPixels(QFont(QStringLiteral("Inter")), pixels, device);
  words.setWeight(QFont::DemiBold);
  return words;
}

// Where the PDF page would be: a grey PDF glyph and the words of a PDF that could not be opened, in
// the middle of the part of the page the cover shows.
void paintRefusedPdf(QPainter& p, double visible) {
  QPaintDevice* device = p.device();
  const QFont iconFont = atPixels(chipIconFont(), 96, device);
  const QFont words = coverWords(30, device);
  const double iconHeight = QFontMetricsF(iconFont, device).height();
  const double wordsHeight = QFontMetricsF(words, device).height();
  // Glyph, a gap of 12 and words are centred as one block: with 1000 visible, a glyph height of
  // 100 and a words height of 38, the top is 425.
  const double top = (visible - iconHeight - 12 - wordsHeight) / 2;
  p.setPen(QColor::fromRgba(kRefusedInk));
  p.setFont(iconFont);
  p.drawText(QRectF(0, top, kUnits, iconHeight), Qt::AlignCenter, QString(QChar(kPdf)));
  p.setFont(words);
  p.drawText(QRectF(24, top + iconHeight + 12, kUnits - 48, wordsHeight), Qt::AlignCenter,
             pdf_js_io::couldNotOpen(std::nullopt));
}

// Each pin in the settings becomes one chip at its own position, sized to its text. The labels
// come from coverChips by pin id; a pin without an entry there is still drawn, as a plain
// attachment.
void paintChips(QPainter& p, const PageSettings& settings, const QHash<QString, CoverChip>& chips) {
  QPaintDevice* device = p.device();
  const QFont iconFont = atPixels(chipIconFont(), 20.48, device);
  const QFont title = coverWords(17.92, device);
  QFont trailingFont = title;
  trailingFont.setWeight(QFont::Bold);
  const QFontMetricsF iconMetrics(iconFont, device), titleMetrics(title, device),
      trailingMetrics(trailingFont, device);
  for (const PageAudio& pin : settings.audio) {
    const CoverChip chip =
        chips.value(pin.id, CoverChip{QChar(kAttach), QStringLiteral("Attachment"), std::nullopt});
    const QString icon(chip.icon);
    // The width is measured on the shortened title, so the box fits what is really drawn.
    const QString shown = titleMetrics.elidedText(chip.title, Qt::ElideRight, 345.6);
    const double iconW = iconMetrics.horizontalAdvance(icon);
    const double titleW = titleMetrics.horizontalAdvance(shown);
    const double trailingW = chip.trailing ? trailingMetrics.horizontalAdvance(*chip.trailing) : 0;
    // 27.31 is the side padding of 13.65 twice, 6.83 the gap between icon and title, and 8.53 the
    // gap before the trailing text. An icon of 20 and a title of 100 give about 154.13; a trailing
    // text of 40 raises that to about 202.67. The x positions below use the same numbers, so
    // change them together.
    double width = iconW + 27.30666666666667 + 6.826666666666667 + titleW;
    if (chip.trailing) width += trailingW + 8.533333333333333;
    const double height = std::max(iconMetrics.height(), titleMetrics.height()) + 17.066666666666666;
    const QRectF box(pin.x * kUnits, pin.y * kUnits, width, height);
    QPainterPath shape;
    shape.addRoundedRect(box, 18.773333, 18.773333);
    p.fillPath(shape, QColor::fromRgba(kChipFill));
    p.setPen(QColor::fromRgba(kChipInk));
    const double iconX = box.left() + 13.653333333333334;
    p.setFont(iconFont);
    p.drawText(QRectF(iconX, box.top(), iconW, height), Qt::AlignLeft | Qt::AlignVCenter, icon);
    const double titleX = iconX + iconW + 6.826666666666667;
    p.setFont(title);
    // Text is clipped to its rectangle, so one unit beyond the measured width leaves room for
    // rounding.
    p.drawText(QRectF(titleX, box.top(), titleW + 1, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (chip.trailing) {
      p.setFont(trailingFont);
      p.drawText(QRectF(titleX + titleW + 8.533333333333333, box.top(), trailingW + 1, height),
                 Qt::AlignLeft | Qt::AlignVCenter, *chip.trailing);
    }
  }
}

}  // namespace

QFont chipIconFont() { return QFont(icons::family()); }

QChar micIcon() { return QChar(kMic); }

QChar fileIcon(bool pdf) { return QChar(pdf ? kPdf : kFile); }

QChar iconOfKind(QStringView kind) { return QChar(icons::ofKind(kind)); }

// An empty source puts the render cache back.
void setPdfPageSource(PdfPageSource source) {
  pdfSource() = source ? std::move(source) : PdfPageSource(cachedPdfPage);
}

// The height follows the visible part, not the whole page, and is at least one pixel. A square
// page that kMaxVisible does not cut gives 400 by 400 at width 400.
QSize coverSize(const PageSettings& settings, int width) {
  return QSize(width, std::max(1, int(std::round(visibleHeight(settings) * width / kUnits))));
}

// The pixel width at which the cover fills the box in both directions: the larger of the box's
// width and the width its height calls for. For a cover as high as it is wide, a box of 300 by 400
// needs 400, or 600 at a ratio of 1.5, capped at kFullWidth. An empty or unbounded box gives 0.
int widthToCover(const PageSettings& settings, QSizeF box, double devicePixelRatio) {
  if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.isEmpty()) return 0;
  const double across = std::max(box.width(), box.height() * kUnits / visibleHeight(settings));
  return std::clamp(int(std::ceil(across * devicePixelRatio)), 1, kFullWidth);
}

// Scales down during decoding and never up: 4000 by 3000 at width 1000 gives 1000 by 750. With a
// width of 0 or less, or when the reader cannot tell the size beforehand, the image is read at its
// natural size. Bytes that do not decode give none.
std::optional<QImage> decodeAtMost(const QByteArray& bytes, int width) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize natural = reader.size();
  if (width > 0 && natural.isValid() && natural.width() > width)
    reader.setScaledSize(
        QSize(width, std::max(1, int(std::round(double(natural.height()) * width / natural.width())))));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

// Hours appear only when there are any: 3725400 ms is 3725 seconds and reads 1:02:05, while 59600
// ms rounds up to 1:00. A negative length reads 0:00.
QString clockText(qint64 ms) {
  // To the nearest second, as sketch_audio::formatClock reads a length.
  const qint64 seconds = std::max<qint64>(0, std::llround(double(ms) / 1000));
  const qint64 hours = seconds / 3600, minutes = seconds % 3600 / 60, within = seconds % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(within, 2, 10, QChar(u'0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(within, 2, 10, QChar(u'0'));
}

// Collects labels by the id a pin refers to, first recordings, then attachments; a later entry
// with the same id replaces the earlier one. Without a document the result is empty, and
// paintChips falls back to its default label.
QCoro::Task<QHash<QString, CoverChip>> coverChips(std::optional<QString> docId) {
  QHash<QString, CoverChip> chips;
  if (!docId) co_return chips;
  try {
    QCoro::Task<QString> readRecordings = Repo::sketchRecordings(*docId);
    const QString recordings = co_await std::move(readRecordings);
    for (const SketchRecording& r : SketchRecordings::parseList(recordings).items) {
      const QString title = r.title.trimmed().isEmpty() ? QStringLiteral("Recording") : r.title;
      std::optional<QString> trailing;
      // A recording without a known length gets no trailing text, rather than 0:00.
      if (r.dur > 0) trailing = clockText(r.dur);
      chips.insert(r.id, CoverChip{QChar(kMic), title, trailing});
    }
    QCoro::Task<QString> readAtts = Repo::noteProp(*docId, QStringLiteral("atts"));
    const QString atts = co_await std::move(readAtts);
    for (const MediaEntry& entry : TaskCellMedia::parse(atts).entries) {
      if (const auto* link = std::get_if<DocLink>(&entry)) {
        // The title and kind stored in the link are the fallback while the repo is not ready or
        // the document does not exist. For an existing document the current title wins unless it
        // is empty, and a missing kind becomes a note.
        QString title = link->title;
        QString kind = link->kind;
        bool exists = false;
        if (Repo::ready.value()) {
          QCoro::Task<bool> check = Repo::docExists(link->docId);
          exists = co_await std::move(check);
        }
        if (exists) {
          QCoro::Task<QString> readTitle = Repo::docTitle(link->docId);
          const QString current = co_await std::move(readTitle);
          if (!current.isEmpty()) title = current;
          QCoro::Task<std::optional<QString>> readKind = Repo::docKind(link->docId);
          kind = (co_await std::move(readKind)).value_or(doc_kinds::kNote);
        }
        // The prefix is part of the key, so a pin to a linked document has to carry it in its id
        // to find this chip.
        chips.insert(QStringLiteral("link:") + link->docId, CoverChip{iconOfKind(kind), title, std::nullopt});
      } else if (const auto* file = std::get_if<TaskAtt>(&entry)) {
        const bool pdf = file->mime.toLower().contains(u"pdf");
        chips.insert(file->id, CoverChip{QChar(pdf ? kPdf : kFile), file->name, std::nullopt});
      }
    }
  } catch (...) {
    // What was read so far is kept.
  }
  co_return chips;
}

namespace {

// Dark text on paper with a luminance of 0.3 or more, light text on darker paper.
QColor textColorOf(const PageSettings& settings) {
  const QColor paperColor = PaperPainter::paperColorOf(settings);
  return sketch_model::luminance(paperColor) >= 0.3 ? QColor(0x23262E) : QColor(0xEDEDF2);
}

// Turns lengths given in the page's own base units, such as line gap and margin, into cover units.
// If baseUnits is half of kUnits, a line gap of 30 becomes 60.
double scaleOf(const PageSettings& settings) { return kUnits / settings.baseUnits(); }

// The text spans come from a cache of the UI thread; the painting only reads them.
void readTexts(CoverParts& parts, const QString& text) {
  const PageSettings& settings = parts.settings;
  const QColor color = textColorOf(settings);
  const double lineGap = settings.lineGap * scaleOf(settings);
  if (!text.trimmed().isEmpty()) parts.text = sketch_text::linedTextSpan(text, color, lineGap);
  // Adds one entry for every box, null for one with no words or no width, because paintCover
  // matches spans to boxes by index.
  for (const PageTextBox& box : settings.texts) {
    const bool shown = !box.md.trimmed().isEmpty() && box.w * kUnits > 0;
    parts.boxSpans.append(shown ? sketch_text::linedTextSpan(box.md, color, lineGap) : nullptr);
  }
}

}  // namespace

// Gives none only when the page names a PDF whose page could not be had and allowMissingPdf is
// false. The width is clamped first, since it also sets how large the images are decoded.
QCoro::Task<std::optional<CoverParts>> gatherCover(CoverSource source, bool allowMissingPdf,
                                                   std::optional<QString> docId, int width) {
  CoverParts parts{.settings = PageSettings::fromJson(source.settings, source.paper),
                   .width = std::clamp(width, 1, kFullWidth),
                   .images = {},
                   .chips = {},
                   .pdfPage = std::nullopt,
                   .text = nullptr,
                   .boxSpans = {},
                   .ink = {}};
  for (const PageImage& image : parts.settings.images) {
    QCoro::Task<std::optional<QImage>> load = coverImage(image, docId, parts.width);
    std::optional<QImage> pixels = co_await std::move(load);
    if (pixels) parts.images.insert(image.id, std::move(*pixels));
  }
  // Labels cost several reads of the document, so they are gathered only for a page that has pins.
  if (!parts.settings.audio.isEmpty()) {
    QCoro::Task<QHash<QString, CoverChip>> collect = coverChips(docId);
    parts.chips = co_await std::move(collect);
  }
  if (parts.settings.pdfId) {
    QCoro::Task<std::optional<QByteArray>> request =
        pdfSource()(*parts.settings.pdfId, parts.settings.pdfPage, parts.settings.pdfAspect);
    std::optional<QByteArray> bytes = co_await std::move(request);
    if (bytes) {
      QImage page = QImage::fromData(*bytes);
      if (!page.isNull()) parts.pdfPage = std::move(page);
    }
    // Reached both when no bytes came and when they did not decode. pdfRefused marks a PDF that
    // the cache has on record as refused, so the cover can say so; a page missing for another
    // reason is simply left blank.
    if (!parts.pdfPage) {
      parts.pdfRefused = PdfCache::refusalOf(*parts.settings.pdfId).has_value();
      if (!allowMissingPdf) co_return std::nullopt;
    }
  }
  // The fonts are awaited before readTexts builds the spans, which are laid out with them.
  QStringList boxMarkups;
  for (const PageTextBox& box : parts.settings.texts) boxMarkups.append(box.md);
  if (!boxMarkups.isEmpty()) {
    QCoro::Task<> fonts = sketch_text::ensureSketchFontsIn(boxMarkups);
    co_await std::move(fonts);
  }
  readTexts(parts, source.text);
  if (!source.strokes.isEmpty())
    parts.ink = ink::highlightsFirst(InkStroke::parseAll(source.strokes.texts()));
  co_return parts;
}

// The order of the calls is the order of the layers, from the bottom: paper, PDF page or refusal
// notice, back images, page text, text boxes, ink, front images, chips. Moving a call changes what
// covers what.
QImage paintCover(const CoverParts& parts) {
  const PageSettings& settings = parts.settings;
  const double fullHeight = kUnits * settings.aspect();
  const double visible = visibleHeight(settings);
  const double scale = scaleOf(settings);
  QImage cover(coverSize(settings, parts.width), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it has to be cleared before anything is blended onto it.
  cover.fill(Qt::transparent);
  QPainter p(&cover);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // From here on coordinates are page units. Paper and PDF are laid out at the page's full height
  // so they keep their proportions, and the clip cuts off what lies below the visible part.
  p.scale(parts.width / kUnits, parts.width / kUnits);
  p.setClipRect(QRectF(0, 0, kUnits, visible));
  PaperPainter(settings, scale).paint(p, QSizeF(kUnits, fullHeight));
  if (parts.pdfPage) p.drawImage(QRectF(0, 0, kUnits, fullHeight), *parts.pdfPage);
  if (parts.pdfRefused) paintRefusedPdf(p, visible);
  paintImages(p, settings, parts.images, false);
  const double lineGap = settings.lineGap * scale;
  if (parts.text) {
    // The text starts 10 base units to the right of the vertical line if the page has one, else at
    // the margin. The right margin is taken off as well, and when no width is left the text is not
    // drawn.
    const double left = settings.vline ? sketch_model::pageVlineX(settings, kUnits) + 10 * scale
                                       : settings.marginWidth() * scale;
    const double width = kUnits - left - settings.marginWidth() * scale;
    if (width > 0)
      sketch_text::paintLinedText(p, *parts.text, QPointF(left, settings.marginWidth() * scale), width,
                                  lineGap);
  }
  for (qsizetype i = 0; i < settings.texts.size() && i < parts.boxSpans.size(); ++i) {
    if (!parts.boxSpans[i]) continue;
    const PageTextBox& box = settings.texts[i];
    const QRectF r(QPointF(box.x * kUnits, box.y * kUnits),
                   QPointF((box.x + box.w) * kUnits, (box.y + box.h) * kUnits));
    // The box's clip is intersected with the cover's, so text cannot spill out of either;
    // restoring it gives the next box and the ink the whole visible area again.
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    sketch_text::paintLinedText(p, *parts.boxSpans[i], r.topLeft(), r.width(), lineGap);
    p.restore();
  }
  if (!parts.ink.isEmpty()) ink::paintInk(p, parts.ink, kUnits);
  paintImages(p, settings, parts.images, true);
  paintChips(p, settings, parts.chips);
  // Ends the painting before the image is handed out, as a painter must not be active on it any
  // longer.
  p.end();
  return cover;
}

QCoro::Task<std::optional<QImage>> renderSketchCover(QString paper, std::optional<QString> settingsText,
                                                     QStringList strokes, QString text, bool allowMissingPdf,
                                                     std::optional<QString> docId) {
  QCoro::Task<std::optional<QImage>> render =
      renderSketchCover(CoverSource{paper, settingsText, strokes, text}, allowMissingPdf, docId);
  co_return co_await std::move(render);
}

// Passes no width, so the cover has gatherCover's default one. None is passed on as it is, and
// nothing is painted then.
QCoro::Task<std::optional<QImage>> renderSketchCover(CoverSource source, bool allowMissingPdf,
                                                     std::optional<QString> docId) {
  QCoro::Task<std::optional<CoverParts>> gather = gatherCover(std::move(source), allowMissingPdf, docId);
  const std::optional<CoverParts> parts = co_await std::move(gather);
  if (!parts) co_return std::nullopt;
  co_return paintCover(*parts);
}

}  // namespace sketch_cover
