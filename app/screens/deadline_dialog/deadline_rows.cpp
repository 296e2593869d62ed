/*
 * Lays out and paints the building blocks of the dialog's body: cards that stack rows, rows that
 * set items side by side, and the text lines, chips and radio rows. Heights are worked out from
 * the inside: a row asks its stretching items how high they get at the width left to them, and a
 * card adds up its rows. Measuring and placing are separate passes over the same lists, so a
 * change to a margin or gap has to be made in both.
 */
#include "screens/deadline_dialog/deadline_rows.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>

#include "screens/panes/locate_pulse_level.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace deadline_rows {

namespace {

int hinted(const QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

}  // namespace

// ---- card ----

SectionCard::SectionCard(QWidget* parent) : ui::View(parent) { watch(glow_); }

// The order of the calls is the order from top to bottom, and it gives the row indices that
// markSection takes.
void SectionCard::add(QWidget* row) {
  row->setParent(this);
  rows_.push_back(row);
  requestLayout();
}

// Must use the same margins and row heights as layoutChildren, or the last row is cut off or
// leaves a gap: rows of 44 and 60 make 4 + 104 + 4 = 112.
int SectionCard::heightFor(int width) const {
  int h = 4;
  for (const QWidget* row : rows_) h += hinted(row, width);
  return h + 4;
}

void SectionCard::layoutChildren() {
  int y = 4;
  for (QWidget* row : rows_) {
    const int h = hinted(row, width());
    row->setGeometry(0, y, width(), h);
    y += h;
  }
}

// The range is half open: `end` is the index after the section's last row.
void SectionCard::markSection(int first, int end) {
  sectionFirst_ = first;
  sectionEnd_ = end;
}

// Compared with the rows present now, so rows added after the mark count: a mark of 0 to 3 is the
// whole card at 3 rows but a part of it at 5.
bool SectionCard::wholeCard() const { return sectionFirst_ <= 0 && sectionEnd_ >= rows_.size(); }

QRectF SectionCard::sectionBox() const {
  if (wholeCard()) return QRectF(rect());
  // Both ends are held within the rows, and `end` is never below `first`, so the lookups below
  // stay in range; an empty section gives an empty box.
  const int first = std::clamp(sectionFirst_, 0, int(rows_.size()));
  const int end = std::clamp(sectionEnd_, first, int(rows_.size()));
  if (first == end) return {};
  const int top = rows_[first]->y();
  // QRect::bottom is the last pixel inside, so a row at 48 that is 44 high reports 91, and 1 more
  // gives its lower edge, 92.
  const int bottom = rows_[end - 1]->geometry().bottom() + 1;
  return QRectF(6, top, width() - 12, bottom - top);
}

void SectionCard::glow() { glow_.forward(0); }

void SectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(theme.colors.onSurface, theme.dark ? 0.06 : 0.04));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
  // Outside a run of the glow the card stops after its plain background.
  if (!glow_.isAnimating()) return;
  const double level = locate_pulse::level(glow_.value());
  if (level <= 0) return;
  p.setBrush(ui::atOpacity(theme.colors.primary, 0.14 * level));
  const double radius = wholeCard() ? 16 : 12;
  p.drawRoundedRect(sectionBox(), radius, radius);
}

// ---- text ----

TextLine::TextLine(QString text, double pixelSize, Tone tone, QWidget* parent, int maxLines)
    : ui::View(parent), text_(std::move(text)), pixelSize_(pixelSize), tone_(tone), maxLines_(maxLines) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Measuring and painting both take the font from here, so the height always fits the text as
// drawn. Qt takes whole pixel sizes, hence the rounding: 12.5 becomes 13.
QFont TextLine::font() const {
  QFont f = QWidget::font();
  f.setPixelSize(int(std::round(pixelSize_)));
  if (semibold) f.setWeight(QFont::DemiBold);
  return f;
}

// The 8 pixels are the 4 that paintEvent leaves free above and below. With a line spacing of 18,
// text that wraps to 54 pixels is 3 lines; a maxLines_ of 2 cuts that to 2 * 18 + 8 = 44. A
// maxLines_ of 0 sets no limit.
int TextLine::heightFor(int width) const {
  const QFontMetrics metrics(font());
  if (maxLines_ == 1 || width <= 0) return metrics.height() + 8;
  const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text_);
  int lines = std::max(1, bounds.height() / std::max(1, metrics.lineSpacing()));
  if (maxLines_ > 0) lines = std::min(lines, maxLines_);
  return lines * metrics.lineSpacing() + 8;
}

QSize TextLine::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text_) + 2, heightFor(10000)};
}

void TextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  QColor ink = colors.onSurface;
  if (tone_ == Tone::muted) ink = ui::atOpacity(colors.onSurface, 0.6);
  if (tone_ == Tone::primary) ink = colors.primary;
  if (tone_ == Tone::error) ink = colors.error;
  p.setPen(ink);
  p.setFont(font());
  const QRect area = rect().adjusted(0, 4, 0, -4);
  if (maxLines_ == 1) {
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    return;
  }
  p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// ---- row ----

Row::Row(std::optional<char16_t> icon, QWidget* parent) : ui::Pressable(parent), icon_(icon) {
  setFocusPolicy(Qt::NoFocus);
}

