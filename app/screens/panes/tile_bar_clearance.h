#pragma once
// Keeps popups opened from inside a document clear of its 44 px header: a
// document route lies inside one, and a popup placed from a context inside
// it takes at least this top inset.
#include "ui/view.h"

class TileBarClearance : public ui::View {
 public:
  static constexpr double kHeader = 44;
  explicit TileBarClearance(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }

  // Whether `context` lies inside a clearance.
  static bool covers(const QWidget* context);
  // The top inset a popup opened from `context` keeps: raised to 44 inside a clearance.
  static double topInset(const QWidget* context, double inset);

 protected:
  void layoutChildren() override;

 private:
  QWidget* child_;
};
