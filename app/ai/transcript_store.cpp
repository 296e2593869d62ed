/*
 * Keeps transcripts in the media store under each recording's transcript key, and keeps one shared
 * set of ids for those that can be read. The storing functions await the local write, then start
 * the upload without waiting for it, and set the mark last. A no-speech marker is stored in the
 * same place but parses to none, so such a recording is not marked ready.
 */
#include "ai/transcript_store.h"

#include <QtCore/QStringDecoder>

#include "audio/sketch_recordings.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/drive_link.h"
#include "platform/media_store_io.h"

namespace transcript_store {

namespace {

[[maybe_unused]] const bool joinedTranscriptStoreResets =
    ServiceResets::join("transcript_store", &transcript_store::resetForTests);

void startUpload(const QString& key) { uncaught::launch(DriveLink::current().uploadMedia(key)); }

}  // namespace

Observable<QSet<QString>>& transcriptsReady() {
  static Observable<QSet<QString>> ready;
  return ready;
}

void markTranscript(const QString& recordingId, bool ready) {
  QSet<QString> ids = transcriptsReady().value();
  // Publishes only a real change, so repeating a mark does nothing.
  if (ids.contains(recordingId) == ready) return;
  if (ready)
    ids.insert(recordingId);
  else
    ids.remove(recordingId);
  transcriptsReady().set(ids);
}

void dropTranscript(const SketchRecording& recording) { markTranscript(recording.id, false); }

QCoro::Task<std::optional<QByteArray>> mediaBytes(QString mediaId, QString docId) {
  auto reading = MediaStore::get(mediaId);
  std::optional<QByteArray> bytes = co_await reading;
  if (bytes || !DriveLink::current().canFetchMedia(mediaId)) co_return bytes;
  auto fetching = DriveLink::current().fetchMedia(mediaId, docId, true);
  const bool fetched = co_await fetching;
  // fetchMedia reports only success, so the bytes are then read from the store again; they can
  // still be none.
  if (!fetched) co_return std::nullopt;
  auto again = MediaStore::get(mediaId);
  bytes = co_await again;
  co_return bytes;
}

std::optional<Transcript> parseTranscriptBytes(const std::optional<QByteArray>& bytes) {
  if (!bytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(*bytes);
  // The error flag tells something only after decode has run; the marker is turned away before
  // parse sees it.
  if (decoder.hasError() || Transcript::isNoSpeech(text)) return std::nullopt;
  return Transcript::parse(text);
}

QCoro::Task<> checkTranscriptReady(SketchRecording recording) {
  try {
    auto reading = MediaStore::get(recording.transcriptId());
    const std::optional<QByteArray> bytes = co_await reading;
    markTranscript(recording.id, parseTranscriptBytes(bytes).has_value());
  } catch (const std::exception&) {
  }
}

// A failed write throws out of here before the upload and the mark, so the caller can report it;
// the two functions below swallow it instead.
QCoro::Task<> storeTranscript(SketchRecording recording, Transcript transcript) {
  const QString key = recording.transcriptId();
  auto writing = MediaStore::put(key, transcript.encode().toUtf8());
  co_await writing;
  startUpload(key);
  markTranscript(recording.id, true);
}

QCoro::Task<> storeNoSpeech(SketchRecording recording) {
  const QString key = recording.transcriptId();
  try {
    auto writing = MediaStore::put(key, Transcript::kNoSpeech.toUtf8());
    co_await writing;
    startUpload(key);
  } catch (const std::exception&) {
  }
  markTranscript(recording.id, false);
}

QCoro::Task<> restoreTranscript(SketchRecording recording, QByteArray bytes) {
  const QString key = recording.transcriptId();
  try {
    auto writing = MediaStore::put(key, bytes);
    co_await writing;
    startUpload(key);
  } catch (const std::exception&) {
  }
  // The mark follows the bytes being put back, which need not hold a readable transcript.
  markTranscript(recording.id, parseTranscriptBytes(bytes).has_value());
}

void resetForTests() { transcriptsReady().set({}); }

}  // namespace transcript_store
