/*
 * Checks, with child processes, that the settings store survives a kill in the middle of a save
 * and a start over damaged files. Each fixture's constructor writes a good store through KV and
 * then drops KV's memory; the child works on the same files, and KV::init loads what it left for
 * the expectations. KV has to be reset before the child runs and loaded only after it ends, or the
 * memory of this process would hide the state on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>

#include "built_paths.h"
#include "kv_test_support.h"
#include "platform/kv_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

// 70,000 units are past the 65,536 from which KV gives a value a sidecar file, so saving "small"
// and "big" takes two renames.
const QString kOldBig(70'000, u'A');
// Must stay equal to what the child sets for "big".
const QString kNewBig(70'000, u'B');

class KvCrashTest : public ServiceTest {
 protected:
  KvCrashTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    KV::set("small", "old");
    KV::set("big", kOldBig);
    EXPECT_TRUE(settle(KV::flush())->succeeded());
    // Without this the next init could not show what the child left on disk.
    KV::resetForTests();
  }

  // Runs the child, which saves "new" values and dies at its Nth rename.
  QProcess::ExitStatus runChild(int killAtRename) {
    QProcess child;
    child.start(built_paths::of(QEN_KV_CRASH_CHILD), {QString::number(killAtRename)});
    EXPECT_TRUE(child.waitForFinished(30'000));
    exitCode = child.exitCode();
    return child.exitStatus();
  }

  // Set by runChild. QProcess gives a valid exit code only after a normal exit, so check the
  // returned status first.
  int exitCode = -1;
};

TEST_F(KvCrashTest, ChildThatIsNotKilledSavesEverything) {
  ASSERT_EQ(runChild(0), QProcess::NormalExit);
  // The child answers 3 if its save renamed fewer than two files, so 0 also proves that the kill
  // points 1 and 2 of the next tests are reached.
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
  // The second rename is that of the settings file, so its finished temporary file is left behind.
  ASSERT_TRUE(QFile::exists(settingsPath() + ".tmp"));

  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "old");
  // The sidecar had already been moved into place: its new value is whole.
  EXPECT_EQ(KV::get("big"), kNewBig);
  // The leftover temporary file must not stand in the way of a later save, which uses the same
  // name.
  KV::set("small", "after");
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  KV::resetForTests();
  ASSERT_TRUE(watch(KV::init())->succeeded());
  EXPECT_EQ(KV::get("small"), "after");
}

}  // namespace

namespace {

// What is done to the settings file, and to the sidecar file of "big2",
// before the program starts twice.
enum class Settings { intact, truncated, emptied, notJson, jsonArray, unreadable };
enum class Sidecar { intact, unreadable, missing };

struct DamageCase {
  const char* name;
  Settings settings;
  Sidecar sidecar;
};

const QString kBig1(70'000, u'1');
const QString kBig2(70'000, u'2');
// Serves as user and group id alike, as the child passes one number to both setgid and setuid.
constexpr uid_t kNobody = 65534;

// A long value as a short text for messages: its length and its one letter.
QString shortForm(const std::optional<QString>& value) {
  if (!value) return QStringLiteral("<none>");
  // Compares the value with its first letter repeated over its whole length, so one wrong unit
  // already gives "mixed"; kBig1 becomes "70000 x 1". The check for empty comes first because
  // front() needs a character.
  if (!value->isEmpty() && *value == QString(value->size(), value->front()))
    return QStringLiteral("%1 x %2").arg(value->size()).arg(value->front());
  return QStringLiteral("%1 units, mixed").arg(value->size());
}

// Starts from a whole store with one short and two long values. Only the sidecar of "big2" is ever
// damaged, so "big1" shows whether its neighbour is left alone.
class KvDamagedStartTest : public ServiceTest {
 protected:
  KvDamagedStartTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    KV::set("small", "s");
    KV::set("big1", kBig1);
    KV::set("big2", kBig2);
    EXPECT_TRUE(settle(KV::flush())->succeeded());
    KV::resetForTests();
  }

  static QString big2Sidecar() { return sidecarDir() + "/" + KV::_sidecar("big2"); }

  // The settings file's bytes after the damage.
  QByteArray damage(const DamageCase& c) {
    const QByteArray good = fileBytes(settingsPath()).value();
    QByteArray bytes = good;
    switch (c.settings) {
      case Settings::intact:
      // The bytes stay as they are; the permission is taken away after the write below.
      case Settings::unreadable:
        break;
      case Settings::truncated:
        bytes = good.left(good.size() / 2);
        break;
      case Settings::emptied:
        bytes.clear();
        break;
      case Settings::notJson:
        bytes = "\x01not json at all";
        break;
      case Settings::jsonArray:
        bytes = R"(["small","s"])";
        break;
    }
    writeBytes(settingsPath(), bytes);
    // Has to follow the write, which mode 0 would refuse to an ordinary user.
    if (c.settings == Settings::unreadable) chmod(settingsPath(), 0);
    if (c.sidecar == Sidecar::unreadable) chmod(big2Sidecar(), 0);
    if (c.sidecar == Sidecar::missing) QFile::remove(big2Sidecar());
    return bytes;
  }

  // Hides the system call of the same name, hence the "::" inside. ASSERT_EQ needs a void function
  // and ends only this helper, so the caller goes on after a failure.
  static void chmod(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
  }

  // As root, permission bits stop no read: the starts run as an ordinary
  // user who owns the data folder.
  void handOverToNobody() {
    if (geteuid() != 0) return;
    for (QDirIterator it(dirs.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
      ASSERT_EQ(lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0);
    // The iterator lists what is inside the root but not the root itself, which the child's user
    // must own as well.
    ASSERT_EQ(lchown(QFile::encodeName(dirs.root()).constData(), kNobody, kNobody), 0);
  }

  // One start of the program; its exit code.
  static int start() {
    QStringList arguments{"start"};
    if (geteuid() == 0) arguments << QString::number(kNobody);
    QProcess child;
    child.start(built_paths::of(QEN_KV_CRASH_CHILD), arguments);
    EXPECT_TRUE(child.waitForFinished(30'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    return child.exitCode();
  }

  static QStringList keptCopies() {
    return QDir(app_dirs::supportDir())
        .entryList({QStringLiteral("qen_kv.json") + KV::kUnreadableInfix + "*"}, QDir::Files);
  }
};

TEST_F(KvDamagedStartTest, TwoStartsAfterADamagedFileKeepEveryLongValueAndTheDamagedBytesOnce) {
  const DamageCase cases[] = {
      {"truncated", Settings::truncated, Sidecar::intact},
      {"emptied", Settings::emptied, Sidecar::intact},
      {"not JSON", Settings::notJson, Sidecar::intact},
      {"a JSON array", Settings::jsonArray, Sidecar::intact},
      {"unreadable by permissions", Settings::unreadable, Sidecar::intact},
      {"sidecar unreadable", Settings::intact, Sidecar::unreadable},
      {"sidecar missing", Settings::intact, Sidecar::missing},
      {"truncated, sidecar unreadable", Settings::truncated, Sidecar::unreadable},
      {"not JSON, sidecar missing", Settings::notJson, Sidecar::missing},
  };
  const QByteArray goodSettings = fileBytes(settingsPath()).value();
  const QByteArray goodSidecar = fileBytes(big2Sidecar()).value();
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    KV::resetForTests();
    for (const QString& copy : keptCopies()) QFile::remove(app_dirs::supportDir() + "/" + copy);
    // The starts of the case before rewrote the settings file, with "starts" in it; each case
    // begins again from the same good bytes.
    writeBytes(settingsPath(), goodSettings);
    writeBytes(big2Sidecar(), goodSidecar);
    const QByteArray damaged = damage(c);
    // Comes after the damage, so that files just written here as root also change hands.
    handOverToNobody();

    const int first = start();
    // 77 is the child's answer when setgid or setuid fails. It is tested before the assertion on
    // 0, so that such a machine skips the test instead of failing it.
    if (first == 77) GTEST_SKIP() << "cannot run the starts as an ordinary user (setuid refused)";
    ASSERT_EQ(first, 0) << "the first start's save failed";
    ASSERT_EQ(start(), 0) << "the second start's save failed";

    if (c.sidecar == Sidecar::unreadable) chmod(big2Sidecar(), 0644);  // readable again
    ASSERT_TRUE(watch(KV::init())->succeeded());
    EXPECT_EQ(KV::get("starts"), "2");  // the second start read what the first wrote
    EXPECT_EQ(shortForm(KV::get("big1")), shortForm(kBig1));
    // A long value lives only in its sidecar: if that was merely unreadable, the starts must have
    // left it in place, but if it is missing there is nothing to restore.
    EXPECT_EQ(shortForm(KV::get("big2")),
              shortForm(c.sidecar == Sidecar::missing ? std::nullopt : std::optional(kBig2)));
    // Short values exist only in the settings file and are lost with it, while long ones come back
    // from their sidecars.
    EXPECT_EQ(KV::get("small"), c.settings == Settings::intact ? std::optional<QString>("s") : std::nullopt);

    const QStringList copies = keptCopies();
    if (c.settings == Settings::intact) {
      EXPECT_TRUE(copies.isEmpty()) << copies.join(", ").toStdString();
      continue;
    }
    // One copy after two starts: the first start's save put the damaged bytes aside and wrote a
    // good file, so the second had nothing to keep.
    ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
    const QString copy = app_dirs::supportDir() + "/" + copies[0];
    chmod(copy, 0644);
    EXPECT_EQ(fileBytes(copy), damaged);
  }
}

}  // namespace
