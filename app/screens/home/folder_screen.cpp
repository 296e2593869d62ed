/*
 * Shows the contents of one folder as a grid of tiles under a header with a breadcrumb, and lets
 * the user open, sort, select, move, search and create tiles. Data enters through load(), which
 * awaits the repository and hands the list to show(); refresh() then derives from the loaded list,
 * the query and the selection which views are visible. Most actions that change the folder are
 * coroutines that write to the repository and end in reload(), so the grid is refilled from stored
 * data. Since the screen can be closed while one of them waits, they hold a QPointer to it and
 * test that before going on. Placement happens in layoutChildren(), which also builds the search
 * row on its first run and brings the header's colours up to date.
 */
#include "screens/home/folder_screen.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLineEdit>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "kit/page_header_bar.h"
#include "kit/tile_buttons.h"
#include "kit/tile_window.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/home/create_sheet.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_screen.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/scroll_away.h"
#include "theme/slide_over_route.h"
#include "ui/controls.h"
#include "ui/frame_scheduler.h"
#include "ui/glass_pane.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"

namespace {

constexpr int kFolderHeaderHeight = 56;
const QColor kOfflineRed(0xFFB3261E);

void moveToast(QWidget* context, const QString& text) {
  doc_header::DocToastOptions options;
  options.aboveBar = false;
  options.durationMs = 4000;
  doc_header::showDocToast(context, text, options);
}

}  // namespace

namespace folder_bar {

// Darkens each channel to 65 % and makes the result half transparent. Over a white page the tint
// is about 166 per channel, and blended with the page it shows as about 210.
QColor tintOver(const QColor& color) {
  QColor c =
      QColor::fromRgbF(float(color.redF() * 0.65), float(color.greenF() * 0.65), float(color.blueF() * 0.65));
  c.setAlphaF(0.5);
  return c;
}

// Contrast is judged against the tint as blended over the page, because the tint alone is half
// transparent and is not the colour that is seen.
QColor inkOnDarkGlass(const QColor& onSurface, const QColor& page) {
  return AppTheme::readableOn(onSurface, ui::alphaBlend(tintOver(page), page));
}

}  // namespace folder_bar

FolderBreadcrumb::FolderBreadcrumb(QList<TrailFolder> trail, QString title, bool viewOnly, QWidget* parent)
    : View(parent), trail_(std::move(trail)), title_(std::move(title)), viewOnly_(viewOnly) {
  measure();
}

void FolderBreadcrumb::setTitle(QString title) {
  title_ = std::move(title);
  measure();
  update();
}

// Recomputes all crumb rectangles from scratch, so it has to run after a change of title, width or
// scroll offset. The font must be the one paintEvent() draws with, or the labels would not fit
// their rectangles. An empty or blank title is shown as "Folder".
void FolderBreadcrumb::measure() {
  const ui::Theme& theme = ui::Theme::of(this);
  const QFont font = page_header::titleStyle(theme).font();
  const QFontMetricsF m(font);
  crumbs_.clear();
  QStringList labels{QStringLiteral("Home")};
  for (const TrailFolder& f : trail_) labels.append(doc_kinds::shownTitle(f.title));
  labels.append(title_.trimmed().isEmpty() ? QStringLiteral("Folder") : title_);
  double x = 4;
  for (qsizetype i = 0; i < labels.size(); ++i) {
    // Leaves room for the separator, a 19 px arrow with a 2 px gap, which paintEvent() draws 21 px
    // left of the crumb.
    if (i > 0) x += 19 + 2;
    const double w = m.horizontalAdvance(labels[i]) + 8;
    crumbs_.append({labels[i], QRectF(x, 0, w, height())});
    x += w;
  }
  // The strip shows its end: crumbs that do not fit leave at the start.
  const double room = width() - (viewOnly_ ? 84 : 0);
  maxScroll_ = std::max(0.0, x - room);
  offset_ = std::clamp(offset_, 0.0, maxScroll_);
  // Offset 0 means scrolled to the end. With crumbs reaching x = 131 in a strip 100 wide,
  // maxScroll_ is 31: offset 0 moves everything 31 px left, so the current folder is visible, and
  // offset 31 moves nothing, so "Home" is.
  const double shift = maxScroll_ - offset_;
  if (shift > 0)
    for (Crumb& c : crumbs_) c.rect.translate(-shift, 0);
  setToolTip(viewOnly_ ? QStringLiteral("Shared folder (view only)") : QStringLiteral("Rename folder"));
}

