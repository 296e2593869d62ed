/*
 * Deletes, duplicates, moves or copies the selected cards as one set. These actions share a path:
 * ask or read what is needed, copy the ids and the deck id into locals, write through the
 * repository, then leave multi-select mode and have the deck read again. Deleting and duplicating
 * are also recorded in DeckEdits as a redo and undo pair built from deck_writes calls.
 */
#include "screens/cards/deck_multi_select.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <algorithm>
#include <utility>

#include "base/doc_kinds.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_menus.h"
#include "screens/cards/deck_edits.h"
#include "screens/panes/doc_menus.h"
#include "ui/popups.h"
#include "ui/theme.h"
#include "ui/view.h"

namespace {

// The question before cards go: "Cancel", and "Delete" in the error colour; the index of the one pressed.
ui::RouteFuture askDelete(QWidget* anchor, const QString& title) {
  // The values given to close are the buttons' indexes, and remove tests for 1, so the two have to
  // change together.
  auto* card = new ui::DialogScaffold(title);
  card->addAction(QStringLiteral("Cancel"), ui::Button::Variant::Text, [card] { card->close(0); });
  ui::Button* remove =
      card->addAction(QStringLiteral("Delete"), ui::Button::Variant::Text, [card] { card->close(1); });
  remove->setForeground(ui::Theme::of(anchor).colors.error);
  return ui::openModalCard(anchor, card, true, ui::CardPlacement::Centred);
}

QString countedCards(int n) {
  return QString::number(n) + (n == 1 ? QStringLiteral(" card") : QStringLiteral(" cards"));
}

}  // namespace

DeckMultiSelect::DeckMultiSelect(ui::View& screen, QString deckId, const CardDeck& deck,
                                 CardSelection& selection, DeckEdits& edits, Hooks hooks)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      selection_(selection),
      edits_(edits),
      hooks_(std::move(hooks)) {}

bool DeckMultiSelect::viewOnly() const { return Repo::isViewOnly(deckId_); }

void DeckMultiSelect::selectAll() {
  selection_.addAll(deck_.ids());
  hooks_.changed();
}

void DeckMultiSelect::end() {
  selection_.exit();
  hooks_.changed();
}

QCoro::Task<> DeckMultiSelect::remove() {
  QPointer<ui::View> self = screen_.guard();
  const int n = int(selection_.count());
  if (n == 0) co_return;
  const QString title = QStringLiteral("Delete %1?").arg(countedCards(n));
  const QVariant answer = co_await askDelete(&screen_, title);
  if (!self || answer != QVariant(1)) co_return;
  // Taken before the write, with the selected cards still in it, so that undo can put them back in
  // their places: when B is deleted from A, B, C, the order kept is A, B, C.
  const QStringList order = deck_.ids();
  QList<CardSnapshot> snaps;
  for (const CardData& card : deck_.cards())
    if (selection_.contains(card.id)) snaps.append(CardSnapshot::of(card));
  const QStringList ids = selection_.ids();
  const QString deck = deckId_;
  // Redo comes first, then undo. Both hold copies of the ids, order and snapshots and no `this`,
  // so a replay does not depend on this object.
  edits_.record([deck, ids]() { return deck_writes::removeCards(deck, ids); },
                [deck, snaps, order]() { return deck_writes::restoreCards(deck, snaps, order); });
  co_await deck_writes::removeCards(deck, ids);
  if (!self) co_return;
  // The selection ends before the reload, as its ids no longer name cards of the deck.
  end();
  co_await hooks_.reload();
}

