/*
 * Turns a note's text and its markers into a list of positioned pieces, then paints those pieces
 * as a tile. The layout is a pure placement step: it picks a plain or a flowed arrangement, and
 * each marker piece carries the index of its attachment for the painter to look up. Painting reads
 * pictures from process-wide caches; a missing one gets a placeholder and starts an asynchronous
 * load, which repaints the tile when it succeeds. Layout and painting must use the same font, or
 * the lines would not fit their boxes.
 */
#include "screens/note/note_tile_preview_view.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <list>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "base/shared_task.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/panes/players/sketch_audio.h"
#include "sketch_model/page_image_cache.h"
#include "ui/bounded_wrap.h"
#include "ui/theme.h"

namespace note_tile_preview {

namespace {

// Layout can run without a widget, so an empty family falls back to the theme found for no view at
// all.
QFont textFont(const TileTextStyle& style) {
  const QString family = style.family.isEmpty() ? ui::Theme::of(nullptr).fontFamily : style.family;
  ui::TextStyle text;
  text.family = family;
  return text.fontAt(style.size, QFont::Normal);
}

struct Span {
  int start = 0;
  int length = 0;
};

// The lines of a laid-out text, at most `most`.
std::vector<Span> linesOf(const QString& text, const QFont& font, double width, qsizetype most) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(ui::boundedWrapMode(text, QTextOption::WrapAtWordBoundaryOrAnywhere));
  layout.setTextOption(option);
  std::vector<Span> out;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid() && qsizetype(out.size()) < most;
       line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    out.push_back({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  return out;
}

// The visual lines of one paragraph at a width: all of them, or the first `most` and one more when it
// has more. Only a head of the paragraph that fills those lines is laid out, so that a long paragraph
// costs what the lines shown of it do.
std::vector<Span> visualLines(const QString& paragraph, const QFont& font, double width,
                              qsizetype most = std::numeric_limits<qsizetype>::max()) {
  // A blank paragraph still takes one row, so it yields a single span of length zero.
  if (paragraph.isEmpty()) return {Span{}};
  // A line holds at least one character, so a paragraph cannot have more lines than characters.
  // This also keeps the default limit, the largest qsizetype, away from the `most + 1` below,
  // which would overflow.
  if (most >= paragraph.size()) return linesOf(paragraph, font, width, most);
  // A line holds fewer characters than it is pixels wide in any readable font; the head grows while not.
  qsizetype head = (most + 1) * qsizetype(std::max(64.0, std::ceil(width)));
  for (;;) {
    if (head >= paragraph.size()) return linesOf(paragraph, font, width, most + 1);
    // Asks for one line more than is returned: with `most` 1, three lines must come back before
    // the first two are known to be whole.
    std::vector<Span> lines = linesOf(paragraph.left(head), font, width, most + 2);
    // The head's last line may be cut short; the lines before it are as in the whole paragraph.
    if (qsizetype(lines.size()) > most + 1) {
      lines.resize(size_t(most + 1));
      return lines;
    }
    // The head filled too few lines, so it is doubled until it does or until it covers the
    // paragraph.
    head *= 2;
  }
}

double chipHeight(double line) { return std::max(line - 4, 10.0); }

// `ar` is height over width, as callers take `ar * w` for the height. An image of 3 lines at 21 px
// with `ar` 0.5 is 126 wide and 63 high, unless the tile is narrower than 130. The result is zero
// or less when the width is 4 or under.
double imageWidth(const NoteTileAtt& att, double width, double line) {
  return std::min(width - 4, att.lines * line / att.ar);
}

// Stacks the paragraphs in full-width rows and lays the markers over them at the top of their
// paragraph. Rows are not moved aside for a marker. Text pieces come first in the result, so chips
// and images are painted above the text.
std::vector<Piece> simpleLayout(const QString& shown, const QList<NoteTileAtt>& atts, double line,
                                double width, double height, int budget, const QFont& font) {
  std::vector<Piece> pieces;
  const QStringList paragraphs = shown.split(u'\n');
  std::vector<double> tops;
  double y = 0;
  int drawn = 0;
  std::vector<Piece> text;
  for (int k = 0; k < paragraphs.size(); ++k) {
    // Recorded for every paragraph, drawn or not, because markers find their height by paragraph
    // index.
    tops.push_back(y);
    // Lines past both the budget and the height place nothing: a paragraph is laid out up to there.
    const double rest = std::isfinite(height) ? std::ceil(std::max(0.0, height - y) / line) : 1e18;
    const qsizetype most = qsizetype(std::max<double>(budget - drawn, std::min(rest, 1e18)));
    const std::vector<Span> spans = visualLines(paragraphs[k], font, width, most);
    for (size_t v = 0; v < spans.size(); ++v) {
      if (drawn < budget) {
        QString piece = paragraphs[k].mid(spans[v].start, spans[v].length);
        const bool more = v + 1 < spans.size() || k + 1 < paragraphs.size();
        // The last row allowed ends in an ellipsis when more text follows. The mark is appended
        // before eliding, so it shows even when the row itself would have fitted; a blank last row
        // becomes the mark alone.
        if (drawn == budget - 1 && more)
          piece = QFontMetricsF(font).elidedText(piece + u'…', Qt::ElideRight, width);
        // Blank rows count against the budget like others; they are kept here with empty text and
        // dropped below.
        text.push_back(
            {Piece::Kind::text, QRectF(0, y, width, line), piece.trimmed().isEmpty() ? QString() : piece});
        ++drawn;
      }
      // Advances past the budget too, so that later paragraphs still get their true tops.
      y += line;
    }
  }
  for (Piece& p : text) {
    if (!p.text.isEmpty()) pieces.push_back(p);
  }
  for (int m = 0; m < atts.size(); ++m) {
    const NoteTileAtt& att = atts[m];
    // The head of the text may have fewer paragraphs than the note, so a marker can point past the
    // last one.
    if (att.line < 0 || att.line >= int(tops.size())) continue;
    const double top = tops[size_t(att.line)];
    if (top >= height) continue;
    if (!att.id) {
      pieces.push_back({Piece::Kind::chip, QRectF(0, top + 2, width, chipHeight(line)), {}, m});
      continue;
    }
    const double w = imageWidth(att, width, line);
    if (w <= 0) continue;
    pieces.push_back({Piece::Kind::image, QRectF(0, top + 2, w, att.ar * w), {}, m});
  }
  return pieces;
}

// Places text row by row beside images that ask for wrapping. Such images sit at the left edge,
// and a row that overlaps one starts to the right of it. Placement stops once `d` reaches the
// available height, and no ellipsis is added.
std::vector<Piece> flowedLayout(const QString& shown, const QList<NoteTileAtt>& atts, double line,
                                double width, double available, const QFont& font) {
  std::vector<Piece> pieces;
  std::vector<QRectF> occupied;
  // Left edge for a row at `d`: 8 px past the first wrapped image that the row touches, or 0 when
  // it touches none.
  const auto indentAt = [&](double d) {
    for (const QRectF& r : occupied) {
      if (r.top() < d + line && r.bottom() > d) return r.right() + 8;
    }
    return 0.0;
  };
  const QStringList paragraphs = shown.split(u'\n');
  double d = 0;
  for (int i = 0; i < paragraphs.size() && d < available; ++i) {
    // Markers go in before their paragraph's text, so that its first row already sees the images
    // it must avoid.
    for (int m = 0; m < atts.size(); ++m) {
      const NoteTileAtt& att = atts[m];
      if (att.line != i) continue;
      if (att.id && att.wrap) {
        // At most 60% of the width and normally at least two rows high. At width 300 with rows of
        // 20, 3 lines and `ar` 1, the image is 60 wide and the text beside it starts at 68.
        const double w = std::min(0.6 * width, std::max(att.lines, 2) * line / att.ar);
        double t = d + 2;
        // Wrapped images share the left edge, so a new one is pushed 4 px below the lowest one
        // placed so far.
        for (const QRectF& r : occupied) t = std::max(t, r.bottom() + 4);
        const QRectF rect(0, t, w, att.ar * w);
        occupied.push_back(rect);
        pieces.push_back({Piece::Kind::image, rect, {}, m});
      } else if (!att.id) {
        const double x = indentAt(d);
        pieces.push_back(
            {Piece::Kind::chip, QRectF(x, d + 2, std::max(width - x, 0.0), chipHeight(line)), {}, m});
      } else {
        const double w = imageWidth(att, width, line);
        if (w <= 0) continue;
        pieces.push_back({Piece::Kind::image, QRectF(0, d + 2, w, att.ar * w), {}, m});
      }
    }
    QString rest = paragraphs[i];
    if (rest.isEmpty()) {
      d += line;
      continue;
    }
    while (!rest.isEmpty() && d < available) {
      const double x = indentAt(d);
      // A row keeps at least 24 px, even when an image leaves less room beside it.
      const double v = std::max(width - x, 24.0);
      // Just one row is broken off at a time, because the next may have a different width.
      const std::vector<Span> spans = visualLines(rest, font, v, 1);
      // Taking at least one character makes sure the loop ends.
      const int e = std::max(1, spans.front().length);
      QString head = rest.left(e);
      while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
      pieces.push_back({Piece::Kind::text, QRectF(x, d, v, line), head});
      // Spaces at the break are dropped, so the next row does not start indented.
      rest = rest.mid(e);
      while (!rest.isEmpty() && rest.front().isSpace()) rest.remove(0, 1);
      d += line;
    }
  }
  return pieces;
}

}  // namespace

std::vector<Piece> layout(const QString& text, const QList<NoteTileAtt>& atts, const TileTextStyle& style,
                          double width, std::optional<double> height, const HeadOf& head) {
  const double line = style.size * style.lineHeight;
  // Whole rows that fit, from 1 to 100: size 15 at line height 1.4 gives rows of 21, so a height
  // of 100 allows 4. Without a height the budget is 6 rows, while a flowed layout gets 8 rows of
  // height instead.
  const int budget = height ? std::clamp(int(std::floor(*height / line)), 1, 100) : 6;
  const QString shown = head ? head(text, budget) : text;
  const QFont font = textFont(style);
  // One wrapping image is enough to switch the whole tile to the flowed arrangement.
  const bool flowed =
      std::any_of(atts.begin(), atts.end(), [](const NoteTileAtt& a) { return a.id && a.wrap; });
  if (flowed) return flowedLayout(shown, atts, line, width, height ? *height : 8 * line, font);
  return simpleLayout(shown, atts, line, width, height ? *height : std::numeric_limits<double>::infinity(),
                      budget, font);
}

QString chipLabel(const NoteTileAtt& att) {
  if (att.docId) {
    const QString title = Repo::docTitleOf(*att.docId);
    if (!title.isEmpty()) return title;
  }
  return doc_kinds::shownTitle(att.title);
}

QString clockText(double seconds) { return sketch_audio::formatClock(seconds); }

}  // namespace note_tile_preview

// ---- the thumbnail cache ----

namespace {

struct ThumbState {
  std::list<std::pair<QString, QImage>> images;  // most recently used first
  // Reads still running, by media id; readThumb takes its own entry out when it ends.
  QHash<QString, SharedTask<std::optional<QImage>>> loading;
  // Ids whose download was started, whether or not it succeeded.
  QSet<QString> fetched;
};

ThumbState& thumbs() {
  static ThumbState state;
  return state;
}

// An earlier entry for the id is removed first, so an id appears once; beyond the limit the least
// recently used picture goes.
void remember(const QString& id, QImage image) {
  auto& list = thumbs().images;
  std::erase_if(list, [&](const auto& entry) { return entry.first == id; });
  list.emplace_front(id, std::move(image));
  while (int(list.size()) > TileThumbCache::kMaxImages) list.pop_back();
}

QCoro::Task<std::optional<QImage>> readThumb(QString id, QString docId) {
  std::optional<QImage> result;
  try {
    std::optional<QByteArray> bytes = co_await MediaStore::get(id);
    if (!bytes && !thumbs().fetched.contains(id) && Repo::canFetchMedia(id)) {
      // Marked before the download is awaited, so a failed download is not tried again either.
      thumbs().fetched.insert(id);
      if (co_await Repo::fetchMedia(id, docId)) bytes = co_await MediaStore::get(id);
    }
    if (bytes) result = TileThumbCache::decode(*bytes, TileThumbCache::kWidth);
    if (result) remember(id, *result);
  } catch (...) {
    // A tile keeps its placeholder when the picture cannot be read.
    result.reset();
  }
  // Reached after a failure as well, since the catch above swallows it; otherwise later loads
  // would keep joining the finished task.
  thumbs().loading.remove(id);
  co_return result;
}

}  // namespace

std::optional<QImage> TileThumbCache::cached(const QString& mediaId) {
  auto& list = thumbs().images;
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == mediaId; });
  if (it == list.end()) return std::nullopt;
  // Moves the entry to the front without copying the picture; this is what makes the order one of
  // use, not of insertion.
  list.splice(list.begin(), list, it);
  return list.front().second;
}

