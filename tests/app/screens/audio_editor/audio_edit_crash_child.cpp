// A process that saves an edit of a recording, keeping its original, and
// then stores the recording as its host would; it is killed by SIGKILL at its
// Nth rename (each media write and the host's store end in one).
// Usage: audio_edit_crash_child N FILE   (N = 0 never kills; FILE: where the host stores the recording)
// The first audio must already be in the media store under "rec-1700000000000001".
#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSaveFile>
#include <QtWidgets/QWidget>
#include <csignal>
#include <cstdlib>

#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_media.h"

namespace {
int killAtRename = 0;
int renames = 0;
}  // namespace

// Stands in for the C library's rename: every file replaced in one step goes through it.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (++renames == killAtRename) std::raise(SIGKILL);
  using RenameFn = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

QCoro::Task<int> saveEdit(QString hostFile) {
  SketchRecording r;
  r.id = QStringLiteral("rec-1700000000000001");
  r.mime = QStringLiteral("audio/wav");
  r.dur = 2000;
  auto read = MediaStore::get(r.id);
  const std::optional<QByteArray> first = co_await read;
  if (!first) co_return 4;
  r.len = first->size();
  audio_editor::EditToSave edit{*audio_edit::parseWav(*first), *first, false, {{0, 500}, {1500, 2000}}, true};
  auto saving = audio_editor::_saveEdit(nullptr, r, QStringLiteral("doc-1"), edit);
  const std::optional<SketchRecording> saved = co_await saving;
  if (!saved) co_return 5;
  QSaveFile out(hostFile);
  if (!out.open(QIODevice::WriteOnly)) co_return 6;
  out.write(saved->toJson().toUtf8());
  co_return out.commit() ? 0 : 7;
}

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  killAtRename = std::atoi(argv[1]);
  return QCoro::waitFor(saveEdit(QString::fromLocal8Bit(argv[2])));
}
