// A backup of 2,000 notes, the first of them each with a 1 MB image (500 MB
// in all; QEN_BENCH_MEDIA_MB sets another total), against the loopback
// Drive on its own thread of this process; then a second backup after 20
// edits, which writes only the changed documents' blobs; then a restore of
// the whole backup into the repository. Each reports its wall time, the
// longest stretch the program's event loop was held (by the wall clock and
// by the UI thread's CPU time) and the blobs written;
// the incremental run is also given as a ratio of the full one.
#include <QtCore/QElapsedTimer>
#include <QtCore/QtGlobal>
#include <algorithm>

#include "backup/backups.h"
#include "bridge/qen.h"
#include "drive_bench_kit.h"
#include "platform/media_store_io.h"

namespace {

using namespace repo_bench_kit;

constexpr int kDocs = 2000;
constexpr int kEdits = 20;
constexpr qsizetype kImageBytes = 1024 * 1024;

// How many notes hold an image: one per megabyte of media.
int withImage() {
  bool ok = false;
  const int mb = qEnvironmentVariableIntValue("QEN_BENCH_MEDIA_MB", &ok);
  return std::clamp(ok ? mb : 500, 0, kDocs);
}

// Bytes that differ from every other image's, so that none is stored once for two.
QByteArray imageBytes(int i) {
  QByteArray bytes(kImageBytes, char(i % 251));
  const QByteArray tag = QByteArray::number(i);
  bytes.replace(0, tag.size(), tag);
  return bytes;
}

template <typename T>
T resultOf(QCoro::Task<T> task) {
  std::optional<T> result;
  QCoro::Task<> keeping = [](QCoro::Task<T> task, std::optional<T>& result) -> QCoro::Task<> {
    result = co_await std::move(task);
  }(std::move(task), result);
  runNow(std::move(keeping));
  return *result;
}

qsizetype blobsOn(DriveThread& drive) {
  return drive.look([](const FakeDrive& fake) {
    qsizetype count = 0;
    for (const FakeDrive::File& file : fake.files()) count += file.name.startsWith(QStringLiteral("bkf-"));
    return count;
  });
}

void makeDocuments() {
  for (int i = 0; i < kDocs; ++i) {
    const QString id = QStringLiteral("n%1").arg(i, 4, 10, QChar(u'0'));
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    qen::setDocTitle(id, QStringLiteral("Note %1").arg(i), repo::nowMs());
    qen::noteSetText(id, filler(2000) + QString::number(i), repo::nowMs());
    if (i < withImage()) {
      const QString image = QStringLiteral("img-%1").arg(i);
      runNow(MediaStore::put(image, imageBytes(i)));
      qen::noteSetProp(id, QStringLiteral("images"), QStringLiteral(R"([{"id":"%1"}])").arg(image),
                       repo::nowMs());
    }
    Repo::_touch(id);
  }
}

struct Run {
  double ms = 0;
  double longestSliceMs = 0;
  double longestSliceCpuMs = 0;
  qsizetype blobs = 0;
};

Run backUp(Connected& session) {
  const qsizetype before = blobsOn(session.drive);
  SliceWatch slices;
  QElapsedTimer wall;
  wall.start();
  const bool made = resultOf(Repo::backupNow(QStringLiteral("manual")));
  Run run{double(wall.nsecsElapsed()) / 1e6, double(slices.longestNs) / 1e6, slices.longestCpuMs,
          blobsOn(session.drive) - before};
  if (!made) run.blobs = -1;
  return run;
}

void BM_Backup2000DocsThenIncremental(benchmark::State& state) {
  Connected session;
  makeDocuments();
  Run full, second;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Repo::resetBackupsForTests();
    state.ResumeTiming();
    full = backUp(session);
    state.PauseTiming();
    ++round;
    for (int i = 0; i < kEdits; ++i)
      qen::noteSetText(QStringLiteral("n%1").arg(i * 97, 4, 10, QChar(u'0')),
                       filler(2000) + QString::number(round), repo::nowMs());
    state.ResumeTiming();
    second = backUp(session);
  }
  if (full.blobs < 0 || second.blobs < 0) state.SkipWithError("a backup failed");
  state.counters["fullMs"] = full.ms;
  state.counters["fullBlobs"] = double(full.blobs);
  state.counters["incrementalMs"] = second.ms;
  state.counters["incrementalBlobs"] = double(second.blobs);
  state.counters["incrementalToFull"] = second.ms / full.ms;
  state.counters["fullLongestSliceMs"] = full.longestSliceMs;
  state.counters["fullLongestSliceCpuMs"] = full.longestSliceCpuMs;
  state.counters["incrementalLongestSliceMs"] = second.longestSliceMs;
  state.counters["incrementalLongestSliceCpuMs"] = second.longestSliceCpuMs;
  state.counters["mediaMB"] = double(withImage()) * double(kImageBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Backup2000DocsThenIncremental)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Restore2000Docs(benchmark::State& state) {
  Connected session;
  makeDocuments();
  if (!resultOf(Repo::backupNow(QStringLiteral("manual")))) state.SkipWithError("the backup failed");
  const QList<BackupRecord> backups = resultOf(Repo::listBackups());
  if (backups.isEmpty()) state.SkipWithError("no backup listed");
  double longestSliceMs = 0;
  double longestSliceCpuMs = 0;
  int restored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Repo::resetBackupsForTests();  // the blobs are fetched again
    SliceWatch slices;
    state.ResumeTiming();
    const std::optional<BackupRestoreResult> result = resultOf(Repo::restoreBackup(backups.front().fileId));
    state.PauseTiming();
    longestSliceMs = std::max(longestSliceMs, double(slices.longestNs) / 1e6);
    longestSliceCpuMs = std::max(longestSliceCpuMs, slices.longestCpuMs);
    restored = result ? result->restored : -1;
    state.ResumeTiming();
  }
  if (restored != kDocs) state.SkipWithError("the restore did not bring back every document");
  state.counters["restored"] = restored;
  state.counters["longestSliceMs"] = longestSliceMs;
  state.counters["longestSliceCpuMs"] = longestSliceCpuMs;
}
BENCHMARK(BM_Restore2000Docs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
