/*
 * Records in a shared log string which AppEnv callbacks a lifecycle change runs, and in what
 * order. The fixture registers three callbacks that append a word each; the tests push states in
 * through _didChangeState, or through Qt's applicationStateChanged signal, and compare the log or
 * a counter.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>

#include "platform/app_env_io.h"
#include "service_test.h"

namespace {

class AppEnvTest : public ServiceTest {
 protected:
  AppEnvTest() {
    AppEnv::onForeground([this] { log += "fore "; });
    AppEnv::onGoingAway([this] { log += "away "; });
    AppEnv::onVisibilityChange([this](bool hidden) { log += hidden ? "hidden " : "visible "; });
  }
  QString log;
};

TEST_F(AppEnvTest, StatesRunTheirCallbacks) {
  const std::pair<AppLifecycle, const char*> rows[] = {
      {AppLifecycle::inactive, ""},
      {AppLifecycle::resumed, "fore visible "},
      {AppLifecycle::hidden, ""},
      {AppLifecycle::paused, "away hidden "},
      {AppLifecycle::detached, "away hidden "},
  };
  for (const auto& [state, expected] : rows) {
    // The rows share one AppEnv, so each starts from the state the row before left; clearing the
    // log leaves only the words of this change. The last row runs "away hidden " again although
    // paused had already done so.
    log.clear();
    AppEnv::_didChangeState(state);
    EXPECT_EQ(log, expected) << int(state);
  }
}

TEST_F(AppEnvTest, InactiveAndBackRunsTheForegroundCallbacksOnce) {
  AppEnv::_didChangeState(AppLifecycle::inactive);
  AppEnv::_didChangeState(AppLifecycle::resumed);
  EXPECT_EQ(log, "fore visible ");
  EXPECT_FALSE(AppEnv::hidden());
  AppEnv::_didChangeState(AppLifecycle::paused);
  EXPECT_TRUE(AppEnv::hidden());
  AppEnv::_didChangeState(AppLifecycle::inactive);
  EXPECT_TRUE(AppEnv::hidden());  // anything but resumed counts as hidden
}

TEST_F(AppEnvTest, ACallbackAddedWhileTheListsRunWaitsForTheNextChange) {
  int late = 0;
  AppEnv::onForeground([&] { AppEnv::onForeground([&] { ++late; }); });
  AppEnv::_didChangeState(AppLifecycle::resumed);
  // The first resumed runs the outer callback, which registers the inner one in the middle of the
  // pass. The second runs that inner one and registers another, which waits in its turn, so late
  // is 1 and not 2.
  EXPECT_EQ(late, 0);
  AppEnv::_didChangeState(AppLifecycle::resumed);
  EXPECT_EQ(late, 1);
}

TEST_F(AppEnvTest, QtApplicationStatesMapOntoTheLifecycle) {
  EXPECT_EQ(AppEnv::_stateOf(Qt::ApplicationActive), AppLifecycle::resumed);
  EXPECT_EQ(AppEnv::_stateOf(Qt::ApplicationInactive), AppLifecycle::inactive);
  EXPECT_EQ(AppEnv::_stateOf(Qt::ApplicationHidden), AppLifecycle::hidden);
  EXPECT_EQ(AppEnv::_stateOf(Qt::ApplicationSuspended), AppLifecycle::paused);
}

}  // namespace

namespace {

TEST_F(AppEnvTest, FollowsTheApplicationStateSignal) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  emit app->applicationStateChanged(Qt::ApplicationSuspended);
  EXPECT_EQ(log, "away hidden ");
  emit app->applicationStateChanged(Qt::ApplicationActive);
  // The log is not cleared between the two signals, so the words of both are expected.
  EXPECT_EQ(log, "away hidden fore visible ");
}

}  // namespace
