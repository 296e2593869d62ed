/*
 * Draws the chips, round buttons and empty-state hint used on glass bars and islands, and lays out
 * a row of island buttons. The button classes paint little themselves: each ownStyle() takes a
 * look from the current theme and replaces the colours, and for chips the font and icon measures,
 * that depend on its own state. A chip inside a glass bar also samples what lies behind it on each
 * paint, and that sample then steers its ink. The hint is painted by hand, so its size hint and
 * its paint code must agree on the same widths.
 */
#include "kit/glass_buttons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/backdrop.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

void drawPlus(QPainter& p, QPointF centre, double size, const QColor& color) {
  p.setPen(QPen(color, std::max(1.5, size / 8), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre - QPointF(size / 2 - 1, 0), centre + QPointF(size / 2 - 1, 0));
  p.drawLine(centre - QPointF(0, size / 2 - 1), centre + QPointF(0, size / 2 - 1));
}

// The mean of an opaque capture; a capture with nothing in it gives none.
std::optional<QColor> meanColorOf(const QImage& capture) {
  // The loop below reads each scan line as QRgb, which needs this 32-bit, non-premultiplied
  // layout.
  const QImage image = capture.convertToFormat(QImage::Format_ARGB32);
  double r = 0, g = 0, b = 0;
  qint64 n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Pixels that are not fully opaque are left out of both the sums and the count, so they
      // cannot pull the mean towards black.
      if (qAlpha(line[x]) < 255) continue;
      r += qRed(line[x]);
      g += qGreen(line[x]);
      b += qBlue(line[x]);
      ++n;
    }
  }
  // Also keeps the divisions below from dividing by zero.
  if (n == 0) return std::nullopt;
  return QColor(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
}

}  // namespace

BarChipButton::BarChipButton(QString label, QString tooltip, bool active, QWidget* parent)
    : Button(Variant::Text, std::move(label), {}, parent), active_(active) {
  setTip(tooltip);
}

void BarChipButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void BarChipButton::setTip(const QString& tooltip) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

QColor BarChipButton::fillColor() const {
  const auto& c = ui::Theme::of(this).colors;
  if (active_) return ui::atOpacity(c.primary, 0.18);
  if (fill) return *fill;
  return GlassBarScope::of(this) ? QColor(Qt::transparent) : ui::atOpacity(c.onSurface, 0.07);
}

QColor BarChipButton::borderColor() const {
  const auto& c = ui::Theme::of(this).colors;
  if (active_) return ui::atOpacity(c.primary, 0.55);
  if (border) return *border;
  return GlassBarScope::of(this) ? QColor(Qt::transparent) : ui::atOpacity(c.onSurface, 0.10);
}

// The fill may be translucent, so contrast is judged against the fill blended over the backdrop,
// not against either alone. Until a paint has sampled the backdrop, the glass colour over the page
// stands in for it.
QColor BarChipButton::inkColor() const {
  const auto& c = ui::Theme::of(this).colors;
  const QColor wanted = active_ ? c.primary : ink.value_or(c.onSurface);
  if (!GlassBarScope::of(this)) return wanted;
  // On glass the theme's colours can lose their contrast against what shows through (a frost of the
  // other brightness, a bar's own backing), so the ink is shaded until it reads there.
  const QColor under = ui::alphaBlend(fillColor(), behind_.value_or(glass::glassBackdropOf(this)));
  return AppTheme::readableInk(wanted, under);
}

void BarChipButton::paintEvent(QPaintEvent* event) {
  // The sample must be taken before the base class paints, so that an ink worked out during that
  // paint rests on the current backdrop and not on the previous one.
  if (GlassBarScope::of(this) && width() > 0 && height() > 0)
    behind_ = meanColorOf(ui::backdrop::captureBehind(this, rect()));
  else
    behind_.reset();
  Button::paintEvent(event);
}

QSize BarChipButton::sizeHint() const { return size.value_or(Button::sizeHint()); }

std::optional<ui::ButtonStyle> BarChipButton::ownStyle() const {
  const ui::ButtonLook& look = ui::Theme::of(this).looks.barChip;
  ui::ButtonStyle s = look.style();
  s.background = fillColor();
  s.side = ui::BorderSide{borderColor(), 1};
  s.foreground = inkColor();
  if (font) s.label = glass_buttons::textOf(*font);
  s.iconFamily = icons::family();
  s.iconSize = iconSize.value_or(look.iconSize);
  s.iconGap = iconGap.value_or(look.iconGap);
  return s;
}

BarAddButton::BarAddButton(QString tooltip, QWidget* parent) : Button(Variant::Filled, {}, {}, parent) {
  setToolTip(tooltip);
  setIconPainter(
      [](QPainter& p, const QRectF& box, const QColor& ink) { drawPlus(p, box.center(), 22, ink); });
}

