#pragma once
// A loopback stand-in for Google's OAuth endpoints (authorization, user
// info, token information, revocation) and the maker's token broker with
// its two bases, "/primary" and "/second". Codes are bound to the PKCE
// challenge and the redirect URI of their authorization request, as
// Google binds them.
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtNetwork/QNetworkAccessManager>
#include <deque>
#include <memory>

#include "drive/drive_auth_io.h"
#include "fake_http_server.h"

class FakeGoogleOAuth {
 public:
  FakeGoogleOAuth();

  // Sign-in settings that send every request here; the loopback listener
  // takes any free port.
  GoogleSignInSettings settings() const;
  QString brokerBase(int index) const;

  // What the user does on the consent page: an error here is sent back
  // instead of a code ("access_denied" for a refusal).
  QString refuseWith;
  // The "scope" of token replies; empty leaves the member out.
  QString grantedScope;
  // The "expires_in" member as JSON text; empty leaves it out.
  QString expiresInJson = QStringLiteral("3599");
  bool issueRefreshToken = true;
  // Answers for the next broker requests, in order, before the normal ones.
  std::deque<FakeResponse> brokerOverrides;

  // Tokens the fake has issued and not revoked.
  QSet<QString> liveAccessTokens;
  QSet<QString> liveRefreshTokens;
  QStringList revoked;

  // Requests by the path they went to, e.g. "/primary/api/oauth/token".
  QList<FakeRequest> requestsTo(const QString& path) const;
  FakeHttpServer http;

 private:
  struct Grant {
    QString challenge;
    QString redirectUri;
  };

  FakeResponse handle(const FakeRequest& request);
  FakeResponse authorize(const FakeRequest& request);
  FakeResponse exchange(const FakeRequest& request);
  FakeResponse refresh(const FakeRequest& request);
  FakeResponse userInfo(const FakeRequest& request) const;
  QString tokenReply(bool withRefresh);

  QHash<QString, Grant> grants_;  // by unused code
  int issued_ = 0;
};

// The system browser of a test: it follows the authorization URL to the
// fake, whose redirect brings it to the loopback listener.
class FakeBrowser : public BrowserLauncher {
 public:
  bool openExternal(const QUrl& url) override;

  // Sends one request to the loopback listener, as a stray tab would.
  void visit(const QUrl& url);

  bool launchFails = false;
  // False: the user closes the tab without going on.
  bool follow = true;
  QList<QUrl> opened;
  // Status and body of each finished visit, in order of finishing.
  std::shared_ptr<QList<std::pair<int, QByteArray>>> pages =
      std::make_shared<QList<std::pair<int, QByteArray>>>();

 private:
  std::unique_ptr<QNetworkAccessManager> network_;
};
