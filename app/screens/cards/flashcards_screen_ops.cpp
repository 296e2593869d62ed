// The deck screen's operations on cards and its undo and redo.
#include <QtCore/QPointer>
#include <algorithm>
#include <utility>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_composer.h"
#include "screens/cards/card_list.h"
#include "screens/cards/card_menus.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/panes/doc_menus.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/popups.h"
#include "ui/theme.h"

namespace {

// The question before cards go: "Cancel", and "Delete" in the error colour; the index of the one pressed.
ui::RouteFuture askDelete(QWidget* anchor, const QString& title) {
  // The answer is 0 for "Cancel" and 1 for "Delete". Callers must go on only when it equals 1, so
  // that a dialog closed without a button deletes nothing.
  auto* card = new ui::DialogScaffold(title);
  card->addAction(QStringLiteral("Cancel"), ui::Button::Variant::Text, [card] { card->close(0); });
  ui::Button* remove =
      card->addAction(QStringLiteral("Delete"), ui::Button::Variant::Text, [card] { card->close(1); });
  remove->setForeground(ui::Theme::of(anchor).colors.error);
  ui::RouteFuture answer = ui::openModalCard(anchor, card);
  const QRect window = anchor->window()->rect();
  // The card stays at least 48 pixels narrower and lower than the window: in a window 360 wide it
  // gets at most 312. The height is asked for after the width is settled, because the wrapped
  // title depends on it.
  const int width = std::min(card->sizeHint().width(), window.width() - 48);
  const QSize size(width, std::min(card->heightForWidth(width), window.height() - 48));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  return answer;
}

// Gives card i the order number (i + 1) × 1024, which fixes the whole deck's order.
QCoro::Task<> applyOrder(QString deck, QStringList order) {
  for (int i = 0; i < order.size(); ++i) co_await Repo::cardSetOrder(deck, order[i], double(i + 1) * 1024);
}

// Restores first and orders last, as a card must exist before it can be given a number. The order
// has to list the restored ids too, or they do not get their old places back.
QCoro::Task<> restoreCards(QString deck, QList<CardSnapshot> snapshots, QStringList order) {
  for (const CardSnapshot& s : snapshots) co_await Repo::cardRestore(deck, s.id, s.front, s.back, s.media);
  co_await applyOrder(deck, order);
}

// Without an order the remaining cards keep their numbers, which is enough when removal is the
// whole change. Passing one also writes back the numbers from before an insertion.
QCoro::Task<> removeCards(QString deck, QList<QString> ids, std::optional<QStringList> order = std::nullopt) {
  for (const QString& id : ids) co_await Repo::cardRemove(deck, id);
  if (order) co_await applyOrder(deck, *order);
}

QString countedCards(int n) {
  return QString::number(n) + (n == 1 ? QStringLiteral(" card") : QStringLiteral(" cards"));
}

}  // namespace

namespace card_ops {

// The result is an index into the deck without the new card, from 0 to count. With 5 cards, top
// gives 0, middle 2 and bottom 5; below an anchor at 2 gives 3. Without an anchor the index is -1,
// so below gives 0, the top.
int placementIndex(ComposerOutcome outcome, int count, int anchorIndex) {
  int at = 0;
  switch (outcome) {
    case ComposerOutcome::top:
      at = 0;
      break;
    case ComposerOutcome::middle:
      at = count / 2;
      break;
    case ComposerOutcome::bottom:
      at = count;
      break;
    case ComposerOutcome::below:
    case ComposerOutcome::keep:
    case ComposerOutcome::discard:
      at = anchorIndex + 1;
      break;
  }
  // Keeps the result valid for an insertion even if the anchor index does not fit the count.
  return std::clamp(at, 0, count);
}

}  // namespace card_ops

// ---- undo ----

void FlashcardsScreen::_record(Step redo, Step undo) { _history.record({std::move(undo), std::move(redo)}); }

// The step writes to the repository only, so the reload afterwards is what brings the result onto
// the screen. The edit is held in this coroutine until its step has finished.
QCoro::Task<> FlashcardsScreen::_undo() {
  std::optional<CardEdit> edit = _history.takeUndo();
  if (!edit) co_return;
  QPointer<View> self = guard();
  co_await edit->undo();
  if (!self) co_return;
  co_await _load();
}

