#pragma once
// The fixture of the home chrome tests: the panes' split shell on the real
// repository and core, whose pane homes are a small home made of the app
// bar, the search field with its results, the drawer and the preparing
// strip; and, when a test asks, a Drive session on the loopback Drive.
#include <QtWidgets/QLineEdit>

#include "drive/drive_auth_io.h"
#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "memory_credentials.h"
#include "panes_fixture.h"
#include "platform/file_io.h"
#include "repo/demo.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"
#include "screens/home/account_menu.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/home_drawer.h"
#include "screens/home/home_screen.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/pane_scope.h"
#include "theme/brand_mark.h"
#include "theme/theme_controller.h"
#include "ui/toast.h"
#include "until.h"

// Records the sign-in pages the program asks to open, and opens none.
class RecordingBrowser : public BrowserLauncher {
 public:
  explicit RecordingBrowser(std::shared_ptr<QList<QUrl>> opened) : opened_(std::move(opened)) {}
  bool openExternal(const QUrl& url) override {
    opened_->append(url);
    return false;
  }

 private:
  std::shared_ptr<QList<QUrl>> opened_;
};

// A home assembled from the chrome: what the home screen does with it.
class ChromeHome : public ui::View {
 public:
  ChromeHome() {
    setObjectName(QStringLiteral("home"));
    sync = new HomeSyncState(
        this, [this] { ++reloads; }, [this] { ++rebuilds; });
    HomeAppBar::Host barHost;
    barHost.openDrawer = [this] { drawer->open(); };
    barHost.sortChanged = [this] { ++sortChanges; };
    bar = new HomeAppBar(*sync, AppThemeKey::standardLight, barHost, this);
    field = doc_tile::searchField(
        query, QStringLiteral("Search tiles…"), [this](const QString&) { searchChanged(); },
        [this] {
          query.clear();
          searchChanged();
        },
        {.autofocus = false, .backdrop = std::nullopt, .filled = false, .onSubmitted = {}});
    row = doc_tile::bottomSearchRow({}, field);
    row->setParent(this);
    strip = new PreparingSharesStrip(this);
    HomeDrawer::Host drawerHost;
    drawerHost.tileExtent = [this] { return extent; };
    drawerHost.setTileExtent = [this](double e) { extent = e; };
    drawerHost.openPlace = [this](DrawerPlace place) { places.append(place); };
    drawerHost.backups = bool(HomeScreen::parts().backups);
    drawerHost.rebuild = [this] { ++rebuilds; };
    drawer = new HomeDrawer(*sync, AppThemeKey::standardLight, drawerHost, this);
  }
  void searchChanged() {
    const QString text = query.text().trimmed();
    if (text.isEmpty()) {
      delete results;
      results = nullptr;
    } else if (!results) {
      results = new SearchResultsView(
          text, std::nullopt, AppThemeKey::standardLight, [this] { ++opened; }, 0, this);
      results->show();
    } else {
      results->setQuery(text, std::nullopt);
    }
    requestLayout();
  }

  ui::TextEditingController query;
  HomeSyncState* sync;
  HomeAppBar* bar;
  doc_tile::SearchField* field;
  doc_tile::BottomSearchRow* row;
  PreparingSharesStrip* strip;
  HomeDrawer* drawer;
  SearchResultsView* results = nullptr;
  double extent = home_drawer::kDefaultTileExtent;
  int reloads = 0, rebuilds = 0, opened = 0, sortChanges = 0;
  QList<DrawerPlace> places;

 protected:
  void layoutChildren() override {
    bar->setGeometry(0, 0, width(), HomeAppBar::kHeight);
    const int rowTop = height() - doc_tile::BottomSearchRow::kHeight - 16;
    row->setGeometry(0, rowTop, width() - 16, doc_tile::BottomSearchRow::kHeight);
    const int strip_h = strip->shownHeight();
    strip->setGeometry(0, rowTop - strip_h, width(), strip_h);
    if (results) results->setGeometry(0, HomeAppBar::kHeight, width(), height() - HomeAppBar::kHeight);
    row->raise();
    drawer->setGeometry(rect());
    drawer->raise();
  }
};

class HomeChromeTest : public PanesTest {
 protected:
  static inline const QString kEmail = QStringLiteral("ada@example.com");

  HomeChromeTest() {
    ThemeController::resetForTests();
    BrandMark::resetForTests();
    demo::resetForTests();
    EXPECT_TRUE(watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials)))
                    ->succeeded());
    savedSettings = DriveAuth::settings();
    DriveAuth::settings().loopbackPort = 0;
    DriveAuth::setBrowser(std::make_unique<RecordingBrowser>(browserOpened));
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
    // The home stands in an escape boundary, as the shell's homes do, so that Esc reaches its layers.
    SplitShell::setHomeFactory([](AppThemeKey) { return open_doc::_escapable(new ChromeHome); });
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
    open_doc::registerScreen("tasklist", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  }
  ~HomeChromeTest() override {
    window.reset();
    DriveStorage::apiHost() = savedHost;
    DriveAuth::settings() = savedSettings;
    DriveAuth::setBrowser(nullptr);
    ThemeController::resetForTests();
  }

  ChromeHome* chrome(int pane = 0) const {
    // By dynamic_cast: the views here carry no meta-object of their own.
    for (QWidget* w : shell->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<ChromeHome*>(w); found && PaneScope::indexOf(found) == pane)
        return found;
    return nullptr;
  }

  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    run();
  }
  void settleFrames(qint64 ms = 400) {
    env.pump(ms);
    run();
  }
  // Leaves the document on top of pane 0 as Back would.
  void back() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  QString toast() const {
    const ui::Toast* shown = shell->pane(0)->messenger()->current();
    return shown ? shown->content.text.value_or(QString()) : QString();
  }

  // A signed-in session on the loopback Drive, as a saved token gives it.
  void connect() {
    Repo::_syncEngine = std::make_shared<DriveSyncEngine>();
    storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + 3'600'000);
    storage_io::saveDriveAccount(kEmail, QStringLiteral("Ada"), {});
    storage_io::saveStoreOwner(kEmail);
    auto connected = watch(Repo::tryAutoConnect());
    until([&] { return connected->done; }, 10'000, writesAndEventsTurn);
    ASSERT_TRUE(connected->succeeded());
    ASSERT_TRUE(*connected->value);
  }

  template <typename T>
  static T* named(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name))
      if (auto* found = dynamic_cast<T*>(w)) return found;
    return nullptr;
  }

  FakeDrive drive;
  std::shared_ptr<MemoryCredentialState> credentials = std::make_shared<MemoryCredentialState>();
  QString savedHost;
  GoogleSignInSettings savedSettings;
  std::shared_ptr<QList<QUrl>> browserOpened = std::make_shared<QList<QUrl>>();
};
