// The application from its entry to the shell, in this process on the
// offscreen platform: a temporary store, the real core, and Google's
// sign-in, the token broker and Drive as loopback fakes with a browser
// that consents. And the storage-error banner when the core is of another
// build.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <algorithm>

#include "base/uncaught.h"
#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "calendar/gcal.h"
#include "calendar/notification_center.h"
#include "drive/drive_auth_io.h"
#include "drive/drive_storage.h"
#include "fake_calendar.h"
#include "fake_drive.h"
#include "fake_google_oauth.h"
#include "kit/span_text.h"
#include "main/main.h"
#include "main/qen_app.h"
#include "main/startup_services.h"
#include "main/update_banner.h"
#include "memory_credentials.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "repo/repo.h"
#include "repo/repo_internal.h"
#include "screens/account/drive_full_dialog.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_screen.h"
#include "screens/panes/split_shell.h"
#include "screens/sign_in/auth_gate.h"
#include "screens/sign_in/auth_gate_parts.h"
#include "service_test.h"
#include "test_host.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"
#include "ui/controls.h"
#include "ui/framework_error.h"
#include "ui/test_kit/ui_test_kit.h"
#include "until.h"

namespace {

// The services of this build, with the credential store in memory.
class EndToEndServices : public StartupServices {
 public:
  // Takes the place of the standard settings step: the key-value store is opened first, then the
  // credential store is started on a memory backend. The backend is handed over, while its state
  // stays reachable through vault.
  QCoro::Task<> loadSettings() override {
    co_await KV::init();
    co_await storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(vault));
  }
  std::shared_ptr<MemoryCredentialState> vault = std::make_shared<MemoryCredentialState>();
};

