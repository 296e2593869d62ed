// The inset of toasts shown from a subtree without a margin of their own, in place of the theme's. A scope
// of its own, so that the subtree keeps the theme above it, whatever that theme becomes.
#pragma once

#include <QMarginsF>

namespace ui {

struct ToastInset {
  QMarginsF margins;
};

}  // namespace ui
