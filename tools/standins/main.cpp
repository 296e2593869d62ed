// Loopback stand-ins of Google's OAuth endpoints, the maker's token broker,
// Drive v3, Calendar, the share service and the AI proxy, for running the
// program on a machine without a Google account. Writes the addresses to point the program at as shell
// assignments into DIR/addresses.env, and keeps the tokens it issued in
// DIR/tokens.json across runs.
//   qen_standins DIR
#include <fcntl.h>
#include <unistd.h>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <csignal>
#include <cstdio>

#include "ai_standin.h"
#include "fake_ai_proxy.h"
#include "fake_calendar.h"
#include "fake_drive.h"
#include "fake_google_oauth.h"
#include "fake_share.h"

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

// A signal handler may only do async-signal-safe work: it writes one byte into
// a pipe, and the event loop, woken by the pipe, quits.
int signalPipe[2] = {-1, -1};

void writeSignal(int signal) {
  const char byte = char(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool quitOnSignals(QGuiApplication& application) {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return false;
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application] {
    char byte;
    [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
    application.quit();
  });
  struct sigaction action = {};
  action.sa_handler = writeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The image stand-in draws text, which needs a GUI application; it never shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qen_standins DIR\n");
    return 2;
  }
  const QDir data(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(data.path())) {
    std::fprintf(stderr, "qen_standins: cannot make %s\n", argv[1]);
    return 1;
  }

  // Before the addresses go out: whoever reads them may stop us at once.
  if (!quitOnSignals(application)) {
    std::fprintf(stderr, "qen_standins: cannot watch for SIGTERM\n");
    return 1;
  }

  FakeGoogleOAuth oauth;
  FakeDrive drive;
  // Files are stamped with the time they are made, as on Drive.
  drive.wallMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  const QString tokensPath = data.filePath(QStringLiteral("tokens.json"));
  if (QFile file(tokensPath); file.open(QIODevice::ReadOnly)) {
    const QJsonObject tokens = QJsonDocument::fromJson(file.readAll()).object();
    oauth.liveAccessTokens = readSet(tokens, "access");
    oauth.liveRefreshTokens = readSet(tokens, "refresh");
  }
  // Calendar shares Google's APIs host with Drive; its events last as long as this process.
  FakeCalendar calendar;
  // Drive and Calendar take what the sign-in stand-in issued.
  drive.intercept = [&oauth, &drive, &calendar](const FakeRequest& request) -> std::optional<FakeResponse> {
    const QByteArray bearer = request.header("Authorization");
    if (bearer.startsWith("Bearer ")) {
      const QString token = QString::fromUtf8(bearer.mid(7));
      if (oauth.liveAccessTokens.contains(token)) {
        drive.acceptedTokens.insert(token);
        calendar.acceptedTokens.insert(token);
      }
    }
    if (request.path.startsWith(QStringLiteral("/calendar/"))) return calendar.handle(request);
    return std::nullopt;
  };

  // The share service knows the stand-in account by the tokens the sign-in issued.
  FakeShareService shares;
  shares.resolveUser = [&oauth](const QString& token) -> std::optional<FakeShareService::User> {
    if (!oauth.liveAccessTokens.contains(token)) return std::nullopt;
    return FakeShareService::User{QStringLiteral("ada@example.com"), QStringLiteral("Ada")};
  };

  // The AI proxy for the accounts the sign-in stand-in issued tokens to.
  FakeAiProxy ai;
  ai.answer = [&oauth, &ai](const FakeRequest& request) {
    const QByteArray bearer = request.header("Authorization");
    if (!bearer.startsWith("Bearer ") || !oauth.liveAccessTokens.contains(QString::fromUtf8(bearer.mid(7))))
      return FakeAiProxy::error(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."));
    return ai_standin::answer(ai, request);
  };

  const QString env = QStringLiteral(
                          "QEN_GOOGLE_CLIENT_ID=standin-client.apps.googleusercontent.com\n"
                          "QEN_GOOGLE_OAUTH_BASE=%1\n"
                          "QEN_WEB_SERVICE_BASE=%2\n"
                          "QEN_WEB_SERVICE_SECOND_BASE=%3\n"
                          "QEN_GOOGLE_APIS_BASE=%4\n"
                          "QEN_SHARE_SERVICE_BASE=%5\n"
                          "QEN_AI_SERVICE_BASE=%6\n")
                          .arg(oauth.http.base(), oauth.brokerBase(0), oauth.brokerBase(1), drive.host(),
                               shares.base(), ai.base());
  if (!writeText(data.filePath(QStringLiteral("addresses.env")), env.toUtf8())) {
    std::fprintf(stderr, "qen_standins: cannot write the addresses\n");
    return 1;
  }
  std::printf("%s", qPrintable(env));
  std::fflush(stdout);

  const int code = application.exec();
  QJsonObject tokens;
  tokens.insert(QStringLiteral("access"), arrayOf(oauth.liveAccessTokens));
  tokens.insert(QStringLiteral("refresh"), arrayOf(oauth.liveRefreshTokens));
  writeText(tokensPath, QJsonDocument(tokens).toJson());
  return code;
}
