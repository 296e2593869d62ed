// Flashcard decks: the cards of the deck document, and the review state,
// which is personal. Each user's level, due time and ratings of a card live
// in the card overlay; the deck's own review fields only seed it.
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "base/doc_kinds.h"
#include "base/total_order.h"
#include "bridge/qen.h"
#include "repo/content_reads.h"
#include "repo/deck_cards.h"
#include "repo/repo_internal.h"

namespace {

using doc_kinds::kFlashcards;
const QString kValue = QStringLiteral("v");
const QString kLevel = QStringLiteral("level");
const QString kDueMs = QStringLiteral("dueMs");
const QString kReps = QStringLiteral("reps");
const QString kLastReviewMs = QStringLiteral("lastReviewMs");

// The card's order, or its creation time when the order is 0.
double effectiveCardOrder(const QString& cardId, double order) {
  if (order != 0) return order;
  bool ok = false;
  const qint64 micros = cardId.toLongLong(&ok);
  return ok ? double(micros) / 1000 : 0;
}

// The positions of the orders from the first card to the last.
std::vector<qsizetype> deckPositions(const std::vector<double>& orders) {
  std::vector<qsizetype> at(orders.size());
  std::iota(at.begin(), at.end(), qsizetype(0));
  std::ranges::sort(at, [&](qsizetype a, qsizetype b) { return total_order::cmp(orders[a], orders[b]) < 0; });
  return at;
}

stored_json::Object reviewValue(const QString& level, double dueMs, double reps, double lastReviewMs) {
  return {{kLevel, stored_json::Value(level)},
          {kDueMs, stored_json::Value(dueMs)},
          {kReps, stored_json::Value(reps)},
          {kLastReviewMs, stored_json::Value(lastReviewMs)}};
}

}  // namespace

// ---- cards of the deck document ----

QStringList Repo::_sortedCardIds(const QString& deckId) {
  const QStringList ids = qen::cardIds(deckId);
  std::vector<double> orders;
  orders.reserve(size_t(ids.size()));
  for (const QString& id : ids) orders.push_back(effectiveCardOrder(id, qen::cardOrder(deckId, id)));
  QStringList sorted;
  sorted.reserve(ids.size());
  for (const qsizetype i : deckPositions(orders)) sorted.push_back(ids[i]);
  return sorted;
}

QStringList content_reads::cardIds(const QString& deckId) { return Repo::_sortedCardIds(deckId); }

QCoro::Task<QStringList> Repo::cardIds(QString deckId) { co_return _sortedCardIds(deckId); }

QCoro::Task<std::optional<QString>> Repo::cardFront(QString deckId, QString cardId) {
  co_return qen::cardFront(deckId, cardId);
}

QCoro::Task<std::optional<QString>> Repo::cardBack(QString deckId, QString cardId) {
  co_return qen::cardBack(deckId, cardId);
}

QCoro::Task<QString> Repo::cardMedia(QString deckId, QString cardId) {
  co_return qen::cardMedia(deckId, cardId);
}

// The deck screen debounces its own text saves, so these write unchecked.
QCoro::Task<> Repo::cardSetFront(QString deckId, QString cardId, QString text) {
  qen::cardSetFront(deckId, cardId, text, repo::nowMs());
  _touch(deckId, DocChange::text);
  co_return;
}

QCoro::Task<> Repo::cardSetBack(QString deckId, QString cardId, QString text) {
  qen::cardSetBack(deckId, cardId, text, repo::nowMs());
  _touch(deckId, DocChange::text);
  co_return;
}

QCoro::Task<> Repo::cardSetMedia(QString deckId, QString cardId, QString media) {
  qen::cardSetMedia(deckId, cardId, media, repo::nowMs());
  _touch(deckId, DocChange::media);
  co_return;
}

QCoro::Task<> Repo::cardSetOrder(QString deckId, QString cardId, double order) {
  qen::cardSetOrder(deckId, cardId, order, repo::nowMs());
  _touch(deckId, DocChange::structure);
  co_return;
}

