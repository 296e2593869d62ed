/*
 * Turns a recording's audio into a transcript in one of two ways: the speech engine returns timed
 * words, while the AI returns text that is parsed, mended and, where the audio could be decoded,
 * checked against the sound. Audio too big or too long for one request is decoded, cut at quiet
 * points and sent in overlapping parts. The overlap serves to match speaker numbers from one part
 * to the next, after part times are shifted to the whole recording. cancelCheck throws, so it is
 * called between slow steps and before a no-speech marker is stored.
 */
#include "ai/transcription_routes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ai/transcript_store.h"
#include "audio/audio_edit.h"
#include "audio/audio_tools_io.h"
#include "audio/sketch_recordings.h"

namespace transcription_routes {

namespace {

// Longer recordings, and those with no known duration, go to the AI in parts.
constexpr qint64 kLongestWholeAiMs = 480'000;
constexpr int kAiCheckRate = 8000;
// Less voice than this makes a whole recording silent; a single part with less is skipped.
constexpr qint64 kLeastVoiceMs = 400;
constexpr qint64 kLeastSegmentVoiceMs = 150;
// Added on both sides of a segment before its voice is measured, so that slightly wrong times do
// not cost the segment.
constexpr qint64 kVoiceMarginMs = 1500;
constexpr double kAiPartSeconds = 360;
constexpr double kAiOverlapSeconds = 20;
constexpr double kEngineOverlapSeconds = 30;
constexpr qint64 kInPartsWholeTimeoutMs = 600'000;
constexpr qint64 kEngineLinkMs = 300;
constexpr qint64 kEngineCutMarginMs = 3000;
constexpr qint64 kEngineHalfOverlapMs = 15'000;
constexpr qint64 kOnsetGapMs = 160;
constexpr qint64 kPauseGapMs = 400;

struct EngineWord {
  qint64 start = 0;
  qint64 end = 0;
  int speaker = -1;
  QString text;
};

std::vector<qint64> onsetsOf(const audio_edit::Samples& samples, int rate, qint64 gapMs) {
  const std::vector<int64_t> onsets = audio_edit::speechOnsetsMs(samples, rate, gapMs);
  return std::vector<qint64>(onsets.begin(), onsets.end());
}

qint64 msOf(qint64 samples, int rate) { return std::llround(double(samples) * 1000.0 / rate); }

// An unknown duration is taken as an hour when the rate is picked.
int editRateOf(const SketchRecording& recording) {
  return audio_edit::editRateFor(recording.dur > 0 ? double(recording.dur) / 1000.0 : 3600.0);
}

audio_edit::Samples partOf(const audio_edit::Samples& samples, int64_t from, int64_t to) {
  return audio_edit::Samples(samples.begin() + from, samples.begin() + to);
}

// A number (rounded) or integer text; -1 when unreadable.
qint64 integerOf(const stored_json::Value& value) {
  // The number 12.5 gives 13, but the text "12.5" is not an integer and gives -1.
  if (const double* number = value.asNumber()) return std::isfinite(*number) ? std::llround(*number) : -1;
  if (const QString* text = value.asString()) {
    bool ok = false;
    const qint64 number = text->trimmed().toLongLong(&ok);
    if (ok) return number;
  }
  return -1;
}

// The result refers into reply, or to a shared empty array when there is no word list, so reply
// has to outlive it.
const stored_json::Array& wordsIn(const stored_json::Value& reply) {
  static const stored_json::Array none;
  const stored_json::Value* words = reply.member(u"words");
  return words && words->asArray() ? *words->asArray() : none;
}

std::optional<QString> engineIn(const stored_json::Value& reply) {
  const stored_json::Value* engine = reply.member(u"engine");
  if (engine && engine->asString() && !engine->asString()->isEmpty()) return *engine->asString();
  return std::nullopt;
}

// Reply times count from the start of the part sent; offsetMs moves them to the whole recording.
// Entries that are not arrays or hold fewer than four fields are skipped.
std::vector<EngineWord> readWords(const stored_json::Value& reply, qint64 offsetMs) {
  std::vector<EngineWord> out;
  for (const stored_json::Value& entry : wordsIn(reply)) {
    const stored_json::Array* fields = entry.asArray();
    if (!fields || fields->size() < 4) continue;
    out.push_back({integerOf((*fields)[0]) + offsetMs, integerOf((*fields)[1]) + offsetMs,
                   int(integerOf((*fields)[2])), stored_json::textForm(&(*fields)[3])});
  }
  return out;
}

// The reverse of readWords: gives joined words the form Transcript::fromWords takes.
stored_json::Array entriesOf(const std::vector<EngineWord>& words) {
  stored_json::Array out;
  for (const EngineWord& word : words)
    out.push_back(stored_json::Value(
        stored_json::Array{stored_json::Value(double(word.start)), stored_json::Value(double(word.end)),
                           stored_json::Value(double(word.speaker)), stored_json::Value(word.text)}));
  return out;
}

// Joins the words of a later part [r, …) whose own material starts at c.
void joinWords(std::vector<EngineWord>& accumulated, const std::vector<EngineWord>& next, qint64 r,
               qint64 c) {
  std::map<std::pair<int, int>, qint64> totals;
  int highest = 0;
  for (const EngineWord& old : accumulated) highest = std::max(highest, old.speaker);
  for (const EngineWord& word : next) {
    // Only words touching [r, c) were heard in both parts, so only they can link speakers. Words
    // at 1000–1400 and 1100–1600 add 300 ms to their pair of speakers.
    if (word.end <= r || word.start >= c) continue;
    for (const EngineWord& old : accumulated) {
      const qint64 shared = std::min(word.end, old.end) - std::max(word.start, old.start);
      if (shared > 0) totals[{word.speaker, old.speaker}] += shared;
    }
  }
  std::map<int, int> links = transcript::linkByShared(totals, kEngineLinkMs);
  // The cut goes to the middle of the widest pause in the overlap, leaving out pauses that end
  // before r + 3 s or start after c − 3 s. With r = 570000 and c = 600000 the cut is 585000 by
  // default; a pause from 580000 to 581000 moves it to 580500. Words starting before the cut stay
  // from the old parts, the rest come from the new one.
  qint64 cut = c - kEngineHalfOverlapMs;
  std::optional<qint64> widest;
  for (size_t i = 0; i + 1 < accumulated.size(); ++i) {
    const qint64 b = accumulated[i].end;
    const qint64 a = accumulated[i + 1].start;
    if (a < r + kEngineCutMarginMs || b > c - kEngineCutMarginMs || a - b < 0) continue;
    if (!widest || a - b > *widest) {
      widest = a - b;
      cut = qint64(std::floor(double(a + b) / 2));
    }
  }
  std::erase_if(accumulated, [cut](const EngineWord& word) { return word.start >= cut; });
  int nextFree = highest + 1;
  for (const EngineWord& word : next) {
    if (word.start < cut) continue;
    EngineWord moved = word;
    if (word.speaker >= 0) {
      // A speaker without a link gets the next number above the earlier ones, and the link is kept
      // so that their later words get it too. highest was taken before the erase, so a number
      // whose words were just cut is not reused.
      if (!links.count(word.speaker)) links[word.speaker] = nextFree++;
      moved.speaker = links[word.speaker];
    } else {
      moved.speaker = -1;
    }
    accumulated.push_back(std::move(moved));
  }
}

QCoro::Task<std::optional<stored_json::Value>> askEngine(QByteArray audio, QString mime, qint64 durationMs,
                                                         int speakers, AiActionRef action) {
  // Locals, not the parameters, go into the lambda (GCC 12).
  const QByteArray bytes = audio;
  const QString type = mime;
  const qint64 length = durationMs;
  const int voices = speakers;
  const AiActionRef context = action;
  // Each call makes a new task, which is what lets _withRetry send the request again.
  std::function<QCoro::Task<std::optional<stored_json::Value>>()> call = [bytes, type, length, voices,
                                                                          context] {
    return Gemini::transcribeWords(bytes, type, length, voices, context);
  };
  auto asked = _withRetry(call);
  std::optional<stored_json::Value> reply = co_await asked;
  co_return reply;
}

QCoro::Task<QString> askAi(QByteArray audio, QString mime, std::optional<QString> hint, qint64 timeoutMs,
                           AiActionRef action) {
  const QByteArray bytes = audio;
  const QString type = mime;
  const std::optional<QString> instructions = hint;
  const qint64 limit = timeoutMs;
  const AiActionRef context = action;
  std::function<QCoro::Task<QString>()> call = [bytes, type, instructions, limit, context] {
    return Gemini::transcribe(bytes, type, instructions, limit, context);
  };
  auto asked = _withRetry(call);
  QString text = co_await asked;
  co_return text;
}

std::optional<Transcript> parsedAndMended(const QString& text, bool renumber = true) {
  const std::optional<Transcript> transcript = Transcript::parse(text, renumber);
  if (!transcript) return std::nullopt;
  return transcript->mended();
}

}  // namespace

// None means that a reply was missing or the audio could not be decoded, and lets the caller turn
// to the AI; an EngineResult without a transcript means the engine answered but its words made
// none. Audio up to kWholeEngineBytes goes in one request, undecoded.
QCoro::Task<std::optional<EngineResult>> _engineTranscribe(SketchRecording recording, QByteArray audio,
                                                           CancelCheck cancelCheck, int speakers,
                                                           AiActionRef action) {
  if (audio.size() <= kWholeEngineBytes) {
    auto asked = askEngine(audio, recording.mime, recording.dur, speakers, action);
    const std::optional<stored_json::Value> reply = co_await asked;
    if (!reply) co_return std::nullopt;
    co_return EngineResult{
        Transcript::fromWords(wordsIn(*reply), engineIn(*reply).value_or(QStringLiteral("speech")))};
  }
  const int rate = editRateOf(recording);
  const std::optional<audio_edit::DecodedAudio> decoded = audio_tools_io::decodeAudioMono(audio, rate);
  cancelCheck();
  if (!decoded || decoded->samples.empty()) co_return std::nullopt;
  const audio_edit::Samples& samples = decoded->samples;
  const int partRate = decoded->rate;
  // A sample counts as two bytes, so the byte limit divided by 2 × rate is seconds of sound; the
  // overlap comes off because later parts carry it as well. At 16000 Hz a limit of 3200000 bytes
  // would give 100 − 30 = 70 seconds.
  const double target = std::min(double(kEnginePartBytes) / (2.0 * partRate) - kEngineOverlapSeconds, 3600.0);
  const std::vector<int64_t> points = audio_edit::quietSplitPoints(samples, partRate, target);
  const int64_t overlap = std::llround(partRate * kEngineOverlapSeconds);
  std::vector<EngineWord> words;
  std::optional<QString> engine;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    cancelCheck();
    const int64_t from = i == 0 ? points[0] : std::max<int64_t>(points[i] - overlap, 0);
    const audio_edit::Samples part = partOf(samples, from, points[i + 1]);
    auto asked = askEngine(audio_edit::encodeWavMono(part, partRate), QStringLiteral("audio/wav"),
                           msOf(int64_t(part.size()), partRate), speakers, action);
    const std::optional<stored_json::Value> reply = co_await asked;
    // One missing reply gives up the whole engine run, so a transcript with a gap is not returned.
    if (!reply) co_return std::nullopt;
    if (!engine) engine = engineIn(*reply);
    // r is where the sound sent begins and c where the part's own material begins; they are equal
    // for the first part.
    const qint64 r = msOf(from, partRate);
    const qint64 c = msOf(points[i], partRate);
    const std::vector<EngineWord> partWords = readWords(*reply, r);
    if (i == 0)
      words = partWords;
    else
      joinWords(words, partWords, r, c);
  }
  co_return EngineResult{Transcript::fromWords(entriesOf(words), engine.value_or(QStringLiteral("speech")))};
}

