// A process that saves the settings store and is killed by SIGKILL at its
// Nth rename, between writing a temporary file and moving it into place.
// Usage: kv_crash_child N   (N = 0 never kills)
// Or a start of the program as the user would see it: the store is loaded,
// the count of starts in "starts" goes up by one and is saved; with a user
// id, the process runs as that user, for whom permission bits count.
// Usage: kv_crash_child start [UID]
#include <dlfcn.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/kv_io.h"

namespace {
int killAtRename = 0;
int renames = 0;
}  // namespace

// Stands in for the C library's rename: the save renames through it.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (++renames == killAtRename) std::raise(SIGKILL);
  using RenameFn = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

QCoro::Task<> saveNewValues() {
  co_await KV::init();
  KV::set("small", "new");
  KV::set("big", QString(70'000, u'B'));
  co_await KV::flush();
}

// Exit codes of a start.
constexpr int kStartSaved = 0;
constexpr int kStartSaveFailed = 6;
constexpr int kCannotSwitchUser = 77;

QCoro::Task<int> startOnce() {
  co_await KV::init();
  KV::set("starts", QString::number(KV::get("starts").value_or("0").toInt() + 1));
  co_await KV::flush();
  co_return KV::saveError.value() ? kStartSaveFailed : kStartSaved;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "start") {
    if (argc > 2) {
      const auto uid = static_cast<uid_t>(std::atoi(argv[2]));
      if (setgid(uid) != 0 || setuid(uid) != 0) return kCannotSwitchUser;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
    QCoreApplication app(argc, argv);
    return QCoro::waitFor(startOnce());
  }

  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QCoreApplication app(argc, argv);
  killAtRename = argc > 1 ? std::atoi(argv[1]) : 0;
  QCoro::waitFor(saveNewValues());
  return renames >= 2 ? 0 : 3;  // the save must have renamed both files
}
