// The home's tile previews over 1,000 mixed documents: the whole run, and the
// longest stretch it held the UI thread between two turns of the event loop. Cold runs read every
// sketchpad's first page again; warm runs serve them from the first-page
// cache, as every run after the first does.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"
#include "store_maker.h"

namespace {

using namespace repo_bench_kit;

constexpr int kDocs = 1000;
constexpr int kFolders = 100;
constexpr int kKidsPerFolder = 4;

void makeNote(const QString& id, int n, double now) {
  qen::createDoc(id, QStringLiteral("note"), now);
  qen::noteSetText(id, filler(400 + n % 800), now);
  if (n % 3 == 0)
    qen::noteSetProp(id, QStringLiteral("images"), QStringLiteral(R"([{"id":"m%1","line":2}])").arg(n), now);
}

void makeTaskList(const QString& id, int n, double now) {
  qen::createDoc(id, QStringLiteral("tasklist"), now);
  qen::tasklistSetSettings(id, QStringLiteral(R"({"collapsed":[],"sortMode":"manual"})"), now);
  for (int t = 0; t < 25; ++t) {
    const QString task = QStringLiteral("%1").arg(1'700'000'000'000'000LL + n * 100 + t);
    qen::taskAdd(id, task, QStringLiteral("Task %1 of list %2").arg(t).arg(n), now);
    if (t % 4 == 1) qen::taskSetField(id, task, QStringLiteral("st"), QStringLiteral("1"), now);
    if (t % 5 == 0)
      qen::taskSetField(id, task, QStringLiteral("deadline"), QStringLiteral("2026-03-04T10:00:00"), now);
    if (t % 3 == 0) {
      qen::taskSetCompleted(id, task, true, now);
      qen::taskSetField(id, task, QStringLiteral("completed_date"),
                        QStringLiteral("2026-01-%1").arg(t % 28 + 1), now);
    }
  }
}

void makeSketchpad(const QString& id, int n, double now) {
  qen::createDoc(id, QStringLiteral("sketchpad"), now);
  qen::sketchAddPage(id, now);
  for (int s = 0; s < 50; ++s) qen::sketchAddStroke(id, 0, strokeText(n + s), now);
}

void makeDeck(const QString& id, int n, double now) {
  qen::createDoc(id, QStringLiteral("flashcards"), now);
  for (int c = 0; c < 30; ++c) {
    const QString card = QStringLiteral("%1").arg(1'700'000'000'000'000LL + n * 100 + c);
    qen::cardAdd(id, card, QStringLiteral("Front %1").arg(c), QStringLiteral("Back %1").arg(c), now);
  }
}

// 900 documents of the four kinds in turn and 100 folders, each holding 4 of
// them: the home shows the folders and the 500 others.
void makeHome() {
  const double now = repo::nowMs();
  QStringList docs;
  for (int n = 0; n < kDocs - kFolders; ++n) {
    const QString id = QStringLiteral("doc%1").arg(n);
    switch (n % 4) {
      case 0:
        makeNote(id, n, now);
        break;
      case 1:
        makeTaskList(id, n, now);
        break;
      case 2:
        makeSketchpad(id, n, now);
        break;
      default:
        makeDeck(id, n, now);
        break;
    }
    qen::setDocTitle(id, QStringLiteral("Document %1").arg(n), now);
    docs.push_back(id);
  }
  for (int f = 0; f < kFolders; ++f) {
    const QString id = QStringLiteral("folder%1").arg(f);
    qen::createDoc(id, QStringLiteral("folder"), now);
    qen::setDocTitle(id, QStringLiteral("Folder %1").arg(f), now);
    for (int k = 0; k < kKidsPerFolder; ++k) qen::folderAddChild(id, docs[f * kKidsPerFolder + k], now);
  }
}

// The system clock, with the time from each resumption by a timer to the
// next timer's arming (or the end of the run) measured: one slice each.
class SliceTimingClock : public ClockSource {
 public:
  explicit SliceTimingClock(ClockSource& inner) : inner_(inner) { since_.start(); }

  qint64 wallMs() const override { return inner_.wallMs(); }
  qint64 monotonicMs() const override { return inner_.monotonicMs(); }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    endSlice();
    return inner_.createTimer([this, onFire = std::move(onFire)] {
      sliceStart_ = since_.nsecsElapsed();
      onFire();
    });
  }

  void startRun() { sliceStart_ = since_.nsecsElapsed(); }
  void endSlice() {
    const qint64 ns = since_.nsecsElapsed() - sliceStart_;
    longestNs = std::max(longestNs, ns);
    totalNs += ns;
    ++count;
  }

  qint64 longestNs = 0;
  qint64 totalNs = 0;
  qint64 count = 0;

 private:
  ClockSource& inner_;
  QElapsedTimer since_;
  qint64 sliceStart_ = 0;
};

qsizetype loadPreviewsNow() {
  qsizetype previews = 0;
  bool done = false;
  [](bool& done, qsizetype& previews) -> QCoro::Task<> {
    previews = (co_await Repo::loadPreviews()).size();
    done = true;
  }(done, previews);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return previews;
}

void BM_LoadPreviewsOf1000(benchmark::State& state) {
  const bool cold = state.range(0) == 0;
  Workspace workspace;
  workspace.start();
  makeHome();
  runNow(Repo::loadPreviews());
  SliceTimingClock slices(Clock::source());
  Clock::install(&slices);
  qsizetype previews = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      Repo::_state._pageStrokes = StrokeCache();
      state.ResumeTiming();
    }
    slices.startRun();
    previews = loadPreviewsNow();
    slices.endSlice();
  }
  Clock::install(nullptr);
  state.SetLabel(cold ? "cold first pages" : "warm first pages");
  state.counters["previews"] = double(previews);
  state.counters["longestSliceMs"] = double(slices.longestNs) / 1e6;
  state.counters["meanSliceMs"] = double(slices.totalNs) / double(std::max<qint64>(slices.count, 1)) / 1e6;
  state.counters["slicesPerRun"] = double(slices.count) / double(state.iterations());
}
BENCHMARK(BM_LoadPreviewsOf1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a tile draws of a preview of these kinds, as one text.
QString drawn(const DocPreview& preview) {
  QStringList parts = {QString::number(preview.badge),
                       preview.note.value_or(QStringLiteral("-")),
                       preview.cards.join(u'|'),
                       preview.cardBacks.join(u'|'),
                       preview.strokes.texts().join(u'|'),
                       preview.sketchSettings.value_or(QStringLiteral("-")),
                       preview.sketchText,
                       preview.sketchPaper};
  for (const TaskLine& line : preview.tasks)
    parts.push_back(QStringLiteral("%1 %2%3%4 %5 %6")
                        .arg(line.text)
                        .arg(int(line.done))
                        .arg(int(line.sub))
                        .arg(int(line.ghost))
                        .arg(line.count)
                        .arg(line.due ? line.due->toString(Qt::ISODate) : QStringLiteral("-")));
  return parts.join(u'\n');
}

// One tile's preview of a document made edit by edit, as the shared store
// maker makes them (task lists of 400 rows, notes of 1,200 edits, sketchpads
// of 330 strokes, decks of 300 cards), per kind: 40 documents in the core.
void BM_PreviewOfEdited(benchmark::State& state) {
  static const QStringList kinds = {QStringLiteral("tasklist"), QStringLiteral("note"),
                                    QStringLiteral("sketchpad"), QStringLiteral("flashcards")};
  const QString& kind = kinds[state.range(0)];
  Workspace workspace;
  workspace.start();
  constexpr int kCount = 40;
  QStringList ids;
  for (int i = 0; i < kCount; ++i) {
    const QString id = QStringLiteral("edited%1").arg(i);
    qen::docImport(id, store_maker::editedTemplate(kind, i % store_maker::kTemplatesPerKind));
    ids.push_back(id);
  }
  QString shown;
  for (auto _ : state) {
    Repo::_state._pageStrokes = StrokeCache();
    for (const QString& id : ids) benchmark::DoNotOptimize(Repo::_preview(id));
  }
  for (const QString& id : ids) shown += drawn(Repo::_preview(id));
  // The label tells two builds' previews apart when they differ.
  state.SetLabel(QStringLiteral("%1 %2").arg(kind).arg(qHash(shown, 0), 16, 16, QChar(u'0')).toStdString());
  state.counters["perDoc"] = benchmark::Counter(
      double(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewOfEdited)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
