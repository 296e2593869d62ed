/*
 * Loads and plays one card recording at a time, keeping its player in static state shared by every
 * caller. Paths that give up the current player go through release(), which also raises the
 * generation count so that a load still waiting in toggle() can tell it is outdated. handOff() and
 * takeBack() move a live player to and from PlaybackCenter.
 */
#include "screens/cards/card_audio.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "audio/playback_center.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/players/sketch_audio.h"

Observable<std::optional<QString>> CardAudio::activeRecId;

QCoro::Task<> CardAudio::toggle(QWidget* context, SketchRecording recording, std::optional<QString> docId) {
  if (player_ && activeRecId.value() == recording.id) {
    if (player_->playing.value())
      player_->pause();
    else
      player_->play();
    co_return;
  }
  stop();
  PlaybackCenter::stop();
  const int generation = ++generation_;
  const QPointer<QWidget> host(context);
  const SketchRecording held = recording;
  const QString doc = docId.value_or(QString());
  std::function<void(const QString&)> message = [host](const QString& text) {
    if (host) doc_header::showDocToast(host, text, {});
  };
  auto loading = sketch_audio::loadRecordingPlayer(held, doc, message, false);
  std::unique_ptr<AudioPlayerController> loaded = co_await loading;
  if (!loaded) co_return;
  // A later toggle() or stop() ran during the wait. From a count of 0, a first load holds 2 and a
  // second raises it to 4, so the first disposes its own player.
  if (generation != generation_) {
    loaded->dispose();
    co_return;
  }
  player_ = std::move(loaded);
  activeRecId.set(held.id);
  if (player_) player_->play();
}

// The id is cleared while the player still lives, so that views over it let go of it first.
std::unique_ptr<AudioPlayerController> CardAudio::release() {
  ++generation_;
  std::unique_ptr<AudioPlayerController> player = std::move(player_);
  activeRecId.set(std::nullopt);
  return player;
}

void CardAudio::stop() {
  if (std::unique_ptr<AudioPlayerController> player = release()) player->dispose();
}

void CardAudio::handOff(const QString& docId, std::optional<SketchRecording> recording) {
  std::unique_ptr<AudioPlayerController> player = release();
  if (!player) return;
  // adopt() gets the pointer itself, so player is tested again before disposal.
  if (recording && PlaybackCenter::adopt(docId, *recording, player)) return;
  if (player) player->dispose();
}

void CardAudio::takeBack(const QString& docId) {
  std::optional<BackgroundPlayback> playback = PlaybackCenter::reclaim(docId);
  if (!playback || !playback->player) return;
  const SketchRecording* recording = sketch_audio::recordingOf(*playback);
  // Runs only once something was reclaimed; otherwise the current card player stays untouched.
  stop();
  if (!recording) {
    playback->player->dispose();
    return;
  }
  player_ = std::move(playback->player);
  activeRecId.set(recording->id);
}

void CardAudio::reset() {
  release();
  generation_ = 0;
}
