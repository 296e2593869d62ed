// WAV files in and out, resampling, rendering an edit, peaks and voice
// activity, on small hand-made signals.
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "audio/audio_edit.h"
#include "base/worker_handoff.h"

namespace {

using audio_edit::DecodedAudio;
using audio_edit::Samples;

// ---- WAV files made by hand ----

QByteArray le16(uint16_t v) {
  QByteArray b(2, '\0');
  qToLittleEndian<quint16>(v, b.data());
  return b;
}
QByteArray le32(uint32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian<quint32>(v, b.data());
  return b;
}
// A forced size goes into the header in place of the body's real length, so a case can misstate
// it: chunk("data", mono, 0) says 0 although 8 bytes follow.
QByteArray chunk(const char* id, const QByteArray& body, std::optional<uint32_t> size = {}) {
  QByteArray out = QByteArray(id, 4) + le32(size.value_or(uint32_t(body.size()))) + body;
  // Chunks start at even offsets, so an odd body gets a pad byte that its size doesn't count. With
  // a forced size the bytes are left exactly as given.
  if (body.size() % 2 && !size) out += '\0';
  return out;
}
// Block size and byte rate are derived, as in a real file: 2 channels of 24 bits give a block of 6
// bytes and, at 8000 Hz, 48000 bytes a second. Nothing is checked, so rows with 0 channels or rate
// 0 can be built too.
QByteArray fmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t block = uint16_t(channels * (bits / 8));
  return le16(format) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}
QByteArray riff(const QByteArray& chunks) {
  return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}
QByteArray pcm16(std::initializer_list<int16_t> samples) {
  QByteArray out;
  // Through uint16_t a negative sample keeps its two's complement bits: -2 becomes 0xFFFE, written
  // FE FF.
  for (int16_t s : samples) out += le16(uint16_t(s));
  return out;
}
QByteArray float32(std::initializer_list<float> values) {
  QByteArray out;
  for (float f : values) {
    quint32 bits;
    // Copies the bit pattern, where a cast would convert the value: 0.5f has to be stored as
    // 0x3F000000, not as 0.
    std::memcpy(&bits, &f, 4);
    out += le32(bits);
  }
  return out;
}
// Extensible "fmt " of 40 bytes whose sub-format starts with the tag.
QByteArray extensibleBody(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits) {
  // The plain 16 bytes, then 2 for the extension's size, 2 for the valid bits, 4 for the channel
  // mask and 16 of sub-format make the 40. The extension size of 22 counts what follows it.
  return fmtBody(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) + le32(0) + le16(subFormat) +
         QByteArray(14, '\x01');
}

