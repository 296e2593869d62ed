/*
 * Answers speech, sound and picture requests with generated media. Each route reads its text with
 * promptOf and, on success, wraps the bytes with inlineReply as base64 inside JSON. Sounds and
 * pictures are computed in process from a hash of the text. Speech runs an external program, first
 * to list voices when an accent is named and then to speak, and blocks the calling thread
 * meanwhile. Calls share nothing but the compiled patterns.
 */
#include "media_generator.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <numbers>

#include "audio/audio_edit.h"
#include "base/stored_json.h"
#include "fake_ai_proxy.h"

namespace media_generator {

namespace {

// Applies to each run of the program separately, so a request that names an accent can wait for
// two such periods.
constexpr int kSpeechWaitMs = 60'000;
constexpr int kSoundRate = 22050;
constexpr double kSoundSeconds = 1.5;
constexpr int kPictureSize = 512;

// Joins the text parts of the first contents entry with nothing between them and skips parts
// without a text string. A body that does not parse, or has no contents, gives an empty string,
// not an error, so callers carry on with empty text.
QString promptOf(const FakeRequest& request) {
  const auto body = stored_json::parse(QString::fromUtf8(request.body));
  const stored_json::Value* contents = body ? body->member(u"contents") : nullptr;
  if (!contents || !contents->asArray() || contents->asArray()->empty()) return {};
  const stored_json::Value* parts = contents->asArray()->front().member(u"parts");
  QString text;
  if (parts && parts->asArray())
    for (const stored_json::Value& part : *parts->asArray())
      if (const stored_json::Value* piece = part.member(u"text"); piece && piece->asString())
        text += *piece->asString();
  return text;
}

FakeResponse inlineReply(const QString& mime, const QByteArray& bytes) {
  stored_json::Writer out;
  out.beginObject().key(u"candidates").beginArray().beginObject().key(u"content").beginObject();
  out.key(u"parts").beginArray().beginObject().key(u"inlineData").beginObject();
  out.key(u"mimeType").string(mime).key(u"data").string(QString::fromLatin1(bytes.toBase64()));
  // Closes inlineData, its part and the parts array; the next line closes content before
  // finishReason, which belongs to the candidate.
  out.endObject().endObject().endArray();
  out.endObject().key(u"finishReason").string(u"STOP").endObject().endArray().endObject();
  return FakeResponse::json(200, out.text());
}

// A stable number from the text.
quint64 seedOf(const QString& text) {
  // Lower-casing first makes "A bell" and "a bell" share a seed. A cryptographic digest is the
  // same in each run, which qHash does not promise.
  const QByteArray digest = QCryptographicHash::hash(text.toLower().toUtf8(), QCryptographicHash::Sha256);
  // The first 8 of the 32 digest bytes, read in a fixed byte order so the seed does not depend on
  // the machine.
  return qFromLittleEndian<quint64>(digest.constData());
}

// espeak-ng's voice for a language named in English ("Spanish (Spain)", "French"); empty for its default.
QString voiceFor(const QString& language) {
  if (language.isEmpty()) return {};
  QProcess list;
  list.start(kSpeechProgram, {QStringLiteral("--voices")});
  // A list that cannot be had means the default voice, not a failed request.
  if (!list.waitForFinished(kSpeechWaitMs)) return {};
  // The list writes names with underscores, so "Spanish (Spain)" is looked up as
  // "spanish_(spain)".
  const QString wanted = QString(language).replace(u' ', u'_').toLower();
  const QString firstWord = language.section(u' ', 0, 0).toLower();
  QString byWord;
  // The first row holds the column headings.
  for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').mid(1)) {
    const QStringList columns = line.simplified().split(u' ');
    if (columns.size() < 4) continue;
    const QString name = columns[3].toLower();
    if (name == wanted) return columns[1];
    // Remembers the first voice that shares only the first word, while the loop goes on looking
    // for the full name, which wins wherever it stands in the list.
    if (byWord.isEmpty() && name.section(u'_', 0, 0) == firstWord) byWord = columns[1];
  }
  return byWord;
}

}  // namespace

std::pair<QString, QString> splitSpeechPrompt(const QString& prompt) {
  // The lazy group stops at the first " accent: ", so the same words later in the spoken text stay
  // there.
  static const QRegularExpression directive(QStringLiteral(R"(^Say in a native (.+?) accent: )"));
  const QRegularExpressionMatch match = directive.match(prompt);
  if (!match.hasMatch()) return {prompt, QString()};
  // The match starts at 0, so its length is where the text begins: for "Say in a native Spanish
  // (Spain) accent: la vaca" it is 16 + 15 + 9 = 40.
  return {prompt.mid(match.capturedLength()), match.captured(1)};
}

