/*
 * Builds the home screen and drives its changes of state. Repository notices and finished actions
 * end in reload(), which waits while another page covers the home or is still moving, then starts
 * a numbered load. The load hands its list to show(), which sorts it, fills the grid and calls
 * refreshBody(). From the search, selection and load state, refreshBody() picks which of the
 * stacked body widgets is visible and which bar is on top. Selection, search and drawer each have
 * a layer for Esc, switched on and off with their state. The coroutines hold a QPointer, because
 * the screen can go away while they are suspended.
 */
#include "screens/home/home_screen.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <algorithm>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "kit/scroll_room.h"
#include "kit/tile_buttons.h"
#include "platform/quick_launch.h"
#include "platform/share_links.h"
#include "platform/storage_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "repo/demo.h"
#include "repo/first_tiles.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "repo/tiles_shown.h"
#include "screens/home/create_sheet.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_drawer.h"
#include "screens/home/notification_center_screen.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pane_scope.h"
#include "screens/share/share_chrome.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"

namespace {

constexpr int kBarHeight = 56;
constexpr qint64 kRepoDebounceMs = 250;
// Upper bound for the tile count remembered from the last run, so that a very large collection
// does not make the boot grid draw thousands of cells.
constexpr int kMaxBootSkeletons = 200;
// Tiles built ahead of the others at start-up when the grid has no size yet: more than a large
// window shows.
constexpr qsizetype kFirstTiles = 48;
constexpr double kHomeSpacing = 10;

// The plain app bar until the full one is part of the build: the product
// name and the menu button.
class PlainHomeBar : public ui::View {
 public:
  explicit PlainHomeBar(HomeScreen* home, QWidget* parent) : View(parent) {
    menu_ = new TileIconButton(icons::menu, QStringLiteral("Menu"), this);
    // The state is read at the time of the press, so the button also works after the drawer was
    // opened or closed some other way.
    menu_->onPressed = [home] { home->setDrawerOpen(!home->drawerOpen()); };
  }

 protected:
  // The 40 px button is centred in the bar: at a height of 56 its top is (56 - 40) / 2 = 8.
  void layoutChildren() override { menu_->setGeometry(8, (height() - 40) / 2, 40, 40); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ui::Theme& theme = ui::Theme::of(this);
    QFont f = ui::fontOf(this, 20, QFont::DemiBold);
    p.setFont(f);
    p.setPen(theme.colors.onSurface);
    // The text begins at 56, which is the button's left edge 8 plus its 40 px and a gap of 8.
    // Taking 72 off the width leaves 16 px free on the right.
    p.drawText(QRectF(56, 0, width() - 72, height()), Qt::AlignVCenter, QStringLiteral("Marrowleaf"));
  }

