// The header and the bottom bar stepping aside: the view lowered with them,
// and the page area's ground under the pages; the finger taps on the pages
// that the touch gestures panel switches.
#include <QtGui/QPainter>

#include "base/uncaught.h"
#include "screens/sketch/canvas/sketch_page_view.h"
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

// Taps of the fingers work while the sketch tools are on; each switch of the panel is read at the tap.
void SketchpadScreen::_buildTapGestures() {
  SketchTouchTaps::Hooks hooks;
  hooks.active = [this] { return toolModes_->toolsOn() && !_overviewOpen; };
  hooks.fingerDraws = [this] { return _tools->fingerMode; };
  hooks.switches = [this] {
    return SketchTouchTaps::Switches{.twoFingerUndo = _prefs.twoFingerUndo,
                                     .threeFingerRedo = _prefs.threeFingerRedo,
                                     .doubleTapEraser = _prefs.doubleTapEraser,
                                     .holdPrevTool = _prefs.holdPrevTool};
  };
  hooks.undo = [this] { uncaught::launch(_undo()); };
  hooks.redo = [this] { uncaught::launch(_redo()); };
  hooks.toggleEraser = [this] { _tools->toggleEraser(); };
  hooks.swapPen = [this] { _tools->swapPenTool(); };
  hooks.singleTap = [this] { chromeHiding_.tap(); };
  view_->setTapHooks(std::move(hooks));
}