TEST(AudioEditParseWav, ReadsTheFormatsItKnowsAndRefusesTheRest) {
  // Holds both extremes. Mono 16-bit input is not scaled, so -32768 must come back unchanged; in
  // the 32-bit row, which is scaled by 32767, the lowest value becomes -32767.
  const QByteArray mono = pcm16({1, -2, 32767, -32768});
  struct Case {
    const char* name;
    QByteArray bytes;
    // nullopt means the file is refused; an empty sample list with a rate means it was read and
    // holds no sound.
    std::optional<DecodedAudio> expected;
  };
  // Offsets behind three rows: the 43-byte cut of a 46-byte file ends inside the data chunk's
  // header, which runs to 44. The "junk" fmt has its body at 44 in a file of 56 bytes, too short
  // for 16 bytes of format. The size 0xFFFFFFF0 added to 44 in 32 bits would wrap to 28, back
  // inside the first fmt chunk, instead of ending the walk.
  const Case cases[] = {
      {"mono 16-bit is taken over as it is",
       riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", mono)),
       DecodedAudio{{1, -2, 32767, -32768}, 16000}},
      {"43 bytes", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", pcm16({1}))).left(43),
       std::nullopt},
      {"no RIFF", "RIFX" + riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", mono)).mid(4),
       std::nullopt},
      {"no WAVE", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", mono)).replace(8, 4, "AVI "),
       std::nullopt},
      {"data before fmt", riff(chunk("data", mono) + chunk("fmt ", fmtBody(1, 1, 8000, 16))), std::nullopt},
      {"format 2 (ADPCM)", riff(chunk("fmt ", fmtBody(2, 1, 8000, 16)) + chunk("data", mono)), std::nullopt},
      {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 16)) + chunk("data", mono)), std::nullopt},
      {"rate 0", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", mono)), std::nullopt},
      {"40 bits a sample", riff(chunk("fmt ", fmtBody(1, 1, 8000, 40)) + chunk("data", mono)), std::nullopt},
      {"16-bit float", riff(chunk("fmt ", fmtBody(3, 1, 8000, 16)) + chunk("data", mono)), std::nullopt},
      {"a later fmt cut short by the end of the file is skipped",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("fmt ", "junk") + chunk("data", {}, 0)),
       DecodedAudio{{}, 8000}},
      {"no data chunk", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", QByteArray(20, 'x'))),
       std::nullopt},
      {"a chunk size past the end ends the walk",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", QByteArray(4, 'x'), 0xFFFFFFF0u) +
            chunk("data", mono)),
       std::nullopt},
      {"data size 0 reads the rest of the file",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", mono, 0)),
       DecodedAudio{{1, -2, 32767, -32768}, 8000}},
      {"a data size past the end reads what is there",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", mono, 1000)),
       DecodedAudio{{1, -2, 32767, -32768}, 8000}},
      {"a partial last frame is dropped",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", mono + "x")),
       DecodedAudio{{1, -2, 32767, -32768}, 8000}},
      {"an odd chunk is followed by a pad byte",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", "abc") + chunk("data", pcm16({7, 8}))),
       DecodedAudio{{7, 8}, 8000}},
      {"a later fmt replaces an earlier one",
       riff(chunk("fmt ", fmtBody(2, 1, 8000, 16)) + chunk("fmt ", fmtBody(1, 1, 22050, 16)) +
            chunk("data", pcm16({5}))),
       DecodedAudio{{5}, 22050}},
      {"8-bit stereo is averaged to mono",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 8)) + chunk("data", QByteArray("\xff\x80\x00\x80\x40\xc0", 6))),
       // (127 + 0) / 2 / 128, (−128 + 0) / 2 / 128, (−64 + 64) / 2 / 128, each × 32767
       DecodedAudio{{16256, -16384, 0}, 8000}},
      {"16-bit stereo is averaged",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", pcm16({16384, -16384, 16384, 16384}))),
       DecodedAudio{{0, 16384}, 8000}},  // 0.5 × 32767 = 16383.5, half away from zero
      {"24-bit signed",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 24)) +
            chunk("data", QByteArray("\x00\x00\x40\x00\x00\xc0", 6))),
       DecodedAudio{{16384, -16384}, 8000}},
      {"32-bit signed",
       riff(chunk("fmt ", fmtBody(1, 1, 8000, 32)) + chunk("data", le32(0x40000000u) + le32(0x80000000u))),
       DecodedAudio{{16384, -32767}, 8000}},
      {"float, clamped to full scale",
       riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", float32({0.25f, -2.0f, 1.5f}))),
       DecodedAudio{{8192, -32767, 32767}, 8000}},
      {"an extensible header whose sub-format is float reads as float",
       riff(chunk("fmt ", extensibleBody(3, 1, 48000, 32)) + chunk("data", float32({0.5f, -0.5f}))),
       DecodedAudio{{16384, -16384}, 48000}},
      {"an extensible header whose sub-format is PCM",
       riff(chunk("fmt ", extensibleBody(1, 1, 44100, 16)) + chunk("data", pcm16({3, 4}))),
       DecodedAudio{{3, 4}, 44100}},
      {"an extensible header of another sub-format",
       riff(chunk("fmt ", extensibleBody(2, 1, 44100, 16)) + chunk("data", pcm16({3, 4}))), std::nullopt},
  };
  // Scaled formats become a fraction of full scale times 32767, rounded half away from zero:
  // 24-bit 0x400000 is 0.5, so 16383.5 gives 16384, and float 0.25 gives 8191.75, so 8192. The
  // check is not fatal, so one failing row doesn't hide the next.
  for (const Case& c : cases) EXPECT_EQ(audio_edit::parseWav(c.bytes), c.expected) << c.name;
}

