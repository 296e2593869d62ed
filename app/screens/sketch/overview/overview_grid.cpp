/*
 * Shows the pages and the bookmarks as two grids under one header and turns taps, holds and drags
 * into calls on the handlers in fields_. Changes to the fields, the selection or the chosen tab
 * alter state first and then go through scheduleRefresh, which queues one refresh on the event
 * loop. That refresh rebuilds the header, updates or reloads the cells and picks the visible grid.
 * The queue matters because a refresh deletes the header and may rebuild cells, the very widgets
 * whose handlers can ask for it.
 */
#include "screens/sketch/overview/overview_grid.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <algorithm>

#include "kit/escape_stack.h"
#include "kit/page_card.h"
#include "kit/tile_action_bar.h"
#include "kit/tile_window.h"
#include "platform/haptics_io.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "screens/sketch/overview/overview_add_tile.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/icons.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kBookmarkOutline = icons::bookmark;
constexpr double kHeaderTop = 12;
constexpr double kGridSide = 20;
constexpr int kBarHeight = 44;

// A bar action in its look; a disabled one has no handler.
TileAction barAction(const overview_model::BarAction& look, std::function<void()> run) {
  return {look.glyph, look.label, look.enabled ? std::move(run) : std::function<void()>()};
}

reorderable_grid::GridDelegate cellGrid() {
  reorderable_grid::GridDelegate d;
  d.maxCrossAxisExtent = overview_model::kCellWidth;
  d.crossAxisSpacing = overview_model::kGap;
  d.mainAxisSpacing = overview_model::kRowGap;
  d.mainAxisExtent = overview_model::kCellHeight;
  return d;
}

// What the Bookmarks tab shows while no page is bookmarked.
class EmptyBookmarks : public QWidget {
 public:
  static inline const QString kText = QStringLiteral(
      "No bookmarks yet.\nWhile reading, click the bookmark button that appears at the top right as you "
      "scroll.");
  explicit EmptyBookmarks(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QRectF area = QRectF(rect()).adjusted(32, 32, -32, -32);
    const QFont text = ui::fontOf(this, 13);
    const QFontMetricsF fm(text);
    // Measured against a height far beyond need, so the wrapped text reports its full height. The
    // 40 pixel glyph, a gap of 12 and the text are then centred as one block, which starts at the
    // top of the area when it is taller than it.
    const QRectF textBox =
        fm.boundingRect(QRectF(0, 0, area.width(), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, kText);
    const double total = 40 + 12 + textBox.height();
    const double top = area.top() + std::max(0.0, (area.height() - total) / 2);
    QFont glyph(icons::family());
    glyph.setPixelSize(40);
    p.setFont(glyph);
    p.setPen(ui::atOpacity(colors.onSurface, 0.35));
    p.drawText(QRectF(area.left(), top, area.width(), 40), Qt::AlignCenter, QString(QChar(kBookmarkOutline)));
    p.setFont(text);
    p.setPen(ui::atOpacity(colors.onSurface, 0.60));
    p.drawText(QRectF(area.left(), top + 52, area.width(), textBox.height()),
               Qt::AlignHCenter | Qt::TextWordWrap, kText);
  }
};

}  // namespace

OverviewGrid::OverviewGrid(Fields fields, QWidget* parent) : ui::View(parent), fields_(std::move(fields)) {
  escape_ =
      new EscapeLayer(this, kEscapePriority, QStringLiteral("page multi-select"), [this] { _endSelect(); });
  keep(headerFade_.listen([this] { stepHeaderFade(); }));

  ReorderableGridParams pages;
  pages.gridDelegate = cellGrid();
  pages.padding = overview_model::kInsets;
  pages.itemCount = pagesItemCount();
  pages.itemBuilder = [this](int index) { return buildPageItem(index); };
  // gate_ follows the drag from its start, so that onReorder can ask on the drop whether the page
  // moved or was merely held.
  pages.onDragStart = [this](int) {
    gate_.start();
    haptics_io::pressHaptic();
  };
  pages.onDragUpdate = [this](int, QPointF, QPointF delta) { gate_.move(delta); };
  pages.onReorder = [this](int from, int to) { onReorder(from, to); };
  pagesGrid_ = ReorderableGridView::builder(std::move(pages), this);

  ReorderableGridParams marks;
  marks.gridDelegate = cellGrid();
  marks.padding = overview_model::kInsets;
  // An index in this grid counts bookmarks, not pages, so its drops could not be handed to
  // onReorder, which takes page numbers.
  marks.dragEnabled = false;
  builtBookmarks_ = overview_model::bookmarkedPages(fields_.pageCount, fields_.pages);
  marks.itemCount = int(builtBookmarks_.size());
  marks.itemBuilder = [this](int index) { return buildBookmarkItem(index); };
  bookmarksGrid_ = ReorderableGridView::builder(std::move(marks), this);
  empty_ = new EmptyBookmarks(this);
  // Recorded before the first refresh, which then finds nothing changed and updates the cells in
  // place instead of loading both grids again.
  builtRevision_ = fields_.revision;
  builtPagesCount_ = pagesItemCount();
  refresh();
}

