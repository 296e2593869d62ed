// Start-up order, core start's retries and the routing of errors nobody
// caught, with recording stand-ins for the services and the manual clock.
#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QWidget>

#include "base/uncaught.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "main/main.h"
#include "platform/kv_io.h"
#include "recording_startup.h"
#include "repo/repo.h"
#include "service_test.h"
#include "ui/framework_error.h"
#include "ui/view.h"

namespace {

// Collects what goes to the debug log (Qt's message handler) while it lives.
class LogCapture {
 public:
  // current is set before the handler is installed, so the first message already has a list to go
  // to. There is a single current pointer, so only one LogCapture may live at a time.
  LogCapture() {
    current = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  // Puts the earlier handler back before clearing current, so later messages go where they went
  // before this object existed.
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current = nullptr;
  }
  // Filters by prefix so a test can ignore whatever else Qt or the program prints. Order is kept,
  // which lets callers compare several attempts as one list.
  QStringList entriesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& entry : entries)
      if (entry.startsWith(prefix)) out.append(entry);
    return out;
  }

  QStringList entries;

 private:
  // Qt takes a plain function pointer, so this is static and finds its object through current.
  // Messages are stored without their severity and are not passed on to the previous handler.
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (current) current->entries.append(message);
  }
  static inline LogCapture* current = nullptr;
  QtMessageHandler previous_ = nullptr;
};

class MainTest : public ServiceTest {
 protected:
  MainTest() : services(std::make_shared<RecordingStartup>()) { StartupServices::current = services; }
  // What a test installs is process-wide, so it has to be undone here: a plain StartupServices
  // replaces the recording one, and the error hook is emptied. The test of failures before the
  // hooks depends on that clean state.
  ~MainTest() override {
    StartupServices::current = std::make_shared<StartupServices>();
    ui::FrameworkError::resetForTests();
    uncaught::setHook({});
  }

  // Passes even in the tests where the repository fails, so main's own task must succeed whatever
  // core start does. A failed assertion here leaves only this helper, and the calling test runs
  // on.
  void start() { ASSERT_TRUE(settle(app_main::main(&window))->succeeded()); }

  std::shared_ptr<RecordingStartup> services;
  QWidget window;
  LogCapture log;
};

// The last entry is the first repository attempt, so every retry shows up as a further "repo.init"
// after this list.
const QStringList kEntrySteps = {"kv.init",
                                 "theme.init",
                                 "rawInk.probe",
                                 "keyboardSettle.hooks",
                                 "keyboardInset.install",
                                 "mouseBackButton.install",
                                 "shareLinks.loadPersisted",
                                 "quickLaunch.install",
                                 "rootView.start",
                                 "lastTap.install",
                                 "covers.bind",
                                 "repo.init"};

// These steps may run only once a repository attempt has succeeded; the failure tests check that
// they are absent.
const QStringList kAfterRepo = {"notifications.start", "calendar.start", "recordings.recoverDraft"};

TEST_F(MainTest, StartsTheServicesInOrderAndTheRootViewBeforeTheRepository) {
  start();
  EXPECT_EQ(services->log, kEntrySteps + kAfterRepo);
  EXPECT_EQ(services->rootWindow, &window);
  EXPECT_FALSE(services->repoReadyAtRootView);
  EXPECT_TRUE(Repo::ready.value());
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  EXPECT_TRUE(log.entriesStartingWith("Repo.init failed").isEmpty());
}

TEST_F(MainTest, KeyboardRestHooksKeepTheTextUnderItsSettingsKey) {
  start();
  // An assertion rather than an expectation, because the lines below call both hooks.
  ASSERT_TRUE(services->keyboardRest.load && services->keyboardRest.save);
  EXPECT_EQ(services->keyboardRest.load(), std::nullopt);
  services->keyboardRest.save(QStringLiteral("800x600=312"));
  EXPECT_EQ(KV::get(QStringLiteral("qen:kbRest")), QStringLiteral("800x600=312"));
  EXPECT_EQ(services->keyboardRest.load(), QStringLiteral("800x600=312"));
}

TEST_F(MainTest, ARepositoryThatFailsOnceIsTriedAgainAfterOneSecond) {
  // One entry is used up per attempt: the first fails with this text and the second finds the list
  // empty and succeeds.
  services->repoFailures = {"disk on fire"};
  start();
  EXPECT_EQ(services->log, kEntrySteps);
  EXPECT_EQ(log.entriesStartingWith("Repo.init failed"),
            QStringList{"Repo.init failed (attempt 1): disk on fire\n"});

  // Brackets the wait: at 999 ms there is still one attempt, and the next millisecond brings the
  // second.
  clock.advance(999);
  EXPECT_EQ(services->log.count("repo.init"), 1);
  clock.advance(1);
  EXPECT_EQ(services->log, kEntrySteps + QStringList{"repo.init"} + kAfterRepo);
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  EXPECT_EQ(log.entriesStartingWith("Repo.init failed").size(), 1);
}

