// The gallery: every control and mechanism of the UI foundation in one window.
#pragma once

class QWidget;

namespace gallery {

// Builds the gallery into `window` (a top-level widget of any size).
void build(QWidget* window);

}  // namespace gallery
