#include <QApplication>
#include <QLibrary>
#include <QWidget>
#include <cstdio>

#include "host_paths.h"
#include "main/app_entry.h"
#include "platform/host_messenger.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marrowleaf"));

  QLibrary appLibrary(host_paths::appLibraryPath(QCoreApplication::applicationDirPath()));
  auto start = reinterpret_cast<QenAppStartFn>(appLibrary.resolve(kAppStartSymbol));
  if (!start) {
    std::fprintf(stderr, "qen_app: cannot load the application code: %s\n",
                 qPrintable(appLibrary.errorString()));
    return 1;
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Marrowleaf"));
  window.resize(1280, 800);
  // The launch channel's host side is not served yet: the application's
  // calls on it are answered as unhandled.
  HostLink link;
  start(&window, &link.appEnd());
  window.show();
  return application.exec();
}
