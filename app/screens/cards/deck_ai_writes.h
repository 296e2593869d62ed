#pragma once
// The AI's work on the deck screen: the deck's AI menu and the one for a
// card or the selected cards, and the one undo step each AI job's changes to
// the deck become. A job cancelled with requests in flight may still write
// what they bring; its step then waits for the job to settle and takes those
// writes too, unless something else became a step meanwhile.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/card_selection.h"
#include "screens/cards/model/deck_history.h"

namespace ui {
class View;
}

class DeckAiWrites {
 public:
  // A job on the deck; it gives the number of cards it wrote or made.
  using Action = std::function<QCoro::Task<int>()>;
  struct Hooks {
    // Writes the card texts still waiting for their save.
    std::function<void()> flush;
    // Reads the deck again into the model.
    std::function<QCoro::Task<>()> reload;
    // Ends multi-select mode.
    std::function<void()> endMulti;
  };

  // The screen the menus and the jobs' dialogs go on; the part lives no longer than it.
  DeckAiWrites(ui::View& screen, QString deckId, const CardDeck& deck, const CardSelection& selection,
               DeckHistory& history, Hooks hooks);

  QCoro::Task<> deckMenu();
  QCoro::Task<> cardsMenu(QList<CardData> cards);
  // Runs the job; what it changed in the deck becomes one undo step. With endMulti, a change ends
  // multi-select mode.
  QCoro::Task<int> undoable(Action run, bool endMulti = false);

 private:
  // The step of what changed since `before`, when anything did.
  bool recordStep(const QHash<QString, CardSnapshot>& before);
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  const CardDeck& deck_;
  const CardSelection& selection_;
  DeckHistory& history_;
  Hooks hooks_;
};
