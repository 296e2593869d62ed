/*
 * Runs the one recording the process may have, from opening the microphone to attaching the audio
 * to a note, sketch or task cell. While it runs, a ticker writes the captured bytes as numbered
 * parts to MediaStore, and a manifest in KV names the target and the part count. stop stores the
 * whole audio, adds the list entry and then clears that draft; if this fails, or the process ends
 * early, _recoverDraft rebuilds the recording from what was stored. Coroutines share the static
 * fields, so after a suspension they check again that the session or part they began with is still
 * current. state is set after the recorder has started and cleared as the last step of a stop,
 * which keeps start refusing in between.
 */
#include "recording/recording_center.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "audio/audio_recorder_io.h"
#include "audio/playback_gate.h"
#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/app_env_io.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/unsupported_error.h"
#include "platform/wake_lock_io.h"
#include "repo/repo.h"
#include "tasks/clock_format.h"

using stored_json::Value;

namespace {

const QString kSilenceNotice = QStringLiteral(
    "The microphone isn't hearing anything — another app (a call, voice assistant or recorder) may be "
    "using it.");
const QString kMicLostNotice =
    QStringLiteral("The microphone was taken by another app — the recording was saved up to that moment.");
const QString kSalvagedMessage = QStringLiteral(
    "The recorder failed while finishing — what it captured was saved as a recovered recording.");
const QString kKeptMessage = QStringLiteral(
    "The recording couldn't be saved yet — it is kept on this device and will be saved the next time the "
    "app opens.");

// There is a single key, so one draft can exist at a time and a new manifest replaces the old one.
QString draftKey() { return QString::fromLatin1(RecordingCenter::kDraftKey); }

// Parts count from 0: the first part of "rec-a" is stored as "rec-a-part0".
QString partId(const QString& recId, int k) { return recId + QStringLiteral("-part") + QString::number(k); }

bool isTaskTarget(const QString& docKind, const std::optional<QString>& taskId,
                  const std::optional<QString>& colKey) {
  // Callers dereference taskId and colKey after a true result, so both must be present. A task
  // without them is handled through the sketch functions.
  return docKind == u"task" && taskId && colKey;
}

QString noticeFor(RecordingInterruption kind) {
  switch (kind) {
    case RecordingInterruption::call:
      return QStringLiteral("Recording paused for the call — it will continue by itself when the call ends.");
    case RecordingInterruption::otherAudio:
      return QStringLiteral(
          "Recording paused — another app started using the audio. It continues when that stops, or click "
          "Resume.");
    // Leaves the switch for the general text below, which names no particular cause.
    case RecordingInterruption::unknown:
      break;
  }
  return QStringLiteral(
      "Recording paused — a call or another app needed the microphone. It continues when that ends.");
}

// The manifest as read: lenient about everything but the two ids.
struct Draft {
  // Serves both as the media key of the whole audio and as the id of the list entry.
  QString recId;
  QString docId;
  QString docKind = doc_kinds::kSketchpad;
  std::optional<QString> taskId;
  std::optional<QString> colKey;
  QString mime = QStringLiteral("audio/webm");
  qint64 startedAt = 0;
  int parts = 0;
};

qint64 wholeNumber(const Value* value) {
  const double* n = value ? value->asNumber() : nullptr;
  if (!n || !std::isfinite(*n)) return 0;
  // Clamping comes before the cast because converting a double outside qint64's range is
  // undefined. The bound lies below 2^53, where doubles still hold whole numbers exactly. So 2.9
  // gives 2, -2.9 gives -2 and 1e300 gives 9,000,000,000,000,000.
  return qint64(std::trunc(std::clamp(*n, -9.0e15, 9.0e15)));
}

std::optional<QString> textOf(const Value* value) {
  if (!value) return std::nullopt;
  if (const QString* s = value->asString()) return *s;
  return std::nullopt;
}

Draft readDraft(const stored_json::Object& members) {
  Draft d;
  const std::optional<QString> recId = textOf(stored_json::memberOf(members, u"recId"));
  const std::optional<QString> docId = textOf(stored_json::memberOf(members, u"docId"));
  // Without both ids there is neither audio to look up nor a document to attach it to. The throw
  // happens before anything is removed, so the draft stays stored.
  if (!recId || !docId) throw std::runtime_error("the recording draft names no recording or no document");
  d.recId = *recId;
  d.docId = *docId;
  if (auto kind = textOf(stored_json::memberOf(members, u"docKind"))) d.docKind = *kind;
  d.taskId = textOf(stored_json::memberOf(members, u"taskId"));
  d.colKey = textOf(stored_json::memberOf(members, u"colKey"));
  if (auto mime = textOf(stored_json::memberOf(members, u"mime"))) d.mime = *mime;
  d.startedAt = wholeNumber(stored_json::memberOf(members, u"startedAt"));
  // The count drives the loop that reads the parts, so a damaged manifest is held to 0 to
  // 1,048,576.
  d.parts = int(std::clamp<qint64>(wholeNumber(stored_json::memberOf(members, u"parts")), 0, 1 << 20));
  return d;
}

Value mapOf(const SketchRecording& recording) {
  // Goes through the recording's own JSON text, so a task cell holds the same members as toJson
  // writes.
  std::optional<Value> value = stored_json::parse(recording.toJson());
  return value ? std::move(*value) : Value();
}

// Recordings of the target other than recId: a pin placed while recording
// holds an entry of the running recording's id, which is not yet one of them.
int countOthers(const QList<SketchRecording>& list, const QString& recId) {
  int n = 0;
  for (const SketchRecording& r : list)
    if (r.id != recId) ++n;
  return n;
}

// Drops the result of stop, giving a Task<> for the queued call in _onMicLost.
QCoro::Task<> stopUnawaited() { co_await RecordingCenter::stop(); }

}  // namespace

