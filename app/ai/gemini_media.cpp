// Speech, sound effects and images from the proxy's media models.
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>
#include <cstring>

#include "ai/gemini.h"

namespace {

// Wraps one text as a single content with a single part. The config goes in through raw, so it
// must already be finished JSON, as speechConfig and imageConfig return it; with no config the
// generationConfig key is left out altogether.
QString textBody(const QString& text, const std::optional<QString>& config) {
  stored_json::Writer body;
  body.beginObject().key(u"contents").beginArray().beginObject().key(u"parts").beginArray();
  body.beginObject().key(u"text").string(text).endObject();
  body.endArray().endObject().endArray();
  if (config) body.key(u"generationConfig").raw(*config);
  body.endObject();
  return body.text();
}

QString speechConfig() {
  stored_json::Writer out;
  out.beginObject().key(u"responseModalities").beginArray().string(u"AUDIO").endArray();
  out.key(u"speechConfig").beginObject().key(u"voiceConfig").beginObject();
  out.key(u"prebuiltVoiceConfig").beginObject().key(u"voiceName").string(u"Kore").endObject();
  out.endObject().endObject().endObject();
  return out.text();
}

QString imageConfig() {
  stored_json::Writer out;
  out.beginObject().key(u"responseModalities").beginArray().string(u"TEXT").string(u"IMAGE").endArray();
  out.endObject();
  return out.text();
}

// Replies are accepted in camel case or snake case. The second spelling is tried only when the
// first is absent.
const stored_json::Value* memberEither(const stored_json::Value& value, QStringView name, QStringView other) {
  const stored_json::Value* found = value.member(name);
  return found ? found : value.member(other);
}

// WAV header fields are little-endian whatever the host's byte order. The caller must have four or
// two writable bytes at the address.
void putLe32(char* at, quint32 value) { qToLittleEndian(value, at); }
void putLe16(char* at, quint16 value) { qToLittleEndian(value, at); }

}  // namespace

// Gives the MIME type and decoded bytes of a part, or none when it carries no usable inline data.
// A missing MIME type becomes an empty string and is not a failure here; _firstInline then passes
// over such a part because its prefix does not match.
std::optional<std::pair<QString, QByteArray>> Gemini::_inlineOf(const stored_json::Value& part) {
  if (!part.asObject()) return std::nullopt;
  const stored_json::Value* inline_ = memberEither(part, u"inlineData", u"inline_data");
  if (!inline_ || !inline_->asObject()) return std::nullopt;
  const stored_json::Value* data = inline_->member(u"data");
  if (!data || !data->asString()) return std::nullopt;
  const stored_json::Value* mime = memberEither(*inline_, u"mimeType", u"mime_type");
  const QString mimeType = mime && mime->asString() ? *mime->asString() : QString();
  // Aborting on errors makes damaged base64 reject the part, where the default decoding would skip
  // bad characters and return altered media.
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(data->asString()->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::pair{mimeType, decoded.decoded};
}

std::optional<std::pair<QString, QByteArray>> Gemini::_firstInline(const stored_json::Array& parts,
                                                                   QStringView mimePrefix) {
  for (const stored_json::Value& part : parts)
    if (std::optional<std::pair<QString, QByteArray>> media = _inlineOf(part);
        media && media->first.startsWith(mimePrefix))
      return media;
  return std::nullopt;
}

// A type such as "audio/L16;rate=24000" gives 24000. Without a rate, or with digits too large for
// an int, the default is used. "rate=0" does come back as 0, so callers must check before
// dividing.
int Gemini::_pcmRateOf(const QString& mimeType) {
  static const QRegularExpression rate(QStringLiteral(R"(rate=(\d+))"));
  const QRegularExpressionMatch match = rate.match(mimeType);
  if (!match.hasMatch()) return kDefaultPcmRate;
  bool ok = false;
  const int value = match.captured(1).toInt(&ok);
  return ok ? value : kDefaultPcmRate;
}

QByteArray Gemini::_pcmToWav(const QByteArray& pcm, int rate) {
  // Data beginning like a RIFF file or an ID3 tag is taken to have its own container and gets no
  // second header.
  if (pcm.size() > 4 && (pcm.startsWith("RI") || pcm.startsWith("ID"))) return pcm;
  QByteArray wav(44, '\0');
  // This pointer is valid only until the append below, which may reallocate the array, so the
  // header has to be complete by then.
  char* h = wav.data();
  const auto count = quint32(pcm.size());
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 48000 bytes of samples give
  // 48036.
  putLe32(h + 4, count + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);
  putLe16(h + 20, 1);
  putLe16(h + 22, 1);
  putLe32(h + 24, quint32(rate));
  // One channel of 16-bit samples takes 2 bytes per sample, so a rate of 24000 gives 48000 bytes
  // per second.
  putLe32(h + 28, quint32(rate) * 2);
  putLe16(h + 32, 2);
  putLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, count);
  wav.append(pcm);
  return wav;
}

