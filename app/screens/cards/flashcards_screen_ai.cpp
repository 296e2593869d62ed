// The deck screen's AI menus, the deck's own and the one for chosen cards,
// and the one undo step each AI change to the deck becomes.
#include <QtCore/QHash>
#include <QtCore/QPointer>

#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/deck_ai.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/panes/doc_chrome.h"

namespace {

// Puts the cards' texts and media back as the snapshots hold them.
QCoro::Task<> writeSnapshots(QString deck, QList<CardSnapshot> snapshots) {
  for (const CardSnapshot& s : snapshots) {
    co_await Repo::cardSetFront(deck, s.id, s.front);
    co_await Repo::cardSetBack(deck, s.id, s.back);
    co_await Repo::cardSetMedia(deck, s.id, s.media);
  }
}

// The cards the AI added go first, then the changed ones get their earlier texts and media back.
// No order is written, since removing cards does not change how the remaining ones stand to each
// other.
QCoro::Task<> undoAiChange(QString deck, QList<CardSnapshot> before, QStringList added) {
  for (const QString& id : added) co_await Repo::cardRemove(deck, id);
  co_await writeSnapshots(deck, before);
}

// Goes forward again from the state undo left: changed cards get their later content, and added
// cards return under the ids they had, so a further undo can still remove them by those ids.
QCoro::Task<> redoAiChange(QString deck, QList<CardSnapshot> after, QList<CardSnapshot> added,
                           QStringList order) {
  co_await writeSnapshots(deck, after);
  for (const CardSnapshot& s : added) co_await Repo::cardRestore(deck, s.id, s.front, s.back, s.media);
  // Without added cards nothing has moved, so the order numbers are left alone.
  if (added.isEmpty()) co_return;
  // Each place becomes a multiple of 1024: three ids get 1024, 2048 and 3072. The whole list is
  // rewritten, so restored cards fall between the right neighbours.
  for (int i = 0; i < order.size(); ++i) co_await Repo::cardSetOrder(deck, order[i], double(i + 1) * 1024);
}

}  // namespace

QCoro::Task<> FlashcardsScreen::_aiMenu() {
  if (viewOnly()) co_return;
  QPointer<View> self = guard();
  // A copy from before the menu opens: the chosen action works on these cards even if the deck is
  // reloaded while the menu waits.
  const QList<CardData> cards = _deck.cards();
  auto choosing =
      ai_ui::showAiMenu(this, deck_ai::deckEntries(cards), deck_ai::deckCaption(int(cards.size())));
  const QVariant chosen = co_await choosing;
  // The screen may have gone during the wait, which empties the guard. An invalid answer means
  // nothing was picked.
  if (!self || !chosen.isValid()) co_return;
  const QString value = chosen.toString();
  const std::vector<CardData> all(cards.begin(), cards.end());
  QWidget* context = this;
  const QString deck = docId_;
  // The choice only decides which job is built; it starts inside _aiUndoable, after the deck's
  // earlier state has been captured.
  AiDeckAction run;
  if (value == u"fill") {
    run = [context, deck, all] { return ai_cards::aiWriteBacks(context, deck, all); };
  } else if (value == u"custom") {
    run = [context, deck, all] { return ai_cards::aiCustomWriteBacks(context, deck, all, true); };
  } else if (value == u"topic") {
    run = [context, deck] { return ai_cards::aiCardsFromTopic(context, deck); };
  } else if (value == u"pdf") {
    run = [context, deck] { return ai_cards::aiCardsFromPdf(context, deck); };
  } else {
    co_return;
  }
  auto applying = _aiUndoable(run);
  co_await applying;
}

QCoro::Task<> FlashcardsScreen::_aiOnCards(QList<CardData> cards) {
  if (cards.isEmpty() || viewOnly()) co_return;
  QPointer<View> self = guard();
  auto puttingAway = doc_header::putKeyboardAway();
  co_await puttingAway;
  if (!self) co_return;
  const int count = int(cards.size());
  auto choosing = ai_ui::showAiMenu(this, deck_ai::cardsEntries(count), deck_ai::cardsCaption(count));
  const QVariant chosen = co_await choosing;
  if (!self || !chosen.isValid()) co_return;
  const QString value = chosen.toString();
  const std::vector<CardData> picked(cards.begin(), cards.end());
  QWidget* context = this;
  const QString deck = docId_;
  AiDeckAction run;
  if (value == u"custom") {
    run = [context, deck, picked] { return ai_cards::aiCustomWriteBacks(context, deck, picked); };
  } else if (value == u"write") {
    run = [context, deck, picked] { return ai_cards::aiWriteBacks(context, deck, picked, true); };
  } else {
    co_return;
  }
  // Read before the job starts: a job begun outside multi-select must not end a selection the user
  // makes while it runs.
  const bool wasMulti = _selection.active();
  auto applying = _aiUndoable(run, wasMulti);
  co_await applying;
}

// Runs the job between two views of the deck and records the difference as one step. If a
// cancelled job is still settling, it waits and records the difference again from the same
// starting point, so late writes land in the same step.
QCoro::Task<int> FlashcardsScreen::_aiUndoable(AiDeckAction run, bool endMulti) {
  QPointer<View> self = guard();
  // Pending typed text is written ahead of the snapshot and the job, not in the middle of the AI's
  // writes.
  flushPending();
  const QHash<QString, CardSnapshot> before = _deck.snapshots();
  auto running = run();
  const int count = co_await running;
  if (!self) co_return count;
  // After a cancel the job may still write what a request in flight brings: the step waits for it.
  const bool settling = ai_cards::settlingJobs() > 0;
  // A count of zero or less with nothing settling leaves no change to show, so there is neither a
  // reload nor a step.
  if (count <= 0 && !settling) co_return count;
  if (count > 0 && endMulti && _selection.active()) _clearMulti();
  bool recorded = false;
  if (count > 0) {
    co_await _load();
    if (!self) co_return count;
    recorded = _recordAiStep(before);
  }
  if (!settling) co_return count;
  // Taken after this job's own step was recorded, so that step does not count as something else
  // happening. A different number later means the history moved during the wait.
  const int moves = _history.moves();
  auto waiting = ai_cards::_allSettled();
  co_await waiting;
  if (!self) co_return count;
  flushPending();
  // Something else became a step meanwhile: the late writes stay out of this one.
  if (_history.moves() != moves) co_return count;
  // The reload is another wait in which the user can act, hence the second look at the history
  // after it.
  co_await _load();
  if (!self || _history.moves() != moves) co_return count;
  // The history has not moved, so the newest step is still this job's. It is replaced by a wider
  // one: if 3 cards were written before the cancel and 2 after it, a single undo covers all 5.
  if (recorded) _history.dropNewest();
  _recordAiStep(before);
  co_return count;
}

// Compares the loaded deck with the given snapshots, so a reload must come first or the AI's
// writes are missed. An empty difference records nothing and returns false. The closures hold
// copies of the change, not the screen.
bool FlashcardsScreen::_recordAiStep(const QHash<QString, CardSnapshot>& before) {
  const DeckChange change = _deck.changesSince(before);
  if (change.isEmpty()) return false;
  const QString deck = docId_;
  _record([deck, change]() { return redoAiChange(deck, change.now, change.added, change.order); },
          [deck, change]() { return undoAiChange(deck, change.was, change.addedIds()); });
  return true;
}

QList<CardData> FlashcardsScreen::_selectedInOrder() const { return _deck.among(_selection.ids()); }
