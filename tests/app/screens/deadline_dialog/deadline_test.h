#pragma once
// Fixture of the schedule dialog's model tests: the device zone is
// Europe/Berlin (the zoned main), the wall clock stands at Monday 2 March
// 2026, 10:30 in Berlin, the 24-hour clock is on, and the dialog reads plain
// values instead of the calendar and repository services.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "platform/prefs_io.h"
#include "screens/deadline_dialog/deadline_state.h"

class DeadlineStateTest : public ::testing::Test {
 protected:
  DeadlineStateTest() : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 30)).toMSecsSinceEpoch()) {
    Clock::install(&clock);
    Prefs::is24Hour().set(true);
  }
  ~DeadlineStateTest() override {
    Clock::install(nullptr);
    Prefs::resetForTests();
  }

  DeadlineEnv env() {
    DeadlineEnv e;
    e.connected = [this] { return connected; };
    e.account = [this] { return account; };
    e.noEmailFor = [this](const QString&, const QString& task) { return noEmail && task == u"t1"; };
    e.setNoEmailFor = [this](const QString& doc, const QString& task) {
      noEmailCleared.push_back(doc + '/' + task);
    };
    e.calendarDefaults = [this] { return defaults; };
    return e;
  }
  DeadlineDialogState open(const QHash<QString, QString>& fields, bool calendarCapable = true) {
    return DeadlineDialogState({QStringLiteral("doc"), QStringLiteral("t1"), fields, calendarCapable}, env());
  }
  static QHash<QString, QString> fieldsOf(const DeadlineResult& result) {
    QHash<QString, QString> out;
    for (const auto& [key, value] : result.fields) out.insert(key, value);
    return out;
  }

  ManualClock clock;
  bool connected = false;
  std::optional<QString> account = QStringLiteral("me@example.com");
  bool noEmail = false;
  std::optional<QList<ReminderSpec>> defaults;
  QStringList noEmailCleared;
};
