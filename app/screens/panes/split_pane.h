#pragma once
// A pane of the split shell: its clip, its toast host (which also shows the
// share notices) and navigator with the home screen at the bottom, laid out
// at their own extent, and a veil that dims the pane while its slot is
// squeezed.
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <functional>
#include <memory>

#include "theme/app_theme.h"
#include "ui/view.h"

class AppScaffoldMessenger;
class PaneControlsLayer;
class PaneRouteObserver;
class SplitPaneVeil;
struct MediaInsets;
namespace ui {
class Navigator;
}

class SplitPane : public ui::View {
 public:
  // home: the screen at the bottom of the pane's navigator; without it an empty view.
  SplitPane(int index, AppThemeKey key, const std::function<QWidget*(AppThemeKey key)>& home,
            QWidget* parent);
  ~SplitPane() override;

  void setIndex(int index);
  void setInsets(const MediaInsets& insets);
  ui::Navigator* navigator() const { return navigator_; }
  AppScaffoldMessenger* messenger() const { return messenger_; }
  // The pane's route observer and the layer of its floated window controls.
  PaneRouteObserver* observer() const { return observer_.get(); }
  PaneControlsLayer* layer() const { return layer_; }
  // Layouts of the pane's contents so far.
  int contentLayouts() const;

  // Back goes to this pane: it may pop, or its top screen has something to close first.
  bool takesBack() const;
  // Shown over `shown`; its contents laid out at `laid`, anchored at the top left and clipped, under a veil
  // of opacity `dim`.
  void place(const QRectF& shown, const QSizeF& laid, double dim);
  double dim() const;

 private:
  AppScaffoldMessenger* messenger_;
  ui::Navigator* navigator_;
  std::shared_ptr<PaneRouteObserver> observer_;
  PaneControlsLayer* layer_;
  SplitPaneVeil* veil_;
};