TEST(AudioEditParseWav, TruncatedAndScrambledFilesAreRefusedOrReadWithinTheirBytes) {
  // 680 bytes: stereo 24-bit, 100 frames of 6 bytes, with an odd LIST chunk ahead so that cuts
  // also fall around a pad byte.
  const QByteArray good = riff(chunk("fmt ", extensibleBody(1, 2, 8000, 24)) + chunk("LIST", "odd") +
                               chunk("data", QByteArray(600, '\x11')));
  // Without this the loops below would pass on a parser that refuses everything.
  ASSERT_TRUE(audio_edit::parseWav(good));
  // Every cut of the file: whatever is read stays inside the bytes that are there.
  for (int size = 0; size < good.size(); ++size) {
    const std::optional<DecodedAudio> got = audio_edit::parseWav(good.left(size));
    if (got) {
      // One mono sample comes out per 6-byte frame, so this bounds the frames read by the bytes
      // kept.
      EXPECT_LE(int64_t(got->samples.size()) * 6, size) << size;
    }
  }
  // A fixed seed makes a failing round repeatable, since mt19937's sequence is laid down by the
  // C++ standard.
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    QByteArray bytes = good;
    for (int k = 0; k < 6; ++k) bytes[int(random() % uint32_t(bytes.size()))] = char(random());
    const std::optional<DecodedAudio> got = audio_edit::parseWav(bytes.left(int(random() % 700)));
    if (got) {
      // Looser than above: scrambling may hit the fmt chunk and turn 6-byte frames into smaller
      // ones, down to one byte for 8-bit mono. At most 699 bytes are kept, so 700 samples is the
      // bound.
      EXPECT_LE(got->samples.size(), 700u) << "round " << round;
    }
  }
}

TEST(AudioEditEncodeWav, WritesTheMonoHeaderAndReadsBack) {
  const Samples samples{0, 1, -1, 32767, -32768};
  const QByteArray wav = audio_edit::encodeWavMono(samples, 12000);
  ASSERT_EQ(wav.size(), 44 + 10);
  const auto* p = reinterpret_cast<const uchar*>(wav.constData());
  EXPECT_EQ(wav.left(4), "RIFF");
  // The file's length without its first 8 bytes: 54 - 8 = 46.
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 4), 36u + 10u);
  EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 16), 16u);
  EXPECT_EQ(qFromLittleEndian<quint16>(p + 20), 1u);
  EXPECT_EQ(qFromLittleEndian<quint16>(p + 22), 1u);
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 24), 12000u);
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 28), 24000u);
  EXPECT_EQ(qFromLittleEndian<quint16>(p + 32), 2u);
  EXPECT_EQ(qFromLittleEndian<quint16>(p + 34), 16u);
  EXPECT_EQ(wav.mid(36, 4), "data");
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 40), 10u);
  EXPECT_EQ(audio_edit::parseWav(wav), (DecodedAudio{samples, 12000}));
  EXPECT_EQ(audio_edit::parseWav(audio_edit::encodeWavMono({}, 8000)), (DecodedAudio{{}, 8000}));
}

