// What a user waits for at start-up: the time from the program's start to the
// home's first painted tiles and to every tile in view painted, over a store
// of documents with their editing history (the shared store maker), and the
// peak resident memory, and the CPU time of all threads until the start has
// settled (every piece of start-up work done and quiet for 2 s after the
// tiles in view: the home's list built, the reminder scan run, no cover
// resolving or being drawn), and how many documents were read in from the
// start-up index and from the heads beside their files, how many task lists the reminder scans read and how
// many task schedules they read, and the bytes of stored states the core holds in memory once settled beside
// their budget (with --read-all, again after every document was read once through the core, as a sync
// pass's push or a search reads them). Each start runs in a fresh process, as the program does, with an
// empty cover cache. The longest stretch the UI thread spent on one event between the first tiles and
// settled is printed too, with how many task lists and covers it read and drew, and on a line of its own
// what it delivered; and the longest of those in which the reminder scan's walk read task schedules, with
// the lists it read.
// bench/home/startup_compare runs two builds in turns and prints medians and spreads,
// bench/home/startup_cpu_ratio sets the CPU time over a store against that
// over an empty store.
//
//   home_startup_bench make DIR COUNT   makes the store in DIR
//   home_startup_bench run DIR [--settle MS] [--frames] [--cache DIR] [--read-all]
//       starts over DIR in a 1280 x 800 window on the offscreen platform and
//       prints one line of figures; --settle keeps running at least that
//       long after the tiles in view (default 6000 ms: the cover pass and the
//       reminder scan come in that time), and on until the start settled;
//       --frames logs each painted frame's time; --cache keeps the cover
//       cache in that folder (a second run over it is a second start)
//       instead of an empty one; --read-all then exports every document
//       and prints a second line: the held bytes and the peak after it.
#include <sys/resource.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

#include "bridge/qen.h"
#include "built_paths.h"
#include "calendar/notification_center.h"
#include "main/startup_services.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "repo/repo_internal.h"
#include "screens/home/doc_tile.h"
#include "screens/home/folder_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/split_shell.h"
#include "sketch_covers/sketch_thumb.h"
#include "store_maker.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

QElapsedTimer sinceStart;

double nowMs() { return double(sinceStart.nsecsElapsed()) / 1e6; }

// VmHWM of /proc/self/status: the peak resident set so far, in MiB.
double peakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

// User and system time of every thread of the process so far, in ms.
double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for that long, sleeping while there is nothing to do (processEvents with a time
// would spin and count as CPU time of the start).
void pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The start has settled once all its work has been quiet this long: the home's list built, the
// reminder scan run and none queued, no cover resolving or being drawn, no pass armed or running.
constexpr double kQuietMs = 2000;

bool startWorkQuiet() {
  return Repo::_state._homeListsBuilding == 0 && NotificationCenter::quiet() && SketchThumbStore::quiet();
}

void pointAt(const QString& dir) {
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir + QStringLiteral("/data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir + QStringLiteral("/config")));
  // The bench's own core unless a run names another build's.
  if (!qEnvironmentVariableIsSet(NativeLib::kLibraryDirVariable))
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
}

int make(const QString& dir, int count) {
  QDir().mkpath(dir);
  pointAt(dir);
  repo_bench_kit::runNow(KV::init());
  repo_bench_kit::runNow(Repo::init());
  QElapsedTimer timer;
  timer.start();
  const qint64 bytes = store_maker::makeStore(count, store_maker::History::edited);
  std::printf("made %d documents with history, %.1f MB stored, in %.1f s\n", count,
              double(bytes) / (1024 * 1024), double(timer.elapsed()) / 1000);
  return 0;
}

// Times each event the UI thread delivers from its event loop, while watching: the longest one, what
// it was, and the task lists the reminder scan read and the covers drawn in it; and the longest one in
// which the scan's walk read schedules.
class TimedApp : public QApplication {
 public:
  using QApplication::QApplication;

  bool watching = false;
  double longestMs = 0;
  int longestListsRead = 0;
  int longestCoversDrawn = 0;
  QByteArray longestWhat = "none";
  double longestWalkMs = 0;
  int longestWalkListsRead = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!watching || depth_ > 0) return QApplication::notify(receiver, event);
    const int listsRead = Repo::_state._triggerListsRead;
    const int schedulesRead = Repo::_state._triggerSchedulesRead;
    const int coversDrawn = SketchThumbStore::coversDrawn();
    const QEvent::Type type = event->type();
    const double began = nowMs();
    ++depth_;
    const bool done = QApplication::notify(receiver, event);
    --depth_;
    const double took = nowMs() - began;
    if (Repo::_state._triggerSchedulesRead > schedulesRead && took > longestWalkMs) {
      longestWalkMs = took;
      longestWalkListsRead = Repo::_state._triggerListsRead - listsRead;
    }
    if (took > longestMs) {
      longestMs = took;
      longestListsRead = Repo::_state._triggerListsRead - listsRead;
      longestCoversDrawn = SketchThumbStore::coversDrawn() - coversDrawn;
      longestWhat = QByteArray(receiver ? receiver->metaObject()->className() : "?") + " event " +
                    QByteArray::number(int(type));
    }
    return done;
  }

 private:
  int depth_ = 0;
};

