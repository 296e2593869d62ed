// The sign-in gate and its screen: what each authentication state shows,
// the terms box and the buttons, against the loopback fake of Google's
// sign-in with a browser that stops on the consent page.
#include <gtest/gtest.h>

#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpServer>

#include "drive/drive_auth_io.h"
#include "fake_google_oauth.h"
#include "kit/app_toast.h"
#include "kit/glass.h"
#include "kit/span_text.h"
#include "memory_credentials.h"
#include "platform/kv_io.h"
#include "platform/open_external.h"
#include "platform/storage_io.h"
#include "repo/repo.h"
#include "screens/sign_in/auth_gate.h"
#include "screens/sign_in/auth_gate_parts.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "until.h"

namespace {

// Stands in for all that a sign-in touches outside the program: credentials live in memory,
// Google's service is a loopback fake, and the browser, the page opener and the toasts are
// recorders. Tests set Repo::authState or press the screen's controls, then read the gate and
// those records.
class AuthGateTest : public ServiceTest {
 protected:
  AuthGateTest() {
    // EXPECT is used because GoogleTest's fatal assertions return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(
        watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(vault)))->succeeded());
    DriveAuth::settings() = google.settings();
    auto owned = std::make_unique<FakeBrowser>();
    // setBrowser takes the ownership, so this plain pointer is kept for the tests to steer the
    // browser and read what it was asked to open.
    browser = owned.get();
    // Without following the consent page no answer comes back, so a sign-in stays under way and
    // its waiting state can be examined.
    browser->follow = false;
    DriveAuth::setBrowser(std::move(owned));
    open_external::setOpener([this](const QUrl& url) { opened.append(url); });
    app_toast::setPresenter([this](QWidget*, const QString& text) { toasts.append(text); });
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 760));
  }
  ~AuthGateTest() override {
    // The gate is a child of the window and its shell builder captures this fixture, so it goes
    // first, while both still exist. Deleting null is harmless when a test made no gate. The two
    // recorders below capture the fixture as well and must be replaced before it is gone.
    delete gate;
    open_external::setOpener({});
    app_toast::setPresenter({});
    DriveAuth::resetForTests();
  }

  void makeGate() {
    gate = new AuthGate(
        [this] {
          // Counts the builds, so that a test can tell a kept shell from a fresh one.
          ++shellBuilds;
          return new QWidget;
        },
        window->widget());
    // No layout manages the gate, so it is given the window's area by hand.
    gate->setGeometry(window->widget()->rect());
    gate->show();
    env.settle();
  }
  // Goes through the same value the gate watches and settles before returning. A screen or shell
  // pointer read earlier may be dangling afterwards if the new state removed that widget.
  void showState(AuthGateState state) {
    Repo::authState.set(state);
    env.settle();
  }
  QPoint inWindow(QWidget* widget, QPoint at) const { return widget->mapTo(window->widget(), at); }
  // A point of the label on the run with tag, scanning its lines.
  static std::optional<QPoint> pointOnTag(SpanText* label, int tag) {
    // Samples a grid of 4 by 2 pixels, fine enough to meet a line of text, and returns the first
    // hit from the top left. A tag that is not in the label gives no point, so callers check
    // before tapping.
    for (int y = 2; y < label->height(); y += 4)
      for (int x = 1; x < label->width(); x += 2)
        if (label->tagAt(QPointF(x, y)) == tag) return QPoint(x, y);
    return std::nullopt;
  }
  void tap(QWidget* widget, QPoint at) {
    window->click(inWindow(widget, at));
    env.settle();
  }
  // Clicks whether or not the button is enabled, which lets a test try a second press during a
  // sign-in.
  void press(QWidget* button) { tap(button, button->rect().center()); }
  // value() gives an empty address for an index out of range, so a missing sign-in reads as an
  // empty hint instead of crashing. Full decoding turns %40 back into @ for comparison with the
  // plain account.
  QString hintOfOpened(int index) const {
    return QUrlQuery(browser->opened.value(index))
        .queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded);
  }

  std::shared_ptr<MemoryCredentialState> vault = std::make_shared<MemoryCredentialState>();
  FakeGoogleOAuth google;
  FakeBrowser* browser = nullptr;
  // Pages opened by the links. Sign-in addresses are recorded apart from these, in
  // browser->opened.
  QList<QUrl> opened;
  QStringList toasts;
  // Declared before the window and therefore destroyed after it, since members go in reverse
  // order.
  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  AuthGate* gate = nullptr;
  int shellBuilds = 0;
};

