#pragma once
// Moving the pixels of a widget that other widgets lie over. Qt moves a
// widget's pixels on a scroll only where no widget stacked above it lies over
// them, and otherwise draws the whole widget again: here the widget is cut into
// columns at the edges of what covers it, and the tallest run of each column
// that nothing covers is moved.
#include <QList>
#include <QRect>
#include <QRegion>

class QWidget;

namespace ui {

// The boxes, in the widget's coordinates, of the visible widgets stacked above it that lie over it.
QList<QRect> coversOver(const QWidget* widget);
// Moves by dy the pixels of the parts of `area` (in the widget's coordinates) that nothing covers, one
// column at a time, leaving its children where they are; gives the parts moved. A column no taller than
// the distance is left to be drawn again.
QRegion scrollUncovered(QWidget* widget, const QRegion& area, int dy);

}  // namespace ui
