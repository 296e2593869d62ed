// The tile view: one picture of a document preview, cached until its size,
// preview, theme or marks change.
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <cmath>

#include "base/doc_kinds.h"
#include "ink/ink.h"
#include "kit/backdrop.h"
#include "kit/tick_mark.h"
#include "kit/tile_buttons.h"
#include "kit/tile_window.h"
#include "platform/prefs_io.h"
#include "repo/tiles_shown.h"
#include "screens/home/doc_tile.h"
#include "screens/share/share_chrome.h"
#include "sketch_covers/sketch_preview.h"
#include "theme/app_theme.h"
#include "theme/shape_borders.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

// Draws one document tile into a cached pixmap and lays live child views and interaction marks
// over it. DocTile::renderCache runs paintPreview, which resolves the colours into an Ink and
// hands the header and body to a TilePainter. While it paints, TilePainter also records rectangles
// in slots_ and sketchSlots_ for content that separate widgets show, and syncPreviews later turns
// these into child widgets, so a render has to come before a sync. Hover, press and selection
// tints stay out of the pixmap and are drawn by paintMarks, on the tile itself or on a top layer
// when child views cover it. The striped filler for empty folder cells and the hint for an empty
// list of tiles are drawn here too.
constexpr double kRadius = 24;
constexpr double kMoat = 12;
constexpr double kHdrTop = 12;
constexpr double kTabRise = 11;
constexpr double kTabGap = 8;
constexpr double kTopGap = 6;
constexpr double kPreviewPad = 9;
constexpr double kWellRadius = 18;
// One line of the 16 px title at 1.15 line height, 18.4 px; paintPreview places the body relative
// to the bottom of this row.
constexpr double kTileHeaderHeight = 16 * 1.15;
const QColor kGold(0xFFF6C123);

