/*
 * Shows the gesture switches as captioned boxes in one or two columns, under a header with back
 * and close buttons. A row reports the opposite of its value when activated, and the panel wraps
 * that into a function that sets one field of the preferences; neither changes its own state, so a
 * new value shows only once the rows are built again from new preferences. place computes the
 * geometry for a given width, and measuring, child layout and painting read it by the index of
 * boxes_. Row heights in turn come from the wrapped title and hint, so width has to be known
 * before height.
 */
#include "screens/sketch/chrome/sketch_gestures_panel.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr int kHeader = 44;
constexpr int kHeaderRule = 9;
constexpr int kGesturesPad = 10;
// Space from a box's top to its first row or note: 4 above the caption and 30 for the caption
// itself, the figures place uses for the caption's rectangle.
constexpr int kCaption = 4 + 30;
constexpr int kFooter = 12 + 16 + 8;
constexpr int kBadge = 34;
// Text starts at 14 + 34 + 12 = 60, clear of the badge. With the 64 kept for the switch, a row 360
// wide leaves 236 for title and hint.
constexpr int kTextLeft = 14 + kBadge + 12;
constexpr int kSwitchRoom = 64;
const QString kFingerNote = QStringLiteral(
    "Not available while Drawing input is set to Finger, because one finger draws. Switch to "
    "Pen / Stylus to use these.");

using sketch_panels::iconFont;

// The height of wrapped muted text of size 12 at line height 1.3.
double wrappedHeight(const QWidget* w, const QString& text, double width) {
  // The font's own wrapped height serves only to count lines; the result uses the fixed 15.6 per
  // line that drawWrapped advances by. Three wrapped lines give 46.8 whatever the font's spacing.
  // Rounding absorbs a measured height that is not an exact multiple of the spacing, and the lower
  // bound keeps one line for empty text.
  const QFontMetricsF m(ui::fontOf(w, 12));
  const QRectF r = m.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text);
  const double lines = std::max(1.0, std::round(r.height() / m.lineSpacing()));
  return lines * 12 * 1.3;
}

void drawWrapped(QPainter& p, const QWidget* w, const QRectF& box, const QString& text, const QColor& color) {
  QFont font = ui::fontOf(w, 12);
  p.setFont(font);
  p.setPen(color);
  // One line at a time keeps the 1.3 line height whatever the font's own spacing.
  const QFontMetricsF m(font);
  // Greedy wrapping at single spaces: a word joins the line while the whole still fits. Nothing is
  // broken inside a word, so one wider than the box gets a line of its own and runs past the edge.
  // Drawing does not stop at the bottom of the box.
  QStringList words = text.split(u' ');
  double y = box.top();
  QString line;
  const auto flush = [&] {
    p.drawText(QRectF(box.left(), y, box.width(), 12 * 1.3), Qt::AlignVCenter | Qt::AlignLeft, line);
    y += 12 * 1.3;
    line.clear();
  };
  for (const QString& word : words) {
    const QString next = line.isEmpty() ? word : line + u' ' + word;
    // The test for an empty line stops a too-wide first word from flushing a blank line before
    // itself.
    if (!line.isEmpty() && m.horizontalAdvance(next) > box.width()) {
      flush();
      line = word;
    } else {
      line = next;
    }
  }
  // The loop flushes a line only when the next word overflows it, so the last line is still
  // pending here.
  if (!line.isEmpty()) flush();
}

}  // namespace

// ---- a gesture row ----

SketchGestureRow::SketchGestureRow(char16_t icon, QString title, QString hint, bool value,
                                   std::function<void(bool)> onChange, QWidget* parent)
    : ui::Pressable(parent),
      icon_(icon),
      title_(std::move(title)),
      hint_(std::move(hint)),
      value_(value),
      onChange_(std::move(onChange)) {
  setAccessibleName(title_);
  toggle_ = new ui::Toggle(ui::Toggle::Kind::Switch, {}, this);
  toggle_->setChecked(value_);
  toggle_->setAccessibleName(title_);
  // The row takes every click, the switch's too, so that one click is one change.
  toggle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without focus the switch cannot be toggled from the keyboard apart from the row, which would
  // flip the picture without calling onChange_.
  toggle_->setFocusPolicy(Qt::NoFocus);
  // An empty callback is how a caller asks for an unavailable row; the stored value still shows in
  // the switch, but it cannot be changed.
  if (onChange_) {
    setCursor(Qt::PointingHandCursor);
  } else {
    setEnabled(false);
    toggle_->setEnabled(false);
  }
}

