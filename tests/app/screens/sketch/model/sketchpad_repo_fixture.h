#pragma once
// A sketchpad of one page on the real repository and core, on a temporary store.
#include <gtest/gtest.h>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "service_test.h"

class SketchpadRepoTest : public ServiceTest {
 protected:
  SketchpadRepoTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  }
  ~SketchpadRepoTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }

  QString doc;
};
