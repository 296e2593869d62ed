#pragma once
// Small device-facing tools around audio and attachments: MIME types and
// file extensions, the length of audio bytes, and picking a file or a photo
// on the device.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "audio/audio_edit.h"

namespace audio_tools_io {

inline constexpr qint64 kProbeWaitMs = 8000;

// A file the user chose, read whole.
struct DeviceFile {
  QByteArray bytes;
  QString mime;
  QString name;
};

// The MIME type of a file extension (any case, without its dot); none for one it does not know.
std::optional<QString> _mimeForExtension(const std::optional<QString>& extension);
// The extension audio of this MIME type is saved under; "webm" when nothing matches.
QString audioExtension(const QString& mime);

// The length in seconds (to the millisecond); 0 whenever it cannot be learned.
QCoro::Task<double> probeAudioDuration(QByteArray bytes, QString mime);

// Pattern "audio/*", "image/*", or anything else for every file. None when the user cancels;
// a file that cannot be read throws.
QCoro::Task<std::optional<DeviceFile>> pickDeviceFile(
    QString pattern, QString fallbackMime = QStringLiteral("application/octet-stream"));
QCoro::Task<std::optional<DeviceFile>> pickAudioFromDevice();
// A photo from the camera (camera_io); a machine without one picks an image file instead.
QCoro::Task<std::optional<DeviceFile>> capturePhoto();

// The open dialog: the path chosen for the pattern, or none. Replaceable in tests.
using FileChooser = std::function<std::optional<QString>(const QString& pattern)>;
void setFileChooser(FileChooser chooser);
void resetFileChooser();

// Mono samples of WAV bytes, lowered to rate when the file's rate is above
// it; none for anything that is not a readable WAV file (the only audio
// decoded here). Done in one step.
std::optional<audio_edit::DecodedAudio> decodeAudioMono(const QByteArray& bytes, int rate = 16000);
// As decodeAudioMono, and any other audio FFmpeg reads (the recorder's AAC in
// MP4), mixed down to mono; for the audio editor, which edits what the
// recorder made. A rate of 0 keeps the file's own rate. Pure data work, fit for a worker.
std::optional<audio_edit::DecodedAudio> decodeAnyAudioMono(const QByteArray& bytes, int rate);

// Whether the bytes hold audio: not empty, and samples decode from their
// start (a WAV file, or anything FFmpeg reads). Pure data work, fit for a worker.
bool decodesAsAudio(const QByteArray& bytes);

inline const QString kEmptyAudioFile = QStringLiteral("This audio file is empty — it was not added.");
inline const QString kUndecodableAudioFile =
    QStringLiteral("This file's audio could not be decoded — it was not added.");
// Why a chosen audio file is not attached (one of the two notices above), or
// none when it decodes. The decode runs on a worker.
QCoro::Task<std::optional<QString>> audioFileRefusal(QByteArray bytes);

struct WavResult {
  QByteArray bytes;
  double seconds = 0;
};
// The whole audio written again as a mono 16-bit WAV at 16000 Hz at most;
// none when it cannot be decoded or holds less than 50 ms.
std::optional<WavResult> trimAudio(const QByteArray& bytes);

}  // namespace audio_tools_io