TEST_F(AuthGateTest, ShowsWhatTheAuthenticationStateSays) {
  makeGate();
  struct Case {
    AuthGateState state;
    bool signIn;
    bool permission;
    bool shell;
  };
  // needsSignIn comes again after ready to show that signing out removes the shell and brings the
  // screen back. The permission column is read only in rows with a sign-in screen.
  const Case cases[] = {
      {AuthGateState::unknown, false, false, false},       {AuthGateState::needsSignIn, true, false, false},
      {AuthGateState::needsPermission, true, true, false}, {AuthGateState::ready, false, false, true},
      {AuthGateState::needsSignIn, true, false, false},
  };
  for (const Case& c : cases) {
    showState(c.state);
    const int state = int(c.state);
    ASSERT_NE(gate->shown(), nullptr) << state;
    EXPECT_EQ(gate->shown()->geometry(), gate->rect()) << state;
    EXPECT_EQ(gate->signInScreen() != nullptr, c.signIn) << state;
    EXPECT_EQ(gate->shell() != nullptr, c.shell) << state;
    if (c.signIn) {
      EXPECT_EQ(gate->signInScreen()->permissionMode(), c.permission) << state;
    }
    if (c.shell) {
      EXPECT_EQ(gate->shown(), gate->shell());
    }
    if (c.state == AuthGateState::unknown) {
      const auto spinners = ui::test_kit::childrenOfType<ui::ProgressIndicator>(gate->shown());
      ASSERT_EQ(spinners.size(), 1);
      EXPECT_EQ(spinners[0]->size(), QSize(26, 26));
      EXPECT_EQ(spinners[0]->geometry().center(), gate->rect().center());
    }
  }
  // Five states were shown but ready only once, hence a single build.
  EXPECT_EQ(shellBuilds, 1);
  showState(AuthGateState::ready);
  EXPECT_EQ(shellBuilds, 2) << "a sign-out dropped the shell; the next sign-in builds a fresh one";
}

TEST_F(AuthGateTest, SwitchingToPermissionModeKeepsTheScreenAndItsTickedBox) {
  makeGate();
  showState(AuthGateState::needsSignIn);
  SignInScreen* screen = gate->signInScreen();
  screen->setAgreed(true);
  showState(AuthGateState::needsPermission);
  // The same pointer means the screen was switched over and not rebuilt, which is what keeps the
  // tick.
  EXPECT_EQ(gate->signInScreen(), screen);
  EXPECT_TRUE(screen->agreed());
  EXPECT_TRUE(
      screen->noticeText().startsWith("Permissions required\nMarrowleaf needs Google Drive AND Calendar"));
  EXPECT_EQ(screen->googleButton()->label(), "Continue & allow all permissions");
  EXPECT_TRUE(screen->otherAccountButton()->isVisible());
}

TEST_F(AuthGateTest, TheTermsBoxDrawsItsWholeFocusRing) {
  makeGate();
  showState(AuthGateState::needsSignIn);
  ui::Toggle* box = gate->signInScreen()->terms()->checkBox();
  // Gives the focus as the Tab key would, since a ring may be kept for keyboard focus.
  box->setFocus(Qt::TabFocusReason);
  env.settle();
  ASSERT_TRUE(box->hasFocus());
  const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor ring = ui::Theme::of(box).colors.primary;
  // Adds up the differences of the three channels and allows less than 90, so softened edge pixels
  // still count. A pixel 20 off in each channel sums to 60 and passes; one 30 off reaches 90 and
  // does not.
  const auto ringAt = [&](int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
               std::abs(c.blue() - ring.blue()) <
           90;
  };
  // Each side of the ring, along the box's middle row and column.
  const int midX = shot.width() / 2, midY = shot.height() / 2;
  // Each scan runs between an edge and 11 pixels from the middle, so nothing drawn nearer the
  // middle can pass for the ring. In an image 40 wide, midX is 20 and the columns read are 0 to 8
  // and 31 to 39. A side whose ring is cut off finds no matching pixel.
  bool left = false, right = false, top = false, bottom = false;
  for (int x = 0; x < midX - 11; ++x) left = left || ringAt(x, midY);
  for (int x = midX + 11; x < shot.width(); ++x) right = right || ringAt(x, midY);
  for (int y = 0; y < midY - 11; ++y) top = top || ringAt(midX, y);
  for (int y = midY + 11; y < shot.height(); ++y) bottom = bottom || ringAt(midX, y);
  EXPECT_TRUE(left && right && top && bottom)
      << "left " << left << " right " << right << " top " << top << " bottom " << bottom;
}

