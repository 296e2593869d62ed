#pragma once
// Background transcription: one job per recording that runs on when the view
// that started it goes, the choice between the speech engine and the AI
// route with their fallbacks, cancelling, storing the result or the
// no-speech marker, and the notices the user sees. A job that fails or is
// cancelled stores nothing: the recording and its earlier transcript stay.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ai/gemini.h"
#include "ai/transcript.h"
#include "base/observable.h"

enum class AudioJobState;
struct SketchRecording;

namespace transcription_jobs {

struct TranscribeJob {
  int speakers = 0;  // given for a re-transcription; 0: not given
  std::optional<AiTranscribeRoute> route;
  bool retry = false;
  bool cancelled = false;
};

// A short notice of a job, with an optional action.
struct Notice {
  QString text;
  qint64 durationMs = 5000;
  QString action;
  std::function<void()> onAction;
};

// Where a job reports: whether the view that started it is still shown, and
// its messenger (which may already be gone when a notice comes).
struct JobView {
  std::function<bool()> shown;
  std::function<void(const Notice&)> say;
  // Shows a stored transcript; gives the window's result text ("retry:" + speakers asks again).
  std::function<QCoro::Task<std::optional<QString>>(Transcript)> openTranscript;
};

// Running jobs by recording id.
std::map<QString, std::shared_ptr<TranscribeJob>>& _transcribeJobs();
// Recording ids with a running job; replaced, never changed in place.
Observable<QSet<QString>>& transcribing();
// The route the AI service last reported; none while none is known.
std::optional<AiTranscribeRoute>& currentRoute();

AudioJobState transcriptState(const QString& recordingId);
// The Cancel action of a running job.
void cancel(const QString& recordingId);

// A click on a player's Transcribe tool: while the recording's job runs, the
// still-transcribing notice with Cancel; without a readable stored
// transcript, a new job; with one, the transcript is marked ready and
// opened, and a window closed with "retry" transcribes it again.
QCoro::Task<> transcribeRecording(JobView view, SketchRecording recording, QString docId);

// Starts a job unless one runs for the recording or the view is gone; returns at once.
void _startTranscription(JobView view, SketchRecording recording, QString docId, bool checkRemote,
                         std::optional<QByteArray> previous = std::nullopt, bool retry = false,
                         int speakers = 0);
QCoro::Task<std::optional<Transcript>> _runTranscription(SketchRecording recording, QString docId,
                                                         std::shared_ptr<TranscribeJob> job,
                                                         std::function<void(QString)> message,
                                                         AiActionRef action);
// The speaker count after the last ":" of a retry result; 0 when missing or unreadable.
int _retrySpeakers(const QString& result);
// The recording's title in quotes, or "the recording".
QString _named(const SketchRecording& recording);

void resetForTests();

}  // namespace transcription_jobs
