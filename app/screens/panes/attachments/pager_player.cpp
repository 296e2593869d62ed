#include "screens/panes/attachments/pager_player.h"

#include <QtCore/QPointer>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/sketch_recordings.h"
#include "base/uncaught.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"

PagerPlayer::PagerPlayer(PagerPlayerHooks hooks) : hooks_(std::move(hooks)) {}

PagerPlayer::~PagerPlayer() = default;

void PagerPlayer::follow(const std::optional<SketchRecording>& want) {
  const std::optional<QString> wantId = want ? std::optional<QString>(want->id) : std::nullopt;
  const std::optional<QString> have = rec_ ? std::optional<QString>(rec_->id) : std::nullopt;
  if (wantId != have) close();
  if (want && wantId != have) uncaught::launch(open(*want, false));
  rebuild();
}

void PagerPlayer::close() {
  ++gen_;
  playingSub_.cancel();
  if (player_) player_->dispose();
  const std::optional<QString> was = rec_ ? std::optional<QString>(rec_->id) : std::nullopt;
  // The bar reads its player until it goes: both leave together.
  if (bar_) {
    if (player_) {
      std::shared_ptr<AudioPlayerController> held(std::move(player_));
      QObject::connect(bar_, &QObject::destroyed, [held] {});
    }
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  }
  player_.reset();
  rec_.reset();
  notice_.reset();
  loading_ = false;
  played_ = false;
  if (was) hooks_.refreshPage(*was);
}

QCoro::Task<> PagerPlayer::open(SketchRecording recording, bool play) {
  close();
  const int gen = ++gen_;
  rec_ = std::make_unique<SketchRecording>(recording);
  loading_ = true;
  notice_.reset();
  hooks_.refreshPage(recording.id);
  const QPointer<QWidget> self(hooks_.host);
  auto loading = sketch_audio::loadRecordingPlayer(
      recording, hooks_.docId,
      [this, self, gen, id = recording.id](const QString& text) {
        if (!self || gen_ != gen) return;
        notice_ = text;
        hooks_.refreshPage(id);
      },
      false);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(loading);
  if (!self || gen_ != gen) {
    if (player) player->dispose();
    co_return;
  }
  loading_ = false;
  if (player) {
    notice_.reset();
    player_ = std::move(player);
    playingSub_ = player_->playing.listen([this](const bool& playing) { onPlaying(playing); });
  }
  rebuild();
  hooks_.refreshPage(recording.id);
  if (play && player_) player_->play();
}

void PagerPlayer::onPlaying(bool playing) {
  if (!player_ || !playing || played_) return;
  played_ = true;
  PlaybackCenter::stop();
  if (hooks_.played) hooks_.played();
}

void PagerPlayer::rebuild() {
  const bool shown = rec_ && player_;
  if (!shown) {
    if (bar_) {
      bar_->hide();
      bar_->deleteLater();
      bar_ = nullptr;
    }
    hooks_.relayout();
    return;
  }
  if (bar_ && bar_->controller() == player_.get()) return;
  if (bar_) bar_->deleteLater();
  PlaybackBarConfig c;
  c.controller = player_.get();
  c.docId = hooks_.docId;
  c.onClose = [this] {
    close();
    rebuild();
  };
  c.onChanged = [this](const SketchRecording& changed) { hooks_.store(changed); };
  // Edits need a caller that stores them; the new audio then loads without playing.
  if (hooks_.editable) {
    c.onEdited = [this, self = QPointer<QWidget>(hooks_.host)](const SketchRecording& changed) {
      if (!self) return;
      hooks_.store(changed);
      uncaught::launch(open(changed, false));
    };
  }
  bar_ = new PlaybackBar(*rec_, std::move(c), hooks_.host);
  bar_->onResize = [this] { hooks_.relayout(); };
  bar_->show();
  hooks_.relayout();
}

void PagerPlayer::retitle(const QString& id, const QString& title) {
  if (rec_ && rec_->id == id) rec_->title = title;
}

void PagerPlayer::changed(const SketchRecording& changed) {
  if (rec_ && rec_->id == changed.id) *rec_ = changed;
}

std::optional<std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>>> PagerPlayer::release() {
  if (!player_ || !rec_ || !played_) return std::nullopt;
  playingSub_.cancel();
  std::pair<SketchRecording, std::unique_ptr<AudioPlayerController>> out{*rec_, std::move(player_)};
  close();
  rebuild();
  return out;
}
