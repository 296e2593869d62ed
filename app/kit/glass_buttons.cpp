#include "kit/glass_buttons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/theme.h"

namespace {

QPainterPath pill(const QRectF& r) {
  QPainterPath p;
  p.addRoundedRect(r, r.height() / 2, r.height() / 2);
  return p;
}

void drawPlus(QPainter& p, QPointF centre, double size, const QColor& color) {
  p.setPen(QPen(color, std::max(1.5, size / 8), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre - QPointF(size / 2 - 1, 0), centre + QPointF(size / 2 - 1, 0));
  p.drawLine(centre - QPointF(0, size / 2 - 1), centre + QPointF(0, size / 2 - 1));
}

}  // namespace

BarChipButton::BarChipButton(QString label, QString tooltip, bool active, QWidget* parent)
    : Pressable(parent), label_(std::move(label)), active_(active) {
  setTip(tooltip);
}

void BarChipButton::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  updateGeometry();
  update();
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

QColor BarChipButton::inkColor() const {
  const auto& c = ui::Theme::of(this).colors;
  return active_ ? c.primary : ink.value_or(c.onSurface);
}

QFont BarChipButton::labelFont() const { return font.value_or(ui::Theme::of(this).text.labelLarge.font()); }

QSize BarChipButton::sizeHint() const {
  if (size) return *size;
  const QFontMetricsF fm(labelFont());
  return QSize(std::max(36, int(std::ceil(fm.horizontalAdvance(label_) + 14))), 34);
}

void BarChipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.fillPath(pill(r), fillColor());
  p.strokePath(pill(r), QPen(borderColor(), 1));
  if (stateLayer() > 0) p.fillPath(pill(r), ui::withOpacity(inkColor(), 0.12 * stateLayer()));
  p.setPen(inkColor());
  p.setFont(labelFont());
  p.drawText(r.adjusted(std::min(7.0, r.width() / 4), 0, -std::min(7.0, r.width() / 4), 0), Qt::AlignCenter,
             label_);
}

BarAddButton::BarAddButton(QString tooltip, QWidget* parent) : Pressable(parent) { setToolTip(tooltip); }

void BarAddButton::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, 40, 40);
  const GlassShadow shadow = GlassStyle::of(this).boxShadow();
  if (shadow.color.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(shadow.color);
    p.drawEllipse(circle.translated(shadow.offset));
  }
  QPainterPath shape;
  shape.addEllipse(circle);
  p.fillPath(shape, AppTheme::actionColor(theme));
  if (stateLayer() > 0)
    p.fillPath(shape, ui::withOpacity(AppTheme::onActionColor(theme), 0.12 * stateLayer()));
  drawPlus(p, circle.center(), 22, AppTheme::onActionColor(theme));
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

QSize AddButtonHint::sizeHint() const {
  const QFontMetricsF fm(hintFont(ui::Theme::of(this)));
  const double w = fm.horizontalAdvance(before_) + 26 + fm.horizontalAdvance(after_);
  return QSize(int(std::ceil(w + 32)), int(std::ceil(std::max(fm.height() * 1.4, 22.0) + 24)));
}

void AddButtonHint::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const QFont font = hintFont(theme);
  const QFontMetricsF fm(font);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  const QColor ink =
      theme.colors.onSurfaceVariant.isValid() ? theme.colors.onSurfaceVariant : theme.colors.onSurface;
  const double total = fm.horizontalAdvance(before_) + 26 + fm.horizontalAdvance(after_);
  double x = (width() - total) / 2;
  const double mid = height() / 2.0;
  p.setPen(ink);
  p.drawText(QPointF(x, mid + (fm.ascent() - fm.descent()) / 2), before_);
  x += fm.horizontalAdvance(before_) + 2;
  const QRectF circle(x, mid - 11, 22, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFFDAA227));
  p.drawEllipse(circle);
  drawPlus(p, circle.center(), 15, ui::atOpacity(Qt::black, 0.87));
  x += 24;
  p.setPen(ink);
  p.drawText(QPointF(x, mid + (fm.ascent() - fm.descent()) / 2), after_);
}

IslandButton::IslandButton(QString icon, std::optional<QColor> color, QWidget* parent)
    : Pressable(parent), icon_(std::move(icon)), color_(color) {}

void IslandButton::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink =
      color_.value_or(theme.iconButton.icon.isValid() ? theme.iconButton.icon : theme.colors.onSurface);
  if (!onPressed) ink = ui::withOpacity(ink, theme.disabledOpacity);
  if (stateLayer() > 0) {
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.fillPath(circle, ui::withOpacity(ink, theme.iconButton.stateLayer * stateLayer()));
  }
  QFont font = theme.text.labelLarge.font();
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignCenter, icon_);
}

IslandButtonRow::IslandButtonRow(std::vector<IslandButton*> buttons, QWidget* parent)
    : QWidget(parent), buttons_(std::move(buttons)) {
  for (IslandButton* b : buttons_) {
    b->setParent(this);
    b->show();
  }
}

QSize IslandButtonRow::sizeHint() const {
  const int n = int(buttons_.size());
  return QSize(n ? n * 36 + (n - 1) * kGap : 0, 36);
}

void IslandButtonRow::resizeEvent(QResizeEvent*) {
  int x = 0;
  for (IslandButton* b : buttons_) {
    b->setGeometry(x, (height() - 36) / 2, 36, 36);
    x += 36 + kGap;
  }
}
