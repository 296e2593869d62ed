// Makes a small control react to presses a little outside its drawn bounds: a
// press within the insets lands on the nearest point of the child.
#pragma once

#include <QMarginsF>

#include "ui/view.h"

class HitSlop : public ui::View {
 public:
  HitSlop(QWidget* child, QMarginsF insets, QWidget* parent = nullptr);
  ~HitSlop() override;
  QMarginsF insets() const { return insets_; }
  // Replaces the insets, as rebuilding the view with new ones would.
  void setInsets(QMarginsF insets);
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;

 private:
  QWidget* child_;
  QMarginsF insets_;
};
