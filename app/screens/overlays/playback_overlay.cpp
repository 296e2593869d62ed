// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "screens/overlays/playback_overlay.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio/sketch_recordings.h"
#include "kit/pop_out.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

// The pointer is borrowed from the playback, so it is valid only while something holds that
// playback.
AudioPlayerController* playerOf(const std::shared_ptr<BackgroundPlayback>& playback) {
  return playback ? playback->player.get() : nullptr;
}

}  // namespace

// Starts hidden and lets rebuild() decide whether to show. That call comes last because it reaches
// syncButtons(), which uses all four buttons, and because a playback may already be running.
PlaybackOverlay::PlaybackOverlay(QWidget* parent) : View(parent) {
  hide();
  auto* detector = new ui::GestureDetector(this);
  auto* pan = detector->add(std::make_unique<ui::PanGestureRecognizer>());
  pan->startBehavior = ui::DragStartBehavior::Down;  // the whole way the pointer went
  pan->onUpdate = [this](const ui::DragUpdateDetails& d) {
    // Held inside the area, so that the other form keeps the same corner.
    _offset = placement() + d.delta;
    // placement() reads `_offset` and clamps it, so this second assignment stores the clamped
    // point. Without it a drag past the edge would leave a point outside the area in `_offset`.
    _offset = placement();
    place();
  };
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] {
    // The expanded form is closed by its buttons, not by another tap.
    if (_expanded) return;
    _expanded = true;
    syncButtons();
    place();
    PopOutEffect::grow(this);
  };
  setToolTip(QStringLiteral("Playing in the background"));

  open_ = new AudioToolButton(
      QStringLiteral("Open"), AudioIcon::openInNew,
      [this] {
        // This copy keeps the playback alive through the callback, even if the callback makes it
        // stop being the current one.
        const std::shared_ptr<BackgroundPlayback> playback = PlaybackCenter::current.value();
        _expanded = false;
        syncButtons();
        place();
        if (playback && onOpen) onOpen(playback->docId, playback->taskId);
      },
      false, 36, this);
  play_ = new AudioToolButton(
      QStringLiteral("Play"), AudioIcon::play,
      [] {
        // Looked up on each press, since the current playback can change during the life of the
        // button.
        AudioPlayerController* player = playerOf(PlaybackCenter::current.value());
        if (!player) return;
        if (player->playing.value())
          player->pause();
        else
          player->play();
      },
      false, 36, this);
  stop_ = new AudioToolButton(
      QStringLiteral("Stop"), AudioIcon::stop, [] { PlaybackCenter::stop(); }, false, 36, this);
  collapse_ = new AudioToolButton(
      QStringLiteral("Collapse"), AudioIcon::chevronRight,
      [this] {
        _expanded = false;
        syncButtons();
        place();
      },
      false, 36, this);
  for (AudioToolButton* b : {open_, play_, stop_, collapse_}) b->setFlat(true);

  keep(PlaybackCenter::current.listen([this](const std::shared_ptr<BackgroundPlayback>&) { rebuild(); }));
  // A recording that starts or ends changes whether play may be pressed, but not which player is
  // shown.
  keep(PlaybackGate::recording.listen([this](const bool&) { syncButtons(); }));
  rebuild();
}

void PlaybackOverlay::setArea(const QRect& area) {
  area_ = area;
  place();
}

// Follows a change of the current playback. The old player's subscriptions are dropped first, so
// that `playerSubs_` holds those of the current player alone.
void PlaybackOverlay::rebuild() {
  playerSubs_.clear();
  AudioPlayerController* player = playerOf(PlaybackCenter::current.value());
  if (!player) {
    // The next background playback starts as a circle, where the last one was dragged to.
    _expanded = false;
    hide();
    return;
  }
  // Generic because the three values listened to need not share a type; the argument is ignored
  // and the state read afresh.
  const auto changed = [this](const auto&) {
    syncButtons();
    update();
  };
  playerSubs_.push_back(player->position.listen(changed));
  playerSubs_.push_back(player->duration.listen(changed));
  playerSubs_.push_back(player->playing.listen(changed));
  syncButtons();
  place();
  // Read before show(), so the pop-out plays when the overlay appears and not when one playback
  // replaces another.
  const bool appearing = isHidden();
  show();
  raise();
  if (appearing) PopOutEffect::grow(this);
}

// Brings the buttons in line with the player, the recording gate and the form. It copes with no
// player, which counts as not playing.
void PlaybackOverlay::syncButtons() {
  AudioPlayerController* player = playerOf(PlaybackCenter::current.value());
  const bool playing = player && player->playing.value();
  play_->setIcon(playing ? AudioIcon::pause : AudioIcon::play);
  play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
  play_->setAccessibleName(play_->toolTip());
  // Dimmed while a recording runs: play would not start.
  play_->setEnabled(playing || !PlaybackGate::recording.value());
  for (AudioToolButton* b : {open_, play_, stop_, collapse_}) b->setVisible(_expanded);
  update();
}

