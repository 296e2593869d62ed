#pragma once
// The rating levels dialog ("Review schedule"): each level's name, when a card
// rated with it comes back, and for 0 days how often it shows in one run;
// levels of the user's own can be added (at most ten) and removed. Nothing
// reaches the deck until "Save".
#include <QtCore/QList>

#include "screens/cards/card_data.h"
#include "ui/popups.h"

class QLineEdit;
namespace ui {
class Button;
class ScrollView;
}  // namespace ui

class SrsSettingsDialog : public ui::PopupCard {
 public:
  static constexpr int kWidth = 440;
  explicit SrsSettingsDialog(DeckSettings settings, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  const QList<Difficulty>& levels() const { return _levels; }
  QLineEdit* nameField(const QString& key) const;
  ui::Button* addButton() const { return add_; }
  // "Reset", "Cancel" and "Save".
  QList<ui::Button*> actionButtons() const { return {resetButton_, cancel_, saveButton_}; }
  // The tier's buttons by tooltip ("Less", "More", "Remove this rating"); the
  // seen stepper's "Less" and "More" come after the days stepper's.
  QList<ui::Pressable*> tierButtons(const QString& key) const;
  QString tierText(const QString& key) const;  // "Comes back: Tomorrow · Times per session: 1"

  void _set(int index, const Difficulty& level);
  void _remove(int index);
  void _addLevel();
  void _reset();
  DeckSettings _save() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildTiers();

  DeckSettings settings_;
  QList<Difficulty> _levels;
  ui::ScrollView* scroll_;
  QWidget* content_;
  QList<QWidget*> tiers_;
  ui::Button* add_;
  ui::Button* resetButton_;
  ui::Button* cancel_;
  ui::Button* saveButton_;
};
