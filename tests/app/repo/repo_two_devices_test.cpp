// Two devices on one Drive account, each a process of its own with its own
// folders, store and core: both change the same documents while offline,
// then sync, in both orders, and must end showing the same, with nothing
// lost that the user did not delete.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "built_paths.h"
#include "fake_drive.h"
#include "qt_printers.h"
#include "until.h"

namespace {

class Device {
 public:
  // dirs: the device's folders, kept across a restart; its own when empty.
  explicit Device(const QString& host, const QString& dirs = {}) {
    const QString base = dirs.isEmpty() ? ownDirs_.path() : dirs;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      env.insert(QString::fromLatin1(name), base + u'/' + QString::fromLatin1(name));
    process_.setProcessEnvironment(env);
    process_.start(built_paths::of(QEN_SYNC_DEVICE), {host, built_paths::of(QEN_REAL_DIR)});
    ready = reply() == u"ready";
  }
  ~Device() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    pumpUntil([&] { return process_.state() == QProcess::NotRunning; });
    if (process_.state() != QProcess::NotRunning) process_.kill();
  }

  // Sends one command and waits for its line, serving the Drive meanwhile.
  QString ask(const QString& command) {
    process_.write(command.toUtf8() + '\n');
    return reply();
  }

  // Sends the kill signal only: called from inside a Drive request, where
  // running the event loop would pull the request's connection from under it.
  void kill() { process_.kill(); }

  bool ready = false;

 private:
  static bool pumpUntil(const std::function<bool()>& done) { return until(done, 30'000); }
  QString reply() {
    pumpUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
    return QString::fromUtf8(process_.readLine()).trimmed();
  }

  QTemporaryDir ownDirs_;
  QProcess process_;
};

struct Row {
  const char* name;
  QStringList before;  // on the first device, synced to both before the change
  QStringList onA;
  QStringList onB;
  QStringList show;  // ids whose state both devices must show alike
  std::function<void(const QString& id, const QString& shown)> check;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class TwoDevicesTest : public ::testing::TestWithParam<std::tuple<Row, bool>> {};

TEST_P(TwoDevicesTest, BothShowTheSameAfterSyncingAndNothingIsLost) {
  const auto& [row, bFirst] = GetParam();
  FakeDrive drive;
  Device a(drive.host());
  Device b(drive.host());
  ASSERT_TRUE(a.ready && b.ready);
  for (const QString& command : row.before) ASSERT_EQ(a.ask(command), "ok") << command.toStdString();
  ASSERT_TRUE(a.ask("sync").startsWith("synced"));
  ASSERT_TRUE(b.ask("sync").startsWith("synced"));

  for (const QString& command : row.onA) ASSERT_EQ(a.ask(command), "ok") << command.toStdString();
  for (const QString& command : row.onB) ASSERT_EQ(b.ask(command), "ok") << command.toStdString();
  Device& first = bFirst ? b : a;
  Device& second = bFirst ? a : b;
  EXPECT_TRUE(first.ask("sync").startsWith("synced"));
  EXPECT_TRUE(second.ask("sync").startsWith("synced"));
  EXPECT_TRUE(first.ask("sync").startsWith("synced"));
  EXPECT_TRUE(second.ask("sync").startsWith("synced"));

  for (const QString& id : row.show) {
    const QString shownA = a.ask("show " + id);
    EXPECT_EQ(shownA, b.ask("show " + id)) << id.toStdString();
    row.check(id, shownA);
  }
}

const Row kRows[] = {
    // Edits at either end of the text: both are kept, around the common base.
    {"EditEdit",
     {"note n base"},
     {"note n alpha base"},
     {"note n base beta"},
     {"n"},
     [](const QString&, const QString& shown) {
       EXPECT_TRUE(shown.contains("text=alpha base beta")) << shown.toStdString();
     }},
    {"EditDeleteText",
     {"note n base"},
     {"note n base and more"},
     {"clear n"},
     {"n"},
     [](const QString&, const QString& shown) {
       EXPECT_TRUE(shown.contains(" and more")) << shown.toStdString();
     }},
    {"TrashEdit",
     {"note n base"},
     {"trash n"},
     {"note n edited"},
     {"n"},
     [](const QString&, const QString& shown) {
       EXPECT_TRUE(shown.contains("text=edited") && shown.contains("trashed=1")) << shown.toStdString();
     }},
    {"MoveEdit",
     {"note n base", "folder f"},
     {"move n f"},
     {"note n edited"},
     {"n"},
     [](const QString&, const QString& shown) {
       EXPECT_TRUE(shown.contains("text=edited") && shown.contains("in=f")) << shown.toStdString();
     }},
    {"RenameRename",
     {"note n base"},
     {"title n From A"},
     {"title n From B"},
     {"n"},
     [](const QString&, const QString& shown) {
       EXPECT_TRUE(shown.contains("title=From A") || shown.contains("title=From B")) << shown.toStdString();
     }},
    {"CreateOnBoth",
     {},
     {"note made-a by a"},
     {"note made-b by b"},
     {"made-a", "made-b"},
     [](const QString& id, const QString& shown) {
       EXPECT_TRUE(shown.contains(id == u"made-a" ? "text=by a" : "text=by b")) << shown.toStdString();
     }},
    {"ForgetWhileOtherEdits",
     {"note n base"},
     {"forget n"},
     {"note n edited"},
     {"n"},
     [](const QString&, const QString& shown) { EXPECT_EQ(shown, "gone"); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, TwoDevicesTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_BFirst" : "_AFirst");
                         });

// Killed after its upload and before the push's closing listing, a device
// finds its edit again on restart, and the other device gets it too.
TEST(TwoDevicesCrashTest, KilledBetweenPushStepsLosesNothing) {
  FakeDrive drive;
  QTemporaryDir aDirs;
  auto a = std::make_unique<Device>(drive.host(), aDirs.path());
  Device b(drive.host());
  ASSERT_TRUE(a->ready && b.ready);
  ASSERT_EQ(a->ask("note n base"), "ok");
  ASSERT_TRUE(a->ask("sync").startsWith("synced"));
  ASSERT_TRUE(b.ask("sync").startsWith("synced"));

  ASSERT_EQ(a->ask("note n saved before the crash"), "ok");
  ASSERT_EQ(a->ask("flush"), "ok");
  bool uploaded = false;
  bool killed = false;
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "PATCH" && request.path.startsWith(QStringLiteral("/upload"))) uploaded = true;
    if (!uploaded || killed || request.method != "GET") return std::nullopt;
    killed = true;
    a->kill();
    return FakeResponse::dropped();
  };
  a->ask("sync");
  ASSERT_TRUE(killed);
  drive.intercept = {};
  a = std::make_unique<Device>(drive.host(), aDirs.path());
  ASSERT_TRUE(a->ready);
  EXPECT_TRUE(a->ask("sync").startsWith("synced"));
  EXPECT_TRUE(b.ask("sync").startsWith("synced"));
  const QString shown = a->ask("show n");
  EXPECT_TRUE(shown.contains("text=saved before the crash")) << shown.toStdString();
  EXPECT_EQ(b.ask("show n"), shown);
}

}  // namespace
