#pragma once
// Small device-facing tools around audio and attachments: MIME types and
// file extensions, the length of audio bytes, and picking a file or a photo
// on the device.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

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

}  // namespace audio_tools_io