// Top left corner relative to the area; place() adds the area's own origin. Until the first drag
// it sits 14 px from the right and 152 px from the bottom: a form of 60 by 60 in an area of 400 by
// 800 goes to (326, 588).
QPointF PlaybackOverlay::placement() const {
  const QSizeF size = formSize();
  const double w = area_.width(), h = area_.height();
  const double left = _offset ? _offset->x() : w - size.width() - 14;
  const double top = _offset ? _offset->y() : h - size.height() - 152;
  // Keeps a 6 px margin. The inner max holds the upper bound at 6 or more when the form is larger
  // than the area, as std::clamp needs bounds in order.
  return {std::clamp(left, 6.0, std::max(6.0, w - size.width() - 6)),
          std::clamp(top, 6.0, std::max(6.0, h - size.height() - 6))};
}

// Must run after a change of `_expanded`, `_offset` or `area_`, since the geometry depends on all
// three.
void PlaybackOverlay::place() {
  const QPointF at = placement() + QPointF(area_.topLeft());
  setGeometry(QRectF(at, formSize()).toRect());
  requestLayout();
  update();
}

double PlaybackOverlay::fraction() const {
  const std::shared_ptr<BackgroundPlayback> playback = PlaybackCenter::current.value();
  AudioPlayerController* player = playerOf(playback);
  if (!player) return 0;
  double duration = player->duration.value();
  // Written as a negation so that NaN also takes the fallback, the recording's stored length in
  // milliseconds. With neither length known the result is 0.
  if (!(duration > 0)) {
    const SketchRecording* recording = sketch_audio::recordingOf(*playback);
    duration = recording ? double(recording->dur) / 1000.0 : 0;
  }
  return duration > 0 ? std::clamp(player->position.value() / duration, 0.0, 1.0) : 0.0;
}

void PlaybackOverlay::layoutChildren() {
  if (!_expanded) return;
  double x = width() - 8;
  // Placed from right to left, 36 px wide with 2 px between. At width 300 the left edges are 256,
  // 218, 180 and 142.
  for (AudioToolButton* b : {collapse_, stop_, play_, open_}) {
    x -= 36;
    b->setGeometry(QRectF(x, (height() - 40) / 2.0, 36, 40).toRect());
    x -= 2;
  }
}

void PlaybackOverlay::paintEvent(QPaintEvent*) {
  const std::shared_ptr<BackgroundPlayback> playback = PlaybackCenter::current.value();
  AudioPlayerController* player = playerOf(playback);
  if (!player) return;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(ui::withOpacity(theme.colors.shadow, 0.18), 1));
  p.setBrush(sketch_audio::audioSurface(this));
  const double f = fraction();
  if (!_expanded) {
    p.drawEllipse(box);
    const QRectF ring = box.adjusted(5, 5, -5, -5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::withOpacity(theme.colors.primary, 0.2), 3));
    p.drawEllipse(ring);
    p.setPen(QPen(theme.colors.primary, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The ring thus
    // starts at the top and, being negative, runs clockwise: a fraction of 0.25 gives -1440, a
    // quarter turn.
    p.drawArc(ring, 90 * 16, -int(f * 360 * 16));
    sketch_audio::paintIcon(p, player->playing.value() ? AudioIcon::equalizer : AudioIcon::pause,
                            QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), theme.colors.primary);
    return;
  }
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const double left = 18;
  // Room left of the buttons: 4 * 38 is four buttons with their gaps, as layoutChildren() places
  // them, so the two must change together. At width 300 the column is 114 wide and ends at 132, 10
  // px before the first button.
  const double column = std::max(0.0, width() - 8 - 4 * 38 - 8 - left);
  const SketchRecording* recording = sketch_audio::recordingOf(*playback);
  // The recording's title is preferred; the player's own serves when no recording is found.
  const QString title = recording ? recording->title : player->title;
  const QFont titleFont = theme.text.labelLarge.font();
  p.setFont(titleFont);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(left, 5, column, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, column));
  p.setFont(theme.text.labelSmall.font());
  p.setPen(theme.colors.onSurfaceVariant);
  sketch_audio::drawTabular(p, QRectF(left, 24, column, 14),
                            sketch_audio::formatClock(player->position.value()), Qt::AlignLeft);
  const QRectF track(left, 40, column, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(theme.colors.onSurface, 0.14));
  p.drawRoundedRect(track, 1.5, 1.5);
  p.setBrush(theme.colors.primary);
  p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f, 3), 1.5, 1.5);
}