// value_ stays as it was, so a second activation before the row is rebuilt reports the same new
// value again instead of switching back.
void SketchGestureRow::activate() {
  if (onChange_) onChange_(!value_);
}

// A title longer than its room wraps onto more lines, and the hint follows it.
QRectF SketchGestureRow::titleBox(int width) const {
  // The lower bound of 1 keeps the wrapping width positive while the row is narrower than its
  // badge and switch, as it can be before the first layout.
  const double w = std::max(1, width - kTextLeft - kSwitchRoom);
  const QRectF lines = QFontMetricsF(ui::fontOf(this, 15))
                           .boundingRect(QRectF(0, 0, w, 1e6), Qt::AlignLeft | Qt::TextWordWrap, title_);
  return QRectF(kTextLeft, 10, w, std::max(20.0, std::ceil(lines.height())));
}

QRectF SketchGestureRow::hintBox(int width) const {
  const QRectF title = titleBox(width);
  return QRectF(title.left(), title.bottom(), title.width(), wrappedHeight(this, hint_, title.width()));
}

// With a one-line title the hint starts at 30. A one-line hint ends at 45.6, and with 10 below
// makes 55.6, so the minimum of 56 applies; a two-line hint gives 61.2 + 10, rounded up to 72.
int SketchGestureRow::heightFor(int width) const {
  return int(std::ceil(std::max<double>(56, hintBox(width).bottom() + 10)));
}

void SketchGestureRow::layoutChildren() {
  const QSize s = toggle_->sizeHint();
  toggle_->setGeometry(width() - s.width() - 6, (height() - s.height()) / 2, s.width(), s.height());
}

void SketchGestureRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const bool on = enabledRow() && value_;
  // The painter's opacity holds for everything drawn after this, so badge, title and hint fade
  // together. The switch is a child widget and paints itself.
  if (!enabledRow()) p.setOpacity(0.45);
  if (const double layer = stateLayer(); layer > 0 && enabledRow()) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(colors.onSurface, 0.08 * layer));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
  const QColor muted = ui::withAlpha(colors.onSurface, 0.6);
  const QRectF badge(14, (height() - kBadge) / 2.0, kBadge, kBadge);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? ui::withAlpha(colors.primary, 0.14) : ui::withAlpha(colors.onSurface, 0.07));
  p.drawEllipse(badge);
  p.setFont(iconFont(17));
  p.setPen(on ? colors.primary : muted);
  p.drawText(badge, Qt::AlignCenter, QString(QChar(icon_)));
  p.setFont(ui::fontOf(this, 15));
  p.setPen(colors.onSurface);
  p.drawText(titleBox(width()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, title_);
  drawWrapped(p, this, hintBox(width()), hint_, muted);
}

// ---- the panel ----