QCoro::Task<> FlashcardsScreen::_redo() {
  std::optional<CardEdit> edit = _history.takeRedo();
  if (!edit) co_return;
  QPointer<View> self = guard();
  co_await edit->redo();
  if (!self) co_return;
  co_await _load();
}

QCoro::Task<bool> FlashcardsScreen::_cardExists(QString cardId) {
  // Existence is judged by whether a front is returned at all, so a card with an empty front text
  // still counts.
  co_return (co_await Repo::cardFront(docId_, cardId)).has_value();
}

// Not a coroutine itself: it hands on applyOrder's task, which owns copies of the id and the order
// and so does not read the screen while writing.
QCoro::Task<> FlashcardsScreen::_applySequence(QStringList order) {
  return applyOrder(docId_, std::move(order));
}

QCoro::Task<> FlashcardsScreen::_restoreCards(QList<CardSnapshot> snapshots, QStringList order) {
  return restoreCards(docId_, std::move(snapshots), std::move(order));
}

// A step can run after its card was removed by other means, so the card is checked first and media
// is not written for one that is gone.
QCoro::Task<> FlashcardsScreen::_restoreExtras(QString cardId, QString media) {
  QPointer<View> self = guard();
  const bool exists = co_await _cardExists(cardId);
  if (!self || !exists) co_return;
  co_await Repo::cardSetMedia(docId_, cardId, media);
}

// ---- adding ----

QCoro::Task<> FlashcardsScreen::_addCard() {
  // The busy flag is set before the first wait and cleared when the composer closes, so a second
  // request in between cannot create another blank card.
  if (viewOnly() || _busyComposing) co_return;
  QPointer<View> self = guard();
  if (!_deck.isEmpty()) _addHint = false;
  // Read before the card is created, so it lacks the new id. It serves both to place the new card
  // and as the order that undo writes back.
  const QStringList oldOrder = _deck.ids();
  // In multi-select the active card does not count as an anchor; the index is then -1 and the
  // composer is told there is no selection.
  const std::optional<QString> anchor = _selection.active() ? std::nullopt : _activeId;
  const int anchorIndex = anchor ? int(oldOrder.indexOf(*anchor)) : -1;
  _busyComposing = true;
  // The blank card exists before the composer opens, because the text controllers, the text saves
  // and the swap all work by card id.
  const QString id = co_await Repo::cardAdd(docId_, QString(), QString());
  if (!self) co_return;
  // The hold is set before the reload, so the deck already knows on loading that this card is to
  // be kept aside.
  _deck.holdAside(id);
  co_await _load();
  if (!self) co_return;
  // The reload did not bring the card, so there is nothing to compose. The hold and the busy flag
  // are released, or adding would stay blocked.
  if (!_deck.held()) {
    _deck.letGo();
    _busyComposing = false;
    co_return;
  }
  ComposerArgs args;
  args.frontCtl = controller(id, false);
  args.backCtl = controller(id, true);
  args.hasSelection = anchorIndex >= 0;
  args.cardCount = int(_deck.size());
  args.sideBySide = _wide;
  args.frontPct = _settings.frontPct;
  args.onTextChanged = [this, id](bool back) { texts_->changed(id, back); };
  args.onSwap = [this, id] {
    // The swap takes the held card as it is at that moment, and only while it is still the one
    // being composed.
    if (const CardData* held = _deck.held(); held && held->id == id) uncaught::launch(_swapCard(*held));
  };
  const ComposerOutcome outcome = co_await card_composer::showCardComposer(this, std::move(args));
  if (!self) co_return;
  _busyComposing = false;
  // Read from the controllers, which hold what was just typed even if its save is still waiting.
  const QString front = controller(id, false)->text().trimmed();
  const QString back = controller(id, true)->text().trimmed();
  const CardData* held = _deck.held();
  const QString media = !held || held->extras.isEmpty() ? QString() : held->extras.encode();
  // Media alone is enough to keep a card; text made only of spaces is not.
  const bool content = !front.isEmpty() || !back.isEmpty() || !media.isEmpty();
  // Keeping a blank card is treated like discarding it: the card made for the composer is removed,
  // and as no step has been recorded yet, undo shows no trace of it.
  if (outcome == ComposerOutcome::discard || (outcome == ComposerOutcome::keep && !content)) {
    texts_->forget(id);
    co_await Repo::cardRemove(docId_, id);
    if (!self) co_return;
    _deck.letGo();
    co_await _load();
    co_return;
  }
  // What the composer typed is the card's text; it is written now rather than after its debounce.
  flushPending();
  const int at = card_ops::placementIndex(outcome, int(oldOrder.size()), anchorIndex);
  QStringList newOrder = oldOrder;
  newOrder.insert(at, id);
  _deck.letGo();
  co_await _applySequence(newOrder);
  if (!self) co_return;
  // The fields are filled by position, back before front; exchanging them would make redo restore
  // the card with its sides reversed.
  const CardSnapshot snap{back, front, id, media};
  const QString deck = docId_;
  // Redo restores the card under the same id, so steps recorded later that name this id still find
  // it. Undo removes it and writes the old order numbers again.
  _record([deck, snap, newOrder]() { return restoreCards(deck, {snap}, newOrder); },
          [deck, id, oldOrder]() { return removeCards(deck, {id}, oldOrder); });
  co_await _load();
  if (!self) co_return;
  _activeId = id;
  _activeBack = false;
  rebuild();
  _restartSelectFade();
  // The first card of a deck and one put at the top show with the list at its top.
  list_->reveal(at <= 0 || _deck.size() <= 1 ? 0 : std::min(at, int(_deck.size()) - 1), true);
}

