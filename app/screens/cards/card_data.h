#pragma once
// A deck's cards read from the repository and a card's media written to it.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>

#include "screens/cards/model/card_data.h"

namespace card_data {

// The deck's cards in deck order, with this account's levels and due times.
QCoro::Task<QList<CardData>> loadDeckCards(QString deckId);
// Stores the card's media as its media text, "{}" when empty.
QCoro::Task<> saveCardExtras(QString deckId, CardData card);

}  // namespace card_data
