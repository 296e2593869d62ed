#pragma once
// The choice menu of a status or effort cell: the column's name and
// description, "Clear selection" while the task has a value, and the values
// as coloured tiles in a grid (status two to a row, effort five in one row
// with their long names). A tile closes the menu with its value, "Clear
// selection" with the empty text. The arrow keys move over the tiles.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/tasklist/model/field_asks.h"
#include "ui/pressable.h"
#include "ui/view.h"

class DialogText;
namespace ui {
class Button;
}

class ChoiceTile : public ui::Pressable {
 public:
  ChoiceTile(ChoiceTileSpec spec, bool effort, bool current, QWidget* parent = nullptr);
  const ChoiceTileSpec& spec() const { return spec_; }
  bool current() const { return current_; }
  QColor colour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChoiceTileSpec spec_;
  bool effort_;
  bool current_;
};

class ChoiceMenu : public ui::View {
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kGap = 8;
  explicit ChoiceMenu(ChoiceAsk ask, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QList<ChoiceTile*>& tiles() const { return tiles_; }
  ChoiceTile* tile(const QString& value) const;
  // None while the task has no value.
  ui::Button* clearButton() const { return clear_; }
  // The tile width for the available width: floor((width − (n − 1) × 8) / n).
  static int tileWidth(int available, int perRow);

 protected:
  void layoutChildren() override;
  // The current value's tile (else the first) takes the focus, so that the keys work at once.
  void showEvent(QShowEvent* event) override;
  // The arrow keys move the focus over the grid; Return or Space chooses the tile with it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ChoiceAsk ask_;
  DialogText* title_ = nullptr;
  DialogText* description_ = nullptr;
  ui::Button* clear_ = nullptr;
  QList<ChoiceTile*> tiles_;
};

namespace choice_menu {
// The chosen value ("" clears), or none when dismissed.
QCoro::Task<std::optional<QString>> showChoiceMenu(QWidget* context, ChoiceAsk ask);
}  // namespace choice_menu
