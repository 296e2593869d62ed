#pragma once
// Adding a card from the deck screen: an empty card is made at once and held
// aside, the composer opens over its live text, media and recording, and its
// answer places the card in the deck, as one undo step, or removes it.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "screens/cards/card_composer.h"
#include "screens/cards/model/card_deck.h"

class CardTextControllers;
class CardTextSaves;
class DeckAiWrites;
class DeckEdits;
class DeckMedia;
class DeckRecording;
namespace ui {
class View;
}

namespace card_ops {
// Where the composer's outcome puts the new card among n old cards.
int placementIndex(ComposerOutcome outcome, int count, int anchorIndex);
}  // namespace card_ops

class DeckAdding {
 public:
  struct Hooks {
    // Reads the deck again into the model.
    std::function<QCoro::Task<>()> reload;
    // Writes the card texts still waiting for their save.
    std::function<void()> flush;
    // The card a new one goes below; none in multi-select mode or with no active card.
    std::function<std::optional<QString>()> anchor;
    // Whether the deck shows the sides side by side.
    std::function<bool()> sideBySide;
    // An add begins.
    std::function<void()> began;
    // The card was placed at `at` in the deck.
    std::function<void(const QString& cardId, int at)> placed;
  };

  // The screen the composer goes on; the part lives no longer than it.
  DeckAdding(ui::View& screen, QString deckId, CardDeck& deck, const DeckSettings& settings,
             CardTextControllers& controllers, CardTextSaves& texts, DeckEdits& edits, DeckAiWrites& ai,
             DeckMedia& media, DeckRecording& recorder, Observable<int>& revision, Hooks hooks);

  // Whether the composer is open.
  bool busy() const { return busy_; }
  QCoro::Task<> add();

 private:
  ComposerArgs composerArgs(const QString& id, bool hasSelection);
  QWidget* sideMedia(const QString& id, bool back);
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  CardDeck& deck_;
  const DeckSettings& settings_;
  CardTextControllers& controllers_;
  CardTextSaves& texts_;
  DeckEdits& edits_;
  DeckAiWrites& ai_;
  DeckMedia& media_;
  DeckRecording& recorder_;
  Observable<int>& revision_;
  Hooks hooks_;
  bool busy_ = false;
};
