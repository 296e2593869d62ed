// The gallery: every control and mechanism of the UI foundation and the kit in
// one window, under one of the app themes.
#pragma once

#include "theme/app_theme.h"

class QWidget;

namespace gallery {

// Builds the gallery into `window` (a top-level widget of any size) in the theme of `key`.
void build(QWidget* window, AppThemeKey key);

// The pop-ups the gallery opens from its buttons.
enum class Popup { menu, dialog, sheet };
// Opens one of them as its button would.
void open(QWidget* window, Popup popup);

}  // namespace gallery
