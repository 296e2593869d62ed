/*
 * Turns posted audio into a JSON list of timed words by running PocketSphinx on it. transcribe
 * decodes the body, atEngineRate brings the samples to the engine's rate, and a temporary WAV file
 * hands them over. The program's standard output then goes through wordsReply. Every step that
 * fails returns early through failure, and the caller is blocked while the engine runs.
 */
#include "speech_engine.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <cmath>
#include <optional>
#include <vector>

#include "audio/audio_edit.h"
#include "audio/audio_tools_io.h"
#include "base/stored_json.h"

namespace speech_engine {

namespace {

constexpr int kEngineRate = 16000;
// PocketSphinx takes about a fifth of the audio's length; a recording of an hour still ends.
constexpr int kEngineWaitMs = 30 * 60'000;

// Code and message sit side by side at the top level. Callers use 409 for a missing or failed
// engine, 400 for undecodable audio and 500 for a file that cannot be written.
FakeResponse failure(int status, const QString& code, const QString& message) {
  stored_json::Writer out;
  out.beginObject().key(u"error").string(code).key(u"message").string(message).endObject();
  return FakeResponse::json(status, out.text());
}

// The samples at 16 kHz: averaged down, or linearly up from a lower rate.
audio_edit::Samples atEngineRate(const audio_edit::DecodedAudio& audio) {
  if (audio.rate >= kEngineRate) return audio_edit::resampleMono(audio.samples, audio.rate, kEngineRate);
  // Keeps the duration: 16000 samples at 8 kHz become 32000. Empty input gives an empty result, so
  // the loop never reaches size() - 1 with a size of zero.
  audio_edit::Samples out(size_t(double(audio.samples.size()) * kEngineRate / audio.rate));
  for (size_t i = 0; i < out.size(); ++i) {
    // The place in the source, with a fraction: from 8 kHz, output 3 falls at 1.5 and mixes
    // samples 1 and 2 equally.
    const double at = double(i) * audio.rate / kEngineRate;
    const size_t left = std::min(size_t(at), audio.samples.size() - 1);
    // Past the last sample there is no neighbour, so the last one is held.
    const size_t right = std::min(left + 1, audio.samples.size() - 1);
    const double share = at - double(left);
    out[i] = int16_t(std::lround(audio.samples[left] * (1 - share) + audio.samples[right] * share));
  }
  return out;
}

}  // namespace

QByteArray wordsReply(const QString& output) {
  // Word, start, end and score. The plain transcript line fails here, as its second field is not a
  // number.
  static const QRegularExpression line(QStringLiteral(R"(^(\S+) (\d+(?:\.\d+)?) (\d+(?:\.\d+)?) \S+$)"));
  static const QRegularExpression variant(QStringLiteral(R"(\(\d+\)$)"));
  stored_json::Writer out;
  out.beginObject().key(u"words").beginArray();
  for (const QString& text : output.split(u'\n')) {
    const QRegularExpressionMatch match = line.match(text.trimmed());
    if (!match.hasMatch()) continue;
    QString word = match.captured(1);
    // Markers of silence, noise and sentence bounds are not words.
    if (word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(u'+')) continue;
    // Alternative pronunciations carry a number, so "on(2)" becomes "on".
    word.remove(variant);
    // Seconds become whole milliseconds, rounded because a product such as 0.29 * 1000 may land
    // just under the integer. The speaker is always 0, and the leading space keeps joined words
    // apart.
    out.beginArray()
        .integer(std::llround(match.captured(2).toDouble() * 1000))
        .integer(std::llround(match.captured(3).toDouble() * 1000))
        .integer(0)
        .string(u' ' + word)
        .endArray();
  }
  out.endArray().key(u"engine").string(u"pocketsphinx").endObject();
  return out.text().toUtf8();
}

FakeResponse transcribe(const FakeRequest& request) {
  // Checked before the audio, so without the program even undecodable bytes get 409.
  if (QStandardPaths::findExecutable(kProgram).isEmpty())
    return failure(409, QStringLiteral("engine_unavailable"),
                   QStringLiteral("PocketSphinx is not installed"));
  const std::optional<audio_edit::DecodedAudio> audio = audio_tools_io::decodeAnyAudioMono(request.body, 0);
  if (!audio)
    return failure(400, QStringLiteral("bad_audio"), QStringLiteral("The audio could not be decoded"));
  QTemporaryDir scratch;
  const QString wav = scratch.filePath(QStringLiteral("audio.wav"));
  QFile file(wav);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(audio_edit::encodeWavMono(atEngineRate(*audio), kEngineRate)) < 0)
    return failure(500, QStringLiteral("io"), QStringLiteral("The audio could not be written"));
  // Flushes the samples before the engine opens the file by name.
  file.close();
  QProcess engine;
  // The -time option makes the engine print the timed lines; without them wordsReply would find no
  // words. The log is discarded.
  engine.start(kProgram, {QStringLiteral("-infile"), wav, QStringLiteral("-time"), QStringLiteral("yes"),
                          QStringLiteral("-logfn"), QStringLiteral("/dev/null")});
  if (!engine.waitForFinished(kEngineWaitMs) || engine.exitCode() != 0)
    return failure(409, QStringLiteral("engine_unavailable"), QStringLiteral("PocketSphinx did not finish"));
  FakeResponse reply;
  reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=UTF-8"));
  reply.body = wordsReply(QString::fromUtf8(engine.readAllStandardOutput()));
  return reply;
}

}  // namespace speech_engine
