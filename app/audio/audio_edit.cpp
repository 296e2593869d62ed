/*
 * Treats an edit as a list of source ranges and does the sample arithmetic around it: reading and
 * writing WAV, lowering the rate, rendering the edit, peaks, and finding speech and pauses. The
 * functions that build a segment list pass it through normalizeSegs, so their results hold no
 * empty range and no neighbours that merely touch. The speech functions cut the samples into the
 * same 20 ms frames and judge loudness against the recording's own background level. Nothing is
 * shared between calls, and only peakBlocksAsync leaves the caller's thread.
 */
#include "audio/audio_edit.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/worker_handoff.h"

namespace audio_edit {

// ---- segments ----

Segments normalizeSegs(const Segments& segs) {
  Segments kept;
  for (const Segment& seg : segs) {
    // Empty ranges go before the merge test, so they cannot keep two touching neighbours apart:
    // [0,5) [7,7) [5,9) becomes [0,9).
    if (seg.end <= seg.start) continue;
    // Only the last kept range is compared. Nothing is sorted and overlaps stay, because list
    // order is the order of the edited audio.
    if (!kept.empty() && kept.back().end == seg.start)
      kept.back().end = seg.end;
    else
      kept.push_back(seg);
  }
  return kept;
}

int64_t segsLength(const Segments& segs) {
  int64_t total = 0;
  for (const Segment& seg : segs) total += seg.end - seg.start;
  return total;
}

bool segsEqual(const Segments& a, const Segments& b) { return a == b; }

Segments sliceSegs(const Segments& segs, int64_t a, int64_t b) {
  if (a >= b) return {};
  Segments out;
  int64_t c = 0;
  for (const Segment& seg : segs) {
    // c and d are where this segment starts and ends on the edited timeline; lo and hi bound the
    // wanted part of it, also as timeline positions.
    const int64_t d = c + (seg.end - seg.start);
    const int64_t lo = std::max(a, c);
    const int64_t hi = std::min(b, d);
    // Subtracting c turns a timeline position into an offset within the segment. With [0,1000)
    // [5000,6000) and a = 500, b = 1500 this yields [500,1000) and then [5000,5500).
    if (lo < hi) out.push_back({seg.start + lo - c, seg.start + hi - c});
    if (d >= b) break;
    c = d;
  }
  return normalizeSegs(out);
}

// Joins what lies before a to what lies from b on, so a must not exceed b. Cutting 500 to 1500
// from [0,1000) [5000,6000) leaves [0,500) [5500,6000).
Segments cutRange(const Segments& segs, int64_t a, int64_t b) {
  Segments out = sliceSegs(segs, 0, a);
  const Segments tail = sliceSegs(segs, b, segsLength(segs));
  out.insert(out.end(), tail.begin(), tail.end());
  return normalizeSegs(out);
}

// Without a base, inner already refers to the source. Otherwise each inner range is looked up on
// base's timeline: base [1000,3000) with inner [500,700) gives [1500,1700).
Segments composeSegs(const std::optional<Segments>& base, const Segments& inner) {
  if (!base) return normalizeSegs(inner);
  Segments out;
  for (const Segment& seg : inner) {
    const Segments part = sliceSegs(*base, seg.start, seg.end);
    out.insert(out.end(), part.begin(), part.end());
  }
  return normalizeSegs(out);
}

int64_t mapToRecording(int64_t positionMs, const std::optional<Segments>& segs) {
  if (!segs || segs->empty()) return positionMs;
  int64_t begin = 0;
  for (const Segment& seg : *segs) {
    const int64_t length = seg.end - seg.start;
    // The strict comparison puts a position on a joint into the next segment: with [0,1000)
    // [5000,6000), 1000 maps to 5000 and not to 1000. The max pins a negative position to the
    // first segment's start.
    if (positionMs < begin + length) return seg.start + std::max<int64_t>(0, positionMs - begin);
    begin += length;
  }
  // Positions at or past the end of the edit stay at the end of the last segment.
  return segs->back().end;
}

std::optional<Segments> segsFromJson(const stored_json::Value& value) {
  const stored_json::Array* items = value.asArray();
  if (!items) return std::nullopt;
  // Any number another device stored, held inside int64_t.
  const auto whole = [](double v) { return int64_t(std::clamp(std::trunc(v), -9.2e18, 9.2e18)); };
  Segments taken;
  for (const stored_json::Value& item : *items) {
    const stored_json::Array* pair = item.asArray();
    if (!pair || pair->size() != 2) continue;
    const double* start = (*pair)[0].asNumber();
    const double* end = (*pair)[1].asNumber();
    // The finite test has to come before whole(): clamp lets NaN through, and converting NaN to an
    // integer is undefined.
    if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end)) continue;
    taken.push_back({whole(*start), whole(*end)});
  }
  // Truncation can empty a range, such as 10.2 to 10.9, which becomes 10 to 10; normalising drops
  // it here.
  Segments kept = normalizeSegs(taken);
  if (kept.empty()) return std::nullopt;
  return kept;
}

