/*
 * Nests a navigator in a messenger stretched over the whole view, and starts it on a route that
 * builds the home screen with the given theme key.
 */
#include "screens/split_shell.h"

#include "kit/glass.h"
#include "screens/home_screen.h"
#include "ui/navigator.h"
#include "ui/route.h"

SplitShell::SplitShell(AppThemeKey key, QWidget* parent)
    : View(parent), messenger_(new AppScaffoldMessenger(this)), pane_(new ui::Navigator) {
  setAttribute(Qt::WA_TranslucentBackground);
  messenger_->setChild(pane_);
  pane_->push(std::make_unique<ui::PageRoute>([key] { return new HomeScreen(key); }));
}

void SplitShell::layoutChildren() { messenger_->setGeometry(rect()); }
