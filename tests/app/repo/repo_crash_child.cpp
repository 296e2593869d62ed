// A process that saves a burst of versions of one note through the
// repository and is killed by SIGKILL at its Nth file event: halfway through
// each large write, before and after each fsync and each rename of the
// saves. It prints "saved K" once version K's save has completed.
// Usage: repo_crash_child N VERSIONS   (N = 0 never kills)
// Or a burst of backups kept on this device, printing "backup K" once
// backup K is listed on disk:
// Usage: repo_crash_child backup N VERSIONS
// Or a save through a failing data folder (store_fault_child.h):
// Usage: repo_crash_child fault readonly|full
// Or a start over the store, killed halfway through the Nth write to the
// start-up index's log; it prints "loaded" when it was not killed:
// Usage: repo_crash_child index N
// Or saves of a note that go to its log, killed halfway through the Nth
// write to a document's log; it prints "saved K" once save K has completed:
// Usage: repo_crash_child log N VERSIONS
// Or steady input into one document for 5 s of a manual clock, then SIGKILL,
// printing "edit K AT" as edit K is made at AT ms (repo_steady_input.h):
// Usage: repo_crash_child steady note|strokes|cell|card
#include <dlfcn.h>

#include <unistd.h>
#include <QtCore/QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup/backups.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/held_edits.h"
#include "repo/repo_internal.h"
#include "repo_crash_payload.h"
#include "repo_steady_input.h"
#include "store_fault_child.h"

namespace {

constexpr size_t kLargeWrite = 65536;
// The saves' file events happen on the writer thread.
int killAtEvent = 0;
std::atomic<int> events = 0;
std::atomic<bool> counting = false;
// Counts the writes to files whose path holds this only, each one an event:
// the start-up index's log or the documents' logs.
const char* countedWrites = nullptr;

void fileEvent() {
  if (counting && ++events == killAtEvent) std::raise(SIGKILL);
}

template <typename Fn>
Fn realFunction(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Stand in for the C library's: every save flushes and renames through them.
extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = realFunction<int (*)(const char*, const char*)>("rename");
  if (countedWrites) return real(from, to);
  fileEvent();
  const int result = real(from, to);
  fileEvent();
  return result;
}

bool writesCounted(int fd) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  return length > 0 && std::string_view(path, size_t(length)).find(countedWrites) != std::string_view::npos;
}

// A large write is cut in half by a kill, as a crash in mid-write would.
extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto real = realFunction<ssize_t (*)(int, const void*, size_t)>("write");
  if (countedWrites) {
    if (!counting || !writesCounted(fd)) return real(fd, bytes, count);
  } else if (count <= kLargeWrite || !counting) {
    return real(fd, bytes, count);
  }
  if (events + 1 == killAtEvent) real(fd, bytes, count / 2);
  fileEvent();
  return real(fd, bytes, count);
}

extern "C" int fsync(int fd) {
  static const auto real = realFunction<int (*)(int)>("fsync");
  if (countedWrites) return real(fd);
  fileEvent();
  const int result = real(fd);
  fileEvent();
  return result;
}

QCoro::Task<int> saveBurst(int versions) {
  co_await KV::init();
  co_await Repo::init();
  counting = true;
  for (int version = 1; version <= versions; ++version) {
    qen::noteSetText(repo_crash::kNoteId, repo_crash::payload(version), repo::nowMs());
    Repo::_touch(repo_crash::kNoteId);
    co_await Repo::flush();
    if (Repo::storageError.value()) co_return 4;
    std::printf("saved %d\n", version);
    std::fflush(stdout);
  }
  co_return 0;
}

QString logVersion(int version) {
  QString text = QStringLiteral("v0");
  for (int n = 1; n <= version; ++n) text += QStringLiteral(" v%1").arg(n);
  return text;
}

// The first save of a start may write the whole note; those after it add to its log.
QCoro::Task<int> logBurst(int versions) {
  co_await KV::init();
  co_await Repo::init();
  if (!qen::docExists(repo_crash::kLogNoteId))
    qen::createDoc(repo_crash::kLogNoteId, QStringLiteral("note"), repo::nowMs());
  qen::noteSetText(repo_crash::kLogNoteId, logVersion(0), repo::nowMs());
  Repo::_touch(repo_crash::kLogNoteId);
  co_await Repo::flush();
  counting = true;
  for (int version = 1; version <= versions; ++version) {
    qen::noteSetText(repo_crash::kLogNoteId, logVersion(version), repo::nowMs());
    Repo::_touch(repo_crash::kLogNoteId);
    co_await Repo::flush();
    if (Repo::storageError.value()) co_return 4;
    std::printf("saved %d\n", version);
    std::fflush(stdout);
  }
  co_return 0;
}

