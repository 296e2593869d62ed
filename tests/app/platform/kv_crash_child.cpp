// A process that saves the settings store and is killed by SIGKILL at its
// Nth rename, between writing a temporary file and moving it into place.
// Usage: kv_crash_child N   (N = 0 never kills)
#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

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

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QCoreApplication app(argc, argv);
  killAtRename = argc > 1 ? std::atoi(argv[1]) : 0;
  saveNewValues();
  return renames >= 2 ? 0 : 3;  // the save must have renamed both files
}
