/*
 * Wraps one child, which fills it and supplies its size hint, and registers the insets with the
 * pointer router under the wrapper, not the child.
 */
#include "kit/hit_slop.h"

#include "ui/pointer_router.h"

HitSlop::HitSlop(QWidget* child, QMarginsF insets, QWidget* parent)
    : View(parent), child_(child), insets_(insets) {
  child_->setParent(this);
  ui::PointerRouter::install();
  ui::PointerRouter::setHitSlop(this, insets_);
}

// Resets the router's entry before the widget it names is gone.
HitSlop::~HitSlop() { ui::PointerRouter::setHitSlop(this, {}); }

void HitSlop::setInsets(QMarginsF insets) {
  insets_ = insets;
  ui::PointerRouter::setHitSlop(this, insets_);
}

QSize HitSlop::sizeHint() const { return child_->sizeHint(); }

void HitSlop::layoutChildren() { child_->setGeometry(rect()); }
