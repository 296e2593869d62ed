#pragma once
// Opening the transcript window beside a recording's player, one at a time:
// a new window replaces the open one, and a player that goes takes its
// window along.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <optional>

#include "ai/transcript.h"
#include "ui/route.h"

class AudioPlayerController;
struct SketchRecording;

// Where the window may stand and how big it may be, in the navigator's area.
namespace transcript_frame {
inline constexpr double kMargin = 8;
inline constexpr double kNarrowBelow = 600;
inline constexpr double kDefaultWidth = 680;
inline constexpr double kDefaultHeight = 900;
inline constexpr double kMinWidth = 320;
inline constexpr double kMinHeight = 260;
// Kept clear at the bottom when there is no player bar to stay above.
inline constexpr double kBottomClear = 64;
inline constexpr qint64 kMeasureMs = 300;

// Below the document header and above the anchor (else clear of the bottom), at least 200 high.
QRectF bounds(QSizeF area, double headerExtent, std::optional<double> anchorTop);
// At least 320 × 260 (or the bounds' size when smaller), inside the bounds.
QRectF clamp(QRectF rect, QRectF bounds);
bool narrow(QSizeF area);
// The bounds on a narrow screen; else the chosen placement, or centred 680 × 900 at most, clamped.
QRectF placement(QSizeF area, QRectF bounds, std::optional<QRectF> chosen);
// Where the last window of this run was moved or resized to.
std::optional<QRectF>& lastPlacement();
}  // namespace transcript_frame

// The window's route: over a clear barrier that a click outside does not
// dismiss, kept above its anchor (the player bar), carrying the player it follows.
class TranscriptRoute : public ui::PopupRoute {
 public:
  TranscriptRoute(std::function<QWidget*()> builder, QWidget* anchor, AudioPlayerController* controller);
  ~TranscriptRoute() override;
  AudioPlayerController* controller() const { return controller_; }
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;
  // The window's rectangle in the navigator's area.
  QRectF placement() const;
  bool movable() const;
  // A drag of the handle or of the resize grip.
  void moveBy(QPointF delta);
  void resizeBy(QPointF delta);
  // Follows the anchor when it moved by more than half a pixel.
  void measure();

 private:
  std::optional<double> anchorTop() const;
  QRectF currentBounds() const;
  void choose(QRectF rect);

  QPointer<QWidget> anchor_;
  AudioPlayerController* controller_;
  std::optional<double> anchorTop_;
  std::optional<QRectF> rect_;
};

namespace transcript_window {
// The window's result text when it closes: none without one.
QCoro::Task<std::optional<QString>> showTranscriptWindow(QWidget* context, SketchRecording recording,
                                                         Transcript transcript, QWidget* anchor,
                                                         QString docId, AudioPlayerController* controller);
// A click on a player's Transcribe tool: transcribes the recording, or opens its stored
// transcript above anchor, following controller; the job's notices go to anchor's messenger.
void transcribeFrom(QWidget* anchor, const SketchRecording& recording, const QString& docId,
                    AudioPlayerController* controller);
// Closes the open window when it follows this player.
void closeTranscriptFor(AudioPlayerController* controller);
// The open window's route, or none.
TranscriptRoute* openWindow();
void resetForTests();
}  // namespace transcript_window
