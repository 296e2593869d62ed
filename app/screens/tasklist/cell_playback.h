#pragma once
// The inline playback of a cell's recording or audio file under the table: one player at a time, the
// newest request winning; what the player bar changes is stored through the given step, and a player
// still playing when the screen goes plays on in the background until the list takes it back.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "audio/audio_player_io.h"
#include "audio/sketch_recordings.h"
#include "tasks/task_media.h"

class CellPlayback {
 public:
  // Where a played recording lives: the audio file entry it was made from (none for a recording
  // entry), the column and the task. A background playback carrying one is this list's own.
  struct Tag {
    std::optional<QString> fileId;
    QString colKey;
    QString taskId;
  };
  // Stores the played recording, as the player bar has it now, into its cell.
  using Persist = std::function<QCoro::Task<>(SketchRecording recording)>;
  // What the playback needs of its list.
  struct Host {
    std::function<bool()> shown;                 // the list's screen is still shown
    std::function<Persist(Tag tag)> persistFor;  // the store of a recording into its cell
    std::function<void(QString text)> notice;    // a short notice, as when a file cannot be loaded
    std::function<void()> changed;               // the player came or went
    // Takes a player leaving the screen; it is disposed there.
    std::function<void(std::unique_ptr<AudioPlayerController> player)> retire;
  };

  CellPlayback(QString docId, Host host);
  CellPlayback(const CellPlayback&) = delete;
  CellPlayback& operator=(const CellPlayback&) = delete;

  // The recording an entry plays as inline, with its tag; none for a link or a file that is no audio.
  static std::optional<std::pair<SketchRecording, Tag>> playableOf(const MediaEntry& entry,
                                                                   const QString& taskId, const QString& key);

  const std::optional<SketchRecording>& playing() const { return playing_; }
  AudioPlayerController* player() const { return player_.get(); }
  const std::optional<Tag>& tag() const { return tag_; }
  // Whether the entry with this id of the task's cell is the one playing.
  bool plays(const QString& taskId, const QString& key, const QString& id) const;

  // Loads a player for the recording and shows it under the table, playing; a newer request wins.
  QCoro::Task<> open(SketchRecording recording, Tag tag);
  void close();
  // The player bar changed the played recording: it is stored, and after new audio the player reloads.
  QCoro::Task<> onAudioChanged(SketchRecording recording, bool replaced);
  // The screen goes: a playing player plays on in the background, any other is disposed.
  void handOver();
  // Takes back this list's background playback, once the screen shows.
  void reclaim();

 private:
  void retire(std::unique_ptr<AudioPlayerController> player);
  void take(SketchRecording recording, std::unique_ptr<AudioPlayerController> player, Tag tag);

  QString docId_;
  Host host_;
  // Outlived by a step still waiting when the playback goes: it checks this before it goes on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<SketchRecording> playing_;
  std::unique_ptr<AudioPlayerController> player_;
  int gen_ = 0;
  std::optional<Tag> tag_;
  Persist persist_;
};
