/*
 * Gives its one child the whole area and marks the parent chain: a context with such a wrapper at
 * or above it gets a top inset of at least kHeader, so 20 becomes 44 and 60 stays.
 */
#include "screens/panes/tile_bar_clearance.h"

#include <algorithm>

TileBarClearance::TileBarClearance(QWidget* child, QWidget* parent) : View(parent), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  child_->setParent(this);
}

bool TileBarClearance::covers(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget())
    if (dynamic_cast<const TileBarClearance*>(w)) return true;
  return false;
}

double TileBarClearance::topInset(const QWidget* context, double inset) {
  return covers(context) ? std::max(inset, kHeader) : inset;
}

void TileBarClearance::layoutChildren() { child_->setGeometry(rect()); }