ActiveRecording ActiveRecording::withPaused(bool paused,
                                            std::optional<RecordingInterruption> interruption) const {
  ActiveRecording copy = *this;
  copy.paused = paused;
  // Keeps the rule that an interruption is present only while paused; resuming clears it whatever
  // the caller passes.
  copy.interruption = paused ? interruption : std::nullopt;
  return copy;
}

Observable<std::optional<ActiveRecording>> RecordingCenter::state;
Observable<qint64> RecordingCenter::elapsedMs{0};
Observable<std::optional<QString>> RecordingCenter::notice;
QSet<QString> RecordingCenter::visibleDocs;
Observable<int> RecordingCenter::visibleRev{0};
std::optional<QString> RecordingCenter::stopMessage;
// Replaceable; resetForTests puts this default back.
std::function<void(const QString& entry)> RecordingCenter::log = [](const QString& entry) {
  qWarning().noquote() << entry;
};

// Set once the recorder has started and dropped by _teardown, while state is still set. Callbacks
// and coroutines compare against it to detect that their recording is over.
std::shared_ptr<AudioRecorderSession> RecordingCenter::_session;
std::unique_ptr<Timer> RecordingCenter::_ticker;
int RecordingCenter::_ticks = 0;
// Time of the finished segments. The running segment is added by recordedMs and is moved in here
// at a pause.
qint64 RecordingCenter::_bankedMs = 0;
// Monotonic start of the running segment; empty while paused, which also suspends the silence
// checks.
std::optional<qint64> RecordingCenter::_segmentStart;
// Both the number of parts stored and the number the next part gets.
int RecordingCenter::_partCount = 0;
// Offset in the session's bytes up to which parts are stored. At 40,000 the next part begins with
// byte 40,000, so the parts join without gap or overlap.
qint64 RecordingCenter::_savedBytes = 0;
// The part write in progress. While it is set, _persistDraft starts no second one, which would use
// the same part number.
std::optional<SharedTask<>> RecordingCenter::_persisting;
// Silent checks in a row, or -1 once the notice has been given, after which this recording is
// checked no more.
int RecordingCenter::_silentTicks = 0;
std::optional<qint64> RecordingCenter::_interruptedAt;
// Whether the user was told about the current interruption; its end is announced only then.
bool RecordingCenter::_interruptionAnnounced = false;
// A message that came up while the application was hidden. A later one replaces it.
std::optional<QString> RecordingCenter::_pendingNotice;
std::optional<SharedTask<std::optional<SketchRecording>>> RecordingCenter::_stopFuture;
bool RecordingCenter::_hooked = false;
Subscription RecordingCenter::_gateSub;
std::optional<QString> RecordingCenter::_startingDoc;
QString RecordingCenter::_startingTitle;

qint64 RecordingCenter::recordedMs() {
  qint64 ms = _bankedMs;
  // With 60,000 ms banked and a segment begun 5,000 ms ago the result is 65,000. The monotonic
  // clock keeps changes of the system time out of it.
  if (_segmentStart) ms += Clock::monotonicMs() - *_segmentStart;
  return ms;
}

// The wall time at which recording would have begun without pauses. Begun at 1,000,000 with 10,000
// ms recorded and 5,000 ms paused, it is 1,015,000 - 10,000 = 1,005,000.
qint64 RecordingCenter::stampStartMs() { return Clock::nowMs() - recordedMs(); }

bool RecordingCenter::activeFor(const QString& docId) {
  const auto& s = state.value();
  return s && s->docId == docId;
}

void RecordingCenter::docVisible(const QString& docId, bool visible) {
  const qsizetype before = visibleDocs.size();
  if (visible)
    visibleDocs.insert(docId);
  else
    visibleDocs.remove(docId);
  // The revision moves only when the set changed: showing a document twice counts once, and a
  // single hide removes it.
  if (visibleDocs.size() != before) visibleRev.set(visibleRev.value() + 1);
}

// ---- starting ----