void FolderBreadcrumb::layoutChildren() { measure(); }

void FolderBreadcrumb::setInk(std::optional<QColor> ink, std::optional<QColor> under) {
  // syncBar() calls this on every layout, so unchanged colours must not cause a repaint.
  if (ink_ == ink && under_ == under) return;
  ink_ = ink;
  under_ = under;
  update();
}

void FolderBreadcrumb::scrollTo(double offset) {
  // Clamped with the extent of the last measure(), which then clamps once more against the fresh
  // one.
  offset_ = std::clamp(offset, 0.0, maxScroll_);
  measure();
  update();
}

// Tells whether crumbs are hidden on either side, which the screen passes to the scroll-away
// actions. Differences up to 1.5 px count as rounding. Without a pill, another 4 px at the end are
// tolerated, since a crumb's rectangle is 8 px wider than its text and losing that much cuts no
// letter.
bool FolderBreadcrumb::cut() const {
  if (width() <= 0) return false;
  const double allowance = viewOnly_ ? 0 : 4;
  // Offset 0 shows the end; the crumbs hidden at the start are what is left of the extent.
  const double hiddenAtStart = maxScroll_ - offset_;
  return hiddenAtStart > 1.5 || offset_ - allowance > 1.5;
}

void FolderBreadcrumb::wheelEvent(QWheelEvent* event) {
  // Scroll notices stay in the strip.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
  // The larger axis wins, so a plain vertical wheel also moves this horizontal strip. A usual
  // notch of 120 angle units becomes 30 px; touchpads that report pixels are followed exactly.
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  if (maxScroll_ > 0) scrollTo(offset_ + step);
  // Accepted even when there is nothing to scroll, so that the event does not travel on to a
  // parent.
  event->accept();
}

void FolderBreadcrumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  const ui::Theme& theme = ui::Theme::of(this);
  const QFont font = page_header::titleStyle(theme).font();
  p.setFont(font);
  const QColor ink = ink_.value_or(theme.colors.onSurface);
  QColor faint = ink;
  faint.setAlphaF(0.6);
  // Ancestors and arrows are drawn at 60 % ink, which may be too weak on the tinted glass, so it
  // is adjusted against the colour beneath. Without such a colour, as on the offline bar, the
  // plain 60 % stays.
  if (under_) faint = AppTheme::readableInk(faint, *under_);
  for (qsizetype i = 0; i < crumbs_.size(); ++i) {
    const Crumb& c = crumbs_[i];
    const bool current = i == crumbs_.size() - 1;
    if (i > 0)
      icons::paint(p, icons::forward, QRectF(c.rect.left() - 21, height() / 2.0 - 9.5, 19, 19), faint);
    p.setPen(current ? ink : faint);
    p.drawText(c.rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, c.label);
  }
  if (viewOnly_ && !crumbs_.isEmpty()) {
    // The pill follows the last crumb and moves with it when the strip scrolls. Its 6 + 78 px are
    // the 84 reserved in measure().
    const QRectF pill(crumbs_.last().rect.right() + 6, height() / 2.0 - 11, 78, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceContainer);
    p.drawRoundedRect(pill, 11, 11);
    icons::paint(p, icons::visible, QRectF(pill.left() + 8, pill.center().y() - 6, 12, 12),
                 theme.colors.onSurfaceVariant);
    QFont small = ui::fontOf(this, 11, QFont::Bold);
    p.setFont(small);
    p.setPen(theme.colors.onSurfaceVariant);
    p.drawText(pill.adjusted(24, 0, -6, 0), Qt::AlignVCenter, QStringLiteral("View only"));
  }
}

// Reports the index of the crumb under the pointer: 0 is "Home", then come the trail folders, and
// the last is this folder. A release on an arrow or on the pill reports nothing.
void FolderBreadcrumb::mouseReleaseEvent(QMouseEvent* event) {
  for (qsizetype i = 0; i < crumbs_.size(); ++i)
    if (crumbs_[i].rect.contains(event->position())) {
      if (onCrumb) onCrumb(int(i));
      return;
    }
}

