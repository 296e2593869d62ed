#pragma once
// The note's player: one recording at a time in the bar at the bottom of the
// body, opened from its chip or the attachments panel; a newer open or close
// wins over a player still loading. A player still playing when the note
// closes plays on in the background and comes back when the note opens again.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"

class AudioPlayerController;
class EscapeLayer;
class PlaybackBar;
class QWidget;

struct NotePlayerHooks {
  // The screen the bar floats over.
  QWidget* host = nullptr;
  QString docId;
  std::function<bool()> viewOnly;
  std::function<void(const QString& text)> toast;
  // Whether the note's recording of the id is pinned to a line.
  std::function<bool(const QString& id)> pinned;
  // What plays changed: the chips and the panel show it.
  std::function<void()> playingChanged;
  std::function<void()> rebuildPanel;
  std::function<void()> closePanel;
  std::function<void()> relayout;
  // The bar changed the recording; reopen: its audio changed.
  std::function<void(const SketchRecording& recording, bool reopen)> store;
  std::function<void(const QString& id)> togglePin;
};

class NotePlayer {
 public:
  explicit NotePlayer(NotePlayerHooks hooks);
  ~NotePlayer();
  NotePlayer(const NotePlayer&) = delete;
  NotePlayer& operator=(const NotePlayer&) = delete;

  const std::optional<SketchRecording>& playing() const { return playing_; }
  bool fromChip() const { return fromChip_; }
  AudioPlayerController* player() const { return player_.get(); }
  PlaybackBar* bar() const { return bar_; }

  // Opens the recording in the bar once its player has loaded; a newer open
  // or close meanwhile wins, and this player is thrown away.
  QCoro::Task<> open(SketchRecording recording, bool fromChip);
  void close();
  // A player still running that the attachment pager hands back.
  void adopt(SketchRecording recording, std::unique_ptr<AudioPlayerController> player);
  // The note's player that played on in the background, when the note opens again.
  void reclaim();
  // When the note closes: a player still playing goes to the background.
  void handOff();
  // The bar shows what plays now, with its pin.
  void rebuildBar();
  // The open recording took a new title or a new form; reopen: its audio changed.
  void retitle(const QString& id, const QString& title);
  void restored(const SketchRecording& recording, bool reopen);

 private:
  void dispose();

  NotePlayerHooks hooks_;
  std::optional<SketchRecording> playing_;
  bool fromChip_ = false;
  std::unique_ptr<AudioPlayerController> player_;
  int token_ = 0;
  PlaybackBar* bar_ = nullptr;
  EscapeLayer* layer_ = nullptr;
};