OverviewGrid::~OverviewGrid() = default;

void OverviewGrid::setFields(Fields fields) {
  const int previous = fields_.pageCount;
  fields_ = std::move(fields);
  selection_.onPages(previous, fields_.pageCount);
  // The screen may be answering a cell's own tap here.
  scheduleRefresh();
}

QString OverviewGrid::keyOf(const QString& prefix, int page) const {
  // Page 4 at revision 7 gives "thumb-4-7". Cells keep the name they were built with, so after a
  // new revision arrives, cell finds none until the refresh has rebuilt them.
  return prefix + u'-' + QString::number(page) + u'-' + QString::number(fields_.revision);
}

OverviewThumbCell* OverviewGrid::cell(const QString& prefix, int page) const {
  // The cells carry no meta-object of their own: findChild<OverviewThumbCell*> would take any widget.
  return dynamic_cast<OverviewThumbCell*>(findChild<QWidget*>(keyOf(prefix, page)));
}

int OverviewGrid::pagesItemCount() const {
  // The add tile counts as one item after the pages: 12 pages of an editable document make 13
  // items, and 12 while selecting. The refresh sees that change of count and reloads the grid when
  // a selection starts or ends.
  const bool addTile = !fields_.readOnly && !selection_.selecting();
  return fields_.pageCount + (addTile ? 1 : 0);
}

OverviewThumbCell::Fields OverviewGrid::cellFields(int page, bool holdSelects) {
  OverviewThumbCell::Fields f;
  f.docId = fields_.docId;
  f.index = page;
  f.isCurrent = page == fields_.currentPage;
  f.settings = overview_model::settingsOf(page, fields_.pages);
  f.readOnly = fields_.readOnly;
  f.selecting = selection_.selecting();
  f.selected = selection_.isSelected(page);
  QPointer<OverviewGrid> self(this);
  // Looks the handler up when it is called, so a cell built earlier still reaches the handlers of
  // the latest setFields. The QPointer turns a call after the grid is gone into nothing.
  auto bound = [self, page](std::function<void(int)> OverviewGrid::Fields::*member) {
    return [self, page, member] {
      if (self && self->fields_.*member) (self->fields_.*member)(page);
    };
  };
  f.onOpen = bound(&Fields::onOpen);
  f.onDelete = bound(&Fields::onDelete);
  f.onAddAfter = bound(&Fields::onAddAfter);
  f.onDuplicate = bound(&Fields::onDuplicate);
  if (fields_.onToggleBookmark) f.onToggleBookmark = bound(&Fields::onToggleBookmark);
  if (canSelect()) {
    f.onToggleSelect = [self, page] {
      if (self) self->_toggleSel(page);
    };
    // In the pages grid a hold starts a drag, and onReorder selects the page if it did not move; a
    // hold handler there would compete with that. It is set where dragging is off: in the
    // bookmarks grid and during a selection.
    if (holdSelects || selection_.selecting())
      f.onHold = [self, page] {
        haptics_io::pressHaptic();
        if (self) self->_toggleSel(page);
      };
  }
  return f;
}

OverviewThumbCell* OverviewGrid::_thumb(int page, const QString& prefix, bool holdSelects) {
  auto* cell = new OverviewThumbCell(cellFields(page, holdSelects));
  cell->setObjectName(keyOf(prefix, page));
  return cell;
}

QWidget* OverviewGrid::buildPageItem(int index) {
  // The index past the last page is the add tile. It reads the page count on the tap, so with 12
  // pages then present it asks to add after index 11.
  if (index < fields_.pageCount) return _thumb(index, QStringLiteral("thumb"));
  QPointer<OverviewGrid> self(this);
  return new OverviewAddTile([self] {
    if (self && self->fields_.onAddAfter) self->fields_.onAddAfter(self->fields_.pageCount - 1);
  });
}

QWidget* OverviewGrid::buildBookmarkItem(int index) {
  // Maps the place in the grid to its page: with pages 2 and 7 bookmarked, item 1 shows page 7.
  return _thumb(builtBookmarks_.value(index), QStringLiteral("bm-thumb"), true);
}