void segsToJson(stored_json::Writer& out, const Segments& segs) {
  out.beginArray();
  // An empty list is written as an empty array, which segsFromJson reads back as no segments at
  // all.
  for (const Segment& seg : segs) out.beginArray().integer(seg.start).integer(seg.end).endArray();
  out.endArray();
}

// ---- WAV ----

namespace {

uint16_t u16At(const uchar* p) { return qFromLittleEndian<quint16>(p); }
uint32_t u32At(const uchar* p) { return qFromLittleEndian<quint32>(p); }

// One channel value of a frame as a fraction of full scale.
double channelValue(const uchar* p, int bytesPerSample, bool isFloat) {
  switch (bytesPerSample) {
    case 1:
      return (double(p[0]) - 128.0) / 128.0;
    case 2:
      return double(qFromLittleEndian<qint16>(p)) / 32768.0;
    case 3: {
      int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      // Sign extension by hand, since the value has only 24 bits: 0xFFFFFF is 16777215, and minus
      // 0x1000000 that is -1.
      if (v & 0x800000) v -= 0x1000000;
      return double(v) / 8388608.0;
    }
    // This is the four-byte case. parseWav lets no other width come here and accepts float only at
    // this width, so isFloat matters nowhere else.
    default: {
      if (isFloat) {
        const quint32 bits = u32At(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
      }
      return double(qFromLittleEndian<qint32>(p)) / 2147483648.0;
    }
  }
}

void putU16(QByteArray& out, int at, uint16_t v) { qToLittleEndian<quint16>(v, out.data() + at); }
void putU32(QByteArray& out, int at, uint32_t v) { qToLittleEndian<quint32>(v, out.data() + at); }

}  // namespace

std::optional<DecodedAudio> parseWav(const QByteArray& bytes) {
  const uint64_t n = uint64_t(bytes.size());
  if (n < 44) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;

  bool haveFmt = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::optional<std::pair<uint64_t, uint64_t>> body;  // offset and length of the samples
  uint64_t pos = 12;
  while (pos + 8 <= n) {
    const uchar* chunk = data + pos;
    // Held in 64 bits, so that adding a chunk size near the 32-bit limit to a position cannot wrap
    // around and send the walk backwards.
    const uint64_t size = u32At(chunk + 4);
    const uint64_t start = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (start + 16 <= n) {
        const uchar* f = data + start;
        format = u16At(f);
        channels = u16At(f + 2);
        rate = u32At(f + 4);
        bits = u16At(f + 14);
        // The extensible format keeps the real format code in the first two bytes of its subformat
        // field, 24 bytes into the chunk.
        if (format == 0xFFFE && size >= 26 && start + 26 <= n) format = u16At(f + 24);
        haveFmt = true;
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      const uint64_t left = n - start;
      // A size of 0 means everything up to the end of the file, and a size beyond the end is cut
      // to what is there. The walk stops here, so the format chunk must come before the samples.
      body = {start, size == 0 ? left : std::min(size, left)};
      break;
    }
    // Chunks are padded to even length: one of 5 bytes is followed by a pad byte, so the next
    // starts 6 bytes on.
    pos = start + size + (size & 1);
  }
  // The rate limit exists because DecodedAudio holds the rate as an int.
  if (!body || !haveFmt || channels < 1 || rate < 1 || rate > uint32_t(INT_MAX)) return std::nullopt;
  if (format != 1 && format != 3) return std::nullopt;
  const int bytesPerSample = bits / 8;
  const bool isFloat = format == 3;
  if (bytesPerSample < 1 || bytesPerSample > 4 || (isFloat && bytesPerSample != 4)) return std::nullopt;

  const uint64_t frameBytes = uint64_t(channels) * uint64_t(bytesPerSample);
  // Rounds down, so an incomplete last frame is ignored.
  const uint64_t frames = body->second / frameBytes;
  DecodedAudio out;
  out.rate = int(rate);
  out.samples.resize(size_t(frames));
  const uchar* p = data + body->first;
  // Samples already in the target form are copied as they are. The general path would alter them
  // slightly, since it divides by 32768 and multiplies by 32767: 32767 would come out as 32766.
  if (channels == 1 && bytesPerSample == 2 && !isFloat) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
      std::memcpy(out.samples.data(), p, size_t(frames) * 2);
    } else {
      for (uint64_t i = 0; i < frames; ++i) out.samples[size_t(i)] = qFromLittleEndian<qint16>(p + 2 * i);
    }
    return out;
  }
  for (uint64_t i = 0; i < frames; ++i) {
    const uchar* frame = p + i * frameBytes;
    double sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += channelValue(frame + c * bytesPerSample, bytesPerSample, isFloat);
    double mean = sum / channels;
    if (std::isnan(mean)) mean = 0;  // a float file may hold NaN
    // Float samples may exceed full scale; without the clamp the conversion to int16_t could
    // overflow.
    mean = std::clamp(mean, -1.0, 1.0);
    out.samples[size_t(i)] = int16_t(std::round(mean * 32767.0));
  }
  return out;
}

