/*
 * Draws a label and a value badge above a slider, and turns the slider's position into a whole
 * number. A move of the slider goes through valueAt() to the nearest division, then back to the
 * slider, to the badge and to the caller's callback. setValue() goes the other way, from a number
 * to a position.
 */
#include "screens/ai_ui/ai_count_slider.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/ai_ui/ai_ui.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/controls.h"
#include "ui/theme.h"

// The step becomes a count of divisions by integer division: 10 to 50 in steps of 5 gives 8. A
// step of zero or less gives one division, so a move can only pick either end.
AiCountSlider::AiCountSlider(QString label, int value, int min, int max, int step,
                             std::function<void(int)> onChanged, QWidget* parent)
    : View(parent),
      label_(std::move(label)),
      value_(value),
      min_(min),
      max_(std::max(min, max)),
      divisions_(step > 0 ? std::max(1, (std::max(min, max) - min) / step) : 1),
      onChanged_(std::move(onChanged)),
      slider_(new ui::Slider(this)) {
  setValue(value);
  slider_->onChanged = [this](double fraction) {
    const int picked = valueAt(fraction);
    // The slider rests on its divisions, and the badge shows where.
    slider_->setValue(max_ > min_ ? double(picked - min_) / double(max_ - min_) : 0.0);
    // Stored before the callback runs, so a callback that reads value() gets the new number.
    value_ = picked;
    update();
    if (onChanged_) onChanged_(picked);
  };
}

// With 10 to 50 and 8 divisions, 0.3 is 2.4 divisions, which rounds to 2 and gives 10 + 0.25 * 40
// = 20.
int AiCountSlider::valueAt(double fraction) const {
  const double snapped = std::round(std::clamp(fraction, 0.0, 1.0) * divisions_) / divisions_;
  return int(std::lround(min_ + snapped * (max_ - min_)));
}

void AiCountSlider::setValue(int value) {
  value_ = value;
  // Equal ends would divide by zero, so the slider then rests at 0.
  slider_->setValue(max_ > min_ ? std::clamp(double(value - min_) / double(max_ - min_), 0.0, 1.0) : 0.0);
  update();
}

void AiCountSlider::layoutChildren() { slider_->setGeometry(0, 30, width(), std::max(0, height() - 30)); }

void AiCountSlider::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.labelLarge.font());
  p.drawText(QRectF(0, 0, width(), 26), Qt::AlignLeft | Qt::AlignVCenter, label_);
  const QString shown = QString::number(value_);
  const QFont font = theme.text.labelLarge.font();
  const double w = sketch_audio::tabularWidth(font, shown) + 16;
  const QRectF badge(width() - w, 2, w, 22);
  QColor tint = theme.colors.primary;
  tint.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(badge, 11, 11);
  p.setPen(theme.colors.primary);
  p.setFont(font);
  sketch_audio::drawTabular(p, badge, shown, Qt::AlignHCenter);
}