 private:
  TileIconButton* menu_;
};

// The grid of skeletons shown before the first list arrives; it does not scroll.
class BootGrid : public QWidget {
 public:
  // Extent and padding come as functions and are called at each paint, so a changed tile size
  // needs just an update() and no new grid.
  BootGrid(int count, std::function<double()> extent, std::function<QMarginsF()> padding, QWidget* parent)
      : QWidget(parent), count_(count), extent_(std::move(extent)), padding_(std::move(padding)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  int count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (count_ < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QMarginsF pad = padding_();
    const double width = this->width() - pad.left() - pad.right();
    // Rounding up makes the extent an upper limit for the side of a cell. With a usable width of
    // 780 and an extent of 180, (780 + 10) / (180 + 10) is about 4.2, so there are 5 columns, and
    // the side is (780 - 40) / 5 = 148. The max keeps one column when the width is tiny, so the
    // division below has no zero divisor.
    const int columns = std::max(1, int(std::ceil((width + kHomeSpacing) / (extent_() + kHomeSpacing))));
    const double side = (width - kHomeSpacing * (columns - 1)) / columns;
    const QColor on = ui::Theme::of(this).colors.onSurface;
    QColor fill = on, edge = on;
    fill.setAlphaF(0.05);
    edge.setAlphaF(0.08);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    for (int i = 0; i < count_; ++i) {
      const QRectF cell(pad.left() + (i % columns) * (side + kHomeSpacing),
                        pad.top() + (i / columns) * (side + kHomeSpacing), side, side);
      // Cells are placed row by row from the top, so the first one below the widget's edge means
      // that the rest are out of sight too.
      if (cell.top() > height()) break;
      // The inset of half a pixel keeps the 1 px outline, which is drawn centred on the path,
      // inside the cell.
      p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
  }

 private:
  int count_;
  std::function<double()> extent_;
  std::function<QMarginsF()> padding_;
};

// "Signing in to your account…" under a spinner.
class SigningIn : public ui::View {
 public:
  explicit SigningIn(QWidget* parent) : View(parent) {
    spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  }

 protected:
  // The 28 px spinner ends at mid-height; the text painted below starts 14 px under it.
  void layoutChildren() override { spinner_->setGeometry(width() / 2 - 14, height() / 2 - 28, 28, 28); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ui::Theme& theme = ui::Theme::of(this);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(0, height() / 2.0 + 14, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Signing in to your account…"));
  }

 private:
  ui::ProgressIndicator* spinner_;
};

// Reads the published demo feed; its time decides the "newer demo" dot.
QCoro::Task<> fetchDemoFeed() { co_await demo::fetchPublishedDemoTiles(); }
}  // namespace

// The page inside the escape boundary: it lays out through the screen.
class HomeScreen::Page : public ui::View {
 public:
  explicit Page(HomeScreen* home) : View(home), home_(home) {}

 protected:
  void layoutChildren() override { home_->layoutChildren(); }

 private:
  HomeScreen* home_;
};

// One set of factories is shared by all home screens. The app bar and the hosts are read in the
// constructor, so they must be set before a screen is made; the drawer is looked up when it is
// first opened, the search results when a query needs them. Each factory is tested before its
// call, so one left unset drops its feature or gets the plain replacement.
HomeScreenParts& HomeScreen::parts() {
  static HomeScreenParts parts;
  return parts;
}

HomeScreen::HomeScreen(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  page_ = new Page(this);
  page_->setFocusPolicy(Qt::StrongFocus);
  boundary_ = new EscapeBoundary(page_, KeyboardInset::softKeyboard(), this);
  // Keys start inside the escape boundary, so that Esc meets its layers.
  setFocusProxy(page_);
  glass::toastClearance(page_, 0);
  // Loaded before the grid and the boot grid are made, as both take their tile size from it.
  tileExtent_ = storage_io::loadTileExtent();

  TileGrid::Callbacks callbacks;
  callbacks.onTap = [this](const DocPreview& preview) {
    // While tiles are selected, a tap adds or removes a tile instead of opening it.
    if (selecting()) return toggleSelect(preview);
    uncaught::launch(openDoc(preview.summary));
  };
  callbacks.onHeldInPlace = [this](const DocPreview& preview) { toggleSelect(preview); };
  callbacks.onSelectClick = [this](const DocPreview& preview, Qt::KeyboardModifiers modifiers) {
    tile_actions::selectByClick(hooks(), arranged_, preview, modifiers);
  };
  callbacks.onContextMenu = [this](const DocPreview& preview, QWidget* tile) {
    // Without a tile widget, the screen itself serves as the menu's anchor.
    tile_actions::showTileMenu(hooks(), false, tile ? tile : this, preview);
  };
  callbacks.onTapEmpty = [this] {
    if (selecting()) clearSelect();
  };
  // The coroutine takes arranged_ by value, so the indices still match their list if a reload
  // replaces arranged_ while the orders are being written.
  callbacks.onReorder = [this](int from, int to) { uncaught::launch(reorder(arranged_, from, to)); };
  callbacks.onDropOnFolder = [this](int from, int to) {
    uncaught::launch(moveIntoFolder(arranged_, from, to));
  };
  callbacks.onDropTarget = [this](std::optional<QString> id) {
    dropTarget_ = id;
    grid_->setDropTarget(id);
  };
  grid_ = new TileGrid(key_, std::move(callbacks), page_);
  grid_->setTileExtent(tileExtent_);
  // A listener without a look of its own: the pending share link. Share notices show in the pane.
  share_ui::ShareLinkJoiner::FolderPicker pick = [](QWidget* context) {
    return doc_tile::pickFolder(context);
  };
  (new share_ui::ShareLinkJoiner(std::move(pick), page_))->resize(0, 0);
  grid_->hide();
  emptyHint_ = new EmptyTilesHint(
      QStringLiteral("Your space is ready"),
      QStringLiteral("to create your first tile — a note, task list, sketch or flashcard deck."),
      std::nullopt, page_);
  emptyHint_->hide();
  signingIn_ = new SigningIn(page_);
  signingIn_->hide();
  // The bounds leave 0 to 200 skeletons. At 0 the boot grid is still made, but it paints nothing.
  bootSkeletons_ = int(std::min<qint64>(storage_io::loadTileCount(), kMaxBootSkeletons));
  if (bootSkeletons_ < 1) bootSkeletons_ = 0;
  bootGrid_ = new BootGrid(
      bootSkeletons_, [this] { return tileExtent_; },
      [] { return QMarginsF(10, 10, 10, glass::bottomSearchReach() + 10); }, page_);
  // Presses around the floating search row reach no tile.
  fades_ = glass::withEdgeFades(grid_, glass::bottomSearchReach());
  // The search field reads its ink over the backdrop alone: over the bottom fade it would not read.
  fades_.bottom->hide();

  // A factory that is set must return a bar, since the pointer is used at once without a test.
  plainBar_ = parts().appBar ? parts().appBar(*this) : new PlainHomeBar(this, nullptr);
  plainBar_->setParent(page_);
  // appBar_ is the bar on show now, which layoutChildren() places; plainBar_ stays the one to
  // return to when a selection ends.
  appBar_ = plainBar_;

  doc_tile::SearchFieldOptions fieldOptions;
  fieldOptions.autofocus = false;
  fieldOptions.filled = false;
  fieldOptions.backdrop = glass::glassBackdropOf(this);
  searchField_ = doc_tile::searchField(
      searchText_, QStringLiteral("Search tiles…"),
      [this](const QString& text) {
        // Typing opens the search by itself, without openSearch(). Text made of spaces alone trims
        // to an empty query, for which refreshBody() keeps the tiles on show.
        query_ = text.trimmed();
        searchOpen_ = true;
        searchLayer_->setActive(true);
        refreshBody();
      },
      [this] { clearSearch(); }, fieldOptions);
  searchRow_ = doc_tile::bottomSearchRow(
      [this]() -> QWidget* {
        // The row's builder sets create_, which layoutChildren() colours without a test, so it
        // must have run before the first layout.
        create_ = new TileIconButton(icons::add, QStringLiteral("Create"));
        create_->setIconSize(24);
        create_->setMinimumSize(52, 52);
        create_->onPressed = [this] { uncaught::launch(showCreateSheet()); };
        return create_;
      },
      searchField_);
  searchRow_->setParent(page_);
  // Each layer's callback ends the state that switched the layer on. Code that changes such a
  // state must therefore switch the layer too, or Esc would act on something that is no longer
  // there.
  selectionLayer_ = new EscapeLayer(page_, 50, QStringLiteral("tile selection"), [this] { clearSelect(); });
  searchLayer_ = new EscapeLayer(page_, 100, QStringLiteral("search bar"), [this] { closeSearch(); });
  drawerLayer_ = new EscapeLayer(page_, 200, QStringLiteral("menu drawer"), [this] { setDrawerOpen(false); });

  // A newer published demo than the one last seen lights the menu's dot.
  uncaught::launch(fetchDemoFeed());
  if (parts().hosts) hosts_ = parts().hosts(page_, [this] { reload(); });
  if (hosts_) hosts_->hide();
  new NotificationTapConsumer(this);

  reloadTimer_.setCallback([this] {
    QPointer<HomeScreen> self(this);
    // The reload also waits for an idle moment after the delay. The screen may be gone by then,
    // hence the QPointer.
    UiIdle::run([self] {
      if (self) self->reload();
    });
  });
  if (Repo::ready.value()) {
    ui::afterNextFrame(this, [this] { startUp(); });
  } else {
    // The subscription is shared so that its own callback can cancel it after the first notice,
    // and so that the one given to keep() below can cancel it as well.
    auto once = std::make_shared<Subscription>();
    *once = Repo::ready.listen([this, once](bool) {
      once->cancel();
      startUp();
    });
    keep(Subscription([once] { once->cancel(); }));
  }
  keep(Repo::listenNotices(
      {&Repo::notices.account, &Repo::notices.shares, &Repo::notices.contents, &Repo::notices.settings},
      [this] { onRepoChanged(); }));
  keep(ThemeController::notifier().listen([this](AppThemeKey key) { setThemeKey(key); }));
  keep(Repo::driveFull.listen([this](bool) { onDriveFull(); }));
  keep(Repo::organizeOffer.listen([this](int) { onOrganizeOffer(); }));
  // No list has arrived yet, so this first pass shows the boot grid.
  refreshBody();
}

// The search field listens to searchText_, which goes before the children.
HomeScreen::~HomeScreen() { delete searchRow_; }

void HomeScreen::setThemeKey(AppThemeKey key) {
  if (key == key_) return;
  key_ = key;
  grid_->setThemeKey(key);
  searchRow_->restyle();
  // Results made for the old theme are made again.
  delete results_;
  results_ = nullptr;
  shownResultsFor_.clear();
  refreshBody();
}

int HomeScreen::pane() const { return PaneScope::indexOf(this); }

void HomeScreen::startUp() {
  if (started_) return;
  // Set before reload(), which returns at once while started_ is false. It also keeps a second
  // call from loading and resuming again.
  started_ = true;
  reload();
  uncaught::launch(tryResume());
  // The drive may have been reported full before this screen began to listen.
  if (Repo::driveFull.value()) onDriveFull();
}

void HomeScreen::onRepoChanged() { reloadTimer_.start(kRepoDebounceMs); }

void HomeScreen::onDriveFull() {
  if (parts().driveFullNotice) uncaught::launch(parts().driveFullNotice(this));
}

// Offered once per account, and only while the home is the screen in front.
void HomeScreen::onOrganizeOffer() {
  if (!parts().organizeOffer || !Repo::shouldOfferOrganize()) return;
  ui::Route* route = ui::Navigator::routeOf(this);
  if (route && route->navigator() && !route->isCurrent()) return;
  // Marked before the offer is launched, so that another notice arriving while it is open does not
  // bring up a second one.
  Repo::markOrganizeOffered();
  uncaught::launch(parts().organizeOffer(this));
}

// Safe to call at any rate of requests is not the aim here; requests are merged by flags. Behind
// another page a request is remembered in reloadPending_ for routeChanged(), and during a page's
// transition it waits for the end of the animation. A screen without a route or navigator skips
// both tests and loads directly.
void HomeScreen::reload() {
  // Before the repository is ready a load would deliver nothing; the start loads once it is.
  if (!started_) return;
  ui::Route* route = ui::Navigator::routeOf(this);
  if (route && route->navigator() && !route->isCurrent()) {
    reloadPending_ = true;
    return;
  }
  if (route && route->navigator()) {
    if (ui::Route* cover = route->navigator()->covering(*route)) {
      const ui::AnimationStatus status = cover->animation().status();
      // The home can be the current route while the page above it is still sliding away. Loading
      // then would put the work of rebuilding tiles into the animation.
      if (status == ui::AnimationStatus::Forward || status == ui::AnimationStatus::Reverse) {
        // One listener is enough: further requests during the same transition are answered by the
        // reload that it leads to.
        if (reloadWaiting_) return;
        reloadWaiting_ = true;
        auto sub = std::make_shared<Subscription>();
        QPointer<HomeScreen> self(this);
        *sub = cover->animation().listenStatus([self, sub](ui::AnimationStatus s) {
          // A transition that turns round goes from Forward to Reverse without coming to rest, so
          // both are passed over.
          if (s == ui::AnimationStatus::Forward || s == ui::AnimationStatus::Reverse) return;
          // The cancelling is queued because this code runs inside the very subscription that it
          // ends. It is posted to the application object, so it also happens when the screen is
          // gone.
          QMetaObject::invokeMethod(
              qApp, [sub] { sub->cancel(); }, Qt::QueuedConnection);
          if (!self) return;
          // Cleared before the new reload(), which checks the route again from the start and may
          // have to wait once more.
          self->reloadWaiting_ = false;
          ui::afterNextFrame(self.data(), [self] { self->reload(); });
        });
        return;
      }
    }
  }
  loadNow();
}

void HomeScreen::routeChanged() {
  ui::Route* route = ui::Navigator::routeOf(this);
  // Nothing happens unless a reload was held back and the home is in front again. However many
  // requests came in meanwhile, they lead to one reload.
  if (!reloadPending_ || (route && !route->isCurrent())) return;
  reloadPending_ = false;
  ui::afterNextFrame(this, [this] { reload(); });
}

void HomeScreen::loadNow() {
  ++loads_;
  // Each load gets its own number. If load 3 is still running when load 4 starts, generation_ is 4
  // and the result of load 3 is dropped on arrival, so an older list cannot replace a newer one.
  uncaught::launch(load(++generation_));
}

QCoro::Task<> HomeScreen::load(int generation) {
  QPointer<HomeScreen> self(this);
  // Until the home shows tiles, the ones that come first show as soon as
  // their previews are built, the others as placeholders meanwhile.
  Repo::FirstTiles first;
  first.headsBeyond = true;
  // Holds for loads started before any list was shown. Later ones leave the tiles on show until
  // the full list is there.
  if (!lastList_) {
    // The first screenful: its tiles show before the content of any other is read.
    const qsizetype inView = grid_->tilesInView();
    const qsizetype count = inView > 0 ? inView : kFirstTiles;
    // The heads are sorted with the same arrange() that show() uses, so the ids picked are those
    // of the tiles that will stand first. The sort mode is taken when the load starts.
    first.pick = [mode = Repo::sortMode(std::nullopt), count](const QList<DocPreview>& heads) {
      const QList<DocPreview> arranged = arrange(heads, mode);
      QStringList ids;
      for (const DocPreview& head : arranged.first(std::min(arranged.size(), count)))
        ids.push_back(head.summary.id);
      return ids;
    };
    // show() fills lastList_, so an early list is accepted once at most and cannot overwrite a
    // full one.
    first.shown = [self, generation](const QList<DocPreview>& previews, const QStringList& rest) {
      if (self && generation == self->generation_ && !self->lastList_) self->show(previews, rest);
    };
  }
  const QList<DocPreview> list = co_await Repo::loadHomePreviews(first);
  // self must be tested first, since reading generation_ needs a living screen.
  if (!self || generation != generation_) co_return;
  show(list);
}

// `rest` holds the ids whose previews are still being built; it is empty for a full list. The grid
// gets them as pending tiles.
void HomeScreen::show(const QList<DocPreview>& list, const QStringList& rest) {
  lastList_ = list;
  const QString mode = Repo::sortMode(std::nullopt);
  arranged_ = arrange(list, mode);
  if (!warmUpStarted_) {
    // The warm-up is started once per screen, with the first list shown, whether early or full.
    warmUpStarted_ = true;
    QPointer<HomeScreen> self(this);
    scroll_room::warmCacheExtent([self] { return !self.isNull(); },
                                 [self](double extent) {
                                   // The cache extent is left alone during a drag.
                                   if (!self || !self->grid_->grid() || self->grid_->grid()->isDragging())
                                     return;
                                   self->cacheExtent_ = extent;
                                   self->grid_->setCacheExtent(extent + 250);
                                 },
                                 [self] {
                                   if (!self) return false;
                                   ui::Route* route = ui::Navigator::routeOf(self);
                                   return !route || route->isCurrent();
                                 });
  }
  // Just a full list is counted: an early one would store too small a number for the next start's
  // skeletons. An empty list leaves the stored count as it was.
  if (rest.isEmpty() && !list.isEmpty() && list.size() != lastTileCount_) {
    lastTileCount_ = list.size();
    storage_io::saveTileCount(lastTileCount_);
  }
  QStringList pending = rest;
  // Collects the ids shown and those pending already, so that a remote id known to either does not
  // get a second tile.
  QSet<QString> have(rest.cbegin(), rest.cend());
  for (const DocPreview& p : list) have.insert(p.summary.id);
  for (const QString& id : Repo::pendingRemoteIds)
    if (!have.contains(id)) pending.append(id);
  grid_->setTiles(arranged_, pending);
  refreshBody();
  // No tile to paint: what waits for the first tiles need not wait longer.
  if (arranged_.isEmpty() && Repo::ready.value() && Repo::waitingForTiles()) Repo::tilesShown.set(true);
}

// Favourites come first in each mode; the mode orders the tiles within the two groups. With
// "name", a favourite "Zoo" stands before a plain "apple". A mode other than "manual" and "name"
// gives the latest change first. The sort is stable, so tiles that compare equal keep the order of
// the list passed in.
QList<DocPreview> HomeScreen::arrange(const QList<DocPreview>& list, const QString& mode) {
  QList<DocPreview> sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(), [&mode](const DocPreview& a, const DocPreview& b) {
    if (a.favorite != b.favorite) return a.favorite;
    if (mode == u"manual") return a.order < b.order;
    if (mode == u"name") return a.summary.title.toLower() < b.summary.title.toLower();
    return a.updatedMs > b.updatedMs;
  });
  return sorted;
}

void HomeScreen::refreshBody() {
  // An opened search with an empty query still shows the tiles.
  const bool results = searchOpen_ && !query_.isEmpty();
  if (results) {
    // A SearchResultsView is kept and given the new query; another kind of view is deleted and
    // made anew for each changed query. An unchanged query keeps the view that is there.
    if (auto* view = dynamic_cast<SearchResultsView*>(results_); view && shownResultsFor_ != query_) {
      // The results view debounces a changed query itself.
      view->setQuery(query_, std::nullopt);
      shownResultsFor_ = query_;
    } else if (!results_ || shownResultsFor_ != query_) {
      delete results_;
      QPointer<HomeScreen> self(this);
      results_ = parts().searchResults ? parts().searchResults(this, query_, std::nullopt, key_,
                                                               [self] {
                                                                 if (self) self->reload();
                                                               })
                                       : nullptr;
      if (results_) results_->setParent(page_);
      shownResultsFor_ = query_;
    }
  } else if (results_) {
    delete results_;
    results_ = nullptr;
    shownResultsFor_.clear();
  }
  // A loaded but empty list counts as loaded, which is what tells the empty hint from the boot
  // grid.
  const bool loaded = lastList_.has_value();
  // Pending placeholders count as content, so the hint does not flash up while tiles are on their
  // way.
  const bool empty = loaded && grid_->arranged().isEmpty() && grid_->pending().isEmpty();
  if (results_) results_->setVisible(true);
  // The conditions from here to the empty hint exclude one another, so at most one body widget is
  // visible. A new state must keep to that, as they share the same rectangle.
  grid_->setVisible(!results && loaded && !empty);
  bootGrid_->setVisible(!results && !loaded);
  signingIn_->setVisible(!results && empty && Repo::accountSwitching());
  emptyHint_->setVisible(!results && empty && !Repo::accountSwitching());
  searchRow_->setVisible(!selecting());
  fades_.blocker->setVisible(!selecting());
  refreshBar();
  requestLayout();
  page_->requestLayout();
}

void HomeScreen::refreshBar() {
  if (selecting()) {
    // The bar takes its actions and count when it is made, so each refresh makes a new one. The
    // old one goes through deleteLater() because its own close button can lead here through
    // clearSelect().
    if (selectionBar_) selectionBar_->hide(), selectionBar_->deleteLater();
    selectionBar_ = doc_tile::tileActionBar(tile_actions::barActions(hooks(), false), int(selection_.size()),
                                            [this] { clearSelect(); });
    selectionBar_->setParent(page_);
    selectionBar_->show();
    plainBar_->hide();
    appBar_ = selectionBar_;
  } else {
    if (selectionBar_) selectionBar_->hide(), selectionBar_->deleteLater();
    selectionBar_ = nullptr;
    plainBar_->show();
    appBar_ = plainBar_;
  }
}

TileScreenHooks HomeScreen::hooks() {
  TileScreenHooks h;
  h.screen = this;
  // A plain pointer into this screen, valid as long as the screen lives; the two callbacks test a
  // QPointer instead.
  h.selection = &selection_;
  QPointer<HomeScreen> self(this);
  h.reload = [self] {
    if (self) self->reload();
  };
  h.selectionChanged = [self] {
    if (self) self->selectionChanged();
  };
  return h;
}

void HomeScreen::toggleSelect(const DocPreview& preview) {
  selection_.toggle(preview);
  selectionChanged();
}

void HomeScreen::clearSelect() {
  selection_.clear();
  selectionChanged();
}

// To be called after each change of selection_: it brings the grid's marks, the Esc layer and,
// through refreshBody(), the bars in line with it.
void HomeScreen::selectionChanged() {
  const QStringList& ids = selection_.ids();
  grid_->setSelection(QSet<QString>(ids.begin(), ids.end()));
  selectionLayer_->setActive(selecting());
  refreshBody();
}

void HomeScreen::setDrawerOpen(bool open) {
  if (drawerOpen_ == open) return;
  drawerOpen_ = open;
  // The drawer is made at its first opening and kept afterwards.
  if (open && !drawer_ && parts().drawer) {
    drawer_ = parts().drawer(*this);
    if (drawer_) drawer_->setParent(page_);
  }
  // The chrome's drawer slides and holds its own escape layer.
  if (auto* chrome = dynamic_cast<HomeDrawer*>(drawer_)) {
    drawerLayer_->setActive(false);
    open ? chrome->open() : chrome->close();
  } else {
    // A drawer of another type is merely shown or hidden, so the screen's own layer has to handle
    // Esc for it.
    drawerLayer_->setActive(open);
    if (drawer_) drawer_->setVisible(open);
  }
  requestLayout();
}

void HomeScreen::openSearch() {
  if (!searchOpen_) {
    searchOpen_ = true;
    searchLayer_->setActive(true);
    refreshBody();
  }
  // Runs for an open search too, so asking for it again brings the focus back to the field.
  focusSearchSoon();
}

void HomeScreen::closeSearch() {
  searchOpen_ = false;
  query_.clear();
  searchLayer_->setActive(false);
  searchText_.setText(QString());
  searchField_->editor()->clearFocus();
  refreshBody();
}

// Empties the field but leaves the search open with its Esc layer active, and returns the focus to
// it. closeSearch() ends the search and gives the focus up.
void HomeScreen::clearSearch() {
  query_.clear();
  searchText_.setText(QString());
  refreshBody();
  focusSearchSoon();
}

void HomeScreen::focusSearchSoon() {
  QPointer<HomeScreen> self(this);
  // Focus is asked for twice, after the next frame and again after 120 ms, so a focus change in
  // between does not leave the field without it.
  ui::afterNextFrame(this, [self] { doc_tile::focusSearchField(self->searchField_->editor()); });
  focusTimer_.setCallback([self] {
    if (self) doc_tile::focusSearchField(self->searchField_->editor());
  });
  focusTimer_.start(120);
}

void HomeScreen::setTileExtent(double extent) {
  // The clamped value is the one saved: a request for 400 stores and shows 380.
  tileExtent_ = std::clamp(extent, 180.0, 380.0);
  storage_io::saveTileExtent(tileExtent_);
  grid_->setTileExtent(tileExtent_);
  bootGrid_->update();
}

QCoro::Task<> HomeScreen::openDoc(DocSummary doc, bool justCreated) {
  QPointer<HomeScreen> self(this);
  // The edit counter is compared once the opening task ends. If it was 7 before and is 7 still,
  // nothing was changed here and the tiles stay as they are; a document just created reloads in
  // either case.
  const int edits = Repo::localEdits.value();
  OpenDocOptions options;
  options.justCreated = justCreated;
  QCoro::Task<> opening = open_doc::openDoc(this, doc, key_, options);
  co_await std::move(opening);
  if (!self) co_return;
  if (!justCreated && Repo::localEdits.value() == edits) co_return;
  self->reload();
}

QCoro::Task<> HomeScreen::create(QString kind) {
  QPointer<HomeScreen> self(this);
  const QString id = repo::newId();
  co_await Repo::createDoc(id, kind);
  const AppThemeKey key = key_;
  std::function<QCoro::Task<>()> seed = [id, kind, key] {
    return open_doc::seedNewDocDefaults(id, kind, key);
  };
  co_await Repo::housekeeping(seed);
  if (!self) co_return;
  QCoro::Task<> opening = self->openDoc(DocSummary{id, kind, QString()}, true);
  co_await std::move(opening);
}

QCoro::Task<> HomeScreen::showCreateSheet() {
  // Further presses are ignored while the menu is open. The flag is cleared as soon as the menu
  // has its answer, before anything is created.
  if (creating_) co_return;
  creating_ = true;
  QPointer<HomeScreen> self(this);
  QCoro::Task<std::optional<QString>> asking = create_sheet::showCreateTileMenu(this, create_);
  const std::optional<QString> kind = co_await std::move(asking);
  if (!self) co_return;
  creating_ = false;
  if (!kind) co_return;
  // This choice stands for an import, not for a document kind. The import makes the document
  // itself, so create() is passed by and the home reloads before opening it.
  if (*kind == u"sketchpad-pdf") {
    QCoro::Task<std::optional<QString>> importing = create_sheet::createSketchpadFromPickedPdf(this);
    const std::optional<QString> id = co_await std::move(importing);
    if (!id || !self) co_return;
    self->reload();
    QCoro::Task<> opening = self->openDoc(DocSummary{*id, doc_kinds::kSketchpad, Repo::docTitleOf(*id)});
    co_await std::move(opening);
    co_return;
  }
  QCoro::Task<> making = create(*kind);
  co_await std::move(making);
}

// Rewrites the order of the whole list. Moving index 0 to 2 in A, B, C, D gives B, C, A, D with
// the orders 1, 2, 3, 4. The loop does not touch the screen, so the writing goes on even if the
// screen closes. arrange() still puts favourites first, whatever their order.
QCoro::Task<> HomeScreen::reorder(QList<DocPreview> arranged, int from, int to) {
  if (from == to) co_return;
  QPointer<HomeScreen> self(this);
  QStringList ids;
  for (const DocPreview& p : arranged) ids.append(p.summary.id);
  ids.move(from, to);
  for (int i = 0; i < ids.size(); ++i) co_await Repo::setDocOrder(ids[i], double(i + 1));
  // Set after the orders are written; until then a reload sorts by the previous mode.
  Repo::setSortMode(std::nullopt, QStringLiteral("manual"));
  if (self) self->reload();
}

QCoro::Task<> HomeScreen::moveIntoFolder(QList<DocPreview> arranged, int from, int to) {
  QPointer<HomeScreen> self(this);
  // Both previews are copied out before the first suspension. For an index outside the list,
  // value() gives a default-made preview.
  const DocPreview doc = arranged.value(from);
  const DocPreview folder = arranged.value(to);
  dropTarget_.reset();
  grid_->setDropTarget(std::nullopt);
  co_await Repo::folderAddChild(folder.summary.id, doc.summary.id);
  if (!self) co_return;
  self->reload();
  doc_header::DocToastOptions options;
  options.aboveBar = false;
  options.durationMs = 4000;
  doc_header::showDocToast(self, doc_tile::movedIntoText(doc.summary.title, folder.summary.title), options);
}

QCoro::Task<> HomeScreen::tryResume() {
  const int pane = this->pane();
  const std::optional<QList<ResumeEntry>> chain = ResumeState::takeRestoreChain(pane);
  if (!chain || chain->isEmpty()) co_return;
  // A waiting share link or quick launch goes first: in that case no entry of the chain is opened.
  if (ShareLinks::pending().value() || !QuickLaunch::pending.value().isEmpty()) co_return;
  QCoro::Task<> restoring = restoreChain(*chain, pane);
  co_await std::move(restoring);
}

// Opens the entries one on top of another without waiting for any to close. For folder A, folder B
// and note N, N gets the trail A, B, and closing A is what reloads the home.
QCoro::Task<> HomeScreen::restoreChain(QList<ResumeEntry> entries, int pane) {
  Q_UNUSED(pane);
  QPointer<HomeScreen> self(this);
  QList<TrailFolder> trail;
  bool first = true;
  for (const ResumeEntry& entry : entries) {
    const std::optional<QString> kind = co_await Repo::docKind(entry.id);
    // An entry that no longer exists or lies in the trash is skipped, and the ones after it are
    // still opened.
    if (!kind) continue;
    const bool trashed = co_await Repo::isTrashed(entry.id);
    if (trashed) continue;
    if (!self) co_return;
    const QString title = Repo::docTitleOf(entry.id);
    OpenDocOptions options;
    options.instant = true;
    options.folderTrail = trail;
    if (entry.page) {
      RevealTarget reveal;
      reveal.sketchPage = int(*entry.page);
      options.reveal = reveal;
    }
    // Taken after the checks above, so a skipped entry does not use up the role of the first one
    // opened.
    const bool reloadAfter = first;
    first = false;
    // The lambda captures nothing and gets its values as parameters, which a coroutine copies into
    // its frame. Captures would live in the lambda object, which is gone at the end of this pass
    // of the loop while the coroutine still runs.
    auto opened = [](QPointer<HomeScreen> home, DocSummary doc, AppThemeKey key, OpenDocOptions o,
                     bool reloadWhenClosed) -> QCoro::Task<> {
      QCoro::Task<> opening = open_doc::openDoc(home, doc, key, o);
      co_await std::move(opening);
      if (reloadWhenClosed && home) home->reload();
    };
    uncaught::launch(opened(self, DocSummary{entry.id, *kind, title}, key_, options, reloadAfter));
    // Added after the folder's own opening, so a folder is in the trail of the entries after it
    // but not in its own.
    if (*kind == doc_kinds::kFolder) trail.append(TrailFolder{entry.id, title});
  }
}

bool HomeScreen::event(QEvent* event) {
  if (event->type() == QEvent::Show) {
    routeChanged();
    QPointer<HomeScreen> self(this);
    // Queued so that the focus is set after the show event has been handled. A search field that
    // has the focus by then keeps it.
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self && !self->searchField_->editor()->hasFocus()) self->setFocus();
        },
        Qt::QueuedConnection);
  }
  return View::event(event);
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && selecting() && event->modifiers() == Qt::NoModifier) {
    uncaught::launch(tile_actions::selDelete(hooks()));
    return;
  }
  // On macOS Qt reports Command as the Control modifier and the Control key as Meta, so either one
  // opens the search there. Other modifiers held as well make no difference.
  if (event->key() == Qt::Key_F && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    openSearch();
    return;
  }
  View::keyPressEvent(event);
}

