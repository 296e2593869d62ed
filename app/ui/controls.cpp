#include "ui/controls.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace ui {
namespace {

QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Disabled controls draw at 38 % of their colours.
QColor enabledOr(const QWidget* w, QColor c) { return w->isEnabled() ? c : withOpacity(c, 0.38); }

void paintStateLayer(QPainter& p, const QPainterPath& shape, QColor on, double strength) {
  if (strength <= 0) return;
  p.fillPath(shape, withOpacity(on, 0.12 * strength));
}

void paintFocusRing(QPainter& p, const QWidget* w, QRectF r, double radius, const Theme& theme) {
  if (!w->hasFocus()) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(theme.colors.primary, 2));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
}

}  // namespace

Button::Button(Variant variant, QString text, QString icon, QWidget* parent)
    : Pressable(parent), variant_(variant), text_(std::move(text)), icon_(std::move(icon)) {}

QSize Button::sizeHint() const {
  const Theme& theme = Theme::of(this);
  if (variant_ == Variant::Icon) return {40, 40};
  const QFontMetricsF fm(theme.text.labelLarge.font());
  const double iconWidth = icon_.isEmpty() ? 0 : 18 + 8;
  return QSize(int(std::ceil(fm.horizontalAdvance(text_) + iconWidth + 48)), 40);
}

void Button::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min(r.height(), r.width()) / 2;
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  QColor ink = c.primary;
  switch (variant_) {
    case Variant::Filled:
      p.fillPath(shape, enabledOr(this, c.primary));
      ink = c.onPrimary;
      break;
    case Variant::Outlined:
      p.setPen(QPen(enabledOr(this, c.outline), 1));
      p.drawPath(shape);
      break;
    case Variant::Text:
      break;
    case Variant::Icon:
      ink = c.onSurfaceVariant;
      break;
  }
  paintStateLayer(p, shape, ink, stateLayer());
  paintFocusRing(p, this, r, radius, theme);
  p.setPen(enabledOr(this, ink));
  QFont font = theme.text.labelLarge.font();
  if (variant_ == Variant::Icon) {
    font.setPixelSize(20);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, icon_.isEmpty() ? text_ : icon_);
    return;
  }
  p.setFont(font);
  const QString label = icon_.isEmpty() ? text_ : icon_ + QStringLiteral("  ") + text_;
  p.drawText(r, Qt::AlignCenter, label);
}

Toggle::Toggle(Kind kind, QString label, QWidget* parent) : Pressable(parent), kind_(kind), label_(std::move(label)) {
  watch(progress_);
}

void Toggle::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  checked ? progress_.forward() : progress_.reverse();
}

void Toggle::activate() {
  // A radio button is turned off by its group, not by a second press.
  if (kind_ == Kind::Radio && checked_) return;
  setChecked(!checked_);
  if (onChanged) onChanged(checked_);
}

QSize Toggle::sizeHint() const {
  const QFontMetricsF fm(Theme::of(this).text.bodyMedium.font());
  const int control = kind_ == Kind::Switch ? 52 : 24;
  return QSize(control + (label_.isEmpty() ? 0 : int(std::ceil(fm.horizontalAdvance(label_))) + 12) + 8, 40);
}

void Toggle::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = kind_ == Kind::Switch ? 52 : 24;
  const QRectF box(4, (height() - (kind_ == Kind::Switch ? 32 : 24)) / 2.0, w, kind_ == Kind::Switch ? 32 : 24);
  const double t = progress_.value();
  if (stateLayer() > 0) {
    QPainterPath halo;
    const double d = 40;
    const QPointF centre = kind_ == Kind::Switch ? QPointF(box.left() + 16 + 20 * t, box.center().y()) : box.center();
    halo.addEllipse(centre, d / 2, d / 2);
    paintStateLayer(p, halo, theme.colors.primary, stateLayer());
  }
  switch (kind_) {
    case Kind::CheckBox:
      paintCheckBox(p, box, t);
      break;
    case Kind::Switch:
      paintSwitch(p, box, t);
      break;
    case Kind::Radio:
      paintRadio(p, box, t);
      break;
  }
  if (!label_.isEmpty()) {
    p.setPen(enabledOr(this, theme.colors.onSurface));
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(box.right() + 12, 0, width() - box.right() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               label_);
  }
  if (hasFocus()) paintFocusRing(p, this, box.adjusted(-3, -3, 3, 3), kind_ == Kind::Switch ? 19 : 6, theme);
}

