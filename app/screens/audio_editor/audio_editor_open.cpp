/*
 * Prepares a recording's audio in the background and opens the editor on it at a later request. A
 * request checks the recording's state: idle launches a preparation, busy only tells the user, and
 * ready takes the prepared audio out of the list and shows the editor. The prepared list, the set
 * of ids in progress and a change counter are shared by all callers, and the last two notify
 * listeners. A generation number lets a reset disown preparations that are still running.
 */
#include "screens/audio_editor/audio_editor_open.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/transcript_store.h"
#include "ai/transcription_jobs.h"
#include "audio/audio_tools_io.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "base/worker_handoff.h"
#include "screens/audio_editor/audio_editor_media.h"
#include "screens/audio_editor/audio_editor_view.h"
#include "ui/toast.h"

namespace audio_editor {

namespace {

// Registers the reset during static initialisation; the constant exists only for that effect.
[[maybe_unused]] const bool joinedAudioEditorResets = ServiceResets::join("audio_editor", &resetForTests);

// Prepared audio not yet opened, oldest first.
std::vector<std::pair<QString, PreparedAudio>>& prepared() {
  // A vector rather than a map, because the order of arrival decides which entry is dropped first.
  static std::vector<std::pair<QString, PreparedAudio>> entries;
  return entries;
}

// Preparations of a reset's past drop their result.
quint64& generation() {
  static quint64 value = 0;
  return value;
}

auto findPrepared(const QString& recordingId) {
  return std::find_if(prepared().begin(), prepared().end(),
                      [&recordingId](const auto& entry) { return entry.first == recordingId; });
}

void publishPreparing(const QString& recordingId, bool running) {
  // Changes a copy and sets it as a whole, so listeners are given a new set.
  QSet<QString> ids = preparingWaveform().value();
  if (running)
    ids.insert(recordingId);
  else
    ids.remove(recordingId);
  preparingWaveform().set(ids);
}

void tick() { _waveformsTick().set(_waveformsTick().value() + 1); }

QString orNull(const std::optional<qint64>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

QCoro::Task<> prepareInBackground(QPointer<ui::ToastMessenger> messenger, SketchRecording recording,
                                  QString docId) {
  // Remembered before the first suspension and compared after it, to notice a reset in between.
  const quint64 started = generation();
  const QString name = transcription_jobs::_named(recording);
  QString notice;
  try {
    auto preparing = _prepareAudio(recording, docId);
    PreparedAudio audio = co_await preparing;
    if (started != generation()) co_return;
    // Appended last, so the loop below drops from the front: with two kept, a third entry pushes
    // out the oldest.
    prepared().emplace_back(recording.id, std::move(audio));
    while (int(prepared().size()) > kPreparedKept) prepared().erase(prepared().begin());
    tick();
    notice = QStringLiteral("The waveform of ") + name +
             QStringLiteral(" is ready — click the orange waveform button to open the editor.");
  } catch (const PrepError& e) {
    // Already worded for the user, so it gets no prefix. This handler must stay ahead of the
    // general one, which would catch PrepError too.
    notice = e.message;
  } catch (const std::exception& e) {
    notice = QStringLiteral("Couldn't prepare the waveform: ") + QString::fromUtf8(e.what());
  }
  // Checked again because an exception skips the check inside the try block.
  if (started != generation()) co_return;
  // Removed only after the audio is in the list, so the state goes from busy straight to ready
  // without passing through idle.
  publishPreparing(recording.id, false);
  _say(messenger, notice);
}

}  // namespace

Observable<QSet<QString>>& preparingWaveform() {
  static Observable<QSet<QString>> ids{QSet<QString>()};
  return ids;
}

Observable<int>& _waveformsTick() {
  static Observable<int> count{0};
  return count;
}

Subscription audioJobChanges(std::function<void()> changed) {
  auto held = std::make_shared<std::vector<Subscription>>();
  held->push_back(transcription_jobs::transcribing().listen([changed](const QSet<QString>&) { changed(); }));
  held->push_back(
      transcript_store::transcriptsReady().listen([changed](const QSet<QString>&) { changed(); }));
  held->push_back(preparingWaveform().listen([changed](const QSet<QString>&) { changed(); }));
  held->push_back(_waveformsTick().listen([changed](const int&) { changed(); }));
  // The four subscriptions live in the shared vector that this callback holds, and clearing it
  // ends them together.
  return Subscription([held] { held->clear(); });
}

QString _audioStamp(const SketchRecording& recording) {
  // For example "m7|48000|3000|null" for a recording without a kept original. An absent length
  // reads "null", which keeps it distinct from a length of 0.
  return QStringList{recording.currentMediaId(), orNull(recording.len), QString::number(recording.dur),
                     recording.orig ? QString::number(recording.orig->len) : QStringLiteral("null")}
      .join(u'|');
}

AudioJobState waveformState(const SketchRecording& recording) {
  if (preparingWaveform().value().contains(recording.id)) return AudioJobState::busy;
  const auto entry = findPrepared(recording.id);
  // Audio prepared before the recording changed has another stamp and counts as idle, so it is
  // prepared again rather than opened.
  if (entry != prepared().end() && entry->second.stamp == _audioStamp(recording)) return AudioJobState::ready;
  return AudioJobState::idle;
}

QStringList _preparedIds() {
  QStringList ids;
  for (const auto& entry : prepared()) ids.append(entry.first);
  return ids;
}

QCoro::Task<std::optional<SketchRecording>> openAudioEditor(QPointer<QWidget> context,
                                                            SketchRecording recording, QString docId) {
  const QPointer<ui::ToastMessenger> messenger = messengerOf(context);
  const QString name = transcription_jobs::_named(recording);
  switch (waveformState(recording)) {
    case AudioJobState::ready: {
      const auto entry = findPrepared(recording.id);
      // The audio is moved out before its entry is erased, and the editor then owns it; opening
      // the same recording again needs a new preparation.
      PreparedAudio audio = std::move(entry->second);
      prepared().erase(entry);
      tick();
      if (!context) co_return std::nullopt;
      auto editing = showAudioEditor(context, recording, docId, std::move(audio));
      std::optional<SketchRecording> saved = co_await editing;
      co_return saved;
    }
    case AudioJobState::busy:
      _say(messenger, QStringLiteral("Still preparing the waveform of ") + name +
                          QStringLiteral(" — the button turns orange when it's ready."));
      co_return std::nullopt;
    case AudioJobState::idle:
      break;
  }
  const auto stale = findPrepared(recording.id);
  // An entry found here has an outdated stamp. Left in place it would hide the new one, since the
  // search stops at the first match for the id.
  if (stale != prepared().end()) prepared().erase(stale);
  // Published before the launch, so a second click already finds the recording busy.
  publishPreparing(recording.id, true);
  _say(messenger, QStringLiteral("Preparing the waveform of ") + name +
                      QStringLiteral(" in the background — the button turns orange when it's ready."));
  uncaught::launch(prepareInBackground(messenger, recording, docId));
  co_return std::nullopt;
}

QCoro::Task<PreparedAudio> _prepareAudio(SketchRecording recording, QString docId) {
  PreparedAudio audio;
  // Describes the recording as requested, so a change made during the preparation shows up as a
  // mismatch in waveformState.
  audio.stamp = _audioStamp(recording);
  // The original's duration counts when there is one, since that is the audio tried first.
  // Durations are in ms: 14400000 gives 14400 seconds, which is still accepted.
  const double seconds = double(recording.orig ? recording.orig->dur : recording.dur) / 1000;
  if (seconds > kLongestEditSeconds)
    throw PrepError(QStringLiteral("This recording is too long to edit on this device (the limit is ") +
                    QString::number(int(kLongestEditSeconds / 3600)) + QStringLiteral(" hours)."));
  std::optional<QByteArray> bytes;
  if (recording.orig) {
    auto readOriginal = transcript_store::mediaBytes(recording.origMediaId(), docId);
    bytes = co_await readOriginal;
    // True only when the original was really read. If it isn't available, the current audio is
    // used, and saving must then relate the cuts to that instead.
    audio.fromOriginal = bytes.has_value();
  }
  if (!bytes) {
    auto readCurrent = transcript_store::mediaBytes(recording.currentMediaId(), docId);
    bytes = co_await readCurrent;
  }
  if (!bytes) throw PrepError(QStringLiteral("This recording's audio isn't on this device yet."));
  // Decoded on a worker, which shares the bytes rather than copying them.
  const QByteArray encoded = *bytes;
  const int rate = audio_edit::editRateFor(seconds);
  QFuture<std::optional<audio_edit::DecodedAudio>> decoding =
      QtConcurrent::run([encoded, rate] { return audio_tools_io::decodeAnyAudioMono(encoded, rate); });
  std::optional<audio_edit::DecodedAudio> decoded = co_await decoding;
  auto handoff = WorkerHandoff::pass();
  co_await handoff;
  // A decoder that succeeds but yields no samples counts as a failure, as there would be nothing
  // to edit.
  if (!decoded || decoded->samples.empty())
    throw PrepError(QStringLiteral("This device can't decode this recording for editing."));
  audio.bytes = std::move(*bytes);
  audio.decoded = std::move(*decoded);
  // One block covers a two-hundredth of a second: 80 samples at a rate of 16000. The lower bound
  // keeps the block from being empty at rates below 200. The samples were moved into audio first,
  // so they stay in place while the peaks are computed.
  auto peaks = audio_edit::peakBlocksAsync(audio.decoded.samples, std::max(1, audio.decoded.rate / 200));
  audio.peaks = co_await peaks;
  co_return audio;
}

void resetForTests() {
  // Counted up rather than set back to 0, so that no preparation still running can match the new
  // value.
  ++generation();
  prepared().clear();
  preparingWaveform().set({});
  _waveformsTick().set(0);
}

}  // namespace audio_editor
