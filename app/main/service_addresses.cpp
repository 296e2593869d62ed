/*
 * Writes environment values over the settings that the sign-in, Drive, calendar, share and AI
 * clients hold in shared mutable objects. Values are trimmed first, and a blank one leaves its
 * setting as it was. The share and AI addresses are chosen in two steps: their own variable wins,
 * then the first web-service base. A client that reads its address before apply() runs sees the
 * earlier value, so apply() belongs ahead of the first request.
 */
#include "main/service_addresses.h"

#include "ai/gemini.h"
#include "calendar/gcal.h"
#include "drive/drive_auth_io.h"
#include "drive/drive_storage.h"
#include "share/share_client.h"

#include <QtCore/QProcess>

namespace service_addresses {

namespace {

class CommandBrowser : public BrowserLauncher {
 public:
  explicit CommandBrowser(QString program) : program_(std::move(program)) {}
  bool openExternal(const QUrl& url) override {
    // The program gets the address as its single argument and no shell is involved, so the setting
    // must name a program, not a command line with options. The result tells only whether the
    // process started.
    return QProcess::startDetached(program_, {QString::fromLatin1(url.toEncoded())});
  }

 private:
  QString program_;
};

// The value without a trailing "/", or empty when unset.
QString baseOf(const QProcessEnvironment& environment, const QString& name) {
  // Paths such as "/revoke" are appended later, so "host//" has to become "host"; a value of
  // slashes alone ends up empty and counts as unset.
  QString value = environment.value(name).trimmed();
  while (value.endsWith(u'/')) value.chop(1);
  return value;
}
}  // namespace

void apply(const QProcessEnvironment& environment) {
  GoogleSignInSettings& settings = DriveAuth::settings();
  if (const QString id = environment.value(kClientId).trimmed(); !id.isEmpty()) settings.clientId = id;
  if (const QString base = baseOf(environment, kOAuthBase); !base.isEmpty()) {
    settings.authorizeEndpoint = QUrl(base + QStringLiteral("/o/oauth2/v2/auth"));
    settings.userInfoEndpoint = QUrl(base + QStringLiteral("/oauth2/v3/userinfo"));
    settings.tokenInfoEndpoint = QUrl(base + QStringLiteral("/oauth2/v3/tokeninfo"));
    settings.revokeEndpoint = QUrl(base + QStringLiteral("/revoke"));
  }
  const QString first = baseOf(environment, kWebServiceBase);
  const QString second = baseOf(environment, kWebServiceSecondBase);
  // Both entries are filled: with only the first base set, it appears twice. A second base without
  // a first has no effect.
  if (!first.isEmpty()) settings.brokerBases = {first, second.isEmpty() ? first : second};
  if (const QString base = baseOf(environment, kShareServiceBase); !base.isEmpty())
    share_api::baseAddress() = base;
  else if (!first.isEmpty())
    share_api::baseAddress() = first;
  if (const QString base = baseOf(environment, kAiServiceBase); !base.isEmpty())
    Gemini::baseAddress() = base;
  else if (!first.isEmpty())
    Gemini::baseAddress() = first;
  if (const QString base = baseOf(environment, kApisBase); !base.isEmpty()) {
    DriveStorage::apiHost() = base;
    CalendarSync::apiHost() = base;
  }
  if (const QString browser = environment.value(kBrowser).trimmed(); !browser.isEmpty())
    DriveAuth::setBrowser(std::make_unique<CommandBrowser>(browser));
  bool ok = false;
  const uint port = environment.value(kLoopbackPort).toUInt(&ok);
  // Text that is not a number clears ok, and 70000 parses but exceeds the range; both keep the
  // port already set.
  if (ok && port <= 65535) settings.loopbackPort = quint16(port);
}

}  // namespace service_addresses
