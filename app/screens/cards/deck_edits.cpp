/*
 * Writes changes to cards and to the deck's order through the repository and records for each the
 * pair of steps that redo and undo it. The steps capture ids, snapshots and orders by value, so
 * they replay the state of that moment and not the current model. Undo and redo run one step and
 * then reload the deck. The coroutines may outlive the screen, so after a wait they check its
 * guard before they touch a member again.
 */
#include "screens/cards/deck_edits.h"

#include <QtCore/QPointer>
#include <utility>

#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_data.h"
#include "screens/cards/card_text_controllers.h"
#include "screens/cards/deck_find.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/view.h"

namespace deck_writes {

// The arguments are taken by value because the coroutine goes on after its caller's expression has
// ended. Three cards get 1024, 2048 and 3072.
QCoro::Task<> applyOrder(QString deck, QStringList order) {
  for (int i = 0; i < order.size(); ++i) co_await Repo::cardSetOrder(deck, order[i], double(i + 1) * 1024);
}

// The order comes last, when the restored cards exist again and can take their old places.
QCoro::Task<> restoreCards(QString deck, QList<CardSnapshot> snapshots, QStringList order) {
  for (const CardSnapshot& s : snapshots) co_await Repo::cardRestore(deck, s.id, s.front, s.back, s.media);
  co_await applyOrder(deck, order);
}

// Without an order the remaining cards keep the numbers they have.
QCoro::Task<> removeCards(QString deck, QList<QString> ids, std::optional<QStringList> order) {
  for (const QString& id : ids) co_await Repo::cardRemove(deck, id);
  if (order) co_await applyOrder(deck, *order);
}

}  // namespace deck_writes

DeckEdits::DeckEdits(ui::View& screen, QString deckId, CardDeck& deck, const DeckSettings& settings,
                     CardTextControllers& controllers, const DeckFind& find, DeckHistory& history,
                     Observable<int>& revision, Hooks hooks)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      settings_(settings),
      controllers_(controllers),
      find_(find),
      history_(history),
      revision_(revision),
      hooks_(std::move(hooks)) {}

bool DeckEdits::viewOnly() const { return Repo::isViewOnly(deckId_); }

// Callers pass redo first, while the history entry holds undo first; the two have the same type,
// so a mix-up would compile.
void DeckEdits::record(Step redo, Step undo) { history_.record({std::move(undo), std::move(redo)}); }

QCoro::Task<> DeckEdits::undo() {
  // The entry stays in this coroutine's frame while its step runs, since a step that is itself a
  // coroutine reads its captures from the stored function. With nothing to undo there is no reload
  // either.
  std::optional<CardEdit> edit = history_.takeUndo();
  if (!edit) co_return;
  QPointer<ui::View> self = screen_.guard();
  co_await edit->undo();
  if (!self) co_return;
  co_await hooks_.reload();
}

QCoro::Task<> DeckEdits::redo() {
  std::optional<CardEdit> edit = history_.takeRedo();
  if (!edit) co_return;
  QPointer<ui::View> self = screen_.guard();
  co_await edit->redo();
  if (!self) co_return;
  co_await hooks_.reload();
}

QCoro::Task<> DeckEdits::remove(CardData card) {
  QPointer<ui::View> self = screen_.guard();
  // The snapshot and the order are taken before the delete; afterwards the undo step would have
  // nothing to bring the card back from.
  const CardSnapshot snap = CardSnapshot::of(card);
  const QStringList order = deck_.ids();
  const QString id = card.id;
  const QString deck = deckId_;
  record([deck, id]() { return Repo::cardRemove(deck, id); },
         [deck, snap, order]() { return deck_writes::restoreCards(deck, {snap}, order); });
  co_await Repo::cardRemove(deckId_, id);
  if (!self) co_return;
  hooks_.removed(id);
  co_await hooks_.reload();
}

