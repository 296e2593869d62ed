/*
 * Runs transcriptions in the background, one job per recording, and turns their outcome into
 * notices. transcribeRecording reads the stored transcript and either opens it or calls
 * _startTranscription, which enters the job in the map, publishes its id and launches runJob.
 * runJob may take a copy from Drive first; otherwise _runTranscription asks the AI route or the
 * speech engine and stores the result. The shared job object carries the cancel flag, which is
 * read between awaited steps. The map entry and the published id are added together and removed
 * together.
 */
#include "ai/transcription_jobs.h"

#include "ai/ai_time_limit.h"
#include "ai/transcript_store.h"
#include "ai/transcription_routes.h"
#include "audio/audio_job_state.h"
#include "audio/sketch_recordings.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/drive_link.h"
#include "platform/media_store_io.h"

namespace transcription_jobs {

namespace {

constexpr qint64 kRemoteWaitMs = 8000;
constexpr qint64 kReplacedNoticeMs = 10'000;

[[maybe_unused]] const bool joinedTranscriptionJobResets =
    ServiceResets::join("transcription_jobs", &transcription_jobs::resetForTests);

// Jobs of a reset's past drop what they would publish.
quint64& generation() {
  static quint64 value = 0;
  return value;
}

void publishRunning(const QString& recordingId, bool running) {
  QSet<QString> ids = transcribing().value();
  if (running)
    ids.insert(recordingId);
  else
    ids.remove(recordingId);
  transcribing().set(ids);
}

Notice plain(const QString& text) {
  Notice notice;
  notice.text = text;
  return notice;
}

QString readyText(const QString& name) {
  return QStringLiteral("The transcript of ") + name +
         QStringLiteral(" is ready — click the orange Transcribe button to open it.");
}

// Waits at most 8 seconds for the Drive copy. Running out of time counts as not fetched, so the
// job goes on to transcribe; other exceptions pass to runJob.
QCoro::Task<bool> fetchedInTime(QString key, QString docId) {
  try {
    auto limited = ai_time_limit::within(DriveLink::current().fetchMedia(key, docId, false), kRemoteWaitMs);
    const bool fetched = co_await limited;
    co_return fetched;
  } catch (const AiTimeLimitReached&) {
    co_return false;
  }
}

QCoro::Task<> runJob(JobView view, SketchRecording recording, QString docId, bool checkRemote,
                     std::optional<QByteArray> previous, std::shared_ptr<TranscribeJob> job,
                     quint64 started) {
  const QString name = _named(recording);
  const QString key = recording.transcriptId();
  // Locals, not the parameters, go into lambdas (GCC 12).
  const std::function<void(const Notice&)> tell = view.say;
  const SketchRecording target = recording;
  const QString doc = docId;
  const std::shared_ptr<TranscribeJob> running = job;
  const auto say = [tell](const Notice& notice) {
    if (tell) tell(notice);
  };
  // An exception is held here so that the job is taken off the map and the set first; it is
  // rethrown at the end.
  std::exception_ptr failure;
  try {
    std::optional<Transcript> found;
    // A readable copy from Drive ends the job without an AI request. A fetched no-speech marker
    // parses to none, so the recording is transcribed after all.
    if (checkRemote && DriveLink::current().canFetchMedia(key)) {
      auto fetching = fetchedInTime(key, docId);
      if (co_await fetching) {
        auto reading = MediaStore::get(key);
        const std::optional<QByteArray> bytes = co_await reading;
        found = transcript_store::parseTranscriptBytes(bytes);
        if (found) transcript_store::markTranscript(recording.id, true);
      }
    }
    if (!found && !job->cancelled) {
      std::function<void(QString)> message = [say](QString text) { say(plain(text)); };
      std::function<QCoro::Task<std::optional<Transcript>>(AiActionRef)> body =
          [target, doc, running, message](AiActionRef action) {
            return _runTranscription(target, doc, running, message, action);
          };
      auto transcribing = Gemini::action(body);
      found = co_await transcribing;
    }
    std::optional<QByteArray> now;
    // Earlier bytes are passed only for a re-transcription. Reading the key again shows whether
    // they were replaced: a run that stored nothing leaves them equal, and no Undo is offered.
    if (previous && !job->cancelled) {
      auto reading = MediaStore::get(key);
      now = co_await reading;
    }
    if (job->cancelled) {
      say(plain(QStringLiteral("Transcription of ") + name + QStringLiteral(" cancelled")));
    } else if (previous && now && *previous != *now) {
      // The bytes can differ with nothing found, as when the no-speech marker was written over the
      // old transcript; the second wording covers that.
      const QString text =
          found ? QStringLiteral("The new transcript of ") + name +
                      QStringLiteral(" is ready — click the orange Transcribe button to open it.")
                : QStringLiteral("The transcript of ") + name + QStringLiteral(" was replaced.");
      const QByteArray earlier = *previous;
      say(Notice{text, kReplacedNoticeMs, QStringLiteral("Undo"), [target, earlier] {
                   uncaught::launch(transcript_store::restoreTranscript(target, earlier));
                 }});
    } else if (found) {
      say(plain(readyText(name)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // resetForTests raises the generation. A job started at 0 that ends when it is 1 leaves the map
  // and the set alone, since an entry for the same id may belong to a newer job.
  if (started == generation()) {
    _transcribeJobs().erase(recording.id);
    publishRunning(recording.id, false);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::map<QString, std::shared_ptr<TranscribeJob>>& _transcribeJobs() {
  static std::map<QString, std::shared_ptr<TranscribeJob>> jobs;
  return jobs;
}

Observable<QSet<QString>>& transcribing() {
  static Observable<QSet<QString>> running;
  return running;
}

std::optional<AiTranscribeRoute>& currentRoute() {
  static std::optional<AiTranscribeRoute> route;
  return route;
}

AudioJobState transcriptState(const QString& recordingId) {
  // Busy is tested first: during a re-transcription the id can be in both sets.
  if (transcribing().value().contains(recordingId)) return AudioJobState::busy;
  if (transcript_store::transcriptsReady().value().contains(recordingId)) return AudioJobState::ready;
  return AudioJobState::idle;
}

// Only raises the flag; the job stops at its next check, after any request it is waiting for. The
// entry stays in the map until then, so a new click still meets the running job. An unknown id
// does nothing.
void cancel(const QString& recordingId) {
  if (const auto found = _transcribeJobs().find(recordingId); found != _transcribeJobs().end())
    found->second->cancelled = true;
}

QCoro::Task<> transcribeRecording(JobView view, SketchRecording recording, QString docId) {
  const QString id = recording.id;
  if (_transcribeJobs().count(id)) {
    if (view.say)
      view.say(Notice{QStringLiteral("Still transcribing ") + _named(recording) +
                          QStringLiteral(" — the Transcribe button turns orange when it's ready."),
                      5000, QStringLiteral("Cancel"), [id] { cancel(id); }});
    co_return;
  }
  std::optional<QByteArray> bytes;
  try {
    auto reading = MediaStore::get(recording.transcriptId());
    bytes = co_await reading;
  } catch (const std::exception&) {
    bytes.reset();  // an unreadable store counts as no transcript
  }
  const std::optional<Transcript> stored = transcript_store::parseTranscriptBytes(bytes);
  transcript_store::markTranscript(id, stored.has_value());
  const std::function<bool()> isShown = view.shown;  // a local for the lambda (GCC 12)
  const auto shown = [isShown] { return isShown && isShown(); };
  if (!stored) {
    _startTranscription(view, recording, docId, true);
    co_return;
  }
  if (!shown() || !view.openTranscript) co_return;
  auto opening = view.openTranscript(*stored);
  const std::optional<QString> result = co_await opening;
  // The view may have gone while the window was open, so shown() is asked again after the wait; a
  // view without a shown function counts as gone.
  if (!result || !result->startsWith(QStringLiteral("retry")) || !shown()) co_return;
  const int speakers = _retrySpeakers(*result);
  std::optional<QByteArray> previous;
  // Read afresh, because the stored bytes may have changed while the window was open; this copy is
  // what Undo puts back.
  try {
    auto reading = MediaStore::get(recording.transcriptId());
    previous = co_await reading;
  } catch (const std::exception&) {
    previous.reset();
  }
  // checkRemote is false here: a readable Drive copy would end the job before the recording is
  // transcribed again.
  if (shown()) _startTranscription(view, recording, docId, false, previous, true, speakers);
}

int _retrySpeakers(const QString& result) {
  // "retry:3" gives 3; "retry" has no colon and "retry:x" no number, so both give 0.
  const qsizetype colon = result.lastIndexOf(u':');
  if (colon < 0) return 0;
  bool ok = false;
  const int count = result.mid(colon + 1).trimmed().toInt(&ok);
  return ok ? count : 0;
}

QString _named(const SketchRecording& recording) {
  const QString title = recording.title.trimmed();
  return title.isEmpty() ? QStringLiteral("the recording") : u'"' + title + u'"';
}

void _startTranscription(JobView view, SketchRecording recording, QString docId, bool checkRemote,
                         std::optional<QByteArray> previous, bool retry, int speakers) {
  // Tested again although transcribeRecording has looked, because it waits in between and another
  // click may have started a job. Nothing waits between this test and the map entry, so a second
  // job cannot slip in.
  if (_transcribeJobs().count(recording.id) || !(view.shown && view.shown())) return;
  // The route is copied, so a later change of currentRoute does not reach a job in progress.
  auto job = std::make_shared<TranscribeJob>(TranscribeJob{speakers, currentRoute(), retry, false});
  _transcribeJobs()[recording.id] = job;
  publishRunning(recording.id, true);
  if (view.say)
    view.say(
        plain(QStringLiteral("Transcribing ") + _named(recording) +
              QStringLiteral(" in the background — the Transcribe button turns orange when it's ready.")));
  uncaught::launch(runJob(view, recording, docId, checkRemote, previous, job, generation()));
}

QCoro::Task<std::optional<Transcript>> _runTranscription(SketchRecording recording, QString docId,
                                                         std::shared_ptr<TranscribeJob> job,
                                                         std::function<void(QString)> message,
                                                         AiActionRef action) {
  using transcription_routes::Cancelled;
  const QString name = _named(recording);
  const std::shared_ptr<TranscribeJob> running = job;  // a local for the lambda (GCC 12)
  // Cancelling travels as an exception, from here or from inside the routes, to the handler below,
  // which returns none without a message; runJob then gives the cancelled notice.
  const transcription_routes::CancelCheck cancelCheck = [running] {
    if (running->cancelled) throw Cancelled();
  };
  try {
    auto reading = transcript_store::mediaBytes(recording.currentMediaId(), docId);
    const std::optional<QByteArray> audio = co_await reading;
    cancelCheck();
    if (!audio) {
      message(QStringLiteral("Couldn't transcribe — the audio isn't on this device"));
      co_return std::nullopt;
    }
    // With no route known both are false: the engine is asked first and the AI is its fallback.
    const bool aiOnly = job->route && job->route->geminiOnly();
    const bool aiFirst = job->route && job->route->geminiFirst(recording.dur, job->retry);
    std::optional<GeminiException> held;
    std::optional<Transcript> result;
    bool aiRan = false;
    bool done = false;
    bool noSpeech = false;
    if (aiFirst) {
      try {
        aiRan = true;
        auto asking =
            transcription_routes::_geminiTranscribe(recording, *audio, job->speakers, cancelCheck, action);
        const transcription_routes::AiResult ai = co_await asking;
        result = ai.transcript;
        noSpeech = ai.silent;
        done = ai.transcript || ai.silent;
      } catch (const GeminiException& error) {
        // These kinds end the job at once, as does any failure when the engine is not to be used.
        // Other failures are held while the engine has its turn, and thrown only if it gives no
        // result.
        if (gemini_models::stopsBatch(error.kind) || aiOnly) throw;
        held = error;
      }
      cancelCheck();
    }
    if (!done && !aiOnly) {
      auto engineAsk =
          transcription_routes::_engineTranscribe(recording, *audio, cancelCheck, job->speakers, action);
      const std::optional<transcription_routes::EngineResult> engine = co_await engineAsk;
      cancelCheck();
      // There are two levels of none. No EngineResult means the engine could not do the work, and
      // the AI steps in unless it already ran; a result without a transcript counts as no speech
      // and stores the marker.
      if (!engine) {
        if (held) throw *held;
        if (!aiRan) {
          auto asking =
              transcription_routes::_geminiTranscribe(recording, *audio, job->speakers, cancelCheck, action);
          const transcription_routes::AiResult ai = co_await asking;
          result = ai.transcript;
          noSpeech = ai.silent;
        }
      } else if (!engine->transcript) {
        auto storing = transcript_store::storeNoSpeech(recording);
        co_await storing;
        noSpeech = true;
      } else {
        result = engine->transcript;
      }
    }
    // The last point to cancel before the write replaces an earlier transcript.
    cancelCheck();
    if (result) {
      auto storing = transcript_store::storeTranscript(recording, *result);
      co_await storing;
      co_return result;
    }
    message(noSpeech ? QStringLiteral("No speech was found in ") + name +
                           QStringLiteral(" — nothing to transcribe")
                     : QStringLiteral("No speech was found in ") + name);
    co_return std::nullopt;
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (const GeminiException& error) {
    // GeminiException is also a std::exception, so its handler has to stand before the general
    // one.
    message(gemini_models::stopsBatch(error.kind)
                ? gemini::aiFailureMessage(error)
                : QStringLiteral("Transcription failed: ") + uncaught::shownReason(error.message));
    co_return std::nullopt;
  } catch (const std::exception& error) {
    message(QStringLiteral("Transcription failed: ") + uncaught::shownReason(error));
    co_return std::nullopt;
  }
}

void resetForTests() {
  // Running jobs are not stopped; the higher number makes them skip their cleaning up.
  ++generation();
  _transcribeJobs().clear();
  transcribing().set({});
  currentRoute().reset();
}

}  // namespace transcription_jobs