QByteArray encodeWavMono(const Samples& samples, int rate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  QByteArray out(44 + int(dataBytes), '\0');
  std::memcpy(out.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8-byte head, hence 44 - 8 = 36 plus the samples.
  putU32(out, 4, 36 + dataBytes);
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  putU32(out, 16, 16);
  putU16(out, 20, 1);
  putU16(out, 22, 1);
  putU32(out, 24, uint32_t(rate));
  // Bytes per second: one channel of two bytes per sample.
  putU32(out, 28, uint32_t(rate) * 2);
  putU16(out, 32, 2);
  putU16(out, 34, 16);
  std::memcpy(out.data() + 36, "data", 4);
  putU32(out, 40, dataBytes);
  char* at = out.data() + 44;
  for (const int16_t s : samples) {
    qToLittleEndian<qint16>(s, at);
    at += 2;
  }
  return out;
}

// ---- samples ----

Samples resampleMono(const Samples& samples, int sourceRate, int targetRate) {
  if (targetRate >= sourceRate) return samples;
  if (targetRate <= 0) return {};
  const int64_t n = int64_t(samples.size());
  const int64_t f = sourceRate, t = targetRate;
  // Rounds down, so source samples too few for a whole output sample are left out: 10 samples from
  // 48000 to 16000 give 3, and the tenth is unused.
  const int64_t count = t * n / f;
  Samples out(size_t(std::max<int64_t>(0, count)));
  for (int64_t i = 0; i < count; ++i) {
    // floor(i × f / t) to ceil((i + 1) × f / t), in whole numbers so that no boundary drifts.
    const int64_t lo = i * f / t;
    // Neighbouring outputs may share a source sample when the ratio is not whole. From 44100 to
    // 16000, output 0 averages samples 0 to 2 and output 1 averages samples 2 to 5.
    const int64_t hi = std::min(n, ((i + 1) * f + t - 1) / t);
    if (lo >= hi) continue;
    int64_t sum = 0;
    for (int64_t k = lo; k < hi; ++k) sum += samples[size_t(k)];
    out[size_t(i)] = int16_t(sum / (hi - lo));
  }
  return out;
}

int editRateFor(double durationSeconds) {
  if (durationSeconds <= 1800) return 16000;
  if (durationSeconds <= 5400) return 12000;
  return 8000;
}

Samples renderSegs(const Samples& samples, const Segments& segs) {
  const int64_t n = int64_t(samples.size());
  Samples out;
  out.reserve(size_t(std::clamp<int64_t>(segsLength(segs), 0, INT32_MAX)));
  for (const Segment& seg : segs) {
    // Both ends are clamped, so a range wholly outside the samples becomes empty and is skipped.
    const int64_t start = std::clamp<int64_t>(seg.start, 0, n);
    const int64_t end = std::clamp<int64_t>(seg.end, 0, n);
    if (start < end) out.insert(out.end(), samples.begin() + start, samples.begin() + end);
  }
  return out;
}

namespace {

// Samples copied into one worker's part: 512 KB, so that the copy on the caller's thread stays short.
constexpr int64_t kPartSamples = int64_t(1) << 18;

// The peaks of every block of `part`, whose first sample starts a block.
std::vector<float> peaksOfPart(const Samples& part, int64_t size) {
  const int64_t n = int64_t(part.size());
  std::vector<float> peaks(size_t((n + size - 1) / size), 0.0f);
  for (size_t i = 0; i < peaks.size(); ++i) {
    int peak = 0;
    const int64_t end = std::min(n, int64_t(i + 1) * size);
    // Widened to int before abs, because 32768 does not fit in int16_t; a sample of -32768
    // therefore gives a peak of exactly 1.0.
    for (int64_t k = int64_t(i) * size; k < end; ++k) peak = std::max(peak, std::abs(int(part[size_t(k)])));
    peaks[i] = float(peak) / 32768.0f;
  }
  return peaks;
}

}  // namespace

QCoro::Task<std::vector<float>> peakBlocksAsync(const Samples& samples, int blockSize,
                                                std::function<void(double)> progress) {
  const int64_t n = int64_t(samples.size());
  const int64_t size = std::max(1, blockSize);
  const int64_t blocks = (n + size - 1) / size;
  // Parts hold whole blocks, so no block is split between two workers. With blocks of 1000 samples
  // a part is 262 blocks; a block larger than a part still gets a part of its own.
  const int64_t partBlocks = std::max<int64_t>(1, kPartSamples / size);
  std::vector<float> peaks;
  peaks.reserve(size_t(blocks));
  for (int64_t first = 0; first < blocks; first += partBlocks) {
    const int64_t last = std::min(blocks, first + partBlocks);
    // The worker gets its own copy: it never reads the caller's samples, whatever becomes of them.
    Samples part(samples.begin() + first * size, samples.begin() + std::min(n, last * size));
    QFuture<std::vector<float>> job = QtConcurrent::run(peaksOfPart, std::move(part), size);
    // Each part is awaited before the next is copied, so the peaks arrive in order and only one
    // copy is alive at a time.
    const std::vector<float> done = co_await job;
    QCoro::Task<> handoff = WorkerHandoff::pass();
    co_await handoff;
    peaks.insert(peaks.end(), done.begin(), done.end());
    if (progress) progress(double(last) / double(blocks));
  }
  co_return peaks;
}

// ---- voice activity ----

namespace {

// Energy in dB of each whole 20 ms frame, and the level below which 15 % of them lie.
struct FrameEnergies {
  std::vector<double> db;
  double background = 0;
};

FrameEnergies frameEnergies(const Samples& samples, int rate) {
  FrameEnergies out;
  const int64_t frame = std::max(1, rate / 50);
  const int64_t m = int64_t(samples.size()) / frame;
  out.db.resize(size_t(m));
  for (int64_t k = 0; k < m; ++k) {
    int64_t sum = 0;
    for (int64_t i = k * frame; i < (k + 1) * frame; ++i) {
      const int64_t s = samples[size_t(i)];
      sum += s * s;
    }
    // Adding 1 keeps digital silence at 0 dB instead of minus infinity.
    out.db[size_t(k)] = 10.0 * std::log10(double(sum) / double(frame) + 1.0);
  }
  if (m > 0) {
    std::vector<double> sorted = out.db;
    std::sort(sorted.begin(), sorted.end());
    // With 100 frames this is index 15, the 16th quietest. The index stays below m for any m above
    // 0.
    out.background = sorted[size_t(std::floor(0.15 * double(m)))];
  }
  return out;
}

}  // namespace

std::vector<uint8_t> voicedFrames(const Samples& samples, int rate) {
  const int64_t frame = std::max(1, rate / 50);
  const int64_t m = int64_t(samples.size()) / frame;
  std::vector<uint8_t> mask(size_t(m), 0);
  if (m <= 2) return mask;
  const FrameEnergies energies = frameEnergies(samples, rate);
  // Speech must stand 10 dB above the background and reach at least 36 dB: a background of 40 asks
  // for 50, while one of 5 still asks for 36.
  const double threshold = std::max(energies.background + 10.0, 36.0);
  int64_t runStart = -1;
  const auto closeRun = [&](int64_t end) {
    // Runs shorter than three frames, 60 ms, stay unmarked, so a click does not count as voice.
    if (runStart >= 0 && end - runStart >= 3) std::fill(mask.begin() + runStart, mask.begin() + end, 1);
    runStart = -1;
  };
  for (int64_t k = 0; k < m; ++k) {
    if (energies.db[size_t(k)] >= threshold) {
      if (runStart < 0) runStart = k;
    } else {
      closeRun(k);
    }
  }
  // Closes a run that lasts to the end of the audio.
  closeRun(m);
  return mask;
}

int64_t voicedMs(const std::vector<uint8_t>& mask, int64_t fromMs, std::optional<int64_t> toMs) {
  const int64_t m = int64_t(mask.size());
  const int64_t from = std::clamp<int64_t>(fromMs / 20, 0, m);
  // The lower bound of from makes a reversed range count as 0. Times round down to frames: 30 to
  // 70 ms covers frames 1 and 2, at most 40 ms.
  const int64_t to = std::clamp<int64_t>(toMs.value_or(m * 20) / 20, from, m);
  return 20 * std::count(mask.begin() + from, mask.begin() + to, uint8_t(1));
}

std::vector<int64_t> speechOnsetsMs(const Samples& samples, int rate, int64_t gapMs) {
  const FrameEnergies energies = frameEnergies(samples, rate);
  const int64_t m = int64_t(energies.db.size());
  if (m < 3) return {};
  const double threshold = std::max(energies.background + 10.0, 30.0);
  const int64_t gap = std::max<int64_t>(1, gapMs / 20);
  std::vector<int64_t> onsets;
  // Starts as if a full gap had passed, so that the first loud frame is reported.
  int64_t quiet = gap;
  for (int64_t k = 0; k < m; ++k) {
    if (energies.db[size_t(k)] >= threshold) {
      if (quiet >= gap) onsets.push_back(k * 20);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

std::vector<int64_t> quietSplitPoints(const Samples& samples, int rate, double targetSeconds) {
  const int64_t n = int64_t(samples.size());
  const double wanted = targetSeconds * double(rate);
  // At least one sample per part, or the walk would never move on.
  const int64_t target = std::isfinite(wanted) ? std::max<int64_t>(1, std::llround(wanted)) : 1;
  // 1.15 × target, compared in whole numbers: 1.15 × 3000 is not 3450 in floating point.
  const auto longerThanAPart = [target](int64_t length) { return length * 100 > target * 115; };
  if (!longerThanAPart(n)) return {0, n};
  const int64_t window = std::max(1, rate / 10);
  const int64_t reach = std::llround(10.0 * double(rate));
  const int64_t half = window / 2;
  std::vector<int64_t> points{0};
  int64_t last = 0;
  while (longerThanAPart(n - last)) {
    const int64_t ideal = last + target;
    const int64_t hi = std::min(n - window, ideal + reach);
    // Starting at least one window after the last cut keeps the cuts strictly increasing.
    const int64_t lo = std::max(last + window, ideal - reach);
    std::optional<int64_t> quietest;
    int64_t quietestLoudness = 0;
    for (int64_t l = lo; l + window <= hi; l += window) {
      int64_t loudness = 0;
      // Every fourth sample is enough to compare windows, which all use the same stride.
      for (int64_t k = l; k < l + window; k += 4) loudness += std::abs(int64_t(samples[size_t(k)]));
      if (!quietest || loudness < quietestLoudness) {
        quietest = l;
        quietestLoudness = loudness;
      }
    }
    // Cuts in the middle of the quietest window, the earliest one on a tie. If no window fits in
    // the search range, the ideal place is used, which lies before n because more than 1.15 parts
    // remain.
    const int64_t cut = quietest ? *quietest + half : ideal;
    points.push_back(cut);
    last = cut;
  }
  points.push_back(n);
  return points;
}

}  // namespace audio_edit