QCoro::Task<std::optional<QString>> RecordingCenter::start(QString docId, QString docKind,
                                                           std::optional<QString> taskId,
                                                           std::optional<QString> colKey) {
  std::optional<QString> runningDoc;
  QString runningTitle;
  if (const auto& s = state.value()) {
    runningDoc = s->docId;
    runningTitle = s->docTitle;
  } else if (_startingDoc) {
    // A second start while the first one still opens its recorder: only one recorder may run.
    runningDoc = _startingDoc;
    runningTitle = _startingTitle;
  }
  if (runningDoc) {
    const QString place =
        *runningDoc == docId
            ? QStringLiteral("in this document")
            : QStringLiteral("in \"") +
                  (runningTitle.isEmpty() ? QStringLiteral("another document") : runningTitle) +
                  QStringLiteral("\"");
    co_return QStringLiteral("A recording is already running ") + place + QStringLiteral(" — stop it first.");
  }
  // Set before the first suspension, so a second start arriving while the title is read or the
  // recorder opens is already refused.
  _startingDoc = docId;
  _startingTitle.clear();
  std::optional<QString> refused;
  try {
    refused = co_await _start(docId, docKind, taskId, colKey);
  } catch (...) {
    // Without this a thrown error would leave the marker set and every later start would be
    // refused.
    _startingDoc.reset();
    throw;
  }
  // After a successful _start state already holds the recording, so there is no gap in which a
  // second start could pass.
  _startingDoc.reset();
  co_return refused;
}

QCoro::Task<std::optional<QString>> RecordingCenter::_start(QString docId, QString docKind,
                                                            std::optional<QString> taskId,
                                                            std::optional<QString> colKey) {
  const QString title = co_await Repo::docTitle(docId);
  // Lets a second start name this document in its refusal; until now that message says "another
  // document".
  _startingTitle = title;
  // A draft an earlier run could not attach would be overwritten by this
  // recording's manifest: it is attached first.
  if (KV::get(draftKey())) {
    try {
      // The length of an interrupted recording is not in the manifest, so 0 is passed for it.
      std::optional<SketchRecording> older = co_await _recoverDraft(0);
      if (older) log(QStringLiteral("recovered interrupted recording ") + older->id);
    } catch (const std::exception& e) {
      log(QStringLiteral("recording draft recovery failed (replaced by a new recording): ") +
          QString::fromUtf8(e.what()));
    }
  }
  _hook();
  PlaybackGate::pauseAll();
  auto session = std::make_shared<AudioRecorderSession>();
  try {
    co_await session->start();
  } catch (const UnsupportedError& e) {
    // UnsupportedError is itself a std::exception, so its handler must stand before the general
    // one or its message would be replaced by the microphone text.
    const QString message = QString::fromUtf8(e.what());
    co_return message.isEmpty() ? QStringLiteral("Recording is not yet available on this platform.")
                                : message;
  } catch (const std::exception& e) {
    log(QStringLiteral("mic start failed: ") + QString::fromUtf8(e.what()));
    co_return QStringLiteral(
        "Could not access the microphone — check the microphone permissions in Windows Settings.");
  }
  // The shared fields are written only after the recorder has opened; a refused start leaves them
  // as they were.
  _session = session;
  _bankedMs = 0;
  _segmentStart = Clock::monotonicMs();
  _partCount = 0;
  _savedBytes = 0;
  _ticks = 0;
  _interruptedAt.reset();
  _interruptionAnnounced = false;
  _pendingNotice.reset();
  elapsedMs.set(0);

  ActiveRecording rec;
  rec.docId = docId;
  rec.docKind = docKind;
  rec.docTitle = title;
  rec.recId = QStringLiteral("rec-") + repo::newId();
  rec.taskId = taskId;
  rec.colKey = colKey;
  state.set(rec);
  // Written with 0 parts, before any audio is stored. If the process ends now, recovery finds no
  // bytes and just clears the draft.
  _saveManifest();

  // The session holds these callbacks, so capturing the shared pointer would make it keep itself
  // alive. The raw pointer is used for comparison with _session, which drops reports from an
  // earlier session.
  AudioRecorderSession* raw = session.get();
  session->lost = [raw] { _onMicLost(raw); };
  session->paused = [raw] { _onInterrupted(raw); };
  session->resumed = [raw] { _onInterruptionEnded(raw); };

  _silentTicks = 0;
  _ticker = std::make_unique<Timer>([] { _tick(); });
  _ticker->startPeriodic(kTickMs);
  _acquireWakeLock();
  co_return std::nullopt;
}

// ---- while it runs ----

void RecordingCenter::_tick() {
  ++_ticks;
  elapsedMs.set(recordedMs());
  if (_ticks % kPartEveryTicks == 0) uncaught::launch(_persistDraft());
  // Paused time does not count towards the silence notice.
  if (_segmentStart) uncaught::launch(_checkSilence());
}

QCoro::Task<> RecordingCenter::_checkSilence() {
  if (_silentTicks < 0 || !_session) co_return;
  const std::shared_ptr<AudioRecorderSession> session = _session;
  const bool silent = co_await session->silent();
  // While the check was suspended the notice may have been given or the recording replaced; an old
  // answer must not alter the new counter.
  if (_silentTicks < 0 || session != _session) co_return;
  if (!silent) {
    _silentTicks = 0;
    co_return;
  }
  if (++_silentTicks >= kSilentChecks) {
    _silentTicks = -1;
    notice.set(kSilenceNotice);
  }
}