// Runs for the layout of the screen and for that of page_, which forwards here. The children are
// placed in the page's size, not the screen's.
void HomeScreen::layoutChildren() {
  if (boundary_->geometry() != rect()) boundary_->setGeometry(rect());
  // The create button in the floating-button colours of the theme the screen lies in, known once it is
  // placed.
  const auto& colors = ui::Theme::of(this).colors;
  create_->setFilled(colors.primaryContainer);
  create_->setIconColor(colors.onPrimaryContainer);
  const int w = page_->width();
  const int h = page_->height();
  // The selection bar floats inside the space of the plain bar: 6 px above, 44 px of bar and 6 px
  // below make the same 56.
  if (appBar_) appBar_->setGeometry(selecting() ? QRect(8, 6, w - 16, 44) : QRect(0, 0, w, kBarHeight));
  const QRect body(0, kBarHeight, w, std::max(0, h - kBarHeight));
  grid_->setGeometry(body);
  // The extra room at the bottom lets the last tiles scroll clear of the search row. The boot grid
  // uses the same margins, so the two must change together or the tiles would jump when they
  // replace the skeletons.
  grid_->setPadding(QMarginsF(10, 10, 10, glass::bottomSearchReach() + 10));
  bootGrid_->setGeometry(body);
  emptyHint_->setGeometry(body);
  signingIn_->setGeometry(body);
  if (results_) results_->setGeometry(body);
  // The order of the raise() calls is the stacking order: fades, search row, app bar and, above
  // them, the drawer.
  fades_.bottom->raise();
  fades_.blocker->raise();
  if (dynamic_cast<HomeDrawer*>(drawer_))
    drawer_->setGeometry(0, 0, w, h);
  else if (drawer_)
    drawer_->setGeometry(0, 0, std::min(w, 320), h);
  // The row's 56 px sit 8 px above the bottom of the reach kept for it.
  const int reach = int(glass::bottomSearchReach());
  searchRow_->setGeometry(0, h - reach + 8, std::max(0, w - 16), doc_tile::BottomSearchRow::kHeight);
  searchRow_->raise();
  if (appBar_) appBar_->raise();
  if (drawer_) drawer_->raise();
}