TEST_F(AuthGateTest, TheGoogleButtonWaitsForTheTermsBoxAndTheLinksOnlyOpenTheirPages) {
  makeGate();
  showState(AuthGateState::needsSignIn);
  SignInScreen* screen = gate->signInScreen();
  EXPECT_EQ(screen->googleButton()->label(), "Continue with Google");
  EXPECT_FALSE(screen->googleButton()->enabled());
  EXPECT_FALSE(screen->otherAccountButton()->isVisible());

  SpanText* label = screen->terms()->label();
  const auto terms = pointOnTag(label, TermsAgreement::kTerms);
  ASSERT_TRUE(terms);
  tap(label, *terms);
  EXPECT_FALSE(screen->agreed());
  // Stops the test when no page was opened, because opened[0] below needs an entry.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].toString().endsWith("/terms.html")) << opened[0].toString().toStdString();

  const auto privacy = pointOnTag(label, TermsAgreement::kPrivacy);
  ASSERT_TRUE(privacy);
  tap(label, *privacy);
  EXPECT_FALSE(screen->agreed());
  EXPECT_TRUE(opened.value(1).toString().endsWith("/privacy.html"));

  // Tag -1 is what the label reports off its links, so this finds a point where a tap toggles the
  // box.
  const auto plain = pointOnTag(label, -1);
  ASSERT_TRUE(plain);
  tap(label, *plain);  // "I agree to the "
  EXPECT_TRUE(screen->agreed());
  EXPECT_TRUE(screen->googleButton()->enabled());
  // Six pixels from the card's right edge, at half its height. The box was ticked by the tap
  // before, so this one clears it.
  tap(screen->terms(), QPoint(screen->terms()->width() - 6, screen->terms()->height() / 2));
  EXPECT_FALSE(screen->agreed()) << "a tap on the card beside the text toggles too";

  const auto about = pointOnTag(screen->footer(), 1);
  ASSERT_TRUE(about);
  tap(screen->footer(), *about);
  EXPECT_TRUE(opened.back().toString().endsWith("/about.html"));
  // The links go through the page opener and must not start a sign-in, which would show up here.
  EXPECT_TRUE(browser->opened.isEmpty());
}

TEST_F(AuthGateTest, PressingTheButtonTwiceStartsOneSignInWithTheSavedAccountAsHint) {
  storage_io::saveDriveAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QString());
  makeGate();
  showState(AuthGateState::needsSignIn);
  SignInScreen* screen = gate->signInScreen();
  // The button is disabled until the terms are agreed to, so without this neither press would do
  // anything.
  screen->setAgreed(true);
  env.settle();
  press(screen->googleButton());
  press(screen->googleButton());
  // The address is opened some time after the press. The result of the wait is not used; if it
  // runs out, the count below fails.
  until([&] { return !browser->opened.isEmpty(); });
  EXPECT_EQ(browser->opened.size(), 1);
  EXPECT_EQ(hintOfOpened(0), "ada@example.com");
  // Still under way because the browser does not follow the page, so the label, the spinner and
  // the disabled state can be read at leisure.
  EXPECT_TRUE(screen->signingIn());
  EXPECT_EQ(screen->googleButton()->label(), "Signing in…");
  EXPECT_TRUE(screen->googleButton()->spinning());
  EXPECT_FALSE(screen->googleButton()->enabled());
}

