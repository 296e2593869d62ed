#pragma once

#include "base/observable.h"

#include <QtCore/QString>

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class AudioPlayerController;

// Where in its unedited source the playing recording is, for the ink that was
// written at that moment.
class SketchPlayback {
 public:
  struct Position {
    int64_t ms = 0;
    QString recId;
    bool operator==(const Position&) const = default;
  };

  static Observable<std::optional<Position>> current;

  static void reset();
};

// A player that plays on after the screen that opened it closed.
struct BackgroundPlayback {
  QString docId;
  // The screen's record of the recording (a SketchRecording); the centre never looks into it.
  std::any recording;
  std::unique_ptr<AudioPlayerController> player;
  std::optional<QString> taskId;
  // The adopting screen's own value, handed back on reclaim.
  std::any tag;
};

// The one background playback of the app. Opening any playback stops it first,
// so at most one player plays on without its screen.
class PlaybackCenter {
 public:
  struct AdoptOptions {
    std::optional<QString> taskId;
    std::any tag;
  };

  // The centre owns the player of the playback it holds.
  static Observable<std::shared_ptr<BackgroundPlayback>> current;

  // Takes the player (leaving player empty) only while it plays, ending any
  // earlier background playback; false, with nothing changed, otherwise.
  static bool adopt(QString docId, std::any recording, std::unique_ptr<AudioPlayerController>& player,
                    AdoptOptions options = {});
  // The playback of docId, which passes to the caller; none for any other document.
  static std::optional<BackgroundPlayback> reclaim(const QString& docId);
  // Ends the background playback, if any, and disposes its player.
  static void stop();

  static void reset();
};

// The speeds players offer, and the one new players start with.
class PlaybackSpeed {
 public:
  static constexpr const char* kKey = "qen:playbackSpeed";
  static constexpr std::array<double, 3> steps{1.0, 1.5, 2.0};

  // The stored speed when it is one of the steps; 1.0 otherwise.
  static double preferred();
  // "1×", "1.5×", "2×".
  static QString label(double speed);
  // The step after speed, round to the first; the first for a speed that is no step.
  static double next(double speed);
  // Applies the speed to the player and remembers it for players loaded later.
  static void set(AudioPlayerController& player, double speed);
};

// Whether player bars show their one-line form; shared by every bar and kept across restarts.
class PlayerCollapse {
 public:
  static constexpr const char* kKey = "qen:playerCollapsed";

  // Read from the settings on first use.
  static Observable<bool>& collapsed();
  static void set(bool collapsed);
  // Reads the setting again.
  static void reset();
};
