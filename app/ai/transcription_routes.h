#pragma once
// The two ways a recording becomes a transcript, both through the AI proxy:
// the speech engine's timed words, and the AI service's own transcript,
// mended and aligned to the audio. Long audio goes in overlapping parts that
// are joined again.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "ai/gemini.h"
#include "ai/transcript.h"
#include "base/clock.h"

struct SketchRecording;
namespace audio_edit {
struct DecodedAudio;
}

namespace transcription_routes {

// Thrown by a job's cancel check: the job ends quietly.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};
// Throws Cancelled when the job was cancelled.
using CancelCheck = std::function<void()>;

// The engine's outcome when it was available: a transcript, or none for no speech.
struct EngineResult {
  std::optional<Transcript> transcript;
};
// The AI route's outcome: silent when it found no speech and stored the marker.
struct AiResult {
  bool silent = false;
  std::optional<Transcript> transcript;
};

inline constexpr qint64 kWholeEngineBytes = 90LL * 1048576;
inline constexpr qint64 kEnginePartBytes = 84'934'656;
inline constexpr qint64 kRetryWaitMs = 2000;

// One more attempt after 2 s when the call fails with an AI error that does not stop a batch.
template <typename T>
QCoro::Task<T> _withRetry(std::function<QCoro::Task<T>()> call) {
  try {
    auto first = call();
    T value = co_await first;
    co_return value;
  } catch (const GeminiException& error) {
    if (gemini_models::stopsBatch(error.kind)) throw;
  }
  auto pause = Clock::delay(kRetryWaitMs);
  co_await pause;
  auto second = call();
  T value = co_await second;
  co_return value;
}

// None when the engine is not available (or the audio cannot be cut into parts).
QCoro::Task<std::optional<EngineResult>> _engineTranscribe(SketchRecording recording, QByteArray audio,
                                                           CancelCheck cancelCheck, int speakers,
                                                           AiActionRef action);
QCoro::Task<AiResult> _geminiTranscribe(SketchRecording recording, QByteArray audio, int speakers,
                                        CancelCheck cancelCheck, AiActionRef action);
QCoro::Task<std::optional<Transcript>> _transcribeInParts(SketchRecording recording, QByteArray audio,
                                                          CancelCheck cancelCheck,
                                                          std::optional<QString> hint, AiActionRef action);

std::optional<QString> _speakerHint(int speakers);
// What the AI is told about the voices of the parts before this one.
QString _partContext(int part, int parts, const TranscriptSegments& accumulated, const SpeakerTexts& voices,
                     qint64 partStartMs, qint64 splitMs);
Transcript _alignDecoded(const Transcript& transcript, const audio_edit::DecodedAudio& decoded);
// Without the segments that hold less than 150 ms of voice around them; none when none is left.
std::optional<Transcript> _dropUnvoiced(Transcript transcript, const std::vector<uint8_t>& mask);

}  // namespace transcription_routes