ui::Button* Row::addClose(const QString& tooltip, std::function<void()> action) {
  auto* button = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("✕"), this);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->onPressed = std::move(action);
  items_.push_back({button, false});
  return button;
}

QSize Row::sizeHint() const { return {320, rowHeight}; }

// Only stretching items can make the row higher than rowHeight. They are measured at the width
// that the icon side, padding and fixed items leave, with a floor of 40 pixels.
int Row::heightForWidth(int width) const {
  int h = rowHeight;
  int fixed = contentLeft() + kPad;
  for (const Item& item : items_)
    if (!item.stretch && item.widget->isVisibleTo(this)) fixed += item.widget->sizeHint().width() + 6;
  for (const Item& item : items_)
    if (item.stretch && item.widget->hasHeightForWidth())
      h = std::max(h, item.widget->heightForWidth(std::max(40, width - fixed)));
  return h;
}

// The first pass adds up the fixed items, each with a 6-pixel gap; the second places the items
// from left to right and shares the remaining room equally among the stretching ones.
void Row::layoutChildren() {
  int fixed = 0;
  int stretches = 0;
  for (const Item& item : items_) {
    if (item.stretch)
      ++stretches;
    else
      fixed += std::min(item.widget->sizeHint().width(), width()) + 6;
  }
  const int room = std::max(40, width() - contentLeft() - kPad - fixed);
  int x = contentLeft();
  for (const Item& item : items_) {
    const int w =
        item.stretch ? room / std::max(1, stretches) : std::min(item.widget->sizeHint().width(), width());
    const int h = item.widget->hasHeightForWidth() ? item.widget->heightForWidth(w)
                                                   : std::min(item.widget->sizeHint().height(), height());
    // Centred vertically and never higher than the row: a 20-pixel item in a 48-pixel row starts
    // at 14.
    item.widget->setGeometry(x, (height() - std::min(h, height())) / 2, w, std::min(h, height()));
    x += w + 6;
  }
}

void Row::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  if (onPressed && stateLayer() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.onSurface, 0.06 * stateLayer()));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 10, 10);
  }
  if (icon_) {
    // Centred in the first rowHeight pixels, not in the whole row, so the icon stays near the top
    // when text wraps: with a rowHeight of 48 in a row 90 high it starts at 14.5.
    const QRectF box(kPad + (kIconSlot - 19) / 2.0, std::min(height(), rowHeight) / 2.0 - 9.5, 19, 19);
    icons::paint(p, *icon_, box, iconColor.value_or(ui::atOpacity(colors.onSurface, 0.7)));
  }
}

Row* actionRow(char16_t icon, const QString& text, std::function<void()> action, QWidget* parent) {
  auto* row = new Row(icon, parent);
  row->iconColor = QColor();
  // The label stretches and has a single line, so a text too long for the row is elided and
  // doesn't raise it.
  auto* label = row->add(new TextLine(text, 14, TextLine::Tone::primary, nullptr, 1), true);
  row->setAccessibleName(label->text());
  row->onPressed = std::move(action);
  row->setCursor(Qt::PointingHandCursor);
  return row;
}

// ---- chip ----

Chip::Chip(QString text, bool active, QWidget* parent)
    : ui::Pressable(parent), text_(std::move(text)), active_(active) {
  setAccessibleName(text_);
  setCursor(Qt::PointingHandCursor);
}

QSize Chip::sizeHint() const {
  QFont f = ui::fontOf(this, 14);
  // 10 pixels of padding on each side; the font must match the one in paintEvent, or the text no
  // longer fits.
  return {QFontMetrics(f).horizontalAdvance(text_) + 20, 32};
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // An active chip keeps a constant tint and ignores the state layer; an inactive one has no
  // background until the state layer rises.
  const double layer = active_ ? 0.12 : 0.06 * stateLayer();
  if (layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(active_ ? colors.primary : colors.onSurface, layer));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  QFont f = ui::fontOf(this, 14);
  p.setFont(f);
  p.setPen(colors.onSurface);
  p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace deadline_rows

namespace deadline_rows {

RadioRow::RadioRow(QString text, bool selected, std::function<void()> action, QWidget* parent)
    : ui::Pressable(parent), text_(std::move(text)), selected_(selected) {
  setAccessibleName(text_);
  setCursor(Qt::PointingHandCursor);
  onPressed = std::move(action);
}

void RadioRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(colors.onSurface, 0.06 * stateLayer()));
  // The mark has a 22-pixel slot after the 24-pixel margin, so its centre is at 35.
  const QPointF centre(24 + 11, height() / 2.0);
  const QColor mark = selected_ ? colors.primary : ui::atOpacity(colors.onSurface, 0.7);
  p.setPen(QPen(mark, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, 9, 9);
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(centre, 5, 5);
  }
  QFont f = ui::fontOf(this, 15);
  p.setFont(f);
  p.setPen(colors.onSurface);
  // The text starts at 66, 20 pixels after the mark's slot, and ends 24 before the right edge: 310
  // pixels in a row 400 wide.
  p.drawText(QRect(24 + 22 + 20, 0, width() - 24 - 22 - 20 - 24, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text_);
}

}  // namespace deadline_rows