// The ids are taken by value because a coroutine outlives the call, and references could dangle
// once it suspends.
QCoro::Task<std::optional<QImage>> TileThumbCache::load(QString mediaId, QString docId) {
  auto& loading = thumbs().loading;
  if (const auto it = loading.constFind(mediaId); it != loading.cend()) {
    // Copied out of the table before waiting, as the entry is removed when the read ends.
    const SharedTask<std::optional<QImage>> pending = *it;
    co_return co_await pending;
  }
  // The read starts here and may end before the insert below. Its own removal has then already
  // run, so an entry added afterwards would stay.
  const SharedTask<std::optional<QImage>> task(readThumb(mediaId, docId));
  // A read that finished at once has nothing to share.
  if (!task.isDone()) loading.insert(mediaId, task);
  co_return co_await task;
}

std::optional<QImage> TileThumbCache::decode(const QByteArray& bytes, int width) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // Multiplied in 64 bits, since the product can exceed an int. A picture whose header gives no
  // size is refused too.
  if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxSourcePixels)
    return std::nullopt;
  // Scales down only: 4000 by 3000 at width 320 becomes 320 by 240. A very flat picture keeps at
  // least one row.
  if (size.width() > width)
    reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

void TileThumbCache::resetForTests() { thumbs() = ThumbState{}; }