// The start, then the writes it handed the writer.
QCoro::Task<int> startOverStore() {
  co_await KV::init();
  counting = true;
  co_await Repo::init();
  file_io::waitForWrites();
  std::printf("loaded\n");
  std::fflush(stdout);
  co_return 0;
}

// The saves the timers started end: their writes on the writer thread, then
// the turns that resume them here.
void settleSaves() {
  for (int turn = 0; turn < 100 && !Repo::_state._docWrites.isEmpty(); ++turn) {
    file_io::waitForWrites();
    QCoreApplication::processEvents();
  }
}

// Text is held as a screen holds it in its pause, which steady typing never
// lets end: the repository gets it only when its save asks. Strokes reach the
// repository as the pen lifts, the pen moving all the while.
QCoro::Task<int> steadyInput(QString kindName) {
  const steady_input::Kind* kind = steady_input::kindNamed(kindName);
  if (!kind) co_return 2;
  ManualClock clock;
  Clock::install(&clock);
  co_await KV::init();
  co_await Repo::init();
  qen::createDoc(kind->docId, kind->docKind, repo::nowMs());
  steady_input::prepare(*kind);
  Repo::_touch(kind->docId);
  Repo::_state._flushTimer->stop();
  co_await Repo::flush();
  QString held;
  const Subscription screen = Repo::writeHeldEdits.listen([&] {
    if (!held.isEmpty()) uncaught::launch(steady_input::writeText(*kind, std::exchange(held, QString())));
  });
  int made = 0;
  for (qint64 now = 0; now < steady_input::kKillAtMs; now += steady_input::kStepMs) {
    clock.advance(now - Clock::monotonicMs());
    settleSaves();
    if (kind->strokes) Repo::noteInkActivity();
    if (now % kind->everyMs != 0) continue;
    if (kind->strokes) {
      uncaught::launch(Repo::sketchAddStroke(kind->docId, 0, steady_input::stroke(made)));
    } else {
      held = steady_input::textAfter(made);
      Repo::noteHeldEdit();
    }
    std::printf("edit %d %lld\n", made++, static_cast<long long>(now));
    std::fflush(stdout);
  }
  std::raise(SIGKILL);
  co_return 6;
}

// Each backup holds the note at its version; the settings hold the list of device backups.
QCoro::Task<int> backupBurst(int versions) {
  co_await KV::init();
  storage_io::saveStoreOwner(QStringLiteral("crash@example.com"));
  co_await Repo::init();
  if (!qen::docExists(repo_crash::kNoteId))
    qen::createDoc(repo_crash::kNoteId, QStringLiteral("note"), repo::nowMs());
  counting = true;
  for (int version = 1; version <= versions; ++version) {
    qen::noteSetText(repo_crash::kNoteId, repo_crash::payload(version), repo::nowMs());
    const bool made = co_await Repo::backupNow();
    if (!made) co_return 4;
    co_await KV::flush();
    std::printf("backup %d\n", version);
    std::fflush(stdout);
  }
  co_return 0;
}

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  if (std::string_view(argv[1]) == "fault") return store_fault::run(argv[2]);
  if (std::string_view(argv[1]) == "steady") return QCoro::waitFor(steadyInput(QString::fromUtf8(argv[2])));
  if (std::string_view(argv[1]) == "log") {
    if (argc < 4) return 2;
    countedWrites = "/#logs/";
    killAtEvent = std::atoi(argv[2]);
    return QCoro::waitFor(logBurst(std::atoi(argv[3])));
  }
  if (std::string_view(argv[1]) == "index") {
    countedWrites = "start-index-log";
    killAtEvent = std::atoi(argv[2]);
    return QCoro::waitFor(startOverStore());
  }
  const bool backups = std::string_view(argv[1]) == "backup";
  if (backups) {
    if (argc < 4) return 2;
    ++argv;
  }
  killAtEvent = std::atoi(argv[1]);
  try {
    // The writes run on the writer thread; their results come back through
    // the event loop.
    if (backups) return QCoro::waitFor(backupBurst(std::atoi(argv[2])));
    return QCoro::waitFor(saveBurst(std::atoi(argv[2])));
  } catch (...) {
    return 5;
  }
}
