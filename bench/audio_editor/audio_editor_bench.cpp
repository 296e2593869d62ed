// A 60-minute recording at its edit rate (12 kHz). Peaks: the editor's 5 ms
// peak blocks computed on workers, beside one plain pass that finds the
// loudest sample; counted are the ratio of the two and the longest the UI
// thread was held meanwhile. Save: an edit that cuts a minute out
// of the middle, rendered, encoded and written to the media store, beside a
// plain write of a file of the same size; counted is the ratio. Scrub: the
// waveform's frames while the playhead moves, beside frames that repaint the
// same picture.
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
#include "screens/audio_editor/waveform_scale.h"
#include "screens/audio_editor/waveform_view.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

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

// The waveform of the hour at 1000 px, the whole hour in view or a minute of it.
struct HourWaveform {
  ui::test_kit::UiEnvironment env;
  WaveformView* view = new WaveformView;
  ui::test_kit::TestWindow window{QSize(1000, WaveformView::kHeight), view};

  explicit HourWaveform(double viewSpan) {
    const audio_edit::Samples& samples = hour();
    std::vector<float> peaks = QCoro::waitFor(audio_edit::peakBlocksAsync(samples, kRate / 200));
    WaveformInputs inputs;
    inputs.pyramid = std::make_shared<const waveform_scale::Pyramid>(waveform_scale::peakPyramid(peaks));
    inputs.secondsPerPeak = 0.005;
    inputs.window = {.total = 3600, .viewStart = 1800, .viewSpan = viewSpan, .selStart = {}, .selEnd = {}};
    inputs.playhead = 1800;
    inputs.joins = std::make_shared<const std::vector<double>>();
    view->setInputs(inputs);
    env.pump(16);
  }
};

// Frames of a scrub: the playhead moves a little each frame and the view repaints; beside frames that
// repaint the same picture (the reference, in the same run).
void scrubFrames(benchmark::State& state, double viewSpan, bool moving) {
  HourWaveform waveform(viewSpan);
  std::vector<double> ms;
  QElapsedTimer t;
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  double playhead = 1800;
  for (auto _ : state) {
    if (moving) {
      WaveformInputs inputs = waveform.view->inputs();
      playhead += viewSpan / 500;
      inputs.playhead = playhead;
      waveform.view->setInputs(inputs);
    } else {
      waveform.view->update();
    }
    t.start();
    waveform.env.pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
}

void BM_ScrubFrameWholeHour(benchmark::State& state) { scrubFrames(state, 3600, true); }
void BM_ScrubFrameOneMinute(benchmark::State& state) { scrubFrames(state, 60, true); }
void BM_ReferenceStillFrameWholeHour(benchmark::State& state) { scrubFrames(state, 3600, false); }
BENCHMARK(BM_ScrubFrameWholeHour)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ScrubFrameOneMinute)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ReferenceStillFrameWholeHour)->Unit(benchmark::kMillisecond)->Iterations(300);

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
