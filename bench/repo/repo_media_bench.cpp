// The media pipeline's costs: collecting the media references of 1,000
// documents of every kind (first from the core, then through the memo), and
// what a 50 MB upload to a loopback Drive, and its download back, cost the
// UI thread: its slices of work while the transfer runs, next to the same
// loop left idle as the reference of what the machine's own pauses give.
// The Drive stand-in runs on a thread of its own so that its work is not
// counted. On a busy machine, run it at a real-time priority
// (`chrt -f 10 build/bench/repo_media_bench`) so that other programs do not
// take the processor in the middle of a slice.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <algorithm>
#include <vector>

#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "platform/media_store_io.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"

namespace {

using namespace repo_bench_kit;

constexpr int kDocs = 1000;

QString core(int n, int k) { return QString::number(1'767'225'600'000LL + n * 10 + k); }

void makeDocs() {
  const double now = repo::nowMs();
  for (int n = 0; n < kDocs; ++n) {
    const QString id = QStringLiteral("doc%1").arg(n);
    switch (n % 4) {
      case 0:
        qen::createDoc(id, QStringLiteral("note"), now);
        qen::noteSetProp(id, QStringLiteral("images"),
                         QStringLiteral(R"([{"id":"img-%1"},{"id":"img-%2"}])").arg(core(n, 0), core(n, 1)),
                         now);
        qen::noteSetRecordings(
            id, QStringLiteral(R"([{"id":"rec-%1","title":"Talk","dur":12,"orig":{}}])").arg(core(n, 2)),
            now);
        qen::noteSetProp(
            id, QStringLiteral("atts"),
            QStringLiteral(R"([{"id":"att-%1","name":"a.pdf","mime":"application/pdf"}])").arg(core(n, 3)),
            now);
        break;
      case 1:
        qen::createDoc(id, QStringLiteral("tasklist"), now);
        qen::tasklistAddColumn(id, QStringLiteral("files"), now);
        for (int t = 0; t < 20; ++t) {
          const QString task = QStringLiteral("%1").arg(1'700'000'000'000'000LL + n * 100 + t);
          qen::taskAdd(id, task, QStringLiteral("Task %1").arg(t), now);
          if (t % 4 == 0)
            qen::taskSetField(id, task, QStringLiteral("files"),
                              QStringLiteral(R"([{"id":"cell-%1","mime":"audio/mp4"}])").arg(core(n, t)),
                              now);
        }
        break;
      case 2:
        qen::createDoc(id, QStringLiteral("sketchpad"), now);
        for (int p = 0; p < 5; ++p) {
          qen::sketchAddPage(id, now);
          qen::sketchSetPageSettings(
              id, p,
              QStringLiteral(
                  R"({"paper":"lined","images":[{"id":"img-%1","x":0.1}],"audio":[{"id":"pin-%2"}]})")
                  .arg(core(n, p), core(n, p + 5)),
              now);
        }
        break;
      default:
        qen::createDoc(id, QStringLiteral("flashcards"), now);
        for (int c = 0; c < 20; ++c) {
          const QString card = QStringLiteral("%1").arg(1'700'000'000'000'000LL + n * 100 + c);
          qen::cardAdd(id, card, QStringLiteral("Front"), QStringLiteral("Back"), now);
          if (c % 2 == 0)
            qen::cardSetMedia(
                id, card,
                QStringLiteral(
                    R"({"front":{"images":["img-%1"]},"back":{"audio":[{"id":"rec-%2","dur":2}]}})")
                    .arg(core(n, c), core(n, c + 1)),
                now);
        }
        break;
    }
  }
}

void BM_CollectReferences1000Docs(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  makeDocs();
  const QStringList ids = qen::listDocIds();
  const bool memo = state.range(0) == 1;
  qint64 files = 0;
  for (auto _ : state) {
    files = 0;
    if (!memo) Repo::_state._media.refsMemo.clear();
    for (const QString& id : ids)
      files += (memo ? Repo::_refsOf(id) : Repo::_docMediaRefs(id)).files().size();
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = double(files);
}
BENCHMARK(BM_CollectReferences1000Docs)->Arg(0)->Arg(1)->ArgName("memo")->Unit(benchmark::kMillisecond);

class TestStore : public DriveStorage {
 public:
  using DriveStorage::DriveStorage;
  QCoro::Task<DocBytesMap> loadAll() override { co_return DocBytesMap(); }
  QCoro::Task<> deleteDoc(const QString&) override { co_return; }
};

class BenchSync : public SyncService {
 public:
  explicit BenchSync(std::shared_ptr<DriveStorage> store) : store_(std::move(store)) {}
  bool hasDriveStore() override { return true; }
  bool syncSafe() override { return true; }
  std::shared_ptr<DriveStorage> driveStorage() override { return store_; }

 private:
  std::shared_ptr<DriveStorage> store_;
};

// The slices of the UI thread's work while a step runs, measured two ways.
// Each event that our code handles on it is one slice of its work, timed
// from its delivery to its return on the wall clock and on the thread's CPU
// clock. Besides, the stretches between two turns of its event loop under a
// ticker that keeps it turning (the ticker's own events are not counted as
// work), which adds every pause the system makes: on a virtual machine the
// host's too, which no clock of the guest leaves out.
struct UiSlices {
  std::vector<double> wall, cpu, turns;
  double longestMs = 0;
  QByteArray longestWhat;  // the class and event type of the longest event

  template <typename T>
  void during(QCoro::Task<T> step) {
    QElapsedTimer sinceTurn;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      turns.push_back(sinceTurn.nsecsElapsed() / 1e6);
      sinceTurn.restart();
    });
    sinceTurn.start();
    ticker.start();
    TimedApp::timing = this;
    TimedApp::instrument = &ticker;
    runNow(std::move(step));
    TimedApp::timing = nullptr;
    ticker.stop();
  }
  // The longest slice, the one at the 99.9th percentile, and how many were
  // over 2 ms.
  void report(benchmark::State& state) const {
    put(state, "event_ms", wall);
    put(state, "event_cpu_ms", cpu);
    put(state, "turn_gap_ms", turns);
    if (!longestWhat.isEmpty()) fprintf(stderr, "longest event: %s\n", longestWhat.constData());
  }

  // Times every event the UI thread handles outside another one.
  class TimedApp : public QCoreApplication {
   public:
    using QCoreApplication::QCoreApplication;
    static inline UiSlices* timing = nullptr;
    static inline QObject* instrument = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
      if (!timing || depth_ > 0 || receiver == instrument || QThread::currentThread() != thread())
        return QCoreApplication::notify(receiver, event);
      // The receiver may be gone once the event is handled.
      const QByteArray what = receiver->metaObject()->className() + QByteArray(" event ") +
                              QByteArray::number(int(event->type()));
      ++depth_;
      QElapsedTimer wall;
      wall.start();
      const double cpuAtStart = threadCpuMs();
      const bool handled = QCoreApplication::notify(receiver, event);
      const double cpuUsed = threadCpuMs() - cpuAtStart;
      --depth_;
      if (timing) {
        const double ms = wall.nsecsElapsed() / 1e6;
        if (ms > timing->longestMs) {
          timing->longestMs = ms;
          timing->longestWhat = what;
        }
        timing->wall.push_back(ms);
        timing->cpu.push_back(cpuUsed);
      }
      return handled;
    }

   private:
    static inline int depth_ = 0;
  };

 private:
  static void put(benchmark::State& state, const std::string& name, std::vector<double> slices) {
    if (slices.empty()) return;
    std::sort(slices.begin(), slices.end());
    state.counters["longest_" + name] = slices.back();
    state.counters["p999_" + name] = slices[std::size_t(double(slices.size() - 1) * 0.999)];
    state.counters["over2ms_" + name] =
        double(slices.end() - std::upper_bound(slices.begin(), slices.end(), 2.0));
  }
};

// A loopback Drive served from a thread of its own, as Google would, while
// the transfers run on this one; a document with a 50 MB recording.
class LoopbackDrive {
 public:
  LoopbackDrive() {
    MediaStore::reset();  // the store's folder is the workspace's
    onDriveThread_.moveToThread(&driveThread_);
    driveThread_.start();
    QMetaObject::invokeMethod(
        &onDriveThread_, [this] { fake_ = new FakeDrive; }, Qt::BlockingQueuedConnection);
    DriveStorage::apiHost() = fake_->host();
    qen::createDoc(doc, QStringLiteral("note"), repo::nowMs());
    QByteArray content(50 * 1000 * 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 31 + i / 977);
    runNow(MediaStore::put(big, content));
    // The app makes its HTTP client at its first request, long before a
    // media transfer; a small upload outside the measurement makes it here.
    runNow(MediaStore::put(QStringLiteral("rec-warm"), QByteArray(1024, 'w')));
    freshStore();
    runNow(Repo::uploadMedia(QStringLiteral("rec-warm"), doc));
  }
  ~LoopbackDrive() {
    QMetaObject::invokeMethod(
        &onDriveThread_, [this] { delete fake_; }, Qt::BlockingQueuedConnection);
    driveThread_.quit();
    driveThread_.wait();
  }

