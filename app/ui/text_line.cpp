/*
 * Measures a line when it is set but shapes it only when it is drawn. set() cuts the text to its
 * room and marks the layout stale if the cut text changed; draw() shapes again when the layout is
 * stale or the painter's font or direction differs, then places the kept line in the box.
 */
#include "ui/text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <utility>

namespace ui {
namespace {

// Left and right as the direction turns them, unless the alignment is absolute.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment align) {
  // With no horizontal flag the text starts at the reading side: left becomes right under
  // right-to-left. Centred and justified text has neither bit and passes unturned.
  if (!(align & Qt::AlignHorizontal_Mask)) align |= Qt::AlignLeft;
  if (!(align & Qt::AlignAbsolute) && (align & (Qt::AlignLeft | Qt::AlignRight)) &&
      direction == Qt::RightToLeft)
    align ^= Qt::AlignLeft | Qt::AlignRight;
  return align;
}

}  // namespace

void TextLine::set(const QString& text, const QFont& font, std::optional<double> room) {
  if (measured_ && text == text_ && font == font_ && room == room_) return;
  text_ = text;
  font_ = font;
  room_ = room;
  const QFontMetricsF fm(font);
  QString shown = room ? fm.elidedText(text, Qt::ElideRight, *room) : text;
  width_ = fm.horizontalAdvance(shown);
  measured_ = true;
  // The layout holds for the same text in the painter's font, which drawing checks.
  if (shown == shown_) return;
  // A new font alone does not clear laidOut_, since draw() compares the painter's font with
  // laidFont_ itself.
  shown_ = std::move(shown);
  laidOut_ = false;
}

// Lays the line out as drawText does: one line of unbounded width with its trailing spaces, tabs and
// line breaks as spaces, aligned left within the layout.
void TextLine::layOut(const QFont& drawn, Qt::LayoutDirection direction) {
  // Works on a copy, so text() still returns the tabs and line breaks.
  QString text = shown_;
  for (QChar& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  layout_.setText(text);
  layout_.setFont(drawn);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout_.setTextOption(option);
  // Keeps the shaped glyphs after endLayout(), so later draws reuse them.
  layout_.setCacheEnabled(true);
  layout_.beginLayout();
  QTextLine line = layout_.createLine();
  line.setLineWidth(0x01000000);
  line.setPosition(QPointF(0, 0));
  layout_.endLayout();
  height_ = line.ascent() + line.descent();
  natural_ = line.naturalTextWidth();
  laidFont_ = drawn;
  laidDirection_ = direction;
  laidOut_ = true;
  ++shapes_;
}

void TextLine::draw(QPainter& p, const QRectF& box, int flags) {
  if (shown_.isEmpty() || p.pen().style() == Qt::NoPen) return;
  const Qt::LayoutDirection direction = p.layoutDirection();
  if (!laidOut_ || p.font() != laidFont_ || direction != laidDirection_) layOut(p.font(), direction);
  const Qt::Alignment align = visualAlignment(direction, Qt::Alignment(flags));
  double yoff = 0;
  if (align & Qt::AlignBottom)
    yoff = box.height() - height_;
  else if (align & Qt::AlignVCenter)
    yoff = (box.height() - height_) / 2;
  double xoff = 0;
  // Overlong text gives a negative offset: 120 wide, centred in 100, starts at -10 and sticks out
  // on both sides.
  if (align & Qt::AlignRight)
    xoff = box.width() - natural_;
  else if (align & Qt::AlignHCenter)
    xoff = (box.width() - natural_) / 2;
  const QRectF bounds(box.x() + xoff, box.y() + yoff, natural_, height_);
  // The clip costs a save and restore, so it is set only when the text leaves the box.
  const bool clip = !(flags & Qt::TextDontClip) && !box.contains(bounds);
  if (clip) {
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
  }
  const QTextLine line = layout_.lineAt(0);
  const double advance = line.horizontalAdvance();
  double x = 0;
  if (align & Qt::AlignRight)
    x = box.width() - advance;
  else if (align & Qt::AlignHCenter)
    x = (box.width() - advance) / 2;
  line.draw(&p, QPointF(box.x() + x, box.y() + yoff));
  if (clip) p.restore();
}

}  // namespace ui