QCoro::Task<> DeckEdits::swap(CardData card) {
  const QString id = card.id;
  // The same step serves as undo and redo, because swapping twice gives the first state again. It
  // reads the stored sides each time it runs, so text edited since then is swapped as it now
  // stands.
  const Step swapSides = [this, deck = deckId_, id]() -> QCoro::Task<> {
    QPointer<ui::View> self = screen_.guard();
    const std::optional<QString> front = co_await Repo::cardFront(deck, id);
    const std::optional<QString> back = co_await Repo::cardBack(deck, id);
    // A missing front means that the card no longer exists, so nothing is written. A missing back
    // is treated as empty text.
    if (!self || !front) co_return;
    CardExtras extras = CardExtras::parse(co_await Repo::cardMedia(deck, id));
    if (!self) co_return;
    std::swap(extras.front, extras.back);
    extras.swapped = false;
    // Open editors take the new text too, or they would go on showing the side as it was. Equal
    // text is not set again.
    if (FindableTextController* ctl = controllers_.get(id, false);
        ctl && ctl->text() != back.value_or(QString()))
      ctl->setText(back.value_or(QString()));
    if (FindableTextController* ctl = controllers_.get(id, true); ctl && ctl->text() != *front)
      ctl->setText(*front);
    co_await Repo::cardSetFront(deck, id, back.value_or(QString()));
    co_await Repo::cardSetBack(deck, id, *front);
    if (!self) co_return;
    CardData next;
    next.id = id;
    next.extras = extras;
    // Saved without a record, since the whole swap is already one undo step.
    co_await saveExtras(next, false);
  };
  QPointer<ui::View> self = screen_.guard();
  // Text typed a moment ago goes in first, so the swap moves it too.
  hooks_.flush();
  record(swapSides, swapSides);
  co_await swapSides();
  if (!self) co_return;
  co_await hooks_.reload();
}

QCoro::Task<> DeckEdits::setLevel(CardData card, std::optional<QString> key) {
  if (viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  // The due time is worked out once, here. Redo writes this same time again instead of counting
  // from the moment of the redo.
  const CardLevel next = settings_.levelAfter(key, repo::nowMs());
  const CardLevel old{card.level, card.dueMs};
  if (next == old) co_return;
  const QString id = card.id;
  const QString deck = deckId_;
  record([deck, id, next]() { return Repo::cardReviewLevel(deck, id, next.key, next.dueMs); },
         [deck, id, old]() { return Repo::cardReviewLevel(deck, id, old.key, old.dueMs); });
  co_await Repo::cardReviewLevel(deckId_, id, next.key, next.dueMs);
  if (!self) co_return;
  // The card is looked up again after the write, as the model may have been reloaded meanwhile.
  // Updating it in place spares a reload.
  if (CardData* live = deck_.find(id)) {
    live->level = next.key;
    live->dueMs = next.dueMs;
  }
  hooks_.changed();
}

QCoro::Task<> DeckEdits::reorder(int from, int to) {
  // Under a find query the rows are only part of the deck, so their positions would not be deck
  // positions.
  if (viewOnly() || !find_.query().isEmpty() || from == to) co_return;
  const QStringList oldOrder = deck_.ids();
  if (!deck_.move(from, to)) co_return;
  const QStringList newOrder = deck_.ids();
  // The rows show the new order before the writes are done.
  hooks_.changed();
  const QString deck = deckId_;
  record([deck, newOrder]() { return deck_writes::applyOrder(deck, newOrder); },
         [deck, oldOrder]() { return deck_writes::applyOrder(deck, oldOrder); });
  co_await deck_writes::applyOrder(deckId_, newOrder);
}

QCoro::Task<> DeckEdits::saveExtras(CardData card, bool record) {
  QPointer<ui::View> self = screen_.guard();
  // Saving extras that were read only in part would drop the rest, so the stored state is loaded
  // again instead.
  if (!card.extras.unread.isEmpty()) {
    co_await hooks_.reload();
    co_return;
  }
  QString old;
  // Read before the save overwrites it, as this is what undo puts back.
  if (record) old = co_await Repo::cardMedia(deckId_, card.id);
  if (!self) co_return;
  co_await card_data::saveCardExtras(deckId_, card);
  if (!self) co_return;
  revision_.set(revision_.value() + 1);
  if (!record) co_return;
  const QString now = card.extras.encode();
  // The old media is parsed and encoded again before the comparison, so a mere difference in
  // notation makes no undo step.
  if (CardExtras::parse(old).encode() == now) co_return;
  const QString id = card.id;
  this->record([this, id, now]() { return restoreExtras(id, now); },
               [this, id, old]() { return restoreExtras(id, old); });
}

QCoro::Task<> DeckEdits::restoreExtras(QString cardId, QString media) {
  QPointer<ui::View> self = screen_.guard();
  // A replay may come after the card was removed; the front serves as the test of whether it still
  // exists.
  const bool exists = (co_await Repo::cardFront(deckId_, cardId)).has_value();
  if (!self || !exists) co_return;
  co_await Repo::cardSetMedia(deckId_, cardId, media);
}