QCoro::Task<QString> Repo::cardAdd(QString deckId, QString front, QString back) {
  const QString cardId = repo::newId();
  qen::cardAdd(deckId, cardId, front, back, repo::nowMs());
  _touch(deckId, DocChange::structure);
  co_return cardId;
}

QCoro::Task<> Repo::cardRemove(QString deckId, QString cardId) {
  qen::cardRemove(deckId, cardId, repo::nowMs());
  _touch(deckId, DocChange::structure);
  co_return;
}

QCoro::Task<> Repo::cardRestore(QString deckId, QString cardId, QString front, QString back, QString media) {
  const double now = repo::nowMs();
  qen::cardAdd(deckId, cardId, front, back, now);
  if (!media.isEmpty()) qen::cardSetMedia(deckId, cardId, media, now);
  _touch(deckId, DocChange::structure);
  co_return;
}

// Neither order nor review state travel: the copy sorts by its creation
// time and starts from the target deck's seed.
QCoro::Task<QString> Repo::cardCopyTo(QString sourceId, QString cardId, QString targetId) {
  const QString copy = repo::newId();
  const double now = repo::nowMs();
  qen::cardAdd(targetId, copy, qen::cardFront(sourceId, cardId).value_or(QString()),
               qen::cardBack(sourceId, cardId).value_or(QString()), now);
  const QString media = qen::cardMedia(sourceId, cardId);
  if (!media.isEmpty()) qen::cardSetMedia(targetId, copy, media, now);
  _touch(targetId, DocChange::structure);
  co_return copy;
}

QCoro::Task<> Repo::cardMoveTo(QString sourceId, QString cardId, QString targetId) {
  co_await cardCopyTo(sourceId, cardId, targetId);
  qen::cardRemove(sourceId, cardId, repo::nowMs());
  _touch(sourceId, DocChange::structure);
}

QCoro::Task<QList<DocSummary>> Repo::otherDecks(QString deckId) {
  QList<DocSummary> decks;
  for (const QString& id : qen::listDocIds()) {
    if (id == deckId || _state._demoSandboxIds.contains(id) || qen::docKind(id) != kFlashcards) continue;
    if (qen::isTrashed(id) || qen::isArchived(id)) continue;
    decks.push_back(DocSummary{id, kFlashcards, qen::docTitle(id)});
  }
  std::vector<QString> lower;
  for (const DocSummary& deck : decks) lower.push_back(deck.title.toLower());
  std::vector<qsizetype> at(lower.size());
  std::iota(at.begin(), at.end(), qsizetype(0));
  std::ranges::sort(at, [&](qsizetype a, qsizetype b) { return lower[a] < lower[b]; });
  QList<DocSummary> sorted;
  for (const qsizetype i : at) sorted.push_back(decks[i]);
  co_return sorted;
}

QCoro::Task<QString> Repo::deckSettings(QString deckId) { co_return qen::cardsSettings(deckId); }

QCoro::Task<> Repo::deckSetSettings(QString deckId, QString settings) {
  if (qen::cardsSettings(deckId) == settings) co_return;
  qen::cardsSetSettings(deckId, settings, repo::nowMs());
  _touch(deckId, DocChange::settings);
}

// ---- the review overlay ----

QString Repo::_cardKey(const QString& deckId, const QString& cardId) { return deckId + u':' + cardId; }

