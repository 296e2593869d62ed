#include "ui/glass_pane.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/backdrop.h"

namespace ui {

GlassPane::GlassPane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void GlassPane::setStyle(const GlassPaneStyle& style) {
  style_ = style;
  update();
}

void GlassPane::paintEvent(QPaintEvent*) {
  const QRectF r = rect();
  const double radius = style_.radius >= 0 ? style_.radius : std::min(r.width(), r.height()) / 2;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  p.save();
  p.setClipPath(shape);
  p.drawImage(QPointF(0, 0), backdrop::filteredBehind(this, rect(), style_.blurSigma, style_.matrix, root_));
  p.fillRect(r, style_.fill);
  p.restore();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(style_.highlight, 1.0));
  p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius - 0.6, radius - 0.6);
  p.setPen(QPen(style_.rim, 0.5));
  p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}

}  // namespace ui
