#pragma once
// The bottom bar of a sketchpad with its page island, and the tool and text
// docks that float over the pages: the bar's chips follow the tools, the
// panels and the zoom; the tool dock shows while the sketch tools are on and
// text mode is off, the text dock while text mode is on, neither while the
// overview is open. A resting palm presses none of them.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>

#include "base/observable.h"
#include "screens/sketch/chrome/floating_dock_model.h"

class EscapeLayer;
class FloatingChromeFade;
class FloatingDock;
class LinedTextController;
class SketchBottomBar;
class SketchDock;
class SketchPageIsland;
class SketchPageView;
class SketchToolController;
class SketchTools;
class SketchpadMenus;
class TextDock;
class QWidget;
namespace ui {
class View;
}

// What the bar and the docks ask of the screen.
struct SketchpadDocksHooks {
  std::function<bool()> loaded;
  std::function<bool()> overviewOpen;
  std::function<bool()> chromeHidden;
  std::function<int()> pageCount;
  std::function<bool(int page)> bookmarked;
  std::function<bool()> zoomLocked;
  // A text box is being edited.
  std::function<bool()> editingText;
  // The bar's chips.
  std::function<void(bool on)> setToolsOn;
  std::function<void(bool on)> setTextMode;
  std::function<void()> togglePages;
  std::function<void()> toggleAttachments;
  // The island's bookmark, none in a view-only sketchpad, and its "Go to" landing on a page.
  std::function<void(int page)> toggleBookmark;
  std::function<void(int page)> goToPage;
  // The tool dock changed a tool preference; the text dock's actions.
  std::function<void()> toolPrefsChanged;
  std::function<void(const QString& action)> textAction;
  std::function<void(const QString& text)> toast;
  std::function<void()> relayout;
  // A dock moved, changed size, showed or hid: what keeps clear of the docks looks again.
  std::function<void()> docksMoved;
};

class SketchpadDocks {
 public:
  // host: the screen the bar and the docks show on; the part lives no longer than it, nor than the
  // view, the tools, the menus and the text controller it is given.
  SketchpadDocks(ui::View* host, const QString& docId, SketchToolController& tools, const SketchTools& modes,
                 SketchpadMenus& menus, LinedTextController& text, const SketchPageView& view,
                 SketchpadDocksHooks hooks);
  ~SketchpadDocks();
  SketchpadDocks(const SketchpadDocks&) = delete;
  SketchpadDocks& operator=(const SketchpadDocks&) = delete;

  SketchBottomBar* bottomBar() const { return bar_; }
  SketchPageIsland* pageIsland() const { return island_; }
  // The tool dock and the floating dock that carries it while the tools are on; none otherwise.
  SketchDock* dock() const { return dock_; }
  FloatingDock* floatingDock() const { return floating_; }
  // The text dock and the floating dock that carries it while text mode is on.
  TextDock* textDock() const { return textDock_; }
  FloatingDock* textFloatingDock() const { return textFloating_; }

  // The bar, the island and the docks follow the tools, the panels, the zoom and the pages as they are now.
  void sync();
  // The page island shows the page in view.
  void syncIsland();
  // The pages moved; the island is shown again unless told otherwise.
  void viewMoved(bool revealIsland);
  // The dock comes with a touch of the page (a puck at the right) rather than the bar's chip.
  void setDockByPen(bool byPen) { dockByPen_ = byPen; }
  void closeDockPanel();
  // The bar in its band of height `bottom`, the island above it, lowered by `drop` px while the bars hide.
  void layout(int bottom, int drop);
  // The docks in the area the bars leave them.
  void layoutDocks();
  // The bar over what the screen raised since.
  void raiseBar();

 private:
  void build(const QString& docId, bool readOnly);
  void syncToolDock();
  void syncTextDock();
  FloatingDockInputs dockInputs() const;
  FloatingDockInputs textDockInputs() const;
  // Touches on the chrome that come with pen activity are a resting palm.
  bool isPalm(qint64 downMs) const;
  void palmGuard(QWidget* chrome);
  void docksMoved() const;

  ui::View* host_;
  SketchToolController& tools_;
  const SketchTools& modes_;
  SketchpadMenus& menus_;
  LinedTextController& text_;
  const SketchPageView& view_;
  SketchpadDocksHooks hooks_;
  bool dockByPen_ = false;
  SketchBottomBar* bar_ = nullptr;
  FloatingChromeFade* barFade_ = nullptr;
  SketchPageIsland* island_ = nullptr;
  SketchDock* dock_ = nullptr;
  FloatingDock* floating_ = nullptr;
  TextDock* textDock_ = nullptr;
  FloatingDock* textFloating_ = nullptr;
  EscapeLayer* dockLayer_ = nullptr;
  Subscription dockBoxSub_;
  Subscription textDockBoxSub_;
};