// ---- the view ----

NoteTilePreview::NoteTilePreview(NoteTilePreviewConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {}

// Fills in the family from this view's theme, so layoutChildren() and paintEvent() end up with the
// same font.
TileTextStyle NoteTilePreview::style() const {
  TileTextStyle s = config_.style;
  if (s.family.isEmpty()) s.family = ui::Theme::of(this).fontFamily;
  return s;
}

void NoteTilePreview::layoutChildren() {
  pieces_ = note_tile_preview::layout(config_.text, config_.atts, style(), width(), height(), config_.head);
  update();
}

void NoteTilePreview::paintEvent(QPaintEvent*) {
  using Kind = note_tile_preview::Piece::Kind;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  const QColor ink =
      config_.style.color.isValid() ? config_.style.color : ui::Theme::of(this).colors.onSurface;
  const QFont font = note_tile_preview::textFont(style());
  for (const auto& piece : pieces_) {
    if (piece.kind == Kind::text) {
      p.setFont(font);
      p.setPen(ink);
      p.save();
      // Glyphs wider or taller than the row are cut at its box; the save and restore keep this
      // clip from reaching the next piece.
      p.setClipRect(piece.rect, Qt::IntersectClip);
      p.drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
      p.restore();
    } else if (piece.kind == Kind::chip) {
      paintChip(p, piece);
    } else {
      paintImage(p, piece);
    }
  }
}

void NoteTilePreview::paintChip(QPainter& p, const note_tile_preview::Piece& piece) const {
  const NoteTileAtt& att = config_.atts[piece.marker];
  const auto& colors = ui::Theme::of(this).colors;
  QString icon = QStringLiteral("\u2295");  // a paper clip's stand-in
  QString kind = att.kind;
  if (kind.startsWith(u"link:")) {
    const std::optional<DocIdentity> identity = att.docId ? Repo::docIdentity(*att.docId) : std::nullopt;
    // The linked document's present kind wins over the one stored in the marker, which follows the
    // five characters of "link:".
    kind = identity ? identity->kind : kind.mid(5);
    icon = kind == doc_kinds::kTaskList     ? QStringLiteral("\u2611")
           : kind == doc_kinds::kFlashcards ? QStringLiteral("\u25A7")
           : kind == doc_kinds::kFolder     ? QStringLiteral("\u25A3")
           : kind == doc_kinds::kSketchpad  ? QStringLiteral("\u270E")
                                            : QStringLiteral("\u2261");
  } else if (kind == u"rec") {
    icon = QStringLiteral("\u25CF");
  } else if (kind == u"pdf" || kind == u"file") {
    icon = QStringLiteral("\u25A4");
  }
  const QFont label = ui::fontOf(this, 11, QFont::DemiBold);
  const QFontMetricsF metrics(label);
  QString text = metrics.elidedText(note_tile_preview::chipLabel(att), Qt::ElideRight, 140);
  // `dur` is in milliseconds. The time is added after eliding, so a long title never cuts it off.
  if (att.kind == u"rec") text += QStringLiteral("  ") + note_tile_preview::clockText(att.dur / 1000.0);
  // Padding, icon, gap, text and padding; the text therefore starts at 24.
  const double natural = 8 + 12 + 4 + metrics.horizontalAdvance(text) + 8;
  const double h = piece.rect.height();
  // Scaled down, never up, to fit the width it is given.
  const double scale = std::min({1.0, piece.rect.width() / natural, h / 22.0});
  p.save();
  p.translate(piece.rect.topLeft());
  p.scale(scale, scale);
  const QRectF box(0, 0, natural, std::min(22.0, h / scale));
  QPainterPath shape;
  shape.addRoundedRect(box, 11, 11);
  p.fillPath(shape, ui::atOpacity(colors.primaryContainer, 0.92));
  p.setPen(colors.onPrimaryContainer);
  p.setFont(ui::fontOf(this, 12, QFont::DemiBold));
  p.drawText(QRectF(8, 0, 12, box.height()), Qt::AlignCenter, icon);
  p.setFont(label);
  p.drawText(QRectF(24, 0, natural - 24, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  p.restore();
}

void NoteTilePreview::paintImage(QPainter& p, const note_tile_preview::Piece& piece) {
  // Safe to dereference only because layout makes image pieces solely for attachments with an id.
  const QString id = *config_.atts[piece.marker].id;
  std::optional<QImage> image = SketchImageCache::cached(id);
  if (!image) image = TileThumbCache::cached(id);
  QPainterPath shape;
  shape.addRoundedRect(piece.rect, 8, 8);
  if (!image) {
    p.fillPath(shape, ui::atOpacity(ui::Theme::of(this).colors.onSurface, 0.06));
    // Ids stay in the list, so repaints neither start a second load nor retry a failed one in this
    // view.
    if (loading_.contains(id)) return;
    loading_.append(id);
    QPointer<NoteTilePreview> self(this);
    // The lambda captures nothing and takes arguments instead: they are copied into the coroutine,
    // while captures would die with the temporary lambda. The guarded pointer covers a tile
    // destroyed during the load.
    uncaught::launch([](QPointer<NoteTilePreview> self, QString id, QString docId) -> QCoro::Task<> {
      const std::optional<QImage> loaded = co_await TileThumbCache::load(id, docId);
      if (self && loaded) self->update();
    }(self, id, config_.docId));
    return;
  }
  // Cropped to cover the box.
  const QSizeF source = image->size();
  // The larger ratio fills both sides. A 320 by 240 picture in a 60 by 60 box scales by 0.25, so
  // the middle 240 by 240 is shown, starting at x = 40.
  const double scale = std::max(piece.rect.width() / source.width(), piece.rect.height() / source.height());
  const QSizeF shown(piece.rect.width() / scale, piece.rect.height() / scale);
  const QRectF from(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
                    shown);
  p.save();
  p.setClipPath(shape, Qt::IntersectClip);
  p.drawImage(piece.rect, *image, from);
  p.restore();
}

namespace {
// The constant exists so that the call runs during static initialisation; its value is not used.
[[maybe_unused]] const bool joinedTileThumbCacheResets =
    ServiceResets::join("TileThumbCache", &TileThumbCache::resetForTests);
}  // namespace
