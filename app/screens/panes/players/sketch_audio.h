#pragma once
// Turning a stored recording into a loaded player, and what every audio
// window and player shares: the clock text, the window's width, fill and
// outline, and the notice that playback waits for a recording to end.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <memory>

#include "ui/theme.h"

class AudioPlayerController;
class QPainter;
class QWidget;
struct BackgroundPlayback;
struct SketchRecording;

namespace sketch_audio {

// Seconds as minutes, a colon and two-digit seconds; minutes are not wrapped into hours.
QString formatClock(double seconds);

// A player of the recording's current audio, loaded, at the preferred speed;
// none when its audio cannot be had, after saying why through message. Audio
// that is missing, or whose stored length differs from the local copy, is
// fetched first when it can be. The caller owns the player.
QCoro::Task<std::unique_ptr<AudioPlayerController>> loadRecordingPlayer(
    SketchRecording recording, QString docId, std::function<void(const QString&)> message,
    bool publishPosition);
QString _missingAudioMessage();

// The width of an audio window in maxWidth (the screen's width when unbounded).
double audioWindowWidth(const QWidget* context, double maxWidth);
QColor audioSurface(const QWidget* context);
ui::ShapeRef audioSurfaceShape(const QWidget* context);
// Paints an audio window's ground into the widget's box: its fill in its shape, and the shape's own edge.
void paintAudioSurface(QPainter& painter, const QWidget* window);
// The toast that playback is off while recording; nothing without a toast host.
void showPlaybackBlocked(QWidget* context);

// The recording of a background playback, as the screen that adopted it gave it.
const SketchRecording* recordingOf(const BackgroundPlayback& playback);

}  // namespace sketch_audio