FolderScreen::FolderScreen(QString folderId, QString title, AppThemeKey key, QList<TrailFolder> trail,
                           QWidget* parent)
    : View(parent),
      folderId_(std::move(folderId)),
      title_(std::move(title)),
      key_(key),
      trail_(std::move(trail)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The screen itself must be able to take focus, or keyPressEvent() would not receive Delete and
  // the search shortcut.
  setFocusPolicy(Qt::StrongFocus);
  glass::toastClearance(this, 0);
  header_ = new ui::View(this);
  darkGlass_ = new ui::GlassPane(header_);
  back_ = new DocBackButton(std::nullopt, header_);
  crumbs_ = new FolderBreadcrumb(trail_, title_, viewOnly());
  crumbs_->onCrumb = [this](int index) { crumbTapped(index); };
  crumbAnchor_ = new FolderTabAnchor(&tabLink_, crumbs_, header_);
  sortButton_ = new TileIconButton(icons::sort, QStringLiteral("Tile order"));
  sortButton_->onPressed = [this] { uncaught::launch(chooseSort()); };
  split_ = new DocSplitButton;
  island_ = new TopBarIsland;
  island_->setGlass(false);
  island_->setChildren({sortButton_, split_});
  actions_ = new ScrollAwayActions([this] { return crumbs_ && crumbs_->cut(); }, island_, header_);
  // When the actions appear or go away their width changes, and the breadcrumb takes up whatever
  // they leave.
  keep(actions_->state()->shown().listen([this] { layoutHeader(); }));

  TileGrid::Callbacks callbacks;
  // While a selection exists, a tap adds or removes the tile instead of opening it.
  callbacks.onTap = [this](const DocPreview& preview) {
    if (selecting()) return toggleSelect(preview);
    uncaught::launch(openTile(preview.summary));
  };
  callbacks.onHeldInPlace = [this](const DocPreview& preview) { toggleSelect(preview); };
  // Works on arranged_, the order on screen, as a selection made with modifier keys depends on the
  // visible sequence.
  callbacks.onSelectClick = [this](const DocPreview& preview, Qt::KeyboardModifiers modifiers) {
    tile_actions::selectByClick(hooks(), arranged_, preview, modifiers);
  };
  callbacks.onContextMenu = [this](const DocPreview& preview, QWidget* tile) {
    tile_actions::showTileMenu(hooks(), viewOnly(), tile ? tile : this, preview);
  };
  callbacks.onTapEmpty = [this] {
    if (selecting()) clearSelect();
  };
  callbacks.onReorder = [this](int from, int to) { uncaught::launch(reorder(arranged_, from, to)); };
  callbacks.onDropOnFolder = [this](int from, int to) {
    uncaught::launch(moveIntoFolder(arranged_, from, to));
  };
  callbacks.onDropTarget = [this](std::optional<QString> id) {
    dropTarget_ = id;
    grid_->setDropTarget(id);
  };
  // Asked through a callback instead of being stored, so the answer follows the folder's current
  // access.
  callbacks.dragAllowed = [this] { return !viewOnly(); };
  grid_ = new TileGrid(key_, std::move(callbacks), this);
  grid_->setTileExtent(storage_io::loadTileExtent());
  grid_->hide();
  emptyHint_ = new EmptyTilesHint(
      QStringLiteral("This folder is empty"),
      QStringLiteral("to create a tile here, or move existing tiles in from their toolbar."), std::nullopt,
      this);
  emptyHint_->hide();
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  // The body fades at its top, lies under the bar's shadow, and keeps presses around the floating search row
  // off the tiles.
  fades_ = glass::withEdgeFades(grid_, glass::bottomSearchReach(0, !viewOnly()), true);
  // The search field reads its ink over the backdrop alone: over the bottom fade it would not read.
  fades_.bottom->hide();
  barShadow_ = TileWindowBarShadow::under(grid_, 0);

  doc_tile::SearchFieldOptions fieldOptions;
  fieldOptions.autofocus = false;
  fieldOptions.filled = false;
  searchField_ = doc_tile::searchField(
      searchText_, QStringLiteral("Search this folder…"),
      [this](const QString& text) {
        // The query is trimmed, so typing spaces opens the search but leaves the tiles in view;
        // results need a query that is not empty.
        query_ = text.trimmed();
        searchOpen_ = true;
        searchLayer_->setActive(true);
        refresh();
      },
      [this] { clearSearch(); }, fieldOptions);
  // In a view-only folder create_ stays null, and the code that uses it later has to allow for
  // that.
  if (!viewOnly()) {
    create_ = new TileIconButton(icons::add, QStringLiteral("Create"));
    create_->setIconSize(24);
    create_->setMinimumSize(52, 52);
    create_->onPressed = [this] { uncaught::launch(showCreateSheet()); };
  }
  // The two layers let Escape end the selection or close the search. Each must be switched on and
  // off together with its state, or Escape would be taken with nothing to end.
  selectionLayer_ = new EscapeLayer(this, 50, QStringLiteral("tile selection"), [this] { clearSelect(); });
  searchLayer_ = new EscapeLayer(this, 100, QStringLiteral("search bar"), [this] { closeSearch(); });
  keep(Subscription([] {}));
  QPointer<FolderScreen> self(this);
  keep(Repo::offlineListenable().listen([self] {
    // Both calls are needed: syncBar() changes the colours of the header's children, while the red
    // strip is painted by the screen itself and needs update().
    if (self) self->syncBar(), self->update();
  }));
  // The first load waits until a frame has passed. It takes a new generation like reload() does,
  // so a reload started meanwhile is told apart from it.
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self) uncaught::launch(self->load(++self->generation_));
  });
  ui::FrameScheduler::scheduleFrame();
  // Sets the first state, with the spinner visible because children_ has no value yet. It touches
  // nearly all the widgets created above and so has to come last.
  refresh();
}

