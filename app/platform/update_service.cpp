/*
 * Keeps the update state in observables, runs a timer that calls for periodic checks, and turns
 * version tags into labels. checkThrottled asks _checkDue and then awaits checkNow, an empty
 * coroutine here, so neither path stores a check time or fills available or download. applyNow and
 * currentDownload are gated on available and do nothing useful until something sets it. The build
 * tag passes through _stampOf to give the watcher a dated stamp, a form that the update_banner
 * functions also recognise.
 */
#include "platform/update_service.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <limits>

#include "base/service_resets.h"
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
  // The error inside an exception_ptr can be inspected by rethrowing it. The pointer must not be
  // null, which holds for the caller here because it passes the exception being handled.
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
  // A set timer marks the watch as running, so a second call starts neither another watcher nor
  // another timer.
  if (!enabled || _watchTimer) return;
  uncaught::launch(app_update_io::watchForUpdates(_manifestUrls(), _ownStamp()));
  // A tick while the application is hidden is dropped, not postponed; the next check waits for a
  // later tick.
  _watchTimer = std::make_unique<Timer>([] {
    if (!AppEnv::hidden()) uncaught::launch(checkNow());
  });
  _watchTimer->startPeriodic(kWatchIntervalMs);
}

QCoro::Task<> UpdateService::checkNow() { co_return; }

QCoro::Task<> UpdateService::restoreDownload() { co_return; }

bool UpdateService::_checkDue() {
  bool ok = false;
  // A missing key becomes an empty string, which fails to parse and leaves ok false. With a stored
  // 1,000,000, a current time of 1,119,999 is not due and 1,120,000 is.
  const qint64 checkedAt = KV::get(kCheckedAtKey).value_or(QString()).toLongLong(&ok);
  return Clock::nowMs() - (ok ? checkedAt : 0) >= kThrottleMs;
}

QCoro::Task<> UpdateService::checkThrottled() {
  if (_checkDue()) co_await checkNow();
}

std::optional<UpdateDownload> UpdateService::currentDownload() {
  if (!available.value()) return std::nullopt;
  return download.value();
}

QCoro::Task<> UpdateService::applyNow() {
  if (!available.value()) co_return;
  // Clears the previous failure, so an attempt that succeeds leaves no old message behind.
  lastError.set(std::nullopt);
  try {
    app_update_io::applyUpdate();
  } catch (...) {
    lastError.set(QStringLiteral("Update failed: ") +
                  uncaught::shownReason(reasonOf(std::current_exception())));
  }
}

QStringList UpdateService::_manifestUrls() {
  return {QStringLiteral(QEN_WEB_SERVICE_BASE) + QStringLiteral("/api/app/version")};
}

QString UpdateService::buildTag() { return QStringLiteral(QEN_BUILD_TAG); }

QString UpdateService::_ownStamp() { return _stampOf(buildTag()); }

QString UpdateService::_stampOf(const QString& tag) {
  static const QRegularExpression local(QStringLiteral("^local-(\\d+)$"));
  const QRegularExpressionMatch match = local.match(tag);
  bool ok = false;
  // For "local-29000000" the product is 1,740,000,000,000 ms, 21:20 UTC on 19 February 2025,
  // giving "20250219.00" in UTC and the next day's stamp at UTC+3. Digits too large for qint64
  // leave ok false, and the tag is kept.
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

namespace update_banner {

namespace {

const QRegularExpression& datedBuild() {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{4})(\\d\\d)(\\d\\d)\\.\\d+$"));
  return pattern;
}

std::optional<QDate> isoDateOf(const QString& tag) {
  // The first ten characters decide, so "2025-03-20-b" still yields 20 March 2025.
  if (tag.size() < 10) return std::nullopt;
  const QDate date = QDate::fromString(tag.left(10), Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<QDate> dateOf(const QString& tag) {
  const QRegularExpressionMatch match = datedBuild().match(tag);
  if (!match.hasMatch()) return isoDateOf(tag);
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  // A tag of the right form but with an impossible date, such as "20251340.1", has no date.
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<QString> releaseLabel(const QString& tag) {
  const std::optional<QDate> date = dateOf(tag);
  if (!date) return std::nullopt;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // dateOf returns valid dates only, so month() is 1 to 12 and the index stays within the table.
  QString label = QLatin1String(kMonths[date->month() - 1]) + u' ' + QString::number(date->day());
  const int thisYear = Clock::now().toLocalTime().date().year();
  if (date->year() != thisYear) label += QStringLiteral(", ") + QString::number(date->year());
  return label;
}

QString shortVersion(const QString& tag) {
  // The form alone is tested here, so even "20251340.1" comes back unchanged.
  if (datedBuild().match(tag).hasMatch()) return tag;
  const std::optional<QDate> date = isoDateOf(tag);
  if (!date) return tag;
  return date->toString(QStringLiteral("yyyy.MM.dd"));
}

}  // namespace update_banner

namespace {
// Initialised for the side effect of joining the resets; the constant itself is not read.
[[maybe_unused]] const bool joinedUpdateServiceResets =
    ServiceResets::join("UpdateService", &UpdateService::resetForTests);
}  // namespace
