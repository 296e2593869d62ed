#pragma once
// The fonts of the texts the panes paint.
#include <QtGui/QFont>

class QWidget;

namespace panes {

// The theme's family at a size in pixels and a weight.
QFont fontOf(const QWidget* widget, double px, int weight = QFont::Normal);
// The theme's body text at a size in pixels and a weight.
QFont bodyFontOf(const QWidget* widget, int px, int weight = QFont::Normal);

}  // namespace panes