FolderScreen::~FolderScreen() {
  // The anchor lets go of the link, a member, before the children go.
  delete crumbAnchor_;
  crumbAnchor_ = nullptr;
  // The closure given to the scroll-away actions tests this pointer, so it must not be left
  // pointing at a deleted breadcrumb.
  crumbs_ = nullptr;
  // The search field listens to searchText_, which goes before the children.
  if (searchRow_) {
    delete searchRow_;
  } else {
    // Until the first layout has built the row, the field and the create button belong to no
    // parent and must be deleted here. The button may be null, which delete accepts.
    delete searchField_;
    delete create_;
  }
}

// Built once, from layoutChildren(), because the window's tint and the backdrop are looked up
// through the widget's ancestors, which are not known in the constructor. Later calls return at
// once.
void FolderScreen::ensureSearchRow() {
  if (searchRow_) return;
  const std::optional<TileWindowScope> window = TileWindowScope::maybeOf(this);
  const std::optional<QColor> tint = window ? window->tileColor : std::nullopt;
  searchField_->setBackdrop(glass::glassBackdropOf(this, tint));
  TileIconButton* action = create_;
  // An empty function stands for a row without a create button, as in view-only folders.
  searchRow_ = doc_tile::bottomSearchRow(
      action ? std::function<QWidget*()>([action] { return action; }) : std::function<QWidget*()>(),
      searchField_, tint);
  searchRow_->setParent(this);
  searchRow_->setVisible(!selecting());
}

bool FolderScreen::viewOnly() const { return Repo::isViewOnly(folderId_); }

QString FolderScreen::sortMode() const { return Repo::sortMode(folderId_); }

void FolderScreen::reload() { uncaught::launch(load(++generation_)); }

// The route slides in once the first tiles are shown.
void FolderScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  entrance_.didChangeDependencies(this);
}

QCoro::Task<> FolderScreen::load(int generation) {
  QPointer<FolderScreen> self(this);
  const QList<DocPreview> list = co_await Repo::folderPreviews(folderId_);
  // If two reloads overlap, say generations 3 and 4, the answer to 3 is dropped whichever arrives
  // first, so an older list cannot replace a newer one.
  if (!self || generation != generation_) co_return;
  show(list);
  entrance_.entranceReady();
}

QList<DocPreview> FolderScreen::arrange(const QList<DocPreview>& list, const QString& mode) {
  return HomeScreen::arrange(list, mode);
}

void FolderScreen::show(const QList<DocPreview>& list) {
  // From here on children_ has a value, even for an empty list. That is how refresh() tells an
  // empty folder from one still loading.
  children_ = list;
  arranged_ = arrange(list, sortMode());
  grid_->setTiles(arranged_);
  refresh();
}

QString FolderScreen::emptyText() const {
  return viewOnly() ? QStringLiteral("This folder is empty.") : QString();
}

