/*
 * Runs the client against the real library: a document is created, titled, exported, imported
 * under a second id and removed.
 */
#include <gtest/gtest.h>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "qt_printers.h"
#include "task_outcome.h"

namespace {

// The client against the qenlib that this build made.
class RealLibraryTest : public ::testing::Test {
 protected:
  RealLibraryTest() {
    // Lets init run again in this process and search the directory set below.
    NativeLib::resetForTests();
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
  }
  ~RealLibraryTest() override {
    NativeLib::resetForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }
};

TEST_F(RealLibraryTest, DocumentsRoundTripThroughTheCore) {
  auto outcome = watch(NativeLib::instance().init());
  ASSERT_TRUE(outcome->succeeded());
  qen::setClientId(42);
  const QString id = QString::fromUtf8("real-é-1");
  qen::createDoc(id, "note", 1000);
  EXPECT_TRUE(qen::docExists(id));
  EXPECT_EQ(qen::docKind(id), "note");
  // The emoji takes two UTF-16 units but four UTF-8 bytes, so a length counted in the wrong unit
  // would show.
  qen::setDocTitle(id, QString::fromUtf8("Grüße 😀"), 2000);
  EXPECT_EQ(qen::docTitle(id), QString::fromUtf8("Grüße 😀"));
  EXPECT_TRUE(qen::listDocIds().contains(id));

  const auto bytes = qen::docExport(id);
  // Stops here if the export is absent, since it is dereferenced below.
  ASSERT_TRUE(bytes);
  const QString copy = id + "-copy";
  qen::docImport(copy, *bytes);
  EXPECT_EQ(qen::docTitle(copy), QString::fromUtf8("Grüße 😀"));

  qen::docRemove(id);
  qen::docRemove(copy);
  EXPECT_FALSE(qen::docExists(id));
  EXPECT_EQ(qen::docExport(id), std::nullopt);  // a missing document gives absent
}

}  // namespace
