// The stand-ins as ./run.sh runs them: they print the addresses, and SIGTERM or
// SIGINT ends them normally, with the tokens they issued saved for the next run.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <csignal>

namespace {

constexpr int kTimeoutMs = 30'000;

TEST(Standins, ASignalEndsThemNormallyAndKeepsTheTokens) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess standins;
    standins.start(QStringLiteral(QEN_STANDINS_FILE), {dir.path()});
    ASSERT_TRUE(standins.waitForStarted(kTimeoutMs));
    QString printed;
    while (!printed.contains(QStringLiteral("QEN_GOOGLE_APIS_BASE="))) {
      ASSERT_TRUE(standins.waitForReadyRead(kTimeoutMs)) << printed.toStdString();
      printed += QString::fromUtf8(standins.readAllStandardOutput());
    }
    EXPECT_TRUE(printed.contains(QStringLiteral("QEN_GOOGLE_OAUTH_BASE=http://127.0.0.1:")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("addresses.env"))));

    ::kill(pid_t(standins.processId()), signal);
    ASSERT_TRUE(standins.waitForFinished(kTimeoutMs));
    EXPECT_EQ(standins.exitStatus(), QProcess::NormalExit) << "ended by its event loop, not by the signal";
    EXPECT_EQ(standins.exitCode(), 0);
    QFile tokens(dir.filePath(QStringLiteral("tokens.json")));
    ASSERT_TRUE(tokens.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(tokens.readAll()).object();
    EXPECT_TRUE(saved.value(QStringLiteral("access")).isArray());
    EXPECT_TRUE(saved.value(QStringLiteral("refresh")).isArray());
  }
}

}  // namespace