void Toggle::paintCheckBox(QPainter& p, QRectF box, double t) {
  const auto& c = Theme::of(this).colors;
  const QRectF b = box.adjusted(3, 3, -3, -3);
  p.setPen(QPen(enabledOr(this, mix(c.onSurfaceVariant, c.primary, t)), 2));
  p.setBrush(t > 0 ? enabledOr(this, withOpacity(c.primary, t)) : Qt::transparent);
  p.drawRoundedRect(b, 2, 2);
  if (t <= 0) return;
  // The tick draws itself in as the box fills.
  QPainterPath tick;
  tick.moveTo(b.left() + b.width() * 0.22, b.top() + b.height() * 0.52);
  tick.lineTo(b.left() + b.width() * 0.42, b.top() + b.height() * 0.72);
  tick.lineTo(b.left() + b.width() * 0.80, b.top() + b.height() * 0.30);
  QPainterPathStroker stroker;
  p.setPen(QPen(c.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double length = tick.length() * t;
  QPainterPath partial;
  partial.moveTo(tick.pointAtPercent(0));
  for (int i = 1; i <= 20; ++i) partial.lineTo(tick.pointAtPercent(tick.percentAtLength(length * i / 20)));
  p.drawPath(partial);
}

void Toggle::paintSwitch(QPainter& p, QRectF box, double t) {
  const auto& c = Theme::of(this).colors;
  const double r = box.height() / 2;
  p.setPen(QPen(enabledOr(this, mix(c.outline, c.primary, t)), 2));
  p.setBrush(enabledOr(this, mix(c.surfaceVariant, c.primary, t)));
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
  const double thumb = 16 + 8 * t;
  const QPointF centre(box.left() + 16 + 20 * t, box.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(enabledOr(this, mix(c.outline, c.onPrimary, t)));
  p.drawEllipse(centre, thumb / 2, thumb / 2);
}

void Toggle::paintRadio(QPainter& p, QRectF box, double t) {
  const auto& c = Theme::of(this).colors;
  const QColor ring = enabledOr(this, mix(c.onSurfaceVariant, c.primary, t));
  p.setPen(QPen(ring, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(box.center(), 9, 9);
  if (t <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawEllipse(box.center(), 5 * t, 5 * t);
}

Chip::Chip(QString text, QWidget* parent) : Pressable(parent), text_(std::move(text)) {}

void Chip::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void Chip::activate() {
  setSelected(!selected_);
  if (onChanged) onChanged(selected_);
}

QSize Chip::sizeHint() const {
  const QFontMetricsF fm(Theme::of(this).text.labelLarge.font());
  return QSize(int(std::ceil(fm.horizontalAdvance((selected_ ? QStringLiteral("✓ ") : QString()) + text_))) + 32, 32);
}

void Chip::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, theme.shapes.small, theme.shapes.small);
  if (selected_)
    p.fillPath(shape, enabledOr(this, c.primaryContainer));
  else
    p.strokePath(shape, QPen(enabledOr(this, c.outline), 1));
  paintStateLayer(p, shape, c.onSurface, stateLayer());
  paintFocusRing(p, this, r, theme.shapes.small, theme);
  p.setPen(enabledOr(this, selected_ ? c.onPrimaryContainer : c.onSurfaceVariant));
  p.setFont(theme.text.labelLarge.font());
  p.drawText(r, Qt::AlignCenter, (selected_ ? QStringLiteral("✓ ") : QString()) + text_);
}

Slider::Slider(QWidget* parent) : View(parent) {
  setFocusPolicy(Qt::StrongFocus);
  auto* detector = new GestureDetector(this);
  auto* drag = detector->add(std::make_unique<HorizontalDragGestureRecognizer>());
  drag->startBehavior = DragStartBehavior::Down;
  drag->onStart = [this](const DragStartDetails& d) { setFromX(mapFromGlobal(d.globalPosition).x()); };
  drag->onUpdate = [this](const DragUpdateDetails& d) { setFromX(mapFromGlobal(d.globalPosition).x()); };
  auto* tap = detector->add(std::make_unique<TapGestureRecognizer>());
  tap->onTapUp = [this](const PointerEvent& e) { setFromX(e.localPosition(this).x()); };
}

QSize Slider::sizeHint() const { return {200, 40}; }

QRectF Slider::track() const { return QRectF(10, height() / 2.0 - 2, std::max(0, width() - 20), 4); }

void Slider::setFromX(double x) {
  const QRectF t = track();
  setValue(t.width() > 0 ? (x - t.left()) / t.width() : 0);
  if (onChanged) onChanged(value_);
}

void Slider::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void Slider::keyPressEvent(QKeyEvent* event) {
  const double step = 0.05;
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    setValue(value_ + (event->key() == Qt::Key_Right ? step : -step));
    if (onChanged) onChanged(value_);
    return event->accept();
  }
  View::keyPressEvent(event);
}

void Slider::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF t = track();
  const double x = t.left() + t.width() * value_;
  p.setPen(Qt::NoPen);
  p.setBrush(enabledOr(this, c.surfaceVariant));
  p.drawRoundedRect(t, 2, 2);
  p.setBrush(enabledOr(this, c.primary));
  p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), 2, 2);
  if (hasFocus()) {
    p.setBrush(withOpacity(c.primary, 0.12));
    p.drawEllipse(QPointF(x, t.center().y()), 18, 18);
  }
  p.setBrush(enabledOr(this, c.primary));
  p.drawEllipse(QPointF(x, t.center().y()), 9, 9);
}

