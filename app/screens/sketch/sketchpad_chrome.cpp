// The header and the bottom bar stepping aside: the view lowered with them,
// and the page area's ground under the pages.
#include <QtGui/QPainter>

#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/theme.h"

bool SketchpadScreen::_atTop() const { return view_ && !view_->horizontal() && view_->vScroll() <= 0.5; }

void SketchpadScreen::_onChromeHidden() {
  chromeDrop_.animateTo(chromeHiding_.isHidden() ? 1 : 0);
  layoutChildren();
}

// The page area under the pages: a grey-blue ground in a light theme, the window's own in a dark one.
void SketchpadScreen::paintEvent(QPaintEvent*) {
  if (!_loaded || ui::Theme::of(this).dark) return;
  QPainter(this).fillRect(rect(), QColor::fromRgba(0xFFC9D2D4));
}
