#pragma once
// The player of one of the sketchpad's recordings and its bar at the bottom
// of the pages: opened and closed, kept to the recording as stored, taken
// back from the playback centre when the sketchpad opens and handed to it,
// still playing, when the sketchpad closes.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"

class AudioPlayerController;
class EscapeLayer;
class PlaybackBar;
namespace ui {
class View;
}

// What the player bar asks of the screen.
struct SketchpadPlaybackHooks {
  // The bar changed the recording's title or gave up its kept original: the recording is stored.
  std::function<void(const SketchRecording&)> changed;
  // Its audio was edited or reverted: the recording is stored and played again.
  std::function<void(const SketchRecording&)> edited;
  // The bar's pin tool: pins or unpins the recording on the active page.
  std::function<void(const QString& recId)> pin;
  // The recording is pinned on the active page.
  std::function<bool(const QString& recId)> pinnedHere;
  // "Go to the highlighted ink".
  std::function<void()> locate;
  std::function<void(const QString&)> toast;
  // The screen lays out its children now.
  std::function<void()> relayout;
};

class SketchpadPlayback {
 public:
  // host: the screen the bar shows on; the part lives no longer than it.
  SketchpadPlayback(ui::View* host, QString docId, SketchpadPlaybackHooks hooks);
  // A recording still playing goes on in the playback centre.
  ~SketchpadPlayback();
  SketchpadPlayback(const SketchpadPlayback&) = delete;
  SketchpadPlayback& operator=(const SketchpadPlayback&) = delete;

  const std::optional<SketchRecording>& playing() const { return playing_; }
  AudioPlayerController* player() const { return player_.get(); }
  PlaybackBar* bar() const { return bar_; }
  // Moves on every open and close; a load that finds it moved gives way.
  int generation() const { return generation_; }

  QCoro::Task<> open(SketchRecording recording);
  void close();
  // The bar shown or hidden as a recording plays, and its pin as the active page has it.
  void sync();
  // The recordings as stored now: the one playing takes its stored title and edits.
  void follow(const QList<SketchRecording>& recordings);
  // A recording changed here: the one playing takes it.
  void update(const SketchRecording& recording);
  // At the bottom of the area between the header and the bottom bar.
  void layout();
  // The height the bar takes while it shows, with its gap; 0 without it.
  int shownHeight() const;

 private:
  // The bar goes first, then its player; the player stays readable until the bar is freed.
  void retire();
  void dropBar();
  void buildBar(bool pinned);

  QPointer<ui::View> host_;
  QString docId_;
  SketchpadPlaybackHooks hooks_;
  std::unique_ptr<AudioPlayerController> player_;
  std::optional<SketchRecording> playing_;
  int generation_ = 0;
  PlaybackBar* bar_ = nullptr;
  EscapeLayer* layer_ = nullptr;
};