// The one place that turns state into visible views; code that changes the query, selection or
// list calls it afterwards. It may be called repeatedly, as it creates or removes the results view
// just when the need for it changes.
void FolderScreen::refresh() {
  const bool results = searchOpen_ && !query_.isEmpty();
  if (results && !results_ && HomeScreen::parts().searchResults) {
    QPointer<FolderScreen> self(this);
    // The results view is given a callback that reloads this screen, guarded because the screen
    // may be gone when it is called.
    results_ = HomeScreen::parts().searchResults(this, query_, folderId_, key_, [self] {
      if (self) self->reload();
    });
    if (results_) results_->setParent(this), results_->show();
  } else if (!results && results_) {
    delete results_;
    results_ = nullptr;
  } else if (auto* view = dynamic_cast<SearchResultsView*>(results_)) {
    // An existing results view gets the new query instead of being rebuilt, so it survives each
    // keystroke.
    view->setQuery(query_, folderId_);
  }
  const bool loaded = children_.has_value();
  const bool empty = loaded && arranged_.isEmpty();
  spinner_->setVisible(!results && !loaded);
  grid_->setVisible(!results && loaded && !empty);
  // The hint speaks of creating and moving tiles, which a view-only folder does not allow; there
  // paintEvent() writes a plain line instead.
  emptyHint_->setVisible(!results && empty && !viewOnly());
  if (searchRow_) searchRow_->setVisible(!selecting());
  fades_.top->setVisible(!results);
  fades_.blocker->setVisible(!selecting());
  barShadow_->setStrength(results && !selecting() ? 1 : 0);
  // The bar is rebuilt on every refresh, since its actions and count depend on the selection. The
  // old one is hidden at once but deleted later, because this call may come from one of its own
  // buttons.
  if (selectionBar_) selectionBar_->hide(), selectionBar_->deleteLater();
  selectionBar_ = nullptr;
  if (selecting()) {
    selectionBar_ = doc_tile::tileActionBar(tile_actions::barActions(hooks(), viewOnly()),
                                            int(selection_.size()), [this] { clearSelect(); });
    selectionBar_->setParent(this);
    selectionBar_->show();
  }
  // Must come before the layout request: layoutHeader() and paintEvent() test isVisible(), which
  // is false for children of a hidden header.
  header_->setVisible(!selecting());
  requestLayout();
  update();
}

// Bundles what the shared tile actions need from this screen. The selection is lent by pointer and
// stays a member here, so the actions change it in place and then report through selectionChanged.
TileScreenHooks FolderScreen::hooks() {
  TileScreenHooks h;
  h.screen = this;
  h.folderId = folderId_;
  h.selection = &selection_;
  QPointer<FolderScreen> self(this);
  h.reload = [self] {
    if (self) self->reload();
  };
  h.selectionChanged = [self] {
    if (self) self->selectionChanged();
  };
  return h;
}

void FolderScreen::toggleSelect(const DocPreview& preview) {
  selection_.toggle(preview);
  selectionChanged();
}

void FolderScreen::clearSelect() {
  selection_.clear();
  selectionChanged();
}

// Brings the grid's marks, the Escape layer and the action bar in line with selection_. It has to
// follow every change to the selection, as none of the three watches it.
void FolderScreen::selectionChanged() {
  const QStringList& ids = selection_.ids();
  grid_->setSelection(QSet<QString>(ids.begin(), ids.end()));
  selectionLayer_->setActive(selecting());
  refresh();
}

void FolderScreen::openSearch() {
  if (!searchOpen_) {
    searchOpen_ = true;
    searchLayer_->setActive(true);
    refresh();
  }
  focusSearchSoon();
}

// Asks for focus after the next frame and again 120 ms later, so that a focus change in between
// does not leave the field without it. The explicit frame request makes the first callback run
// even when nothing else needs painting.
void FolderScreen::focusSearchSoon() {
  QPointer<FolderScreen> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self) doc_tile::focusSearchField(self->searchField_->editor());
  });
  ui::FrameScheduler::scheduleFrame();
  focusTimer_.setCallback([self] {
    if (self) doc_tile::focusSearchField(self->searchField_->editor());
  });
  focusTimer_.start(120);
}

// Empties the field but keeps the search open and focused, ready for another query; closeSearch()
// ends it and gives up the focus.
void FolderScreen::clearSearch() {
  query_.clear();
  searchText_.setText(QString());
  refresh();
  focusSearchSoon();
}

