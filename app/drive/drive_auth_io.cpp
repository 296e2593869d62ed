/*
 * Signs the app in to Google through the system browser and keeps its access token fresh. signIn
 * listens on a local port, opens the consent page, waits for the browser's redirect and has a
 * broker trade the code for tokens; ensureFresh has the broker trade the refresh token for a new
 * access token. Both go through _postBroker, which retries, and takeTokens, which fills the
 * members and stores the access token. Sign-in and refresh report failure by throwing, while the
 * account, scope and revocation calls swallow it. The settings and the browser launcher are shared
 * by all DriveAuth objects.
 */
#include "drive/drive_auth_io.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <cmath>
#include <coroutine>

#include "base/clock.h"
#include "base/service_resets.h"
#include "base/stored_json.h"
#include "drive/drive_http.h"

namespace {

using stored_json::memberText;

const QString kScopeRoot = QStringLiteral("https://www.googleapis.com/auth/");
const QString kTokenPath = QStringLiteral("/api/oauth/token");
const QString kRefreshPath = QStringLiteral("/api/oauth/refresh");
constexpr int kBrokerAttempts = 4;
// A browser's request head is a few KiB; more is not a browser.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

const char kAnswerPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Signed in</title></head>"
    "<body style=\"margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;font-family:system-ui,-apple-system,'Segoe UI',sans-serif;"
    "background:#15171a;color:#e8eaed\"><h1>Signed in</h1>"
    "<p>You can close this tab and return to Marrowleaf.</p></body></html>";

class SystemBrowser : public BrowserLauncher {
 public:
  bool openExternal(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

struct RedirectAnswer {
  QString code;
  QString error;
};

// The loopback listener of one sign-in. It serves the browser's requests as
// they come until one carries the expected state with a code or an error,
// or until no request came for the time-out. Closing it drops every
// connection at once.
class LoopbackListener {
 public:
  explicit LoopbackListener(QString state) : state_(std::move(state)) {
    idle_.setCallback([this] { finish(std::nullopt); });
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
  }
  ~LoopbackListener() {
    // abort can emit disconnected, whose handler uses heads_, so the sockets are dropped here,
    // while the members still exist.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
    server_.close();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Throws when the port cannot be had. Port 0 lets the system choose, which is why port() asks
  // the server for the number.
  void bind(quint16 port) {
    if (server_.listen(QHostAddress::LocalHost, port)) return;
    if (server_.serverError() == QAbstractSocket::AddressInUseError)
      throw DriveAuthError(
          QStringLiteral("Google sign-in needs local port %1, but something else is using it. "
                         "Close the other program and try again.")
              .arg(port));
    throw DriveAuthError(server_.errorString());
  }
  quint16 port() const { return server_.serverPort(); }

  // The answer, or none when the wait ran out.
  QCoro::Task<std::optional<RedirectAnswer>> serve() {
    idle_.start(DriveAuth::kListenTimeoutMs);
    co_await Wait{this};
    co_return *result_;
  }

 private:
  // Suspends serve until finish has a result, or not at all when one is there already. It keeps
  // one handle, so one serve may wait at a time.
  struct Wait {
    LoopbackListener* listener;
    bool await_ready() const noexcept { return listener->result_.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) { listener->waiter_ = waiting; }
    void await_resume() const noexcept {}
  };

  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
      // A browser that goes away mid-request leaves no part of its request
      // behind for a later socket at the same address.
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        heads_.remove(socket);
        socket->deleteLater();
      });
    }
  }

