/*
 * Keeps the ordered selection of a tile screen and carries out the actions offered on it.
 * barActions binds each action to a copy of the hooks, and both the bar and the right-click menu
 * start it from there as a coroutine. An action copies the ids it needs before it first waits,
 * because the screen, and the selection that lives with it, may be gone when a dialog or
 * repository call returns. After a wait the screen and selection are reached only behind an alive
 * check, while the repository work goes on with the copied ids.
 */
#include "screens/home/tile_actions.h"

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/home/doc_tile.h"
#include "screens/panes/doc_menus.h"
#include "screens/share/share_dialog.h"
#include "ui/icons.h"
#include "ui/popups.h"

namespace {

// The selection is a plain pointer that lives with the screen, so this must hold before
// hooks.selection is used.
bool alive(const TileScreenHooks& hooks) { return !hooks.screen.isNull(); }

void reload(const TileScreenHooks& hooks) {
  if (alive(hooks) && hooks.reload) hooks.reload();
}

// Reports the change as well, since TileSelection itself notifies nobody.
void clearSelection(const TileScreenHooks& hooks) {
  if (!alive(hooks)) return;
  hooks.selection->clear();
  if (hooks.selectionChanged) hooks.selectionChanged();
}

void toast(const TileScreenHooks& hooks, const QString& text) {
  if (!alive(hooks)) return;
  doc_header::DocToastOptions options;
  options.aboveBar = false;
  options.durationMs = 4000;
  doc_header::showDocToast(hooks.screen, text, options);
}

// A document outside any share has no root; the empty optional equals no id, so the result is
// false.
bool isShareRoot(const QString& id) { return Repo::shareRootOf(id) == id; }

// Each action copies the selection at its start.
struct Taken {
  QStringList ids;
  QStringList titles;
};

// Titles and ids match by index. There is no alive check here, so the caller must have made one.
Taken take(const TileScreenHooks& hooks) {
  Taken t;
  t.ids = hooks.selection->ids();
  for (const QString& id : t.ids) t.titles.append(hooks.selection->title(id));
  return t;
}

}  // namespace

// ids_ holds the order and titles_ the membership, and both must contain the same ids. The result
// of remove tells whether the tile was selected, so one lookup decides the branch. A tile selected
// again goes to the end and becomes the anchor of the next range.
void TileSelection::toggle(const DocPreview& preview) {
  const QString& id = preview.summary.id;
  if (titles_.remove(id)) {
    ids_.removeOne(id);
    return;
  }
  ids_.append(id);
  titles_.insert(id, recorded(preview.summary.title));
}

void TileSelection::clear() {
  ids_.clear();
  titles_.clear();
}

// The anchor is the last id selected. With A to E arranged and D selected, a range to B finds from
// = 3 and end = 1, adds B and C in list order, then moves B to the end: D, C, B.
void TileSelection::selectRange(const QList<DocPreview>& arranged, const DocPreview& to) {
  qsizetype from = -1, end = -1;
  for (qsizetype i = 0; i < arranged.size(); ++i) {
    if (!ids_.isEmpty() && arranged[i].summary.id == ids_.last()) from = i;
    if (arranged[i].summary.id == to.summary.id) end = i;
  }
  // A target that isn't in the list changes nothing. Without an anchor in the list, because
  // nothing is selected or the last tile isn't shown, the range shrinks to the target.
  if (end < 0) return;
  if (from < 0) from = end;
  // Tiles already selected are skipped because toggle would remove them.
  for (qsizetype i = std::min(from, end); i <= std::max(from, end); ++i)
    if (!contains(arranged[i].summary.id)) toggle(arranged[i]);
  // The clicked tile anchors the next range.
  ids_.removeOne(to.summary.id);
  ids_.append(to.summary.id);
}

QString TileSelection::recorded(const QString& title) { return doc_kinds::shownTitle(title); }