QCoro::Task<AiResult> _geminiTranscribe(SketchRecording recording, QByteArray audio, int speakers,
                                        CancelCheck cancelCheck, AiActionRef action) {
  const std::optional<QString> hint = _speakerHint(speakers);
  if (recording.dur < 1 || recording.dur > kLongestWholeAiMs) {
    auto inParts = _transcribeInParts(recording, audio, cancelCheck, hint, action);
    std::optional<Transcript> transcript = co_await inParts;
    co_return AiResult{false, std::move(transcript)};
  }
  // Decoded only to find voice and speech onsets; the request carries the original audio. When
  // decoding fails there is no mask, and the silence test, the aligning and the dropping are left
  // out.
  const std::optional<audio_edit::DecodedAudio> decoded =
      audio_tools_io::decodeAudioMono(audio, kAiCheckRate);
  cancelCheck();
  std::optional<std::vector<uint8_t>> mask;
  if (decoded && !decoded->samples.empty()) mask = audio_edit::voicedFrames(decoded->samples, decoded->rate);
  if (mask && audio_edit::voicedMs(*mask) < kLeastVoiceMs) {
    cancelCheck();
    auto storing = transcript_store::storeNoSpeech(recording);
    co_await storing;
    co_return AiResult{true, std::nullopt};
  }
  auto asked = askAi(audio, recording.mime, hint, Gemini::kTranscribeTimeoutMs, action);
  const QString text = co_await asked;
  std::optional<Transcript> transcript = parsedAndMended(text);
  if (transcript && mask) {
    // Aligning comes first, because _dropUnvoiced measures voice at the segments' times.
    if (transcript->timed && !transcript->aligned) transcript = _alignDecoded(*transcript, *decoded);
    transcript = _dropUnvoiced(*transcript, *mask);
  }
  co_return AiResult{false, std::move(transcript)};
}

