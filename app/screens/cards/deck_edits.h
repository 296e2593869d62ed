#pragma once
// The deck screen's changes to one card and to the deck's order, and undo
// and redo over them: each change is written through the repository as one
// undo step, and the deck is read again after it. The writes of whole sets
// of cards that the steps replay are here too.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/deck_history.h"

class CardTextControllers;
class DeckFind;
namespace ui {
class View;
}

namespace deck_writes {
// Gives card i the order number (i + 1) × 1024, which fixes the whole deck's order.
QCoro::Task<> applyOrder(QString deck, QStringList order);
// Makes the cards again as they were, then applies the order.
QCoro::Task<> restoreCards(QString deck, QList<CardSnapshot> snapshots, QStringList order);
QCoro::Task<> removeCards(QString deck, QList<QString> ids, std::optional<QStringList> order = std::nullopt);
}  // namespace deck_writes

class DeckEdits {
 public:
  // One side of an undo entry: it replays what it captured when the entry was made.
  using Step = std::function<QCoro::Task<>()>;
  struct Hooks {
    // Writes the card texts still waiting for their save.
    std::function<void()> flush;
    // Reads the deck again into the model.
    std::function<QCoro::Task<>()> reload;
    // The card rows show what changed.
    std::function<void()> changed;
    // The card went from the deck.
    std::function<void(const QString& cardId)> removed;
  };

  // The screen whose lifetime the writes check; the part lives no longer than it. While `find` filters the
  // list, nothing reorders.
  DeckEdits(ui::View& screen, QString deckId, CardDeck& deck, const DeckSettings& settings,
            CardTextControllers& controllers, const DeckFind& find, DeckHistory& history,
            Observable<int>& revision, Hooks hooks);

  void record(Step redo, Step undo);
  QCoro::Task<> undo();
  QCoro::Task<> redo();
  QCoro::Task<> remove(CardData card);
  QCoro::Task<> swap(CardData card);
  // Sets the card's level by hand (none clears it); nothing when it stays as it is.
  QCoro::Task<> setLevel(CardData card, std::optional<QString> key);
  QCoro::Task<> reorder(int from, int to);
  // Stores the card's media; with `record`, a change is an undo step. Media of a kind this version does
  // not read are never overwritten: the card is shown as stored again.
  QCoro::Task<> saveExtras(CardData card, bool record = true);

 private:
  QCoro::Task<> restoreExtras(QString cardId, QString media);
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  CardDeck& deck_;
  const DeckSettings& settings_;
  CardTextControllers& controllers_;
  const DeckFind& find_;
  DeckHistory& history_;
  Observable<int>& revision_;
  Hooks hooks_;
};
