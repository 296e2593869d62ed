#pragma once
// The card texts typed on the deck screen: each side is written 500 ms after
// its last change, or at once when flushed, as one undo step; a reload puts
// the stored texts back into the fields that have no change waiting.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>
#include <unordered_map>

#include "base/clock.h"
#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/deck_history.h"

class CardTextControllers;
namespace ui {
class View;
}

class CardTextSaves {
 public:
  static constexpr qint64 kDelayMs = 500;

  // The screen whose lifetime the writes check; the part lives no longer than it.
  CardTextSaves(ui::View& screen, QString deckId, CardDeck& deck, CardTextControllers& controllers,
                DeckHistory& history);

  // The side's field changed: its text is written after the pause.
  void changed(const QString& cardId, bool back);
  bool pending(const QString& cardId, bool back) const;
  // Writes every side still waiting, at once.
  void flush();
  // Drops what waits for the card's sides, unwritten.
  void forget(const QString& cardId);
  // Puts the stored text into the side's field unless a change of it waits.
  void refresh(const QString& cardId, bool back, const QString& text);
  // Puts the text on the side in the deck, its field and the store; nothing for a card gone meanwhile.
  QCoro::Task<> apply(QString cardId, bool back, QString text);

 private:
  void write(const QString& cardId, bool back);
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  CardDeck& deck_;
  CardTextControllers& controllers_;
  DeckHistory& history_;
  std::unordered_map<QString, std::unique_ptr<Timer>> timers_;
};
