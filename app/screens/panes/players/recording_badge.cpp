/*
 * Paints a fixed 44 px rounded square in a faint violet, then a mark on top: the given audio icon,
 * or a quaver drawn here by hand when there is none. The icon is set once, at construction.
 */
#include "screens/panes/players/recording_badge.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

const QColor kViolet(0x8E, 0x6C, 0xEF);

// A quaver: its head, its stem and its flag.
void paintQuaver(QPainter& painter) {
  // The head relies on the caller having set no pen, so it is a plain fill; the pen set after it
  // serves the stem and flag.
  painter.setBrush(kViolet);
  painter.drawEllipse(QRectF(14, 25, 8, 6.5));
  painter.setPen(QPen(kViolet, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(QPointF(21, 28), QPointF(21, 13));
  QPainterPath flag(QPointF(21, 13));
  flag.cubicTo(QPointF(25, 14), QPointF(29, 16), QPointF(28, 21));
  painter.drawPath(flag);
}

}  // namespace

RecordingBadge::RecordingBadge(std::optional<AudioIcon> icon, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  // Presses go to whatever lies behind the badge.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(44, 44);
}

void RecordingBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = kViolet;
  fill.setAlphaF(0.14f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0, 0, 44, 44), 11, 11);
  if (icon_) {
    sketch_audio::paintIcon(painter, *icon_, QRectF(11.5, 11.5, 21, 21), kViolet);
  } else {
    paintQuaver(painter);
  }
}