TEST(AudioEditResample, AveragesDownwardAndLeavesOtherRatesAlone) {
  struct Case {
    const char* name;
    Samples in;
    int from, to;
    Samples expected;
  };
  // In the thirds row 3, 6, 9 average to 6 and 1, 2, 3 to 2; the 7 fills no window and is dropped.
  // Means are cut, not rounded: -1.5 gives -1 and 5.5 gives 5. With r = 2.5 the sample 30 counts
  // in both windows, for means of 20 and 40.
  const Case cases[] = {
      {"same rate", {1, 2, 3}, 16000, 16000, {1, 2, 3}},
      {"upward is not done", {1, 2, 3}, 8000, 16000, {1, 2, 3}},
      {"thirds", {3, 6, 9, 1, 2, 3, 7}, 48000, 16000, {6, 2}},
      {"truncated toward zero", {-1, -2, 5, 6}, 2, 1, {-1, 5}},
      // r = 2.5: [0, 3), [2, 5)
      {"overlapping windows", {10, 20, 30, 40, 50}, 5, 2, {20, 40}},
      {"empty", {}, 44100, 16000, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(audio_edit::resampleMono(c.in, c.from, c.to), c.expected) << c.name;
  // 44.1 kHz to 16 kHz: floor(16000 × n / 44100) samples, the mean of a constant is the constant.
  const Samples flat(44100, -300);
  const Samples down = audio_edit::resampleMono(flat, 44100, 16000);
  ASSERT_EQ(down.size(), 16000u);
  EXPECT_TRUE(std::all_of(down.begin(), down.end(), [](int16_t s) { return s == -300; }));
}

TEST(AudioEditRates, TheEditRateFollowsTheLength) {
  // Both limits belong to the higher rate: 1800 s still gets 16000, and half a second more gets
  // 12000.
  const std::pair<double, int> cases[] = {{0, 16000},    {1800, 16000}, {1800.5, 12000},
                                          {5400, 12000}, {5401, 8000},  {4 * 3600, 8000}};
  for (const auto& [seconds, rate] : cases) EXPECT_EQ(audio_edit::editRateFor(seconds), rate) << seconds;
}

TEST(AudioEditRender, ConcatenatesInListOrderAndShortensBeyondTheSamples) {
  // Each value equals its index, so an expected list reads as the positions taken.
  const Samples s{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    audio_edit::Segments segs;
    Samples expected;
  };
  // Segments are half-open sample ranges: {5, 7} takes 5 and 6. They are clamped to the samples,
  // so {-5, 2} gives 0 and 1, and a range wholly outside adds nothing.
  const Case cases[] = {
      {"in order", {{0, 2}, {5, 7}}, {0, 1, 5, 6}},
      {"backward and repeated", {{8, 10}, {0, 2}, {0, 1}}, {8, 9, 0, 1, 0}},
      {"beyond the end", {{8, 20}, {2, 3}}, {8, 9, 2}},
      {"wholly beyond", {{20, 30}}, {}},
      {"before the start", {{-5, 2}}, {0, 1}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(audio_edit::renderSegs(s, c.segs), c.expected) << c.name;
}

using Peaks = std::optional<std::vector<float>>;

// The task is taken by value, so it lives in this coroutine's frame across the suspension. out is
// a reference and has to outlive the returned task; it stays empty until the result is in.
QCoro::Task<> collect(QCoro::Task<std::vector<float>> task, Peaks& out) { out = co_await std::move(task); }

// Runs the workers and the event loop until `done`.
void runPeakWorkersUntil(const std::function<bool()>& done) {
  // Workers finish first, then the event loop delivers what they posted. The cap on turns makes a
  // task that never ends fail its test instead of hanging the run.
  for (int turn = 0; turn < 1000 && !done(); ++turn) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

TEST(AudioEditPeaks, BlocksPeakOnWorkersAndEachPartIsReportedOnTheCallersThread) {
  // In blocks of 2 the peaks are 32768, 200 and 300, the last from a block of one sample. They are
  // magnitudes divided by 32768, so -32768 gives exactly 1.
  const Samples few{0, -32768, 100, -200, 300};
  std::vector<double> fractions;
  Peaks got;
  // While held, a finished part waits in the hand-off, so the checks can look at the moment
  // between the worker's end and the caller's callback.
  WorkerHandoff::hold();
  auto task = collect(audio_edit::peakBlocksAsync(few, 2, [&](double f) { fractions.push_back(f); }), got);
  runPeakWorkersUntil([] { return WorkerHandoff::waiting() == 1; });
  EXPECT_FALSE(got) << "a part's result comes back only through the hand-off";
  EXPECT_TRUE(fractions.empty());
  WorkerHandoff::release();
  runPeakWorkersUntil([&] { return got.has_value(); });
  EXPECT_EQ(got, (std::vector<float>{1.0f, 200.0f / 32768, 300.0f / 32768}));
  EXPECT_EQ(fractions, std::vector<double>{1.0});

  // Three parts of 2^18 samples at most; a block never straddles two parts.
  Samples many(600000, 7);
  // The first sample of block 550, so a block boundary off by one would show in block 549. The
  // parts hold 262, 262 and 76 blocks, as 2^18 = 262144 samples have room for 262 whole blocks of
  // 1000.
  many[550000] = -9000;
  fractions.clear();
  std::vector<QThread*> reportedOn;
  Peaks large;
  auto largeTask = collect(audio_edit::peakBlocksAsync(many, 1000,
                                                       [&](double f) {
                                                         fractions.push_back(f);
                                                         reportedOn.push_back(QThread::currentThread());
                                                       }),
                           large);
  runPeakWorkersUntil([&] { return large.has_value(); });
  ASSERT_TRUE(large);
  EXPECT_EQ(fractions, (std::vector<double>{262.0 / 600, 524.0 / 600, 1.0}));
  EXPECT_EQ(reportedOn, std::vector<QThread*>(3, QThread::currentThread()));
  ASSERT_EQ(large->size(), 600u);
  EXPECT_EQ((*large)[550], 9000.0f / 32768);
  EXPECT_EQ((*large)[549], 7.0f / 32768);
  EXPECT_EQ(large->back(), 7.0f / 32768);

  const Samples empty;
  Peaks none;
  // The block size of 0 must not be divided by, and the result has to be there without a turn of
  // the event loop.
  auto noneTask = collect(audio_edit::peakBlocksAsync(empty, 0, {}), none);
  EXPECT_EQ(none, std::vector<float>{}) << "nothing to compute: done at once";
}

// Frames of 20 samples at 1000 Hz, each loud (amplitude a) or silent.
Samples frames(std::initializer_list<std::pair<int, int16_t>> runs) {
  Samples out;
  // Alternating the sign keeps the mean at zero and gives each sample the full magnitude, so a
  // frame's level is that of its amplitude.
  for (const auto& [count, amplitude] : runs)
    for (int i = 0; i < count * 20; ++i) out.push_back(i % 2 ? amplitude : int16_t(-amplitude));
  return out;
}

TEST(AudioEditVoice, RunsOfThreeLoudFramesAreVoiced) {
  // 1000 is 60 dB, 40 is 32 dB: under the 36 dB floor.
  const Samples s = frames({{10, 0}, {2, 1000}, {5, 0}, {4, 1000}, {3, 40}, {3, 1000}, {1, 0}});
  // Loud runs lie at frames 10-11, 17-20 and 24-26. The first is two frames long and is dropped;
  // the three frames of 40 keep the other two apart. Seven voiced frames of 20 ms make the 140
  // below.
  const std::vector<uint8_t> mask = audio_edit::voicedFrames(s, 1000);
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0};
  EXPECT_EQ(mask, expected);
  EXPECT_EQ(audio_edit::voicedMs(mask), 140);
  // 359 ms lies inside frame 17, which counts whole; the end, 400 ms, is the start of frame 20 and
  // is left out.
  EXPECT_EQ(audio_edit::voicedMs(mask, 17 * 20 + 19, 20 * 20), 60);  // frames 17 to 19
  EXPECT_EQ(audio_edit::voicedMs(mask, -500, 100000), 140);
  EXPECT_EQ(audio_edit::voicedMs(mask, 600, 100), 0);
  // Two frames and a partial one: nothing is analysed.
  EXPECT_EQ(audio_edit::voicedFrames(frames({{2, 1000}, {0, 0}}), 1000), (std::vector<uint8_t>{0, 0}));
  // 59 samples are one short of three frames.
  EXPECT_EQ(audio_edit::voicedFrames(Samples(59, 1000), 1000), (std::vector<uint8_t>{0, 0}));
}

TEST(AudioEditVoice, OnsetsFollowAGapOfQuiet) {
  // 100 is 40 dB, loud against the 30 dB floor.
  const Samples s = frames({{2, 100}, {3, 0}, {1, 100}, {10, 0}, {1, 100}, {2, 0}});
  // Loud runs start at 0, 100 and 320 ms. The 60 ms of quiet before 100 is too short for the
  // default gap; the 200 ms before 320 is enough.
  EXPECT_EQ(audio_edit::speechOnsetsMs(s, 1000), (std::vector<int64_t>{0, 320}));
  EXPECT_EQ(audio_edit::speechOnsetsMs(s, 1000, 60), (std::vector<int64_t>{0, 100, 320}));
  // The first onset needs no full gap: the 60 ms of quiet ahead of it is the length the default
  // rejected above.
  EXPECT_EQ(audio_edit::speechOnsetsMs(frames({{3, 0}, {1, 100}}), 1000), (std::vector<int64_t>{60}));
  EXPECT_TRUE(audio_edit::speechOnsetsMs(frames({{2, 100}}), 1000).empty());
}

TEST(AudioEditSplit, CutsAtTheQuietestWindowNearEachIdealPlace) {
  // 100 Hz: windows of 10 samples, a reach of 1000; parts of 30 s are 3000 samples.
  Samples s(8000, 500);
  // The first ideal place, 3000, is searched from 2000 to 4000, and the cut falls in the middle of
  // this quiet window, at 2505.
  std::fill(s.begin() + 2500, s.begin() + 2510, 0);
  // The second ideal place counts on from the first cut: 2505 + 3000 = 5505, searched from 4505.
  // Windows stepping by 10 from there meet this quiet as [5995, 6005), hence 6000. The 2000
  // samples left are under 1.15 × 3000 and stay one part.
  std::fill(s.begin() + 5990, s.begin() + 6010, 0);
  std::fill(s.begin() + 100, s.begin() + 200, 0);  // quiet, but beyond the reach of the first cut
  EXPECT_EQ(audio_edit::quietSplitPoints(s, 100, 30.0), (std::vector<int64_t>{0, 2505, 6000, 8000}));
  // Up to 1.15 × the target is one part, exactly so (3450 is not rounded below 1.15 × 3000).
  EXPECT_EQ(audio_edit::quietSplitPoints(Samples(3450, 1), 100, 30.0), (std::vector<int64_t>{0, 3450}));
  // Evenly loud: the first window of the reach wins.
  EXPECT_EQ(audio_edit::quietSplitPoints(Samples(3451, 1), 100, 30.0), (std::vector<int64_t>{0, 2005, 3451}));
  // Not a whole target long: parts of one sample, never a walk that stands still.
  EXPECT_EQ(audio_edit::quietSplitPoints(Samples(3, 1), 100, 0.0), (std::vector<int64_t>{0, 1, 2, 3}));
}

}  // namespace