QCoro::Task<> DeckMultiSelect::duplicate() {
  if (viewOnly() || selection_.count() == 0) co_return;
  QPointer<ui::View> self = screen_.guard();
  const QString deck = deckId_;
  const QStringList picked = selection_.ids();
  const QSet<QString> selected(picked.cbegin(), picked.cend());
  const QStringList ids = co_await Repo::cardIds(deck);
  if (!self) co_return;
  QStringList order;
  QList<QString> copies;
  // Builds the new order with each copy right behind its source: A, B, C with A and C selected
  // gives A, A', B, C, C'. The walk follows the repository's order, not the order in which the
  // cards were picked.
  for (const QString& id : ids) {
    order.append(id);
    if (!selected.contains(id)) continue;
    const QString copy = co_await Repo::cardCopyTo(deck, id, deck);
    order.append(copy);
    copies.append(copy);
  }
  // The five cards of that example get 1024, 2048, 3072, 4096 and 5120, which puts the copies in
  // place. Only locals are used up to the guard check below, so the writes go on even if the
  // screen closes.
  co_await deck_writes::applyOrder(deck, order);
  QList<CardSnapshot> snaps;
  for (const QString& id : copies) {
    // Read back from the repository, because the deck in memory does not hold the copies before
    // the reload. The snapshot keeps the copy's id, so redo makes the same cards that undo
    // removes.
    CardSnapshot s;
    s.id = id;
    s.front = (co_await Repo::cardFront(deck, id)).value_or(QString());
    s.back = (co_await Repo::cardBack(deck, id)).value_or(QString());
    s.media = co_await Repo::cardMedia(deck, id);
    snaps.append(s);
  }
  if (!self) co_return;
  edits_.record([deck, snaps, order]() { return deck_writes::restoreCards(deck, snaps, order); },
                [deck, copies]() { return deck_writes::removeCards(deck, copies); });
  end();
  co_await hooks_.reload();
  if (!self) co_return;
  hooks_.say(QStringLiteral("Duplicated ") + countedCards(int(copies.size())));
}

QCoro::Task<> DeckMultiSelect::moveOrCopy() {
  if (selection_.count() == 0) co_return;
  QPointer<ui::View> self = screen_.guard();
  const QString deck = deckId_;
  const QList<DocSummary> decks = co_await Repo::otherDecks(deck);
  if (!self) co_return;
  // First the target deck (or a new one), then whether to move or to copy.
  const doc_header::MenuContent pickDeck = [decks](QWidget*) -> QWidget* {
    QList<QWidget*> rows{doc_header::dockedMenuCaption(QStringLiteral("Move / Copy to"))};
    for (const DocSummary& d : decks)
      rows.append(card_menus::valueItem(doc_kinds::shownTitle(d.title), d.id));
    // Takes the place of a deck id and must equal the literal tested further down, where a new
    // document is created for it.
    rows.append(card_menus::valueItem(QStringLiteral("New deck"), QStringLiteral("\x01new")));
    return card_menus::column(rows);
  };
  const QVariant picked = co_await doc_header::showDockedMenu(&screen_, pickDeck);
  // An invalid value means no choice was made. Nothing is written before both menus are answered,
  // so leaving either one creates no empty deck.
  if (!self || !picked.isValid()) co_return;
  const doc_header::MenuContent pickKind = [](QWidget*) -> QWidget* {
    return card_menus::column({card_menus::valueItem(QStringLiteral("Move"), QStringLiteral("move")),
                               card_menus::valueItem(QStringLiteral("Copy"), QStringLiteral("copy"))});
  };
  const QVariant kind = co_await doc_header::showDockedMenu(&screen_, pickKind);
  if (!self || !kind.isValid()) co_return;
  QString target = picked.toString();
  QString title;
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
  // A copy, because end() leaves the selection while the message still needs the count.
  const QStringList ids = selection_.ids();
  for (const QString& id : ids) {
    if (copy)
      co_await Repo::cardCopyTo(deck, id, target);
    else
      co_await Repo::cardMoveTo(deck, id, target);
  }
  if (!self) co_return;
  end();
  co_await hooks_.reload();
  if (!self) co_return;
  hooks_.say((copy ? QStringLiteral("Copied ") : QStringLiteral("Moved ")) + countedCards(int(ids.size())) +
             QStringLiteral(" to \"") + title + u'"');
}