void FolderScreen::closeSearch() {
  searchOpen_ = false;
  query_.clear();
  searchLayer_->setActive(false);
  searchText_.setText(QString());
  searchField_->editor()->clearFocus();
  refresh();
}

// The last crumb is this folder, and tapping it renames instead of navigating. That case comes
// before the navigator test, so renaming works without a navigator.
void FolderScreen::crumbTapped(int index) {
  ui::Navigator* nav = ui::Navigator::maybeOf(this);
  const int last = int(trail_.size()) + 1;
  if (index == last) {
    uncaught::launch(renameFolder());
    return;
  }
  if (!nav) return;
  if (index == 0) {
    while (nav->canPop()) nav->pop();
    return;
  }
  // Each trail folder counts as one route below this one. With two trail folders, crumb 1 needs 2
  // pops and crumb 2 needs 1; canPop() ends the loop early if the stack is shorter.
  const int pops = int(trail_.size()) - (index - 1);
  for (int i = 0; i < pops && nav->canPop(); ++i) nav->pop();
}

QCoro::Task<> FolderScreen::renameFolder() {
  if (viewOnly()) co_return;
  QPointer<FolderScreen> self(this);
  QCoro::Task<std::optional<QString>> asking =
      doc_tile::promptText(this, title_, QStringLiteral("Folder name"), QStringLiteral("Rename folder"));
  const std::optional<QString> name = co_await std::move(asking);
  // A cancelled prompt gives no value, and an empty name is treated the same way, so the old title
  // stays.
  if (!name || name->isEmpty() || !self) co_return;
  co_await Repo::setDocTitle(folderId_, *name);
  // Tested again, because the screen may have closed during the write. The new title is shown
  // after the write has finished, so a failed write leaves the old one in place.
  if (!self) co_return;
  self->title_ = *name;
  self->crumbs_->setTitle(*name);
}

QCoro::Task<> FolderScreen::chooseSort() {
  QPointer<FolderScreen> self(this);
  QCoro::Task<std::optional<QString>> asking = doc_header::showTileOrderMenu(sortButton_, sortMode());
  const std::optional<QString> key = co_await std::move(asking);
  if (!key || !self) co_return;
  Repo::setSortMode(folderId_, *key);
  self->reload();
}

QCoro::Task<> FolderScreen::openTile(DocSummary doc) {
  QPointer<FolderScreen> self(this);
  // Both counters are noted before the document opens and compared after it closes. If neither has
  // moved, nothing was edited or changed meanwhile and the reload is saved.
  const int edits = Repo::localEdits.value();
  const quint64 changes = Repo::changes.marks();
  OpenDocOptions options;
  options.folderTrail = trail_;
  options.folderTrail.append(TrailFolder{folderId_, title_});
  QCoro::Task<> opening = open_doc::openDoc(this, doc, key_, options);
  co_await std::move(opening);
  if (!self) co_return;
  if (Repo::localEdits.value() == edits && Repo::changes.marks() == changes) co_return;
  // The reload is handed to the idle queue instead of running at once, and the screen may be gone
  // by then, hence the guard.
  UiIdle::run([self] {
    if (self) self->reload();
  });
}

// The list is taken by value, as arranged_ may be replaced by a reload while the writes are
// awaited. Dropping a tile on its own place writes nothing and so keeps the current sort mode.
QCoro::Task<> FolderScreen::reorder(QList<DocPreview> arranged, int from, int to) {
  if (viewOnly() || from == to) co_return;
  QPointer<FolderScreen> self(this);
  QStringList ids;
  for (const DocPreview& p : arranged) ids.append(p.summary.id);
  ids.move(from, to);
  // Every tile gets a number, not just the moved one, so the stored order is complete. Moving A
  // from 0 to 2 in A, B, C gives B = 1, C = 2, A = 3.
  for (int i = 0; i < ids.size(); ++i) co_await Repo::setDocOrder(ids[i], double(i + 1));
  if (!self) co_return;
  // Switches to manual order once all the numbers are stored; under another mode the new places
  // would not show.
  Repo::setSortMode(folderId_, QStringLiteral("manual"));
  self->reload();
}