SketchGesturesPanel::SketchGesturesPanel(const SketchPrefs& prefs, Actions actions, QWidget* parent)
    : ui::View(parent) {
  back_ = new SketchPanelHeaderRow(QStringLiteral("Touch gestures"), QStringLiteral("Back to the settings"),
                                   this);
  back_->onPressed = std::move(actions.onBack);
  close_ = new SketchPanelCloseButton(this);
  close_->onPressed = std::move(actions.onClose);
  // Taken out once and then copied into each setter, so the callbacks do not depend on this
  // constructor's local variables after it returns.
  const std::function<void(Change)> onChanged = std::move(actions.onChanged);
  // The switch callback of one field.
  const auto setter = [onChanged](bool SketchPrefs::*field) -> std::function<void(bool)> {
    // The pointer to member is what lets one lambda serve all the switches. Two steps follow: the
    // row calls with a bool, and onChanged then receives a function that writes that bool into the
    // chosen field and leaves the others alone.
    return [onChanged, field](bool value) {
      if (onChanged) onChanged([field, value](SketchPrefs& p) { p.*field = value; });
    };
  };
  const auto row = [this](char16_t icon, const char* title, const char* hint, bool value,
                          std::function<void(bool)> change) {
    // The hints must go through fromUtf8, since one of them holds a character outside ASCII. The
    // panel is the row's parent and so deletes it; rows_ and the boxes hold plain pointers.
    auto* r = new SketchGestureRow(icon, QString::fromUtf8(title), QString::fromUtf8(hint), value,
                                   std::move(change), this);
    rows_ << r;
    return r;
  };
  Box taps{QStringLiteral("Multi-finger taps"), 0, {}, false};
  taps.rows << row(icons::undo, "Undo", "Tap once with two fingers.", prefs.twoFingerUndo,
                   setter(&SketchPrefs::twoFingerUndo));
  taps.rows << row(icons::redo, "Redo", "Tap once with three fingers.", prefs.threeFingerRedo,
                   setter(&SketchPrefs::threeFingerRedo));
  Box pen{QStringLiteral("Writing with a pen"), 0, {}, false};
  pen.rows << row(
      icons::scrollAlong, "Write-along scrolling",
      "When the page is zoomed wider than the screen, arrows come up as your pen nears its edges. "
      "Hover over one to move the page most of a screen; tap it to go all the way. At the end of "
      "a line, tap \u21b5 for the next one.",
      prefs.writeAlong, setter(&SketchPrefs::writeAlong));
  // One finger that draws cannot also double-tap or hold for a shortcut.
  const bool finger = prefs.fingerMode;
  // Finger drawing turns on the note and, through the empty callbacks below, disables both rows.
  // The stored values are left untouched, so they apply again when the pen is chosen.
  Box one{QStringLiteral("One-finger shortcuts"), 1, {}, finger};
  one.rows << row(icons::eraser, "Switch to eraser",
                  "Double-tap the page. Double-tap again to go back to your pen.", prefs.doubleTapEraser,
                  finger ? nullptr : setter(&SketchPrefs::doubleTapEraser));
  one.rows << row(icons::swapHorizontal, "Swap last two pens",
                  "Press the page, hold still for a moment, then lift. The eraser is never part of the swap.",
                  prefs.holdPrevTool, finger ? nullptr : setter(&SketchPrefs::holdPrevTool));
  fingerNote_ = finger;
  // The order here is the order down the card in one column. In two columns the first two boxes
  // share the left and the third stands alone on the right.
  boxes_ = {taps, pen, one};
}

bool SketchGesturesPanel::twoColumns() const { return width() >= sketch_panels::kTwoColumns; }

int SketchGesturesPanel::widthIn(int available) { return sketch_panels::cardWidth(available); }

QList<SketchGesturesPanel::Placed> SketchGesturesPanel::place(int width) const {
  const bool two = width >= sketch_panels::kTwoColumns;
  const double column = two ? width / 2.0 : width;
  // Both columns start below the header at 10 + 44 + 9 = 63 and then grow independently.
  double y[2] = {double(kGesturesPad + kHeader + kHeaderRule), double(kGesturesPad + kHeader + kHeaderRule)};
  QList<Placed> placed;
  double single = y[0];
  for (const Box& b : boxes_) {
    const int col = two ? b.column : 0;
    // A reference, so that moving top past a box also advances the running position of its column
    // for the next one.
    double& top = two ? y[col] : single;
    Placed p;
    const double left = col * column + 8;
    const double w = column - 16;
    double cursor = top + kCaption;
    p.caption = QRectF(left + 14, top + 4, w - 28, 30);
    if (b.note) {
      const double noteH = wrappedHeight(this, kFingerNote, w - 16 - 30) + 16;
      p.note = QRectF(left + 8, cursor, w - 16, noteH);
      cursor += noteH + 6;
    }
    for (SketchGestureRow* r : b.rows) {
      // The width is cut to a whole number for measuring, while layoutChildren rounds the row's
      // rectangle outward. A row therefore never gets less width than its height was measured for.
      const int h = r->heightFor(int(w));
      p.rows << QRectF(left, cursor, w, h);
      cursor += h;
    }
    // If the first box has two rows of 56, they start at 63 + 34 = 97 and end at 209; the box
    // closes at 217 and the next one in that column opens at 225.
    p.box = QRectF(left, top, w, cursor + 8 - top);
    top = p.box.bottom() + 8;
    placed << p;
  }
  return placed;
}

