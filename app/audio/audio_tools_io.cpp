/*
 * Picks attachment files, names their types, and turns audio bytes into samples, durations or WAV
 * data. Decoding tries the WAV parser first; where other formats are accepted, the bytes then go
 * through a temporary file to the FFmpeg decoder, which opens files by name. Probing a duration
 * takes another path: it opens a cache file in a player and polls with a time limit. The file
 * chooser is shared, replaceable state, and the coroutines take their arguments by value because
 * they can outlive the caller's expressions.
 */
#include "audio/audio_tools_io.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <stdexcept>

#include "audio/audio_player_io_decode.h"
#include "audio/audio_player_io_platform.h"
#include "audio/camera_io.h"
#include "base/app_dirs.h"
#include "base/clock.h"
#include "base/off_thread.h"
#include "base/shared_task.h"

namespace audio_tools_io {

namespace {

constexpr qint64 kProbePollMs = 20;
// Two probes within one millisecond still get their own files.
qint64 probeCount = 0;

// Turns the pattern into a dialog filter by its prefix; a pattern that matches no case leaves the
// filter empty, which lets the dialog show every file. An empty path means the user cancelled.
std::optional<QString> chooseWithDialog(const QString& pattern) {
  QString filter;
  if (pattern.startsWith(u"audio/"))
    filter = QStringLiteral("Audio (*.mp3 *.wav *.m4a *.aac *.ogg *.flac *.webm)");
  else if (pattern.startsWith(u"image/"))
    filter = QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic *.heif)");
  else if (pattern == u"application/pdf")
    filter = QStringLiteral("PDF files (*.pdf)");
  const QString path =
      QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// Returned by reference so that setFileChooser and resetFileChooser can assign to the one shared
// instance.
FileChooser& chooser() {
  static FileChooser current = chooseWithDialog;
  return current;
}

}  // namespace

std::optional<QString> _mimeForExtension(const std::optional<QString>& extension) {
  if (!extension) return std::nullopt;
  const QString ext = extension->toLower();
  static const std::pair<const char*, const char*> kTable[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"}, {"pdf", "application/pdf"},
      {"mp3", "audio/mpeg"},  {"wav", "audio/wav"},   {"m4a", "audio/mp4"},   {"aac", "audio/aac"},
      {"ogg", "audio/ogg"},   {"flac", "audio/flac"}, {"txt", "text/plain"},
  };
  for (const auto& [known, mime] : kTable)
    if (ext == QLatin1String(known)) return QString::fromLatin1(mime);
  return std::nullopt;
}

// Looks for each table entry anywhere in the type, in table order, so parameters and prefixes do
// no harm: "audio/x-wav" gives "wav" and "audio/mp4; codecs=..." gives "m4a". It is not the
// inverse of _mimeForExtension, as "audio/aac" gives "m4a" here.
QString audioExtension(const QString& mime) {
  const QString m = mime.toLower();
  static const std::pair<const char*, const char*> kTable[] = {
      {"wav", "wav"},  {"mp4", "m4a"}, {"aac", "m4a"}, {"m4a", "m4a"},
      {"mpeg", "mp3"}, {"mp3", "mp3"}, {"ogg", "ogg"},
  };
  for (const auto& [part, ext] : kTable)
    if (m.contains(QLatin1String(part))) return QString::fromLatin1(ext);
  return QStringLiteral("webm");
}

QCoro::Task<double> probeAudioDuration(QByteArray bytes, QString mime) {
  std::optional<QString> path;
  double seconds = 0;
  try {
    const QString dir = app_dirs::cacheDir();
    QDir().mkpath(dir);
    // The time leaves three digits for the counter: at millisecond 5 with a count of 1002 the
    // number is 5 * 1000 + 2 = 5002. The counter is a plain integer, so probes must start on one
    // thread.
    const QString file = QDir(dir).filePath(QStringLiteral("qen-probe-") +
                                            QString::number(Clock::nowMs() * 1000 + probeCount++ % 1000) +
                                            u'.' + audioExtension(mime));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) co_return 0.0;
    // Set once the file has been opened, so the removal at the end touches nothing that this call
    // did not create.
    path = file;
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (written) {
      auto player = std::make_unique<PlatformAudioPlayer>();
      SharedTask<std::optional<QString>> opening(player->setFilePath(file));
      // The decoder reads a long file through once; it gets a bounded wait.
      for (qint64 waited = 0; !opening.isDone() && waited < kProbeWaitMs; waited += kProbePollMs)
        co_await Clock::delay(kProbePollMs);
      // Awaited just when already done; awaiting an unfinished opening would wait past the limit.
      // On a timeout seconds stays 0.
      if (opening.isDone()) {
        const std::optional<QString> failed = co_await opening;
        const std::optional<int64_t> ms = player->durationMs();
        if (!failed && ms && *ms > 0) seconds = double(*ms) / 1000;
      }
      player->dispose();
    }
  } catch (const std::exception&) {
    seconds = 0;
  }
  // Reached after success, timeout and a caught exception alike. The player belonged to the block
  // above and is already destroyed here.
  if (path) QFile::remove(*path);
  co_return seconds;
}

