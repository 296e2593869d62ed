#pragma once
// The clock dialog's instrument: the square that holds the dial face or the
// wheel face. When the face changes, the old face fades out (180 ms, ease-in
// cubic) while the new one fades in and grows from 0.92 to full size (260 ms,
// ease-out cubic); the new face takes the pointer once it is fully shown.
#include <QtCore/QPointer>
#include <QtGui/QPixmap>

#include "ui/animation.h"
#include "ui/view.h"

class ClockInstrument : public ui::View {
 public:
  explicit ClockInstrument(QWidget* parent = nullptr);

  // Shows `face` (now owned by the instrument) in place of the current one.
  void setFace(QWidget* face);
  QWidget* face() const { return face_; }
  bool isSwitching() const { return in_.isAnimating() || out_.isAnimating(); }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void finish();

  QPointer<QWidget> face_;
  QPixmap outgoing_, incoming_;
  ui::AnimationController in_{260};
  ui::AnimationController out_{180};
};