// Watches the paints of the tiles: the first one, and the moment every tile
// in the window has been painted.
class TilePaints : public QObject {
 public:
  explicit TilePaints(QWidget* window, bool logFrames) : window_(window), logFrames_(logFrames) {}

  double readyMs = -1;
  double firstTilesMs = -1;
  double allInViewMs = -1;
  int tilesInView = 0;
  double rssAtTilesMb = 0;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (logFrames_ && watched == window_) std::printf("frame %.1f ms\n", nowMs());
    if (auto* tile = dynamic_cast<DocTile*>(watched)) {
      if (!painted_.contains(tile)) {
        painted_.insert(tile);
        connect(tile, &QObject::destroyed, this, [this, tile] { painted_.remove(tile); });
      }
      if (firstTilesMs < 0) {
        firstTilesMs = nowMs();
        static_cast<TimedApp*>(qApp)->watching = true;
      }
      if (allInViewMs < 0 && !checkQueued_) {
        checkQueued_ = true;
        QTimer::singleShot(0, this, [this] { check(); });
      }
    }
    return false;
  }

 private:
  void check() {
    checkQueued_ = false;
    // In view: some of it on screen, neither clipped away by the scrolling
    // area nor covered.
    const auto inView = [](const QWidget* widget) {
      return widget->isVisible() && !widget->visibleRegion().isEmpty();
    };
    int shown = 0;
    for (DocTile* tile : ui::test_kit::childrenOfType<DocTile>(window_)) {
      if (!inView(tile)) continue;
      if (!painted_.contains(tile)) return;
      ++shown;
    }
    for (SkeletonTile* skeleton : ui::test_kit::childrenOfType<SkeletonTile>(window_)) {
      if (inView(skeleton)) return;
    }
    if (shown == 0) return;
    allInViewMs = nowMs();
    tilesInView = shown;
    rssAtTilesMb = peakRssMb();
  }

  QWidget* window_;
  bool logFrames_;
  bool checkQueued_ = false;
  QSet<const QObject*> painted_;
};

// Every document exported once, as a sync pass's push does, and the stored states held after it.
void readAll() {
  for (const QString& id : qen::listDocIds()) qen::docExport(id);
  std::printf("readAll heldMB=%.1f heldBudgetMB=%.1f peakRssMB=%.1f\n", qen::docHeldBytes() / double(1 << 20),
              double(Repo::kHeldStatesBytes) / double(1 << 20), peakRssMb());
}

