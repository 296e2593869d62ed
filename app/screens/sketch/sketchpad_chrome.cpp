// The header and the bottom bar step aside while the pages are read: scrolling
// away from the top hides them (at the top a hide waits until the view leaves
// it), and the top of the pages, a tap or a click beside them, a mouse in
// their bands and the overview bring them back. Never while a panel is open.
#include <QtGui/QPainter>

#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/theme.h"

bool SketchpadScreen::_atTop() const { return view_ && !view_->horizontal() && view_->vScroll() <= 0.5; }

void SketchpadScreen::_showChrome() {
  _chromeHideDeferred = false;
  if (_chromeHidden.value()) _chromeHidden.set(false);
}

void SketchpadScreen::_hideChromeForScroll() {
  if (_chromeHidden.value() || _overviewOpen || _panelOpen() || _attsOpen) return;
  if (_atTop()) {
    _chromeHideDeferred = true;
    return;
  }
  _chromeHidden.set(true);
}

void SketchpadScreen::_toggleChrome() {
  if (_chromeHidden.value()) {
    _showChrome();
    return;
  }
  if (_panelOpenAtDown || _atTop()) return;
  _hideChromeForScroll();
}

void SketchpadScreen::_onChromeHidden() {
  chromeDrop_.animateTo(_chromeHidden.value() ? 1 : 0);
  layoutChildren();
}

// The page area under the pages: a grey-blue ground in a light theme, the window's own in a dark one.
void SketchpadScreen::paintEvent(QPaintEvent*) {
  if (!_loaded || ui::Theme::of(this).dark) return;
  QPainter(this).fillRect(rect(), QColor::fromRgba(0xFFC9D2D4));
}