  // A request may come in pieces, so they are gathered per socket until the blank line that ends
  // the head.
  void read(QTcpSocket* socket) {
    QByteArray& head = heads_[socket];
    head += socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
      if (head.size() > kMaxRequestHead) drop(socket);
      return;
    }
    // Copied out before the next line, since head refers into heads_ and dies with the entry.
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    heads_.remove(socket);
    // Whatever the browser still sends must not start a new head for this socket.
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (result_) return drop(socket);
    // A complete request starts the wait anew, even one without the answer, such as a browser
    // asking for an icon.
    idle_.start(DriveAuth::kListenTimeoutMs);
    const std::optional<RedirectAnswer> answer = answerIn(requestLine);
    // Sent before finish, because the sign-in that finish wakes destroys the listener in the end
    // and aborts its sockets.
    reply(socket, answer ? QByteArray(kAnswerPage) : QByteArray());
    if (answer) finish(answer);
  }

  // For "GET /?state=s1&code=c1 HTTP/1.1" the second part is the path and query. A wrong or
  // missing state gives none, so a page left over from an earlier sign-in does not end this one.
  std::optional<RedirectAnswer> answerIn(const QByteArray& requestLine) const {
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() < 2) return std::nullopt;
    const QUrlQuery query(QUrl(QStringLiteral("http://localhost") + QString::fromLatin1(parts[1])));
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_) return std::nullopt;
    const bool hasCode = query.hasQueryItem(QStringLiteral("code"));
    const bool hasError = query.hasQueryItem(QStringLiteral("error"));
    if (!hasCode && !hasError) return std::nullopt;
    return RedirectAnswer{query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                          query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded)};
  }

  static void reply(QTcpSocket* socket, const QByteArray& page) {
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    socket->write(out);
    socket->flush();
    socket->disconnectFromHost();
  }

  void drop(QTcpSocket* socket) {
    heads_.remove(socket);
    socket->abort();
    socket->deleteLater();
  }

  // Resumes the waiting sign-in on a later turn, outside the socket's and
  // the timer's own handlers; nothing when the listener is gone by then.
  void finish(std::optional<RedirectAnswer> answer) {
    // The first result stands; a time-out after an answer, or the reverse, is ignored.
    if (result_) return;
    result_ = std::move(answer);
    idle_.stop();
    QTimer::singleShot(0, &server_, [this] {
      // The handle is taken out first: once resumed, the sign-in may run to its end and destroy
      // this listener, so nothing of it may be touched afterwards.
      if (auto waiting = std::exchange(waiter_, {})) waiting.resume();
    });
  }

  QTcpServer server_;
  QString state_;
  Timer idle_;
  QHash<QTcpSocket*, QByteArray> heads_;
  // Three states: outer empty while waiting, outer set with an empty inner after a time-out, both
  // set with an answer.
  std::optional<std::optional<RedirectAnswer>> result_;
  std::coroutine_handle<> waiter_;
};

QString base64UrlNoPad(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray jsonBody(std::initializer_list<std::pair<QString, QString>> members) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [name, value] : members) writer.key(name).string(value);
  writer.endObject();
  return writer.text().toUtf8();
}

HttpHeaders jsonHeaders() { return {{"Content-Type", "application/json"}}; }

// The reply as a JSON object's value; none when it is not one.
std::optional<stored_json::Value> jsonObject(const HttpResponse& response) {
  auto value = stored_json::parse(response.text());
  if (!value || !value->asObject()) return std::nullopt;
  return value;
}

// Milliseconds on the app's clock. A lifetime of 3599.9 seconds counts as 3599, and a reply
// without one gets kDefaultLifetimeS.
qint64 expiryFrom(const stored_json::Value& reply) {
  const double seconds =
      stored_json::numberOr(reply.member(QStringLiteral("expires_in")), DriveAuth::kDefaultLifetimeS);
  return Clock::nowMs() + static_cast<qint64>(std::trunc(seconds)) * 1000;
}

std::unique_ptr<BrowserLauncher>& browserSlot() {
  static std::unique_ptr<BrowserLauncher> slot;
  return slot;
}

}  // namespace

// Statics of one file start in the order written, so kScopeRoot must stand above these and both
// single scopes above kScopes.
const QString DriveAuth::kDriveFileScope = kScopeRoot + QStringLiteral("drive.file");
const QString DriveAuth::kCalendarEventsScope = kScopeRoot + QStringLiteral("calendar.events");
const QStringList DriveAuth::kScopes{kDriveFileScope, kCalendarEventsScope,
                                     kScopeRoot + QStringLiteral("userinfo.email"),
                                     kScopeRoot + QStringLiteral("userinfo.profile")};

GoogleSignInSettings GoogleSignInSettings::defaults() {
  GoogleSignInSettings settings;
  // The desktop-application client of the maker's Google project; a client
  // id is public, the broker holds the client secret.
  settings.clientId =
      QStringLiteral("418627390154-q3c7m0vd2k9hs5xj1btn8wfe6lgrpa4u.apps.googleusercontent.com");
  // The order counts: _postBroker tries the first one first, and the unreachable message names its
  // host.
  settings.brokerBases = {QStringLiteral(QEN_WEB_SERVICE_BASE), QStringLiteral(QEN_WEB_SERVICE_SECOND_BASE)};
  settings.authorizeEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
  settings.userInfoEndpoint = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v3/userinfo"));
  settings.tokenInfoEndpoint = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v3/tokeninfo"));
  settings.revokeEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke"));
  return settings;
}

