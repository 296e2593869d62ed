/*
 * Draws the tile screens' glyphs and styles the two buttons that go with them. Painting takes one
 * of two paths: icons with a counterpart in header_icons are handed over whole, and the rest are
 * built here from strokes on a 24-unit grid scaled to the box. The icon button draws through the
 * same paint function from a callback that reads its fields at paint time. Both buttons compute
 * their look afresh in ownStyle, so a setter has only to store a value and ask for a repaint.
 */
#include "screens/home/tile_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/doc_kinds.h"
#include "kit/glass_buttons.h"
#include "kit/header_icons.h"
#include "ui/theme.h"

namespace {

// Maps the 24-unit grid into the box.
struct Grid {
  // The unit comes from the width alone, so the box should be square. An 18 px box gives a unit of
  // 0.75, and at(12, 12) lands 9 px in from its left and top.
  QRectF box;
  double u() const { return box.width() / 24.0; }
  QPointF at(double x, double y) const { return box.topLeft() + QPointF(x * u(), y * u()); }
  QRectF rect(double x, double y, double w, double h) const { return {at(x, y), QSizeF(w * u(), h * u())}; }
};

// Strokes one open polyline in grid units. A single path lets the pen round the inner corners. The
// path is also filled with the current brush, so callers keep the brush empty.
void line(QPainter& p, const Grid& g, std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first)
      path.moveTo(g.at(pt.x(), pt.y()));
    else
      path.lineTo(g.at(pt.x(), pt.y()));
    first = false;
  }
  p.drawPath(path);
}

}  // namespace