void OverviewGrid::onReorder(int from, int to) {
  const overview_model::DropOutcome out =
      overview_model::dropOutcome(from, to, fields_.pageCount, fields_.readOnly, gate_.moved());
  if (out.move && fields_.onMove) fields_.onMove(out.move->first, out.move->second);
  // A mouse drag let go where it started is a click, not a hold.
  if (out.selectsHeld && !pagesGrid_->mouseDrag()) _toggleSel(from);
}

void OverviewGrid::_toggleSel(int page) {
  selection_.toggle(page);
  scheduleRefresh();
}

void OverviewGrid::_endSelect() {
  selection_.end();
  scheduleRefresh();
}

void OverviewGrid::_club(const std::function<void(QList<int>)>& action) {
  const std::optional<QList<int>> pages = selection_.club();
  if (!pages) return;
  // Queued before the action is called, and nothing of the grid is touched after it, so the
  // handler may change the fields and the refresh then shows them.
  scheduleRefresh();
  if (action) action(*pages);
}

void OverviewGrid::showBookmarks(bool on) {
  showBookmarks_ = on;
  scheduleRefresh();
}

// Between the tabs and the selection bar the header cross-fades: the one going stays over the new one,
// fading out, until the fade ends.
void OverviewGrid::buildHeader() {
  // Switching means that the kind of header on show differs from the one now needed. The first
  // build has neither tabs nor bar, so it does not fade.
  const bool switching = (bar_ != nullptr) != selection_.selecting() && (tabs_ || bar_);
  if (switching) {
    delete leaving_;
    QWidget* going = tabs_ ? static_cast<QWidget*>(tabs_) : static_cast<QWidget*>(bar_);
    // Clicks pass through the fading header to the new one below it.
    going->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving_ = going;
    // Cleared so that the deletes below spare the widget now held by leaving_.
    tabs_ = nullptr;
    bar_ = nullptr;
  }
  delete tabs_;
  tabs_ = nullptr;
  delete bar_;
  bar_ = nullptr;
  QPointer<OverviewGrid> self(this);
  if (selection_.selecting()) {
    // The looks are read by position, so their order has to stay: select all or clear, bookmark,
    // duplicate, delete.
    const std::vector<overview_model::BarAction> looks =
        overview_model::barActions(selection_, fields_.pageCount, fields_.pages);
    const bool marked = overview_model::allBookmarked(selection_.selected(), fields_.pages);
    std::vector<TileAction> actions;
    actions.push_back(barAction(looks[0], [self] {
      if (!self) return;
      self->selection_.selectAllOrClear(self->fields_.pageCount);
      self->scheduleRefresh();
    }));
    actions.push_back(barAction(looks[1], [self, marked] {
      if (self)
        self->_club([self, on = !marked](QList<int> pages) {
          if (self && self->fields_.onBookmarkPages) self->fields_.onBookmarkPages(pages, on);
        });
    }));
    actions.push_back(barAction(looks[2], [self] {
      if (self)
        self->_club([self](QList<int> pages) {
          if (self && self->fields_.onDuplicatePages) self->fields_.onDuplicatePages(pages);
        });
    }));
    actions.push_back(barAction(looks[3], [self] {
      if (self)
        self->_club([self](QList<int> pages) {
          if (self && self->fields_.onDeletePages) self->fields_.onDeletePages(pages);
        });
    }));
    bar_ = new TileActionBar(
        std::move(actions), selection_.count(),
        [self] {
          if (self) self->_endSelect();
        },
        this);
    bar_->show();
  } else {
    const std::optional<TileWindowScope> scope = TileWindowScope::maybeOf(this);
    const PagePalette palette =
        scope ? page_card::windowPagePalette(scope->themeKey, scope->tileColor)
              : page_card::windowPagePalette(ThemeController::notifier().value(), std::nullopt);
    const int marks = int(overview_model::bookmarkedPages(fields_.pageCount, fields_.pages).size());
    tabs_ = new PageSegmentedTabs(
        palette, {{QStringLiteral("Overview"), fields_.pageCount}, {QStringLiteral("Bookmarks"), marks}},
        showBookmarks_ ? 1 : 0, this);
    tabs_->onSelect = [self](int index) {
      if (self) self->showBookmarks(index == 1);
    };
    tabs_->show();
  }
  // Starts after the new header exists, as the fade puts an effect on it. layoutChildren then
  // gives the new header its place, while the leaving one keeps its old geometry.
  if (switching) startHeaderFade();
  layoutChildren();
}

QWidget* OverviewGrid::header() const {
  return tabs_ ? static_cast<QWidget*>(tabs_) : static_cast<QWidget*>(bar_);
}

