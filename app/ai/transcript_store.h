#pragma once
// Where a recording's transcript lives: the media store under its transcript
// key, uploaded with the other media; and the process-wide set of recordings
// whose transcript is stored and readable.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <optional>

#include "ai/transcript.h"
#include "base/observable.h"

struct SketchRecording;

namespace transcript_store {

// Ids of recordings whose transcript is stored and readable; replaced, never changed in place.
Observable<QSet<QString>>& transcriptsReady();
void markTranscript(const QString& recordingId, bool ready);
// The transcript no longer belongs to the recording's audio; its bytes stay.
void dropTranscript(const SketchRecording& recording);

// The media store's bytes, fetched from Drive for the document when missing and fetchable.
QCoro::Task<std::optional<QByteArray>> mediaBytes(QString mediaId, QString docId);
// None for no bytes, bytes that are not UTF-8, and the no-speech marker.
std::optional<Transcript> parseTranscriptBytes(const std::optional<QByteArray>& bytes);

// Marks the recording by whether a readable transcript is stored for it; a failed read changes nothing.
QCoro::Task<> checkTranscriptReady(SketchRecording recording);

QCoro::Task<> storeTranscript(SketchRecording recording, Transcript transcript);
// Failures to write are ignored: the recording then just has no transcript.
QCoro::Task<> storeNoSpeech(SketchRecording recording);
QCoro::Task<> restoreTranscript(SketchRecording recording, QByteArray bytes);

void resetForTests();

}  // namespace transcript_store
