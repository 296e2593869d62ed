#pragma once
// The font of the texts the panes paint: the theme's family at a size in pixels and a weight.
#include <QtGui/QFont>

class QWidget;

namespace panes {

QFont fontOf(const QWidget* widget, double px, int weight = QFont::Normal);

}  // namespace panes
