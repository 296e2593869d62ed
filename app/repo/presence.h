#pragma once
// The once-a-run beacon that tells the share service which user is active,
// on what kind of device, with which version and language.
#include <QCoro/QCoroTask>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <optional>

#include "platform/storage_io.h"

class Presence {
 public:
  Presence() = delete;

  // Sends the beacon unless one was answered this run, one is on its way, or
  // three were sent already. Never fails.
  static QCoro::Task<> ping(std::optional<DriveAccount> account);

  static QString _platform();
  // "phone", "tablet" or "desktop" by the shorter side of the first window.
  static QString _formFactor();
  // The same for a window of this logical size; none: no window.
  static QString _formFactorOf(std::optional<QSizeF> logicalSize);
  // The JSON body of the beacon.
  static QString _body(const std::optional<DriveAccount>& account);

  static inline bool _done = false;
  static inline bool _inFlight = false;
  static inline int _attempts = 0;

  static constexpr int kMaxAttempts = 3;
  static constexpr qint64 kTimeoutMs = 15'000;

  static void resetForTests();
};
