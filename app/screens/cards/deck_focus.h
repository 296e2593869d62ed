#pragma once
// Which card of the deck screen is active and which of its fields is being
// edited: a field's focus makes its card active, a click beside the fields
// or the selection's fade ends that, and a long press enters multi-select
// mode. The edited card's bottom edge is the anchor the list keeps in view
// while its viewport shrinks.
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <utility>

#include "screens/cards/model/card_selection.h"
#include "screens/cards/selection_fade.h"

class CardList;
namespace ui {
class View;
}

class DeckFocus {
 public:
  struct Hooks {
    // The card rows show what changed.
    std::function<void()> changed;
    // Whether the card is held active (being recorded): it never fades.
    std::function<bool(const QString& cardId)> held;
    std::function<bool()> viewOnly;
  };

  // The screen whose focus and route the part reads; the part lives no longer than it.
  DeckFocus(ui::View& screen, CardSelection& selection, CardList& list, Hooks hooks);
  ~DeckFocus();

  std::optional<QString> activeId() const { return activeId_; }
  bool activeBack() const { return activeBack_; }
  // The card a new one goes below and a review starts at: the active one, none in multi-select mode.
  std::optional<QString> anchor() const;
  // The content offset that stays in view while the list's viewport shrinks; none while nothing is edited.
  std::optional<double> editAnchor() const { return editAnchor_; }
  std::optional<std::pair<QString, bool>> editingField() const { return editingField_; }
  SelectionFade& fade() { return fade_; }
  // Whether the keyboard focus is in a text field of the screen.
  bool typing() const;

  void tap(const QString& cardId);
  void longPress(const QString& cardId);
  void fieldFocused(const QString& cardId, bool back);
  void fieldEditing(const QString& cardId, bool back, bool editing);
  // The card becomes active on its front, as a new card does.
  void activate(const QString& cardId);
  // The card went: it is active no longer.
  void forget(const QString& cardId);
  // No card is active.
  void deactivate() { activeId_.reset(); }

 private:
  void captureEditAnchor(const QString& cardId);

  ui::View& screen_;
  CardSelection& selection_;
  CardList& list_;
  Hooks hooks_;
  std::optional<QString> activeId_;
  bool activeBack_ = false;
  std::optional<double> editAnchor_;
  std::optional<QString> editAnchorId_;
  std::optional<std::pair<QString, bool>> editingField_;  // card id, back
  SelectionFade fade_;
};
