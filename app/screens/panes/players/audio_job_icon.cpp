/*
 * Draws a glyph in a fixed square and puts a running ring in its place while the job is busy. The
 * constructor and setState show or hide the ring, and paintEvent skips the glyph in that same
 * state, so the two are not drawn over each other.
 */
#include "screens/panes/players/audio_job_icon.h"

#include <QtGui/QPainter>

#include "audio/audio_job_state.h"
#include "ui/controls.h"
#include "ui/theme.h"

AudioJobIcon::AudioJobIcon(AudioJobState state, AudioIcon icon, double size, std::optional<QColor> color,
                           QWidget* parent)
    : View(parent),
      state_(state),
      icon_(icon),
      size_(size),
      color_(color),
      ring_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
  setFixedSize(sizeHint());
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ring_->setValue(std::nullopt);
  ring_->setVisible(state_ == AudioJobState::busy);
}

void AudioJobIcon::setState(AudioJobState state) {
  if (state == state_) return;
  state_ = state;
  ring_->setVisible(state_ == AudioJobState::busy);
  update();
}

QColor AudioJobIcon::ink() const {
  // Ready wins over a colour passed in by the caller.
  if (state_ == AudioJobState::ready) return QColor::fromRgba(kReadyColor);
  return color_.value_or(ui::Theme::of(this).colors.onSurfaceVariant);
}

void AudioJobIcon::layoutChildren() { ring_->setGeometry(rect()); }

void AudioJobIcon::paintEvent(QPaintEvent*) {
  if (state_ == AudioJobState::busy) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  sketch_audio::paintIcon(p, icon_, QRectF(0, 0, size_, size_), ink());
}
