/*
 * Lists the trashed documents in a tile grid and lets the user restore or erase them singly, as a
 * selection or all together. The state is the loaded list, the selected ids, the selection flag
 * and the search query; methods that change what is selected or listed then call rebuildHeader and
 * refresh, which derive the header, messages and grid from that state. Repository work runs in
 * coroutines that hold a QPointer to the screen and check it after a wait before they touch the
 * screen again. A successful action edits the list locally, while a failed one loads it afresh,
 * because some of its documents may have gone through.
 */
#include "screens/home/trash_screen.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/tile_buttons.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_grid.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

// The header and the retention row together take 56 + 64 = 120 pixels; layoutChildren starts the
// grid there and paintEvent centres the message below it.
constexpr int kHeader = 56;
constexpr int kRetentionRow = 64;
const QList<std::optional<qint64>> kChoices = {std::nullopt, 7, 30};

// Runs every task together and waits for all; the first failure is rethrown after all ended.
QCoro::Task<> all(std::vector<QCoro::Task<>> tasks) {
  // A QCoro task starts running when its function is called, so the work is already under way here
  // and the loop just collects the results in order. If the second of three tasks throws, the
  // third is still awaited before the exception goes on, so no task is left running behind the
  // caller.
  std::exception_ptr failure;
  for (QCoro::Task<>& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

// choices_ is built from retention_, which relies on retention_ being declared before it in the
// class, since members are initialised in declaration order.
TrashScreen::TrashScreen(AppThemeKey key, QWidget* parent)
    : View(parent),
      key_(key),
      search_(std::make_unique<PageSearch>(QStringLiteral("Search trash…"))),
      retention_(Repo::trashRetentionDays()),
      choices_(retentionChoices(retention_)) {
  setAttribute(Qt::WA_TranslucentBackground);
  TileGrid::Callbacks callbacks;
  callbacks.caption = QStringLiteral("trashed");
  // A plain tap means two things: in selection mode it toggles the tile, otherwise it opens the
  // action sheet for it.
  callbacks.onTap = [this](const DocPreview& p) {
    if (selecting_) return toggleSelect(p);
    uncaught::launch(tileSheet(p));
  };
  callbacks.onLongPress = [this](const DocPreview& p) {
    if (selecting_) return toggleSelect(p);
    startSelect(p);
  };
  callbacks.onSelectClick = [this](const DocPreview& p, Qt::KeyboardModifiers) {
    if (selecting_) return toggleSelect(p);
    startSelect(p);
  };
  // Unlike a long press, a context click during a selection changes nothing; it can start a
  // selection but not toggle a tile.
  callbacks.onContextMenu = [this](const DocPreview& p, QWidget*) {
    if (!selecting_) startSelect(p);
  };
  grid_ = new TileGrid(key_, std::move(callbacks), this);
  grid_->hide();
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  // The labels follow the order of choices_, so an index from the drop-down can be used directly
  // on choices_.
  QStringList labels;
  for (const std::optional<qint64>& days : choices_) labels << retentionLabel(days);
  retentionChoice_ = new ui::DropDown(labels, this);
  // Set before onChanged is assigned, so that showing the stored value cannot count as a choice by
  // the user and trigger a purge.
  retentionChoice_->setCurrentIndex(retentionIndex(retention_));
  retentionChoice_->onChanged = [this](int index) {
    if (index >= 0 && index < choices_.size()) uncaught::launch(setRetention(choices_[index]));
  };
  // The layer is made once and stays; refresh switches it on and off along with selecting_.
  selectionLayer_ = new EscapeLayer(this, 50, QStringLiteral("tile selection"), [this] { exitSelect(); });
  keep(search_->listen([this] {
    // While selecting, "Select all" follows what the search leaves visible.
    if (selecting_) rebuildHeader();
    refresh();
  }));
  // A header must exist before the first layout, because layoutChildren uses header_ without a
  // null check.
  rebuildHeader();
  uncaught::launch(start());
}

TrashScreen::~TrashScreen() { search_->dispose(); }

QList<std::optional<qint64>> TrashScreen::retentionChoices(std::optional<qint64> days) {
  // With 14 days stored the list becomes never, 7, 30, 14; with 7 stored it stays at the three
  // standard entries.
  QList<std::optional<qint64>> choices = kChoices;
  if (!choices.contains(days)) choices.append(days);
  return choices;
}

QString TrashScreen::retentionLabel(std::optional<qint64> days) {
  if (!days) return QStringLiteral("Never");
  // Zero and negative values share one label, and 1 gets its own for the singular; 7 gives "After
  // 7 days".
  if (*days <= 0) return QStringLiteral("Right away");
  if (*days == 1) return QStringLiteral("After 1 day");
  return QStringLiteral("After %1 days").arg(*days);
}

int TrashScreen::retentionIndex(std::optional<qint64> days) {
  // The lookup cannot miss, because retentionChoices appends the value when it is not a standard
  // one. For 14 days the index is 3.
  return int(retentionChoices(days).indexOf(days));
}

QCoro::Task<> TrashScreen::start() {
  QPointer<TrashScreen> self(this);
  // The list is shown without waiting for the purge, then loaded again afterwards so that
  // documents the purge removed disappear.
  reload();
  co_await Repo::runTrashAutoPurge();
  if (self) self->reload();
}

// Each reload takes a new generation number, which makes any load still under way outdated.
void TrashScreen::reload() { uncaught::launch(load(++generation_)); }

QCoro::Task<> TrashScreen::load(int generation) {
  QPointer<TrashScreen> self(this);
  const QList<DocPreview> list = co_await Repo::trashPreviews();
  // Loads can overlap and end out of order. If load 1 returns after load 2 was started, 1 no
  // longer equals generation_ and its older list is thrown away.
  if (!self || generation != generation_) co_return;
  loaded_ = true;
  current_ = list;
  // A document may have left the trash since it was selected; its id is dropped so that a later
  // action does not work on it. Selection mode itself stays on even if nothing remains selected.
  QSet<QString> have;
  for (const DocPreview& p : list) have.insert(p.summary.id);
  selected_.removeIf([&have](const QString& id) { return !have.contains(id); });
  rebuildHeader();
  refresh();
}

QStringList TrashScreen::visibleIds() const {
  QStringList ids;
  const QString query = search_->query();
  // The title is lowered but the query is compared as it comes, so the match relies on the query
  // being in lower case already. An empty query lets every tile through.
  for (const DocPreview& p : current_)
    if (query.isEmpty() || p.summary.title.toLower().contains(query)) ids.append(p.summary.id);
  return ids;
}

// Reads the title from current_, so callers fetch the text before they drop the tiles. Three ids
// give "3 tiles"; a single id with a blank title, or one no longer listed, gets the untitled name.
QString TrashScreen::what(const QStringList& ids) const {
  if (ids.size() != 1) return QStringLiteral("%1 tiles").arg(ids.size());
  QString title;
  for (const DocPreview& p : current_)
    if (p.summary.id == ids.first()) title = p.summary.title.trimmed();
  return QStringLiteral("“") + (title.isEmpty() ? doc_kinds::kUntitled : title) + QStringLiteral("”");
}

QString TrashScreen::hint() const {
  if (current_.isEmpty()) return {};
  return selecting_
             ? QStringLiteral("Click tiles to select them, then restore or delete them.")
             : QStringLiteral(
                   "Click a tile to restore or delete it. Ctrl+click or right-click to select several.");
}

void TrashScreen::refresh() {
  // The message stays empty until the first load has finished, so an unloaded trash shows the
  // spinner and is not reported as empty. An empty trash takes precedence over a search without
  // matches.
  message_.clear();
  const QStringList visible = visibleIds();
  QList<DocPreview> shown;
  for (const DocPreview& p : current_)
    if (visible.contains(p.summary.id)) shown.append(p);
  if (loaded_ && current_.isEmpty())
    message_ = QStringLiteral("Trash is empty.");
  else if (loaded_ && shown.isEmpty())
    message_ = QStringLiteral("No matches.");
  spinner_->setVisible(!loaded_);
  grid_->setVisible(loaded_ && !shown.isEmpty());
  grid_->setTileExtent(storage_io::loadTileExtent());
  // The grid is given new tiles only when the list really differs, so a change of selection alone
  // leaves its tiles in place.
  const QList<DocPreview>& before = grid_->arranged();
  if (!std::equal(before.begin(), before.end(), shown.begin(), shown.end())) grid_->setTiles(shown);
  grid_->setSelection(QSet<QString>(selected_.begin(), selected_.end()));
  // The retention cannot be changed during a selection; a change would purge and reload the list
  // under it.
  retentionChoice_->setEnabled(!selecting_);
  selectionLayer_->setActive(selecting_);
  update();
}

void TrashScreen::rebuildHeader() {
  // Later: the press that got here may come from a button of the old header.
  if (header_) header_->hide(), header_->deleteLater();
  if (selecting_) {
    const QStringList visible = visibleIds();
    // all_of is true for an empty list, so the empty case is excluded; otherwise a search without
    // matches would offer "Deselect all".
    const bool all =
        !visible.isEmpty() && std::all_of(visible.begin(), visible.end(),
                                          [this](const QString& id) { return selected_.contains(id); });
    std::vector<TileAction> actions;
    actions.push_back({icons::selectAll, all ? QStringLiteral("Deselect all") : QStringLiteral("Select all"),
                       visible.isEmpty() ? std::function<void()>() : [this] { selectAllVisible(); }});
    // An empty function takes the place of the handler when there is nothing to act on. The
    // handlers read selected_ when pressed, and the coroutine takes its own copy, so clearing the
    // selection later does not change what it works on.
    const bool any = !selected_.isEmpty();
    actions.push_back({icons::restore, QStringLiteral("Restore"),
                       any ? std::function<void()>([this] { uncaught::launch(restore(selected_)); })
                           : std::function<void()>()});
    actions.push_back({icons::remove, QStringLiteral("Delete forever"),
                       any ? std::function<void()>([this] { uncaught::launch(deleteForever(selected_)); })
                           : std::function<void()>()});
    header_ = doc_tile::tileActionBar(std::move(actions), int(selected_.size()), [this] { exitSelect(); });
  } else {
    std::vector<QWidget*> actions;
    // Without tiles, which includes the time before the first load, there is nothing to select or
    // empty and the buttons are left out.
    if (!current_.isEmpty()) {
      auto* select = new TileTextButton(QStringLiteral("Select"), false);
      select->onPressed = [this] { startSelect(); };
      auto* empty = new TileTextButton(QStringLiteral("Empty trash"), false);
      empty->onPressed = [this] { uncaught::launch(emptyTrash()); };
      actions = {select, empty};
    }
    // The search object is passed as a bare pointer and stays owned by the screen, so the query
    // outlives the headers that come and go.
    header_ = new PageHeaderBar(QStringLiteral("Trash"), actions, search_.get(), key_);
  }
  // Qt hides a widget when its parent changes, so show() has to follow setParent.
  header_->setParent(this);
  header_->show();
  requestLayout();
}

void TrashScreen::startSelect(std::optional<DocPreview> preview) {
  selecting_ = true;
  // Without a preview the mode starts with nothing selected. The check keeps an id from entering
  // the list twice, which would make the count in the header wrong.
  if (preview && !selected_.contains(preview->summary.id)) selected_.append(preview->summary.id);
  rebuildHeader();
  refresh();
}

void TrashScreen::toggleSelect(const DocPreview& preview) {
  // removeOne reports whether the id was there, so one call both tests and deselects. Deselecting
  // the last tile does not leave selection mode.
  if (!selected_.removeOne(preview.summary.id)) selected_.append(preview.summary.id);
  rebuildHeader();
  refresh();
}

void TrashScreen::exitSelect() {
  selecting_ = false;
  selected_.clear();
  rebuildHeader();
  refresh();
}

void TrashScreen::selectAllVisible() {
  const QStringList visible = visibleIds();
  // Decided once before the loop changes selected_. Tiles hidden by the search keep their state:
  // with A and B visible and A and C selected, the first call adds B, and a second removes A and B
  // and leaves C.
  const bool all = std::all_of(visible.begin(), visible.end(),
                               [this](const QString& id) { return selected_.contains(id); });
  for (const QString& id : visible) {
    if (all)
      selected_.removeOne(id);
    else if (!selected_.contains(id))
      selected_.append(id);
  }
  rebuildHeader();
  refresh();
}

void TrashScreen::dropFromList(const QStringList& ids) {
  // Edits the loaded list in place instead of asking the repository, so the tiles vanish at once.
  current_.removeIf([&ids](const DocPreview& p) { return ids.contains(p.summary.id); });
  selected_.removeIf([&ids](const QString& id) { return ids.contains(id); });
  rebuildHeader();
  refresh();
}

void TrashScreen::toast(const QString& text, std::function<void()> undo) {
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this);
  if (!messenger) return;
  // Earlier toasts are cleared first, so the new one does not queue behind them. A toast with an
  // undo is marked to persist.
  messenger->clear();
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.behavior = ui::ToastBehavior::Floating;
  if (undo) t.action = ui::ToastAction{QStringLiteral("Undo"), std::move(undo)};
  t.persist = bool(undo);
  messenger->showToast(t, this);
}

QCoro::Task<> TrashScreen::restore(QStringList ids) {
  if (ids.isEmpty()) co_return;
  QPointer<TrashScreen> self(this);
  // Taken now, while the tile is still in current_ and its title can be found.
  const QString name = what(ids);
  std::vector<QCoro::Task<>> tasks;
  for (const QString& id : ids) tasks.push_back(Repo::restoreDoc(id));
  bool failed = false;
  try {
    co_await all(std::move(tasks));
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  // The tiles leave the list only once the repository has them back.
  selecting_ = false;
  selected_.clear();
  if (failed) {
    // Some documents may have been restored before the failure showed, so the list is read again
    // rather than guessed.
    self->reload();
    self->toast(QStringLiteral("Couldn't restore ") + name);
    co_return;
  }
  self->dropFromList(ids);
  self->toast(name + QStringLiteral(" restored"), [self, ids] {
    // The ids and the screen are passed as parameters because a coroutine keeps its parameters
    // alive, whereas lambda captures die with the lambda. The documents go back to the trash even
    // if the screen has closed; only the reload needs it.
    auto back = [](QPointer<TrashScreen> screen, QStringList again) -> QCoro::Task<> {
      std::vector<QCoro::Task<>> trashing;
      for (const QString& id : again) trashing.push_back(Repo::trashDoc(id));
      co_await all(std::move(trashing));
      if (screen) screen->reload();
    };
    uncaught::launch(back(self, ids));
  });
}

QCoro::Task<> TrashScreen::deleteForever(QStringList ids) {
  if (ids.isEmpty()) co_return;
  QPointer<TrashScreen> self(this);
  const QString name = what(ids);
  QCoro::Task<bool> asking =
      doc_tile::confirmDialog(this, QStringLiteral("Delete forever"),
                              name + QStringLiteral(" will be permanently deleted. This cannot be undone."),
                              QStringLiteral("Delete forever?"));
  const bool confirmed = co_await std::move(asking);
  // If the screen closed while the question was open, nothing is deleted, even after a yes.
  if (!confirmed || !self) co_return;
  QCoro::Task<> erasing =
      self->eraseForever(ids, name + QStringLiteral(" deleted forever"),
                         QStringLiteral("Couldn't delete ") + name + QStringLiteral(" for good"));
  co_await std::move(erasing);
}

QCoro::Task<> TrashScreen::emptyTrash() {
  QPointer<TrashScreen> self(this);
  if (!loaded_ || current_.isEmpty()) co_return;
  // The ids are fixed before the question is asked, so the count shown is the count deleted, and a
  // document trashed meanwhile is spared. Tiles hidden by the search are included.
  QStringList ids;
  for (const DocPreview& p : current_) ids.append(p.summary.id);
  QCoro::Task<bool> asking = doc_tile::confirmDialog(
      this, QStringLiteral("Empty trash"),
      QStringLiteral("All %1 tile(s) in the trash will be permanently deleted. This cannot be undone.")
          .arg(ids.size()),
      QStringLiteral("Empty trash?"));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  QCoro::Task<> erasing =
      self->eraseForever(ids, QStringLiteral("Trash emptied"), QStringLiteral("Couldn't empty the trash"));
  co_await std::move(erasing);
}

QCoro::Task<> TrashScreen::eraseForever(QStringList ids, QString doneText, QString failedText) {
  QPointer<TrashScreen> self(this);
  // The selection is given up before the deletions start; the header and grid catch up in
  // dropFromList or in the reload.
  selecting_ = false;
  selected_.clear();
  std::vector<QCoro::Task<>> tasks;
  for (const QString& id : ids) tasks.push_back(Repo::deleteForever(id));
  bool failed = false;
  try {
    co_await all(std::move(tasks));
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    self->reload();
    self->toast(failedText);
    co_return;
  }
  self->dropFromList(ids);
  self->toast(doneText);
}

QCoro::Task<> TrashScreen::setRetention(std::optional<qint64> days) {
  QPointer<TrashScreen> self(this);
  retention_ = days;
  update();
  // The new period is stored before the purge runs, so the purge goes by the new value; the reload
  // then shows what is left.
  Repo::setTrashRetentionDays(days);
  co_await Repo::runTrashAutoPurge();
  if (self) self->reload();
}

QCoro::Task<> TrashScreen::tileSheet(DocPreview preview) {
  QPointer<TrashScreen> self(this);
  const QString title = preview.summary.title.trimmed();
  const QString heading = title.isEmpty() ? doc_kinds::kUntitled : title;
  QStringList rows;
  rows << QStringLiteral("Restore") << QStringLiteral("Delete forever") << QStringLiteral("Select");
  QCoro::Task<std::optional<int>> asking = doc_tile::chooseAction(this, heading, rows, 1);
  const std::optional<int> chosen = co_await std::move(asking);
  QStringList one;
  one << preview.summary.id;
  if (!self || !chosen) co_return;
  // The cases are positions in rows, so reordering the rows means renumbering these. Deletion
  // still asks for confirmation in deleteForever.
  switch (*chosen) {
    case 0: {
      QCoro::Task<> restoring = self->restore(one);
      co_await std::move(restoring);
      break;
    }
    case 1: {
      QCoro::Task<> deleting = self->deleteForever(one);
      co_await std::move(deleting);
      break;
    }
    case 2:
      self->startSelect(preview);
      break;
    default:
      break;
  }
}

void TrashScreen::layoutChildren() {
  const int w = width();
  // The selection bar is inset and 44 high, the normal header fills the full 56. At a width of 400
  // the bar covers x 8 to 392.
  header_->setGeometry(selecting_ ? QRect(8, 6, w - 16, 44) : QRect(0, 0, w, kHeader));
  const QSize drop = retentionChoice_->sizeHint();
  retentionChoice_->setGeometry(w - 16 - drop.width(), kHeader + 8, drop.width(), drop.height());
  const int top = kHeader + kRetentionRow;
  // A window shorter than 120 pixels gives the grid a height of zero, not a negative one.
  const QRect body(0, top, w, std::max(0, height() - top));
  grid_->setGeometry(body);
  spinner_->setGeometry(w / 2 - 20, height() / 2 - 20, 40, 40);
}

void TrashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ui::Theme& theme = ui::Theme::of(this);
  p.setFont(theme.text.bodyLarge.font());
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(16, kHeader + 8, width() - 200, 36), Qt::AlignVCenter,
             QStringLiteral("Auto-delete trashed tiles"));
  p.setFont(theme.text.bodySmall.font());
  p.setPen(theme.colors.onSurfaceVariant);
  // The hint ends at 56 + 42 + 20 = 118, just above the grid's top at 120.
  p.drawText(QRectF(16, kHeader + 42, width() - 32, 20), Qt::AlignVCenter, hint());
  if (!message_.isEmpty()) {
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(rect().adjusted(0, kHeader + kRetentionRow, 0, 0), Qt::AlignCenter, message_);
  }
}