// The parameters are taken by value because a coroutine keeps its own copies across suspension,
// while a reference could outlive the caller's string.
QCoro::Task<std::pair<QByteArray, int>> Gemini::_speechPcm(QString prompt, AiActionRef action) {
  auto asked = _rawParts(GeminiKind::tts, textBody(prompt, speechConfig()), kMediaTimeoutMs, action);
  const stored_json::Array parts = co_await asked;
  const std::optional<std::pair<QString, QByteArray>> audio = _firstInline(parts, u"audio/");
  if (!audio) throw GeminiException(QStringLiteral("AI returned no audio"), GeminiErrorKind::other);
  co_return std::pair{audio->second, _pcmRateOf(audio->first)};
}

QCoro::Task<QByteArray> Gemini::speak(QString text, std::optional<QString> language, AiActionRef action) {
  const QString prompt = gemini_models::speechPrompt(text, language);
  auto first = _speechPcm(prompt, action);
  std::pair<QByteArray, int> speech = co_await first;
  // The prompt differs from the text only when speechPrompt added an accent directive. Without
  // one, a second request would just repeat the first. The rate check guards the division.
  if (prompt != text && speech.second > 0) {
    // Two bytes per sample: 96000 bytes at 24000 samples per second last 2 seconds.
    const double seconds = double(speech.first.size()) / (double(speech.second) * 2);
    if (gemini_models::speechOverran(text, seconds)) {
      auto bare = _speechPcm(text, action);
      // The answer to the bare text replaces the first one without another length test, so there
      // are at most two requests.
      speech = co_await bare;
    }
  }
  co_return _pcmToWav(speech.first, speech.second);
}

// Sends the description with no generationConfig and returns the first audio part with its own
// MIME type. Unlike speak, it adds no WAV header.
QCoro::Task<Gemini::Media> Gemini::soundEffect(QString description, AiActionRef action) {
  auto asked = _rawParts(GeminiKind::sfx, textBody(description, std::nullopt), kMediaTimeoutMs, action);
  const stored_json::Array parts = co_await asked;
  const std::optional<std::pair<QString, QByteArray>> audio = _firstInline(parts, u"audio/");
  if (!audio) throw GeminiException(QStringLiteral("AI returned no sound"), GeminiErrorKind::other);
  co_return Media{audio->second, audio->first};
}

QCoro::Task<Gemini::Media> Gemini::generateImage(QString prompt, AiActionRef action) {
  auto asked = _rawParts(GeminiKind::image, textBody(prompt, imageConfig()), kMediaTimeoutMs, action);
  const stored_json::Array parts = co_await asked;
  // The request allows text as well as an image, so text parts may come first; the search passes
  // over them.
  const std::optional<std::pair<QString, QByteArray>> image = _firstInline(parts, u"image/");
  if (!image) throw GeminiException(QStringLiteral("AI returned no image"), GeminiErrorKind::other);
  co_return Media{image->second, image->first};
}
