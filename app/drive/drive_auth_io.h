#pragma once
// DriveAuth: the signed-in Google session. It runs the OAuth 2.0
// authorization-code flow with PKCE in the system browser, takes the redirect
// on a loopback listener, and exchanges and refreshes tokens through the
// maker's token broker. Tokens are kept only in the credential store and
// never written to a log.
#include <QCoro/QCoroTask>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/http_io.h"
#include "platform/storage_io.h"

// The user did not grant the scopes the application needs.
class DriveScopeInsufficient : public std::runtime_error {
 public:
  explicit DriveScopeInsufficient(const QString& granted)
      : std::runtime_error(("DriveScopeInsufficient(" + granted + ")").toStdString()), scope(granted) {}
  QString scope;
};

// No base of the token broker answered.
class DriveNetworkUnreachable : public std::runtime_error {
 public:
  explicit DriveNetworkUnreachable(const QString& text)
      : std::runtime_error(text.toStdString()), message(text) {}
  QString message;
};

// Any other failure of sign-in or refresh; the text says which.
class DriveAuthError : public std::runtime_error {
 public:
  explicit DriveAuthError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Opens a URL in the system browser, as a program of its own.
class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  // False when the browser could not be started.
  virtual bool openExternal(const QUrl& url) = 0;
};

// Where sign-in goes: Google's endpoints, the token broker and the loopback
// port, with the real addresses by default.
struct GoogleSignInSettings {
  QString clientId;
  QStringList brokerBases;  // two interchangeable bases, the primary first
  QUrl authorizeEndpoint;
  QUrl userInfoEndpoint;
  QUrl tokenInfoEndpoint;
  QUrl revokeEndpoint;
  quint16 loopbackPort = 5000;  // 0: any free port (tests)

  static GoogleSignInSettings defaults();
};

class DriveAuth {
 public:
  explicit DriveAuth(QString clientId, std::optional<QString> accessToken = {},
                     std::optional<qint64> expiresAt = {}, std::optional<QString> refreshToken = {});

  QString clientId;
  std::optional<QString> accessToken;
  std::optional<qint64> expiresAt;  // ms since the epoch
  std::optional<QString> refreshToken;

  static constexpr qint64 kFreshMarginMs = 120'000;
  static constexpr qint64 kDefaultLifetimeS = 3600;
  static constexpr qint64 kListenTimeoutMs = 300'000;

  // The access token. A silent sign-in fails at once: this platform has no
  // Google session outside the browser.
  QCoro::Task<QString> signIn(bool silent = false, std::optional<QString> hintEmail = {});
  // Refreshes (or signs in silently, which fails) unless isFresh(margin).
  QCoro::Task<> ensureFresh(qint64 marginMs = kFreshMarginMs);
  // A token and an expiry, and now + margin strictly before the expiry.
  bool isFresh(qint64 marginMs) const;
  // The signed-in user, or none; never throws.
  QCoro::Task<std::optional<DriveAccount>> fetchAccount();
  // Forgets the tokens and revokes the one given up; never throws.
  QCoro::Task<> signOut();

  static bool scopesSatisfied(const QString& scope);
  static bool hasDriveScope(const QString& scope);
  static bool grantedIncludes(const QString& scopes, const QString& scope);
  static QSet<QString> _scopeSet(const QString& text);
  // The scopes granted to the token, or none; never throws.
  static QCoro::Task<std::optional<QString>> fetchGrantedScopes(QString accessToken);
  // The browser never returns into the application on this platform.
  static std::optional<QString> completeAuthRedirect();

  static QCoro::Task<HttpResponse> _postBroker(QString path, QByteArray body);
  static QStringList _brokerBases();
  static QString _unreachableMessage();
  // n secure random bytes as base64url without "=".
  static QString _randomUrlSafe(int n);
  // base64url of the SHA-256 of the verifier, without "=".
  static QString codeChallenge(const QString& verifier);

  QCoro::Task<QString> _signInViaLoopback(std::optional<QString> hintEmail);
  QCoro::Task<> _refreshViaBroker();

  static GoogleSignInSettings& settings();
  static BrowserLauncher& browser();
  static void setBrowser(std::unique_ptr<BrowserLauncher> launcher);
  static void resetForTests();

  static const QString kDriveFileScope;
  static const QString kCalendarEventsScope;
  static const QStringList kScopes;

 private:
  QUrl authorizationUrl(const QString& redirectUri, const QString& state, const QString& challenge,
                        const std::optional<QString>& hintEmail) const;
  void takeTokens(const stored_json::Value& reply);
};