DriveAuth::DriveAuth(QString clientId, std::optional<QString> accessToken, std::optional<qint64> expiresAt,
                     std::optional<QString> refreshToken)
    : clientId(std::move(clientId)),
      accessToken(std::move(accessToken)),
      expiresAt(expiresAt),
      refreshToken(std::move(refreshToken)) {}

GoogleSignInSettings& DriveAuth::settings() {
  static GoogleSignInSettings current = GoogleSignInSettings::defaults();
  return current;
}

// Falls back to the system browser when none was set, also after setBrowser was given null or
// resetForTests ran.
BrowserLauncher& DriveAuth::browser() {
  auto& slot = browserSlot();
  if (!slot) slot = std::make_unique<SystemBrowser>();
  return *slot;
}

void DriveAuth::setBrowser(std::unique_ptr<BrowserLauncher> launcher) { browserSlot() = std::move(launcher); }

void DriveAuth::resetForTests() {
  settings() = GoogleSignInSettings::defaults();
  browserSlot().reset();
}

QCoro::Task<QString> DriveAuth::signIn(bool silent, std::optional<QString> hintEmail) {
  // The silent way always fails, so ensureFresh without a refresh token ends in an error and opens
  // no browser window. The error reaches the caller at its co_await.
  if (silent) throw DriveAuthError(QStringLiteral("No silent Google session available"));
  co_return co_await _signInViaLoopback(std::move(hintEmail));
}

QCoro::Task<> DriveAuth::ensureFresh(qint64 marginMs) {
  if (isFresh(marginMs)) co_return;
  if (refreshToken)
    co_await _refreshViaBroker();
  else
    co_await signIn(true);
}

// With a margin of 60000 a token that ends in 50 seconds is already stale. A missing token or
// expiry counts as stale too.
bool DriveAuth::isFresh(qint64 marginMs) const {
  return accessToken && expiresAt && Clock::nowMs() + marginMs < *expiresAt;
}

// Scopes are compared as whole words, so order, repeats and extra spaces do not matter and a
// longer name that starts alike does not match.
QSet<QString> DriveAuth::_scopeSet(const QString& text) {
  const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return QSet<QString>(pieces.begin(), pieces.end());
}

bool DriveAuth::grantedIncludes(const QString& scopes, const QString& scope) {
  return _scopeSet(scopes).contains(scope);
}

bool DriveAuth::hasDriveScope(const QString& scope) { return grantedIncludes(scope, kDriveFileScope); }

// Sign-in needs both scopes; a refresh makes do with hasDriveScope.
bool DriveAuth::scopesSatisfied(const QString& scope) {
  const QSet<QString> granted = _scopeSet(scope);
  return granted.contains(kDriveFileScope) && granted.contains(kCalendarEventsScope);
}

std::optional<QString> DriveAuth::completeAuthRedirect() { return std::nullopt; }

// n bytes become about 4/3 as many characters: 24 give 32 and 48 give 64, within the 43 to 128
// that PKCE allows a verifier.
QString DriveAuth::_randomUrlSafe(int n) {
  QByteArray bytes(n, Qt::Uninitialized);
  QRandomGenerator* secure = QRandomGenerator::system();
  for (char& byte : bytes) byte = static_cast<char>(secure->bounded(256));
  return base64UrlNoPad(bytes);
}