QCoro::Task<std::optional<Transcript>> _transcribeInParts(SketchRecording recording, QByteArray audio,
                                                          CancelCheck cancelCheck,
                                                          std::optional<QString> hint, AiActionRef action) {
  const std::optional<audio_edit::DecodedAudio> decoded =
      audio_tools_io::decodeAudioMono(audio, editRateOf(recording));
  cancelCheck();
  // Audio that cannot be decoded cannot be cut, so it goes whole, with a timeout of its own and no
  // test for voice.
  if (!decoded || decoded->samples.empty()) {
    auto asked = askAi(audio, recording.mime, hint, kInPartsWholeTimeoutMs, action);
    const QString text = co_await asked;
    co_return parsedAndMended(text);
  }
  const audio_edit::Samples& samples = decoded->samples;
  const int rate = decoded->rate;
  const std::vector<uint8_t> mask = audio_edit::voicedFrames(samples, rate);
  if (audio_edit::voicedMs(mask) < kLeastVoiceMs) {
    cancelCheck();
    auto storing = transcript_store::storeNoSpeech(recording);
    co_await storing;
    co_return std::nullopt;
  }
  const std::vector<int64_t> points = audio_edit::quietSplitPoints(samples, rate, kAiPartSeconds);
  const int64_t overlap = std::llround(rate * kAiOverlapSeconds);
  const int parts = int(points.size()) - 1;
  TranscriptSegments accumulated;
  SpeakerTexts voices;
  for (int i = 0; i < parts; ++i) {
    cancelCheck();
    const int64_t from = i == 0 ? points[0] : std::max<int64_t>(points[size_t(i)] - overlap, 0);
    const qint64 r = msOf(from, rate);
    const qint64 c = msOf(points[size_t(i)], rate);
    // Measures only the part's own stretch from c on; voice in the repeated overlap would make a
    // silent part seem worth sending.
    if (audio_edit::voicedMs(mask, c, msOf(points[size_t(i) + 1], rate)) < kLeastVoiceMs) continue;
    QStringList extra;
    if (hint) extra.append(*hint);
    if (!accumulated.empty()) extra.append(_partContext(i, parts, accumulated, voices, r, c));
    const std::optional<QString> instructions =
        extra.isEmpty() ? std::nullopt : std::optional<QString>(extra.join(QStringLiteral("\n\n")));
    const audio_edit::Samples part = partOf(samples, from, points[size_t(i) + 1]);
    auto asked = askAi(audio_edit::encodeWavMono(part, rate), QStringLiteral("audio/wav"), instructions,
                       Gemini::kTranscribeTimeoutMs, action);
    const QString text = co_await asked;
    // Speaker numbers stay as replied, because the prompt asks the model to go on with the earlier
    // parts' numbers and stitch works from them.
    std::optional<Transcript> reply = Transcript::parse(text, false);
    // An unreadable reply costs only this part's text; the other parts still count.
    if (!reply) continue;
    reply->mendSpeakerFlips();
    const Transcript aligned =
        reply->alignTo(msOf(int64_t(part.size()), rate), onsetsOf(part, rate, kOnsetGapMs));
    TranscriptSegments shifted;
    for (const TranscriptSegment& segment : aligned.segments) {
      // Word timings are not carried over: they count from the start of the part and would be
      // wrong beside the shifted times.
      TranscriptSegment moved;
      moved.speaker = segment.speaker;
      moved.start = segment.start + r;
      moved.end = segment.end + r;
      moved.text = segment.text;
      shifted.push_back(std::move(moved));
    }
    std::map<int, int> map;
    // The first part with a readable reply sets the numbering, so its speakers map to themselves;
    // for later parts stitch returns which joined number each speaker got.
    if (accumulated.empty()) {
      for (const TranscriptSegment& segment : shifted) map[segment.speaker] = segment.speaker;
      accumulated = shifted;
    } else {
      map = Transcript::stitch(accumulated, shifted, c, c - r);
    }
    // The first description of a voice is kept; later parts only fill in speakers that have none.
    for (const auto& [speaker, description] : aligned.voices)
      if (const auto found = map.find(speaker); found != map.end() && !voices.count(found->second))
        voices[found->second] = description;
  }
  const std::optional<Transcript> combined = Transcript::combine(accumulated, voices);
  if (!combined) co_return std::nullopt;
  co_return _dropUnvoiced(combined->mended(), mask);
}

