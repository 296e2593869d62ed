/*
 * Plays the sign-in services in memory. The handler looks at the path: authorization stores a
 * grant under a fresh code and redirects with it, the token exchange spends that grant, and
 * tokenReply puts new tokens into the live sets. Refresh, user info and token info look tokens up
 * in those sets, and revocation takes them out, so a test can end a session by editing the sets
 * itself. FakeBrowser supplies the user's half, following the redirect to the client's listener
 * and keeping the pages it got.
 */
#include "fake_google_oauth.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include "base/stored_json.h"

namespace {

// A body that does not parse reads as an empty string, so a garbled request fails the later lookup
// with the service's own error reply.
QString member(const QByteArray& body, QStringView name) {
  const auto value = stored_json::parse(QString::fromUtf8(body));
  return value ? stored_json::stringOr(value->member(name)) : QString();
}

// The scheme is matched with its case, and 7 is the length of "Bearer " with its space. Another
// scheme or a missing header gives an empty string.
QString bearerOf(const FakeRequest& request) {
  const QByteArray header = request.header("Authorization");
  return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

}  // namespace

// The server's handler holds this object's address, so the fake has to stay where it was built for
// as long as the server runs.
FakeGoogleOAuth::FakeGoogleOAuth()
    : grantedScope(DriveAuth::kScopes.join(u' ')),
      http([this](const FakeRequest& request) { return handle(request); }) {}

// Starts from the defaults so that fields not set here keep their normal values. The URLs carry
// the port this server got, so they are good for this fake alone.
GoogleSignInSettings FakeGoogleOAuth::settings() const {
  GoogleSignInSettings settings = GoogleSignInSettings::defaults();
  settings.brokerBases = {brokerBase(0), brokerBase(1)};
  settings.authorizeEndpoint = QUrl(http.base() + QStringLiteral("/o/oauth2/v2/auth"));
  settings.userInfoEndpoint = QUrl(http.base() + QStringLiteral("/oauth2/v3/userinfo"));
  settings.tokenInfoEndpoint = QUrl(http.base() + QStringLiteral("/oauth2/v3/tokeninfo"));
  settings.revokeEndpoint = QUrl(http.base() + QStringLiteral("/revoke"));
  settings.loopbackPort = 0;
  return settings;
}

QString FakeGoogleOAuth::brokerBase(int index) const {
  return http.base() + (index == 0 ? QStringLiteral("/primary") : QStringLiteral("/second"));
}

QList<FakeRequest> FakeGoogleOAuth::requestsTo(const QString& path) const {
  QList<FakeRequest> found;
  for (const FakeRequest& request : http.requests)
    if (request.path == path) found.append(request);
  return found;
}

FakeResponse FakeGoogleOAuth::handle(const FakeRequest& request) {
  const QString& path = request.path;
  if (path == u"/o/oauth2/v2/auth") return authorize(request);
  const bool broker = path.startsWith(u"/primary/api/oauth/") || path.startsWith(u"/second/api/oauth/");
  // One queue serves both bases and both broker calls. With a single override queued, the first
  // broker request gets it and the next is answered normally. An overridden exchange never reaches
  // the grants, so its code is still unspent and a retry at the other base can succeed.
  if (broker && !brokerOverrides.empty()) {
    FakeResponse next = brokerOverrides.front();
    brokerOverrides.pop_front();
    return next;
  }
  if (broker && path.endsWith(u"/token")) return exchange(request);
  if (broker && path.endsWith(u"/refresh")) return refresh(request);
  if (path == u"/oauth2/v3/userinfo") return userInfo(request);
  if (path == u"/oauth2/v3/tokeninfo") {
    if (!liveAccessTokens.contains(request.queryValue(QStringLiteral("access_token")).value_or(QString())))
      return FakeResponse::json(400, QStringLiteral("{\"error\":\"invalid_token\"}"));
    // Reports the scope set at this moment, not the one in force when the token was issued.
    return FakeResponse::json(200, QStringLiteral("{\"scope\":%1}").arg(stored_json::quote(grantedScope)));
  }
  if (path == u"/revoke") {
    // The body is a form, not JSON, and needs full decoding: "1%2F%2Frefresh-2" has to become
    // "1//refresh-2" to match the live set.
    const QString token = QUrlQuery(QString::fromUtf8(request.body))
                              .queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // An unknown token is recorded and answered with 200 too. Just the token named is removed:
    // revoking a refresh token leaves the access tokens live.
    revoked.append(token);
    liveAccessTokens.remove(token);
    liveRefreshTokens.remove(token);
    return FakeResponse::json(200, QStringLiteral("{}"));
  }
  return FakeResponse::json(404, QStringLiteral("{\"error\":\"not_found\"}"));
}

FakeResponse FakeGoogleOAuth::authorize(const FakeRequest& request) {
  const QString redirectUri = request.queryValue(QStringLiteral("redirect_uri")).value_or(QString());
  const QString state = request.queryValue(QStringLiteral("state")).value_or(QString());
  QUrlQuery back;
  if (!refuseWith.isEmpty()) {
    back.addQueryItem(QStringLiteral("error"), refuseWith);
  } else if (request.queryValue(QStringLiteral("code_challenge_method")) != u"S256") {
    back.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
  } else {
    // Codes and tokens share one counter, so a first sign-in gives "4/code-1", then "ya29.token-2"
    // and "1//refresh-2".
    const QString code = QStringLiteral("4/code-%1").arg(++issued_);
    grants_.insert(
        code, Grant{request.queryValue(QStringLiteral("code_challenge")).value_or(QString()), redirectUri});
    // The redirect carries the code percent-encoded, "4/code-1" as "4%2Fcode-1", while the grant
    // is keyed by the plain text, which is what the exchange must send.
    back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
  }
  // Sent back with errors as well, so the client can match a refusal to the request it made.
  back.addQueryItem(QStringLiteral("state"), state);
  QUrl target(redirectUri);
  target.setQuery(back);
  return FakeResponse{302, {{"Location", target.toEncoded()}}, {}, false};
}

FakeResponse FakeGoogleOAuth::exchange(const FakeRequest& request) {
  const QString code = member(request.body, u"code");
  const auto grant = grants_.constFind(code);
  if (grant == grants_.cend())
    return FakeResponse::json(400, QStringLiteral("{\"error\":\"invalid_grant\"}"));
  const QString verifier = member(request.body, u"code_verifier");
  // The S256 rule of PKCE: the SHA-256 of the verifier in URL-safe base64 without padding, 43
  // characters for the 32 bytes.
  const QString challenge =
      QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // Has to be worked out before the erase, which invalidates the iterator. A mismatch spends the
  // code as well.
  const bool matches =
      challenge == grant->challenge && member(request.body, u"redirect_uri") == grant->redirectUri;
  grants_.erase(grant);  // a code is good for one exchange
  if (!matches) return FakeResponse::json(400, QStringLiteral("{\"error\":\"invalid_grant\"}"));
  return FakeResponse::json(200, tokenReply(issueRefreshToken));
}

// The refresh token is not rotated: the reply carries a new access token alone, and the old
// refresh token stays live, as do earlier access tokens.
FakeResponse FakeGoogleOAuth::refresh(const FakeRequest& request) {
  if (!liveRefreshTokens.contains(member(request.body, u"refresh_token")))
    return FakeResponse::json(401, QStringLiteral("{\"error\":\"invalid_grant\"}"));
  return FakeResponse::json(200, tokenReply(false));
}

FakeResponse FakeGoogleOAuth::userInfo(const FakeRequest& request) const {
  if (!liveAccessTokens.contains(bearerOf(request)))
    return FakeResponse::json(401, QStringLiteral("{\"error\":\"invalid_token\"}"));
  return FakeResponse::json(
      200,
      QStringLiteral(
          "{\"sub\":\"1\",\"email\":\"ada@example.com\",\"name\":\"Ada\",\"picture\":\"https://p/a.png\"}"));
}

QString FakeGoogleOAuth::tokenReply(bool withRefresh) {
  const QString access = QStringLiteral("ya29.token-%1").arg(++issued_);
  liveAccessTokens.insert(access);
  stored_json::Writer writer;
  writer.beginObject().key(u"access_token").string(access);
  // Written as raw JSON, so a test can send a string or a fraction where a client expects a whole
  // number.
  if (!expiresInJson.isEmpty()) writer.key(u"expires_in").raw(expiresInJson);
  if (!grantedScope.isEmpty()) writer.key(u"scope").string(grantedScope);
  writer.key(u"token_type").string(u"Bearer");
  if (withRefresh) {
    const QString refresh = QStringLiteral("1//refresh-%1").arg(issued_);
    liveRefreshTokens.insert(refresh);
    writer.key(u"refresh_token").string(refresh);
  }
  writer.endObject();
  return writer.text();
}

bool FakeBrowser::openExternal(const QUrl& url) {
  // Recorded ahead of the failure check, so an address whose launch fails is listed too.
  opened.append(url);
  if (launchFails) return false;
  if (follow) visit(url);
  return true;
}

void FakeBrowser::visit(const QUrl& url) {
  QNetworkRequest request(url);
  // Lets the request follow the 302 from the authorization endpoint, so the page recorded is the
  // one the loopback listener served.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkReply* reply = network_->get(request);
  // The callback keeps its own share of the page list and does not touch the browser object. A
  // visit that got no HTTP answer is recorded with status 0.
  QObject::connect(reply, &QNetworkReply::finished, reply, [pages = pages, reply] {
    pages->append({reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()});
    reply->deleteLater();
  });
}