// ---- one card ----

QCoro::Task<> FlashcardsScreen::_deleteCard(CardData card) {
  QPointer<View> self = guard();
  // Snapshot and order are taken while the card is still in the deck. The order includes its id,
  // which lets undo put it back in its old place and not at an end.
  const CardSnapshot snap = CardSnapshot::of(card);
  const QStringList order = _deck.ids();
  const QString id = card.id;
  const QString deck = docId_;
  _record([deck, id]() { return Repo::cardRemove(deck, id); },
          [deck, snap, order]() { return restoreCards(deck, {snap}, order); });
  co_await Repo::cardRemove(docId_, id);
  if (!self) co_return;
  if (_activeId == id) _activeId.reset();
  co_await _load();
}

QCoro::Task<> FlashcardsScreen::_swapCard(CardData card) {
  const QString id = card.id;
  // One step serves as both undo and redo, since swapping twice gives the start again. It reads
  // the stored sides on each run instead of the card passed in, so text edited since then is
  // exchanged and not overwritten.
  const Step swap = [this, deck = docId_, id]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    const std::optional<QString> front = co_await Repo::cardFront(deck, id);
    const std::optional<QString> back = co_await Repo::cardBack(deck, id);
    if (!self || !front) co_return;
    CardExtras extras = CardExtras::parse(co_await Repo::cardMedia(deck, id));
    if (!self) co_return;
    std::swap(extras.front, extras.back);
    extras.swapped = false;
    // The fields are changed along with the store, and only where the text differs: with "cat" and
    // "chat", the front field becomes "chat". A missing back counts as empty, and a missing
    // controller is skipped.
    if (FindableTextController* ctl = controller(id, false); ctl && ctl->text() != back.value_or(QString()))
      ctl->setText(back.value_or(QString()));
    if (FindableTextController* ctl = controller(id, true); ctl && ctl->text() != *front)
      ctl->setText(*front);
    co_await Repo::cardSetFront(deck, id, back.value_or(QString()));
    co_await Repo::cardSetBack(deck, id, *front);
    if (!self) co_return;
    CardData next;
    next.id = id;
    next.extras = extras;
    // Saved without recording: the swap is already a step, and a second one for its media would
    // need an extra undo.
    co_await _saveExtras(next, false);
  };
  QPointer<View> self = guard();
  // Text typed a moment ago goes in first, so the swap moves it too.
  flushPending();
  _record(swap, swap);
  // The step reads its captures after each wait, so the function object must outlive the run. Here
  // the local does that; in _undo and _redo the edit taken from the history does.
  co_await swap();
  if (!self) co_return;
  co_await _load();
}

