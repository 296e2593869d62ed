// The host finds its parts where the build puts them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "host_paths.h"
#include "main/app_entry.h"

namespace {

// Resolves links and ".." so that two spellings of one file compare equal. A missing file gives an
// empty string, and two missing files would match, which is why the tests assert that the path
// exists first.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Holds the library open for one test and closes it at the end. RTLD_NOW resolves the symbols at
// once, so an undefined function fails the load here. The handle is null after a failure, and the
// destructor then skips dlclose.
struct LibraryHandle {
  explicit LibraryHandle(const QString& path)
      : handle(dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LibraryHandle() {
    if (handle) dlclose(handle);
  }
  void* handle;
};

TEST(HostLayout, ApplicationLibraryIsInDataNextToTheHost) {
  const QString path = host_paths::appLibraryPath(QStringLiteral(QEN_EXECUTABLE_DIR));
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_EQ(canonical(path), canonical(QStringLiteral(QEN_APP_FILE)));
}

TEST(HostLayout, NativeLibraryIsBesideTheHost) {
  const QString path = host_paths::nativeLibraryPath(QStringLiteral(QEN_EXECUTABLE_DIR));
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_EQ(canonical(path), canonical(QStringLiteral(QEN_NATIVE_FILE)));
  EXPECT_EQ(QFileInfo(path).dir(), QFileInfo(QStringLiteral(QEN_HOST_FILE)).dir());
}

TEST(HostLayout, ApplicationLibraryLoadsAndExportsItsEntry) {
  LibraryHandle library(host_paths::appLibraryPath(QStringLiteral(QEN_EXECUTABLE_DIR)));
  // Must stop the test on failure: with a null handle, dlsym may search the whole process instead
  // of this library.
  ASSERT_NE(library.handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(library.handle, kAppStartSymbol), nullptr);
}

TEST(HostLayout, NativeLibraryLoads) {
  LibraryHandle library(host_paths::nativeLibraryPath(QStringLiteral(QEN_EXECUTABLE_DIR)));
  ASSERT_NE(library.handle, nullptr) << dlerror();
}

}  // namespace
