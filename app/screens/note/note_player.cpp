// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "screens/note/note_player.h"

#include <QPointer>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"

namespace {

// Hides the bar and deletes it once its events are done; a player it shows
// is disposed at once and freed with the bar, which may still be reading it.
void retireBar(PlaybackBar*& bar, std::unique_ptr<AudioPlayerController> player) {
  if (player) player->dispose();
  if (!bar) return;
  bar->hide();
  if (player) {
    std::shared_ptr<AudioPlayerController> held(std::move(player));
    QObject::connect(bar, &QObject::destroyed, [held] {});
  }
  bar->deleteLater();
  bar = nullptr;
}

}  // namespace

NotePlayer::NotePlayer(NotePlayerHooks hooks) : hooks_(std::move(hooks)) {}

NotePlayer::~NotePlayer() = default;

void NotePlayer::dispose() { retireBar(bar_, std::move(player_)); }

QCoro::Task<> NotePlayer::open(SketchRecording recording, bool fromChip) {
  const QPointer<QWidget> host(hooks_.host);
  const int token = ++token_;
  PlaybackCenter::stop();
  dispose();
  rebuildBar();
  const std::function<void(const QString&)> toast = hooks_.toast;
  auto load = sketch_audio::loadRecordingPlayer(
      recording, hooks_.docId,
      [host, toast](const QString& text) {
        if (host) toast(text);
      },
      false);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(load);
  if (!player) co_return;
  if (!host || token_ != token) {
    player->dispose();
    co_return;
  }
  playing_ = std::move(recording);
  fromChip_ = fromChip;
  player_ = std::move(player);
  hooks_.playingChanged();
  rebuildBar();
  hooks_.rebuildPanel();
}

void NotePlayer::close() {
  ++token_;
  dispose();
  playing_.reset();
  fromChip_ = false;
  hooks_.playingChanged();
  rebuildBar();
  hooks_.rebuildPanel();
}

void NotePlayer::adopt(SketchRecording recording, std::unique_ptr<AudioPlayerController> player) {
  if (!player) return;
  ++token_;
  dispose();
  fromChip_ = recording.line.has_value();
  playing_ = std::move(recording);
  player_ = std::move(player);
  hooks_.closePanel();
  hooks_.playingChanged();
  rebuildBar();
}

void NotePlayer::retitle(const QString& id, const QString& title) {
  if (playing_ && playing_->id == id) playing_->title = title;
}

void NotePlayer::restored(const SketchRecording& recording, bool reopen) {
  if (!playing_ || playing_->id != recording.id) return;
  playing_ = recording;
  if (reopen) uncaught::launch(open(recording, fromChip_));
}

void NotePlayer::reclaim() {
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim(hooks_.docId);
  if (!back || !back->player) return;
  if (const SketchRecording* recording = sketch_audio::recordingOf(*back)) {
    playing_ = *recording;
    fromChip_ = recording->line.has_value();
    player_ = std::move(back->player);
    rebuildBar();
  } else {
    back->player->dispose();
  }
}

void NotePlayer::handOff() {
  ++token_;
  // The bar goes before the player can leave: it reads the player until then.
  if (bar_) {
    delete bar_;
    bar_ = nullptr;
  }
  if (player_ && playing_) PlaybackCenter::adopt(hooks_.docId, *playing_, player_);
  // Not taken (paused or finished), or no recording open: it ends with the screen.
  retireBar(bar_, std::move(player_));
}

void NotePlayer::rebuildBar() {
  if (!layer_) {
    layer_ = new EscapeLayer(hooks_.host, escape_stack::kBarPriority, QStringLiteral("player bar"),
                             [this] { close(); });
  }
  const bool shown = playing_ && player_;
  layer_->setActive(shown);
  if (!shown) {
    retireBar(bar_, nullptr);
    hooks_.relayout();
    return;
  }
  const bool pinned = hooks_.pinned(playing_->id);
  if (bar_ && bar_->recording().id == playing_->id && bar_->controller() == player_.get()) {
    bar_->setPinned(pinned);
    return;
  }
  retireBar(bar_, nullptr);
  PlaybackBarConfig config;
  config.controller = player_.get();
  config.docId = hooks_.docId;
  config.onClose = [this] { close(); };
  config.onChanged = [this](const SketchRecording& r) { hooks_.store(r, false); };
  // An edit saved after the bar or the note went is stored only while the note stands.
  if (!hooks_.viewOnly()) {
    config.onEdited = [this, host = QPointer<QWidget>(hooks_.host)](const SketchRecording& r) {
      if (host) hooks_.store(r, true);
    };
  }
  if (!hooks_.viewOnly()) {
    const QString id = playing_->id;
    config.onPin = [this, id] { hooks_.togglePin(id); };
    config.pinned = pinned;
  }
  bar_ = new PlaybackBar(*playing_, std::move(config), hooks_.host);
  bar_->onResize = [this] { hooks_.relayout(); };
  bar_->show();
  hooks_.relayout();
}
