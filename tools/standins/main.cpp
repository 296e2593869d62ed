// Loopback stand-ins of Google's OAuth endpoints, the maker's token broker
// and Drive v3, for running the program on a machine without a Google
// account. Writes the addresses to point the program at as shell
// assignments into DIR/addresses.env, and keeps the tokens it issued in
// DIR/tokens.json across runs.
//   qen_standins DIR
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <csignal>
#include <cstdio>

#include "fake_drive.h"
#include "fake_google_oauth.h"

namespace {

QSet<QString> readSet(const QJsonObject& object, const char* key) {
  QSet<QString> out;
  for (const QJsonValue& value : object.value(QLatin1String(key)).toArray()) out.insert(value.toString());
  return out;
}

QJsonArray arrayOf(const QSet<QString>& set) {
  QJsonArray out;
  for (const QString& value : set) out.append(value);
  return out;
}

bool writeText(const QString& path, const QByteArray& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

void quitOnSignal(int) { QCoreApplication::quit(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qen_standins DIR\n");
    return 2;
  }
  const QDir data(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(data.path())) {
    std::fprintf(stderr, "qen_standins: cannot make %s\n", argv[1]);
    return 1;
  }

  FakeGoogleOAuth oauth;
  FakeDrive drive;
  const QString tokensPath = data.filePath(QStringLiteral("tokens.json"));
  if (QFile file(tokensPath); file.open(QIODevice::ReadOnly)) {
    const QJsonObject tokens = QJsonDocument::fromJson(file.readAll()).object();
    oauth.liveAccessTokens = readSet(tokens, "access");
    oauth.liveRefreshTokens = readSet(tokens, "refresh");
  }
  // Drive takes what the sign-in stand-in issued.
  drive.intercept = [&oauth, &drive](const FakeRequest& request) -> std::optional<FakeResponse> {
    const QByteArray bearer = request.header("Authorization");
    if (bearer.startsWith("Bearer ")) {
      const QString token = QString::fromUtf8(bearer.mid(7));
      if (oauth.liveAccessTokens.contains(token)) drive.acceptedTokens.insert(token);
    }
    return std::nullopt;
  };

  const QString env = QStringLiteral(
                          "QEN_GOOGLE_CLIENT_ID=standin-client.apps.googleusercontent.com\n"
                          "QEN_GOOGLE_OAUTH_BASE=%1\n"
                          "QEN_WEB_SERVICE_BASE=%2\n"
                          "QEN_WEB_SERVICE_SECOND_BASE=%3\n"
                          "QEN_GOOGLE_APIS_BASE=%4\n")
                          .arg(oauth.http.base(), oauth.brokerBase(0), oauth.brokerBase(1), drive.host());
  if (!writeText(data.filePath(QStringLiteral("addresses.env")), env.toUtf8())) {
    std::fprintf(stderr, "qen_standins: cannot write the addresses\n");
    return 1;
  }
  std::printf("%s", qPrintable(env));
  std::fflush(stdout);

  std::signal(SIGTERM, quitOnSignal);
  std::signal(SIGINT, quitOnSignal);
  const int code = application.exec();
  QJsonObject tokens;
  tokens.insert(QStringLiteral("access"), arrayOf(oauth.liveAccessTokens));
  tokens.insert(QStringLiteral("refresh"), arrayOf(oauth.liveRefreshTokens));
  writeText(tokensPath, QJsonDocument(tokens).toJson());
  return code;
}
