// The presence beacon: one POST per run, at most three attempts, no retry
// after any answer.
#include "repo/presence.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <cmath>

#include "base/service_resets.h"
#include "base/stored_json.h"
#include "platform/http_io.h"
#include "repo/repo.h"
#include "share/share_client.h"

QString Presence::_platform() { return QStringLiteral("windows"); }

QString Presence::_formFactorOf(std::optional<QSizeF> logicalSize) {
  if (!logicalSize) return QStringLiteral("desktop");
  const double shorter = std::min(logicalSize->width(), logicalSize->height());
  if (std::isnan(shorter)) return QStringLiteral("desktop");
  // Both bounds are exclusive and the shorter side decides: a window of 1920 by 1080 gives 1080
  // and counts as a tablet, one of 1920 by 1100 as a desktop.
  if (shorter < 600) return QStringLiteral("phone");
  if (shorter < 1100) return QStringLiteral("tablet");
  return QStringLiteral("desktop");
}

QString Presence::_formFactor() {
  // QWindow sizes are already in logical pixels.
  const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a GUI application there are no windows to ask for, and the form falls back to that of
  // no window.
  const QWindowList windows = gui ? QGuiApplication::topLevelWindows() : QWindowList();
  if (windows.isEmpty()) return _formFactorOf(std::nullopt);
  return _formFactorOf(QSizeF(windows.first()->size()));
}

// Without an account the name is sent as an empty string, so the key is present either way. The
// locale name has its underscore replaced, en_US becoming en-US.
QString Presence::_body(const std::optional<DriveAccount>& account) {
  stored_json::Writer w;
  w.beginObject()
      .key(u"name")
      .string(account ? account->name : QString())
      .key(u"version")
      .string(QStringLiteral(QEN_APP_VERSION))
      .key(u"platform")
      .string(_platform())
      .key(u"form")
      .string(_formFactor())
      .key(u"lang")
      .string(QLocale::system().name().replace(u'_', u'-'))
      .endObject();
  return w.text();
}

QCoro::Task<> Presence::ping(std::optional<DriveAccount> account) {
  if (_done || _inFlight || _attempts >= kMaxAttempts) co_return;
  // Set before the first co_await, so that a second ping arriving while this one is suspended
  // returns at the check above.
  _inFlight = true;
  std::optional<QString> token;
  try {
    auto asking = Repo::googleAccessToken();
    token = co_await std::move(asking);
  } catch (...) {
    // A failed token request is handled like a missing token.
    token.reset();
  }
  // Leaves before the attempt is counted, so being signed out does not use up the attempts of this
  // run.
  if (!token || token->isEmpty()) {
    _inFlight = false;
    co_return;
  }
  // Counted before sending, so a request that gets no answer uses up an attempt too.
  ++_attempts;
  try {
    const QUrl url = share_api::addressOf(QStringLiteral("/api/presence"));
    HttpHeaders headers{{"authorization", "Bearer " + token->toUtf8()}, {"content-type", "application/json"}};
    auto sending = http_io::send("POST", url, std::move(headers), _body(account).toUtf8(), kTimeoutMs);
    const HttpResponse reply = co_await std::move(sending);
    // Set before the status is looked at: a reply of 500 is logged and still ends the beacon for
    // this run.
    _done = true;
    if (reply.status != 200)
      qDebug().noquote() << QStringLiteral("presence beacon rejected: ") + QString::number(reply.status);
  } catch (...) {
    // No answer: a later sync tries again while attempts remain.
  }
  // Reached after an answer and after an exception alike; left set, it would block every later
  // ping.
  _inFlight = false;
}

void Presence::resetForTests() {
  _done = false;
  _inFlight = false;
  _attempts = 0;
}

namespace {
[[maybe_unused]] const bool joinedPresenceResets = ServiceResets::join("Presence", &Presence::resetForTests);
}  // namespace
