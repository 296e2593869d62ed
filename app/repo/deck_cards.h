#pragma once
// A whole deck read in one pass, for opening it: every card's texts and media
// with this account's review state.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>

struct CardRecord {
  QString id;
  QString front;  // "" when absent
  QString back;
  QString media;
  QString level;
  double dueMs = 0;
};

namespace Repo {
// The deck's cards in deck order; review seeds met on the way are stored together at the end.
QCoro::Task<QList<CardRecord>> deckCards(QString deckId);
}  // namespace Repo
