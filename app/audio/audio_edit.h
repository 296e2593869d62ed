#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/stored_json.h"

// Lossless audio edits: an edited audio is the concatenation of ranges of its
// source, kept as a list of segments in list order. Also the small sample
// toolkit the editor and transcription share: WAV in and out, downward
// resampling, rendering an edit, peaks and voice activity. All of it works on
// mono signed 16-bit samples and returns new values.
namespace audio_edit {

// The half-open range [start, end) of a source audio.
struct Segment {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Segment&) const = default;
};
using Segments = std::vector<Segment>;
using Samples = std::vector<int16_t>;

struct DecodedAudio {
  Samples samples;
  int rate = 0;  // samples per second
  bool operator==(const DecodedAudio&) const = default;
};

// In order: a segment that does not end after its start is dropped, one that
// starts where the last kept one ends extends it, any other is appended.
Segments normalizeSegs(const Segments& segs);
int64_t segsLength(const Segments& segs);
bool segsEqual(const Segments& a, const Segments& b);
// The source ranges under [a, b) of the edited timeline, normalised.
Segments sliceSegs(const Segments& segs, int64_t a, int64_t b);
// The edit without [a, b) of its timeline.
Segments cutRange(const Segments& segs, int64_t a, int64_t b);
// An edit made on the audio that base describes (inner's bounds are positions
// of base's timeline), as ranges of base's source. Both in the same unit.
Segments composeSegs(const std::optional<Segments>& base, const Segments& inner);

// The segments of a stored value: none for anything but an array, or when no
// entry is an array of exactly two numbers (cut to whole ms), or when nothing
// is left once normalised. Never fails.
std::optional<Segments> segsFromJson(const stored_json::Value& value);
// [[start, end], ...] in order.
void segsToJson(stored_json::Writer& out, const Segments& segs);

// The position in the source recording, in ms, of position ms of the edited audio.
int64_t mapToRecording(int64_t positionMs, const std::optional<Segments>& segs);

// Integer or float PCM of any channel count, mixed down to mono; none for
// anything that is not such a WAV file. Never reads outside the bytes.
std::optional<DecodedAudio> parseWav(const QByteArray& bytes);
// A 44-byte header and the samples: mono 16-bit PCM.
QByteArray encodeWavMono(const Samples& samples, int rate);
// Downward only, by averaging: a target at or above the source gives the input.
Samples resampleMono(const Samples& samples, int sourceRate, int targetRate);
// The rate an edit of a recording this long is worked on.
int editRateFor(double durationSeconds);
// The samples of the edit (sample units); ranges beyond the samples are cut off.
Samples renderSegs(const Samples& samples, const Segments& segs);
// The loudest |sample| / 32768 of each block of blockSize (at least 1) samples,
// computed on worker threads part by part; progress gets the fraction done, on
// the caller's thread. The samples must outlive the task and not change meanwhile.
QCoro::Task<std::vector<float>> peakBlocksAsync(const Samples& samples, int blockSize,
                                                std::function<void(double)> progress = {});

// One byte per whole 20 ms frame: 1 where a run of at least 3 loud frames is.
std::vector<uint8_t> voicedFrames(const Samples& samples, int rate);
// Voiced ms of the mask between fromMs and toMs (the mask's end when none).
int64_t voicedMs(const std::vector<uint8_t>& mask, int64_t fromMs = 0, std::optional<int64_t> toMs = {});
// Where speech starts again after at least gapMs of quiet; the first loud frame always counts.
std::vector<int64_t> speechOnsetsMs(const Samples& samples, int rate, int64_t gapMs = 160);
// Sample indexes that cut the audio into parts of about targetSeconds, each cut
// at the quietest 100 ms within 10 s of the ideal place: 0, the cuts, the length.
std::vector<int64_t> quietSplitPoints(const Samples& samples, int rate, double targetSeconds);

}  // namespace audio_edit