namespace {

// The overlay entry takes the value with its stamp; nothing is saved.
void putCardOv(const QString& deckId, const QString& cardId, const stored_json::Object& value) {
  const QString key = Repo::_cardKey(deckId, cardId);
  const stored_json::Object* found = Repo::_state._cardOv.find(key);
  stored_json::Object entry = found ? *found : stored_json::Object{};
  stored_json::setMember(entry, kValue, stored_json::Value(value));
  stored_json::setMember(entry, QStringLiteral("vT"), stored_json::Value(double(Clock::nowMs())));
  Repo::_state._cardOv.set(key, std::move(entry));
}

void saveCardOvChange() {
  Repo::_saveCardOv();
  Repo::_state._cardPrefsDirty = true;
  Repo::_saveCardPrefsSync();
  if (Repo::driveConnected()) Repo::_armPushTimer();
}

// This user's review value of the card, when the overlay holds one.
const stored_json::Object* overlayValue(const QString& deckId, const QString& cardId) {
  const stored_json::Object* entry = Repo::_state._cardOv.find(Repo::_cardKey(deckId, cardId));
  const stored_json::Value* value = entry ? stored_json::memberOf(*entry, kValue) : nullptr;
  return value ? value->asObject() : nullptr;
}

// The review value seeded from the deck's own level and due time. A seed that
// says anything enters the overlay: saved at once, or, with seededUnsaved,
// left for the caller to save and the flag set.
stored_json::Object seedCardOv(const QString& deckId, const QString& cardId, const QString& level,
                               double dueMs, bool* seededUnsaved) {
  stored_json::Object seed = reviewValue(level, dueMs, 0, 0);
  // Fixed once it says anything, so later changes of the deck's own fields
  // do not move this user's schedule.
  if (level.isEmpty() && dueMs == 0) return seed;
  if (seededUnsaved) {
    putCardOv(deckId, cardId, seed);
    *seededUnsaved = true;
  } else {
    Repo::_setCardOv(deckId, cardId, seed);
  }
  return seed;
}

}  // namespace

stored_json::Object Repo::_cardOvOrSeed(const QString& deckId, const QString& cardId) {
  if (const stored_json::Object* value = overlayValue(deckId, cardId)) return *value;
  return seedCardOv(deckId, cardId, qen::cardLevel(deckId, cardId), qen::cardDueMs(deckId, cardId), nullptr);
}

void Repo::_setCardOv(const QString& deckId, const QString& cardId, const stored_json::Object& value) {
  putCardOv(deckId, cardId, value);
  saveCardOvChange();
}

QCoro::Task<QString> Repo::cardLevel(QString deckId, QString cardId) {
  co_return stored_json::stringOr(stored_json::memberOf(_cardOvOrSeed(deckId, cardId), kLevel));
}

QCoro::Task<double> Repo::cardDueMs(QString deckId, QString cardId) {
  co_return stored_json::numberOr(stored_json::memberOf(_cardOvOrSeed(deckId, cardId), kDueMs), 0);
}

QCoro::Task<QList<CardRecord>> Repo::deckCards(QString deckId) {
  // One native read of the whole deck, seven texts a card.
  constexpr qsizetype kRowTexts = 7;
  const QStringList rows = qen::cardRows(deckId);
  const qsizetype count = rows.size() / kRowTexts;
  std::vector<double> orders;
  orders.reserve(size_t(count));
  for (qsizetype i = 0; i < count; ++i)
    orders.push_back(effectiveCardOrder(rows[i * kRowTexts], rows[i * kRowTexts + 5].toDouble()));
  QList<CardRecord> cards;
  cards.reserve(count);
  bool seeded = false;
  for (const qsizetype i : deckPositions(orders)) {
    const QString* row = rows.constData() + i * kRowTexts;
    const stored_json::Object* known = overlayValue(deckId, row[0]);
    stored_json::Object seed;
    if (!known) seed = seedCardOv(deckId, row[0], row[4], row[6].toDouble(), &seeded);
    const stored_json::Object& review = known ? *known : seed;
    cards.append(CardRecord{row[0], row[1], row[2], row[3],
                            stored_json::stringOr(stored_json::memberOf(review, kLevel)),
                            stored_json::numberOr(stored_json::memberOf(review, kDueMs), 0)});
  }
  // One save for every seed of the pass, instead of one per card.
  if (seeded) saveCardOvChange();
  co_return cards;
}

QCoro::Task<> Repo::cardReviewLevel(QString deckId, QString cardId, QString level, double dueMs) {
  // A review of a card removed meanwhile (here or by a sync) has nothing to land on.
  if (!qen::cardIds(deckId).contains(cardId))
    throw std::invalid_argument("the card is no longer in the deck");
  const double reps = stored_json::numberOr(stored_json::memberOf(_cardOvOrSeed(deckId, cardId), kReps), 0);
  _setCardOv(deckId, cardId, reviewValue(level, dueMs, reps + 1, double(Clock::nowMs())));
  co_return;
}