void OverviewGrid::startHeaderFade() {
  header()->setGraphicsEffect(new QGraphicsOpacityEffect(header()));
  leaving_->setGraphicsEffect(new QGraphicsOpacityEffect(leaving_));
  leaving_->raise();
  headerFade_.forward(0);
  // Sets both opacities at once, as a new QGraphicsOpacityEffect starts at 0.7 and could show that
  // for a frame.
  stepHeaderFade();
}

void OverviewGrid::stepHeaderFade() {
  const double t = headerFade_.value();
  // At 0.25 the new header has opacity 0.25 and the old one 0.75. A header rebuilt during the fade
  // carries no effect, so the cast gives null and it stays opaque.
  if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(header()->graphicsEffect())) fade->setOpacity(t);
  if (!leaving_) return;
  if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(leaving_->graphicsEffect())) fade->setOpacity(1 - t);
  if (t < 1) return;
  header()->setGraphicsEffect(nullptr);
  delete leaving_;
}

void OverviewGrid::scheduleRefresh() {
  // Several requests before the event loop runs share one refresh.
  if (refreshPending_) return;
  refreshPending_ = true;
  QPointer<OverviewGrid> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // Cleared before the work, so a request made during the refresh is queued rather than
        // lost.
        self->refreshPending_ = false;
        self->refresh();
      },
      Qt::QueuedConnection);
}

// Cells of the same revision are updated in place; a new revision or a new set of items builds them again.
void OverviewGrid::refresh() {
  escape_->setActive(selection_.selecting());
  buildHeader();
  pagesGrid_->setDragEnabled(!selection_.selecting());
  const QList<int> marks = overview_model::bookmarkedPages(fields_.pageCount, fields_.pages);
  const bool sameRevision = builtRevision_ == fields_.revision;
  const int pagesCount = pagesItemCount();
  if (!sameRevision || builtPagesCount_ != pagesCount) {
    builtPagesCount_ = pagesCount;
    pagesGrid_->reload(pagesCount);
  } else {
    updateCells(pagesGrid_, false);
  }
  if (!sameRevision || builtBookmarks_ != marks) {
    // Set before the reload, whose builder reads its pages from this list.
    builtBookmarks_ = marks;
    bookmarksGrid_->reload(int(marks.size()));
  } else {
    updateCells(bookmarksGrid_, true);
  }
  builtRevision_ = fields_.revision;
  pagesGrid_->setVisible(!showBookmarks_);
  bookmarksGrid_->setVisible(showBookmarks_ && !marks.isEmpty());
  empty_->setVisible(showBookmarks_ && marks.isEmpty());
}

// Only the cells near the view are built; each takes its new flags in place.
void OverviewGrid::updateCells(QWidget* grid, bool holdSelects) {
  // Collected first: a cell replaces its own children as it takes its fields.
  QList<OverviewThumbCell*> cells;
  for (QWidget* w : grid->findChildren<QWidget*>())
    if (auto* c = dynamic_cast<OverviewThumbCell*>(w)) cells << c;
  for (OverviewThumbCell* c : std::as_const(cells)) c->setFields(cellFields(c->fields().index, holdSelects));
}

void OverviewGrid::layoutChildren() {
  double top = 0;
  if (tabs_) {
    const int h = tabs_->sizeHint().height();
    tabs_->setGeometry(int(kGridSide), int(kHeaderTop), std::max(0, width() - int(2 * kGridSide)), h);
    top = kHeaderTop + h;
  }
  if (bar_) {
    bar_->setGeometry(8, 8, std::max(0, width() - 16), kBarHeight);
    top = 8 + kBarHeight;
  }
  // Both grids and the empty notice take the same area, and refresh shows one of them. Under tabs
  // 36 high it starts at 48, under the bar at 52.
  const QRect area(0, int(top), width(), std::max(0, height() - int(top)));
  pagesGrid_->setGeometry(area);
  bookmarksGrid_->setGeometry(area);
  empty_->setGeometry(area);
  if (area.width() > 0 && area.height() > 0) scrollToCurrentOnce();
}

// The first layout of the pages grid puts the current page's row at the top, once.
void OverviewGrid::scrollToCurrentOnce() {
  if (scrolledToCurrent_) return;
  // Set before the jump rather than after it, so a later resize neither queues a second one nor
  // undoes the user's scrolling.
  scrolledToCurrent_ = true;
  QPointer<OverviewGrid> self(this);
  // Waits a frame so that maxExtent can reflect the geometry set in layoutChildren.
  ui::afterNextFrame(this, [self] {
    if (!self || !self->isVisible()) return;
    ui::ScrollView* scroll = self->pagesGrid_->scrollView();
    const double max = std::max(0.0, scroll->metrics().maxExtent);
    scroll->jumpTo(overview_model::firstScrollOffset(scroll->width(), self->fields_.currentPage, max));
  });
}
