#pragma once
// Which pane of the split shell a view belongs to: 0 for the first pane (the
// only one while the shell is single), 1 for the second.
#include <QtWidgets/QWidget>

#include "ui/scope.h"

struct PaneIndex {
  int index = 0;
  bool operator==(const PaneIndex&) const = default;
};

namespace PaneScope {

// Makes `owner` the pane `index` for everything below it.
inline void provide(QWidget* owner, int index) { ui::Scope<PaneIndex>::provide(owner, PaneIndex{index}); }
// The pane of the view; 0 outside the shell.
inline int indexOf(const QWidget* context) {
  return context ? ui::Scope<PaneIndex>::valueOr(context, PaneIndex{}).index : 0;
}

}  // namespace PaneScope
