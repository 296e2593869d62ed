/*
 * Carries out each start-up step by handing it to the subsystem behind it, so that the caller only
 * decides the order of the steps. Where a subsystem takes hooks or factories, they are assigned
 * first and the call that starts it comes last. The screens reach the home, the shell and the
 * sign-in gate as factories, and each builds its widget when it is called, not during
 * registration. Steps that return a task leave the waiting to the caller.
 */
#include "main/startup_services.h"

#include "backup/backups.h"
#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "calendar/notification_center.h"
#include "kit/keyboard_settle.h"
#include "kit/mouse_back_button.h"
#include "kit/pop_out.h"
#include "main/doc_screens.h"
#include "main/qen_app.h"
#include "platform/credentials.h"
#include "platform/kv_io.h"
#include "platform/quick_launch.h"
#include "platform/raw_ink_io.h"
#include "platform/share_links.h"
#include "platform/storage_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "repo/tiles_shown.h"
#include "screens/account/drive_full_dialog.h"
#include "screens/account/permissions_screen_io.h"
#include "screens/backups/backup_ui.h"
#include "screens/backups/backups_screen.h"
#include "screens/home/folder_screen.h"
#include "screens/home/home_chrome.h"
#include "screens/home/home_screen.h"
#include "screens/home/tile_dialogs.h"
#include "screens/launch/launch_request_consumer.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/split_shell.h"
#include "screens/sign_in/auth_gate.h"
#include "sketch_covers/sketch_thumb.h"
#include "theme/theme_controller.h"
#include "ui/ui_idle.h"

// Filled during static initialisation, so code running from main onwards finds an instance without
// any set-up. A subclass assigned here takes over the steps called through it from then on.
std::shared_ptr<StartupServices> StartupServices::current = std::make_shared<StartupServices>();

// The two waits run in sequence: the credential store is set up only after the settings store is
// ready, and an exception from the first skips the second.
QCoro::Task<> StartupServices::loadSettings() {
  co_await KV::init();
  // The tokens of the signed-in session, kept apart from the settings.
  co_await storage_io::initCredentials(std::make_unique<KeychainBackend>());
}
void StartupServices::initTheme() { ThemeController::init(); }
void StartupServices::probeRawInk() { uncaught::launch(RawInk::probe()); }
// Both hooks are in place before install, so a tracker that asks for its remembered heights while
// installing already finds them.
void StartupServices::setKeyboardRestHooks(KeyboardRestHooks hooks) {
  KeyboardSettle::setLoadHook(std::move(hooks.load));
  KeyboardSettle::setSaveHook(std::move(hooks.save));
  KeyboardSettle::install();
}
void StartupServices::installKeyboardInset() { KeyboardInset::install(); }
void StartupServices::installMouseBackButton() { MouseBackButton::install(); }
void StartupServices::loadPersistedShareLink() { ShareLinks::_loadPersisted(); }
void StartupServices::installQuickLaunch() { QuickLaunch::install(); }
void StartupServices::startRootView(QWidget* window) {
  HomeScreen::parts().hosts = [](QWidget* parent, std::function<void()> onChanged) -> QWidget* {
    return new LaunchRequestConsumer(std::move(onChanged), parent);
  };
  HomeScreen::parts().permissions = [] { return new PermissionsScreen; };
  HomeScreen::parts().backups = [](AppThemeKey key) { return new BackupsScreen(key); };
  HomeScreen::parts().driveFullNotice = [](QWidget* context) {
    return drive_full_dialog::maybeShowDriveFullDialog(context);
  };
  HomeScreen::parts().organizeOffer = [](QWidget* context) -> QCoro::Task<> {
    auto asking = backup_ui::confirmOrganizeDrive(context, true);
    co_await std::move(asking);
  };
  folder_screen::registerScreen();
  home_chrome::install();
  SplitShell::setHomeFactory([](AppThemeKey key) { return new HomeScreen(key); });
  attachments_window::setDocLinkPicker(doc_tile::pickDocLink);
  doc_screens::install();
  // The theme key is read inside the inner factory, so the shell gets the theme current when it is
  // built, not the one at start-up.
  auto* root = new QenApp(window, [] {
    return new AuthGate([] { return new SplitShell(ThemeController::notifier().value()); });
  });
  root->show();
}
void StartupServices::installLastTap() { LastTap::install(); }

void StartupServices::bindCovers() { SketchThumbStore::bind(); }
// Not a coroutine itself: the hooks are set during the plain call, before the task of Repo::init
// exists.
QCoro::Task<> StartupServices::initRepo() {
  // The sync pass yields to a busy UI between its slices.
  Repo::syncBreather = [] { return UiIdle::breather(); };
  Repo::uiBusy = [] { return UiIdle::busy(); };
  Repo::installBackups();
  // The cover pass and the reminder scan wait for the home's first tiles.
  Repo::tilesAwaited = true;
  return Repo::init();
}
void StartupServices::startNotificationCenter() {
  // Set before start, so that a scan begun by it already goes through UiIdle.
  NotificationCenter::runWhenIdle = [](std::function<void()> scan) { UiIdle::run(std::move(scan)); };
  NotificationCenter::start();
}
void StartupServices::startCalendarSync() { CalendarSync::start(); }
QCoro::Task<> StartupServices::recoverRecordingDraft() { return RecordingCenter::recoverDraft(); }
