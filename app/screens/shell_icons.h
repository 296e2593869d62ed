#pragma once
// The few line icons of the shell's screens, drawn into a square box.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

namespace shell_icons {

void lock(QPainter& painter, const QRectF& box, const QColor& color);
void warning(QPainter& painter, const QRectF& box, const QColor& color);
void close(QPainter& painter, const QRectF& box, const QColor& color);
void cloudOff(QPainter& painter, const QRectF& box, const QColor& color);

}  // namespace shell_icons