// Points the process-wide settings of the sign-in, Drive and Calendar code at the fakes and puts
// them back afterwards. The constructor does not start the app; a test calls start() or signIn()
// itself and can change the setup before that.
class AppEndToEnd : public ServiceTest {
 protected:
  AppEndToEnd() {
    StartupServices::current = std::make_shared<EndToEndServices>();
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    DriveAuth::settings() = google.settings();
    DriveStorage::apiHost() = drive.host();
    CalendarSync::apiHost() = calendar.host();
    DriveAuth::setBrowser(std::make_unique<FakeBrowser>());
    // Drive takes the tokens the sign-in fake issued.
    drive.intercept = [this](const FakeRequest& request) -> std::optional<FakeResponse> {
      // Learns tokens from the requests themselves: whatever follows "Bearer " (7 characters) is
      // accepted from then on by Drive and by the calendar. Returning nullopt leaves the answer to
      // the Drive fake, so its quota and files still apply.
      const QByteArray bearer = request.header("Authorization");
      if (bearer.startsWith("Bearer ")) {
        drive.acceptedTokens.insert(QString::fromUtf8(bearer.mid(7)));
        calendar.acceptedTokens.insert(QString::fromUtf8(bearer.mid(7)));
      }
      return std::nullopt;
    };
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1280, 800));
  }
  ~AppEndToEnd() override {
    // The window goes first, so the app's widgets end while the services and fakes they use still
    // exist. The rest is static state, which a later test in this process would otherwise inherit,
    // down to the address of a fake that is gone.
    window.reset();
    StartupServices::current = std::make_shared<StartupServices>();
    qunsetenv(NativeLib::kLibraryDirVariable);
    DriveAuth::resetForTests();
    DriveStorage::apiHost() = QStringLiteral("https://www.googleapis.com");
    NotificationCenter::resetForTests();
    CalendarSync::resetForTests();
    CalendarSync::apiHost() = QStringLiteral("https://www.googleapis.com");
    ui::FrameworkError::resetForTests();
    uncaught::setHook({});
    UpdateBannerHost::resetForTests();
    ThemeController::resetForTests();
  }

  // Also used with a core that does not load: main() must succeed there too and report the problem
  // in its window. A failed ASSERT leaves this method but not the test, so callers check root() or
  // gate() afterwards.
  void start() { ASSERT_TRUE(settle(app_main::main(window->widget()))->succeeded()); }
  QenApp* root() const {
    for (QWidget* widget : window->widget()->findChildren<QWidget*>())
      if (auto* app = dynamic_cast<QenApp*>(widget)) return app;
    return nullptr;
  }
  // Needs root() to be there, so call it after a start() that succeeded. Null if the app's home is
  // another kind of widget.
  AuthGate* gate() const { return dynamic_cast<AuthGate*>(root()->home()); }
  // Runs the event loop, frames and the network until done holds.
  bool until(const std::function<bool()>& done) {
    // The leading :: picks the free function; a bare until would name this method. Each turn pumps
    // 16 ms before asking again, so timers and animations move along with the network.
    return ::until([&] {
      env.pump(16);
      return done();
    });
  }
  // Signs in through the gate's screen; the home of the shell.
  HomeScreen* signIn() {
    start();
    // Waits for the repository as well as the screen, so the sign-in does not begin before the
    // store is open. A wait that fails gives null, which callers must check.
    if (!until([&] { return gate() && gate()->signInScreen() && Repo::ready.value(); })) return nullptr;
    // Laid out as the frame the user sees it in.
    env.settle();
    window->grab();
    SignInScreen* screen = gate()->signInScreen();
    SpanText* label = screen->terms()->label();
    window->click(label->mapTo(window->widget(), QPoint(3, label->height() / 2)));
    env.settle();
    GoogleButton* button = screen->googleButton();
    window->click(button->mapTo(window->widget(), button->rect().center()));
    // The shell comes after the browser's consent and the token requests have gone through the
    // loopback servers, so settling frames is not enough here.
    if (!until([&] { return gate()->shell() != nullptr; })) return nullptr;
    for (QWidget* widget : gate()->shell()->findChildren<QWidget*>())
      if (auto* home = dynamic_cast<HomeScreen*>(widget)) return home;
    return nullptr;
  }
  // Hidden dialogs are left out, so one that was dismissed but not yet deleted does not count as
  // shown.
  QList<DriveFullDialog*> driveFullDialogs() const {
    QList<DriveFullDialog*> shown;
    for (QWidget* widget : window->widget()->findChildren<QWidget*>())
      if (auto* dialog = dynamic_cast<DriveFullDialog*>(widget); dialog && dialog->isVisible())
        shown.append(dialog);
    return shown;
  }
  // The text must match exactly and the button be visible. Null is a normal answer: tests use it
  // to show that an offer is not on screen.
  ui::Button* buttonNamed(const QString& text) const {
    for (ui::Button* button : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
      if (button->isVisible() && button->text() == text) return button;
    return nullptr;
  }
  void press(QWidget* button) {
    ASSERT_NE(button, nullptr);
    window->click(button->mapTo(window->widget(), button->rect().center()));
    env.settle();
  }
  // A full pass, waited for; whether it succeeded.
  bool syncPass() {
    // A pass that fails is a result for the caller to judge, as with a full Drive; one that does
    // not finish in time fails the test here. Settling afterwards lets the dialogs and buttons
    // that follow from the pass appear before they are looked for.
    auto pass = watch(Repo::syncNow());
    EXPECT_TRUE(until([&] { return pass->done; }));
    env.settle();
    return pass->succeeded();
  }
  static void editNote(const QString& id, const QString& text) {
    // Created on first use, so a test can edit the same id repeatedly. The text goes straight into
    // the core, and _touch then tells Repo which document was edited.
    if (!qen::docExists(id)) qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    qen::noteSetText(id, text, repo::nowMs());
    Repo::_touch(id);
  }
  // The text of a note's file on Drive, read in a scratch document.
  QString driveNoteText(const QString& id) {
    // For "n1" the file is doc-n1.crdt; of several with that name the last is read. With no file
    // the result is a marker text, so a comparison fails readably. Importing into a scratch
    // document keeps Drive's content out of the local note, and removing it lets the next read
    // start empty.
    const QStringList ids = drive.idsNamed(QStringLiteral("doc-") + id + QStringLiteral(".crdt"));
    if (ids.isEmpty()) return QStringLiteral("<none>");
    const QString scratch = QStringLiteral("scratch-read");
    qen::docImport(scratch, drive.file(ids.last())->content);
    const QString text = qen::noteText(scratch);
    qen::docRemove(scratch);
    return text;
  }

  void capture(const QString& name) {
    const QString path = QDir(built_paths::of(QEN_CAPTURE_DIR)).filePath(name);
    EXPECT_TRUE(window->savePng(path)) << path.toStdString();
  }

  // The fakes exist before the constructor's body asks for their hosts. Members are destroyed from
  // last to first, so env outlasts the others.
  ui::test_kit::UiEnvironment env;
  FakeGoogleOAuth google;
  FakeDrive drive;
  FakeCalendar calendar;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

// Takes the steps of signIn() one by one, to check the state between them: the agreement before
// the button is clicked, then the shell in place of the sign-in screen.
TEST_F(AppEndToEnd, FromStartThroughTheSignInGateToTheShell) {
  start();
  ASSERT_NE(root(), nullptr);
  ASSERT_TRUE(until([&] { return gate() && gate()->signInScreen(); }));
  ASSERT_TRUE(until([&] { return Repo::ready.value(); }));
  SignInScreen* screen = gate()->signInScreen();
  capture(QStringLiteral("e2e_sign_in.png"));

  SpanText* label = screen->terms()->label();
  window->click(label->mapTo(window->widget(), QPoint(3, label->height() / 2)));
  env.settle();
  ASSERT_TRUE(screen->agreed());
  GoogleButton* button = screen->googleButton();
  window->click(button->mapTo(window->widget(), button->rect().center()));

  ASSERT_TRUE(until([&] { return gate()->shell() != nullptr; }))
      << "auth state " << int(Repo::authState.value());
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_EQ(gate()->signInScreen(), nullptr);
  auto* shell = dynamic_cast<SplitShell*>(gate()->shell());
  ASSERT_NE(shell, nullptr);
  // Shows that the session came from a token request to the fake and not from stored credentials.
  EXPECT_FALSE(google.requestsTo("/primary/api/oauth/token").isEmpty());
  HomeScreen* home = nullptr;
  for (QWidget* widget : shell->findChildren<QWidget*>())
    if (!home) home = dynamic_cast<HomeScreen*>(widget);
  ASSERT_NE(home, nullptr);
  // A fresh account has no tiles: the home screen says so.
  ASSERT_TRUE(until([&] { return home->emptyHint()->isVisible(); }));
  EXPECT_EQ(home->emptyHint()->title(), "Your space is ready");
  capture(QStringLiteral("e2e_shell.png"));

  // The hint reads against the backdrop behind it.
  EmptyTilesHint* hint = home->emptyHint();
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  const QRect area(hint->mapTo(window->widget(), QPoint()), hint->size());
  // The backdrop near the hint's left end, away from its centred words.
  const QPoint beside(area.left() + 40, area.center().y());
  // A pixel outside the image has no valid colour, and the ratios below would mean nothing.
  ASSERT_TRUE(shot.rect().contains(beside));
  const QColor behind = shot.pixelColor(beside);
  double contrast = 1;
  // Scans 160 by 51 pixels around the hint's centre and keeps the strongest contrast, since
  // smoothed glyph edges and bare backdrop give lower values. A hint that painted no ink over an
  // even backdrop would stay near 1 and fail.
  for (int y = area.center().y() - 40; y <= area.center().y() + 10; ++y)
    for (int x = area.center().x() - 80; x < area.center().x() + 80; ++x)
      contrast = std::max(contrast, app_theme::contrastRatio(shot.pixelColor(x, y), behind));
  EXPECT_GE(contrast, 4.5) << "the hint's ink on " << ui::test_kit::hex(behind);
}

// The file association names this build's path: the first start, through the sign-in to the home and the
// work it leaves for later, asks the host for none of it; only the drawer's "Set default" does.
TEST_F(AppEndToEnd, TheFirstStartAsksTheHostToWriteNoFileAssociation) {
  TestHost host;
  HomeScreen* home = signIn();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(until([&] { return home->emptyHint()->isVisible(); }));
  env.pump(10'000);
  EXPECT_TRUE(host.calls.contains("take")) << "the start took what the host was handed";
  EXPECT_FALSE(host.calls.contains("associatePdf")) << host.calls.join(", ").toStdString();
}

// A Drive folder of the old flat layout, then a Drive that fills up: the
// organize offer comes once, the full-Drive dialog once each time Drive
// fills, and every edit made meanwhile reaches Drive once there is space.
TEST_F(AppEndToEnd, AFullDriveIsToldOncePerEpisodeAndLosesNothing) {
  // Added before the sign-in, so the first pass finds an existing root folder whose qenLayout is 1
  // and has something to offer organizing for.
  FakeDrive::File root;
  root.name = QStringLiteral("Marrowleaf");
  root.mimeType = QStringLiteral("application/vnd.google-apps.folder");
  root.parents = {QStringLiteral("root")};
  root.appProperties = {{"qenRoot", "1"}, {"qenLayout", "1"}};
  drive.add(root);
  HomeScreen* home = signIn();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(syncPass());

  ASSERT_TRUE(until([&] { return buttonNamed("Not now") != nullptr; }))
      << "the flat folder is offered organizing";
  // Checked before the offer is answered: the key is stored by making the offer, not by choosing a
  // button.
  EXPECT_TRUE(KV::get(Repo::_organizeOfferKey()).has_value());
  capture(QStringLiteral("e2e_organize_offer.png"));
  press(buttonNamed("Not now"));
  EXPECT_EQ(buttonNamed("Organize"), nullptr);

  drive.quotaBytes = 0;  // every write with content is refused
  editNote("n1", "written while full");
  EXPECT_FALSE(syncPass());
  EXPECT_TRUE(Repo::driveFull.value());
  ASSERT_TRUE(until([&] { return driveFullDialogs().size() == 1; }));
  EXPECT_TRUE(driveFullDialogs()[0]->text().startsWith("Your Google Drive has no space left"));
  capture(QStringLiteral("e2e_drive_full.png"));
  press(driveFullDialogs()[0]->dismissButton());
  EXPECT_TRUE(driveFullDialogs().isEmpty());

  // A second edit while Drive is still full: the pass fails again, no new dialog opens, and the
  // local note holds the newer text.
  editNote("n1", "written while still full");
  EXPECT_FALSE(syncPass());
  EXPECT_TRUE(driveFullDialogs().isEmpty()) << "one dialog per time Drive fills";
  EXPECT_EQ(qen::noteText("n1"), "written while still full");

  // -1 lifts the limit. The next pass succeeds and clears driveFull, and Drive receives the latest
  // of the two refused texts.
  drive.quotaBytes = -1;
  EXPECT_TRUE(syncPass());
  EXPECT_FALSE(Repo::driveFull.value());
  EXPECT_EQ(driveNoteText("n1"), "written while still full");
  EXPECT_EQ(buttonNamed("Not now"), nullptr) << "the offer was made once";

  // A second episode, possible because the successful pass in between cleared driveFull. This time
  // the refused write opens a dialog again.
  drive.quotaBytes = 0;  // every write with content is refused
  editNote("n1", "full again");
  EXPECT_FALSE(syncPass());
  ASSERT_TRUE(until([&] { return driveFullDialogs().size() == 1; })) << "Drive filled again";
  press(driveFullDialogs()[0]->dismissButton());
  drive.quotaBytes = -1;
  EXPECT_TRUE(syncPass());
  EXPECT_EQ(driveNoteText("n1"), "full again");
}

TEST_F(AppEndToEnd, ACoreOfAnotherBuildLeavesTheStorageErrorBannerOverTheGate) {
  // Replaces the folder set by the constructor, and must come before start(), which loads the
  // core.
  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_WRONG_HASH_DIR));
  start();
  // The test clock moves by hand, 3000 ms in two steps. The turns after each step let the work
  // released by a timer run, and set a further timer, before time moves on.
  for (qint64 wait : {1000, 2000}) {
    env.clock().advance(wait);
    for (int turn = 0; turn < 50; ++turn) settleTurn();
  }
  env.settle();
  ASSERT_NE(root(), nullptr);
  StorageErrorBanner* banner = root()->storageBanner();
  ASSERT_NE(banner, nullptr);
  // The beginning and end of the message are compared and the details between them left open.
  EXPECT_TRUE(banner->message().startsWith("The app engine failed to load (content hash mismatch"))
      << banner->message().toStdString();
  EXPECT_TRUE(banner->message().endsWith("). Please restart Marrowleaf."));
  EXPECT_TRUE(banner->isVisible());
  // The repository never became ready, yet the gate is there: the app stays up beneath the banner.
  EXPECT_FALSE(Repo::ready.value());
  EXPECT_NE(gate(), nullptr);
  capture(QStringLiteral("e2e_storage_error.png"));
}

}  // namespace
