/*
 * Opens, closes and places the panels that stand over a sketchpad's pages, keeping an open flag, a
 * panel pointer and an Escape layer in step for each. The setters flip the flag, switch the layer,
 * build or retire the panel and then report through the hooks, so that the screen can lay out its
 * children with the places that layout computes. What the user picks inside a panel goes back out
 * through the hooks. A setter may close other panels before it opens its own, so setters call one
 * another and rely on the flags to stop the recursion.
 */
#include "screens/sketch/chrome/sketchpad_menus.h"

#include <algorithm>
#include <utility>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "repo/repo.h"
#include "screens/sketch/chrome/sketch_attach_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/after_frame.h"
#include "ui/view.h"

SketchpadMenus::SketchpadMenus(ui::View* host, QString docId, SketchpadMenusHooks hooks)
    : host_(host), docId_(std::move(docId)), hooks_(std::move(hooks)) {
  // Escape runs the same setter as any other way of closing, so flag, layer and panel cannot drift
  // apart. Page setup and gestures pass true and step back to the settings instead of closing
  // outright.
  gearLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("sketchpad settings menu"),
                               [this] { setSettingsOpen(false); });
  zoomLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("zoom panel"),
                               [this] { setZoomOpen(false); });
  gridLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("page setup panel"),
                               [this] { setPageSetupOpen(false, true); });
  gesturesLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("touch gestures panel"),
                                   [this] { setGesturesOpen(false, true); });
  attachLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("attach / export menu"),
                                 [this] { setAttachOpen(false); });
}

// The panels go before the screen's children, whose events may still reach them.
SketchpadMenus::~SketchpadMenus() {
  sketch_panels::deleteScrolled(gear_);
  delete zoomPanel_;
  sketch_panels::deleteScrolled(gridPanel_);
}

bool SketchpadMenus::anyOpen() const {
  return gearOpen_ || gridOpen_ || zoomOpen_ || gesturesOpen_ || attachOpen_;
}

void SketchpadMenus::closeAll() {
  // The guards matter for the settings: their setter reports a change even when they are closed
  // already.
  if (gearOpen_) setSettingsOpen(false);
  if (gridOpen_) setPageSetupOpen(false);
  if (zoomOpen_) setZoomOpen(false);
  if (gesturesOpen_) setGesturesOpen(false);
  if (attachOpen_) setAttachOpen(false);
}

// ---- the settings ----

void SketchpadMenus::setSettingsOpen(bool on) {
  // A view-only sketchpad turns a request to open into a request to close, which also takes down a
  // panel that is still up.
  if (Repo::isViewOnly(docId_)) on = false;
  if (on && gridOpen_) setPageSetupOpen(false);
  if (on && attachOpen_) setAttachOpen(false);
  if (on && gesturesOpen_) setGesturesOpen(false);
  // Taken before the flag is overwritten. A call with true while the settings are open builds the
  // panel again but does not pop it out a second time.
  const bool opening = on && !gearOpen_;
  gearOpen_ = on;
  gearLayer_->setActive(on);
  if (!on) {
    retireSettingsPanel();
  } else {
    buildSettingsPanel();
    if (opening) sketch_panels::popOut(gear_);
  }
  hooks_.changed();
}

void SketchpadMenus::refreshSettings() {
  if (gearOpen_) buildSettingsPanel();
}

void SketchpadMenus::buildSettingsPanel() {
  // The old panel goes first, because gear_ can name only one and the new panel would otherwise
  // leave it standing.
  retireSettingsPanel();
  SketchGearPanel::Actions actions;
  actions.onChanged = [this](SketchGearPanel::Change change) { hooks_.changePrefs(change); };
  // The panel closes at once; the question starts after the row's press has run to its end.
  actions.onDelete = [this] {
    setSettingsOpen(false);
    ui::afterNextFrame(host_, [this] { hooks_.deleteSketchpad(); });
  };
  // Both setters close the settings themselves, so these rows need no closing call of their own.
  actions.onPageSetup = [this] { setPageSetupOpen(true); };
  actions.onGestures = [this] { setGesturesOpen(true); };
  gear_ = new SketchGearPanel(hooks_.prefs(), std::move(actions), hooks_.paperSummary(), host_);
  sketch_panels::holdScrolled(gear_, host_);
  hooks_.relayout();
}

