/*
 * Shows a row as lifted and fades other widgets out of the way. Both types work alike: a changed
 * flag runs an animation forward or back, and its listener brings the widget in line with the
 * value. drop() and clear() go to the resting state without a slide.
 */
#include "screens/tasklist/row_lift.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "ui/theme.h"

RowLiftSurface::RowLiftSurface(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  levelWatch_ = level_.listen([this] {
    setVisible(level_.value() > 0);
    update();
  });
}

void RowLiftSurface::setLifted(bool lifted) {
  if (lifted == lifted_) return;
  lifted_ = lifted;
  if (lifted)
    level_.forward();
  else
    level_.reverse();
}

void RowLiftSurface::drop() {
  lifted_ = false;
  level_.setValue(0);
}

void RowLiftSurface::paintEvent(QPaintEvent*) {
  const double level = level_.value();
  if (level <= 0) return;
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  // The shadow: a few bands along the lower edge, darker towards the row.
  const QColor shadow = colors.shadow.isValid() ? colors.shadow : QColor(Qt::black);
  // The shadow takes its room from the fill: at height 40 and level 0.5 the fill is 38 high and
  // four bands of 0.5 lie below it.
  const double depth = kElevation * level;
  const double body = height() - depth;
  for (int i = 0; i < int(kElevation); ++i) {
    const double top = body + depth * i / kElevation;
    p.fillRect(QRectF(0, top, width(), depth / kElevation),
               ui::atOpacity(shadow, 0.10 * level * (1 - i / kElevation)));
  }
  // The theme names no higher container colour than the surface's own.
  p.fillRect(QRectF(0, 0, width(), body), ui::atOpacity(colors.surface, level));
}

RowDimFade::RowDimFade(QWidget* target) : target_(target) {
  fadeWatch_ = fade_.listen([this] { apply(); });
}

void RowDimFade::setDimmed(bool dimmed) {
  if (dimmed == dimmed_) return;
  dimmed_ = dimmed;
  if (dimmed)
    fade_.forward();
  else
    fade_.reverse();
}

void RowDimFade::clear() {
  dimmed_ = false;
  fade_.setValue(0);
}

// Halfway through the fade this is 1 - 0.65 * 0.5 = 0.675.
double RowDimFade::opacity() const { return 1 - (1 - kDimmedOpacity) * fade_.value(); }

void RowDimFade::apply() {
  if (fade_.value() <= 0) {
    // Qt deletes the effect it replaces, which empties effect_, so the next fade makes a new one.
    if (effect_) target_->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect_) {
    effect_ = new QGraphicsOpacityEffect(target_);
    target_->setGraphicsEffect(effect_);
  }
  effect_->setOpacity(opacity());
}