QCoro::Task<> RecordingCenter::_persistDraft() {
  if (!state.value() || !_session || _persisting) co_return;
  // Until a sound arrives the file holds headers only, which recover as no recording.
  if (!_session->captured() || _session->chunkCount() <= _savedBytes) co_return;
  SharedTask<> write(_writePart(_session, state.value()->recId));
  // A write that finished without suspending has already cleared _persisting. Storing it now would
  // leave the field set for good and block all later parts.
  if (write.isDone()) co_return;
  _persisting = write;
  co_await write;
}

// The session and id are taken by value, because _teardown may drop _session while this write is
// suspended.
QCoro::Task<> RecordingCenter::_writePart(std::shared_ptr<AudioRecorderSession> session, QString recId) {
  const int part = _partCount;
  try {
    const QByteArray bytes = co_await session->chunkBytesFrom(_savedBytes);
    // An empty read is a failed one: counting it would skip what was not read.
    if (!bytes.isEmpty()) {
      const qint64 end = session->chunkCount();
      co_await MediaStore::put(partId(recId, part), bytes);
      // Unless the going-away write took this part meanwhile, with what followed it.
      if (_partCount == part) {
        // The bytes are stored before the manifest counts them, so the manifest does not name a
        // part still to be written. Ending in between leaves one uncounted part.
        _savedBytes = end;
        ++_partCount;
        _saveManifest();
      }
    }
  } catch (const std::exception&) {
    // Retried from the same offset under the same part number.
  }
  // Cleared after a failed write too, so a later tick can try again.
  _persisting.reset();
}

// The blocking counterpart of _persistDraft. If _writePart is suspended on part 3, this stores
// part 3 again with all bytes up to now and raises the count to 4; the suspended write then sees
// the changed count and leaves the offset alone.
void RecordingCenter::_persistDraftNow() {
  if (!state.value() || !_session || !_session->captured()) return;
  // A part handed to the writer lands first; the same part is written here again, longer.
  file_io::waitForWrites();
  // The encoder holds back the sound since its last fragment: all of it at the end, else up to now.
  if (AppEnv::quitting())
    _session->drain();
  else
    _session->cutFragment();
  const QByteArray bytes = _session->chunkBytesFromNow(_savedBytes);
  if (bytes.isEmpty()) return;
  const qint64 end = _session->chunkCount();
  try {
    MediaStore::putNow(partId(state.value()->recId, _partCount), bytes);
  } catch (const IoError& e) {
    log(QStringLiteral("recording draft write at exit failed: ") + QString::fromUtf8(e.what()));
    // Offset and count stay unchanged, so a later write starts from the same byte under the same
    // number.
    return;
  }
  _savedBytes = end;
  ++_partCount;
  _saveManifest();
  // The manifest must be on disk along with the part, or the part would be stored but not counted
  // at the next start.
  KV::flushNow();
}

void RecordingCenter::_saveManifest() {
  const auto& s = state.value();
  if (!s) return;
  qint64 startedAt = Clock::nowMs();
  if (_session && _session->started()) startedAt = *_session->started();
  stored_json::Writer out;
  out.beginObject();
  out.key(u"recId").string(s->recId);
  out.key(u"docId").string(s->docId);
  out.key(u"docKind").string(s->docKind);
  // Absent members read back as none, so the target is the same after recovery.
  if (s->taskId) out.key(u"taskId").string(*s->taskId);
  if (s->colKey) out.key(u"colKey").string(*s->colKey);
  out.key(u"mime").string(QStringLiteral("audio/mp4"));
  out.key(u"startedAt").integer(startedAt);
  out.key(u"parts").integer(_partCount);
  out.endObject();
  KV::set(draftKey(), out.text());
}

void RecordingCenter::pause() {
  const auto& s = state.value();
  if (!s || s->paused || !_session) return;
  _session->pause();
  // recordedMs still needs _segmentStart, so the time is banked before the segment is cleared; the
  // other way round the segment would be lost.
  _bankedMs = recordedMs();
  _segmentStart.reset();
  // No interruption is given, and _onInterruptionEnded ignores such a pause. What the user paused
  // therefore stays paused when a call ends.
  state.set(s->withPaused(true));
}

void RecordingCenter::resume() {
  const auto& s = state.value();
  if (!s || !s->paused || !_session) return;
  _session->resume();
  _segmentStart = Clock::monotonicMs();
  // The user may resume by hand during an interruption; forgetting it here keeps its later end
  // from being announced.
  _interruptedAt.reset();
  _interruptionAnnounced = false;
  state.set(s->withPaused(false));
}

void RecordingCenter::_onInterrupted(AudioRecorderSession* session) {
  if (session != _session.get()) return;
  const auto& s = state.value();
  // A pause made by the user stands and is not turned into an interruption.
  if (!s || s->paused) return;
  _bankedMs = recordedMs();
  _segmentStart.reset();
  _interruptedAt = Clock::monotonicMs();
  _interruptionAnnounced = false;
  elapsedMs.set(_bankedMs);
  // The cause is not known yet; _classifyInterruption replaces this value once it has asked the
  // session.
  state.set(s->withPaused(true, RecordingInterruption::unknown));
  // Stores the sound up to the pause without waiting for the next part tick.
  uncaught::launch(_persistDraft());
  uncaught::launch(_classifyInterruption(_session));
}

