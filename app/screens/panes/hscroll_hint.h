#pragma once
// A strip that scrolls its child horizontally (the note's formatting
// toolbar) and shows when more of it lies to the right: its last 34 px fade
// out and a chevron sits at its right end.
#include "ui/scroll_view.h"
#include "ui/view.h"

class HScrollHint : public ui::View {
 public:
  explicit HScrollHint(QWidget* child, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  ui::ScrollView* scrollView() const { return scroll_; }
  QWidget* chevron() const { return chevron_; }
  // More than 1 px of the child lies after the visible part.
  bool more() const { return _more; }
  // Where the fade begins as a fraction of the width: 1 - 34 / width while
  // there is more, else 1 (no fade).
  static double fadeStop(double width, bool more);

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _recompute();
  void recomputeAfterFrame();

  ui::ScrollView* scroll_;
  QWidget* child_;
  QWidget* chevron_;
  bool _more = false;
  bool pending_ = false;
};
