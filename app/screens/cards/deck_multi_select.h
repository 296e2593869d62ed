#pragma once
// What multi-select mode does with the picked cards on the deck screen:
// pick all, delete them after asking (one undo step), duplicate them below
// each one (one undo step), and move or copy them to another deck or a new
// one. Each operation that goes through ends the mode.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>

#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/card_selection.h"

class DeckEdits;
namespace ui {
class View;
}

class DeckMultiSelect {
 public:
  struct Hooks {
    // Reads the deck again into the model.
    std::function<QCoro::Task<>()> reload;
    // The screen shows the selection as it is.
    std::function<void()> changed;
    std::function<void(const QString& text)> say;
  };

  // The screen the questions and menus go on; the part lives no longer than it.
  DeckMultiSelect(ui::View& screen, QString deckId, const CardDeck& deck, CardSelection& selection,
                  DeckEdits& edits, Hooks hooks);

  void selectAll();
  // Leaves multi-select mode.
  void end();
  QCoro::Task<> remove();
  QCoro::Task<> duplicate();
  QCoro::Task<> moveOrCopy();

 private:
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  const CardDeck& deck_;
  CardSelection& selection_;
  DeckEdits& edits_;
  Hooks hooks_;
};