ProgressIndicator::ProgressIndicator(Shape shape, QWidget* parent) : View(parent), shape_(shape) {
  watch(sweep_);
}

void ProgressIndicator::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  value_ = value;
  syncAnimation();
  update();
}

void ProgressIndicator::setLinearStyle(double thickness, QColor track) {
  thickness_ = thickness;
  track_ = track;
  update();
}

QSize ProgressIndicator::sizeHint() const {
  return shape_ == Shape::Linear ? QSize(200, int(std::ceil(thickness_))) : QSize(40, 40);
}

void ProgressIndicator::syncAnimation() {
  // Only a visible indeterminate indicator asks for frames.
  if (!value_ && isVisible()) {
    if (!sweep_.isAnimating()) sweep_.repeat();
  } else {
    sweep_.stop();
  }
}

void ProgressIndicator::showEvent(QShowEvent* event) {
  View::showEvent(event);
  syncAnimation();
}

void ProgressIndicator::hideEvent(QHideEvent* event) {
  View::hideEvent(event);
  syncAnimation();
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
  const auto& c = Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double phase = sweep_.value();
  if (shape_ == Shape::Linear) {
    const double inset = (height() - thickness_) / 2.0;
    const double radius = thickness_ / 2;
    const QRectF r = QRectF(rect()).adjusted(0, inset, 0, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(track_.value_or(c.surfaceVariant));
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(c.primary);
    if (value_) {
      p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * *value_, r.height()), radius, radius);
    } else {
      // A bar a third as wide as the track sweeps across it.
      const double w = r.width() / 3;
      const double x = r.left() - w + (r.width() + w) * curves::easeInOut(phase);
      p.drawRoundedRect(QRectF(x, r.top(), w, r.height()).intersected(r), radius, radius);
    }
    return;
  }
  const double size = std::min(width(), height()) - 4;
  const QRectF r((width() - size) / 2, (height() - size) / 2, size, size);
  p.setPen(QPen(c.surfaceVariant, 4));
  p.drawEllipse(r);
  p.setPen(QPen(c.primary, 4, Qt::SolidLine, Qt::RoundCap));
  if (value_) {
    p.drawArc(r, 90 * 16, -int(std::lround(360 * 16 * *value_)));
  } else {
    const double head = phase * 360 * 2;
    const double span = 40 + 220 * std::sin(M_PI * phase);
    p.drawArc(r, int(std::lround(-head * 16)), -int(std::lround(span * 16)));
  }
}

}  // namespace ui
