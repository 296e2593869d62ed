/*
 * Builds pane text fonts from the widget's theme: one from the bare family with a rounded pixel
 * size, one from the whole body style with size and weight replaced.
 */
#include "screens/panes/pane_font.h"

#include <cmath>

#include "ui/theme.h"

namespace panes {

QFont fontOf(const QWidget* widget, double px, int weight) {
  QFont font(ui::Theme::of(widget).fontFamily);
  font.setPixelSize(int(std::round(px)));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont bodyFontOf(const QWidget* widget, int px, int weight) {
  QFont font = ui::Theme::of(widget).text.bodyMedium.font();
  font.setPixelSize(px);
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace panes