namespace tile_icons {

// A kind that matches none of the tests gets the note icon, so the result can always be drawn.
TileIcon forKind(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return TileIcon::tasklist;
  if (kind == doc_kinds::kFlashcards) return TileIcon::flashcards;
  if (kind == doc_kinds::kFolder || kind == u"home")
    return kind == u"home" ? TileIcon::home : TileIcon::folder;
  if (kind == doc_kinds::kSketchpad) return TileIcon::sketchpad;
  return TileIcon::note;
}

// Icons handled in this first switch return before the painter is saved or changed here; the
// others fall out of it to the grid drawing below.
void paint(QPainter& p, TileIcon icon, const QRectF& box, const QColor& color) {
  switch (icon) {
    case TileIcon::note:
      return header_icons::paint(p, HeaderIcon::note, box, color);
    case TileIcon::tasklist:
      return header_icons::paint(p, HeaderIcon::checklist, box, color);
    case TileIcon::flashcards:
      return header_icons::paint(p, HeaderIcon::cards, box, color);
    case TileIcon::sketchpad:
      return header_icons::paint(p, HeaderIcon::pen, box, color);
    case TileIcon::folder:
      return header_icons::paint(p, HeaderIcon::folder, box, color);
    case TileIcon::rename:
      return header_icons::paint(p, HeaderIcon::edit, box, color);
    case TileIcon::close:
      return header_icons::paint(p, HeaderIcon::close, box, color);
    case TileIcon::search:
      return header_icons::paint(p, HeaderIcon::search, box, color);
    case TileIcon::eye:
      return header_icons::paint(p, HeaderIcon::eye, box, color);
    case TileIcon::file:
      return header_icons::paint(p, HeaderIcon::pdf, box, color);
    default:
      break;
  }
  // The cases below leave by break, not return, so that the matching restore at the end runs.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const Grid g{box};
  // The pen scales with the box: 2 px wide at 24 px, 1.5 px at 18 px.
  p.setPen(QPen(color, 2 * g.u(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case TileIcon::star: {
      QPainterPath star;
      // Ten corners 36 degrees apart alternate between the outer radius 10 and the inner 4.2. The
      // first angle is -90 degrees, which is up because y grows downwards, so the star starts at
      // (12, 2.6).
      for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 10 : 4.2;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt = g.at(12 + r * std::cos(a), 12.6 + r * std::sin(a));
        i == 0 ? star.moveTo(pt) : star.lineTo(pt);
      }
      star.closeSubpath();
      p.setBrush(color);
      p.drawPath(star);
      break;
    }
    case TileIcon::plus:
      line(p, g, {{12, 5}, {12, 19}});
      line(p, g, {{5, 12}, {19, 12}});
      break;
    case TileIcon::check:
      line(p, g, {{5, 12.5}, {10, 17.5}, {19, 7}});
      break;
    case TileIcon::cloudDownload: {
      QPainterPath cloud;
      cloud.moveTo(g.at(7, 17));
      // Angles run counterclockwise from three o'clock, so the negative sweeps go clockwise over
      // the cloud. arcTo joins each arc to the last with a straight line. The path stays open at
      // the bottom, from x 7 to 18.5, where the arrow passes through.
      cloud.arcTo(g.rect(2, 9, 8, 8), 270, -180);
      cloud.arcTo(g.rect(5, 4, 12, 12), 160, -150);
      cloud.arcTo(g.rect(15, 9, 7, 8), 90, -180);
      p.drawPath(cloud);
      line(p, g, {{12, 12}, {12, 21}});
      line(p, g, {{9, 18}, {12, 21}, {15, 18}});
      break;
    }
    case TileIcon::chevronRight:
      line(p, g, {{9, 6}, {15, 12}, {9, 18}});
      break;
    case TileIcon::sort:
      line(p, g, {{7, 4}, {7, 20}});
      line(p, g, {{3, 16}, {7, 20}, {11, 16}});
      line(p, g, {{17, 20}, {17, 4}});
      line(p, g, {{13, 8}, {17, 4}, {21, 8}});
      break;
    case TileIcon::trash:
      line(p, g, {{3, 6}, {21, 6}});
      line(p, g, {{8, 6}, {8, 3}, {16, 3}, {16, 6}});
      line(p, g, {{5, 6}, {6, 21}, {18, 21}, {19, 6}});
      break;
    case TileIcon::archive:
    case TileIcon::unarchive:
      p.drawRoundedRect(g.rect(2, 3, 20, 5), g.u(), g.u());
      line(p, g, {{4, 8}, {4, 21}, {20, 21}, {20, 8}});
      if (icon == TileIcon::archive) {
        line(p, g, {{10, 12}, {14, 12}});
      } else {
        line(p, g, {{12, 18}, {12, 11}});
        line(p, g, {{9, 14}, {12, 11}, {15, 14}});
      }
      break;
    case TileIcon::share:
      p.drawEllipse(g.rect(15, 2, 6, 6));
      p.drawEllipse(g.rect(3, 9, 6, 6));
      p.drawEllipse(g.rect(15, 16, 6, 6));
      // The ends lie on the circles' rims: (8.6, 10.5) is about 3 units, one radius, from the
      // centre (6, 12).
      line(p, g, {{8.6, 10.5}, {15.4, 6.5}});
      line(p, g, {{8.6, 13.5}, {15.4, 17.5}});
      break;
    case TileIcon::duplicate:
      p.drawRoundedRect(g.rect(8, 8, 14, 14), 2 * g.u(), 2 * g.u());
      line(p, g, {{4, 16}, {2, 16}, {2, 2}, {16, 2}, {16, 4}});
      break;
    case TileIcon::palette:
      p.drawEllipse(g.rect(2, 2, 20, 20));
      // Set only after the ring is drawn, so the ring stays hollow and the dots are filled. The
      // pen adds one unit to each dot's radius of 0.9.
      p.setBrush(color);
      for (const QPointF c : {QPointF(8, 9), QPointF(12, 6.5), QPointF(16, 9), QPointF(8.5, 14)})
        p.drawEllipse(g.at(c.x(), c.y()), 0.9 * g.u(), 0.9 * g.u());
      break;
    case TileIcon::move:
      line(p, g, {{5, 9}, {2, 12}, {5, 15}});
      line(p, g, {{9, 5}, {12, 2}, {15, 5}});
      line(p, g, {{15, 19}, {12, 22}, {9, 19}});
      line(p, g, {{19, 9}, {22, 12}, {19, 15}});
      line(p, g, {{2, 12}, {22, 12}});
      line(p, g, {{12, 2}, {12, 22}});
      break;
    case TileIcon::home:
      // The first point is repeated at the end because line() does not close its path.
      line(p, g, {{3, 10}, {12, 3}, {21, 10}, {21, 21}, {3, 21}, {3, 10}});
      line(p, g, {{9, 21}, {9, 14}, {15, 14}, {15, 21}});
      break;
    case TileIcon::link:
      line(p, g, {{10, 14}, {14, 10}});
      p.drawRoundedRect(g.rect(2, 11, 10, 7), 3.5 * g.u(), 3.5 * g.u());
      p.drawRoundedRect(g.rect(12, 6, 10, 7), 3.5 * g.u(), 3.5 * g.u());
      break;
    case TileIcon::reset:
      p.drawEllipse(g.rect(3, 3, 18, 18));
      line(p, g, {{5.6, 5.6}, {18.4, 18.4}});
      break;
    case TileIcon::selectAll:
      p.drawRoundedRect(g.rect(3, 3, 18, 18), 2 * g.u(), 2 * g.u());
      line(p, g, {{7, 12}, {10.5, 15.5}, {17, 9}});
      break;
    case TileIcon::restore:
      // drawArc counts in sixteenths of a degree. The arc runs counterclockwise from twelve
      // o'clock to three o'clock, leaving the upper right quarter open ahead of the arrowhead.
      p.drawArc(g.rect(3, 3, 18, 18), 90 * 16, 270 * 16);
      line(p, g, {{12, 3}, {9, 0.5}});
      line(p, g, {{12, 3}, {9, 5.5}});
      line(p, g, {{12, 8}, {12, 12}, {15, 14}});
      break;
    case TileIcon::menu:
      line(p, g, {{4, 6}, {20, 6}});
      line(p, g, {{4, 12}, {20, 12}});
      line(p, g, {{4, 18}, {20, 18}});
      break;
    case TileIcon::newFolder:
      header_icons::paint(p, HeaderIcon::folder, box, color);
      line(p, g, {{12, 11}, {12, 17}});
      line(p, g, {{9, 14}, {15, 14}});
      break;
    default:
      break;
  }
  p.restore();
}

}  // namespace tile_icons

TileIconButton::TileIconButton(TileIcon icon, QString label, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon), label_(std::move(label)) {
  setToolTip(label_);
  setAccessibleName(label_);
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    p.save();
    // With the origin moved to the centre and the box laid around it, the rotation turns the icon
    // in place.
    p.translate(box.center());
    p.rotate(turn_);
    tile_icons::paint(p, icon_, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), ink);
    p.restore();
  });
}
std::optional<ui::ButtonStyle> TileIconButton::ownStyle() const {
  const QColor ink = color_.value_or(ui::Theme::of(this).colors.onSurface);
  // The shorter side sets the disc, and the insets split what is left over. At 48 by 40, d is 40,
  // the side insets are 3.5, the top and bottom ones -0.5, and a 20 px icon gets a padding of 10.
  const double d = std::min(width(), height());
  ui::ButtonStyle s;
  if (fill_) {
    s.background = *fill_;
    // 90 of 255 replaces the fill's own alpha rather than scaling it.
    s.disabledBackground = QColor(fill_->red(), fill_->green(), fill_->blue(), 90);
  }
  s.foreground = ink;
  s.disabledForeground = ui::withOpacity(ink, 0.38);
  s.inset = QMarginsF((width() - d) / 2 - 0.5, (height() - d) / 2 - 0.5, (width() - d) / 2 - 0.5,
                      (height() - d) / 2 - 0.5);
  s.height = d;
  s.iconSize = size_;
  s.horizontalPadding = (d - size_) / 2;
  return s;
}
TileTextButton::TileTextButton(QString text, bool filled, QWidget* parent)
    : Button(Variant::Text, std::move(text), {}, parent), filled_(filled) {
  // The parameter has been moved from by now, so the name is read back from the button.
  setAccessibleName(this->text());
}
void TileTextButton::setText(QString text) {
  // Must come before the next line, which moves the text away.
  setAccessibleName(text);
  Button::setText(std::move(text));
}
QSize TileTextButton::sizeHint() const {
  // Has to match the font in ownStyle, or the width is measured for other glyphs. The 32 px cover
  // that style's 12 px padding on both sides and leave 8 spare.
  QFont f(ui::Theme::of(this).fontFamily);
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  return {int(QFontMetricsF(f).horizontalAdvance(text())) + 32, 40};
}
std::optional<ui::ButtonStyle> TileTextButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor ink = color_.value_or(filled_ ? theme.colors.onPrimary : theme.colors.primary);
  QFont f(theme.fontFamily);
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  ui::ButtonStyle s;
  if (filled_) {
    s.background = theme.colors.primary;
    s.disabledBackground = ui::atOpacity(theme.colors.primary, 0.38);
  }
  s.foreground = ink;
  QColor faded = ink;
  // An opaque ink fades to 0.38 on a plain button and 0.78 on a filled one, where it must still
  // show on the faded fill.
  faded.setAlphaF(0.38 * ink.alphaF() + (filled_ ? 0.4 : 0));
  s.disabledForeground = faded;
  s.label = glass_buttons::textOf(f);
  s.horizontalPadding = 12;
  return s;
}
