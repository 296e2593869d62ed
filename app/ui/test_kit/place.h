// Placing a view for a test: made a child of the test window over a rectangle of it and shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "ui/test_kit/ui_test_kit.h"

namespace ui::test_kit {

// The widget over `r` (window coordinates); returned for a chain of calls.
template <typename W>
W* place(TestWindow& window, W* w, QRect r) {
  w->setParent(window.widget());
  w->setGeometry(r);
  w->show();
  return w;
}

// At `at`, `size` or else its size hint, read once it is in the window (whose theme sizes it).
template <typename W>
W* place(TestWindow& window, W* w, QPoint at, QSize size = {}) {
  w->setParent(window.widget());
  return place(window, w, QRect(at, size.isValid() ? size : w->sizeHint()));
}

}  // namespace ui::test_kit
