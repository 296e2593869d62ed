/*
 * Decides whether this process becomes the running host or only delivers its launch paths to one
 * that is already there. The hand-over comes before the file association, the library and the
 * window, so a second instance leaves without touching them. The first instance passes its window
 * and one end of the link to the start function of the loaded library, then stays in the event
 * loop until the application quits.
 */
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>

#include "file_association.h"
#include "host_arguments.h"
#include "host_paths.h"
#include "host_window.h"
#include "main/app_entry.h"
#include "platform/host_messenger.h"
#include "single_instance.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

#include "single_instance_win32.h"
#else
#include "single_instance_local.h"
#endif

namespace {

#ifdef _WIN32
// Diagnostic output goes to the parent's console, or to a new one under a debugger.
void attachConsole() {
  if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  attachConsole();
#endif
  // Must exist before arguments() and the application's file and folder paths are asked for.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QApplication::setOrganizationDomain(QStringLiteral("thornquay.com"));

  const QStringList opened =
      host_arguments::collectLaunchArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
#ifdef _WIN32
  Win32InstancePlatform instance;
#else
  LocalInstancePlatform instance;
#endif
  if (single_instance::passToRunningInstance(opened, instance)) return 0;

  file_association::registerAtStart(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));

  QLibrary appLibrary(host_paths::appLibraryPath(QCoreApplication::applicationDirPath()));
  auto start = reinterpret_cast<QenAppStartFn>(appLibrary.resolve(kAppStartSymbol));
  // resolve() loads the library on demand, so null covers both a library that cannot be loaded and
  // one that lacks the symbol.
  if (!start) {
    std::fprintf(stderr, "qen_app: cannot load the application code: %s\n",
                 qPrintable(appLibrary.errorString()));
    return 1;
  }

  HostWindow window(opened, HostWindow::defaultPlacementFile());
  HostLink link;
  window.attach(link.hostEnd());
#ifndef _WIN32
  // Declared after window and therefore destroyed before it, which keeps the reference captured by
  // both handlers valid.
  InstanceServer server(
      instance.folder(),
      [&window](const single_instance::CopyData& data) { return window.receiveHandOver(data); },
      [&window] { window.bringToFront(); });
  if (!server.listen()) std::fprintf(stderr, "qen_app: a second instance cannot reach this one\n");
#endif
  start(&window, &link.appEnd());
  window.show();
  return application.exec();
}
