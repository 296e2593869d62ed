// The stand-ins as ./run.sh runs them: they print the addresses, and SIGTERM or
// SIGINT ends them normally, with the tokens they issued saved for the next run.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>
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

// The stand-ins as started for a test, with an access token they know.
class RunningStandins {
 public:
  RunningStandins() {
    QFile tokens(dir_.filePath(QStringLiteral("tokens.json")));
    if (tokens.open(QIODevice::WriteOnly)) tokens.write(R"({"access":["tok-ada"],"refresh":[]})");
    tokens.close();
    process.start(QStringLiteral(QEN_STANDINS_FILE), {dir_.path()});
  }
  ~RunningStandins() {
    if (process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process.processId()), SIGTERM);
    process.waitForFinished(kTimeoutMs);
  }

  // Waits for the addresses; false when they did not come.
  bool readAddresses() {
    if (!process.waitForStarted(kTimeoutMs)) return false;
    QString printed;
    while (!printed.contains(QStringLiteral("QEN_AI_SERVICE_BASE="))) {
      if (!process.waitForReadyRead(kTimeoutMs)) return false;
      printed += QString::fromUtf8(process.readAllStandardOutput());
    }
    for (const QString& line : printed.split(u'\n')) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq > 0) addresses.insert(line.left(eq), QUrl(line.mid(eq + 1).trimmed()));
    }
    return true;
  }

  QProcess process;
  QHash<QString, QUrl> addresses;

 private:
  QTemporaryDir dir_;
};

// A connection to one stand-in, read and written with blocking waits.
class Connection {
 public:
  explicit Connection(const QUrl& base) {
    socket.connectToHost(base.host(), quint16(base.port()));
    connected = socket.waitForConnected(kTimeoutMs);
  }

  // Everything up to and with the end of the reply's head; empty when none came.
  QByteArray head() {
    while (!buffer.contains("\r\n\r\n")) {
      if (!socket.waitForReadyRead(kTimeoutMs)) return {};
      buffer += socket.readAll();
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n") + 4;
    const QByteArray out = buffer.left(end);
    buffer.remove(0, end);
    return out;
  }
  // What arrives until the other side closes; false when it stays open.
  bool untilClosed() {
    while (socket.state() == QAbstractSocket::ConnectedState) {
      if (!socket.waitForReadyRead(kTimeoutMs) && socket.state() == QAbstractSocket::ConnectedState)
        return false;
      buffer += socket.readAll();
    }
    buffer += socket.readAll();
    return true;
  }

  QTcpSocket socket;
  bool connected = false;
  QByteArray buffer;  // read past the head
};

QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}) {
  return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok-ada\r\n" +
         "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
         body;
}

QByteArray roomUpgrade(const QString& shareId) {
  const QByteArray token =
      QByteArray("tok-ada").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return "GET /api/shares/" + shareId.toUtf8() +
         "/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Protocol: qen-share-v1, tok." +
         token + "\r\n\r\n";
}

// The head of a masked client frame announcing length bytes, with its mask.
QByteArray clientFrameHead(quint8 opcode, quint64 length) {
  QByteArray head(14, '\0');
  head[0] = char(0x80 | opcode);
  head[1] = char(0x80 | 127);
  qToBigEndian(length, head.data() + 2);
  return head;
}

// The share service's stand-in closes a room connection whose frame
// announces 2 GiB without reading it, survives a client that sends its close
// and goes at once, and answers afterwards; the Drive stand-in refuses a body
// announced at 2 GiB, the AI proxy's a request head without end. The
// stand-ins then still end normally.
TEST(Standins, HostileClientsAreRefusedAndTheServicesStillAnswer) {
  RunningStandins standins;
  ASSERT_TRUE(standins.readAddresses());
  const QUrl shares = standins.addresses.value(QStringLiteral("QEN_SHARE_SERVICE_BASE"));
  const QUrl apis = standins.addresses.value(QStringLiteral("QEN_GOOGLE_APIS_BASE"));
  const QUrl ai = standins.addresses.value(QStringLiteral("QEN_AI_SERVICE_BASE"));
  ASSERT_TRUE(shares.isValid() && apis.isValid() && ai.isValid());

  Connection made(shares);
  ASSERT_TRUE(made.connected);
  made.socket.write(request("POST", "/api/shares", R"({"docId":"d1","kind":"note"})"));
  ASSERT_TRUE(made.head().startsWith("HTTP/1.1 200"));
  ASSERT_TRUE(made.untilClosed());
  const QString shareId =
      QJsonDocument::fromJson(made.buffer).object().value(QStringLiteral("shareId")).toString();
  ASSERT_FALSE(shareId.isEmpty()) << made.buffer.toStdString();

  {
    Connection room(shares);
    ASSERT_TRUE(room.connected);
    room.socket.write(roomUpgrade(shareId));
    ASSERT_TRUE(room.head().startsWith("HTTP/1.1 101"));
    room.socket.write(clientFrameHead(0x1, quint64(2) << 30) + "{\"t\":");
    ASSERT_TRUE(room.untilClosed()) << "the connection stays open, reading the 2 GiB frame";
    // The close frame that ends it: 1009, too much data.
    EXPECT_TRUE(room.buffer.contains(QByteArray::fromHex("880203f1"))) << room.buffer.toHex().toStdString();
  }
  {
    Connection room(shares);
    ASSERT_TRUE(room.connected);
    room.socket.write(roomUpgrade(shareId));
    ASSERT_TRUE(room.head().startsWith("HTTP/1.1 101"));
    QByteArray close = clientFrameHead(0x8, 0);
    close[1] = char(0x80);
    close.truncate(6);
    room.socket.write(close);
    room.socket.waitForBytesWritten(kTimeoutMs);
    room.socket.abort();
  }
  {
    Connection upload(apis);
    ASSERT_TRUE(upload.connected);
    upload.socket.write(
        "POST /upload/drive/v3/files HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok-ada\r\n"
        "Content-Length: 2147483648\r\n\r\n" +
        QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(upload.head().startsWith("HTTP/1.1 413")) << upload.buffer.toStdString();
  }
  {
    Connection endlessHead(ai);
    ASSERT_TRUE(endlessHead.connected);
    endlessHead.socket.write("GET / HTTP/1.1\r\nX-Padding: " + QByteArray(128 * 1024, 'x'));
    EXPECT_TRUE(endlessHead.head().startsWith("HTTP/1.1 431")) << endlessHead.buffer.toStdString();
  }

  Connection asked(shares);
  ASSERT_TRUE(asked.connected);
  asked.socket.write(request("GET", "/api/shares/" + shareId.toUtf8()));
  EXPECT_TRUE(asked.head().startsWith("HTTP/1.1 200"));
  EXPECT_EQ(standins.process.state(), QProcess::Running);
  ::kill(pid_t(standins.process.processId()), SIGTERM);
  ASSERT_TRUE(standins.process.waitForFinished(kTimeoutMs));
  EXPECT_EQ(standins.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(standins.process.exitCode(), 0);
}

}  // namespace
