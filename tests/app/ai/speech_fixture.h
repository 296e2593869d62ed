#pragma once
// Recordings made for the transcription tests: silence with bursts of a tone
// where the fixture says someone speaks, as mono 16-bit WAV.
#include <cmath>
#include <functional>

#include "audio/audio_edit.h"
#include "audio/sketch_recordings.h"
#include "base/stored_json.h"

namespace speech_fixture {

inline constexpr int kRate = 8000;

// seconds of audio at kRate, a 220 Hz tone wherever voiced(t) holds.
inline audio_edit::Samples bursts(double seconds, const std::function<bool(double)>& voiced) {
  audio_edit::Samples samples(size_t(seconds * kRate), 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    if (voiced(t)) samples[i] = int16_t(6000 * std::sin(2 * M_PI * 220 * t));
  }
  return samples;
}

// Someone speaks 2.5 s of every 3.5 s.
inline bool talking(double t) { return std::fmod(t, 3.5) < 2.5; }

inline SketchRecording recordingOf(qint64 durationMs, const QString& mime = QStringLiteral("audio/wav")) {
  SketchRecording recording;
  recording.id = QStringLiteral("rec-1");
  recording.title = QStringLiteral("Lecture");
  recording.dur = durationMs;
  recording.mime = mime;
  return recording;
}

// The AI's transcript JSON, times in seconds: {start, end, text} of speaker 1.
inline QString aiReply(std::initializer_list<std::tuple<double, double, QString>> segments,
                       const QString& voice = QStringLiteral("low voice")) {
  stored_json::Writer out;
  out.beginObject().key(u"speakers").beginArray().beginObject().key(u"speaker").integer(1);
  out.key(u"voice").string(voice).endObject().endArray().key(u"segments").beginArray();
  for (const auto& [start, end, text] : segments)
    out.beginObject()
        .key(u"speaker")
        .integer(1)
        .key(u"start")
        .number(start)
        .key(u"end")
        .number(end)
        .key(u"text")
        .string(text)
        .endObject();
  out.endArray().endObject();
  return out.text();
}

// The samples of the inline WAV a generateContent request carried.
inline std::optional<audio_edit::DecodedAudio> sentAudio(const QByteArray& body) {
  const std::optional<stored_json::Value> value = stored_json::parse(QString::fromUtf8(body));
  if (!value) return std::nullopt;
  const stored_json::Value* contents = value->member(u"contents");
  if (!contents || !contents->asArray() || contents->asArray()->empty()) return std::nullopt;
  const stored_json::Value* parts = contents->asArray()->front().member(u"parts");
  if (!parts || !parts->asArray() || parts->asArray()->empty()) return std::nullopt;
  const stored_json::Value* inlined = parts->asArray()->front().member(u"inline_data");
  if (!inlined) return std::nullopt;
  return audio_edit::parseWav(
      QByteArray::fromBase64(stored_json::stringOr(inlined->member(u"data")).toLatin1()));
}

// The prompt text a generateContent request carried.
inline QString sentPrompt(const QByteArray& body) {
  const std::optional<stored_json::Value> value = stored_json::parse(QString::fromUtf8(body));
  const stored_json::Value* contents = value ? value->member(u"contents") : nullptr;
  if (!contents || !contents->asArray() || contents->asArray()->empty()) return {};
  const stored_json::Value* parts = contents->asArray()->front().member(u"parts");
  if (!parts || !parts->asArray() || parts->asArray()->size() < 2) return {};
  return stored_json::stringOr((*parts->asArray())[1].member(u"text"));
}

}  // namespace speech_fixture