TEST_F(MainTest, ThreeFailuresShowTheBannerAndStartNothingAfterTheRepository) {
  services->repoFailures = {"first", "second", "third"};
  start();
  clock.advance(1000);
  EXPECT_EQ(services->log.count("repo.init"), 2);
  // The second wait is twice the first. The third attempt is due 1000 + 2000 = 3000 ms after the
  // first, so at 2999 ms the count is still 2 and no banner is set.
  clock.advance(1999);
  EXPECT_EQ(services->log.count("repo.init"), 2);
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  clock.advance(1);
  EXPECT_EQ(services->log.count("repo.init"), 3);

  EXPECT_EQ(log.entriesStartingWith("Repo.init failed"),
            (QStringList{"Repo.init failed (attempt 1): first\n", "Repo.init failed (attempt 2): second\n",
                         "Repo.init failed (attempt 3): third\n"}));
  // The error is published only after the last attempt and carries that attempt's reason, not the
  // first one's.
  EXPECT_EQ(Repo::storageError.value(),
            QStringLiteral("The app engine failed to load (third). Please restart Marrowleaf."));
  // A minute more brings no fourth attempt, and no timer is left waiting.
  clock.advance(60'000);
  EXPECT_EQ(services->log, (kEntrySteps + QStringList{"repo.init", "repo.init"}));
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(MainTest, TheBannerGivesTheReasonWithoutItsPathOrTraceAndTheLogKeepsThem) {
  // Holds a path before the colon and a trace on a second line. The banner keeps only "locked",
  // while the log entry keeps the whole text.
  const std::string failure = "cannot open /home/u/.local/share/qen/store.db: locked\n#0 0x7f12 qen::open";
  services->repoFailures = {failure, failure, failure};
  start();
  clock.advance(1000);
  clock.advance(2000);
  EXPECT_EQ(Repo::storageError.value(),
            QStringLiteral("The app engine failed to load (locked). Please restart Marrowleaf."));
  EXPECT_EQ(log.entriesStartingWith("Repo.init failed (attempt 3)"),
            QStringList{"Repo.init failed (attempt 3): " + QString::fromStdString(failure) + u'\n'});
}

TEST_F(MainTest, AFailedStepAfterTheRepositoryEndsCoreStartAsAnUncaughtError) {
  // The list ends at the step that threw, so calendar and recordings are not started, and the
  // single "repo.init" shows that such a failure does not set off the repository's retries.
  services->notificationsThrow = true;
  start();
  EXPECT_EQ(services->log, kEntrySteps + QStringList{"notifications.start"});
  EXPECT_EQ(log.entriesStartingWith("Uncaught error: "),
            QStringList{"Uncaught error: notification centre broke\n"});
}

// The repository's real start, on the core of this build or on one whose
// content hash differs from the application's.
class MainWithCoreTest : public MainTest {
 protected:
  MainWithCoreTest() { services->realRepo = true; }
  // The variable belongs to the process, so it is removed to keep the next test from loading the
  // library chosen here.
  ~MainWithCoreTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }
  // A fixed number of turns instead of waiting for a condition, so it also ends when the
  // repository never becomes ready. The manual clock is not advanced here.
  void runTurns() {
    for (int turn = 0; turn < 50; ++turn) settleTurn();
  }
};

TEST_F(MainWithCoreTest, ACoreOfTheWrongBuildIsTriedThreeTimesAndNamedInTheBanner) {
  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_WRONG_HASH_DIR));
  start();
  // The attempt made by start() is the first, and these waits release the second and third. The
  // turns after each advance let that attempt finish.
  for (qint64 wait : {1000, 2000}) {
    clock.advance(wait);
    runTurns();
  }
  EXPECT_EQ(services->log.count("repo.init"), 3);
  EXPECT_FALSE(Repo::ready.value());
  const QString banner = Repo::storageError.value().value_or(QString());
  EXPECT_TRUE(banner.startsWith("The app engine failed to load (content hash mismatch"))
      << banner.toStdString();
  EXPECT_TRUE(banner.endsWith("). Please restart Marrowleaf.")) << banner.toStdString();
  EXPECT_EQ(log.entriesStartingWith("Repo.init failed (attempt 3): content hash mismatch").size(), 1);
  EXPECT_EQ(services->log.count("notifications.start"), 0);
}