// The 32 byte hash becomes 43 characters. Latin-1 loses nothing, since the verifier is plain
// base64url text.
QString DriveAuth::codeChallenge(const QString& verifier) {
  return base64UrlNoPad(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QUrl DriveAuth::authorizationUrl(const QString& redirectUri, const QString& state, const QString& challenge,
                                 const std::optional<QString>& hintEmail) const {
  // Offline access asks for a refresh token, and the consent prompt makes Google give one again on
  // a repeated sign-in.
  QList<std::pair<QString, QString>> params{
      {QStringLiteral("response_type"), QStringLiteral("code")},
      {QStringLiteral("client_id"), clientId},
      {QStringLiteral("redirect_uri"), redirectUri},
      {QStringLiteral("scope"), kScopes.join(u' ')},
      {QStringLiteral("access_type"), QStringLiteral("offline")},
      {QStringLiteral("prompt"), QStringLiteral("consent")},
      {QStringLiteral("include_granted_scopes"), QStringLiteral("true")},
      {QStringLiteral("state"), state},
      {QStringLiteral("code_challenge"), challenge},
      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
  if (hintEmail && !hintEmail->isEmpty()) params.append({QStringLiteral("login_hint"), *hintEmail});
  QByteArray query;
  for (const auto& [name, value] : params) {
    if (!query.isEmpty()) query += '&';
    // Values are encoded by hand and set in strict mode, so a space in the scopes goes out as %20
    // and a plus in the hint as %2B, which a server could otherwise read as a space.
    query += name.toLatin1() + '=' + QUrl::toPercentEncoding(value);
  }
  QUrl url = settings().authorizeEndpoint;
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

QCoro::Task<QString> DriveAuth::_signInViaLoopback(std::optional<QString> hintEmail) {
  const QString state = _randomUrlSafe(24);
  // Stays here until the exchange; the browser is given its hash, and the exchange then proves
  // that it comes from the same sign-in.
  const QString verifier = _randomUrlSafe(48);
  LoopbackListener listener(state);
  // Must come before the browser opens: the URL needs the port, and the redirect needs someone
  // listening.
  listener.bind(settings().loopbackPort);
  const QString redirectUri = QStringLiteral("http://localhost:%1/").arg(listener.port());

  if (!browser().openExternal(authorizationUrl(redirectUri, state, codeChallenge(verifier), hintEmail)))
    throw DriveAuthError(QStringLiteral("Could not open the browser for Google sign-in"));

  const std::optional<RedirectAnswer> answer = co_await listener.serve();
  if (answer && answer->error.size())
    throw DriveAuthError(QStringLiteral("Google sign-in was refused (") + answer->error + u')');
  if (!answer || answer->code.isEmpty()) throw DriveAuthError(QStringLiteral("Google sign-in timed out"));

  // OAuth wants the same redirect_uri here as in the authorization request.
  const QByteArray exchange = jsonBody({{QStringLiteral("code"), answer->code},
                                        {QStringLiteral("redirect_uri"), redirectUri},
                                        {QStringLiteral("code_verifier"), verifier}});
  const HttpResponse response = co_await _postBroker(kTokenPath, exchange);
  if (response.status != 200)
    throw DriveAuthError(QStringLiteral("Drive sign-in exchange failed (HTTP %1)").arg(response.status));
  const auto reply = jsonObject(response);
  if (!reply || memberText(*reply, QStringLiteral("access_token")).isEmpty())
    throw DriveAuthError(QStringLiteral("Drive sign-in exchange: malformed response"));

  const QString scope = memberText(*reply, QStringLiteral("scope"));
  // Checked before anything is stored, so a partial grant leaves the earlier tokens as they were.
  // A reply that names no scope passes.
  if (!scope.isEmpty() && !scopesSatisfied(scope)) throw DriveScopeInsufficient(scope);
  takeTokens(*reply);
  if (!scope.isEmpty()) storage_io::saveDriveScopes(scope);
  const QString refresh = memberText(*reply, QStringLiteral("refresh_token"));
  if (!refresh.isEmpty()) {
    refreshToken = refresh;
    storage_io::saveDriveRefreshToken(refresh);
  }
  // A copy: QCoro moves from a co_returned lvalue, which would empty the member.
  co_return QString(*accessToken);
}

// Callers check first that the access token is there. The refresh token is left to them.
void DriveAuth::takeTokens(const stored_json::Value& reply) {
  accessToken = memberText(reply, QStringLiteral("access_token"));
  expiresAt = expiryFrom(reply);
  storage_io::saveDriveToken(*accessToken, *expiresAt);
}

QCoro::Task<> DriveAuth::_refreshViaBroker() {
  const QByteArray request = jsonBody({{QStringLiteral("refresh_token"), refreshToken.value_or(QString())}});
  const HttpResponse response = co_await _postBroker(kRefreshPath, request);
  // A 401 is the one status that gives up the refresh token; after other failures it stays for a
  // later try.
  if (response.status == 401) {
    refreshToken.reset();
    storage_io::clearDriveRefreshToken();
    throw DriveAuthError(QStringLiteral("Drive refresh token revoked"));
  }
  if (response.status != 200)
    throw DriveAuthError(QStringLiteral("Drive token refresh failed (HTTP %1)").arg(response.status));
  const auto reply = jsonObject(response);
  if (!reply || memberText(*reply, QStringLiteral("access_token")).isEmpty())
    throw DriveAuthError(QStringLiteral("Drive token refresh: malformed response"));
  const QString scope = memberText(*reply, QStringLiteral("scope"));
  if (!scope.isEmpty() && !hasDriveScope(scope)) throw DriveScopeInsufficient(scope);
  takeTokens(*reply);
}

QStringList DriveAuth::_brokerBases() { return settings().brokerBases; }

QString DriveAuth::_unreachableMessage() {
  return QStringLiteral("The app could not reach ") + QUrl(_brokerBases().value(0)).host() +
         QStringLiteral(
             " — it has no network right now. Check that Marrowleaf is allowed to use the network: some "
             "devices "
             "cut an app off while it is in the background, or under battery-saver / data-saver "
             "restrictions.");
}

// Path and body are taken by value, so the coroutine owns them across its waits. Any HTTP status
// is returned to the caller; a transport failure is what leads to another try.
QCoro::Task<HttpResponse> DriveAuth::_postBroker(QString path, QByteArray body) {
  const QStringList bases = _brokerBases();
  for (int attempt = 0; attempt < kBrokerAttempts; ++attempt) {
    // Pauses of 800, 1600 and 3200 ms, 5.6 seconds in all. The wait stands here because C++ allows
    // no co_await in a catch handler.
    if (attempt > 0) co_await Clock::delay(400LL << attempt);
    // Tries 0 and 2 go to the first base, 1 and 3 to the second.
    const QString base = bases.value(attempt % 2);
    try {
      co_return co_await http_io::send("POST", QUrl(base + path), jsonHeaders(), body);
    } catch (const HttpReplyTooLarge&) {
      throw;  // the broker answered; asking again gets the same
    } catch (const HttpTransportError& error) {
      qDebug().noquote() << QStringLiteral("broker %1%2 attempt %3 failed: %4")
                                .arg(base, path)
                                .arg(attempt)
                                .arg(QString::fromUtf8(error.what()));
    }
  }
  throw DriveNetworkUnreachable(_unreachableMessage());
}

// None stands for every failure: no token, a status other than 200, a reply that is no JSON object
// or an exception.
QCoro::Task<std::optional<DriveAccount>> DriveAuth::fetchAccount() {
  if (!accessToken) co_return std::nullopt;
  try {
    const HttpHeaders headers{{"Authorization", ("Bearer " + *accessToken).toUtf8()}};
    const HttpResponse response = co_await http_io::send("GET", settings().userInfoEndpoint, headers);
    if (response.status != 200) {
      qDebug().noquote() << QStringLiteral("userinfo HTTP %1: ").arg(response.status) + response.text();
      co_return std::nullopt;
    }
    const auto reply = jsonObject(response);
    if (!reply) co_return std::nullopt;
    co_return DriveAccount{memberText(*reply, QStringLiteral("email")),
                           memberText(*reply, QStringLiteral("name")),
                           memberText(*reply, QStringLiteral("picture"))};
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Asks about the token passed in, which hides the member of the same name. An empty scope list
// counts as none, like a failed request.
QCoro::Task<std::optional<QString>> DriveAuth::fetchGrantedScopes(QString accessToken) {
  try {
    QUrl url = settings().tokenInfoEndpoint;
    url.setQuery(QStringLiteral("access_token=") + http_io::percentEncoded(accessToken), QUrl::StrictMode);
    const HttpResponse response = co_await http_io::send("GET", url);
    if (response.status != 200) co_return std::nullopt;
    const auto reply = jsonObject(response);
    const QString scope = reply ? memberText(*reply, QStringLiteral("scope")) : QString();
    if (scope.isEmpty()) co_return std::nullopt;
    co_return scope;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<> DriveAuth::signOut() {
  // Copied before the members are cleared. The refresh token goes first, as it outlives the access
  // token.
  const std::optional<QString> revoked = refreshToken ? refreshToken : accessToken;
  // Cleared before the first wait, so the sign-out holds here even if the request is slow or
  // fails.
  accessToken.reset();
  expiresAt.reset();
  refreshToken.reset();
  storage_io::clearDriveRefreshToken();
  storage_io::clearDriveScopes();
  if (!revoked) co_return;
  try {
    const HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    co_await http_io::send("POST", settings().revokeEndpoint, headers,
                           "token=" + QUrl::toPercentEncoding(*revoked));
  } catch (const std::exception&) {
    // Revocation is a courtesy to Google; the tokens are gone here already.
  }
}

namespace {
// Its start-up value does the work: it joins resetForTests to the shared resets, and nothing reads
// the variable.
[[maybe_unused]] const bool joinedDriveAuthResets =
    ServiceResets::join("DriveAuth", &DriveAuth::resetForTests);
}  // namespace
