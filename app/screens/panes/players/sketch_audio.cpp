// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "screens/panes/players/sketch_audio.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <any>
#include <cmath>
#include <limits>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/sketch_recordings.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "theme/app_theme.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace sketch_audio {

// The value is rounded before it is split, so 59.6 becomes 60 and reads 1:00, not 0:60. NaN and
// infinity read 0:00.
QString formatClock(double seconds) {
  const double s = std::isfinite(seconds) ? std::round(seconds) : 0.0;  // halves away from zero
  // Converting a double outside the int64 range is undefined, so huge values are held inside it
  // first.
  const int64_t whole = int64_t(std::clamp(s, -9.0e15, 9.0e15));
  const int64_t minutes = whole / 60;
  // Division truncates toward zero, so -75 gives -1 minute and a remainder of -15; the sign stays
  // on the minutes alone and the text is -1:15.
  const int64_t rest = std::abs(whole % 60);
  QString text = QString::number(minutes) + u':' + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
  // A negative time of less than a minute still reads as negative.
  if (whole < 0 && minutes == 0) text.prepend(u'-');
  return text;
}

// The advice depends on the Drive connection: without one the user can connect here, with one the
// upload has to be finished on the recording device.
QString _missingAudioMessage() {
  if (!Repo::driveConnected())
    return QStringLiteral("This recording's audio isn't on this device — connect Google Drive to fetch it.");
  return QStringLiteral(
      "This recording's audio isn't in your Drive yet — open this file on the device that recorded it, while "
      "online, to finish uploading it.");
}

namespace {

// The key is taken by value so that it lives in the coroutine's frame while the call is suspended.
QCoro::Task<std::optional<qint64>> localLength(QString key) {
  try {
    co_return co_await MediaStore::sizeOf(key);
  } catch (const std::exception&) {
    co_return std::nullopt;  // an unreadable copy counts as none
  }
}

// Calling an empty std::function throws, so a caller that wants no messages may pass none.
void say(const std::function<void(const QString&)>& message, const QString& text) {
  if (message) message(text);
}

// Turns a thrown error into false, so the caller handles both kinds of failed fetch in one place.
QCoro::Task<bool> fetched(QString key, QString docId) {
  try {
    co_return co_await Repo::fetchMedia(key, std::optional<QString>(docId), true);
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace

// Checks the local copy, fetches if needed, then builds and loads the player. The parameters are
// taken by value because they are used again after suspensions, when a caller's own objects could
// be gone.
QCoro::Task<std::unique_ptr<AudioPlayerController>> loadRecordingPlayer(
    SketchRecording recording, QString docId, std::function<void(const QString&)> message,
    bool publishPosition) {
  const QString key = recording.currentMediaId();
  auto lengthTask = localLength(key);
  const std::optional<qint64> local = co_await std::move(lengthTask);
  // A copy is stale only when both lengths are known and differ, such as 5000 stored against 4096
  // here. A recording without a stored length accepts whatever copy exists.
  const bool stale = local && recording.len && *recording.len != *local;
  if (!local || stale) {
    if (Repo::canFetchMedia(key)) {
      say(message, QStringLiteral("Fetching the recording from Google Drive…"));
      auto fetch = fetched(key, docId);
      const bool ok = co_await std::move(fetch);
      // A failed fetch is final only when there is no local copy. With a stale one the code goes
      // on and loads that, as it also does when fetching isn't possible.
      if (!ok && !local) {
        say(message, _missingAudioMessage());
        co_return std::unique_ptr<AudioPlayerController>();
      }
    } else if (!local) {
      say(message, _missingAudioMessage());
      co_return std::unique_ptr<AudioPlayerController>();
    }
  }
  auto player = std::make_unique<AudioPlayerController>(recording.id, publishPosition, key);
  player->title = recording.title;
  player->segments = recording.segs;
  bool loaded = false;
  try {
    auto load = player->load();
    loaded = co_await std::move(load);
  } catch (const std::exception&) {
    loaded = false;  // an id that names no media file
  }
  // A false result and an exception both end here. The player is disposed before its unique_ptr
  // destroys it, and the caller gets null.
  if (!loaded) {
    player->dispose();
    say(message, _missingAudioMessage());
    co_return std::unique_ptr<AudioPlayerController>();
  }
  // The speed is applied only to a player that did load.
  const double speed = PlaybackSpeed::preferred();
  if (speed != 1.0) player->setSpeed(speed);
  co_return player;
}

// Leaves 16 pixels of the available width free and stops at 380: 360 gives 344, 500 gives 380, and
// anything under 16 gives 0.
double audioWindowWidth(const QWidget* context, double maxWidth) {
  double available = maxWidth;
  if (!std::isfinite(available)) {
    // The context may be null or have no screen; the primary screen then stands in, and without
    // that the width ends as 0.
    const QScreen* screen =
        context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    available = screen ? screen->geometry().width() : 0;
  }
  return std::clamp(available - 16, 0.0, 380.0);
}

// A theme need not set a dialog background; an invalid colour falls back to the surface colour.
QColor audioSurface(const QWidget* context) {
  const ui::Theme& theme = ui::Theme::of(context);
  return theme.dialog.background.isValid() ? theme.dialog.background : theme.colors.surface;
}

ui::ShapeRef audioSurfaceShape(const QWidget* context) {
  return AppTheme::popupShape(ui::Theme::of(context), 24);
}

void paintAudioSurface(QPainter& painter, const QWidget* window) {
  // The half-pixel inset keeps a one-pixel edge drawn along the outline wholly inside the widget.
  const QRectF box(0.5, 0.5, window->width() - 1, window->height() - 1);
  const ui::ShapeRef shape = audioSurfaceShape(window);
  QPainterPath outline;
  if (shape) {
    outline = shape->outerPath(box, window->layoutDirection());
  } else {
    // Without a shape the ground is still rounded, by the same 24 that audioSurfaceShape asks for.
    outline.addRoundedRect(box, 24, 24);
  }
  // The fill goes first, since painted later it would cover the inner half of the edge.
  painter.fillPath(outline, audioSurface(window));
  if (shape) shape->paint(painter, box, window->layoutDirection());
}

// A null context is accepted and shows nothing.
void showPlaybackBlocked(QWidget* context) {
  ui::ToastMessenger* messenger = context ? ui::ToastMessenger::maybeOf(context) : nullptr;
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(
      QStringLiteral("Playback is off while recording — stop the recording to play audio."));
  toast.durationMs = 3000;
  toast.persist = false;
  messenger->showToast(std::move(toast), context);
}

// The pointer form of any_cast gives null for an empty or differently typed value instead of
// throwing. The result points into playback, so it must not outlive it or a change of its
// recording.
const SketchRecording* recordingOf(const BackgroundPlayback& playback) {
  return std::any_cast<SketchRecording>(&playback.recording);
}

}  // namespace sketch_audio
