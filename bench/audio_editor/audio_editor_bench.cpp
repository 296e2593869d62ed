// A 60-minute recording at its edit rate (12 kHz). Peaks: the editor's 5 ms
// peak blocks computed on workers, beside one plain pass that finds the
// loudest sample; counted are the ratio of the two and the longest the UI
// thread was held meanwhile. Save: an edit that cuts a minute out
// of the middle, rendered, encoded and written to the media store, beside a
// plain write of a file of the same size; counted is the ratio.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_media.h"

namespace {

constexpr int kRate = 12000;
constexpr int64_t kSamples = int64_t(60) * 60 * kRate;

const audio_edit::Samples& hour() {
  static const audio_edit::Samples samples = [] {
    audio_edit::Samples s(kSamples);
    uint32_t x = 12345;
    for (int16_t& v : s) {
      x = x * 1664525u + 1013904223u;
      v = int16_t(x >> 17);
    }
    return s;
  }();
  return samples;
}

// CPU time of the calling thread.
double uiThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int16_t plainLoudest(const audio_edit::Samples& samples) {
  int loudest = 0;
  for (int16_t v : samples) loudest = std::max(loudest, std::abs(int(v)));
  return int16_t(std::min(loudest, 32767));
}

void BM_PeaksOfAnHour(benchmark::State& state) {
  const audio_edit::Samples& samples = hour();
  double ratio = 0;
  double longestStallMs = 0;
  for (auto _ : state) {
    QElapsedTimer plain;
    plain.start();
    benchmark::DoNotOptimize(plainLoudest(samples));
    const double plainNs = double(plain.nsecsElapsed());

    // A timer that fires at every turn of the event loop: the most CPU time the UI thread spent
    // between two of its ticks is the longest it was held (CPU time, so that a machine under load
    // does not count the turns the thread was not scheduled).
    QElapsedTimer clock;
    double lastTickMs = uiThreadCpuMs();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&lastTickMs, &longestStallMs] {
      const double now = uiThreadCpuMs();
      longestStallMs = std::max(longestStallMs, now - lastTickMs);
      lastTickMs = now;
    });
    clock.start();
    ticker.start();
    auto peaks = audio_edit::peakBlocksAsync(samples, kRate / 200);
    const std::vector<float> blocks = QCoro::waitFor(std::move(peaks));
    ticker.stop();
    benchmark::DoNotOptimize(blocks.data());
    ratio = double(clock.nsecsElapsed()) / plainNs;
  }
  state.counters["ratio_to_plain_pass"] = ratio;
  state.counters["longest_ui_slice_cpu_ms"] = longestStallMs;
}
BENCHMARK(BM_PeaksOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAnEditOfAnHour(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  MediaStore::reset();
  const audio_edit::Samples& samples = hour();
  const QByteArray source = audio_edit::encodeWavMono(samples, kRate);
  SketchRecording r;
  r.id = QStringLiteral("rec-1700000000000001");
  r.dur = 3600 * 1000;
  r.mime = QStringLiteral("audio/wav");
  audio_edit::DecodedAudio decoded{samples, kRate};
  const audio_edit::Segments cut{{0, 30 * 60 * kRate}, {31 * 60 * kRate, kSamples}};
  double ratio = 0;
  for (auto _ : state) {
    QElapsedTimer plain;
    plain.start();
    QCoro::waitFor(MediaStore::put(QStringLiteral("plain-copy"), source));
    const double plainNs = double(plain.nsecsElapsed());

    QElapsedTimer saving;
    saving.start();
    audio_editor::EditToSave edit{decoded, source, false, cut, false};
    const std::optional<SketchRecording> saved =
        QCoro::waitFor(audio_editor::_saveEdit(nullptr, r, QStringLiteral("doc-1"), std::move(edit)));
    ratio = double(saving.nsecsElapsed()) / plainNs;
    if (!saved) state.SkipWithError("the edit was not saved");
  }
  state.counters["ratio_to_plain_write"] = ratio;
  MediaStore::reset();
}
BENCHMARK(BM_SaveAnEditOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
