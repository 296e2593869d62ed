/*
 * Keeps the update state in process-wide observables and sets up the periodic check for a newer
 * version. startWatching hands the manifest address and this build's stamp to the platform layer,
 * then starts a timer that skips its turn while the app is hidden. applyNow and currentDownload
 * both do nothing useful until available holds an update, and a throw while applying ends up as
 * text in lastError.
 */
#include "main/update_service.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <limits>

#include "base/uncaught.h"
#include "platform/app_env_io.h"
#include "platform/app_update_io.h"
#include "platform/kv_io.h"
#include "platform/method_codec.h"

bool UpdateService::enabled = false;
Observable<std::optional<UpdateInfo>> UpdateService::available;
Observable<std::optional<UpdateDownload>> UpdateService::download;
Observable<bool> UpdateService::installing{false};
Observable<std::optional<QString>> UpdateService::lastError;
std::unique_ptr<Timer> UpdateService::_watchTimer;

namespace {

// A failure's reason: a platform error's message (its code when it has
// none), else the error's own text.
QString reasonOf(const std::exception_ptr& error) {
  // Rethrowing gives the stored exception its type back, so the catch clauses can tell a platform
  // error from the rest.
  try {
    std::rethrow_exception(error);
  } catch (const MethodCallError& platform) {
    return platform.message.isEmpty() ? platform.code : platform.message;
  } catch (...) {
    return uncaught::errorText(error);
  }
}

}  // namespace

void UpdateService::startWatching() {
  // The timer doubles as the mark that watching has begun, so a second call changes nothing until
  // resetForTests drops it.
  if (!enabled || _watchTimer) return;
  uncaught::launch(app_update_io::watchForUpdates(_manifestUrls(), _ownStamp()));
  _watchTimer = std::make_unique<Timer>([] {
    if (!AppEnv::hidden()) uncaught::launch(checkNow());
  });
  _watchTimer->startPeriodic(kWatchIntervalMs);
}

QCoro::Task<> UpdateService::checkNow() { co_return; }

QCoro::Task<> UpdateService::restoreDownload() { co_return; }

bool UpdateService::_checkDue() {
  bool ok = false;
  // A missing or unreadable time leaves ok false and counts as 0, which makes a check due.
  const qint64 checkedAt = KV::get(kCheckedAtKey).value_or(QString()).toLongLong(&ok);
  return Clock::nowMs() - (ok ? checkedAt : 0) >= kThrottleMs;
}

QCoro::Task<> UpdateService::checkThrottled() {
  if (_checkDue()) co_await checkNow();
}

std::optional<UpdateDownload> UpdateService::currentDownload() {
  // A download is reported only together with its update; one left over without it counts as none.
  if (!available.value()) return std::nullopt;
  return download.value();
}

QCoro::Task<> UpdateService::applyNow() {
  if (!available.value()) co_return;
  lastError.set(std::nullopt);
  try {
    app_update_io::applyUpdate();
  } catch (...) {
    lastError.set(QStringLiteral("Update failed: ") + reasonOf(std::current_exception()));
  }
}

QStringList UpdateService::_manifestUrls() {
  return {QStringLiteral(QEN_WEB_SERVICE_BASE) + QStringLiteral("/api/app/version")};
}

QString UpdateService::_ownStamp() { return _stampOf(QStringLiteral(QEN_BUILD_TAG)); }

QString UpdateService::_stampOf(const QString& tag) {
  static const QRegularExpression local(QStringLiteral("^local-(\\d+)$"));
  const QRegularExpressionMatch match = local.match(tag);
  bool ok = false;
  // The digits are minutes since the epoch: "local-1440" is one day, giving "19700102.00" in UTC.
  // A tag of another form, or with more digits than qint64 holds, leaves ok false and comes back
  // unchanged.
  const qint64 minutes = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
  // Beyond what milliseconds since the epoch can hold, it is no instant.
  if (!ok || minutes > std::numeric_limits<qint64>::max() / 60'000) return tag;
  const QDate date = QDateTime::fromMSecsSinceEpoch(minutes * 60'000).toLocalTime().date();
  return date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".00");
}

void UpdateService::resetForTests() {
  enabled = false;
  available.set(std::nullopt);
  download.set(std::nullopt);
  installing.set(false);
  lastError.set(std::nullopt);
  _watchTimer.reset();
}
