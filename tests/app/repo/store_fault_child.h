#pragma once
// The crash child's other run: its data folder fails under it, made
// read-only or filled up (a small file system of its own), in a mount
// namespace of its own so that the mounts end with the process. It saves a
// note and a setting, saves changes of both while the folder fails, then
// again once it works, and prints what it saw as "name=value" lines.
// Exit code kNoMounts when this machine allows no private mounts.
#include <sched.h>
#include <sys/mount.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <cstdio>
#include <string_view>

#include "base/app_dirs.h"
#include "base/clock.h"
#include "bridge/qen.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"
#include "repo/repo.h"

namespace store_fault {

constexpr int kNoMounts = 77;
inline const QString kNote = QStringLiteral("note");
inline const QString kSetting = QStringLiteral("qen:probe");

inline bool readonly = false;

inline void report(const char* name, const QString& value) {
  std::printf("%s=%s\n", name, value.toUtf8().constData());
  std::fflush(stdout);
}

inline void reportError(const char* name) { report(name, Repo::storageError.value().value_or("<none>")); }

inline QString folder() { return app_dirs::supportDir(); }
inline QString fillerPath() { return folder() + QStringLiteral("/filler"); }

inline bool mountOwnFolder() {
  const QByteArray path = QFile::encodeName(folder());
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (readonly) return mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
  return mount("tmpfs", path.constData(), "tmpfs", 0, "size=2m") == 0;
}

inline bool breakFolder() {
  if (readonly) {
    const QByteArray path = QFile::encodeName(folder());
    return mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  QFile filler(fillerPath());
  if (!filler.open(QIODevice::WriteOnly)) return false;
  const QByteArray block(64 * 1024, 'f');
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  return true;
}

inline bool mendFolder() {
  if (readonly) {
    const QByteArray path = QFile::encodeName(folder());
    return mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT, nullptr) == 0;
  }
  return QFile::remove(fillerPath());
}

inline QString noteTextOf(const QByteArray& bytes) {
  qen::docImport(QStringLiteral("probe"), bytes);
  const QString text = qen::noteText(QStringLiteral("probe"));
  qen::docRemove(QStringLiteral("probe"));
  return text;
}

inline QString noteFileText() {
  QFile file(folder() + QStringLiteral("/qen_store/qen-docs/") + fs_keys::encodeFsKey(kNote));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
  return noteTextOf(file.readAll());
}

inline QString settingsFileText() {
  QFile file(folder() + QStringLiteral("/qen_kv.json"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
  return QString::fromUtf8(file.readAll());
}

inline void edit(const QString& text) {
  qen::noteSetText(kNote, text, repo::nowMs());
  Repo::_touch(kNote);
}

inline QCoro::Task<int> saveThroughTheFault() {
  co_await KV::init();
  co_await Repo::init();
  qen::createDoc(kNote, QStringLiteral("note"), repo::nowMs());
  edit(QStringLiteral("one"));
  co_await Repo::flush();
  KV::set(kSetting, QStringLiteral("one"));
  co_await KV::flush();
  reportError("error.before");

  if (!breakFolder()) co_return kNoMounts;
  KV::set(kSetting, QStringLiteral("two"));
  co_await KV::flush();
  reportError("error.settingsFailing");
  edit(QStringLiteral("two"));
  co_await Repo::flush();
  reportError("error.bothFailing");
  report("disk.settings", settingsFileText());
  report("disk.note", noteFileText());
  report("memory.setting", KV::get(kSetting).value_or("<none>"));

  if (!mendFolder()) co_return kNoMounts;
  co_await Repo::flush();
  reportError("error.afterNoteSave");
  co_await KV::flush();
  reportError("error.afterSettingsSave");

  // What the next start finds.
  KV::resetForTests();
  co_await KV::init();
  report("reload.setting", KV::get(kSetting).value_or("<none>"));
  report("reload.note", noteFileText());
  co_return 0;
}

// Runs the whole fault in the mode, "readonly" or "full"; the exit code.
inline int run(std::string_view mode) {
  readonly = mode == "readonly";
  if (!mountOwnFolder()) return kNoMounts;
  // No timer fires on its own: every save here is asked for.
  ManualClock clock;
  Clock::install(&clock);
  try {
    return QCoro::waitFor(saveThroughTheFault());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 5;
  }
}

}  // namespace store_fault
