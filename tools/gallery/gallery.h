// The gallery: every control and mechanism of the UI foundation and the kit in
// one window, under one of the app themes.
#pragma once

#include "base/observable.h"
#include "theme/app_theme.h"

class QWidget;

namespace gallery {

// Builds the gallery into `window` (a top-level widget of any size) in the theme of `key`.
void build(QWidget* window, AppThemeKey key);

// The kit's surfaces over the theme's backdrop: frosted tiles and a frosted
// page, a glass header bar and a glass bottom island that fade while
// `hidden` says so, edge fades, the bar's shadow and a promoted toast.
void buildSurfaces(QWidget* window, AppThemeKey key, Observable<bool>* hidden);

// The kit's controls on a list page: page cards, a section header, icon boxes,
// pills, segmented tabs, a result box, the drawer's theme picker and stepper,
// bar chips, the add button and its hint, island buttons, a selection bar and
// a suggestion panel.
void buildKitControls(QWidget* window, AppThemeKey key);

// The kit's pieces as screens use them: a panel growing by PopOutEffect, a
// breadcrumb in a FolderTabAnchor, a body in an ElasticPull, bar chips on a glass bar in a tile window,
// a footer on the bottom edge under a KeyboardLift and a field's selection handles in a scrolling card.
void buildKitPieces(QWidget* window, AppThemeKey key);

// The pop-ups the gallery opens from its buttons.
enum class Popup { menu, dialog, sheet };
// Opens one of them as its button would.
void open(QWidget* window, Popup popup);

}  // namespace gallery
