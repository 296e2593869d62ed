#pragma once
// A pane's list of routes and the window controls of its screens that stay
// usable above the pane's popups: while a shaded popup covers the pane's top
// screen, that screen's split and expand buttons are drawn again above the
// shade at their place and take the taps there, and pane dialogs open below
// them.
#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <functional>
#include <memory>
#include <vector>

#include "base/observable.h"
#include "ui/color_matrix.h"
#include "ui/navigator.h"
#include "ui/view.h"

class PaneWindowControl;

// Follows one pane navigator's routes (bottom first) and the window controls
// registered in the pane. Listeners hear of changes after the frame in which
// they happened, once per frame.
class PaneRouteObserver : public ui::NavigatorObserver {
 public:
  PaneRouteObserver() = default;
  ~PaneRouteObserver() override;
  PaneRouteObserver(const PaneRouteObserver&) = delete;
  PaneRouteObserver& operator=(const PaneRouteObserver&) = delete;

  const std::vector<ui::Route*>& routes() const { return routes_; }
  const std::vector<PaneWindowControl*>& controls() const { return controls_; }
  // A modal popup with a visible barrier lies above the top page route.
  bool popupShades() const;
  // The topmost page route when some route lies above it, else none.
  ui::Route* screenUnderPopup() const;
  // The registered controls that belong to the screen under a popup and are
  // on screen, in registration order; with `shaded`, only while the popup shades.
  std::vector<PaneWindowControl*> floatingControls(bool shaded) const;

  Subscription listen(std::function<void()> listener) { return notifier_.listen(std::move(listener)); }
  // Drops notifications still to come; the shell ends its observers this way.
  void dispose();
  bool disposed() const { return disposed_; }
  int notifications() const { return notifications_; }

  void _addControl(PaneWindowControl* control);
  void _removeControl(PaneWindowControl* control);
  void _changed();

  void didPush(ui::Route& route, ui::Route* previous) override;
  void didPop(ui::Route& route, ui::Route* previous) override;
  void didRemove(ui::Route& route, ui::Route* previous) override;
  void didReplace(ui::Route& route, ui::Route* old) override;
  void didDiscard(ui::Route& route) override;

 private:
  std::vector<ui::Route*> routes_;
  std::vector<PaneWindowControl*> controls_;
  Notifier notifier_;
  bool disposed_ = false;
  bool scheduled_ = false;
  int notifications_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The pane's observer for the views inside it.
struct PaneControls {
  std::shared_ptr<PaneRouteObserver> observer;
  bool operator==(const PaneControls&) const = default;
};

// Makes `control` (a window control of a screen's top bar, a pressable) float
// above the popups of its pane: registered with the pane's observer while it
// is in the pane, a copy of it is drawn over the shade at its place, through
// the lightening filter when `lightOnShade`, with its hit area grown by
// `hitSlop`, and a tap on the copy presses the control. Belongs to the control
// and ends with it; outside every pane it does nothing.
class PaneWindowControl : public QObject {
 public:
  // Every use grows the copy's hit area by this much.
  static QMargins defaultHitSlop() { return QMargins(3, 6, 3, 6); }

  PaneWindowControl(QWidget* control, QMargins hitSlop, bool lightOnShade);
  ~PaneWindowControl() override;

  static PaneWindowControl* of(const QWidget* control);

  QWidget* control() const { return control_; }
  QMargins hitSlop() const { return hitSlop_; }
  bool lightOnShade() const { return lightOnShade_; }
  void setHitSlop(QMargins hitSlop);
  void setLightOnShade(bool light);
  // The route of the screen the control is on.
  ui::Route* route() const;
  // The control is alive, shown and has a size.
  bool laidOut() const;
  bool registered() const { return !observer_.expired(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void resolve();
  void unregister();
  void configChanged();

  QPointer<QWidget> control_;
  QMargins hitSlop_;
  bool lightOnShade_;
  std::weak_ptr<PaneRouteObserver> observer_;
};

// Holds a pane's navigator and, above it, the floated copies of the window
// controls; gives the navigator the top clearance that pane popups keep.
class PaneControlsLayer : public ui::View {
 public:
  PaneControlsLayer(std::shared_ptr<PaneRouteObserver> observer, ui::Navigator* navigator,
                    QWidget* parent = nullptr);
  ui::Navigator* navigator() const { return navigator_; }
  // The floated copies now shown, in registration order of their controls.
  std::vector<QWidget*> floatedCopies() const;
  double popupClearance() const { return clearance_; }

 protected:
  void layoutChildren() override;

 private:
  void rebuild();

  std::shared_ptr<PaneRouteObserver> observer_;
  ui::Navigator* navigator_;
  std::vector<std::pair<PaneWindowControl*, QPointer<QWidget>>> copies_;
  double clearance_ = 0;
};

// The top inset that popups on a pane navigator keep clear (the floated controls' lower edge).
struct PanePopupClearance {
  double top = 0;
  bool operator==(const PanePopupClearance&) const = default;
};

namespace split_shell {

// Maps each channel c to c - luma + 255 and keeps alpha: full luminance with the hue kept.
ui::ColorMatrix lighteningFilter();
// The global rectangles of the window controls of the screen under a popup of
// the pane of `context`; empty outside panes or without a popup (shaded or not).
std::vector<QRect> floatedPaneControlRects(const QWidget* context);
// The pane's observer, to hear control and route changes; none outside panes.
PaneRouteObserver* floatedPaneControlsListenable(const QWidget* context);

}  // namespace split_shell