std::optional<QString> _speakerHint(int speakers) {
  // 0 stands for a count not given, so no hint is sent; from 2 up, the single arg fills both %1
  // places.
  if (speakers < 1) return std::nullopt;
  if (speakers == 1)
    return QStringLiteral("Only ONE person speaks in this recording: label every line Speaker 1.");
  return QStringLiteral("Exactly %1 people speak in this recording: use only the speaker numbers 1 to %1.")
      .arg(speakers);
}

// Prompt text that lets the model carry on the speaker numbering. part counts from 0 and is shown
// from 1. Times are given from the start of this part and never below zero: with partStartMs
// 340000, a segment at 338000–343500 reads 0.0–3.5 s.
QString _partContext(int part, int parts, const TranscriptSegments& accumulated, const SpeakerTexts& voices,
                     qint64 partStartMs, qint64 splitMs) {
  const auto seconds = [](qint64 ms) {
    return QString::number(double(std::max<qint64>(ms, 0)) / 1000.0, 'f', 1);
  };
  std::set<int> speakers;
  for (const TranscriptSegment& segment : accumulated) speakers.insert(segment.speaker);
  const int highest = speakers.empty() ? 0 : *speakers.rbegin();
  QStringList lines{
      QStringLiteral(
          "This is part %1 of %2 of a longer recording; times must be measured from the start of THIS part.")
          .arg(part + 1)
          .arg(parts),
      QStringLiteral(
          "Voices already numbered in the earlier parts — keep these numbers for these voices, and number "
          "any new voice from %1:")
          .arg(highest + 1)};
  for (const int speaker : speakers) {
    const auto found = voices.find(speaker);
    lines.append(QStringLiteral("- Speaker %1: %2")
                     .arg(speaker)
                     .arg(found != voices.end() ? found->second : QStringLiteral("(no description)")));
  }
  QStringList repeated;
  // Quotes only segments that touch the overlap. The spoken text goes in with the last arg, so a
  // "%1" inside it is not taken for a place marker.
  for (const TranscriptSegment& segment : accumulated)
    if (segment.end > partStartMs && segment.start < splitMs)
      repeated.append(QStringLiteral("[%1–%2 s] Speaker %3: %4")
                          .arg(seconds(segment.start - partStartMs), seconds(segment.end - partStartMs))
                          .arg(segment.speaker)
                          .arg(segment.text));
  if (!repeated.isEmpty()) {
    lines.append(
        QStringLiteral("The first %1 seconds of this part repeat the end of the previous part, where these "
                       "lines were already identified — listen to them to learn the voices:")
            .arg(std::llround(double(splitMs - partStartMs) / 1000.0)));
    lines.append(repeated);
  }
  return lines.join(u'\n');
}