QCoro::Task<> FlashcardsScreen::_setCardLevel(CardData card, std::optional<QString> key) {
  if (viewOnly()) co_return;
  QPointer<View> self = guard();
  // The due time is worked out once and stored in the step, so a redo an hour later writes the
  // same time instead of counting from the new moment.
  const CardLevel next = _settings.levelAfter(key, repo::nowMs());
  const CardLevel old{card.level, card.dueMs};
  if (next == old) co_return;
  const QString id = card.id;
  const QString deck = docId_;
  _record([deck, id, next]() { return Repo::cardReviewLevel(deck, id, next.key, next.dueMs); },
          [deck, id, old]() { return Repo::cardReviewLevel(deck, id, old.key, old.dueMs); });
  co_await Repo::cardReviewLevel(docId_, id, next.key, next.dueMs);
  if (!self) co_return;
  // Looked up again by id, because the deck may have been reloaded during the write. Updating the
  // card in place makes a full reload unnecessary.
  if (CardData* live = _deck.find(id)) {
    live->level = next.key;
    live->dueMs = next.dueMs;
  }
  rebuild();
}

QCoro::Task<> FlashcardsScreen::_reorder(int from, int to) {
  if (viewOnly() || !find_->query().isEmpty() || from == to) co_return;
  // The order is read on both sides of the move: the first list is for undo, the second for the
  // write and redo. The row shows its new place before anything is stored.
  const QStringList oldOrder = _deck.ids();
  if (!_deck.move(from, to)) co_return;
  const QStringList newOrder = _deck.ids();
  rebuild();
  const QString deck = docId_;
  _record([deck, newOrder]() { return applyOrder(deck, newOrder); },
          [deck, oldOrder]() { return applyOrder(deck, oldOrder); });
  co_await _applySequence(newOrder);
}

QCoro::Task<> FlashcardsScreen::_saveExtras(CardData card, bool record) {
  QPointer<View> self = guard();
  if (!card.extras.unread.isEmpty()) {
    // What is stored stays; the change is not made, and the card is shown as stored again.
    co_await _load();
    co_return;
  }
  QString old;
  // Must be read before the save below, which replaces it; undo would otherwise restore the new
  // media.
  if (record) old = co_await Repo::cardMedia(docId_, card.id);
  if (!self) co_return;
  co_await card_data::saveCardExtras(docId_, card);
  if (!self) co_return;
  _revision.set(_revision.value() + 1);
  if (!record) co_return;
  const QString now = card.extras.encode();
  // The stored text is parsed and encoded again before comparing, so a mere difference in how it
  // was written down does not become an undo step.
  if (CardExtras::parse(old).encode() == now) co_return;
  const QString id = card.id;
  _record([this, id, now]() { return _restoreExtras(id, now); },
          [this, id, old]() { return _restoreExtras(id, old); });
}

// ---- deck-wide ----

QCoro::Task<> FlashcardsScreen::_toggleOrder() {
  // Any value other than "shuffle" counts as ordered, so the first toggle from it turns shuffle
  // on.
  _settings.playOrder = _settings.playOrder == QStringLiteral("shuffle") ? QStringLiteral("ordered")
                                                                         : QStringLiteral("shuffle");
  rebuild();
  co_await _saveSettings();
}

QCoro::Task<> FlashcardsScreen::_multiDelete() {
  QPointer<View> self = guard();
  const int n = int(_selection.count());
  if (n == 0) co_return;
  const QString title = QStringLiteral("Delete %1?").arg(countedCards(n));
  const QVariant answer = co_await askDelete(this, title);
  if (!self || answer != QVariant(1)) co_return;
  const QStringList order = _deck.ids();
  // The snapshots are taken before the removal, and the order still contains the deleted ids, so
  // undo returns each card to its former place.
  QList<CardSnapshot> snaps;
  for (const CardData& card : _deck.cards())
    if (_selection.contains(card.id)) snaps.append(CardSnapshot::of(card));
  const QStringList ids = _selection.ids();
  const QString deck = docId_;
  _record([deck, ids]() { return removeCards(deck, ids); },
          [deck, snaps, order]() { return restoreCards(deck, snaps, order); });
  co_await removeCards(deck, ids);
  if (!self) co_return;
  _clearMulti();
  co_await _load();
}

