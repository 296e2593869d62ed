/*
 * Connects the home screens to the chrome around them by filling in builder functions that other
 * modules call later. Each builder takes the home screen, makes one widget and hands it callbacks
 * that hold the screen in a QPointer, so a late call after the screen is gone does nothing. The
 * app bar and the drawer of one screen work on the same sync state, which is looked up among the
 * screen's children or made on first use. Full pages go through one coroutine that waits on the
 * navigator until the page is popped.
 */
#include "screens/home/home_chrome.h"

#include <QtWidgets/QLineEdit>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "calendar/notification_center.h"
#include "kit/backdrop.h"
#include "kit/page_header_bar.h"
#include "repo/repo_docs.h"
#include "screens/home/archive_screen.h"
#include "screens/home/demo_screen.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/home_drawer.h"
#include "screens/home/home_screen.h"
#include "screens/home/notification_center_screen.h"
#include "screens/home/quick_add_pickers.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "screens/home/shared_files_screen.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_tree_picker.h"
#include "screens/home/trash_screen.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/split_shell.h"
#include "screens/share/share_chrome.h"
#include "ui/navigator.h"

namespace home_chrome {

namespace {

// The sync state of a home screen: made with its app bar, a child of the screen.
HomeSyncState* syncOf(HomeScreen& home) {
  // Whichever of the app bar and the drawer is built first makes the state; the second finds it
  // here. HomeSyncState has no Q_OBJECT, so a dynamic_cast has to tell it apart from the other
  // children.
  for (QObject* child : home.children())
    if (auto* sync = dynamic_cast<HomeSyncState*>(child)) return sync;
  QPointer<HomeScreen> self(&home);
  auto* sync = new HomeSyncState(
      &home,
      [self] {
        if (self) self->reload();
      },
      [self] {
        if (self) self->update();
      });
  // The automatic connection once the repository is ready, after the first frame.
  auto connect = [self, sync] {
    // With sync as the context object, the queued call is dropped if the state is destroyed before
    // the event loop reaches it.
    QMetaObject::invokeMethod(
        sync, [sync] { uncaught::launch(sync->autoConnect()); }, Qt::QueuedConnection);
  };
  if (Repo::ready.value()) {
    connect();
  } else {
    // The listener has to cancel its own subscription, so both share it through a pointer. It ends
    // at the first true value, or when the state is destroyed, because connect holds sync as a raw
    // pointer.
    auto once = std::make_shared<Subscription>();
    *once = Repo::ready.listen([connect, once](bool ready) {
      if (!ready) return;
      once->cancel();
      connect();
    });
    QObject::connect(sync, &QObject::destroyed, [once] { once->cancel(); });
  }
  return sync;
}

// Pushes a full screen over the home on its pane's navigator; the tiles reload when it is popped.
QCoro::Task<> openPage(QPointer<HomeScreen> home, std::function<QWidget*()> page, bool reload) {
  // The arguments are taken by value because the coroutine outlives the call that started it. If
  // the home is gone or no navigator is above it, nothing opens.
  ui::Navigator* navigator = home ? ui::Navigator::maybeOf(home) : nullptr;
  if (!navigator) co_return;
  auto route = backdrop::backdropPageRoute(std::move(page));
  // This resumes when the page is popped, which can be long after, so the home is checked again
  // before its reload.
  co_await navigator->push(std::move(route));
  if (reload && home) home->reload();
}

QWidget* makeAppBar(HomeScreen& home) {
  QPointer<HomeScreen> self(&home);
  HomeAppBar::Host host;
  host.openDrawer = [self] {
    if (self) self->setDrawerOpen(true);
  };
  host.sortChanged = [self] {
    if (self) self->reload();
  };
  host.openNotifications = [self] {
    if (!self) return;
    const AppThemeKey key = self->themeKey();
    uncaught::launch(openPage(
        self, [key] { return new NotificationCenterScreen(key); }, false));
  };
  // The bar keeps a reference to the sync state, which belongs to the screen; the bar must not
  // outlive it.
  auto* bar = new HomeAppBar(*syncOf(home), home.themeKey(), host);
  bar->setUnreadCount(NotificationCenter::unreadCount());
  bar->setPendingInbox(share_ui::pendingInboxCount());
  // Both counts are set once above and then followed. The listeners capture the bare bar pointer,
  // so their subscriptions go to the bar itself and not to a longer-lived owner.
  bar->keep(share_ui::listenShares([bar] { bar->setPendingInbox(share_ui::pendingInboxCount()); }));
  bar->keep(NotificationCenter::revision.listen(
      [bar](const int&) { bar->setUnreadCount(NotificationCenter::unreadCount()); }));
  return bar;
}

QWidget* makeDrawer(HomeScreen& home) {
  QPointer<HomeScreen> self(&home);
  HomeDrawer::Host host;
  host.unreadCount = [] { return NotificationCenter::unreadCount(); };
  host.pendingInbox = [] { return share_ui::pendingInboxCount(); };
  host.tileExtent = [self] { return self ? self->tileExtent() : home_drawer::kDefaultTileExtent; };
  host.setTileExtent = [self](double extent) {
    if (self) self->setTileExtent(extent);
  };
  // Trash and archive pass true, so the tiles reload on return; the other places leave the grid as
  // it is.
  host.openPlace = [self](DrawerPlace place) {
    if (!self) return;
    const AppThemeKey key = self->themeKey();
    switch (place) {
      case DrawerPlace::trash:
        uncaught::launch(openPage(
            self, [key] { return new TrashScreen(key); }, true));
        break;
      case DrawerPlace::archive:
        uncaught::launch(openPage(
            self, [key] { return new ArchiveScreen(key); }, true));
        break;
      case DrawerPlace::notifications:
        uncaught::launch(openPage(
            self, [key] { return new NotificationCenterScreen(key); }, false));
        break;
      case DrawerPlace::sharedFiles:
        uncaught::launch(openPage(
            self, [key] { return new SharedFilesScreen(key); }, false));
        break;
      case DrawerPlace::permissions:
        // The permissions and backups pages are optional parts, looked up at the tap; without a
        // builder nothing opens.
        if (const auto& make = HomeScreen::parts().permissions) uncaught::launch(openPage(self, make, false));
        break;
      case DrawerPlace::backups:
        if (const auto& make = HomeScreen::parts().backups)
          uncaught::launch(openPage(
              self, [make, key] { return make(key); }, false));
        break;
    }
  };
  // Read once, when the drawer is made: a backups builder set later does not bring the row into
  // this drawer.
  host.backups = bool(HomeScreen::parts().backups);
  host.rebuild = [self] {
    if (self) self->update();
  };
  host.onClosed = [self] {
    if (self) self->setDrawerOpen(false);
  };
  auto* drawer = new HomeDrawer(*syncOf(home), home.themeKey(), host);
  return drawer;
}

// The tree picker's arguments for a quick-add picker.
TileTreePickerArgs pickerArgs(const TileNodePtr& tree, const quick_launch_ui::TreePickerRequest& request) {
  // Empty texts for the empty state, the message and the search hint leave the picker's own
  // defaults in place; title and create label are passed on as they are.
  TileTreePickerArgs args;
  args.mode = request.mode;
  args.filter = request.filter;
  args.tree = tree;
  args.title = request.title;
  if (!request.confirmLabel.isEmpty()) {
    const QString label = request.confirmLabel;
    args.confirmLabel = [label](bool) { return label; };
  }
  args.createLabel = request.createLabel;
  if (!request.emptyText.isEmpty()) args.emptyText = request.emptyText;
  args.initial = request.initial;
  args.maxPicks = request.maxPicks;
  if (!request.message.isEmpty()) args.message = request.message;
  if (!request.searchHint.isEmpty()) args.searchHint = request.searchHint;
  args.allowMove = false;
  if (request.create) {
    auto create = request.create;
    // The request's create function gives only an id, while the picker wants a node, so a bare
    // folder node is made from the id and the typed name. No parent becomes an empty id, and no id
    // becomes a null node. After the co_await only parameters are used, since the captures live in
    // the closure and not in the coroutine.
    args.onCreate = [create](QWidget* at, QString name, TileNode* parent) -> QCoro::Task<TileNodePtr> {
      auto made = create(at, name, parent ? parent->id : QString());
      const std::optional<QString> id = co_await std::move(made);
      if (!id) co_return TileNodePtr();
      auto node = std::make_shared<TileNode>();
      node->id = *id;
      node->kind = doc_kinds::kFolder;
      node->title = name;
      co_return node;
    };
  }
  return args;
}

// The header bar of list pages stands on the document header's back button, its island without glass and
// its split button, and the home's search field.
void installListPageHeader() {
  // The builders may return null: no back button where the navigator cannot pop, no split button
  // outside a SplitScope.
  page_header::Neighbours& header = page_header::neighbours();
  header.backButton = [](QWidget* context) -> QWidget* {
    ui::Navigator* navigator = ui::Navigator::maybeOf(context);
    return navigator && navigator->canPop() ? new DocBackButton : nullptr;
  };
  header.actionIsland = [](std::vector<QWidget*> actions) -> QWidget* {
    auto* island = new TopBarIsland;
    island->setGlass(false);
    island->setChildren(std::move(actions));
    return island;
  };
  header.splitButton = [](QWidget* context) -> QWidget* {
    return SplitScope::maybeOf(context) ? new DocSplitButton : nullptr;
  };
  header.searchField = [](PageSearch& search, std::function<void()> onChanged,
                          std::function<void()> onClear) -> QWidget* {
    doc_tile::SearchField* field = doc_tile::searchField(
        search.controller(), search.hint(), [onChanged](const QString&) { onChanged(); }, std::move(onClear));
    // The page's search is given the inner editor, not the whole field, as its focus target.
    search.setFocusTarget(field->editor());
    return field;
  };
}

}  // namespace

// Sets three of the home's parts; permissions and backups are not among them and stay as they
// were.
void install() {
  installListPageHeader();
  HomeScreenParts& parts = HomeScreen::parts();
  parts.appBar = makeAppBar;
  parts.drawer = makeDrawer;
  parts.searchResults = [](QWidget*, const QString& query, std::optional<QString> scope, AppThemeKey key,
                           std::function<void()> onChanged) -> QWidget* {
    return new SearchResultsView(query, std::move(scope), key, std::move(onChanged));
  };
  DemoScreen::setTileFactory(
      [](const DocPreview& preview, AppThemeKey key, std::function<void()> onTap) -> QWidget* {
        DocTile::Args args;
        args.preview = preview;
        args.themeKey = key;
        // DocTile reports the keyboard modifiers of a tap; the demo grid has no use for them, so
        // they are dropped.
        args.onTap = [onTap = std::move(onTap)](Qt::KeyboardModifiers) { onTap(); };
        return new DocTile(args);
      });
  quick_launch_ui::setTreePicker(
      [](QWidget* context, TileNodePtr tree,
         quick_launch_ui::TreePickerRequest request) -> QCoro::Task<std::optional<TileTreePick>> {
        auto shown = tile_tree::showTileTreePicker(context, pickerArgs(tree, request));
        co_return co_await std::move(shown);
      });
  quick_launch_ui::setFolderMaker(
      [](QWidget* context, QString name, QString parent) -> QCoro::Task<std::optional<QString>> {
        auto made = tile_tree::promptNewFolder(context, name, parent);
        const TileNodePtr node = co_await std::move(made);
        // No node means no folder was made, and the caller gets no id.
        if (!node) co_return std::nullopt;
        co_return QString(node->id);
      });
}

}  // namespace home_chrome
