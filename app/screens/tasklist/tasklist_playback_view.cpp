// The task list screen's player bar: shown under the table while a cell's
// recording plays inline, closed by its close button or Esc; what it changes
// goes back to the list, which stores it into the cell.
#include <QPointer>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/tasklist/tasklist_screen_view.h"

void TaskListScreen::addPlayback(TaskListView& v) {
  const QPointer<TaskListScreen> self(this);
  v.playerChanged = [self] {
    if (self) self->syncPlayerBar();
  };
  v.retirePlayer = [self](std::unique_ptr<AudioPlayerController> player) {
    player->dispose();
    if (!self || !self->playerBar_) return;
    PlaybackBar* bar = std::exchange(self->playerBar_, nullptr);
    bar->hide();
    // The bar may still be in an event that reads the player: both go together.
    std::shared_ptr<AudioPlayerController> held(std::move(player));
    QObject::connect(bar, &QObject::destroyed, [held] {});
    bar->deleteLater();
    self->requestLayout();
  };
}

void TaskListScreen::syncPlayerBar() {
  TaskListParts& s = *state_;
  const bool shown = s.playback().playing() && s.playback().player();
  if (!playerLayer_) {
    playerLayer_ =
        new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("task audio playback bar"),
                        [this] { state_->playback().close(); });
  }
  playerLayer_->setActive(shown);
  if (playerBar_ && (!shown || playerBar_->controller() != s.playback().player())) {
    PlaybackBar* stale = std::exchange(playerBar_, nullptr);
    stale->hide();
    stale->deleteLater();
    requestLayout();
  }
  if (!shown || playerBar_) return;
  const std::weak_ptr<TaskListParts> weak = state_;
  PlaybackBarConfig config;
  config.controller = s.playback().player();
  config.docId = docId_;
  config.onClose = [weak] {
    if (const auto state = weak.lock()) state->playback().close();
  };
  config.onChanged = [weak](const SketchRecording& recording) {
    if (const auto state = weak.lock()) uncaught::launch(state->playback().onAudioChanged(recording, false));
  };
  if (!viewOnly_) {
    config.onEdited = [weak](const SketchRecording& recording) {
      if (const auto state = weak.lock()) uncaught::launch(state->playback().onAudioChanged(recording, true));
    };
  }
  playerBar_ = new PlaybackBar(*s.playback().playing(), std::move(config), this);
  playerBar_->onResize = [this] { requestLayout(); };
  playerBar_->show();
  requestLayout();
}

int TaskListScreen::layoutPlayerBar(int bottom) {
  if (!playerBar_) return bottom;
  const int w = int(sketch_audio::audioWindowWidth(this, width()));
  const int h = int(std::round(playerBar_->preferredHeight()));
  playerBar_->setGeometry((width() - w) / 2, bottom - h - 8, w, h);
  playerBar_->raise();
  return bottom - h - 16;
}
