#pragma once
// Find over a deck's cards: the query that filters the shown cards (a card
// matches when its front or back holds the query, letter case aside), and
// the place of the match found last by the steps through the matches.
#include <QtCore/QList>
#include <QtCore/QString>

#include "screens/cards/model/card_data.h"

class CardFind {
 public:
  const QString& query() const { return query_; }
  // False when the query stays as it was.
  bool setQuery(const QString& text);
  bool matches(const CardData& card) const;
  // The cards that match, in their order; all of them without a query.
  QList<CardData> shown(const QList<CardData>& cards) const;
  // The index of the next match (direction +1) or the previous one (-1) among `count` matches of
  // `query`, going round at either end; a new query starts again from the first or the last. -1 when
  // nothing matches.
  int step(const QString& query, int count, int direction);

 private:
  QString query_;
  QString stepQuery_;
  int stepIndex_ = -1;
};