int run(const QString& dir, qint64 settleMs, bool logFrames, const QString& cacheDir, bool readAllAfter) {
  pointAt(dir);
  // A fresh start: no covers on disk yet.
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheDir.isEmpty() ? cache.path() : cacheDir));
  const std::shared_ptr<StartupServices> services = StartupServices::current;
  repo_bench_kit::runNow(KV::init());
  folder_screen::registerScreen();
  SplitShell::setHomeFactory([](AppThemeKey key) { return new HomeScreen(key); });
  auto* shell = new SplitShell(AppThemeKey::standardLight);
  ui::test_kit::TestWindow window(QSize(1280, 800), shell);
  TilePaints paints(window.widget(), logFrames);
  qApp->installEventFilter(&paints);
  // An empty store shows no tile: its home is in view once the repository is ready.
  bool emptyStore = false;
  Subscription ready = Repo::ready.listen([&paints, &emptyStore](bool on) {
    if (!on || paints.readyMs >= 0) return;
    paints.readyMs = nowMs();
    emptyStore = qen::listDocIds().isEmpty();
  });
  services->bindCovers();
  bool started = false;
  [](std::shared_ptr<StartupServices> services, bool& started) -> QCoro::Task<> {
    co_await services->initRepo();
    services->startNotificationCenter();
    started = true;
  }(services, started);
  constexpr double kGiveUpMs = 120'000;
  auto* app = static_cast<TimedApp*>(qApp);
  while (paints.allInViewMs < 0 && !emptyStore && nowMs() < kGiveUpMs) pump(50);
  app->watching = true;
  const double settleUntil = nowMs() + double(settleMs);
  constexpr double kSettleGiveUpMs = 900'000;
  double quietSince = -1, cpuAtQuiet = -1, settledMs = -1;
  while (nowMs() < kSettleGiveUpMs && (settledMs < 0 || nowMs() < settleUntil)) {
    pump(50);
    if (settledMs >= 0) continue;
    if (!startWorkQuiet()) {
      quietSince = -1;
    } else if (quietSince < 0) {
      quietSince = nowMs();
      cpuAtQuiet = cpuMs();
    } else if (nowMs() - quietSince >= kQuietMs) {
      settledMs = quietSince;
      app->watching = false;
    }
  }
  qApp->removeEventFilter(&paints);
  app->watching = false;
  std::printf("longest slice: %s\n", app->longestWhat.constData());
  std::printf(
      "docs=%lld readyMs=%.1f firstTilesMs=%.1f allInViewMs=%.1f tilesInView=%d rssAtTilesMB=%.1f "
      "peakRssMB=%.1f settledMs=%.1f cpuMs=%.1f coversDrawn=%d widestDrawn=%d fromIndex=%d "
      "fromHeads=%d listsScanned=%d schedulesRead=%d heldMB=%.1f heldBudgetMB=%.1f longestSliceMs=%.1f "
      "sliceListsRead=%d sliceCoversDrawn=%d longestWalkSliceMs=%.1f walkSliceListsRead=%d "
      "listsReadBehind=%d\n",
      qlonglong(Repo::ready.value() ? qen::listDocIds().size() : 0), paints.readyMs, paints.firstTilesMs,
      paints.allInViewMs, paints.tilesInView, paints.rssAtTilesMb, peakRssMb(), settledMs,
      settledMs >= 0 ? cpuAtQuiet : -1, SketchThumbStore::coversDrawn(), SketchThumbStore::widestDrawn(),
      Repo::_state._startIndexTaken, Repo::_state._startHeadsTaken, Repo::_state._triggerListsRead,
      Repo::_state._triggerSchedulesRead, qen::docHeldBytes() / double(1 << 20),
      double(Repo::kHeldStatesBytes) / double(1 << 20), app->longestMs, app->longestListsRead,
      app->longestCoversDrawn, app->longestWalkMs, app->longestWalkListsRead,
      Repo::_state._triggerListsReadBehind);
  if (readAllAfter) readAll();
  std::fflush(stdout);
  // The process ends here, as a closed program does; tearing the services
  // down is not what is measured.
  std::_Exit(started && (paints.allInViewMs >= 0 || emptyStore) ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  sinceStart.start();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  TimedApp app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() >= 4 && args[1] == u"make") return make(args[2], args[3].toInt());
  if (args.size() >= 3 && args[1] == u"run") {
    const qsizetype settle = args.indexOf(QStringLiteral("--settle"));
    const qint64 settleMs = settle > 0 && settle + 1 < args.size() ? args[settle + 1].toLongLong() : 6000;
    const qsizetype cache = args.indexOf(QStringLiteral("--cache"));
    const QString cacheDir = cache > 0 && cache + 1 < args.size() ? args[cache + 1] : QString();
    return run(args[2], settleMs, args.contains(QStringLiteral("--frames")), cacheDir,
               args.contains(QStringLiteral("--read-all")));
  }
  std::fprintf(stderr,
               "usage: home_startup_bench make DIR COUNT | run DIR [--settle MS] [--frames] [--cache DIR] "
               "[--read-all]\n");
  return 2;
}
