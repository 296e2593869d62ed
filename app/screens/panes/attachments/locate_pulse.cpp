#include "screens/panes/attachments/locate_pulse.h"

#include <QtGui/QPainter>

#include "screens/panes/attachments/attachment_entries.h"
#include "ui/theme.h"

LocatePulse::LocatePulse(ui::View* view) : pulse_(locate_pulse::kDurationMs) { view->watch(pulse_); }

void LocatePulse::setMark(std::optional<int> mark) {
  if (mark == mark_) return;
  mark_ = mark;
  if (mark)
    pulse_.forward(0);
  else
    pulse_.setValue(0);
}

void LocatePulse::paint(QPainter& p, const QWidget* on, const QRectF& box, double radius) const {
  if (!pulse_.isAnimating()) return;
  const double level = locate_pulse::level(pulse_.value());
  if (level <= 0) return;
  const QColor primary = ui::Theme::of(on).colors.primary;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::withAlpha(primary, level), 2));
  p.setBrush(ui::withAlpha(primary, 0.22 * level));
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius + 2, radius + 2);
  p.restore();
}
