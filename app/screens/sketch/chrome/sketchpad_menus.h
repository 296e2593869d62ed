#pragma once
// The panels a sketchpad opens over its pages from the bottom bar: the
// settings with their touch gestures and page setup, the PDF panel and the
// zoom panel. Settings, page setup, gestures and PDF exclude one another;
// each closes with Esc, and page setup and gestures may lead back to the
// settings.
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/sketch/chrome/sketch_gear_panel.h"
#include "screens/sketch/chrome/sketch_gestures_panel.h"
#include "screens/sketch/chrome/sketch_page_setup_panel.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_prefs.h"

class EscapeLayer;
class SketchAttachPanel;
namespace ui {
class View;
}

// What the panels ask of the screen.
struct SketchpadMenusHooks {
  std::function<const SketchPrefs&()> prefs;
  // A choice of the settings panel; a switch of the touch gestures panel, saved at once.
  std::function<void(const SketchGearPanel::Change&)> changePrefs;
  std::function<void(const SketchGesturesPanel::Change&)> changeGestures;
  // The paper of the page being read, the settings' page setup row; none without pages.
  std::function<std::optional<QString>()> paperSummary;
  std::function<void()> deleteSketchpad;
  std::function<void()> importPdf;
  std::function<void()> exportPdf;
  // Page setup opens on the page being read, which becomes the active page: its settings, none without
  // pages; and whether they are the paper for new sketchpads.
  std::function<std::optional<PageSettings>()> pageToSetUp;
  std::function<bool()> pageIsDefault;
  // What the page setup panel's controls change; its back and close are the part's.
  std::function<SketchPageSetupPanel::Actions()> pageSetupActions;
  // The zoom, the least zoom and the lock, and what the zoom panel's controls change.
  std::function<double()> zoom;
  std::function<double()> minZoom;
  std::function<SketchZoomPanel::Actions()> zoomActions;
  // A panel opened or closed: the chrome follows, and the screen lays out its children.
  std::function<void()> changed;
  std::function<void()> relayout;
};

class SketchpadMenus {
 public:
  // host: the screen the panels show on; the part lives no longer than it.
  SketchpadMenus(ui::View* host, QString docId, SketchpadMenusHooks hooks);
  ~SketchpadMenus();
  SketchpadMenus(const SketchpadMenus&) = delete;
  SketchpadMenus& operator=(const SketchpadMenus&) = delete;

  bool settingsOpen() const { return gearOpen_; }
  bool zoomOpen() const { return zoomOpen_; }
  bool pageSetupOpen() const { return gridOpen_; }
  bool gesturesOpen() const { return gesturesOpen_; }
  bool attachOpen() const { return attachOpen_; }
  // One of the panels covers the pages.
  bool anyOpen() const;
  SketchGearPanel* settingsPanel() const { return gear_; }
  SketchGesturesPanel* gesturesPanel() const { return gestures_; }
  SketchAttachPanel* attachPanel() const { return attach_; }
  SketchZoomPanel* zoomPanel() const { return zoomPanel_; }
  SketchPageSetupPanel* pageSetupPanel() const { return gridPanel_; }

  void setSettingsOpen(bool on);
  void setZoomOpen(bool on);
  // The PDF panel; it excludes the settings, page setup and gestures.
  void setAttachOpen(bool on);
  // The touch gestures panel, reached from the settings; closing it may lead back to them.
  void setGesturesOpen(bool on, bool backToSettings = false);
  // Opens the page setup of the page being read; closing it may lead back to the settings.
  void setPageSetupOpen(bool on, bool backToSettings = false);
  void closeAll();
  // The settings panel built again from the preferences as they are now.
  void refreshSettings();
  // The page setup panel shows the active page's settings as they are now.
  void refreshPageSetup(const PageSettings& page);
  // The zoom panel shows the zoom as it is now.
  void refreshZoom();
  // Above the bottom bar (its height: bottom) and below the header (top).
  void layout(int top, int bottom);

 private:
  void buildSettingsPanel();
  // Retires the settings panel after the event that may be running inside it.
  void retireSettingsPanel();
  void buildGesturesPanel();
  void buildPageSetupPanel(const PageSettings& page);

  QPointer<ui::View> host_;
  QString docId_;
  SketchpadMenusHooks hooks_;
  bool gearOpen_ = false;
  bool zoomOpen_ = false;
  bool gridOpen_ = false;
  bool gesturesOpen_ = false;
  bool attachOpen_ = false;
  SketchGearPanel* gear_ = nullptr;
  SketchGesturesPanel* gestures_ = nullptr;
  SketchAttachPanel* attach_ = nullptr;
  SketchZoomPanel* zoomPanel_ = nullptr;
  SketchPageSetupPanel* gridPanel_ = nullptr;
  EscapeLayer* gearLayer_ = nullptr;
  EscapeLayer* gesturesLayer_ = nullptr;
  EscapeLayer* attachLayer_ = nullptr;
  EscapeLayer* zoomLayer_ = nullptr;
  EscapeLayer* gridLayer_ = nullptr;
};