QCoro::Task<std::optional<DeviceFile>> pickDeviceFile(QString pattern, QString fallbackMime) {
  // An empty chooser function counts as a cancelled dialog.
  const std::optional<QString> path = chooser() ? chooser()(pattern) : std::nullopt;
  if (!path) co_return std::nullopt;
  QFile in(*path);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("the chosen file could not be read");
  DeviceFile file;
  file.bytes = in.readAll();
  // readAll returns what it got even when reading breaks off, so the error state is what reveals a
  // partial file.
  if (in.error() != QFileDevice::NoError) throw std::runtime_error("the chosen file could not be read");
  const QFileInfo info(*path);
  // Takes what follows the last dot, so "a.b.MP3" gives "MP3". A name without a dot, or ending in
  // one, gives an empty suffix and ends up with the fallback type.
  const QString suffix = info.fileName().contains(u'.') ? info.fileName().section(u'.', -1) : QString();
  file.mime = _mimeForExtension(suffix.isEmpty() ? std::nullopt : std::optional<QString>(suffix))
                  .value_or(fallbackMime);
  file.name = info.fileName();
  co_return file;
}

QCoro::Task<std::optional<DeviceFile>> pickAudioFromDevice() {
  return pickDeviceFile(QStringLiteral("audio/*"), QStringLiteral("audio/mpeg"));
}

QCoro::Task<std::optional<DeviceFile>> capturePhoto() { return camera_io::takePhoto(); }

void setFileChooser(FileChooser replacement) { chooser() = std::move(replacement); }
void resetFileChooser() { chooser() = chooseWithDialog; }

std::optional<audio_edit::DecodedAudio> decodeAudioMono(const QByteArray& bytes, int rate) {
  std::optional<audio_edit::DecodedAudio> decoded = audio_edit::parseWav(bytes);
  if (!decoded) return std::nullopt;
  // Rates are lowered, not raised: with a rate of 16000, a 44100 Hz file becomes 16000 Hz and an
  // 8000 Hz file stays as it is. A rate of 0 skips the step.
  if (rate > 0 && rate < decoded->rate) {
    decoded->samples = audio_edit::resampleMono(decoded->samples, decoded->rate, rate);
    decoded->rate = rate;
  }
  return decoded;
}

std::optional<audio_edit::DecodedAudio> decodeAnyAudioMono(const QByteArray& bytes, int rate) {
  if (std::optional<audio_edit::DecodedAudio> wav = decodeAudioMono(bytes, rate)) return wav;
  // FFmpeg reads files: the bytes go to a temporary one of our own for the decode.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qen-decode-XXXXXX.audio"));
  // The flush matters because the decoder opens the file by name and would miss bytes still held
  // in the write buffer.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return std::nullopt;
  AudioFileDecoder decoder;
  if (!decoder.open(file.fileName())) return std::nullopt;
  const int channels = std::max(1, decoder.format().channels);
  audio_edit::DecodedAudio out;
  out.rate = decoder.format().sampleRate;
  // Room for 4096 frames, which is 8192 samples in stereo; read reports frames, not samples, and 0
  // ends the loop.
  std::vector<int16_t> buffer(size_t(4096 * channels));
  while (const int frames = decoder.read(buffer)) {
    for (int frame = 0; frame < frames; ++frame) {
      // Summed in int because two samples can exceed 16 bits: 30000 and 20000 add up to 50000, and
      // the average 25000 fits again.
      int sum = 0;
      for (int channel = 0; channel < channels; ++channel) sum += buffer[size_t(frame * channels + channel)];
      out.samples.push_back(int16_t(sum / channels));
    }
  }
  if (out.samples.empty() || out.rate <= 0) return std::nullopt;
  if (rate > 0 && rate < out.rate) {
    out.samples = audio_edit::resampleMono(out.samples, out.rate, rate);
    out.rate = rate;
  }
  return out;
}

bool decodesAsAudio(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  // A WAV file that parses settles the answer here, even when it holds no samples; FFmpeg is not
  // asked.
  if (const std::optional<audio_edit::DecodedAudio> wav = decodeAudioMono(bytes))
    return !wav->samples.empty();
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qen-decode-XXXXXX.audio"));
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return false;
  AudioFileDecoder decoder;
  if (!decoder.open(file.fileName())) return false;
  std::vector<int16_t> buffer(size_t(4096 * std::max(1, decoder.format().channels)));
  // One successful read is enough, so a long file is not decoded to its end.
  return decoder.read(buffer) > 0;
}

QCoro::Task<std::optional<QString>> audioFileRefusal(QByteArray bytes) {
  if (bytes.isEmpty()) co_return kEmptyAudioFile;
  // The bytes move into the closure, so the worker has its own hold on them while this coroutine
  // is suspended.
  auto decoding = off_thread::run([bytes = std::move(bytes)] { return decodesAsAudio(bytes); });
  const bool decodes = co_await decoding;
  co_return decodes ? std::nullopt : std::optional<QString>(kUndecodableAudioFile);
}

std::optional<WavResult> trimAudio(const QByteArray& bytes) {
  const std::optional<audio_edit::DecodedAudio> decoded = decodeAudioMono(bytes);
  if (!decoded || decoded->samples.empty()) return std::nullopt;
  const auto length = int64_t(decoded->samples.size());
  const audio_edit::Samples span =
      audio_edit::renderSegs(decoded->samples, audio_edit::sliceSegs({{0, length}}, 0, length));
  // Measured at the decoded rate: at 16000 Hz, fewer than 800 samples are refused.
  if (double(span.size()) < 0.05 * decoded->rate) return std::nullopt;
  return WavResult{audio_edit::encodeWavMono(span, decoded->rate), double(span.size()) / decoded->rate};
}

}  // namespace audio_tools_io
