#pragma once
// The shell at the root of the program once the user is signed in. This
// build has one pane: its navigator with the home view at the bottom, inside
// the pane's toast messenger.
#include "theme/app_theme.h"
#include "ui/view.h"

class AppScaffoldMessenger;
namespace ui {
class Navigator;
}

class SplitShell : public ui::View {
 public:
  explicit SplitShell(AppThemeKey key, QWidget* parent = nullptr);
  ui::Navigator* pane() const { return pane_; }
  AppScaffoldMessenger* messenger() const { return messenger_; }

 protected:
  void layoutChildren() override;

 private:
  AppScaffoldMessenger* messenger_;
  ui::Navigator* pane_;
};
