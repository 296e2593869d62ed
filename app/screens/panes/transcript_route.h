#pragma once
// Opening the transcript window beside a recording's player, one at a time:
// a new window replaces the open one, and a player that goes takes its
// window along.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <optional>

#include "ai/transcript.h"
#include "audio/sketch_recordings.h"
#include "ui/route.h"

class AudioPlayerController;

// The window's route: over a clear barrier that a click outside does not
// dismiss, placed by its anchor, carrying the player it follows.
class TranscriptRoute : public ui::PopupRoute {
 public:
  static constexpr int kMaxWidth = 440;
  static constexpr int kMaxHeight = 560;
  TranscriptRoute(std::function<QWidget*()> builder, QWidget* anchor, AudioPlayerController* controller);
  ~TranscriptRoute() override;
  AudioPlayerController* controller() const { return controller_; }
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;
  // Where the window stands in the navigator's area: above the anchor when
  // there is room, else over the area's middle.
  static QRect place(const QRect& area, std::optional<QRect> anchor);

 private:
  QPointer<QWidget> anchor_;
  AudioPlayerController* controller_;
};

namespace transcript_window {
// The window's result text when it closes: none without one.
QCoro::Task<std::optional<QString>> showTranscriptWindow(QWidget* context, SketchRecording recording,
                                                         Transcript transcript, QWidget* anchor,
                                                         QString docId, AudioPlayerController* controller);
// Closes the open window when it follows this player.
void closeTranscriptFor(AudioPlayerController* controller);
// The open window's route, or none.
TranscriptRoute* openWindow();
void resetForTests();
}  // namespace transcript_window
