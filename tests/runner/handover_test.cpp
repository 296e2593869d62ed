// Two real host processes: a second qen_app hands its PDF paths and share
// links to the running one and exits at once; the running one gives them to
// its application code through the launch channel. The application library is
// a probe that prints what it takes.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

namespace {

constexpr int kTimeoutMs = 30'000;

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = QDir(dir.path());
    ASSERT_TRUE(root.mkpath("data") && root.mkpath("run") && root.mkpath("docs"));
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QEN_HOST_FILE, root.filePath("qen_app")));
    ASSERT_TRUE(QFile::copy(QEN_PROBE_FILE, root.filePath("data/libapp.so")));
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    environment.insert("XDG_DATA_HOME", root.filePath("share"));
    environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
  }
  void TearDown() override {
    if (first.state() != QProcess::NotRunning) {
      first.kill();
      first.waitForFinished(kTimeoutMs);
    }
  }
  void startHost(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root.filePath("docs"));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(root.filePath("qen_app"), arguments);
    ASSERT_TRUE(process.waitForStarted(kTimeoutMs));
  }
  // Reads the first instance's output until it holds line.
  bool firstPrints(const QString& line) {
    while (!output.split('\n').contains(line)) {
      if (!first.waitForReadyRead(kTimeoutMs)) return false;
      output += QString::fromUtf8(first.readAllStandardOutput());
    }
    return true;
  }

  QTemporaryDir dir;
  QDir root;
  QProcessEnvironment environment;
  QProcess first;
  QString output;
};

TEST_F(HandOver, ASecondInstanceHandsItsPathsToTheRunningOneAndExits) {
  startHost(first, {"start.pdf"});
  ASSERT_TRUE(firstPrints("took " + root.filePath("docs/start.pdf"))) << output.toStdString();
  ASSERT_TRUE(firstPrints("ready"));

  QProcess second;
  startHost(second, {"-x.pdf", "notes.txt", "relative.pdf", "/abs/B.PDF"});
  ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The second instance never started the application code.
  EXPECT_FALSE(QString::fromUtf8(second.readAllStandardOutput()).contains("ready"));

  EXPECT_TRUE(firstPrints("took " + root.filePath("docs/relative.pdf"))) << output.toStdString();
  EXPECT_TRUE(firstPrints("took /abs/B.PDF")) << output.toStdString();
  EXPECT_FALSE(output.contains("x.pdf"));
  EXPECT_FALSE(output.contains("notes.txt"));
}

// A link given to a running program reaches its application code as it stands, after the one it started with.
TEST_F(HandOver, ShareLinksGoToTheRunningInstanceAsTheyStand) {
  startHost(first, {"marrowleaf://share#/s/sh1/first"});
  ASSERT_TRUE(firstPrints("link marrowleaf://share#/s/sh1/first")) << output.toStdString();
  ASSERT_TRUE(firstPrints("ready"));

  QProcess second;
  startHost(second, {"marrowleaf://share/#/s/sh2/second", "a.pdf"});
  ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(firstPrints("link marrowleaf://share/#/s/sh2/second")) << output.toStdString();
  EXPECT_TRUE(firstPrints("took " + root.filePath("docs/a.pdf"))) << output.toStdString();
  EXPECT_LT(output.indexOf("sh2/second"), output.indexOf("docs/a.pdf")) << "in command-line order";
}

// The association names this executable's path: a start writes none of it,
// the user's "Set default" does.
TEST_F(HandOver, AStartWritesNoAssociation) {
  startHost(first, {});
  ASSERT_TRUE(firstPrints("ready")) << output.toStdString();
  EXPECT_FALSE(QFile::exists(root.filePath("share/applications/com.thornquay.Marrowleaf.desktop")));
  EXPECT_FALSE(QFile::exists(root.filePath("share/applications/com.thornquay.Marrowleaf.link.desktop")));
  EXPECT_FALSE(QFile::exists(root.filePath("config/mimeapps.list")));
}

TEST_F(HandOver, TheAssociationAskedForNamesThisExecutable) {
  environment.insert("QEN_PROBE_ASSOCIATE", "1");
  startHost(first, {});
  ASSERT_TRUE(firstPrints("associated true")) << output.toStdString();
  QFile entry(root.filePath("share/applications/com.thornquay.Marrowleaf.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("\nExec=\"" + root.filePath("qen_app").toUtf8() + "\" %f\n"));
  QFile list(root.filePath("config/mimeapps.list"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(),
            "[Added Associations]\napplication/pdf=com.thornquay.Marrowleaf.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/marrowleaf=com.thornquay.Marrowleaf.link.desktop;\n");
  QFile link(root.filePath("share/applications/com.thornquay.Marrowleaf.link.desktop"));
  ASSERT_TRUE(link.open(QIODevice::ReadOnly));
  EXPECT_TRUE(link.readAll().contains("\nExec=\"" + root.filePath("qen_app").toUtf8() + "\" %u\n"));
}

}  // namespace