std::optional<ui::ButtonStyle> BarAddButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s = theme.looks.barAdd.style();
  s.background = AppTheme::actionColor(theme);
  s.foreground = AppTheme::onActionColor(theme);
  const GlassShadow shadow = GlassStyle::of(this).boxShadow();
  s.shadow = shadow.color;
  s.shadowOffset = shadow.offset;
  return s;
}

AddButtonHint::AddButtonHint(QString before, QString after, QWidget* parent)
    : QWidget(parent), before_(std::move(before)), after_(std::move(after)) {}

namespace {
QFont hintFont(const ui::Theme& theme) {
  ui::TextStyle s = theme.text.bodyMedium;
  s.pixelSize = 13.5;
  s.lineHeight = 1.4;
  return s.font();
}
}  // namespace

// The 26 px are the 22 px circle with 2 px on each side; 32 and 24 are the total horizontal and
// vertical margins. With a font height of 16 the line takes 22.4, so the hint is 47 px tall after
// rounding up.
QSize AddButtonHint::sizeHint() const {
  const QFont font = hintFont(ui::Theme::of(this));
  const QFontMetricsF fm(font);
  beforeLine_.set(before_, font);
  afterLine_.set(after_, font);
  const double w = beforeLine_.width() + 26 + afterLine_.width();
  return QSize(int(std::ceil(w + 32)), int(std::ceil(std::max(fm.height() * 1.4, 22.0) + 24)));
}

void AddButtonHint::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const QFont font = hintFont(theme);
  const QFontMetricsF fm(font);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  const QColor ink = ui::variantInk(theme.colors);
  const double total = fm.horizontalAdvance(before_) + 26 + fm.horizontalAdvance(after_);
  double x = (width() - total) / 2;
  const double mid = height() / 2.0;
  p.setPen(ink);
  // Centres the text on the circle's middle: with ascent 12 and descent 4 the baseline lies 4 px
  // below it.
  p.drawText(QPointF(x, mid + (fm.ascent() - fm.descent()) / 2), before_);
  x += fm.horizontalAdvance(before_) + 2;
  const QRectF circle(x, mid - 11, 22, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFFDAA227));
  p.drawEllipse(circle);
  drawPlus(p, circle.center(), 15, ui::atOpacity(Qt::black, 0.87));
  // The circle's 22 px plus the 2 px gap after it.
  x += 24;
  p.setPen(ink);
  p.drawText(QPointF(x, mid + (fm.ascent() - fm.descent()) / 2), after_);
}

IslandButton::IslandButton(QString icon, std::optional<QColor> color, QWidget* parent)
    : Button(Variant::Text, {}, std::move(icon), parent), color_(color) {}

std::optional<ui::ButtonStyle> IslandButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor ink =
      color_.value_or(theme.iconButton.icon.isValid() ? theme.iconButton.icon : theme.colors.onSurface);
  return glass_buttons::roundIconLook(theme, ink, bool(onPressed));
}

namespace glass_buttons {

ui::ButtonStyle roundIconLook(const ui::Theme& theme, QColor ink, bool lit) {
  // Dimming happens here, and both foregrounds get the result, so the enabled and disabled states
  // show the same ink.
  if (!lit) ink = ui::withOpacity(ink, theme.disabledOpacity);
  ui::ButtonStyle s = theme.looks.headerIcon.style();
  s.foreground = ink;
  s.disabledForeground = ink;
  return s;
}

// The font must be sized in pixels: QFont reports a pixel size of -1 when it was set in points.
ui::TextStyle textOf(const QFont& font) {
  ui::TextStyle label;
  label.family = font.family();
  label.pixelSize = font.pixelSize();
  label.weight = font.weight();
  return label;
}

}  // namespace glass_buttons

IslandButtonRow::IslandButtonRow(std::vector<IslandButton*> buttons, QWidget* parent)
    : QWidget(parent), buttons_(std::move(buttons)) {
  for (IslandButton* b : buttons_) {
    // The row becomes the button's Qt parent and so deletes it. Reparenting hides a widget, hence
    // the show() that follows.
    b->setParent(this);
    b->show();
  }
}

QSize IslandButtonRow::sizeHint() const {
  const int n = int(buttons_.size());
  // Gaps lie only between buttons: three need 3 * 36 + 2 * 6 = 120 px, and an empty row has no
  // width.
  return QSize(n ? n * 36 + (n - 1) * kGap : 0, 36);
}

void IslandButtonRow::resizeEvent(QResizeEvent*) {
  int x = 0;
  for (IslandButton* b : buttons_) {
    // Buttons keep their 36 px and start at 0, 42, 84 and so on; a row narrower than its hint cuts
    // off the last ones instead of shrinking them.
    b->setGeometry(x, (height() - 36) / 2, 36, 36);
    x += 36 + kGap;
  }
}
