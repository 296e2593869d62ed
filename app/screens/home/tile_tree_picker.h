#pragma once
// The tree picker dialog over the tile tree: expandable rows, a search field,
// an optional move/copy switch and create button, and the confirm button of
// the destination and multi modes.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "kit/tile_buttons.h"
#include "screens/home/tile_tree.h"
#include "ui/icons.h"
#include "ui/popups.h"

namespace ui {
class Button;
class ScrollView;
class TextField;
}  // namespace ui

struct TileTreePickerArgs {
  TileTreeMode mode = TileTreeMode::single;
  TileTreePickerState::Filter filter;
  TileNodePtr tree;
  QString title;
  char16_t icon = icons::folder;
  bool allowMove = true;
  std::function<QString(bool copy)> confirmLabel;
  char16_t createIcon = icons::add;
  std::optional<QString> createLabel;
  QString emptyText = QStringLiteral("Nothing here yet");
  QStringList initial;
  std::optional<int> maxPicks;
  std::optional<QString> message;
  bool moveCopy = false;
  std::function<QCoro::Task<TileNodePtr>(QWidget* context, QString name, TileNode* parent)> onCreate;
  QString searchHint = QStringLiteral("Search tiles and folders");
};

class TileTreePicker : public ui::PopupCard {
 public:
  explicit TileTreePicker(TileTreePickerArgs args, QWidget* parent = nullptr);
  ~TileTreePicker() override;

  TileTreePickerState& state() { return state_; }
  const QList<TileTreeRow>& shownRows() const { return rows_; }
  // The row of a node on screen, in this dialog's coordinates.
  QRect rowRect(const QString& id) const;
  TileTextButton* confirmButton() const { return confirm_; }
  TileTextButton* createButton() const { return create_; }
  ui::TextField* searchField() const { return search_; }
  ui::Pressable* copySegment() const { return copySegment_; }
  ui::Pressable* moveSegment() const { return moveSegment_; }
  QString emptyMessage() const;
  // How far the chevron of a shown node has turned: 0 closed, 1 a quarter turn (open).
  double chevronTurn(const QString& id) const;
  QSize sizeHint() const override;
  // The result the picker closes with.
  static std::optional<TileTreePick> resultOf(const QVariant& value);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Rows;
  void refresh();
  void finish(const TileTreePick& pick);
  QCoro::Task<> create();

  TileTreePickerArgs args_;
  TileTreePickerState state_;
  QList<TileTreeRow> rows_;
  ui::TextField* search_;
  ui::ScrollView* scroll_;
  Rows* rowsView_;
  ui::Pressable* close_;
  ui::Pressable* moveSegment_ = nullptr;
  ui::Pressable* copySegment_ = nullptr;
  TileTextButton* confirm_ = nullptr;
  TileTextButton* create_ = nullptr;
  bool creating_ = false;
};

namespace tile_tree {

QCoro::Task<std::optional<TileTreePick>> showTileTreePicker(QWidget* context, TileTreePickerArgs args);
// Asks for a folder name and makes the folder inside parentId ("" Home).
QCoro::Task<TileNodePtr> promptNewFolder(QWidget* context, QString name, QString parentId);

}  // namespace tile_tree
