#pragma once
// The selection of a tile screen and the actions of its selection bar, in
// the home and folder versions: favourite, rename, share, duplicate, colour,
// move or copy, archive and delete. Each works through the ids in the order
// they were selected, one repository call after the other, then reloads.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "repo/doc_preview.h"
#include "screens/home/tile_dialogs.h"

// An insertion-ordered set of selected ids with each tile's title as it was when selected.
class TileSelection {
 public:
  const QStringList& ids() const { return ids_; }
  QString title(const QString& id) const { return titles_.value(id); }
  void setTitle(const QString& id, const QString& title) {
    if (titles_.contains(id)) titles_.insert(id, title);
  }
  bool contains(const QString& id) const { return titles_.contains(id); }
  bool empty() const { return ids_.isEmpty(); }
  qsizetype size() const { return ids_.size(); }
  void toggle(const DocPreview& preview);
  // Adds the tiles of `arranged` from the last one selected to `to`, both
  // included (only `to` when nothing is selected).
  void selectRange(const QList<DocPreview>& arranged, const DocPreview& to);
  void clear();
  // The title recorded for a tile: "Untitled" when blank.
  static QString recorded(const QString& title);

 private:
  QStringList ids_;
  QHash<QString, QString> titles_;
};

// What an action needs of its screen.
struct TileScreenHooks {
  QPointer<QWidget> screen;
  std::optional<QString> folderId;     // none: the home screen
  TileSelection* selection = nullptr;  // lives with the screen
  std::function<void()> reload;
  std::function<void()> selectionChanged;
};

namespace tile_actions {

// The buttons of the selection bar for the screen's state.
std::vector<TileAction> barActions(const TileScreenHooks& hooks, bool viewOnlyFolder);
// Whether a share dialog is part of this build; without one "Share" stays disabled.
bool shareAvailable();

QCoro::Task<> selFavorite(TileScreenHooks hooks);
QCoro::Task<> selRename(TileScreenHooks hooks);
QCoro::Task<> selDuplicate(TileScreenHooks hooks);
QCoro::Task<> selColor(TileScreenHooks hooks);
QCoro::Task<> selMoveCopy(TileScreenHooks hooks);
QCoro::Task<> selArchive(TileScreenHooks hooks);
QCoro::Task<> selDelete(TileScreenHooks hooks);

// A click with Ctrl toggles the tile in the selection; with Shift it adds the
// range from the last tile selected.
void selectByClick(const TileScreenHooks& hooks, const QList<DocPreview>& arranged, const DocPreview& clicked,
                   Qt::KeyboardModifiers modifiers);
// The menu of a right click on `tile`: the selection bar's actions, for the
// selection when the tile is in it, else for the tile alone.
void showTileMenu(const TileScreenHooks& hooks, bool viewOnlyFolder, QWidget* tile,
                  const DocPreview& preview);

// The question before moving n tiles to the trash.
QString deleteMessage(int n, bool home, bool inSharedFolder, bool holdsShareRoot);

}  // namespace tile_actions
