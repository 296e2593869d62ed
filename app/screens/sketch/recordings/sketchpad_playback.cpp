/*
 * Holds one audio player with the recording it plays and the bar over it. The bar follows from
 * that pair: sync() shows it when both are set and takes it away otherwise. open() loads a player
 * asynchronously, stores the pair and then syncs; close() clears it, and a counter moved by both
 * decides which pending load may still deliver. The bar's buttons come back through lambdas that
 * check the host before touching this object.
 */
#include "screens/sketch/recordings/sketchpad_playback.h"

#include <QtCore/QObject>
#include <any>
#include <cmath>
#include <utility>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "repo/repo.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/sketch/chrome/sketch_icons.h"
#include "ui/view.h"

SketchpadPlayback::SketchpadPlayback(ui::View* host, QString docId, SketchpadPlaybackHooks hooks)
    : host_(host), docId_(std::move(docId)), hooks_(std::move(hooks)) {
  // No bar is built here: a reclaimed player stays without one until sync() runs. If the stored
  // value is not a SketchRecording, the cast gives null, playing_ stays empty and the player is
  // merely disposed of at the end.
  if (std::optional<BackgroundPlayback> handed = PlaybackCenter::reclaim(docId_)) {
    player_ = std::move(handed->player);
    if (const auto* rec = std::any_cast<SketchRecording>(&handed->recording)) playing_ = *rec;
  }
}

SketchpadPlayback::~SketchpadPlayback() {
  // The bar reads the player until it goes.
  delete std::exchange(bar_, nullptr);
  if (player_ && playing_) {
    // False means the centre did not take the player, so it is disposed of here.
    if (!PlaybackCenter::adopt(docId_, std::any(*playing_), player_)) player_->dispose();
  } else if (player_) {
    player_->dispose();
  }
}

// Leaves playing_ set; sync() still counts this as nothing to show, because it wants a player as
// well.
void SketchpadPlayback::retire() {
  std::unique_ptr<AudioPlayerController> player = std::move(player_);
  if (player) player->dispose();
  if (!bar_) return;
  PlaybackBar* bar = std::exchange(bar_, nullptr);
  bar->hide();
  if (host_) host_->requestLayout();
  if (player) {
    std::shared_ptr<AudioPlayerController> held(std::move(player));
    // The empty lambda matters for its capture: it keeps the disposed player's memory alive until
    // the bar is destroyed, so a bar awaiting deletion never reads a freed controller.
    QObject::connect(bar, &QObject::destroyed, [held] {});
  }
  // Deferred because close() can be running inside the bar's own onClose callback.
  bar->deleteLater();
}

QCoro::Task<> SketchpadPlayback::open(SketchRecording recording) {
  const QPointer<ui::View> self = host_;
  if (!self) co_return;
  // Each load remembers its number. Open A takes 1, open B takes 2; when A's load returns it finds
  // 2, disposes of its player and leaves B's alone. A close() in between has the same effect.
  const int generation = ++generation_;
  PlaybackCenter::stop();
  retire();
  sync();
  const std::function<void(const QString&)> message = [self, this](const QString& text) {
    if (self) hooks_.toast(text);
  };
  QCoro::Task<std::unique_ptr<AudioPlayerController>> load =
      sketch_audio::loadRecordingPlayer(recording, docId_, message, true);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(load);
  if (!player) co_return;
  // A later open or a close won.
  if (!self || generation_ != generation) {
    player->dispose();
    co_return;
  }
  playing_ = std::move(recording);
  player_ = std::move(player);
  sync();
}

void SketchpadPlayback::close() {
  ++generation_;
  retire();
  playing_.reset();
  sync();
}

// Matches by id. If the list no longer holds the recording, playing_ stays as it was; ending
// playback is left to close().
void SketchpadPlayback::follow(const QList<SketchRecording>& recordings) {
  if (!playing_) return;
  for (const SketchRecording& r : recordings) {
    if (r.id != playing_->id) continue;
    playing_ = r;
    return;
  }
}

void SketchpadPlayback::update(const SketchRecording& recording) {
  if (playing_ && playing_->id == recording.id) playing_ = recording;
}

void SketchpadPlayback::dropBar() {
  if (!bar_) return;
  PlaybackBar* bar = std::exchange(bar_, nullptr);
  bar->hide();
  bar->deleteLater();
}

// Can be called again at any time, for instance when the active page changes: with nothing new to
// show it only refreshes the pin.
void SketchpadPlayback::sync() {
  if (!host_) return;
  if (!layer_) {
    layer_ = new EscapeLayer(host_, escape_stack::kBarPriority, QStringLiteral("audio playback bar"),
                             [this] { close(); });
  }
  const bool shown = playing_ && player_;
  layer_->setActive(shown);
  if (!shown) {
    if (bar_) {
      dropBar();
      host_->requestLayout();
    }
    return;
  }
  const bool pinned = hooks_.pinnedHere(playing_->id);
  // The controller is compared too, because a recording opened again after an edit keeps its id
  // but gets a new player, and the old bar would still point at the former one.
  if (bar_ && bar_->recording().id == playing_->id && bar_->controller() == player_.get()) {
    bar_->setPinned(pinned);
    return;
  }
  dropBar();
  buildBar(pinned);
}

void SketchpadPlayback::buildBar(bool pinned) {
  const QPointer<ui::View> self = host_;
  const QString id = playing_->id;
  PlaybackBarConfig config;
  config.controller = player_.get();
  config.docId = docId_;
  config.onClose = [self, this] {
    if (self) close();
  };
  config.onChanged = [self, this](const SketchRecording& r) {
    if (self) hooks_.changed(r);
  };
  // The edit may end after the bar went: the new audio is stored only while the sketchpad is open.
  if (!Repo::isViewOnly(docId_)) {
    config.onEdited = [self, this](const SketchRecording& r) {
      if (self) hooks_.edited(r);
    };
    config.onPin = [self, this, id] {
      if (self) hooks_.pin(id);
    };
    config.pinned = pinned;
  }
  config.onLocate = [self, this] {
    if (self) hooks_.locate();
  };
  config.locateGlyph = [](QPainter& p, const QRectF& box, const QColor& color) {
    sketch_icons::paintInkWriting(p, box, color);
  };
  bar_ = new PlaybackBar(*playing_, std::move(config), host_);
  bar_->onResize = [self] {
    if (self) self->requestLayout();
  };
  bar_->show();
  hooks_.relayout();
}

// Centres the bar and leaves 8 pixels below it. With a host 800 wide and a bar 600 wide, x is (800
// - 600) / 2 = 100.
void SketchpadPlayback::layout() {
  if (!bar_ || !host_) return;
  const int width = host_->width();
  const int w = int(sketch_audio::audioWindowWidth(host_, width));
  const int h = int(std::round(bar_->preferredHeight()));
  const int bottom = host_->height() - int(doc_header::kBarHeight) - 8;
  bar_->setGeometry((width - w) / 2, bottom - h, w, h);
  bar_->raise();
}

int SketchpadPlayback::shownHeight() const {
  // isVisibleTo() asks whether the bar would show once the host does, so the height is right even
  // before the host is on screen.
  if (!bar_ || !host_ || !bar_->isVisibleTo(host_)) return 0;
  return int(std::round(bar_->preferredHeight())) + 8;
}
