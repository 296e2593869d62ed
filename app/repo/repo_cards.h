#pragma once
// Repo's flashcard decks: cards, their order and moves, the deck's settings
// and this user's review overlay.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "repo/doc_preview.h"

namespace Repo {

// ---- flashcard decks and the review overlay (repo_cards.cpp) ----
QCoro::Task<QStringList> cardIds(QString deckId);
QCoro::Task<std::optional<QString>> cardFront(QString deckId, QString cardId);
QCoro::Task<std::optional<QString>> cardBack(QString deckId, QString cardId);
QCoro::Task<QString> cardMedia(QString deckId, QString cardId);
QCoro::Task<> cardSetFront(QString deckId, QString cardId, QString text);
QCoro::Task<> cardSetBack(QString deckId, QString cardId, QString text);
QCoro::Task<> cardSetMedia(QString deckId, QString cardId, QString media);
QCoro::Task<> cardSetOrder(QString deckId, QString cardId, double order);
QCoro::Task<QString> cardAdd(QString deckId, QString front, QString back);
QCoro::Task<> cardRemove(QString deckId, QString cardId);
QCoro::Task<> cardRestore(QString deckId, QString cardId, QString front, QString back, QString media);
QCoro::Task<QString> cardCopyTo(QString sourceId, QString cardId, QString targetId);
QCoro::Task<> cardMoveTo(QString sourceId, QString cardId, QString targetId);
QCoro::Task<QString> cardLevel(QString deckId, QString cardId);
QCoro::Task<double> cardDueMs(QString deckId, QString cardId);
// This user's rating; the deck document is not written.
QCoro::Task<> cardReviewLevel(QString deckId, QString cardId, QString level, double dueMs);
QCoro::Task<QList<DocSummary>> otherDecks(QString deckId);
QCoro::Task<QString> deckSettings(QString deckId);
QCoro::Task<> deckSetSettings(QString deckId, QString settings);

}  // namespace Repo
