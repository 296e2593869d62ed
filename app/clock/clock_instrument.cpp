/*
 * Swaps face widgets by animating snapshots of them rather than the live widgets. setFace() grabs
 * both faces, hides the new one and starts two controllers, whose values paintEvent() turns into
 * opacity and scale. When in_, the longer run, completes, finish() drops the pixmaps and shows the
 * real widget.
 */
#include "clock/clock_instrument.h"

#include <QtGui/QPainter>

#include "ui/curves.h"

ClockInstrument::ClockInstrument(QWidget* parent) : ui::View(parent) {
  watch(in_);
  watch(out_);
  in_.setValue(1);
  out_.setValue(1);
  keep(in_.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) finish();
  }));
}

void ClockInstrument::setFace(QWidget* face) {
  if (face_) {
    // The snapshot must be taken before the old face is deleted. With no earlier face outgoing_
    // stays null, and the new face is shown without animation.
    outgoing_ = face_->grab();
    delete face_.data();
  }
  face_ = face;
  face->setParent(this);
  face->setGeometry(rect());
  if (outgoing_.isNull()) {
    face->show();
    return;
  }
  incoming_ = face->grab();
  face->hide();
  out_.setValue(0);
  out_.animateTo(1, 180, ui::curves::linear);
  in_.setValue(0);
  in_.animateTo(1, 260, ui::curves::linear);
}

void ClockInstrument::finish() {
  outgoing_ = QPixmap();
  incoming_ = QPixmap();
  if (face_) face_->show();
  update();
}

void ClockInstrument::layoutChildren() {
  if (face_) face_->setGeometry(rect());
}

void ClockInstrument::paintEvent(QPaintEvent*) {
  if (outgoing_.isNull() && incoming_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  if (!outgoing_.isNull() && out_.value() < 1) {
    p.setOpacity(1 - ui::curves::easeInCubic(out_.value()));
    p.drawPixmap(box, outgoing_, QRectF(outgoing_.rect()));
  }
  if (!incoming_.isNull()) {
    const double t = ui::curves::easeOutCubic(in_.value());
    const double scale = 0.92 + 0.08 * t;
    p.setOpacity(t);
    // Moving the origin to the centre and back makes the picture grow from its middle rather than
    // its top left corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.drawPixmap(box, incoming_, QRectF(incoming_.rect()));
  }
}
