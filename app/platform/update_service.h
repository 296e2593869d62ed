#pragma once
// UpdateService: the process-wide state of application updates — an update
// that is available, a download in progress, an installation, the last
// error. On this platform updates come from outside the application, so the
// service is disabled: nothing ever makes an update available, and the state
// stays at its initial values.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"

struct UpdateInfo {
  QString version;  // the version tag
  bool operator==(const UpdateInfo&) const = default;
};

enum class UpdateStage { downloading, ready, interrupted, failed };

struct UpdateDownload {
  UpdateStage stage = UpdateStage::downloading;
  bool operator==(const UpdateDownload&) const = default;
};

class UpdateService {
 public:
  UpdateService() = delete;

  // Whether update checks run: false on this platform.
  static bool enabled;

  static Observable<std::optional<UpdateInfo>> available;
  static Observable<std::optional<UpdateDownload>> download;
  static Observable<bool> installing;
  static Observable<std::optional<QString>> lastError;

  // The periodic watch when enabled: hands the manifest addresses to the
  // platform's watcher and checks every 10 minutes while in the foreground.
  static void startWatching();
  // Both complete at once without effect on this platform.
  static QCoro::Task<> checkNow();
  static QCoro::Task<> restoreDownload();
  // Runs checkNow unless the stored check time is less than two minutes ago.
  static QCoro::Task<> checkThrottled();
  // Whether the stored check time is at least two minutes ago (missing or
  // unreadable counts as never).
  static bool _checkDue();
  // The download, only while an update is available too.
  static std::optional<UpdateDownload> currentDownload();
  // Applies the available update; a failure ends in lastError.
  static QCoro::Task<> applyNow();

  // The build's version tag.
  static QString buildTag();

  static QStringList _manifestUrls();
  // The build tag as a stamp: "local-" + minutes since the epoch becomes that
  // instant's local date as YYYYMMDD + ".00"; any other tag is kept.
  static QString _ownStamp();
  static QString _stampOf(const QString& tag);

  static void resetForTests();

  static std::unique_ptr<Timer> _watchTimer;

  static inline const QString kCheckedAtKey = QStringLiteral("qen:updateCheckedAt");
  static constexpr qint64 kWatchIntervalMs = 600'000;
  static constexpr qint64 kThrottleMs = 120'000;
};

// The version labels of an update's tag, shown by the banner and the drawer.
namespace update_banner {
// "Mar 20" for a tag dated 20 March of the current year, "Mar 20, 2025" for
// one of another year; none when the tag carries no date.
std::optional<QString> releaseLabel(const QString& tag);
// A dated build tag unchanged, an ISO-dated tag as YYYY.MM.DD, else the tag.
QString shortVersion(const QString& tag);
}  // namespace update_banner