FakeResponse speech(const FakeRequest& request) {
  if (QStandardPaths::findExecutable(kSpeechProgram).isEmpty())
    return FakeAiProxy::error(503, QStringLiteral("not_configured"),
                              QStringLiteral("espeak-ng is not installed"));
  const auto [text, language] = splitSpeechPrompt(promptOf(request));
  // Removes itself and both files on every return path below.
  QTemporaryDir scratch;
  const QString textFile = scratch.filePath(QStringLiteral("text.txt"));
  const QString wavFile = scratch.filePath(QStringLiteral("speech.wav"));
  // The text goes in a file: as an argument, text that starts with "-" would be read as an option.
  QFile out(textFile);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
    return FakeAiProxy::error(500, QStringLiteral("io"), QStringLiteral("The text could not be written"));
  // Flushes the buffered text; the program opens the file by name and could otherwise find it
  // empty.
  out.close();
  QStringList arguments{QStringLiteral("-w"), wavFile, QStringLiteral("-f"), textFile};
  if (const QString voice = voiceFor(language); !voice.isEmpty())
    arguments = QStringList{QStringLiteral("-v"), voice} + arguments;
  QProcess engine;
  engine.start(kSpeechProgram, arguments);
  if (!engine.waitForFinished(kSpeechWaitMs) || engine.exitCode() != 0)
    return FakeAiProxy::error(503, QStringLiteral("unreachable"), QStringLiteral("espeak-ng did not finish"));
  QFile wav(wavFile);
  if (!wav.open(QIODevice::ReadOnly))
    return FakeAiProxy::error(500, QStringLiteral("io"), QStringLiteral("espeak-ng wrote no audio"));
  const std::optional<audio_edit::DecodedAudio> audio = audio_edit::parseWav(wav.readAll());
  if (!audio || audio->samples.empty())
    return FakeAiProxy::error(500, QStringLiteral("io"), QStringLiteral("espeak-ng wrote no audio"));
  // Only the samples are sent, two bytes each and low byte first. The WAV header is dropped, so
  // the rate has to travel in the MIME type.
  QByteArray pcm(qsizetype(audio->samples.size() * 2), '\0');
  for (size_t i = 0; i < audio->samples.size(); ++i)
    qToLittleEndian<qint16>(audio->samples[i], pcm.data() + i * 2);
  return inlineReply(QStringLiteral("audio/L16;codec=pcm;rate=") + QString::number(audio->rate), pcm);
}

QByteArray soundFor(const QString& description) {
  // Matches whole words: "rain" makes noise, "train" does not.
  static const QRegularExpression noisy(
      QStringLiteral(
          R"(\b(rain|wind|sea|waves?|storm|noise|static|water|crowd|applause|hiss\w*|fire|steam)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  // The low bit is set because xorshift never leaves zero.
  quint64 state = seedOf(description) | 1;
  const bool noise = noisy.match(description).hasMatch();
  // The state is odd and 620 is even, so the remainder is 1 to 619 and the pitch 181 to 799 Hz. It
  // is taken before the loop changes the state.
  const double pitch = 180 + double(state % 620);
  const int count = int(kSoundRate * kSoundSeconds);
  audio_edit::Samples samples(static_cast<size_t>(count));
  double low = 0;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / kSoundRate;
    // Rises from zero to full in 25 ms, which avoids a click, then decays to about 7% at 1.5 s.
    const double envelope = std::min(1.0, t * 40) * std::exp(-1.8 * t);
    double value;
    if (noise) {
      // xorshift noise through a one-pole low-pass.
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const double white = double(state % 20001) / 10000.0 - 1.0;
      // Moves a fifth of the way to each new value, which dulls the high frequencies and lowers
      // the level; the gain of 1.8 raises it again.
      low += 0.2 * (white - low);
      value = low * 1.8;
    } else {
      // The pitch and its octave; the weights add up to 1, so the sum stays within -1 to 1.
      value =
          0.7 * std::sin(2 * std::numbers::pi * pitch * t) + 0.3 * std::sin(4 * std::numbers::pi * pitch * t);
    }
    // Amplified noise can pass 1, hence the clamp. The peak of 12000 stays well inside 16 bits.
    samples[size_t(i)] = qint16(std::lround(std::clamp(value * envelope, -1.0, 1.0) * 12000));
  }
  return audio_edit::encodeWavMono(samples, kSoundRate);
}

// Drawing text needs a QGuiApplication in the process.
QByteArray pictureFor(const QString& prompt) {
  const quint64 seed = seedOf(prompt);
  QImage image(kPictureSize, kPictureSize, QImage::Format_RGB32);
  // Only the hue follows the prompt. Fixed low saturation and high brightness keep the ground pale
  // enough for the dark words.
  image.fill(QColor::fromHsv(int(seed % 360), 90, 235));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Other bits of the seed choose the frame's hue, so it varies separately from the ground's.
  painter.setPen(QPen(QColor::fromHsv(int((seed >> 16) % 360), 160, 120), 10));
  painter.drawRoundedRect(QRectF(24, 24, kPictureSize - 48, kPictureSize - 48), 36, 36);
  QFont font = painter.font();
  font.setPixelSize(40);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(30, 30, 40));
  painter.drawText(QRectF(56, 56, kPictureSize - 112, kPictureSize - 112), Qt::AlignCenter | Qt::TextWordWrap,
                   prompt);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

FakeResponse sound(const FakeRequest& request) {
  return inlineReply(QStringLiteral("audio/wav"), soundFor(promptOf(request)));
}

FakeResponse image(const FakeRequest& request) {
  return inlineReply(QStringLiteral("image/png"), pictureFor(promptOf(request)));
}

}  // namespace media_generator