int SketchGesturesPanel::heightFor(int width) const {
  // The start value covers the header, so the footer stays below it even with no boxes. After that
  // the longer column decides.
  double bottom = kGesturesPad + kHeader + kHeaderRule;
  for (const Placed& p : place(width)) bottom = std::max(bottom, p.box.bottom());
  return int(std::ceil(bottom + kFooter + kGesturesPad));
}

void SketchGesturesPanel::layoutChildren() {
  back_->setGeometry(0, kGesturesPad, std::max(0, width() - 52), kHeader);
  // The button is 32 high in a header of 44, so 6 above centres it. It leaves 12 at the right, and
  // the back row ends 8 before it.
  close_->setGeometry(width() - 44, kGesturesPad + 6, 32, 32);
  const QList<Placed> placed = place(width());
  // placed holds one entry per box and one rectangle per row, in the same order, which is what
  // makes the double index valid.
  for (qsizetype b = 0; b < boxes_.size(); ++b)
    for (qsizetype i = 0; i < boxes_[b].rows.size(); ++i)
      boxes_[b].rows[i]->setGeometry(placed[b].rows[i].toAlignedRect());
}

void SketchGesturesPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // The theme is judged by the lightness of its surface; on a dark one the box tint is a little
  // stronger.
  const bool dark = colors.surface.lightnessF() < 0.5;
  p.setPen(Qt::NoPen);
  p.setBrush(colors.surface);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
  const QColor muted = ui::withAlpha(colors.onSurface, 0.6);
  p.setPen(QPen(ui::withAlpha(colors.onSurface, 0.12), 1));
  const double rule = kGesturesPad + kHeader + kHeaderRule / 2.0;
  p.drawLine(QPointF(14, rule), QPointF(width() - 14, rule));
  QFont caption = ui::fontOf(this, 12, QFont::DemiBold);
  const QList<Placed> placed = place(width());
  for (qsizetype b = 0; b < boxes_.size(); ++b) {
    const Placed& at = placed[b];
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(colors.onSurface, dark ? 0.06 : 0.04));
    p.drawRoundedRect(at.box, 16, 16);
    p.setFont(caption);
    p.setPen(muted);
    p.drawText(at.caption, Qt::AlignVCenter | Qt::AlignLeft, boxes_[b].caption.toUpper());
    // place leaves this rectangle at its default, which is empty, for a box without a note.
    if (!at.note.isEmpty()) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(colors.onSurface, 0.06));
      p.drawRoundedRect(at.note, 10, 10);
      p.setFont(iconFont(14));
      p.setPen(muted);
      p.drawText(QRectF(at.note.left() + 8, at.note.top() + 8, 14, 16), Qt::AlignCenter,
                 QString(QChar(icons::info)));
      drawWrapped(p, this, at.note.adjusted(30, 8, -8, -8), kFingerNote, muted);
    }
  }
  p.setFont(ui::fontOf(this, 12));
  p.setPen(muted);
  // Measured from the bottom edge: heightFor adds kFooter and kGesturesPad below the lowest box,
  // so this line starts 6 into the footer's 36 and its 22 end inside it.
  p.drawText(QRectF(16, height() - kGesturesPad - kFooter + 6, width() - 32, 22),
             Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Gestures work while the sketch tools are open."));
}