  // A store with a new root folder: a new file for every upload.
  void freshStore() {
    auto store = std::make_shared<TestStore>(std::make_shared<DriveAuth>(
        QStringLiteral("client"), QStringLiteral("ya29.drive"), Clock::nowMs() + 3'600'000));
    store->_rootId = QStringLiteral("root-%1").arg(round_++);
    Repo::_syncEngine = std::make_shared<BenchSync>(store);
  }

  const QString doc = QStringLiteral("doc-big");
  const QString big = QStringLiteral("rec-big");

 private:
  QThread driveThread_;
  QObject onDriveThread_;
  FakeDrive* fake_ = nullptr;
  int round_ = 0;
};

void BM_Upload50MBOnTheUiThread(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  LoopbackDrive drive;
  UiSlices slices;
  for (auto _ : state) {
    drive.freshStore();
    slices.during(Repo::uploadMedia(drive.big, drive.doc));
  }
  slices.report(state);
}
BENCHMARK(BM_Upload50MBOnTheUiThread)->Iterations(3)->Unit(benchmark::kMillisecond);

// The recording fetched back from Drive, as another device does when a note
// that holds it is opened.
void BM_Download50MBOnTheUiThread(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  LoopbackDrive drive;
  drive.freshStore();
  runNow(Repo::uploadMedia(drive.big, drive.doc));
  UiSlices slices;
  bool fetched = true;
  for (auto _ : state) {
    slices.during([](QString id, bool& fetched) -> QCoro::Task<> {
      auto fetching = Repo::fetchMedia(id);
      const bool ok = co_await std::move(fetching);
      fetched = fetched && ok;
    }(drive.big, fetched));
  }
  if (!fetched) state.SkipWithError("the download failed");
  slices.report(state);
}
BENCHMARK(BM_Download50MBOnTheUiThread)->Iterations(3)->Unit(benchmark::kMillisecond);

// The reference for both: the same loop, turning while the step only waits
// as long as an upload takes. Its slices are what this machine's scheduling
// alone gives, with no transfer on any thread.
void BM_IdleLoopReference(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  UiSlices slices;
  for (auto _ : state) {
    slices.during(Clock::delay(800));
  }
  slices.report(state);
}
BENCHMARK(BM_IdleLoopReference)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks<UiSlices::TimedApp>(argc, argv); }