QCoro::Task<> RecordingCenter::_classifyInterruption(std::shared_ptr<AudioRecorderSession> session) {
  std::optional<bool> call = co_await session->callActive();
  if (session != _session) co_return;
  // Only a definite "no call" is asked again after a delay. An empty answer does not equal false
  // and goes straight on as unknown.
  if (call == false) {
    co_await Clock::delay(kCallRecheckMs);
    if (session != _session) co_return;
    call = co_await session->callActive();
  }
  if (session != _session) co_return;
  const auto& s = state.value();
  // The interruption may have ended or been resumed by hand during the waits. Nothing is said
  // then, and with the announced flag still false its end stays silent too.
  if (!s || !s->interruption) co_return;
  const RecordingInterruption kind = !call   ? RecordingInterruption::unknown
                                     : *call ? RecordingInterruption::call
                                             : RecordingInterruption::otherAudio;
  state.set(s->withPaused(true, kind));
  _interruptionAnnounced = true;
  _say(noticeFor(kind));
}

void RecordingCenter::_onInterruptionEnded(AudioRecorderSession* session) {
  if (session != _session.get()) return;
  const auto& s = state.value();
  if (!s || !s->paused || !s->interruption) return;
  // Copied first, because the state set below no longer carries the interruption.
  const RecordingInterruption kind = *s->interruption;
  const QString gap = _interruptedAt
                          ? QStringLiteral(" (paused ") + _fmtGap(Clock::monotonicMs() - *_interruptedAt) +
                                QStringLiteral(")")
                          : QString();
  _segmentStart = Clock::monotonicMs();
  _interruptedAt.reset();
  // The banked time is left alone, so recordedMs continues from the value at the pause and leaves
  // the gap out.
  state.set(s->withPaused(false));
  if (_interruptionAnnounced) {
    _say((kind == RecordingInterruption::call ? QStringLiteral("Recording resumed after the call")
                                              : QStringLiteral("Recording resumed")) +
         gap + QStringLiteral("."));
  }
  _interruptionAnnounced = false;
}

void RecordingCenter::_onMicLost(AudioRecorderSession* session) {
  if (session != _session.get()) return;
  notice.set(kMicLostNotice);
  // Stopped on the next turn: this runs inside the recorder's own report, and the stop ends the recorder.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { uncaught::launch(stopUnawaited()); }, Qt::QueuedConnection);
}

QString RecordingCenter::_fmtGap(qint64 ms) {
  // 65,000 ms gives "1:05" and 3,725,000 ms gives "1:02:05". Part seconds are cut off and a
  // negative gap shows as "0:00".
  const qint64 s = std::max<qint64>(0, ms / 1000);
  const qint64 h = s / 3600;
  const qint64 m = (s % 3600) / 60;
  const QString sec = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
  if (h == 0) return QString::number(m) + u':' + sec;
  return QString::number(h) + u':' + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + u':' + sec;
}

void RecordingCenter::_say(const QString& text) {
  if (!AppEnv::hidden()) {
    _pendingNotice.reset();
    // Passing through none makes the value change even when the same text is said twice in a row.
    notice.set(std::nullopt);
    notice.set(text);
  } else {
    _pendingNotice = text;
  }
}

QCoro::Task<> RecordingCenter::_sayPendingLater() {
  const std::optional<QString> pending = _pendingNotice;
  co_await Clock::delay(kPendingNoticeMs);
  // Says the message only if it is still the pending one: a newer text or an earlier run of this
  // coroutine may have replaced or cleared it. If the application is hidden again, it stays
  // pending for the next return.
  if (pending && _pendingNotice == pending && !AppEnv::hidden()) _say(*pending);
}

void RecordingCenter::_hook() {
  // Once registered, the hooks serve all later recordings, so repeated starts must not add them
  // again.
  if (_hooked) return;
  _hooked = true;
  _gateSub = state.listen(
      [](const std::optional<ActiveRecording>& s) { PlaybackGate::recording.set(s.has_value()); });
  // Brings the gate in line with the present state without waiting for its next change.
  PlaybackGate::recording.set(active());
  AppEnv::onVisibilityChange([](bool hidden) {
    if (!active()) return;
    if (hidden) {
      uncaught::launch(_persistDraft());
      return;
    }
    _acquireWakeLock();
    if (_pendingNotice) uncaught::launch(_sayPendingLater());
  });
  // No event loop may run after this: an awaited write would be written but never counted.
  AppEnv::onGoingAway([] { _persistDraftNow(); });
}

void RecordingCenter::_acquireWakeLock() {
  if (active()) WakeLock::acquire();
}

void RecordingCenter::_releaseWakeLock() { WakeLock::release(); }

// ---- stopping ----