QCoro::Task<> FolderScreen::moveIntoFolder(QList<DocPreview> arranged, int from, int to) {
  if (viewOnly()) co_return;
  QPointer<FolderScreen> self(this);
  // Both indices refer to the list as it was at the drop, which is why the coroutine carries its
  // own copy.
  const DocPreview doc = arranged.value(from);
  const DocPreview target = arranged.value(to);
  dropTarget_.reset();
  // The highlight goes before the first wait, so it does not linger on the folder while the move
  // is stored.
  grid_->setDropTarget(std::nullopt);
  // Into the target first, so that a failure leaves the tile where it was.
  co_await Repo::folderAddChild(target.summary.id, doc.summary.id);
  co_await Repo::folderRemoveChild(folderId_, doc.summary.id);
  if (!self) co_return;
  self->reload();
  moveToast(self, doc_tile::movedIntoText(doc.summary.title, target.summary.title));
}

QCoro::Task<> FolderScreen::showCreateSheet() {
  QPointer<FolderScreen> self(this);
  QCoro::Task<std::optional<QString>> asking = create_sheet::showCreateTileMenu(this, create_);
  const std::optional<QString> kind = co_await std::move(asking);
  if (!kind || !self) co_return;
  if (*kind == u"sketchpad-pdf") {
    QCoro::Task<std::optional<QString>> importing =
        create_sheet::createSketchpadFromPickedPdf(self, folderId_);
    const std::optional<QString> id = co_await std::move(importing);
    // No id means that the import gave no document, so there is nothing to open or reload.
    if (!id || !self) co_return;
    const DocSummary doc{*id, doc_kinds::kSketchpad, Repo::docTitleOf(*id)};
    QCoro::Task<> opening = open_doc::openDoc(self, doc, key_);
    co_await std::move(opening);
    if (self) self->reload();
    co_return;
  }
  QCoro::Task<> making = self->create(*kind);
  co_await std::move(making);
}

QCoro::Task<> FolderScreen::create(QString kind) {
  QPointer<FolderScreen> self(this);
  const QString id = co_await Repo::createDocInFolder(kind, folderId_);
  const AppThemeKey key = key_;
  // The closure holds copies of the id, kind and theme key, so it can run without reaching back
  // into the screen.
  std::function<QCoro::Task<>()> seed = [id, kind, key] {
    return open_doc::seedNewDocDefaults(id, kind, key);
  };
  co_await Repo::housekeeping(seed);
  if (!self) co_return;
  OpenDocOptions options;
  options.justCreated = true;
  QCoro::Task<> opening = open_doc::openDoc(self, DocSummary{id, kind, QString()}, key_, options);
  co_await std::move(opening);
  // No comparison of counters as in openTile(): the folder has gained a tile in any case, so the
  // list is fetched again.
  if (self) self->reload();
}

// Matches the header to the connection state and page colour. Online, the tinted glass is shown
// with ink chosen to be readable on it; offline, the glass is hidden so the red strip painted by
// the screen shows through, and the ink is white. It runs on each layout and whenever the offline
// state changes.
void FolderScreen::syncBar() {
  const bool offline = Repo::isOffline();
  darkGlass_->setVisible(!offline);
  const QColor page = glass::pageColorOf(this);
  ui::GlassPaneStyle style;
  style.fill = folder_bar::tintOver(page);
  style.highlight = Qt::transparent;
  style.rim = Qt::transparent;
  style.blurSigma = 18;
  style.matrix = ui::ColorMatrix::identity();
  style.radius = 0;
  darkGlass_->setStyle(style);
  const QColor onSurface = ui::Theme::of(this).colors.onSurface;
  const QColor ink = offline ? QColor(Qt::white) : folder_bar::inkOnDarkGlass(onSurface, page);
  crumbs_->setInk(
      ink, offline ? std::nullopt : std::optional<QColor>(ui::alphaBlend(folder_bar::tintOver(page), page)));
  island_->setInk(ink);
  split_->sync();
  if (offline) split_->setColour(QColor(Qt::white));
  island_->updateGeometry();
  island_->requestLayout();
  // Comes last, because the split button and the island may have changed width, which moves the
  // breadcrumb's right end.
  layoutHeader();
}

void FolderScreen::keyPressEvent(QKeyEvent* event) {
  // Delete works without modifiers and never in a view-only folder. In other cases the key falls
  // through to the base class.
  if (event->key() == Qt::Key_Delete && selecting() && !viewOnly() && event->modifiers() == Qt::NoModifier) {
    uncaught::launch(tile_actions::selDelete(hooks()));
    return;
  }
  if (event->key() == Qt::Key_F && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    openSearch();
    return;
  }
  View::keyPressEvent(event);
}

void FolderScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Offline: the bar turns red.
  if (header_->isVisible() && Repo::isOffline())
    p.fillRect(QRect(0, 0, width(), kFolderHeaderHeight), kOfflineRed);
  // The line appears once the list has loaded and is empty, and not while results cover the body.
  if (viewOnly() && children_ && arranged_.isEmpty() && !(searchOpen_ && !query_.isEmpty())) {
    const ui::Theme& theme = ui::Theme::of(this);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(rect().adjusted(0, kFolderHeaderHeight, 0, 0), Qt::AlignCenter, emptyText());
  }
}

void FolderScreen::layoutHeader() {
  const int w = width();
  header_->setGeometry(0, 0, w, kFolderHeaderHeight);
  // The document header's back button, shifted 3 px to the right.
  back_->setGeometry(3, (kFolderHeaderHeight - 44) / 2, 44, 44);
  // Visibility is settled before crumbLeft is read from it: the breadcrumb starts at 52 beside the
  // button and at 8 without it.
  back_->setVisible(ui::Navigator::maybeOf(this) && ui::Navigator::maybeOf(this)->canPop());
  const int crumbLeft = back_->isVisible() ? 52 : 8;
  darkGlass_->setGeometry(0, 0, w, kFolderHeaderHeight);
  darkGlass_->lower();
  // The actions' island, 4 px in from the right, as wide as its fade leaves it.
  const QSize actions = actions_->sizeHint();
  actions_->setGeometry(w - 4 - actions.width(), (kFolderHeaderHeight - actions.height()) / 2,
                        actions.width(), actions.height());
  // The breadcrumb keeps the folder bar's shoulder free on its right.
  const int shoulder = int(std::ceil(folder_bar::kShoulderRun)) + 6;
  // The width is held at zero, since in a narrow window the actions may start left of the
  // breadcrumb.
  crumbAnchor_->setGeometry(crumbLeft, 0, std::max(0, actions_->x() - shoulder - crumbLeft),
                            kFolderHeaderHeight);
}

void FolderScreen::layoutChildren() {
  const int w = width();
  const int h = height();
  // The create button in the floating-button colours of the theme the screen lies in, known once it is
  // placed.
  if (create_) {
    const auto& colors = ui::Theme::of(this).colors;
    create_->setFilled(colors.primaryContainer);
    create_->setIconColor(colors.onPrimaryContainer);
  }
  syncBar();
  if (selectionBar_) selectionBar_->setGeometry(8, 6, w - 16, 44);
  const QRect body(0, kFolderHeaderHeight, w, std::max(0, h - kFolderHeaderHeight));
  grid_->setGeometry(body);
  // The bottom padding exceeds the reach of the floating search row by 10 px, so the last tiles
  // can be scrolled clear of it.
  grid_->setPadding(QMarginsF(10, 10, 10, glass::bottomSearchReach(0, !viewOnly()) + 10));
  emptyHint_->setGeometry(body);
  spinner_->setGeometry(w / 2 - 20, h / 2 - 20, 40, 40);
  if (results_) results_->setGeometry(body);
  for (QWidget* over : {static_cast<QWidget*>(fades_.top), static_cast<QWidget*>(fades_.bottom),
                        fades_.blocker, static_cast<QWidget*>(barShadow_)})
    over->raise();
  // The stacking order matters from here on: the fades and the shadow lie over the grid, the
  // search row over them, and the selection bar on top. The row is raised after the blocker, which
  // would otherwise take its presses.
  ensureSearchRow();
  const int reach = int(glass::bottomSearchReach(0, !viewOnly()));
  searchRow_->setGeometry(0, h - reach + 8, std::max(0, w - 16), doc_tile::BottomSearchRow::kHeight);
  searchRow_->raise();
  if (selectionBar_) selectionBar_->raise();
}

namespace folder_screen {

// Ties the folder kind to this screen, so that opening a folder through open_doc creates one. It
// has to run before the first folder is opened. The widget is made without a parent, and the
// caller places it.
void registerScreen() {
  open_doc::registerScreen(doc_kinds::kFolder, [](const DocScreenArgs& args) -> QWidget* {
    return new FolderScreen(args.doc.id, args.doc.title, args.themeKey, args.folderTrail);
  });
}

}  // namespace folder_screen
