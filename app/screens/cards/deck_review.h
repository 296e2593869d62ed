#pragma once
// Starting a review from the deck screen: with no card due it offers to
// practise the whole deck; a card recording still running is dropped, the
// review slides in over the deck (the deck shifting under it as one picture),
// and when it closes the deck is read again and the card it names is shown.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/cards/model/card_deck.h"

class DeckFind;
class DeckRecording;
namespace ui {
class View;
}

class DeckReview {
 public:
  struct Hooks {
    // The card the review starts at; none to start at the first due card.
    std::function<std::optional<QString>()> startCard;
    // Writes the card texts still waiting for their save.
    std::function<void()> flush;
    // Reads the deck again into the model.
    std::function<QCoro::Task<>()> reload;
  };

  // The screen the review goes over; the part lives no longer than it.
  DeckReview(ui::View& screen, QString deckId, const CardDeck& deck, const DeckSettings& settings,
             DeckRecording& recorder, DeckFind& find, Hooks hooks);

  // Ends when the review has closed and the deck is read again.
  QCoro::Task<> start();

 private:
  ui::View& screen_;
  const QString deckId_;
  const CardDeck& deck_;
  const DeckSettings& settings_;
  DeckRecording& recorder_;
  DeckFind& find_;
  Hooks hooks_;
};
