// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The note screen's player: one recording at a time in the bar at the bottom
// of the body, opened from its chip or the attachments panel, renamed and
// deleted there; a player still playing when the note closes plays on in the
// background and comes back when the note opens again.
#include <QPointer>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/note/note_screen.h"
#include "screens/panes/playback_bar.h"
#include "screens/panes/sketch_audio.h"
#include "ui/popups.h"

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

void NoteScreen::disposePlayer() { retireBar(playerBar_, std::move(_player)); }

QCoro::Task<> NoteScreen::_openPlayback(SketchRecording recording, bool fromChip) {
  const QPointer<NoteScreen> self(this);
  const int token = ++_playToken;
  PlaybackCenter::stop();
  disposePlayer();
  rebuildPlayerBar();
  auto load = sketch_audio::loadRecordingPlayer(
      recording, docId_,
      [self](const QString& text) {
        if (self) self->toast(text);
      },
      false);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(load);
  if (!player) co_return;
  if (!self || self->_playToken != token) {
    player->dispose();
    co_return;
  }
  _playing = std::move(recording);
  _playingFromChip = fromChip;
  _player = std::move(player);
  attRev_.set(attRev_.value() + 1);
  rebuildPlayerBar();
  rebuildPanel();
}

void NoteScreen::_closePlayback() {
  ++_playToken;
  disposePlayer();
  _playing.reset();
  _playingFromChip = false;
  attRev_.set(attRev_.value() + 1);
  rebuildPlayerBar();
  rebuildPanel();
}

void NoteScreen::_adoptPlayback(SketchRecording recording, std::unique_ptr<AudioPlayerController> player) {
  if (!player) return;
  ++_playToken;
  disposePlayer();
  _playingFromChip = recording.line.has_value();
  _playing = std::move(recording);
  _player = std::move(player);
  if (panelOpen_) toggleAttachmentsPanel();
  attRev_.set(attRev_.value() + 1);
  rebuildPlayerBar();
}

void NoteScreen::_renameRecording(const QString& id, const QString& title) {
  if (viewOnly()) return;
  bool changed = false;
  for (SketchRecording& r : lines_.recordings) {
    if (r.id != id || r.title == title) continue;
    r.title = title;
    changed = true;
  }
  if (_playing && _playing->id == id) _playing->title = title;
  if (!changed) return;
  lines_.recsDirty = true;
  writeItems();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
}

void NoteScreen::_storeRecording(const SketchRecording& recording, bool reopen) {
  if (viewOnly()) return;
  std::optional<SketchRecording> stored;
  for (SketchRecording& r : lines_.recordings) {
    if (r.id != recording.id) continue;
    const std::optional<qint64> line = r.line;
    r = recording;
    r.line = line;
    stored = r;
  }
  if (!stored) return;
  lines_.recsDirty = true;
  writeItems();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
  if (!_playing || _playing->id != stored->id) return;
  _playing = *stored;
  if (reopen) uncaught::launch(_openPlayback(*stored, _playingFromChip));
}

QCoro::Task<> NoteScreen::_deleteRecording(QString id) {
  if (viewOnly()) co_return;
  const QPointer<NoteScreen> self(this);
  QString title;
  for (const SketchRecording& r : lines_.recordings)
    if (r.id == id) title = r.title;
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  auto ask = ui::showDialog(this, QStringLiteral("Delete \"") + title + QStringLiteral("\"?"),
                            QStringLiteral("The audio and its inline chip will be removed."), actions);
  const QVariant answer = co_await std::move(ask);
  if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  std::optional<qint64> line;
  for (const SketchRecording& r : lines_.recordings)
    if (r.id == id && r.line) line = r.line;
  lines_.attachmentEdit([&] {
    lines_.recordings.removeIf([&id](const SketchRecording& r) { return r.id == id; });
    if (line) lines_.removeReservedLines(int(*line), 1);
  });
  lines_.recsDirty = true;
  // The reserved line went with it: the text is written with the list.
  saveTimer_.stop();
  savePending_ = false;
  writePending();
  if (_playing && _playing->id == id) _closePlayback();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
}

void NoteScreen::openRecordingPin(const QString& id) {
  for (const SketchRecording& r : lines_.recordings) {
    if (r.id != id) continue;
    uncaught::launch(_openPlayback(r, true));
    return;
  }
}

void NoteScreen::reclaimPlayback() {
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim(docId_);
  if (!back || !back->player) return;
  if (const SketchRecording* recording = sketch_audio::recordingOf(*back)) {
    _playing = *recording;
    _playingFromChip = recording->line.has_value();
    _player = std::move(back->player);
    rebuildPlayerBar();
  } else {
    back->player->dispose();
  }
}

void NoteScreen::handOffPlayback() {
  ++_playToken;
  // The bar goes before the player can leave: it reads the player until then.
  if (playerBar_) {
    delete playerBar_;
    playerBar_ = nullptr;
  }
  if (_player && _playing) PlaybackCenter::adopt(docId_, *_playing, _player);
  // Not taken (paused or finished), or no recording open: it ends with the screen.
  retireBar(playerBar_, std::move(_player));
}

void NoteScreen::rebuildPlayerBar() {
  if (!playerLayer_) {
    playerLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("player bar"),
                                   [this] { _closePlayback(); });
  }
  const bool shown = _playing && _player;
  playerLayer_->setActive(shown);
  if (!shown) {
    retireBar(playerBar_, nullptr);
    requestLayout();
    return;
  }
  bool pinned = false;
  for (const SketchRecording& r : lines_.recordings)
    if (r.id == _playing->id) pinned = r.line.has_value();
  if (playerBar_ && playerBar_->recording().id == _playing->id && playerBar_->controller() == _player.get()) {
    playerBar_->setPinned(pinned);
    return;
  }
  retireBar(playerBar_, nullptr);
  PlaybackBarConfig config;
  config.recording = *_playing;
  config.controller = _player.get();
  config.docId = docId_;
  config.onClose = [this] { _closePlayback(); };
  config.onChanged = [this](const SketchRecording& r) { _storeRecording(r, false); };
  if (!viewOnly()) {
    config.onEdited = [self = QPointer<NoteScreen>(this)](const SketchRecording& r) {
      if (self) self->_storeRecording(r, true);
    };
  }
  if (!viewOnly()) {
    const QString id = _playing->id;
    config.onPin = [this, id] { togglePin(id); };
    config.pinned = pinned;
  }
  playerBar_ = new PlaybackBar(std::move(config), this);
  playerBar_->onResize = [this] { requestLayout(); };
  playerBar_->show();
  requestLayout();
}
