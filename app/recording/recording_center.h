#pragma once
// The one microphone recording of the application. Notes, sketchpads and the
// media cells of task lists start and stop it here; while it runs its time is
// counted, its growing file is kept in draft parts every few seconds, and on
// stop the audio becomes a recording of its document. A draft left by a crash
// is turned into a recording at the next start.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "base/observable.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "tasks/task_media.h"

class AudioRecorderSession;

enum class RecordingInterruption { call, otherAudio, unknown };

struct ActiveRecording {
  QString docId;
  QString docKind;  // "note", "sketchpad" or "task"
  QString docTitle;
  QString recId;
  QString mime = QStringLiteral("audio/mp4");
  bool paused = false;
  std::optional<QString> taskId{};
  std::optional<QString> colKey{};
  std::optional<RecordingInterruption> interruption{};  // why the system paused it

  // The interruption is kept only while paused.
  ActiveRecording withPaused(bool paused, std::optional<RecordingInterruption> interruption = {}) const;

  friend bool operator==(const ActiveRecording&, const ActiveRecording&) = default;
};

class RecordingCenter {
 public:
  static constexpr const char* kDraftKey = "qen:recordingDraft";
  static constexpr qint64 kTickMs = 1000;
  static constexpr int kPartEveryTicks = 5;
  static constexpr int kSilentChecks = 4;
  static constexpr qint64 kCallRecheckMs = 600;
  static constexpr qint64 kPendingNoticeMs = 400;

  static Observable<std::optional<ActiveRecording>> state;
  static Observable<qint64> elapsedMs;
  static Observable<std::optional<QString>> notice;
  static QSet<QString> visibleDocs;
  static Observable<int> visibleRev;
  // Left by the salvage step of the last stop; cleared when a stop begins.
  static std::optional<QString> stopMessage;
  static const std::optional<QString>& lastStopNotice() { return stopMessage; }

  // Milliseconds recorded, pauses left out.
  static qint64 recordedMs();
  static bool active() { return state.value().has_value(); }
  // The wall-clock instant the recording's time line counts from.
  static qint64 stampStartMs();

  // An error text for the user, or none when the recording started.
  static QCoro::Task<std::optional<QString>> start(QString docId, QString docKind,
                                                   std::optional<QString> taskId = std::nullopt,
                                                   std::optional<QString> colKey = std::nullopt);
  // The recording attached, or none. Calls while a stop runs share its outcome.
  static QCoro::Task<std::optional<SketchRecording>> stop();
  static void pause();
  static void resume();
  static bool activeFor(const QString& docId);
  static void docVisible(const QString& docId, bool visible);

  // ---- the draft and the recordings of each target ----
  static QCoro::Task<QList<SketchRecording>> loadRecordings(QString docId, QString docKind,
                                                            std::optional<QString> taskId = std::nullopt,
                                                            std::optional<QString> colKey = std::nullopt);
  static QCoro::Task<> saveRecordings(QString docId, QString docKind, QList<SketchRecording> list);
  // Adds the recording, or replaces the one of the same id (keeping its line).
  static QCoro::Task<> appendRecording(QString docId, QString docKind, SketchRecording recording,
                                       std::optional<QString> taskId = std::nullopt,
                                       std::optional<QString> colKey = std::nullopt);
  // Attaches what the draft holds; none when there is nothing to attach.
  // Throws when the manifest names no recording or document.
  static QCoro::Task<std::optional<SketchRecording>> _recoverDraft(qint64 durMs = 0);
  // At start-up; never fails, a draft that cannot be attached is kept. Then
  // deletes the recorder files that ended runs left behind.
  static QCoro::Task<> recoverDraft();
  static QCoro::Task<> _clearDraft();
  static bool _isRecMap(const stored_json::Value& value);
  // "1:05", or "1:02:05" from an hour.
  static QString _fmtGap(qint64 ms);

  // Where failures are logged; the debug log unless a test listens.
  static std::function<void(const QString& entry)> log;

  static void resetForTests();

 private:
  static QCoro::Task<std::optional<QString>> _start(QString docId, QString docKind,
                                                    std::optional<QString> taskId,
                                                    std::optional<QString> colKey);
  static QCoro::Task<std::optional<SketchRecording>> _stopOnce();
  static QCoro::Task<std::optional<SketchRecording>> _stop();
  static QCoro::Task<std::optional<SketchRecording>> _salvage(qint64 durMs);
  static void _hook();
  static void _tick();
  static QCoro::Task<> _checkSilence();
  static QCoro::Task<> _persistDraft();
  static QCoro::Task<> _writePart(std::shared_ptr<AudioRecorderSession> session, QString recId);
  // The part since the last one, its manifest and the settings, on this thread.
  static void _persistDraftNow();
  static void _saveManifest();
  static void _onInterrupted(AudioRecorderSession* session);
  static QCoro::Task<> _classifyInterruption(std::shared_ptr<AudioRecorderSession> session);
  static void _onInterruptionEnded(AudioRecorderSession* session);
  static void _onMicLost(AudioRecorderSession* session);
  static void _say(const QString& text);
  static QCoro::Task<> _sayPendingLater();
  static void _teardown();
  static void _acquireWakeLock();
  static void _releaseWakeLock();
  static QString _title(int number, qint64 startedAt, bool recovered);

  static std::shared_ptr<AudioRecorderSession> _session;
  static std::unique_ptr<Timer> _ticker;
  static int _ticks;
  static qint64 _bankedMs;
  static std::optional<qint64> _segmentStart;  // monotonic ms
  static int _partCount;
  static qint64 _savedBytes;
  static std::optional<SharedTask<>> _persisting;
  static int _silentTicks;
  static std::optional<qint64> _interruptedAt;  // monotonic ms
  static bool _interruptionAnnounced;
  static std::optional<QString> _pendingNotice;
  static std::optional<SharedTask<std::optional<SketchRecording>>> _stopFuture;
  static bool _hooked;
  static Subscription _gateSub;
  // A start between its refusal check and its published state.
  static std::optional<QString> _startingDoc;
  static QString _startingTitle;
};

// The attachment list of a note or sketchpad.
class DocAtts {
 public:
  static QCoro::Task<QList<MediaEntry>> load(QString docId);
  static QCoro::Task<> save(QString docId, QList<MediaEntry> entries);
};