QCoro::Task<std::optional<SketchRecording>> RecordingCenter::stop() {
  if (!_stopFuture) {
    SharedTask<std::optional<SketchRecording>> stopping(_stopOnce());
    // A stop that finished at once has already cleared _stopFuture. Storing it afterwards would
    // hand its old result to every later stop.
    if (stopping.isDone()) co_return co_await stopping;
    _stopFuture = stopping;
  }
  // Callers that arrive during a stop await the same run and get the same recording. The local
  // copy holds the task when _stopOnce clears the shared field.
  const SharedTask<std::optional<SketchRecording>> running = *_stopFuture;
  co_return co_await running;
}

QCoro::Task<std::optional<SketchRecording>> RecordingCenter::_stopOnce() {
  std::optional<SketchRecording> result;
  try {
    result = co_await _stop();
  } catch (...) {
    // Cleared on failure as well, so a later stop runs anew and does not meet the old error.
    _stopFuture.reset();
    throw;
  }
  _stopFuture.reset();
  co_return result;
}

// Leaves state, _partCount and _savedBytes alone, since a part write still under way uses them
// until _stop has waited for it.
void RecordingCenter::_teardown() {
  _ticker.reset();
  _session.reset();
  _bankedMs = 0;
  _segmentStart.reset();
  _interruptedAt.reset();
  _interruptionAnnounced = false;
  _pendingNotice.reset();
  _releaseWakeLock();
}

QString RecordingCenter::_title(int number, qint64 startedAt, bool recovered) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(startedAt);
  // The third recording, recovered from 20 March, starts "Recording 3 (recovered) — 3/20",
  // followed by the local clock time.
  return QStringLiteral("Recording ") + QString::number(number) +
         (recovered ? QStringLiteral(" (recovered) — ") : QStringLiteral(" — ")) +
         QString::number(at.date().month()) + u'/' + QString::number(at.date().day()) + u' ' +
         clock_format::fmtClock(at.time());
}

