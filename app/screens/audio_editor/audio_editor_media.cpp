/*
 * Turns a finished edit, a revert or the loss of an original into a changed copy of a recording.
 * The recording is passed by value, so the caller's own stays as it was until it stores the
 * result. New audio is written under a fresh media id first; only then are the transcript dropped
 * and the fields switched, and the upload is started without waiting for it. Callers get none when
 * the user backs out or the audio can't be had.
 */
#include "screens/audio_editor/audio_editor_media.h"

#include <QtCore/QDebug>
#include <cmath>

#include "ai/transcript_store.h"
#include "base/uncaught.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/media_refs.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/audio_editor/audio_editor_state.h"
#include "ui/popups.h"
#include "ui/toast.h"

namespace audio_editor {

namespace {

// The chosen button's index, or none when the dialog was dismissed.
std::optional<int> chosen(const QVariant& answer) {
  // An invalid variant would convert to 0, which reads as a press of the first button.
  if (!answer.isValid()) return std::nullopt;
  return answer.toInt();
}

void uploadForDoc(const QString& mediaId, const QString& docId) {
  uncaught::launch(Repo::uploadMedia(mediaId, docId));
}

}  // namespace

void _say(const QPointer<ui::ToastMessenger>& messenger, const QString& text, qint64 durationMs) {
  // The messenger may have been destroyed while the calling coroutine was suspended.
  if (!messenger) return;
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.durationMs = durationMs;
  t.persist = false;
  messenger->showToast(std::move(t));
}

QPointer<ui::ToastMessenger> messengerOf(const QWidget* context) {
  return QPointer<ui::ToastMessenger>(context ? ui::ToastMessenger::maybeOf(context) : nullptr);
}

QString newRecordingFile(const SketchRecording& recording) { return mintLike(recording.id, repo::newId()); }

QString _fmtMb(qint64 bytes) {
  const double x = double(bytes) / 1048576;
  // One decimal below 10, whole numbers from there on: 5242880 bytes give "5.0 MB", and 15.4 gives
  // "15 MB".
  return (x >= 10 ? QString::number(std::llround(x)) : QString::number(x, 'f', 1)) + QStringLiteral(" MB");
}

QCoro::Task<std::optional<bool>> _askKeepOriginal(QPointer<QWidget> context, qint64 bytes) {
  // An old preference; the question now comes on every save without an original.
  KV::remove(QStringLiteral("qen:audioKeepOriginal"));
  if (!context) co_return std::nullopt;
  const QString text =
      QStringLiteral(
          "Keeping it lets you revert to the full, unedited audio at any time — from this editor or "
          "the playback bar. It uses about ") +
      _fmtMb(bytes) + QStringLiteral(" more storage in your Google Drive.");
  const ui::RouteFuture asked =
      ui::showDialog(context, QStringLiteral("Keep the original recording?"), text,
                     {QStringLiteral("Don't keep"), QStringLiteral("Keep original")});
  const std::optional<int> answer = chosen(co_await asked);
  if (!answer) co_return std::nullopt;
  // Depends on the button order above: index 1 is the button that keeps the original.
  co_return *answer == 1;
}

QCoro::Task<std::optional<SketchRecording>> _saveEdit(QPointer<QWidget> context, SketchRecording recording,
                                                      QString docId, EditToSave edit) {
  // The rate is a divisor below, so it must not be zero.
  const int rate = std::max(1, edit.decoded.rate);
  const audio_edit::Segments whole = audio_edit::normalizeSegs({{0, int64_t(edit.decoded.samples.size())}});
  // An edit that selects all of the original is the original, so its stored bytes are restored
  // instead of rendering a new mono WAV. There is no question, because the user has already chosen
  // to save.
  if (edit.fromOriginal && audio_edit::segsEqual(edit.segs, whole)) {
    std::optional<SketchRecording> reverted =
        co_await revertRecordingToOriginal(context, recording, docId, /*confirm=*/false);
    co_return reverted;
  }
  try {
    // An original kept by an earlier edit is left alone; the audio now being edited may already be
    // a cut of it.
    if (edit.keepOriginal && !recording.orig) {
      const QString origId = recording.origMediaId();
      auto putOriginal = MediaStore::put(origId, edit.sourceBytes);
      co_await putOriginal;
      // The edit replaces the recording's audio only once its original is known to be whole on disk.
      auto measure = MediaStore::sizeOf(origId);
      const std::optional<qint64> kept = co_await measure;
      // A missing size also compares unequal, so a file that can't be found fails here like a
      // short one, and the catch below returns none.
      if (kept != qint64(edit.sourceBytes.size()))
        throw IoError(QStringLiteral("the kept original reads back short"));
      // Has to run before the fields are overwritten below, while they still describe the unedited
      // audio.
      recording.orig =
          RecordingOriginal{recording.mime, qint64(edit.sourceBytes.size()), recording.dur, recording.segs};
      uploadForDoc(origId, docId);
    }
    // The ranges that the decoded audio itself covers: those of the original when that was
    // decoded, else those of the current audio.
    const std::optional<audio_edit::Segments> base =
        edit.fromOriginal && recording.orig ? recording.orig->segs : recording.segs;
    audio_edit::Segments ms;
    // Sample positions become milliseconds: at a rate of 8000, sample 12000 is 1500 ms.
    for (const audio_edit::Segment& s : edit.segs)
      ms.push_back({std::llround(s.start * (1000.0 / rate)), std::llround(s.end * (1000.0 / rate))});
    const audio_edit::Samples rendered = audio_edit::renderSegs(edit.decoded.samples, edit.segs);
    const QByteArray wav = audio_edit::encodeWavMono(rendered, rate);
    // With a fresh id the old file isn't overwritten, so a failed write leaves the recording's
    // present audio in place.
    const QString mediaId = newRecordingFile(recording);
    auto write = MediaStore::put(mediaId, wav);
    co_await write;
    // Called while the recording still names its old audio, before the media id changes.
    transcript_store::dropTranscript(recording);
    recording.media = mediaId;
    // The cuts in ms count from the start of the decoded audio; combining them with base relates
    // them to the first audio, so repeated edits keep their place in it.
    recording.segs = audio_edit::composeSegs(base, ms);
    recording.mime = QStringLiteral("audio/wav");
    recording.len = qint64(wav.size());
    // Taken from the samples really rendered: 120000 samples at 48000 per second give 2500 ms.
    recording.dur = std::llround(double(rendered.size()) / rate * 1000);
    uploadForDoc(mediaId, docId);
    co_return recording;
  } catch (const std::exception& e) {
    qDebug().noquote() << "audio edit of " + recording.id + " not saved: " + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<SketchRecording>> revertRecordingToOriginal(QPointer<QWidget> context,
                                                                      SketchRecording recording,
                                                                      QString docId, bool confirm) {
  if (!recording.orig) co_return std::nullopt;
  // Fetched before the first suspension, since the widget may be gone by the time there is
  // something to say.
  const QPointer<ui::ToastMessenger> messenger = messengerOf(context);
  if (confirm) {
    if (!context) co_return std::nullopt;
    const QString text = QStringLiteral("Your edits are replaced by the original ") +
                         fmtPrecise(double(recording.orig->dur) / 1000) +
                         QStringLiteral(" recording. The original stays saved, so you can edit it again.");
    const ui::RouteFuture asked = ui::showDialog(context, QStringLiteral("Revert to the original?"), text,
                                                 {QStringLiteral("Cancel"), QStringLiteral("Revert")});
    // Cancel gives 0 and a dismissed dialog gives none; both differ from 1 and end here.
    if (chosen(co_await asked) != 1) co_return std::nullopt;
  }
  auto read = transcript_store::mediaBytes(recording.origMediaId(), docId);
  const std::optional<QByteArray> bytes = co_await read;
  if (!bytes) {
    _say(messenger,
         QStringLiteral("The original audio isn't on this device yet — try again once it has synced."));
    co_return std::nullopt;
  }
  // The original is copied to a new id rather than pointed at, so the kept file stays separate
  // from the recording's audio. The orig field also stays set, which allows another edit and
  // another revert.
  const QString mediaId = newRecordingFile(recording);
  auto write = MediaStore::put(mediaId, *bytes);
  co_await write;
  transcript_store::dropTranscript(recording);
  recording.media = mediaId;
  recording.mime = recording.orig->mime;
  recording.dur = recording.orig->dur;
  recording.segs = recording.orig->segs;
  recording.len = qint64(bytes->size());
  uploadForDoc(mediaId, docId);
  _say(messenger, QStringLiteral("Reverted to the original"));
  co_return recording;
}

QCoro::Task<std::optional<SketchRecording>> discardRecordingOriginal(QPointer<QWidget> context,
                                                                     SketchRecording recording) {
  if (!recording.orig || !context) co_return std::nullopt;
  const QString text =
      QStringLiteral("This frees about ") + _fmtMb(recording.orig->len) +
      QStringLiteral(". You will no longer be able to revert this recording to its unedited audio.");
  const ui::RouteFuture asked = ui::showDialog(context, QStringLiteral("Delete the original?"), text,
                                               {QStringLiteral("Cancel"), QStringLiteral("Delete original")});
  if (chosen(co_await asked) != 1) co_return std::nullopt;
  // Only the returned copy forgets the original; the stored file isn't touched here.
  recording.orig.reset();
  co_return recording;
}

}  // namespace audio_editor