void SketchpadMenus::retireSettingsPanel() {
  sketch_panels::retireScrolled(gear_);
  gear_ = nullptr;
}

// ---- the PDF panel and the touch gestures ----

void SketchpadMenus::setAttachOpen(bool on) {
  if (Repo::isViewOnly(docId_)) on = false;
  // An unchanged state ends here, so attach_ is never built twice and the hooks hear of real
  // changes only.
  if (on == attachOpen_) return;
  if (on) {
    if (gearOpen_) setSettingsOpen(false);
    if (gridOpen_) setPageSetupOpen(false);
    if (gesturesOpen_) setGesturesOpen(false);
  }
  attachOpen_ = on;
  attachLayer_->setActive(on);
  if (on) {
    SketchAttachPanel::Actions actions;
    // Each closes the panel and starts its work after the row's press has run to its end.
    actions.onImport = [this] {
      setAttachOpen(false);
      ui::afterNextFrame(host_, [this] { hooks_.importPdf(); });
    };
    actions.onExport = [this] {
      setAttachOpen(false);
      ui::afterNextFrame(host_, [this] { hooks_.exportPdf(); });
    };
    attach_ = new SketchAttachPanel(std::move(actions), host_);
    sketch_panels::holdScrolled(attach_, host_);
    sketch_panels::popOut(attach_);
  } else {
    sketch_panels::retireScrolled(attach_);
    attach_ = nullptr;
  }
  hooks_.changed();
  hooks_.relayout();
}

void SketchpadMenus::setGesturesOpen(bool on, bool backToSettings) {
  if (Repo::isViewOnly(docId_)) on = false;
  if (on != gesturesOpen_) {
    if (on) {
      if (gearOpen_) setSettingsOpen(false);
      if (attachOpen_) setAttachOpen(false);
      if (gridOpen_) setPageSetupOpen(false);
    }
    gesturesOpen_ = on;
    gesturesLayer_->setActive(on);
    if (on) {
      buildGesturesPanel();
    } else {
      sketch_panels::retireScrolled(gestures_);
      gestures_ = nullptr;
    }
    hooks_.changed();
    hooks_.relayout();
  }
  // Outside the check above on purpose: a request to go back opens the settings even when the
  // gestures panel was closed already. The setter refuses again for a view-only sketchpad.
  if (!on && backToSettings) setSettingsOpen(true);
}

// Built anew after every change, from the preferences as they are now; each change is saved at once.
void SketchpadMenus::buildGesturesPanel() {
  sketch_panels::retireScrolled(gestures_);
  SketchGesturesPanel::Actions actions;
  actions.onChanged = [this](SketchGesturesPanel::Change change) {
    hooks_.changeGestures(change);
    // The hook may have closed the panel, and building then would leave one on screen with its
    // flag off. This function belongs to the panel being replaced, so that panel must outlive the
    // call.
    if (gesturesOpen_) buildGesturesPanel();
    hooks_.relayout();
  };
  actions.onBack = [this] { setGesturesOpen(false, true); };
  actions.onClose = [this] { setGesturesOpen(false); };
  gestures_ = new SketchGesturesPanel(hooks_.prefs(), std::move(actions), host_);
  sketch_panels::holdScrolled(gestures_, host_);
}

// ---- the zoom panel ----

void SketchpadMenus::setZoomOpen(bool on) {
  // No view-only check here, since zooming changes no page, and the other panels are left as they
  // are.
  if (on == zoomOpen_) return;
  zoomOpen_ = on;
  zoomLayer_->setActive(on);
  if (on) {
    zoomPanel_ = new SketchZoomPanel(hooks_.zoom(), hooks_.minZoom(), hooks_.prefs().zoomLocked,
                                     hooks_.zoomActions(), host_);
    zoomPanel_->show();
    sketch_panels::popOut(zoomPanel_);
  } else {
    sketch_panels::retireScrolled(zoomPanel_);
    zoomPanel_ = nullptr;
  }
  hooks_.changed();
  hooks_.relayout();
}