QCoro::Task<std::optional<SketchRecording>> RecordingCenter::_stop() {
  if (!state.value() || !_session) co_return std::nullopt;
  // A copy, because the target is needed across many suspensions.
  const ActiveRecording rec = *state.value();
  stopMessage.reset();
  // Read before _teardown, which sets the banked time to 0.
  const qint64 durMs = recordedMs();
  const qint64 startedAt = _session->started().value_or(Clock::nowMs());
  // Brings the draft up to date while _session is still set, so a failing recorder leaves as much
  // as possible to salvage.
  co_await _persistDraft();
  // Keeps the recorder alive past _teardown, which drops the shared pointer.
  const std::shared_ptr<AudioRecorderSession> session = _session;
  _teardown();
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await session->stop();
  } catch (const std::exception& e) {
    log(QStringLiteral("recorder stop failed: ") + QString::fromUtf8(e.what()));
  }
  // A write finishing after _clearDraft would store its part and put the manifest back, so it is
  // awaited first.
  if (_persisting) {
    const SharedTask<> inFlight = *_persisting;
    co_await inFlight;
  }
  std::optional<SketchRecording> result;
  bool saved = false;
  if (bytes && !bytes->isEmpty()) {
    try {
      // The audio is stored before the entry that refers to it. If attaching fails, _recoverDraft
      // finds the whole audio under this id and needs no parts.
      co_await MediaStore::put(rec.recId, *bytes);
      const QList<SketchRecording> existing =
          co_await loadRecordings(rec.docId, rec.docKind, rec.taskId, rec.colKey);
      SketchRecording made;
      made.id = rec.recId;
      // With two other recordings present the new one is number 3.
      made.title = _title(countOthers(existing, rec.recId) + 1, startedAt, false);
      made.at = startedAt;
      made.dur = durMs;
      made.mime = QStringLiteral("audio/mp4");
      made.len = bytes->size();
      co_await appendRecording(rec.docId, rec.docKind, made, rec.taskId, rec.colKey);
      // Cleared only after the entry is attached; until then the draft is what a failure is
      // recovered from.
      co_await _clearDraft();
      // Not awaited, so the stop ends without waiting for the upload.
      uncaught::launch(Repo::uploadMedia(rec.recId, rec.docId));
      result = made;
      saved = true;
    } catch (const std::exception& e) {
      log(QStringLiteral("recording save failed: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!saved && !session->captured()) {
    // The microphone gave nothing: there is nothing to salvage either.
    try {
      co_await _clearDraft();
    } catch (...) {
      // _session is already gone, so a state left set would refuse every start while no stop could
      // clear it.
      state.set(std::nullopt);
      throw;
    }
  } else if (!saved) {
    try {
      result = co_await _salvage(durMs);
    } catch (...) {
      state.set(std::nullopt);
      throw;
    }
  }
  state.set(std::nullopt);
  co_return result;
}

QCoro::Task<std::optional<SketchRecording>> RecordingCenter::_salvage(qint64 durMs) {
  try {
    std::optional<SketchRecording> recovered = co_await _recoverDraft(durMs);
    // Set only when something was recovered; with no audio at all the stop ends without a message.
    if (recovered) stopMessage = kSalvagedMessage;
    co_return recovered;
  } catch (const std::exception& e) {
    log(QStringLiteral("recording salvage failed: ") + QString::fromUtf8(e.what()));
    // _recoverDraft clears the draft after attaching, so an error on the way leaves it for
    // recoverDraft to try again.
    stopMessage = kKeptMessage;
  }
  co_return std::nullopt;
}

// ---- the draft ----

QCoro::Task<std::optional<SketchRecording>> RecordingCenter::_recoverDraft(qint64 durMs) {
  const std::optional<QString> text = KV::get(draftKey());
  if (!text) co_return std::nullopt;
  const std::optional<Value> decoded = stored_json::parse(*text);
  if (!decoded || !decoded->asObject()) {
    // Text that is no JSON object cannot be recovered later either, so it is dropped.
    KV::remove(draftKey());
    co_return std::nullopt;
  }
  const Draft draft = readDraft(*decoded->asObject());
  const QList<SketchRecording> existing =
      co_await loadRecordings(draft.docId, draft.docKind, draft.taskId, draft.colKey);
  // An entry pinned while recording carries the id but no audio yet; only a
  // recording with its length was attached.
  for (const SketchRecording& r : existing) {
    if (r.id == draft.recId && r.len) {
      co_await _clearDraft();
      co_return std::nullopt;
    }
  }
  // The whole audio is there when a stop stored it but could not attach it. Otherwise it is joined
  // from the parts.
  std::optional<QByteArray> bytes = co_await MediaStore::get(draft.recId);
  if (!bytes || bytes->isEmpty()) {
    QByteArray joined;
    // The parts are consecutive slices of one byte stream, so they must be joined in ascending
    // order. One that is not found is passed over.
    for (int k = 0; k < draft.parts; ++k) {
      const std::optional<QByteArray> part = co_await MediaStore::get(partId(draft.recId, k));
      if (part) joined += *part;
    }
    if (joined.isEmpty()) {
      co_await _clearDraft();
      co_return std::nullopt;
    }
    co_await MediaStore::put(draft.recId, joined);
    bytes = joined;
  }
  SketchRecording made;
  made.id = draft.recId;
  made.title = _title(countOthers(existing, draft.recId) + 1, draft.startedAt, true);
  made.at = draft.startedAt;
  // The measured length when salvaging a stop, 0 when recovering a draft from an earlier run.
  made.dur = durMs;
  made.mime = draft.mime;
  made.len = bytes->size();
  co_await appendRecording(draft.docId, draft.docKind, made, draft.taskId, draft.colKey);
  // If the process ends between the append and this step, the next recovery finds the entry with
  // its length and just clears the draft.
  co_await _clearDraft();
  uncaught::launch(Repo::uploadMedia(draft.recId, draft.docId));
  co_return made;
}

QCoro::Task<> RecordingCenter::recoverDraft() {
  try {
    // Failures are logged and not passed on, so the tidying of recorder files below still runs.
    const std::optional<SketchRecording> recovered = co_await _recoverDraft(0);
    if (recovered) log(QStringLiteral("recovered interrupted recording ") + recovered->id);
  } catch (const std::exception& e) {
    log(QStringLiteral("recording draft recovery failed (kept for next time): ") +
        QString::fromUtf8(e.what()));
  }
  // A draft is recovered from its parts alone; the recorder's files that runs without a stop left behind
  // hold nothing it reads.
  const QStringList removed =
      AudioRecorderSession::removeLeftFiles(_session ? _session->file() : std::nullopt);
  if (!removed.isEmpty()) log(QStringLiteral("removed recorder files left behind: ") + removed.join(u", "));
}

QCoro::Task<> RecordingCenter::_clearDraft() {
  // Read before the removal, because the manifest tells which parts exist. The audio stored under
  // the recording's own id is not touched.
  const std::optional<QString> text = KV::get(draftKey());
  KV::remove(draftKey());
  if (!text) co_return;
  const std::optional<Value> decoded = stored_json::parse(*text);
  if (!decoded || !decoded->asObject()) co_return;
  const stored_json::Object& members = *decoded->asObject();
  const std::optional<QString> recId = textOf(stored_json::memberOf(members, u"recId"));
  if (!recId) co_return;
  const qint64 parts = wholeNumber(stored_json::memberOf(members, u"parts"));
  try {
    for (qint64 k = 0; k < parts; ++k) co_await MediaStore::remove(partId(*recId, int(k)));
  } catch (const std::exception&) {
    // Parts left behind are unreferenced; the media tidy-up removes them.
  }
}

// ---- the recordings of a target ----

bool RecordingCenter::_isRecMap(const Value& value) {
  const stored_json::Object* members = value.asObject();
  // A task cell's array may hold other entries; a title or a duration marks a recording.
  return members && (stored_json::memberOf(*members, u"title") || stored_json::memberOf(*members, u"dur"));
}

QCoro::Task<QList<SketchRecording>> RecordingCenter::loadRecordings(QString docId, QString docKind,
                                                                    std::optional<QString> taskId,
                                                                    std::optional<QString> colKey) {
  if (isTaskTarget(docKind, taskId, colKey)) {
    const std::optional<QString> field = co_await Repo::taskField(docId, *taskId, *colKey);
    QList<SketchRecording> list;
    // An empty cell, broken JSON and anything but an array all count as no recordings.
    if (!field || field->isEmpty()) co_return list;
    const std::optional<Value> decoded = stored_json::parse(*field);
    if (!decoded || !decoded->asArray()) co_return list;
    for (const Value& entry : *decoded->asArray()) {
      if (!_isRecMap(entry)) continue;
      // Unreadable entries are left out of the result, while appendRecording works on the raw
      // values and keeps them in the cell.
      if (std::optional<SketchRecording> r = SketchRecording::fromMap(entry).recording) list.append(*r);
    }
    co_return list;
  }
  QString text;
  if (docKind == doc_kinds::kNote)
    text = co_await Repo::noteRecordings(docId);
  else
    text = co_await Repo::sketchRecordings(docId);
  co_return SketchRecordings::parseList(text).items;
}

QCoro::Task<> RecordingCenter::saveRecordings(QString docId, QString docKind, QList<SketchRecording> list) {
  // Replaces the stored list as a whole, so recordings missing from the argument are gone
  // afterwards.
  const QString text = SketchRecordings::encodeList(list);
  if (docKind == doc_kinds::kNote)
    co_await Repo::noteSetRecordings(docId, text);
  else
    co_await Repo::sketchSetRecordings(docId, text);
}

QCoro::Task<> RecordingCenter::appendRecording(QString docId, QString docKind, SketchRecording recording,
                                               std::optional<QString> taskId, std::optional<QString> colKey) {
  if (isTaskTarget(docKind, taskId, colKey)) {
    const std::optional<QString> field = co_await Repo::taskField(docId, *taskId, *colKey);
    stored_json::Array entries;
    if (field && !field->isEmpty()) {
      std::optional<Value> decoded = stored_json::parse(*field);
      if (decoded && decoded->asArray()) entries = *decoded->asArray();
    }
    // A task cell takes the newest recording first, whereas note and sketch lists get it at the
    // end.
    entries.insert(entries.begin(), mapOf(recording));
    const QString cell = stored_json::jsonText(Value(std::move(entries)));
    co_await Repo::taskSetField(docId, *taskId, *colKey, cell);
    co_return;
  }
  const bool note = docKind == doc_kinds::kNote;
  QString text;
  if (note)
    text = co_await Repo::noteRecordings(docId);
  else
    text = co_await Repo::sketchRecordings(docId);
  // Entries this build cannot read are written back as they were.
  SketchRecordings list = SketchRecordings::parseList(text);
  bool replaced = false;
  // A pin placed during recording left an entry with this id. It is replaced in place, so the
  // recording is not listed twice.
  for (SketchRecording& r : list.items) {
    if (r.id != recording.id) continue;
    // The finished recording carries no line of its own, so the pin's line is taken over before
    // the entry is overwritten.
    if (!recording.line) recording.line = r.line;
    r = recording;
    replaced = true;
    break;
  }
  if (!replaced) list.items.append(recording);
  if (note)
    co_await Repo::noteSetRecordings(docId, list.encodeList());
  else
    co_await Repo::sketchSetRecordings(docId, list.encodeList());
}

void RecordingCenter::resetForTests() {
  // Cancelled while the pointer still reaches it, so the recorder ends without a save.
  if (_session) _session->cancel();
  _session.reset();
  _ticker.reset();
  _ticks = 0;
  _bankedMs = 0;
  _segmentStart.reset();
  _partCount = 0;
  _savedBytes = 0;
  _persisting.reset();
  _silentTicks = 0;
  _interruptedAt.reset();
  _interruptionAnnounced = false;
  _pendingNotice.reset();
  _stopFuture.reset();
  _hooked = false;
  _gateSub.cancel();
  _startingDoc.reset();
  _startingTitle.clear();
  state.set(std::nullopt);
  elapsedMs.set(0);
  notice.set(std::nullopt);
  visibleDocs.clear();
  visibleRev.set(0);
  stopMessage.reset();
  log = [](const QString& entry) { qWarning().noquote() << entry; };
}

// ---- attachment lists ----

// Each task is made in a statement of its own: GCC 12 destroys the temporaries of a co_await expression
// twice.
QCoro::Task<QList<MediaEntry>> DocAtts::load(QString docId) {
  QCoro::Task<QString> read = Repo::noteProp(docId, QStringLiteral("atts"));
  // load and save use the same note property and the same codec, so a saved list reads back
  // through parse.
  const QString text = co_await std::move(read);
  co_return TaskCellMedia::parse(text).entries;
}

QCoro::Task<> DocAtts::save(QString docId, QList<MediaEntry> entries) {
  // Writes the full list, so a caller changing one attachment must pass the others along.
  const QString text = TaskCellMedia::encode(TaskCellMedia{entries});
  QCoro::Task<> write = Repo::noteSetProp(docId, QStringLiteral("atts"), text);
  co_await std::move(write);
}

namespace {
[[maybe_unused]] const bool joinedRecordingCenterResets =
    ServiceResets::join("RecordingCenter", &RecordingCenter::resetForTests);
}  // namespace