Transcript _alignDecoded(const Transcript& transcript, const audio_edit::DecodedAudio& decoded) {
  // The duration comes from the decoded samples, not from recording.dur. The onset search runs
  // twice, with gaps of 160 ms and 400 ms, for the onsets and the pauses alignTo takes.
  const qint64 duration = msOf(int64_t(decoded.samples.size()), decoded.rate);
  return transcript.alignTo(duration, onsetsOf(decoded.samples, decoded.rate, kOnsetGapMs),
                            onsetsOf(decoded.samples, decoded.rate, kPauseGapMs));
}

std::optional<Transcript> _dropUnvoiced(Transcript transcript, const std::vector<uint8_t>& mask) {
  // Untimed segments have no times to measure, so they all stay. A timed one at 10000–12000 is
  // measured over 8500–13500 and dropped with under 150 ms of voice there. None is returned when
  // no segment is left.
  if (transcript.timed)
    std::erase_if(transcript.segments, [&mask](const TranscriptSegment& segment) {
      return audio_edit::voicedMs(mask, segment.start - kVoiceMarginMs, segment.end + kVoiceMarginMs) <
             kLeastSegmentVoiceMs;
    });
  if (transcript.segments.empty()) return std::nullopt;
  return transcript;
}

}  // namespace transcription_routes