// Once copying has begun it works on local values only and does not stop if the screen closes, so
// the copies still get their places.
QCoro::Task<> FlashcardsScreen::_multiDuplicate() {
  if (viewOnly() || _selection.count() == 0) co_return;
  QPointer<View> self = guard();
  const QString deck = docId_;
  const QStringList picked = _selection.ids();
  const QSet<QString> selected(picked.cbegin(), picked.cend());
  const QStringList ids = co_await Repo::cardIds(deck);
  if (!self) co_return;
  QStringList order;
  QList<QString> copies;
  for (const QString& id : ids) {
    order.append(id);
    if (!selected.contains(id)) continue;
    // Each copy goes right behind its original: with a and c chosen from a, b, c, the order
    // becomes a, copy of a, b, c, copy of c.
    const QString copy = co_await Repo::cardCopyTo(deck, id, deck);
    order.append(copy);
    copies.append(copy);
  }
  co_await applyOrder(deck, order);
  QList<CardSnapshot> snaps;
  // The copies are read back with their new ids, so redo restores these same cards rather than
  // making further ones, and a later undo still finds them.
  for (const QString& id : copies) {
    CardSnapshot s;
    s.id = id;
    s.front = (co_await Repo::cardFront(deck, id)).value_or(QString());
    s.back = (co_await Repo::cardBack(deck, id)).value_or(QString());
    s.media = co_await Repo::cardMedia(deck, id);
    snaps.append(s);
  }
  if (!self) co_return;
  _record([deck, snaps, order]() { return restoreCards(deck, snaps, order); },
          [deck, copies]() { return removeCards(deck, copies); });
  _clearMulti();
  co_await _load();
  if (!self) co_return;
  _toast(QStringLiteral("Duplicated ") + countedCards(int(copies.size())));
}

QCoro::Task<> FlashcardsScreen::_multiMoveCopy() {
  if (_selection.count() == 0) co_return;
  QPointer<View> self = guard();
  const QString deck = docId_;
  const QList<DocSummary> decks = co_await Repo::otherDecks(deck);
  if (!self) co_return;
  // First the target deck (or a new one), then whether to move or to copy.
  const doc_header::MenuContent pickDeck = [decks](QWidget*) -> QWidget* {
    QList<QWidget*> rows{doc_header::dockedMenuCaption(QStringLiteral("Move / Copy to"))};
    for (const DocSummary& d : decks)
      rows.append(card_menus::valueItem(doc_kinds::shownTitle(d.title), d.id));
    rows.append(card_menus::valueItem(QStringLiteral("New deck"), QStringLiteral("\x01new")));
    return card_menus::column(rows);
  };
  // Closing either menu leaves everything as it was, because a new deck is created only after both
  // answers are in.
  const QVariant picked = co_await doc_header::showDockedMenu(this, pickDeck);
  if (!self || !picked.isValid()) co_return;
  const doc_header::MenuContent pickKind = [](QWidget*) -> QWidget* {
    return card_menus::column({card_menus::valueItem(QStringLiteral("Move"), QStringLiteral("move")),
                               card_menus::valueItem(QStringLiteral("Copy"), QStringLiteral("copy"))});
  };
  const QVariant kind = co_await doc_header::showDockedMenu(this, pickKind);
  if (!self || !kind.isValid()) co_return;
  QString target = picked.toString();
  QString title;
  // The marker from the menu is replaced by a fresh id, and the deck is created before any card is
  // sent to it.
  if (target == QStringLiteral("\x01new")) {
    target = repo::newId();
    co_await Repo::createDoc(target, QStringLiteral("flashcards"));
    title = QStringLiteral("New deck");
  } else {
    for (const DocSummary& d : decks)
      if (d.id == target) title = doc_kinds::shownTitle(d.title);
  }
  if (!self) co_return;
  const bool copy = kind.toString() == QStringLiteral("copy");
  const QStringList ids = _selection.ids();
  // The loop uses only local values and does not check the screen, so a move of several cards is
  // carried through even if the screen closes midway.
  for (const QString& id : ids) {
    if (copy)
      co_await Repo::cardCopyTo(deck, id, target);
    else
      co_await Repo::cardMoveTo(deck, id, target);
  }
  if (!self) co_return;
  _clearMulti();
  co_await _load();
  if (!self) co_return;
  // Reads, for example, Moved 3 cards to "Spanish".
  _toast((copy ? QStringLiteral("Copied ") : QStringLiteral("Moved ")) + countedCards(int(ids.size())) +
         QStringLiteral(" to \"") + title + u'"');
}
