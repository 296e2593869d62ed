// The sketchpad screen's touch gestures and PDF panels: opening and closing them beside the settings
// and page setup panels, which exclude one another, and where they stand; and the finger taps on the
// pages that the touch gestures panel switches.
#include <QtCore/QPointer>
#include <algorithm>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "repo/repo.h"
#include "screens/panes/doc_header.h"
#include "screens/sketch/sketch_attach_panel.h"
#include "screens/sketch/sketch_bottom_bar.h"
#include "screens/sketch/sketch_gear_panel.h"
#include "screens/sketch/sketch_gestures_panel.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketch_palm_claim.h"
#include "screens/sketch/sketch_panels.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/after_frame.h"

// Opens, closes and places the touch gestures panel and the attach and export panel, and wires
// finger taps and palm rejection. For each panel a flag, an Esc layer and a widget pointer change
// together in its setter, which first closes the competing panels and ends with _syncChrome and
// layoutChildren. _buildMenuLayers has to run before either setter changes state, since both use
// the layers it makes. _placeMenus positions whichever panels exist.
void SketchpadScreen::_buildMenuLayers() {
  gesturesLayer_ = new EscapeLayer(this, escape_stack::kPanelPriority, QStringLiteral("touch gestures panel"),
                                   [this] { setGesturesOpen(false, true); });
  attachLayer_ = new EscapeLayer(this, escape_stack::kPanelPriority, QStringLiteral("attach / export menu"),
                                 [this] { setAttachOpen(false); });
  _palmGuard(bar_);
}

// Taps of the fingers work while the sketch tools are on; each switch of the panel is read at the tap.
void SketchpadScreen::_buildTapGestures() {
  SketchTouchTaps::Hooks hooks;
  hooks.active = [this] { return toolModes_->toolsOn() && !_overviewOpen; };
  hooks.fingerDraws = [this] { return _tools->fingerMode; };
  // Builds the set from _prefs at each call, so a changed switch takes effect without setting the
  // hooks again.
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
  hooks.singleTap = [this] { _toggleChrome(); };
  view_->setTapHooks(std::move(hooks));
}

// Tells whether a touch on the bars is likely the palm of a drawing hand. It is while a pen is
// down, or if the pen was last seen less than kChromePalmMs before the touch; a gap of exactly
// that length no longer counts. With drawing off, no touch is held back.
bool SketchpadScreen::_isChromePalm(qint64 downMs) const {
  if (!_tools->drawingEnabled || !view_) return false;
  if (view_->pensDown() > 0) return true;
  return view_->lastPenMs() > downMs - sketch_palm::kChromePalmMs;
}

void SketchpadScreen::_palmGuard(QWidget* chrome) {
  sketch_palm::guard(chrome, [this](qint64 downMs) { return _isChromePalm(downMs); });
}

// Counts only the panels; the attachments window has its own flag and is not included.
bool SketchpadScreen::_panelOpen() const {
  return _gearOpen || _gridOpen || _zoomOpen || _gesturesOpen || _attachOpen;
}

// The pointer is cleared at once, so later code does not reach a panel that is on its way out.
void SketchpadScreen::_retireSettingsPanel() {
  sketch_panels::retireScrolled(gear_);
  gear_ = nullptr;
}

void SketchpadScreen::setAttachOpen(bool on) {
  // View-only turns a request to open into one to close, so a panel that is still open goes away
  // too.
  if (Repo::isViewOnly(docId_)) on = false;
  if (on == _attachOpen) return;
  if (on) {
    // The others close before this panel's own flag is set, so two of them are not open together.
    if (_gearOpen) setSettingsOpen(false);
    if (_gridOpen) setPageSetupOpen(false);
    if (_gesturesOpen) setGesturesOpen(false);
  }
  _attachOpen = on;
  attachLayer_->setActive(on);
  if (on) {
    SketchAttachPanel::Actions actions;
    // Each closes the panel and starts its work after the row's press has run to its end.
    actions.onImport = [this] {
      setAttachOpen(false);
      ui::afterNextFrame(this, [this] { uncaught::launch(_importPdf()); });
    };
    actions.onExport = [this] {
      setAttachOpen(false);
      ui::afterNextFrame(this, [this] { uncaught::launch(_exportPdf()); });
    };
    attach_ = new SketchAttachPanel(std::move(actions), this);
    sketch_panels::holdScrolled(attach_, this);
    sketch_panels::popOut(attach_);
  } else {
    sketch_panels::retireScrolled(attach_);
    attach_ = nullptr;
  }
  _syncChrome();
  layoutChildren();
}

// The change of state and the return to settings are separate steps: backToSettings reopens the
// settings even if the gestures panel was already closed.
void SketchpadScreen::setGesturesOpen(bool on, bool backToSettings) {
  if (Repo::isViewOnly(docId_)) on = false;
  if (on != _gesturesOpen) {
    if (on) {
      if (_gearOpen) setSettingsOpen(false);
      if (_attachOpen) setAttachOpen(false);
      if (_gridOpen) setPageSetupOpen(false);
    }
    _gesturesOpen = on;
    gesturesLayer_->setActive(on);
    if (on) {
      _buildGesturesPanel();
    } else {
      sketch_panels::retireScrolled(gestures_);
      gestures_ = nullptr;
    }
    _syncChrome();
    layoutChildren();
  }
  // Comes last, when the gestures panel is already closed and its flag cleared, so the settings do
  // not open beside it.
  if (!on && backToSettings) setSettingsOpen(true);
}

// Built anew after every change, from the preferences as they are now; each change is saved at once.
void SketchpadScreen::_buildGesturesPanel() {
  sketch_panels::retireScrolled(gestures_);
  SketchGesturesPanel::Actions actions;
  actions.onChanged = [this](SketchGesturesPanel::Change change) {
    // The change is applied and saved before the rebuild, because the new panel is made from
    // _prefs. The rebuild retires the panel this call came from.
    change(_prefs);
    _savePrefs();
    if (_gesturesOpen) _buildGesturesPanel();
    layoutChildren();
  };
  actions.onBack = [this] { setGesturesOpen(false, true); };
  actions.onClose = [this] { setGesturesOpen(false); };
  gestures_ = new SketchGesturesPanel(_prefs, std::move(actions), this);
  sketch_panels::holdScrolled(gestures_, this);
}

void SketchpadScreen::_placeMenus() {
  const int bottom = int(doc_header::kBarHeight);
  // Leaves out a bar's height at top and bottom and a gap of 8 at each end. If the bar were 50
  // high in a window of 800, room would be 684, and a panel of that height would start at 58,
  // which is 8 below the top bar.
  const int room = height() - 2 * bottom - 16;
  if (gestures_) {
    const int w = SketchGesturesPanel::widthIn(width() - 16);
    const int h = std::min(gestures_->heightFor(w), room);
    // Anchored at the bottom right, so a shorter panel grows upwards from the bottom bar. Content
    // taller than room is cut to it and scrolls.
    sketch_panels::placeScrolled(gestures_, QRect(width() - 8 - w, height() - bottom - 8 - h, w, h));
  }
  if (attach_) {
    const int w = SketchAttachPanel::widthIn(width() - 16);
    const int h = std::min(attach_->heightFor(w), room);
    sketch_panels::placeScrolled(attach_, QRect(width() - 8 - w, height() - bottom - 8 - h, w, h));
  }
}
