#pragma once
// The one player of card recordings, on the deck screen and in the review
// alike: at most one card recording plays at a time. A player that is still
// playing when its deck closes goes to the playback centre and comes back
// when the deck opens again.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "audio/audio_player_io.h"
#include "audio/sketch_recordings.h"
#include "base/observable.h"

class QWidget;

class CardAudio {
 public:
  // The recording the card player holds; none without a player.
  static Observable<std::optional<QString>> activeRecId;
  static AudioPlayerController* player() { return player_.get(); }

  // Pauses or resumes the recording when it is the one held; otherwise loads
  // and plays it. Of loads that overlap, only the newest keeps its player.
  static QCoro::Task<> toggle(QWidget* context, SketchRecording recording,
                              std::optional<QString> docId = std::nullopt);
  static void stop();
  // The deck closes: a playing player becomes the background playback, any other is disposed.
  static void handOff(const QString& docId, std::optional<SketchRecording> recording);
  // The deck opens: its background playback becomes the card player again.
  static void takeBack(const QString& docId);
  static void reset();

 private:
  static std::unique_ptr<AudioPlayerController> release();
  static inline std::unique_ptr<AudioPlayerController> player_;
  static inline int generation_ = 0;
};