namespace tile_actions {

bool shareAvailable() { return true; }

// Declared ahead because barActions takes its address before the definition and the header doesn't
// list it.
QCoro::Task<> selShare(TileScreenHooks hooks);

// An action that can't run now keeps its place with an empty onPressed, which showTileMenu takes
// as disabled. The list reflects the selection at the time of the call and must be built again
// when that changes.
std::vector<TileAction> barActions(const TileScreenHooks& hooks, bool viewOnlyFolder) {
  // The hooks are captured by value, so a button can be pressed after the caller's hooks are gone.
  auto run = [hooks](QCoro::Task<> (*action)(TileScreenHooks)) {
    return [hooks, action] { uncaught::launch(action(hooks)); };
  };
  // Runs the same action as "Move / Copy"; selMoveCopy itself decides whether moving is offered.
  if (viewOnlyFolder) return {{icons::move, QStringLiteral("Copy to"), run(selMoveCopy)}};
  const bool one = hooks.selection->size() == 1;
  std::vector<TileAction> actions;
  actions.push_back({icons::starFilled, QStringLiteral("Favourite"), run(selFavorite)});
  actions.push_back({icons::edit, QStringLiteral("Rename"), one ? run(selRename) : std::function<void()>()});
  actions.push_back(
      {icons::share, QStringLiteral("Share"),
       one && Repo::driveConnected() && shareAvailable() ? run(selShare) : std::function<void()>()});
  actions.push_back({icons::copy, QStringLiteral("Duplicate"), run(selDuplicate)});
  actions.push_back({icons::palette, QStringLiteral("Colour"), run(selColor)});
  actions.push_back({icons::move, QStringLiteral("Move / Copy"), run(selMoveCopy)});
  actions.push_back({icons::archive, QStringLiteral("Archive"), run(selArchive)});
  actions.push_back({icons::remove, QStringLiteral("Delete"), run(selDelete)});
  return actions;
}

// Treats the selection as one switch: favourites are removed only when every tile is one. With two
// favourites among three tiles, the search stops at the plain one and all three are set.
QCoro::Task<> selFavorite(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  const QStringList ids = hooks.selection->ids();
  bool allFavorites = !ids.isEmpty();
  for (const QString& id : ids)
    if (!(co_await Repo::isFavorite(id))) {
      allFavorites = false;
      break;
    }
  for (const QString& id : ids) co_await Repo::setFavorite(id, !allFavorites);
  reload(hooks);
}

QCoro::Task<> selRename(TileScreenHooks hooks) {
  if (!alive(hooks) || hooks.selection->size() != 1) co_return;
  const QString id = hooks.selection->ids().first();
  QCoro::Task<std::optional<QString>> asking = doc_tile::promptText(
      hooks.screen, hooks.selection->title(id), QStringLiteral("Title"), QStringLiteral("Rename"));
  const std::optional<QString> text = co_await std::move(asking);
  if (text && !text->isEmpty()) {
    co_await Repo::setDocTitle(id, *text);
    // Keeps the recorded title in step, so a later archive or delete message names the tile
    // correctly. setTitle ignores an id that was deselected in the meantime.
    if (alive(hooks)) hooks.selection->setTitle(id, *text);
  }
  reload(hooks);
}

// Opens the share dialog of the one selected tile, then reloads the screen.
QCoro::Task<> selShare(TileScreenHooks hooks) {
  if (!alive(hooks) || hooks.selection->size() != 1) co_return;
  const QString id = hooks.selection->ids().first();
  // The id is copied first, since this empties the selection before the dialog opens.
  clearSelection(hooks);
  QCoro::Task<> sharing = share_ui::showShareDialog(hooks.screen, id);
  co_await std::move(sharing);
  reload(hooks);
}

QCoro::Task<> selDuplicate(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  const QStringList ids = hooks.selection->ids();
  const std::optional<QString> folder = hooks.folderId;
  for (const QString& id : ids) {
    const QString copy = co_await Repo::duplicateDoc(id);
    // Inside a folder the copy joins that folder; on the home screen no folder is touched.
    if (folder) co_await Repo::folderAddChild(*folder, copy);
  }
  clearSelection(hooks);
  reload(hooks);
}

QCoro::Task<> selColor(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  const QStringList ids = hooks.selection->ids();
  QCoro::Task<std::optional<QString>> picking =
      doc_tile::pickColor(hooks.screen, doc_tile::sharedTileColor(ids));
  const std::optional<QString> colour = co_await std::move(picking);
  // Cancelling ends here without a reload. The selection also survives a chosen colour.
  if (!colour) co_return;
  for (const QString& id : ids) co_await Repo::setDocColor(id, *colour);
  reload(hooks);
}

QCoro::Task<> selMoveCopy(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  const QStringList ids = hooks.selection->ids();
  const std::optional<QString> folder = hooks.folderId;
  // A single tile that can't be moved withdraws moving for the whole selection. On the home screen
  // nothing is checked.
  bool allowMove = true;
  if (folder)
    for (const QString& id : ids) allowMove = allowMove && Repo::canMoveDoc(id);
  std::optional<QString> withinShareOf;
  if (folder && Repo::isShareCovered(*folder)) withinShareOf = *folder;
  const QString newFolderIn = folder && allowMove ? *folder : QString();
  QCoro::Task<std::optional<MoveCopyPick>> picking = doc_tile::pickMoveCopy(
      hooks.screen, folder.value_or(QString()), ids, allowMove, newFolderIn, withinShareOf);
  const std::optional<MoveCopyPick> pick = co_await std::move(picking);
  if (!pick || !alive(hooks)) co_return;
  // An empty target stands for the top level. A move there from the home screen would change
  // nothing, so it only shows a message and keeps the selection.
  if (!folder && !pick->copy && pick->target.isEmpty()) {
    toast(hooks, QStringLiteral("These tiles are already at the top level"));
    co_return;
  }
  bool leftShare = false;
  for (const QString& id : ids) {
    // A folder chosen as the target may itself be selected; it is skipped, and the other tiles
    // still go into it.
    if (id == pick->target) continue;
    if (pick->copy) {
      co_await Repo::copyDoc(id, pick->target);
      continue;
    }
    if (folder) {
      // Must be asked before moveDoc, since the move changes where the tile belongs. For a tile
      // under share root R, a target under R stays in the share, while the top level or a target
      // with another root leaves it. The root itself doesn't count as leaving.
      const std::optional<QString> root = Repo::shareRootOf(id);
      if (root && *root != id && (pick->target.isEmpty() || Repo::shareRootOf(pick->target) != root))
        leftShare = true;
    }
    co_await Repo::moveDoc(id, pick->target);
  }
  // One tile that left is enough for this message. Copying never sets the flag, so the two
  // messages can't compete.
  if (leftShare)
    toast(hooks,
          QStringLiteral("Moved out of the shared folder — removed for everyone there; you keep your copy."));
  else if (pick->copy && folder && Repo::isShareCovered(*folder))
    toast(hooks, QStringLiteral("Copied — your copy is personal; the shared original stays here."));
  clearSelection(hooks);
  reload(hooks);
}

QCoro::Task<> selArchive(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  // Titles are taken along with the ids because the snack bar appears after the selection has been
  // cleared.
  const Taken t = take(hooks);
  for (const QString& id : t.ids) co_await Repo::archiveDoc(id);
  clearSelection(hooks);
  reload(hooks);
  if (alive(hooks)) doc_tile::showArchivedSnackBar(hooks.screen, hooks.reload, t.ids, t.titles);
}

void selectByClick(const TileScreenHooks& hooks, const QList<DocPreview>& arranged, const DocPreview& clicked,
                   Qt::KeyboardModifiers modifiers) {
  // Shift wins when Ctrl is held too; any click without Shift toggles.
  if (modifiers & Qt::ShiftModifier)
    hooks.selection->selectRange(arranged, clicked);
  else
    hooks.selection->toggle(clicked);
  if (hooks.selectionChanged) hooks.selectionChanged();
}

void showTileMenu(const TileScreenHooks& hooks, bool viewOnlyFolder, QWidget* tile,
                  const DocPreview& preview) {
  // A right click outside the selection replaces it, so the menu and the bar then work on that one
  // tile.
  if (!hooks.selection->contains(preview.summary.id)) {
    hooks.selection->clear();
    hooks.selection->toggle(preview);
    if (hooks.selectionChanged) hooks.selectionChanged();
  }
  // The menu holds what the bar offers now; a disabled action is left out.
  std::vector<TileAction> actions;
  QStringList labels;
  for (TileAction& action : barActions(hooks, viewOnlyFolder)) {
    // Skipped for both lists, which keeps labels and actions aligned: the menu answers with a row
    // index that is used directly on actions.
    if (!action.onPressed) continue;
    labels.append(action.label);
    actions.push_back(std::move(action));
  }
  // The lambda holds its own copy of the actions, as the local vector is gone when the menu
  // answers.
  ui::showMenu(tile, labels).then([actions](const QVariant& chosen) {
    if (!chosen.isValid()) return;
    const int index = chosen.toInt();
    if (index >= 0 && index < int(actions.size()) && actions[size_t(index)].onPressed)
      actions[size_t(index)].onPressed();
  });
}

// Both notes can follow the question. One tile gives "Move 1 tile to Trash?", three give "Move 3
// tiles to Trash?". On the home screen the first note says "some", as the selection may mix shared
// and personal tiles.
QString deleteMessage(int n, bool home, bool inSharedFolder, bool holdsShareRoot) {
  QString message = QStringLiteral("Move %1 tile%2 to Trash?").arg(n).arg(n == 1 ? "" : "s");
  if (inSharedFolder)
    message += home ? QStringLiteral(
                          "\n\nSome of these are inside a shared folder — they will be removed for "
                          "everyone the folder is shared with.")
                    : QStringLiteral(
                          "\n\nThis folder is shared — deleted tiles will be removed for everyone it is "
                          "shared with.");
  if (holdsShareRoot)
    message += QStringLiteral(
        "\n\nShared tiles are removed for you only — the people you shared them with keep their copy.");
  return message;
}

QCoro::Task<> selDelete(TileScreenHooks hooks) {
  if (!alive(hooks)) co_return;
  const QStringList ids = hooks.selection->ids();
  bool inShared = false, shareRoot = false;
  // One matching tile is enough to set either flag for the whole question.
  for (const QString& id : ids) {
    inShared = inShared || Repo::isInSharedShare(id);
    shareRoot = shareRoot || isShareRoot(id);
  }
  const QString message = deleteMessage(int(ids.size()), !hooks.folderId, inShared, shareRoot);
  QCoro::Task<bool> asking = doc_tile::confirmDialog(hooks.screen, QStringLiteral("Trash"), message,
                                                     QStringLiteral("Move to Trash?"));
  const bool confirmed = co_await std::move(asking);
  // The screen must still exist here, because take reads its selection.
  if (!confirmed || !alive(hooks)) co_return;
  const Taken t = take(hooks);
  for (const QString& id : t.ids) co_await Repo::trashDoc(id);
  if (alive(hooks)) {
    // A single share root among the tiles replaces the snack bar with the plain message for the
    // whole selection.
    if (!shareRoot)
      doc_tile::showTrashedSnackBar(hooks.screen, t.ids, t.titles, hooks.reload);
    else
      toast(hooks, QStringLiteral("Removed for you only — others keep their copy."));
  }
  clearSelection(hooks);
  reload(hooks);
}

}  // namespace tile_actions