TEST_F(MainWithCoreTest, TheRetryAfterAFailedLoadStartsTheRealRepository) {
  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_WRONG_HASH_DIR));
  start();
  EXPECT_EQ(log.entriesStartingWith("Repo.init failed (attempt 1): ").size(), 1);
  // Switched between two attempts, so the retry has to read the variable again; an attempt that
  // held on to the first directory or its failed load would fail once more.
  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
  clock.advance(1000);
  runTurns();
  EXPECT_TRUE(Repo::ready.value());
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  // Compares only the tail; the 3 has to match the number of entries in kAfterRepo.
  EXPECT_EQ(services->log.mid(services->log.size() - 3), kAfterRepo);
}

// Waits before throwing, so the failure arrives after launch() has returned, when no caller is
// left to catch it.
QCoro::Task<> failLater(qint64 ms) {
  co_await Clock::delay(ms);
  throw std::runtime_error("nobody awaits me");
}

TEST_F(MainTest, AFutureThatFailsWithoutAHandlerIsLoggedOnce) {
  start();
  uncaught::launch(failLater(10));
  EXPECT_TRUE(log.entriesStartingWith("Uncaught error: ").isEmpty());
  clock.advance(10);
  EXPECT_EQ(log.entriesStartingWith("Uncaught error: "), QStringList{"Uncaught error: nobody awaits me\n"});
  // Reported as handled: nothing else says it was unhandled.
  EXPECT_TRUE(log.entriesStartingWith("Unhandled").isEmpty());
}

// The co_return is never reached, but it makes this a coroutine, so the exception is stored in the
// task instead of leaving the call itself.
QCoro::Task<> failNow() {
  throw std::runtime_error("too early");
  co_return;
}

TEST_F(MainTest, BeforeTheHooksAFailureGoesToTheDefaultHandling) {
  // start() is deliberately not called, so main has set no hook and the entry begins with
  // "Unhandled" instead of "Uncaught error: ".
  uncaught::launch(failNow());
  EXPECT_TRUE(log.entriesStartingWith("Uncaught error: ").isEmpty());
  EXPECT_EQ(log.entriesStartingWith("Unhandled").size(), 1);
}

TEST(FrameworkErrorEntry, JoinsOnlyThePartsThatArePresent) {
  struct Case {
    const char* name;
    ui::FrameworkErrorDetails details;
    QString entry;
  };
  const QString p = app_main::kFrameworkErrorPrefix;
  // The details are given as text, context, information lines and stack. In the last case "x",
  // "painting", "a" and "#0 f" become four lines, and only the stack goes without a closing line
  // break.
  const Case cases[] = {
      {"bare: prefix, text, one line break", {"bad size", "", {}, ""}, p + "bad size\n"},
      {"context", {"bad size", "laying out", {}, ""}, p + "bad size\nwhile: laying out\n"},
      {"information lines", {"x", "", {"a", "b"}, ""}, p + "x\na\nb\n"},
      {"empty information is left out", {"x", "", {""}, ""}, p + "x\n"},
      {"stack last, without a line break",
       {"x", "painting", {"a"}, "#0 f"},
       p + "x\nwhile: painting\na\n#0 f"},
  };
  for (const Case& c : cases) EXPECT_EQ(app_main::frameworkErrorEntry(c.details), c.entry) << c.name;
}

class ThrowingView : public ui::View {
 protected:
  void paintEvent(QPaintEvent*) override { throw std::runtime_error("paint broke"); }
};

TEST_F(MainTest, AViewThatThrowsWhilePaintingIsLoggedAsAFrameworkError) {
  start();
  ThrowingView view;
  view.setObjectName(QStringLiteral("broken tile"));
  QPaintEvent paint(QRect(0, 0, 10, 10));
  // The event goes straight to the view, so it need not be shown. A true result means the
  // exception stopped inside the view and did not escape through Qt's event delivery.
  EXPECT_TRUE(QCoreApplication::sendEvent(&view, &paint));
  const QStringList entries = log.entriesStartingWith(app_main::kFrameworkErrorPrefix);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0],
            app_main::kFrameworkErrorPrefix + "paint broke\nwhile: painting\nThe view: broken tile\n");
  // Presented the default way as well.
  EXPECT_EQ(
      log.entriesStartingWith("Exception caught by the UI foundation while painting: paint broke").size(), 1);
}

}  // namespace
