// One device of the two-device sync tests: its own application folders,
// settings, local store and core, signed in to the test's loopback Drive.
// It reads one command a line from standard input and answers each with one
// line on standard output.
//   sync | note ID TEXT | clear ID | title ID TEXT | trash ID | folder ID |
//   move ID FOLDER | forget ID | flush | show ID | quit
#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/clock.h"
#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "give_way_turn.h"
#include "memory_credentials.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"
#include "task_outcome.h"
#include "until.h"

namespace {

// Timers stand still: the test decides when each device syncs. Zero delays
// fall due on every turn, so that work giving way goes on.
ManualClock* deviceClock = nullptr;

template <typename T>
std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T>&& task) {
  auto outcome = watch(std::move(task));
  until([&] { return outcome->done; }, 20'000, [] { giveWayTurn(*deviceClock, 5); });
  return outcome;
}

void answer(const QString& line) { std::cout << line.toStdString() << std::endl; }

QString show(const QString& id) {
  if (!qen::docExists(id)) return QStringLiteral("gone");
  const QString parent = Repo::parentFolderOf(id).value_or(QStringLiteral("home"));
  return QStringLiteral("text=%1 title=%2 trashed=%3 in=%4")
      .arg(qen::noteText(id), qen::docTitle(id),
           qen::isTrashed(id) ? QStringLiteral("1") : QStringLiteral("0"), parent);
}

QString fail(const std::exception_ptr& error) {
  return QStringLiteral("failed ") + QString::fromStdString(errorText(error));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  ManualClock clock;
  deviceClock = &clock;
  Clock::install(&clock);
  DriveStorage::apiHost() = QString::fromUtf8(argv[1]);
  qputenv(NativeLib::kLibraryDirVariable, argv[2]);

  auto credentials = std::make_shared<MemoryCredentialState>();
  if (run(KV::init())->failed()) return 3;
  if (run(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials)))->failed())
    return 3;
  storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + 24 * 3'600'000LL);
  storage_io::saveDriveAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), {});
  storage_io::saveStoreOwner(QStringLiteral("ada@example.com"));
  Repo::_syncEngine = std::make_shared<DriveSyncEngine>();
  if (const auto started = run(Repo::init()); started->failed()) {
    answer(fail(started->error));
    return 4;
  }
  if (!*run(Repo::tryAutoConnect())->value) return 5;
  answer(QStringLiteral("ready"));

  std::string raw;
  while (std::getline(std::cin, raw)) {
    const QString line = QString::fromStdString(raw);
    const QStringList words = line.split(u' ');
    const QString command = words.value(0);
    const QString id = words.value(1);
    const QString rest = words.mid(2).join(u' ');
    const double now = repo::nowMs();
    if (command == u"quit") break;
    if (command == u"sync") {
      const auto outcome = run(Repo::syncNow());
      answer(outcome->failed() ? fail(outcome->error) : QStringLiteral("synced %1").arg(*outcome->value));
    } else if (command == u"note") {
      if (!qen::docExists(id)) qen::createDoc(id, QStringLiteral("note"), now);
      qen::noteSetText(id, rest, now);
      Repo::_touch(id);
      answer(QStringLiteral("ok"));
    } else if (command == u"clear") {
      qen::noteSetText(id, QString(), now);
      Repo::_touch(id);
      answer(QStringLiteral("ok"));
    } else if (command == u"title") {
      run(Repo::setDocTitle(id, rest));
      answer(QStringLiteral("ok"));
    } else if (command == u"trash") {
      run(Repo::trashDoc(id));
      answer(QStringLiteral("ok"));
    } else if (command == u"folder") {
      qen::createDoc(id, QStringLiteral("folder"), now);
      Repo::_touch(id);
      answer(QStringLiteral("ok"));
    } else if (command == u"move") {
      run(Repo::moveDoc(id, rest));
      answer(QStringLiteral("ok"));
    } else if (command == u"forget") {
      const auto outcome = run(Repo::deleteForever(id));
      answer(outcome->failed() ? fail(outcome->error) : QStringLiteral("ok"));
    } else if (command == u"flush") {
      run(Repo::flush());
      run(KV::flush());
      answer(QStringLiteral("ok"));
    } else if (command == u"show") {
      answer(show(id));
    } else {
      answer(QStringLiteral("unknown ") + command);
    }
  }
  run(Repo::flush());
  run(KV::flush());
  return 0;
}