TEST_F(AuthGateTest, InPermissionModeAnotherAccountIsChosenWithoutTheBoxAndWithoutAHint) {
  storage_io::saveDriveAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QString());
  makeGate();
  showState(AuthGateState::needsPermission);
  SignInScreen* screen = gate->signInScreen();
  // Makes sure the box is clear, so the sign-in below proves that this button does not depend on
  // it.
  ASSERT_FALSE(screen->agreed());
  press(screen->otherAccountButton());
  until([&] { return !browser->opened.isEmpty(); });
  ASSERT_EQ(browser->opened.size(), 1);
  // The parameter has to be absent, not merely empty: an account is saved, and passing it on would
  // suggest the very account the user wants to leave.
  EXPECT_FALSE(QUrlQuery(browser->opened[0]).hasQueryItem(QStringLiteral("login_hint")));
}

TEST_F(AuthGateTest, AFailedSignInEnablesTheButtonAgainAndSaysWhy) {
  // The browser cannot be started, so the sign-in ends by itself with an error.
  browser->launchFails = true;
  makeGate();
  showState(AuthGateState::needsSignIn);
  SignInScreen* screen = gate->signInScreen();
  screen->setAgreed(true);
  env.settle();
  press(screen->googleButton());
  until([&] { return !screen->signingIn(); });
  EXPECT_FALSE(screen->signingIn());
  // The tick outlives the failure, so the button is ready for another try at once.
  EXPECT_TRUE(screen->googleButton()->enabled());
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_TRUE(toasts[0].startsWith("Sign-in failed: ")) << toasts[0].toStdString();
}

}  // namespace

namespace {

// The screen shows its own toasts: nothing above it hosts them.
TEST_F(AuthGateTest, ATakenLoopbackPortIsToldOnTheScreenAndTheNextPressSignsIn) {
  // Takes away the recorder set by the fixture, so the message has to go through the screen's own
  // messenger.
  app_toast::setPresenter({});
  QTcpServer blocker;
  // Port 0 lets the system pick a free port, which is known only once listening has begun. Giving
  // the sign-in that same port makes its own attempt to listen fail.
  ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
  DriveAuth::settings().loopbackPort = blocker.serverPort();
  // Grants every scope the program asks for, joined by spaces as OAuth writes them, so that the
  // second press can end in ready.
  google.grantedScope = DriveAuth::kScopes.join(u' ');
  makeGate();
  showState(AuthGateState::needsSignIn);
  SignInScreen* screen = gate->signInScreen();
  screen->setAgreed(true);
  env.settle();
  press(screen->googleButton());
  until([&] { return !screen->signingIn(); });
  env.settle();
  const ui::Toast* shown = screen->messenger()->current();
  ASSERT_NE(shown, nullptr) << "the error never reached the screen";
  const QString text = glass::_toastText(shown->content).value_or(QString());
  EXPECT_EQ(text,
            QStringLiteral("Sign-in failed: Google sign-in needs local port %1, but something else is using "
                           "it. Close the other program and try again.")
                .arg(blocker.serverPort()));
  ASSERT_NE(screen->messenger()->currentView(), nullptr);
  EXPECT_TRUE(screen->messenger()->currentView()->isVisible());
  // The port is needed for the answer, so the sign-in gives up before any page is opened.
  EXPECT_TRUE(browser->opened.isEmpty());

  // Frees the port, and the browser now follows the consent page through to the answer, so the
  // same screen can finish the sign-in.
  blocker.close();
  browser->follow = true;
  // Becomes null when the screen is deleted. The plain pointer must not be used once the wait
  // below has begun, since success removes the screen.
  const QPointer<SignInScreen> guard(screen);
  press(screen->googleButton());
  // A sign-in that succeeds takes the screen away.
  until([&] { return !guard || !guard->signingIn(); });
  env.settle();
  // One page over both attempts: the first opened none.
  EXPECT_EQ(browser->opened.size(), 1);
  EXPECT_EQ(Repo::lastSignInError, std::nullopt);
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_EQ(gate->shown(), gate->shell()) << "the second press signs in";
}

}  // namespace