// Pixel sizes are rounded to whole pixels, halves upwards, and kept at 1 or more: 8.5 gives a 9 px
// font and 13.5 a 14 px one. Callers compute row heights from the unrounded size, so the two
// differ slightly.
QFont tileFont(const QString& family, double px, int weight) {
  QFont f(family);
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Relative luminance from 0 for black to 1 for white: each sRGB channel is made linear before the
// weighted sum. Alpha is ignored, so pass the colour as it finally appears.
double luminance(const QColor& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// Measures with the painter's current font and draws with its current pen, so both must be set
// before the call. Text wider than the rectangle is shortened at its right end.
void elided(QPainter& p, const QRectF& r, const QString& text, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
  const QFontMetricsF m(p.font());
  p.drawText(r, flags | Qt::TextSingleLine, m.elidedText(text, Qt::ElideRight, r.width()));
}

// The one source of a tile's shape for fill, clip, mask and selection border, so these stay in
// step. The tab height counts for folders only; other kinds get a plain rounded rectangle.
QPainterPath outline(const QRectF& r, bool folder, double radius, double tab) {
  if (folder)
    return FolderTabBorder(ui::BorderSide{Qt::transparent, 0}, radius, tab)
        .tabPath(r, radius, Qt::LeftToRight);
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// The colours and font family settled for a single paint. TilePainter keeps a reference to it, so
// text colours are checked once against what lies under them and then shared by the header and the
// body.
struct Ink {
  QString family;
  QColor text;
  QColor accent;
  QColor faint;
  QColor surface;
  QColor primary;
  QColor onPrimary;
  AppThemeKey key;
  QColor under;  // what lies under the tile's text, opaque
};

// The middle of the glass's white gradient, and what its top adds.
const QColor kGlassTint(255, 255, 255, 26);
const QColor kGlassTop(255, 255, 255, 18);
// The shade of a tile's well.
const QColor kWellShade(0, 0, 0, 26);

// One factory shared by all tiles, created empty on first use. While it is empty paintPreview
// passes no note slots, and notes with attachments are painted as plain text instead.
DocTile::NotePreviewFactory& notePreviewFactory() {
  static DocTile::NotePreviewFactory factory;
  return factory;
}

// The painter of one tile's picture.
class TilePainter {
 public:
  // Keeps references to the painter, arguments and ink, so all three must outlive this object;
  // paintPreview creates it on the stack beside them.
  TilePainter(QPainter& p, const DocTile::Args& a, const Ink& ink) : p_(p), a_(a), ink_(ink) {}

  // Note bodies with markers go here instead of being painted, when a preview view can draw them.
  QList<NoteTileSlot>* noteSlots = nullptr;
  // Sketchpad wells go here, for their cover views.
  QList<SketchTileSlot>* sketchSlots = nullptr;
  // The tile, whose backdrop lies behind the glass of its cells.
  const QWidget* host = nullptr;

  // Lays the row out from both ends: the badge takes its width at the right, the star its place at
  // the left, and the title gets what remains between them.
  void paintHeader(const QRectF& row) {
    double x = row.left();
    // The selection mark's disc (radius 11, 8 px in from the corner) leaves the star and title clear.
    if (a_.selected || a_.dropTarget) x = std::max(x, 8 + 2 * 11 + 6.0);
    const double right = row.right();
    // The badge first, from the right.
    const QRectF badge = badgeRect(row);
    paintBadge(badge);
    if (a_.preview.favorite) {
      const QRectF star(x, row.center().y() - 7.5, 15, 15);
      icons::paint(p_, icons::starFilled, star, light_ ? ink_.text : kGold);
      x += 15 + 5;
    }
    p_.setPen(ink_.text);
    p_.setFont(tileFont(ink_.family, 16, 600));
    const QString title = doc_kinds::shownTitle(a_.preview.summary.title);
    // The title ends 4 px before the badge. On a very narrow tile that difference can turn
    // negative, so the width is held at zero.
    elided(p_, QRectF(x, row.top(), std::max(0.0, badge.left() - 4 - x), row.height()), title);
    Q_UNUSED(right);
  }

  // A negative badge means there is no count, and a bare 16 px icon is placed; zero still gets a
  // pill. The pill's width is 7 padding, 13 icon, 4 gap, the digits and 7 padding, so digits 10 px
  // wide give 41. paintBadge relies on the same split.
  QRectF badgeRect(const QRectF& row) const {
    const double right = row.right() - 2;
    if (a_.preview.badge < 0) return {right - 16, row.top() + 1, 16, 16};
    const QFontMetricsF m(tileFont(ink_.family, 12, 700));
    const double w = 7 + 13 + 4 + m.horizontalAdvance(QString::number(a_.preview.badge)) + 7;
    return {right - w, row.top() + 1, w, 12 * 1.2 + 4};
  }

  void paintBadge(const QRectF& r) {
    const char16_t icon = icons::ofKind(a_.preview.summary.kind);
    if (a_.preview.badge < 0) {
      icons::paint(p_, icon, r, ui::withOpacity(ink_.accent, 0.8));
      return;
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(ui::withOpacity(ink_.accent, 0.16));
    p_.drawRoundedRect(r, 11, 11);
    icons::paint(p_, icon, QRectF(r.left() + 7, r.center().y() - 6.5, 13, 13), ink_.accent);
    p_.setPen(ink_.accent);
    p_.setFont(tileFont(ink_.family, 12, 700));
    // The digits start 24 px in, after padding, icon and gap (7 + 13 + 4), and the width loses 31
    // to leave the 7 px on the right as well.
    p_.drawText(QRectF(r.left() + 24, r.top(), r.width() - 31, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                QString::number(a_.preview.badge));
  }

  // A note with attachments becomes a slot for a child view when slots are collected, and nothing
  // is painted for it here. The slot carries the same text size, line height and colour as the
  // painted path, so both kinds of note look alike. Only a missing note gets the placeholder; one
  // that is present but empty takes the text path.
  void paintNote(const QRectF& r) {
    if (noteSlots && !a_.preview.noteAtts.isEmpty()) {
      noteSlots->append({r, a_.preview.summary.id, a_.preview.note.value_or(QString()), a_.preview.noteAtts,
                         15, 1.4, ink_.faint});
      return;
    }
    p_.setPen(ink_.faint);
    if (!a_.preview.note) {
      p_.setFont(tileFont(ink_.family, 14, 400));
      p_.drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Empty note"));
      return;
    }
    // The head of the note is cut to this many lines before layout, so a long note is not laid out
    // whole. noteLines gives at least 1 even for a tiny body; paintLines makes its own stricter
    // check and may draw nothing.
    const int n = DocTile::noteLines(r.height());
    p_.setFont(tileFont(ink_.family, 15, 400));
    paintLines(r, DocTile::previewHead(*a_.preview.note, n), n, 15 * 1.4);
  }

  // Up to n lines of text wrapped at words; the last shown line ends in an ellipsis when text is left.
  void paintLines(const QRectF& r, const QString& text, int n, double lineHeight) {
    const QFont font = p_.font();
    const QFontMetricsF m(font);
    // Half a pixel of slack keeps a line that misses the height by rounding: 41.6 px with 21 px
    // lines gives floor(42.1 / 21) = 2 lines, where a strict division would give 1.
    const int fit = std::min(n, int(std::floor((r.height() + 0.5) / lineHeight)));
    if (fit < 1) return;
    QString broken = text;
    // QTextLayout lays out a single paragraph, in which the line separator forces a break. One
    // character replaces one character, so the positions kept below still index the changed
    // string.
    broken.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(broken, font, p_.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The layout is used only to find where lines break; drawing happens afterwards at the fixed
    // line height, whatever height the font itself asks for.
    layout.beginLayout();
    QList<std::pair<int, int>> lines;  // start, length
    bool more = false;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // One line more than fits is requested on purpose. If it turns out valid, text is left over
      // and the last shown line needs its ellipsis.
      if (lines.size() == fit) {
        more = true;
        break;
      }
      line.setLineWidth(r.width());
      lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QString shown = broken.mid(lines[i].first, lines[i].second);
      while (shown.endsWith(QChar::LineSeparator) || shown.endsWith(u'\r')) shown.chop(1);
      // The ellipsis is added first and the whole then elided to the width, so it appears even
      // when the last line itself would have fitted.
      if (i == lines.size() - 1 && more)
        shown = m.elidedText(shown + QStringLiteral("…"), Qt::ElideRight, r.width());
      p_.drawText(QRectF(r.left(), r.top() + i * lineHeight, r.width(), lineHeight),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
  }

  // Draws rows downwards until the well is full, the clip cutting the last one. Each row has a
  // marker of one of several kinds, a title, and pieces of a vertical thread that ties subtasks to
  // the task above them.
  void paintTasks(const QRectF& r) {
    if (a_.preview.tasks.isEmpty()) {
      p_.setPen(ink_.faint);
      p_.setFont(tileFont(ink_.family, 14, 400));
      p_.drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("No tasks yet"));
      return;
    }
    p_.save();
    p_.setClipRect(r);
    const QColor thread = ui::withOpacity(ink_.text, 0.32);
    // Read once before the loop, so all rows are judged overdue against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    double y = r.top();
    const QList<TaskLine>& lines = a_.preview.tasks;
    for (qsizetype i = 0; i < lines.size() && y < r.bottom(); ++i) {
      const TaskLine& line = lines[i];
      // A main row is 15 * 1.35 = 20.25 px high with its centre at 10.125, so its 16 px box is
      // shifted down by 2.125. A sub row is 18.225 px high and its box moves by 1.1125. Either way
      // the marker is centred on the text line.
      const double size = line.sub ? 13.5 : 15;
      const double height = size * 1.35;
      const double inkCentre = height / 2;
      const double shift = std::clamp(inkCentre - 8, 0.0, 24.0);
      const QRectF box(r.left(), y + shift, 16, 16);
      const bool head = !line.sub && line.count > 0;
      // The thread goes on below this row only if the next one is a subtask in the same done
      // state; for a ghost row the state of the next does not matter.
      const bool follow =
          i + 1 < lines.size() && lines[i + 1].sub && (line.ghost || lines[i + 1].done == line.done);
      const bool overdue = line.due && !line.done && !line.ghost && now > *line.due;
      const QColor ring = overdue ? app_theme::overdueRed(ink_.surface) : ink_.faint;
      // Marker radius plus a 0.6 px gap, 6.6 for a sub row and 8.6 for a main one, so that the
      // thread stops just short of the ring.
      const double markerRadius = (line.sub ? 12 : 16) / 2.0 + 0.6;
      // A sub row draws the piece from its top down to its marker, and a row that is followed
      // draws the piece below its marker. The lower piece runs 4 px past the row, to the top of
      // the next row, where the two meet without a break.
      if (line.sub || follow) {
        p_.setPen(QPen(thread, 1.6, Qt::SolidLine, Qt::FlatCap));
        const double x = r.left() + 8;
        if (line.sub) p_.drawLine(QPointF(x, y), QPointF(x, y + inkCentre - markerRadius));
        if (follow) {
          // Under a head the thread starts at the tip of its pointer. These two values must equal
          // the reach used in paintHead, or a gap or overlap shows.
          const double reach = head ? (line.done ? 13.6 : 12.8) : markerRadius;
          p_.drawLine(QPointF(x, y + inkCentre + reach), QPointF(x, y + height + 4));
        }
      }
      if (head) {
        paintHead(box, line.count, line.done,
                  (!line.done || line.ghost) ? ring : ui::withOpacity(ink_.accent, 0.7), follow);
      } else if (line.ghost) {
        line.done ? paintDisc(box, 16, 9, 1.9, ink_.faint) : paintRing(box, 16, 1.8, ink_.faint);
      } else if (line.done) {
        line.sub ? paintDisc(box, 12, 7, 1.6, ui::withOpacity(ink_.accent, 0.7))
                 : paintDisc(box, 16, 9, 1.9, ui::withOpacity(ink_.accent, 0.7));
      } else {
        line.sub ? paintRing(box, 12, 1.5, ring) : paintRing(box, 16, 1.8, ring);
      }
      const QColor color =
          (line.done || line.ghost)
              ? ink_.faint
              : AppTheme::readableInk(ui::withOpacity(ink_.text, line.sub ? 0.72 : 0.92), wellUnder());
      p_.setPen(color);
      p_.setFont(tileFont(ink_.family, size, 400));
      const QString text = line.text.trimmed().isEmpty() ? QStringLiteral("Untitled task") : line.text;
      elided(p_, QRectF(r.left() + 24, y, r.width() - 24, height), text);
      y += height + 4;
    }
    p_.restore();
  }

  // The ellipse is inset by half the stroke, so the outer edge of the ring measures exactly the
  // given size: size 16 with stroke 1.8 draws a 14.2 px ellipse whose outer edge is 16 across.
  void paintRing(const QRectF& box, double size, double stroke, const QColor& color) {
    const QRectF c(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    p_.setPen(QPen(color, stroke));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(c.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
  }

  void paintDisc(const QRectF& box, double size, double tick, double stroke, const QColor& color) {
    const QRectF c(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawEllipse(c);
    tick_mark::paint(p_, QRectF(c.center().x() - tick / 2, c.center().y() - tick / 2, tick, tick), Qt::white,
                     stroke);
  }

  // Draws the marker of a task with subtasks: a disc or ring holding their count, with a pointer
  // aimed right, or down when the thread continues below.
  void paintHead(const QRectF& box, int count, bool done, const QColor& color, bool down) {
    // One layer at the colour's opacity, so ring and pointer never double up.
    QPixmap layer(QSize(32, 32) * p_.device()->devicePixelRatioF());
    // With the ratio set, everything below is in logical units on a 32 by 32 canvas centred at
    // (16, 16), while the pixels stay sharp on dense screens.
    layer.setDevicePixelRatio(p_.device()->devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
      QPainter l(&layer);
      l.setRenderHint(QPainter::Antialiasing);
      const QPointF c(16, 16);
      // Drawn opaque here; the colour's own alpha is applied once, when the finished layer is
      // placed. A colour at 0.7 would otherwise look darker wherever two shapes overlap.
      QColor solid = color;
      solid.setAlphaF(1);
      const double reach = done ? 13.6 : 12.8;
      QPainterPath wedge;
      // The pointer is built facing right, with its base reaching inside the marker's circle, and
      // is turned about the centre when it should face down.
      wedge.moveTo(c + QPointF(reach, 0));
      wedge.lineTo(c + QPointF(5.5, -4.5));
      wedge.lineTo(c + QPointF(5.5, 4.5));
      wedge.closeSubpath();
      QTransform turn;
      turn.translate(c.x(), c.y());
      if (down) turn.rotate(90);
      turn.translate(-c.x(), -c.y());
      wedge = turn.map(wedge);
      // A done head is a solid disc of radius 8, and its pointer is cut away up to 8.8, leaving a
      // 0.8 px gap. An open head's pointer is cut at 8 and so touches the ring, whose 1.8 px
      // stroke centred on 7.1 spans 6.2 to 8.
      if (done) {
        QPainterPath beyond;
        beyond.addEllipse(c, 8.8, 8.8);
        l.fillPath(wedge.subtracted(beyond), solid);
        l.setPen(Qt::NoPen);
        l.setBrush(solid);
        l.drawEllipse(c, 8, 8);
      } else {
        QColor fill = solid;
        fill.setAlphaF(0.08);
        l.setPen(Qt::NoPen);
        l.setBrush(fill);
        l.drawEllipse(c, 8 - 1.8, 8 - 1.8);
        l.setPen(QPen(solid, 1.8));
        l.setBrush(Qt::NoBrush);
        l.drawEllipse(c, 8 - 0.9, 8 - 0.9);
        QPainterPath inner;
        inner.addEllipse(c, 8, 8);
        l.fillPath(wedge.subtracted(inner), solid);
      }
      l.setPen(done ? QColor(Qt::white) : solid);
      // Two digits need the smaller font to fit the 16 px circle. Counts over 99 are shown as 99.
      l.setFont(tileFont(ink_.family, count <= 9 ? 8.5 : 6.5, 800));
      l.drawText(QRectF(8, 8, 16, 16), Qt::AlignCenter, QString::number(std::min(count, 99)));
    }
    p_.save();
    p_.setOpacity(p_.opacity() * color.alphaF());
    // The 16 px marker sits in the middle of the 32 px layer, so the layer starts 8 px above and
    // to the left of the box, leaving room for the pointer.
    p_.drawPixmap(QPointF(box.left() - 8, box.top() - 8), layer);
    p_.restore();
  }

  // Rows are 20.25 px high with 4 px between them, so in a well of 100 px the fifth starts at 97
  // and is mostly clipped away. Drawing stops at the first row that would start below the well.
  void paintCards(const QRectF& r) {
    if (a_.preview.cards.isEmpty()) {
      p_.setPen(ink_.faint);
      p_.setFont(tileFont(ink_.family, 14, 400));
      p_.drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("No cards yet"));
      return;
    }
    p_.save();
    p_.setClipRect(r);
    const double height = 15 * 1.35;
    double y = r.top();
    p_.setFont(tileFont(ink_.family, 15, 400));
    for (const QString& front : a_.preview.cards) {
      if (y >= r.bottom()) break;
      icons::paint(p_, icons::cards, QRectF(r.left(), y + (height - 16) / 2, 16, 16),
                   ui::withOpacity(ink_.accent, 0.7));
      p_.setPen(AppTheme::readableInk(ui::withOpacity(ink_.text, 0.92), wellUnder()));
      elided(p_, QRectF(r.left() + 22, y, r.width() - 22, height),
             front.isEmpty() ? QStringLiteral("Untitled card") : front);
      y += height + 4;
    }
    p_.restore();
  }

  // A sketchpad's cover is a view of its own over the well.
  void paintSketch(const QRectF& r, const DocPreview& preview, double radius) {
    if (sketchSlots) sketchSlots->append({r, radius, preview});
  }

  // Fills a two by two grid from the first four children; further ones are not shown and cells
  // without a child get stripes. In an area of 206 by 106 each cell is 100 by 50, and index 3
  // lands 106 to the right and 56 down. depth is 1 for the tile's own grid and 0 for a grid inside
  // a cell. parentFill is used to set cells apart, parentUnder to judge text contrast on glass.
  void paintChildGrid(const QRectF& r, const QList<DocPreview>& children, int depth, const QColor& parentFill,
                      const QColor& parentUnder) {
    const double gap = 6;
    const double w = (r.width() - gap) / 2;
    const double h = (r.height() - gap) / 2;
    if (w <= 0 || h <= 0) return;
    for (int i = 0; i < 4; ++i) {
      const QRectF cell(r.left() + (i % 2) * (w + gap), r.top() + (i / 2) * (h + gap), w, h);
      if (i < children.size())
        paintMini(cell, children[i], depth, parentFill, parentUnder);
      else
        doc_tile::paintStripes(p_, cell,
                               QColor(0, 0, 0, ink_.key == AppThemeKey::cyberObsidian ? 0x12 : 0x0F), 5, 13,
                               depth == 1 ? 18 : 14);
    }
  }

  // Draws a small tile: its shape, a header with icon and title, then paintMiniBody. Three colours
  // are kept apart: fill is the cell's nominal colour, under is what the eye sees behind its body
  // text, and top is the same at the header, where glass is brighter.
  void paintMini(const QRectF& cell, const DocPreview& child, int depth, const QColor& parentFill,
                 const QColor& parentUnder) {
    const bool coloured = !child.color.isEmpty();
    const QColor own = coloured ? ink::colorOf(child.color) : QColor();
    const bool lucid = ink_.key == AppThemeKey::lucid;
    QColor fill;
    if (lucid && !coloured)
      fill = DocTile::_distinct(ink_.surface, parentFill);
    else if (lucid)
      fill = AppTheme::effectiveTileFill(ink_.key, own);
    else
      fill = DocTile::_distinct(coloured ? own : ink_.surface, parentFill);
    // On glass: the backdrop behind this cell through the parent's glass and this one's.
    const std::optional<QColor> behind =
        lucid && !coloured && depth == 1 && host ? AppBackdrop::colourBehind(host, cell) : std::nullopt;
    const QColor under = !lucid || coloured ? fill
                         : behind           ? ui::alphaBlend(kGlassTint, ui::alphaBlend(kGlassTint, *behind))
                                            : ui::alphaBlend(kGlassTint, parentUnder);
    const QColor top = lucid && !coloured ? ui::alphaBlend(kGlassTop, under) : under;
    const QColor plainInk = (lucid && !coloured)          ? QColor(Qt::white)
                            : AppTheme::isLightTile(fill) ? QColor(0, 0, 0, 222)
                                                          : QColor(Qt::white);
    const QColor ink = AppTheme::readableInk(plainInk, under);
    const bool folder = child.summary.kind == doc_kinds::kFolder;
    const double radius = depth == 1 ? 18 : 14;
    const double tab = folder ? (depth == 1 ? 4 : 3) : 0;
    // The least height that holds the header: 8.5 * 1.5 + 6 = 18.75 px, or 22.75 with the 4 px tab
    // of an outer folder cell. In a lower cell the shape keeps this height and is clipped by the
    // cell, so the title is cut rather than squeezed, and the body is left out.
    const double least = 8.5 * 1.5 + 6 + tab;
    QRectF box = cell;
    const bool cut = cell.height() < least;
    if (cut) box.setHeight(least);
    p_.save();
    p_.setClipRect(cell);
    const QPainterPath shape = outline(box, folder, radius, tab);
    p_.setClipPath(shape, Qt::IntersectClip);
    if (lucid && !coloured) {
      QLinearGradient g(box.topLeft(), box.bottomRight());
      g.setStops({{0, QColor::fromRgba(0x2BFFFFFF)},
                  {0.4, QColor::fromRgba(0x14FFFFFF)},
                  {0.75, QColor::fromRgba(0x0BFFFFFF)},
                  {1.0, QColor::fromRgba(0x1CFFFFFF)}});
      p_.fillPath(shape, g);
    } else {
      p_.fillPath(shape, fill);
    }
    const double headerH = 8.5 * 1.5 + 6;
    const QRectF header(box.left(), box.top() + tab, box.width(), headerH);
    // The header's tint lightens or darkens as the title needs.
    const QColor tint = AppTheme::readableInk(ink, ui::alphaBlend(ui::withOpacity(ink, 0.10), top)) == ink
                            ? ui::withOpacity(ink, 0.10)
                            : kWellShade;
    p_.fillRect(header, tint);
    const QColor title = AppTheme::readableInk(ink, ui::alphaBlend(tint, top));
    icons::paint(p_, icons::ofKind(child.summary.kind),
                 QRectF(header.left() + 5, header.center().y() - 4.5, 9, 9), title);
    p_.setPen(title);
    p_.setFont(tileFont(ink_.family, 8.5, 600));
    elided(p_, header.adjusted(17, 0, -5, 0), doc_kinds::shownTitle(child.summary.title));
    if (!cut) {
      const QRectF body(box.left(), header.bottom(), box.width(), box.bottom() - header.bottom());
      // A folder gets the full body because its branch in paintMiniBody adds the 4 px margin
      // itself; the other kinds are inset here.
      paintMiniBody(folder ? body : body.adjusted(4, 4, -4, -4), child, depth, fill, under, ink);
    }
    p_.restore();
  }

  // Picks the body by document kind, with 8 px text on 9.2 px lines. Each branch returns, so the
  // note code at the end is reached by notes and by kinds that have no branch of their own.
  void paintMiniBody(const QRectF& r, const DocPreview& child, int depth, const QColor& fill,
                     const QColor& under, const QColor& ink) {
    const QColor faint = AppTheme::readableInk(ui::withOpacity(ink, 0.6), under);
    p_.setFont(tileFont(ink_.family, 8, 400));
    const double lh = 8 * 1.15;
    const int fit = DocTile::_miniFit(r.height());
    const QString& kind = child.summary.kind;
    // Draws at most fit rows and shortens each to the width; surplus rows are dropped without an
    // ellipsis.
    auto rows = [&](const QList<std::pair<QString, QColor>>& lines) {
      double y = r.top();
      for (qsizetype i = 0; i < lines.size() && i < fit; ++i) {
        p_.setPen(lines[i].second);
        elided(p_, QRectF(r.left(), y, r.width(), lh), lines[i].first);
        y += lh;
      }
    };
    if (kind == doc_kinds::kTaskList) {
      if (child.tasks.isEmpty()) return rows({{QStringLiteral("—"), faint}});
      QList<std::pair<QString, QColor>> lines;
      for (const TaskLine& t : child.tasks) {
        const QString text = t.text.trimmed().isEmpty() ? QStringLiteral("Task") : t.text;
        const QString mark = t.done  ? QStringLiteral("✓ ")
                             : t.sub ? QStringLiteral("◦ ")
                                     : QStringLiteral("○ ");
        lines.append(
            {mark + text, t.done ? faint : AppTheme::readableInk(ui::withOpacity(ink, 0.85), under)});
      }
      return rows(lines);
    }
    if (kind == doc_kinds::kFlashcards) {
      if (child.cards.isEmpty()) return rows({{QStringLiteral("—"), faint}});
      QList<std::pair<QString, QColor>> lines;
      for (const QString& f : child.cards)
        lines.append({QStringLiteral("▪ ") + (f.isEmpty() ? QStringLiteral("Card") : f),
                      AppTheme::readableInk(ui::withOpacity(ink, 0.85), under)});
      return rows(lines);
    }
    if (kind == doc_kinds::kSketchpad) {
      QPainterPath well;
      const double radius = depth == 1 ? 14 : 10;
      well.addRoundedRect(r, radius, radius);
      p_.fillPath(well, kWellShade);
      p_.save();
      p_.setClipPath(well, Qt::IntersectClip);
      paintSketch(r, child, radius);
      p_.restore();
      return;
    }
    if (kind == doc_kinds::kFolder) {
      // A folder shows a count instead of a grid when it is already nested, when its children are
      // not at hand but the badge counts some, or when under 30 px of height is left. An outer
      // folder cell with neither children nor a positive badge goes on to the grid and shows four
      // striped cells.
      const bool count = depth == 0 || (child.childPreviews.isEmpty() && child.badge > 0) || r.height() < 30;
      if (count) {
        p_.setPen(faint);
        elided(p_, QRectF(r.left() + 4, r.top() + 4, r.width() - 8, lh),
               QString::number(std::max(child.badge, 0)) + QStringLiteral(" items"));
        return;
      }
      // Passing depth 0 ends the nesting: folders inside this grid take the count branch above.
      paintChildGrid(r.adjusted(4, 4, -4, -4), child.childPreviews, 0, fill, under);
      return;
    }
    if (kind == doc_kinds::kNote && noteSlots && !child.noteAtts.isEmpty()) {
      noteSlots->append(
          {r, child.summary.id, child.note.value_or(QString()), child.noteAtts, 8, 1.15, faint});
      return;
    }
    // A kind unknown here is shown through its note text, if it has one, rather than as an empty
    // body.
    if (kind == doc_kinds::kNote ||
        !QStringList{doc_kinds::kTaskList, doc_kinds::kFlashcards, doc_kinds::kSketchpad, doc_kinds::kFolder}
             .contains(kind)) {
      QString text = child.note.value_or(QString());
      // Leading blanks and line breaks are skipped, since in a cell of a few lines they could use
      // up all the room.
      qsizetype lead = 0;
      while (lead < text.size() && text.at(lead).isSpace()) ++lead;
      p_.setPen(faint);
      paintLines(r, DocTile::previewHead(text.mid(lead), fit), fit, lh);
    }
  }

  // Set by paintPreview for a coloured tile whose fill is light; paintHeader then draws the star
  // in the text colour instead of gold.
  bool light_ = false;

 private:
  // The colour behind list rows: the well's shade over whatever lies under the tile. It must match
  // the well paintPreview fills, or contrast is judged against the wrong colour.
  QColor wellUnder() const { return ui::alphaBlend(kWellShade, ink_.under); }

  QPainter& p_;
  const DocTile::Args& a_;
  const Ink& ink_;
};

}  // namespace

// A layer of the tile drawn by the tile: its picture over the frost, or the marks over the note previews.
class DocTile::Layer : public QWidget {
 public:
  // The paint function is called on each repaint, so whatever it captures must live as long as the
  // layer. Mouse events pass through to the tile, which does the gesture handling.
  Layer(DocTile* tile, std::function<void(QPainter&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    Q_UNUSED(tile);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

DocTile::DocTile(Args args, QWidget* parent) : View(parent), args_(std::move(args)) {
  setAttribute(Qt::WA_Hover);
  // Decided once, at construction: with frost the picture is painted by the layer, and paintEvent
  // leaves it out. The layer calls renderCache itself, as it may be painted when the pixmap is out
  // of date.
  if (args_.themeKey == AppThemeKey::lucid && Prefs::bgImage().value()) {
    // The picture is drawn over the frost by a layer of its own.
    auto* picture = new Layer(
        this,
        [this](QPainter& p) {
          renderCache();
          p.drawPixmap(0, 0, cache_);
        },
        nullptr);
    auto* frost = new TileFrost(args_.themeKey, 4.5, picture, this);
    frost->setAttribute(Qt::WA_TransparentForMouseEvents);
    frost_ = frost;
  }
  if (!args_.preview.collaborators.isEmpty())
    (new share_ui::TileCollaboratorRow(args_.preview.collaborators, this))
        ->setObjectName(QStringLiteral("tileCollaborators"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  auto* detector = new ui::GestureDetector(this);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapDown = [this](const ui::PointerEvent&) {
    pressed_ = true;
    update();
  };
  tap->onTapCancel = [this] {
    pressed_ = false;
    update();
  };
  // The press tint is cleared first and the callback comes last, so nothing of the tile is touched
  // once the callback has run.
  tap->onTap = [this] {
    pressed_ = false;
    update();
    if (args_.onTap) args_.onTap(QGuiApplication::keyboardModifiers());
  };
  // The right button is accepted only when there is a handler for it, and likewise the long-press
  // recognizer below is added only for a tile that has a handler.
  if (args_.onSecondaryTap) {
    tap->acceptedButtons |= Qt::RightButton;
    tap->onSecondaryTap = [this] {
      pressed_ = false;
      update();
      if (args_.onSecondaryTap) args_.onSecondaryTap();
    };
  }
  if (args_.onLongPress) {
    auto* hold = detector->add(std::make_unique<ui::LongPressGestureRecognizer>());
    hold->onLongPressStart = [this](const ui::PointerEvent&) {
      pressed_ = false;
      update();
      if (args_.onLongPress) args_.onLongPress();
    };
  }
}

// An unchanged value returns early, which spares a full redraw of the picture when a whole
// selection is set again.
void DocTile::setSelected(bool selected) {
  if (args_.selected == selected) return;
  args_.selected = selected;
  // The header makes room for the mark: the picture is drawn again.
  cache_ = QPixmap();
  update();
}

void DocTile::setDropTarget(bool dropTarget) {
  if (args_.dropTarget == dropTarget) return;
  args_.dropTarget = dropTarget;
  // The header leaves room for the mark here as well. A null pixmap makes the next renderCache
  // paint anew, which also refills the slots.
  cache_ = QPixmap();
  update();
}

QString DocTile::shownTitle() const {
  const QString& title = args_.preview.summary.title;
  return doc_kinds::shownTitle(title);
}

// Keeps a cell from melting into its parent. With channels 16 steps apart the sum is 48 / 255 =
// 0.188 and the colour stays; with 15 steps it is 0.176, and the colour is moved 14 % towards
// black on a light parent or white on a dark one. Alpha is kept.
QColor DocTile::_distinct(const QColor& color, const QColor& parentFill) {
  const double sum = std::abs(color.redF() - parentFill.redF()) +
                     std::abs(color.greenF() - parentFill.greenF()) +
                     std::abs(color.blueF() - parentFill.blueF());
  // Compared in 1/1000 so that a sum of exactly 0.18 from 8-bit channels keeps its colour.
  if (std::round(sum * 1000) >= 180) return color;
  const QColor over = luminance(parentFill) >= 0.5 ? QColor(0, 0, 0) : QColor(255, 255, 255);
  const double a = 0.14;
  return QColor::fromRgbF(color.redF() * (1 - a) + over.redF() * a,
                          color.greenF() * (1 - a) + over.greenF() * a,
                          color.blueF() * (1 - a) + over.blueF() * a, color.alphaF());
}

// Lines of 9.2 px that fit, from 1 to 40: 50 px gives 5, and 5 px still gives 1. Without a height
// it is 6.
int DocTile::_miniFit(std::optional<double> height) {
  if (!height) return 6;
  return std::clamp(int(std::floor(*height / (8 * 1.15))), 1, 40);
}

// The same for the large note body with its 21 px lines: 100 px gives 4 and 10 px gives 1, with an
// upper limit of 100.
int DocTile::noteLines(std::optional<double> height) {
  if (!height) return 6;
  return std::clamp(int(std::floor(*height / (15 * 1.4))), 1, 100);
}

// Hover only asks for a repaint; the tint belongs to paintMarks, so the cached picture stays
// valid.
void DocTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  View::enterEvent(event);
}

void DocTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  View::leaveEvent(event);
}

// Replaces the factory for all tiles but redraws none. A picture rendered while there was no
// factory has no note slots until it is rendered again.
void DocTile::setNotePreviewFactory(NotePreviewFactory factory) { notePreviewFactory() = std::move(factory); }

// Returns true only when the picture was painted anew, which tells paintEvent that the slots may
// have changed. The cache holds for one pixel size and one theme object: a 200 by 150 tile at
// ratio 2 needs a 400 by 300 pixmap. Themes are compared by address, and other inputs are not
// checked, so code that changes them must null cache_ itself.
bool DocTile::renderCache() {
  const ui::Theme& theme = ui::Theme::of(this);
  const qreal dpr = devicePixelRatioF();
  if (!cache_.isNull() && cache_.size() == size() * dpr && cacheTheme_ == &theme) return false;
  cache_ = QPixmap(size() * dpr);
  cache_.setDevicePixelRatio(dpr);
  cache_.fill(Qt::transparent);
  QPainter picture(&cache_);
  paintPreview(picture);
  cacheTheme_ = &theme;
  return true;
}

// The render comes first because painting is what fills the slots that syncPreviews reads. The
// stacking from the bottom is frost, preview views, collaborators, marks, and the calls below keep
// that order. A tile without area is skipped.
void DocTile::layoutChildren() {
  if (width() <= 0 || height() <= 0) return;
  renderCache();
  if (frost_) {
    frost_->setGeometry(rect());
    const QPainterPath shape =
        outline(QRectF(rect()), args_.preview.summary.kind == doc_kinds::kFolder, kRadius, kTabRise);
    // The frost is a rectangular widget, so it is masked to the tile's outline, tab included, with
    // the points rounded to whole pixels.
    frost_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    frost_->lower();
  }
  syncPreviews();
  // The collaborators sit over the body's bottom right, under the marks.
  if (auto* row = findChild<QWidget*>(QStringLiteral("tileCollaborators"), Qt::FindDirectChildrenOnly)) {
    // On a tile 200 px wide the row may use 200 - 18 - 14 = 168 px. It is anchored at the right,
    // and hidden when widthFor gives it no width.
    const double left = 6 + kMoat, right = kMoat + 2, bottom = kMoat + 2, h = 26;
    const int w = static_cast<share_ui::TileCollaboratorRow*>(row)->widthFor(width() - left - right);
    row->setGeometry(int(width() - right - w), int(height() - bottom - h), w, int(h));
    row->setVisible(w > 0);
    row->raise();
    if (marks_) marks_->raise();
  }
}

// Brings the child widgets in line with the slots of the last render. Note views are kept when
// number, slot index and rounded rectangle all match, and are otherwise deleted and built again;
// the note's text is not part of the comparison.
void DocTile::syncPreviews() {
  const NotePreviewFactory& factory = notePreviewFactory();
  bool same = previews_.size() == slots_.size();
  for (qsizetype i = 0; same && i < previews_.size(); ++i)
    same = previews_[i]->property("qenSlot").toInt() == int(i) &&
           previews_[i]->geometry() == slots_[i].rect.toRect();
  if (!same) {
    qDeleteAll(previews_);
    previews_.clear();
    for (qsizetype i = 0; factory && i < slots_.size(); ++i) {
      QWidget* view = factory(slots_[i], this);
      // The factory may decline a slot by returning null, so a view's place in the list can differ
      // from its slot index; the index is therefore stored on the view.
      if (!view) continue;
      view->setParent(this);
      view->setAttribute(Qt::WA_TransparentForMouseEvents);
      view->setProperty("qenSlot", int(i));
      view->setGeometry(slots_[i].rect.toRect());
      view->show();
      previews_.append(view);
    }
  }
  syncSketchPreviews();
  // Child widgets are drawn above the tile's own painting, so marks painted by the tile would be
  // hidden under them. The layer is created when first needed and then kept; while it is hidden,
  // paintEvent draws the marks.
  const bool layered = !previews_.isEmpty() || !sketchPreviews_.isEmpty() || frost_;
  if (layered && !marks_)
    marks_ = new Layer(
        this, [this](QPainter& p) { paintMarks(p); }, this);
  if (marks_) {
    marks_->setGeometry(rect());
    marks_->setVisible(layered);
    marks_->raise();
  }
}

void DocTile::syncSketchPreviews() {
  // Views are kept and given their new sketchpads, so that a cover watched stays watched.
  while (sketchPreviews_.size() > sketchSlots_.size()) delete sketchPreviews_.takeLast();
  // Slot and view are matched by position: existing views get new fields, missing ones are
  // created, and surplus ones were removed above from the end. toAlignedRect rounds outwards, so
  // the view covers the whole slot.
  for (qsizetype i = 0; i < sketchSlots_.size(); ++i) {
    const SketchTileSlot& slot = sketchSlots_[i];
    SketchPagePreview::Fields fields = SketchPagePreview::Fields::of(slot.preview);
    if (i == sketchPreviews_.size()) {
      auto* view = new SketchPagePreview(std::move(fields), this);
      view->setAttribute(Qt::WA_TransparentForMouseEvents);
      view->show();
      sketchPreviews_.append(view);
    } else {
      sketchPreviews_[i]->setFields(std::move(fields));
    }
    sketchPreviews_[i]->setCornerRadius(slot.radius);
    sketchPreviews_[i]->setGeometry(slot.rect.toAlignedRect());
  }
}

void DocTile::paintEvent(QPaintEvent*) {
  // The tiles in view paint in one pass; once it is over, the start-up work
  // that waited for them may go.
  if (Repo::waitingForTiles()) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { Repo::tilesShown.set(true); }, Qt::QueuedConnection);
  }
  // The picture of the preview is made once; hover, press and the marks go over it.
  if (renderCache()) {
    QPointer<DocTile> self(this);
    // syncPreviews may create and delete child widgets, so it is queued to run after this paint
    // event rather than in the middle of it.
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->syncPreviews();
        },
        Qt::QueuedConnection);
  }
  QPainter p(this);
  // A printing or recording device gets the picture itself rather than its pixels.
  const bool raster = !p.paintEngine() || p.paintEngine()->type() == QPaintEngine::Raster;
  if (!frost_ && raster) p.drawPixmap(0, 0, cache_);
  // This paints straight to the device, and it clears and refills the slots just as a render into
  // the cache does.
  if (!frost_ && !raster) paintPreview(p);
  if (!marks_ || !marks_->isVisible()) paintMarks(p);
}

// Uses text_ and accent_ as left by the last paintPreview, so a render must have come first. Press
// takes precedence over hover, and the selection tint is added on top of either.
void DocTile::paintMarks(QPainter& p) {
  const ui::Theme& theme = ui::Theme::of(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool folder = args_.preview.summary.kind == doc_kinds::kFolder;
  const QRectF r = QRectF(rect());
  const QPainterPath shape = outline(r, folder, kRadius, kTabRise);
  if (pressed_)
    p.fillPath(shape, ui::withOpacity(accent_, 0.14));
  else if (hovered_)
    p.fillPath(shape, ui::withOpacity(text_, 0.05));
  if (args_.selected || args_.dropTarget) {
    p.fillPath(shape, ui::withOpacity(theme.colors.primary, 0.14));
    // The 3 px pen is centred on its path, so the outline is inset by 1.5 and its radius reduced
    // as much; the border's outer edge then falls on the tile's edge.
    p.strokePath(outline(r.adjusted(1.5, 1.5, -1.5, -1.5), folder, kRadius - 1.5, kTabRise),
                 QPen(theme.colors.primary, 3));
    // Centre (19, 19) with radius 11 covers 8 to 30 px, which paintHeader clears by starting its
    // content at 36. Change the two together.
    const QPointF c(8 + 11, 8 + 11);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.primary);
    p.drawEllipse(c, 11, 11);
    if (args_.dropTarget)
      icons::paint(p, icons::move, QRectF(c.x() - 7, c.y() - 7, 14, 14), theme.colors.onPrimary);
    else
      icons::paint(p, icons::check, QRectF(c.x() - 7, c.y() - 7, 14, 14), theme.colors.onPrimary);
  }
}

// On glass the backdrop behind the tile shows through its tint; elsewhere the tile's own fill.
QColor DocTile::underText(const QColor& fill, std::optional<QColor> tileColor) const {
  if (args_.themeKey != AppThemeKey::lucid) return fill;
  const std::optional<QColor> behind = AppBackdrop::colourBehind(this);
  // When no backdrop colour can be had, the nominal fill serves as the base for the contrast
  // checks.
  if (!behind) return fill;
  return ui::alphaBlend(tileColor ? ui::atOpacity(*tileColor, 0.36) : kGlassTint, *behind);
}

// Paints the whole picture except the marks, and as a side effect refills slots_ and sketchSlots_
// and stores text_ and accent_ for paintMarks. Colours come first, then the tile's surface, then
// header, body, merge notice and caption inside the tile's shape.
void DocTile::paintPreview(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  const DocPreview& pv = args_.preview;
  const bool folder = pv.summary.kind == doc_kinds::kFolder;
  const std::optional<QColor> tileColor =
      pv.color.isEmpty() ? std::nullopt : std::optional<QColor>(ink::colorOf(pv.color));
  const QColor fill = AppTheme::effectiveTileFill(args_.themeKey, tileColor);
  const bool light = tileColor && AppTheme::isLightTile(fill);
  const std::optional<TileWindowScope> window = TileWindowScope::maybeOf(this);
  // An uncoloured tile inside a coloured window does not count as plain: its inks come from the
  // fill instead of the theme, and a body colour is laid under its decoration.
  const bool onWindow = !tileColor && window && window->tileColor && args_.themeKey != AppThemeKey::lucid;
  const bool plain = !tileColor && !onWindow;
  const QColor under = underText(fill, tileColor);
  const QColor well = ui::alphaBlend(kWellShade, under);
  Ink ink;
  ink.family = theme.fontFamily;
  // The order matters: accent and faint are derived from text, so text has to be settled first.
  ink.text = AppTheme::readableInk(plain ? theme.colors.onSurface : AppTheme::onTileSurface(fill), under);
  // The accent is also the badge's text, so it is checked against a 16 % tint over the tile, the
  // opacity paintBadge uses for the pill.
  ink.accent = AppTheme::readableInk(
      plain ? theme.colors.primary : AppTheme::onTileSurface(fill),
      ui::alphaBlend(ui::withOpacity(plain ? theme.colors.primary : ink.text, 0.16), under));
  // Fainter than the title while it still reads on the tile's well.
  ink.faint = AppTheme::readableInk(ui::withOpacity(ink.text, 0.75), well);
  ink.under = under;
  text_ = ink.text;
  accent_ = ink.accent;
  ink.surface = theme.colors.surface;
  ink.primary = theme.colors.primary;
  ink.onPrimary = theme.colors.onPrimary;
  ink.key = args_.themeKey;

  const QRectF r = QRectF(rect());
  const QPainterPath shape = outline(r, folder, kRadius, kTabRise);
  if (onWindow) p.fillPath(shape, AppTheme::tileBodyColor(args_.themeKey, std::nullopt));
  {
    const ui::BoxDecoration deco = AppTheme::tileDecoration(args_.themeKey, kRadius, tileColor);
    // The decoration's own paint is given just the rectangle and knows nothing of the tab, so for
    // a folder its colour and gradient are filled into the tabbed shape by hand, followed by the
    // theme's edge if it has one.
    if (folder) {
      if (deco.color.isValid()) p.fillPath(shape, deco.color);
      if (deco.gradient) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setStops(deco.gradient->stops);
        p.fillPath(shape, g);
      }
      if (const std::optional<QColor> edge = AppTheme::tileEdge(args_.themeKey))
        p.strokePath(shape, QPen(*edge, 1));
    } else {
      deco.paint(p, r);
    }
  }
  p.save();
  p.setClipPath(shape);

  TilePainter tp(p, args_, ink);
  tp.host = this;
  tp.light_ = light;
  // Emptied before each paint because TilePainter only appends; old entries would otherwise lead
  // to duplicate views.
  slots_.clear();
  if (notePreviewFactory()) tp.noteSlots = &slots_;
  sketchSlots_.clear();
  tp.sketchSlots = &sketchSlots_;
  // A folder's header starts below the tab, at 11 + 8 = 19 px, against 12 px for other kinds.
  const double hdrTop = folder ? kTabRise + kTabGap : kHdrTop;
  const QRectF header(kMoat, hdrTop, r.width() - 2 * kMoat, kTileHeaderHeight);
  tp.paintHeader(header);

  double bottom = r.height();
  QRectF caption;
  if (args_.caption) {
    const double ch = 11 * 1.3;
    // On a tile 200 px high the 14.3 px caption starts at 173.7, and the body's limit moves up
    // from 200 to 169.7.
    caption = QRectF(16, r.height() - 12 - ch, r.width() - 24, ch);
    bottom = caption.top() - 4;
  }
  // For a document tile 200 px high the header ends at 30.4 and the body starts at 40.4. Without a
  // caption it is 147.6 px high, with one 117.3. A tile too low for a body gets height zero, not a
  // negative one.
  const QRectF bodyArea(kMoat, header.bottom() + 4 + kTopGap, r.width() - 2 * kMoat,
                        std::max(0.0, bottom - kMoat - (header.bottom() + 4 + kTopGap)));
  if (folder) {
    const QColor parentFill = tileColor ? fill : theme.colors.surface;
    tp.paintChildGrid(bodyArea, pv.childPreviews, 1, parentFill, ink.under);
  } else {
    QPainterPath well;
    well.addRoundedRect(bodyArea, kWellRadius, kWellRadius);
    p.fillPath(well, kWellShade);
    p.save();
    p.setClipPath(well, Qt::IntersectClip);
    const QString& kind = pv.summary.kind;
    const bool lists = kind == doc_kinds::kTaskList || kind == doc_kinds::kFlashcards;
    // Lists have no bottom padding, so their rows run on to the well's edge and are cut there. The
    // left padding is added in the calls below; a sketch takes the whole well instead.
    const QRectF inner = bodyArea.adjusted(0, kPreviewPad, -kPreviewPad, lists ? 0 : -kPreviewPad);
    if (kind == doc_kinds::kTaskList)
      tp.paintTasks(inner.adjusted(kPreviewPad, 0, 0, 0));
    else if (kind == doc_kinds::kSketchpad)
      tp.paintSketch(bodyArea, pv, kWellRadius);
    else if (kind == doc_kinds::kFlashcards)
      tp.paintCards(inner.adjusted(kPreviewPad, 0, 0, 0));
    else
      tp.paintNote(inner.adjusted(kPreviewPad, 0, 0, 0));
    p.restore();
  }
  if (pv.mergePending) {
    // The veil is dark under light text and light under dark text, so the message stands out from
    // the content it dims.
    p.fillRect(bodyArea, luminance(ink.text) >= 0.5 ? QColor(0, 0, 0, 115) : QColor(255, 255, 255, 115));
    p.setPen(ui::withOpacity(ink.text, 0.85));
    p.setFont(tileFont(ink.family, 11.5, 600));
    p.drawText(bodyArea.adjusted(14, 0, -14, 0), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Waiting for the owner to approve merging your changes…"));
  }
  if (args_.caption) {
    QFont f = tileFont(ink.family, 11, 400);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    p.setFont(f);
    p.setPen(ink.accent);
    elided(p, caption, *args_.caption);
  }
  p.restore();
}

EmptyTilesHint::EmptyTilesHint(QString title, QString action, std::optional<QColor> color, QWidget* parent)
    : View(parent), title_(std::move(title)), action_(std::move(action)), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Centres a block of title, 8 px gap and one line that reads "Click", a round plus icon and the
// action. The line is put together by hand because the icon sits in the middle of the text.
void EmptyTilesHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  const QRectF area = QRectF(rect()).adjusted(32, 0, -32, 0);
  QFont titleFont = theme.text.titleMedium.font();
  titleFont.setWeight(QFont::DemiBold);
  const QFont bodyFont = theme.text.bodyMedium.font();
  const QFontMetricsF tm(titleFont);
  const QFontMetricsF bm(bodyFont);
  // At least as high as the 26 px disc, so the icon fits whatever the font size.
  const double lineH = std::max(bm.height() * 1.4, 26.0);
  const double total = tm.height() + 8 + lineH;
  double y = area.center().y() - total / 2;
  p.setFont(titleFont);
  p.setPen(color_.value_or(theme.colors.onSurface));
  p.drawText(QRectF(area.left(), y, area.width(), tm.height()), Qt::AlignCenter, title_);
  y += tm.height() + 8;
  const QString before = QStringLiteral("Click ");
  const QString after = QStringLiteral(" ") + action_;
  // The 30 px are the disc with 2 px on either side, matching the steps of 2 and 28 taken below.
  const double w = bm.horizontalAdvance(before) + 30 + bm.horizontalAdvance(after);
  // A line wider than the area starts at the area's left edge, and the action text is then
  // shortened at the right.
  double x = area.center().x() - std::min(w, area.width()) / 2;
  const QColor body = color_ ? ui::withOpacity(*color_, 0.75) : theme.colors.onSurfaceVariant;
  p.setFont(bodyFont);
  p.setPen(body);
  p.drawText(QRectF(x, y, bm.horizontalAdvance(before), lineH), Qt::AlignVCenter, before);
  x += bm.horizontalAdvance(before) + 2;
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colors.primaryContainer);
  p.drawEllipse(QRectF(x, y + (lineH - 26) / 2, 26, 26));
  icons::paint(p, icons::add, QRectF(x + 4, y + (lineH - 18) / 2, 18, 18), theme.colors.onPrimaryContainer);
  x += 28;
  p.setPen(body);
  const QFontMetricsF m(bodyFont);
  p.drawText(QRectF(x, y, std::max(0.0, area.right() - x), lineH), Qt::AlignVCenter | Qt::TextSingleLine,
             m.elidedText(after, Qt::ElideRight, std::max(0.0, area.right() - x)));
}

namespace doc_tile {

// The share of one gradient repeat that is coloured. The gradient in paintStripes is period /
// sqrt(2) long, so this share of it comes to exactly stripeWidth, measured across the stripe.
double stripeStop(double stripeWidth, double period) { return stripeWidth * std::sqrt(2.0) / period; }

// Diagonal stripes from one repeating gradient. Width 5 and period 13 give a 9.19 px repeat with
// the stop at 0.544: 5 px of colour, then 4.19 px clear, and the pattern recurs every 13 px along
// a horizontal line. stripeWidth * sqrt(2) must stay below period for a gap to remain.
void paintStripes(QPainter& painter, const QRectF& area, const QColor& color, double stripeWidth,
                  double period, double radius) {
  QLinearGradient g(area.topLeft(), area.topLeft() + QPointF(period / 2, -period / 2));
  g.setSpread(QGradient::RepeatSpread);
  const double stop = stripeStop(stripeWidth, period);
  // The transparent stop sits at the next representable number after the coloured one, which gives
  // a hard edge instead of a fade.
  g.setStops({{0, color}, {stop, color}, {std::nextafter(stop, 1.0), Qt::transparent}, {1, Qt::transparent}});
  QPainterPath path;
  if (radius > 0)
    path.addRoundedRect(area, radius, radius);
  else
    path.addRect(area);
  painter.fillPath(path, g);
}

}  // namespace doc_tile