void SketchpadMenus::refreshZoom() {
  // Updates the panel in place rather than building it anew, so a control the user is holding
  // stays the same widget.
  if (zoomPanel_) zoomPanel_->setValues(hooks_.zoom(), hooks_.minZoom(), hooks_.prefs().zoomLocked);
}

// ---- the page setup panel ----

void SketchpadMenus::setPageSetupOpen(bool on, bool backToSettings) {
  std::optional<PageSettings> page;
  // The hook is asked only when the panel is about to open, because asking also makes the page
  // being read the active one.
  if (on && !Repo::isViewOnly(docId_) && !gridOpen_) page = hooks_.pageToSetUp();
  // Without a page, or in a view-only sketchpad, opening turns into closing and ends in the branch
  // below.
  if (!page && !gridOpen_) on = false;
  if (on == gridOpen_) {
    if (!on && backToSettings) setSettingsOpen(true);
    return;
  }
  gridOpen_ = on;
  gridLayer_->setActive(on);
  if (on) {
    if (gearOpen_) setSettingsOpen(false);
    // The page is set here: the flag was off before this call, and a missing page would have
    // turned the request off above.
    buildPageSetupPanel(*page);
  } else {
    sketch_panels::retireScrolled(gridPanel_);
    gridPanel_ = nullptr;
  }
  hooks_.changed();
  // The flag is off by now, so the settings setter does not call back into this one.
  if (!on && backToSettings) setSettingsOpen(true);
  hooks_.relayout();
}

void SketchpadMenus::buildPageSetupPanel(const PageSettings& page) {
  SketchPageSetupPanel::Actions actions = hooks_.pageSetupActions();
  // Set after the hook has filled in the rest, so these two replace whatever it put there.
  actions.onBack = [this] { setPageSetupOpen(false, true); };
  actions.onClose = [this] { setPageSetupOpen(false); };
  // Reached only on the way from closed to open, when gridPanel_ is null, so there is no older
  // panel to retire.
  gridPanel_ = new SketchPageSetupPanel(page, hooks_.pageIsDefault(), std::move(actions), host_);
  sketch_panels::holdScrolled(gridPanel_, host_);
}

void SketchpadMenus::refreshPageSetup(const PageSettings& page) {
  if (!gridPanel_) return;
  gridPanel_->setSettings(page, hooks_.pageIsDefault());
  hooks_.relayout();
}

// ---- where they stand ----

void SketchpadMenus::layout(int top, int bottom) {
  if (!host_) return;
  const int width = host_->width(), height = host_->height();
  // The 16 is a gap of 8 under the header and 8 over the bottom bar. A host 800 high with a header
  // of 56 and a bar of 64 leaves 664, and taller panels are cut to that.
  const int room = height - top - bottom - 16;
  // Anchors a panel by its lower right corner, 8 in from the edge and 8 above the bar. In a host
  // of 400 by 800 with a bar of 64, a panel of 320 by 300 lands at x 72 and y 428.
  const auto atRight = [&](int w, int h) { return QRect(width - 8 - w, height - bottom - 8 - h, w, h); };
  if (gear_) {
    const int w = SketchGearPanel::widthIn(width - 16);
    sketch_panels::placeScrolled(gear_, atRight(w, std::min(gear_->heightFor(w), room)));
  }
  if (gridPanel_) {
    const int w = SketchPageSetupPanel::widthIn(width - 16);
    sketch_panels::placeScrolled(gridPanel_, atRight(w, std::min(gridPanel_->heightFor(w), room)));
  }
  if (zoomPanel_) {
    // The zoom panel stands at the left edge, keeps its own height and is placed directly, as it
    // was never given to holdScrolled.
    const int w = std::min(SketchZoomPanel::kWidth, width - 16);
    const int h = zoomPanel_->sizeHint().height();
    zoomPanel_->setGeometry(8, height - bottom - 8 - h, w, h);
    zoomPanel_->raise();
  }
  if (gestures_) {
    const int w = SketchGesturesPanel::widthIn(width - 16);
    sketch_panels::placeScrolled(gestures_, atRight(w, std::min(gestures_->heightFor(w), room)));
  }
  if (attach_) {
    const int w = SketchAttachPanel::widthIn(width - 16);
    sketch_panels::placeScrolled(attach_, atRight(w, std::min(attach_->heightFor(w), room)));
  }
}
