/*
 * Draws a card with the zoom as a percentage, a slider, a fit button and a padlock. Presses and
 * slides go out through Actions and leave zoom_ and locked_ alone; those change in setValues,
 * which the constructor also runs at its end. The caller therefore has to hand the new numbers to
 * setValues for the readout and the lock to follow.
 */
#include "screens/sketch/chrome/sketch_zoom_panel.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// The padlock: closed and tinted while the zoom is locked.
class LockButton : public ui::Button {
 public:
  explicit LockButton(QWidget* parent) : ui::Button(Variant::Text, {}, {}, parent) {
    setCursor(Qt::PointingHandCursor);
  }
  void setLocked(bool locked) {
    locked_ = locked;
    setIcon(icons::text(locked ? icons::lock : icons::lockOpen));
    update();
  }

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const ui::Theme& theme = ui::Theme::of(this);
    const auto& colors = theme.colors;
    ui::ButtonStyle s = theme.looks.panelToggle.style();
    if (locked_) s.background = ui::atOpacity(colors.primary, 0.16);
    s.overlay = ui::atOpacity(colors.onSurface, 0.08);
    s.foreground = locked_ ? colors.primary : colors.onSurface;
    s.iconFamily = icons::family();
    return s;
  }

 private:
  bool locked_ = false;
};

}  // namespace

SketchZoomPanel::SketchZoomPanel(double zoom, double minZoom, bool locked, Actions actions, QWidget* parent)
    : ui::View(parent), zoom_(zoom), minZoom_(minZoom), locked_(locked), actions_(std::move(actions)) {
  slider_ = new SketchPanelSlider(
      minZoom_, kSliderMax, zoom_,
      [this](double v) {
        if (actions_.onZoom) actions_.onZoom(v);
      },
      {}, this);
  slider_->setAccessibleName(QStringLiteral("Zoom"));
  fit_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Fit"), {}, this);
  fit_->onPressed = [this] {
    if (actions_.onFit) actions_.onFit();
  };
  lock_ = new LockButton(this);
  lock_->onPressed = [this] {
    if (actions_.onToggleLock) actions_.onToggleLock();
  };
  setValues(zoom, minZoom, locked);
}

void SketchZoomPanel::setValues(double zoom, double minZoom, bool locked) {
  zoom_ = zoom;
  minZoom_ = minZoom;
  locked_ = locked;
  // The range goes in before the value, so that the slider shows the new zoom within the new
  // limits.
  slider_->setRange(minZoom_, kSliderMax);
  slider_->setValue(zoom_);
  // The padlock stays enabled while locked, or nothing on this panel could unlock the zoom.
  slider_->setEnabled(!locked_);
  fit_->setEnabled(!locked_);
  // lock_ has the wider type because LockButton is local to this file; the cast holds while the
  // constructor is its only writer.
  auto* lock = static_cast<LockButton*>(lock_);
  lock->setLocked(locked_);
  const QString tip = locked_ ? QStringLiteral("Unlock zoom") : QStringLiteral("Lock zoom");
  lock->setToolTip(tip);
  lock->setAccessibleName(tip);
  update();
}

// Rounds to the nearest whole percent: 0.666 gives 66.6 and reads 67%.
QString SketchZoomPanel::readout() const { return QString::number(std::lround(zoom_ * 100)) + u'%'; }

void SketchZoomPanel::layoutChildren() {
  const double left = 14, right = width() - 14;
  const double mid = height() / 2.0;
  const QSize fit = fit_->sizeHint();
  lock_->setGeometry(int(right - 32), int(mid - 16), 32, 32);
  // Placed from the right edge inwards: at width 300 with a fit button 50 wide, the lock starts at
  // 254, the button at 200, and the slider runs from 60 to 196.
  const double fitLeft = right - 32 - 4 - fit.width();
  fit_->setGeometry(int(fitLeft), int(mid - fit.height() / 2.0), fit.width(), fit.height());
  const double sliderLeft = left + 46;
  slider_->setGeometry(int(sliderLeft), int(mid - 16), int(std::max(40.0, fitLeft - 4 - sliderLeft)), 32);
}

void SketchZoomPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.08), 1));
  p.setBrush(colors.surface);
  // The half-pixel inset keeps the 1-wide outline, which is centred on its path, inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
  p.setFont(ui::fontOf(this, 12, QFont::DemiBold));
  p.setPen(colors.onSurface);
  p.drawText(QRectF(14, 0, 44, height()), Qt::AlignLeft | Qt::AlignVCenter, readout());
}
