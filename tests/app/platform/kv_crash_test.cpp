#include <gtest/gtest.h>

#include <QtCore/QProcess>

#include "kv_test_support.h"
#include "platform/kv_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

const QString kOldBig(70'000, u'A');
const QString kNewBig(70'000, u'B');

class KvCrashTest : public ServiceTest {
 protected:
  KvCrashTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    KV::set("small", "old");
    KV::set("big", kOldBig);
    EXPECT_TRUE(watch(KV::flush())->succeeded());
    KV::resetForTests();
  }

  // Runs the child, which saves "new" values and dies at its Nth rename.
  QProcess::ExitStatus runChild(int killAtRename) {
    QProcess child;
    child.start(QStringLiteral(QEN_KV_CRASH_CHILD), {QString::number(killAtRename)});
    EXPECT_TRUE(child.waitForFinished(30'000));
    exitCode = child.exitCode();
    return child.exitStatus();
  }

  int exitCode = -1;
};

TEST_F(KvCrashTest, ChildThatIsNotKilledSavesEverything) {
  ASSERT_EQ(runChild(0), QProcess::NormalExit);
  ASSERT_EQ(exitCode, 0);
  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "new");
  EXPECT_EQ(KV::get("big"), kNewBig);
}

TEST_F(KvCrashTest, KilledBeforeTheSidecarRenameLeavesTheOldStore) {
  ASSERT_EQ(runChild(1), QProcess::CrashExit);
  const QString leftover = sidecarDir() + "/" + KV::_sidecar("big") + ".tmp";
  ASSERT_EQ(fileBytes(leftover), kNewBig.toUtf8());  // killed inside the window

  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "old");
  EXPECT_EQ(KV::get("big"), kOldBig);
  EXPECT_FALSE(QFile::exists(leftover));  // cleaned up at start
}

TEST_F(KvCrashTest, KilledBeforeTheSettingsRenameLeavesAReadableStore) {
  ASSERT_EQ(runChild(2), QProcess::CrashExit);
  ASSERT_TRUE(QFile::exists(settingsPath() + ".tmp"));

  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "old");
  // The sidecar had already been moved into place: its new value is whole.
  EXPECT_EQ(KV::get("big"), kNewBig);
  KV::set("small", "after");
  EXPECT_TRUE(watch(KV::flush())->succeeded());
  KV::resetForTests();
  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "after");
}

}  // namespace
