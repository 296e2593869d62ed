#pragma once
// What saving an edit does to a recording, and its kept original: the edit
// written as a mono WAV file under a new media id with the ranges of the
// first audio it holds, the question whether to keep the original first,
// reverting to the kept original and giving it up. Each returns the changed
// recording, or none when nothing changed; the caller stores it.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <optional>

#include "audio/audio_edit.h"
#include "audio/sketch_recordings.h"

class QWidget;
namespace ui {
class ToastMessenger;
}

namespace audio_editor {

// A short notice on messenger, when it is still there.
void _say(const QPointer<ui::ToastMessenger>& messenger, const QString& text, qint64 durationMs = 5000);
// The messenger of the screen that shows context.
QPointer<ui::ToastMessenger> messengerOf(const QWidget* context);

// A fresh media id shaped like the recording's id.
QString newRecordingFile(const SketchRecording& recording);
// "5.0 MB", "15 MB".
QString _fmtMb(qint64 bytes);

// Keep (true), don't keep (false) or dismissed (none).
QCoro::Task<std::optional<bool>> _askKeepOriginal(QPointer<QWidget> context, qint64 bytes);

// The edit the editor saves: sample ranges of the decoded audio of sourceBytes.
struct EditToSave {
  audio_edit::DecodedAudio decoded;
  QByteArray sourceBytes;
  bool fromOriginal = false;
  audio_edit::Segments segs;
  bool keepOriginal = false;
};
// The recording with the edit as its audio. The kept original (when asked
// for) is stored and read back before the edit is written. None when a write
// failed; the recording is then as it was.
QCoro::Task<std::optional<SketchRecording>> _saveEdit(QPointer<QWidget> context, SketchRecording recording,
                                                      QString docId, EditToSave edit);

QCoro::Task<std::optional<SketchRecording>> revertRecordingToOriginal(QPointer<QWidget> context,
                                                                      SketchRecording recording,
                                                                      QString docId, bool confirm = true);
QCoro::Task<std::optional<SketchRecording>> discardRecordingOriginal(QPointer<QWidget> context,
                                                                     SketchRecording recording);

}  // namespace audio_editor
