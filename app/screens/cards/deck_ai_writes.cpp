/*
 * Opens the AI menus, runs the chosen job and turns what it changed in the deck into one undo
 * step. Both menus end in undoable, which saves waiting texts, takes snapshots, runs the job,
 * reloads the model and lets recordStep compare it with the snapshots. The closures recorded there
 * hold copies and work on the store by card id, without this object. After a wait, members are
 * used only once the screen is known to live.
 */
#include "screens/cards/deck_ai_writes.h"

#include <QtCore/QPointer>
#include <utility>

#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/deck_ai.h"
#include "screens/panes/doc_chrome.h"
#include "ui/view.h"

namespace {

// Puts the cards' texts and media back as the snapshots hold them.
QCoro::Task<> writeSnapshots(QString deck, QList<CardSnapshot> snapshots) {
  for (const CardSnapshot& s : snapshots) {
    co_await Repo::cardSetFront(deck, s.id, s.front);
    co_await Repo::cardSetBack(deck, s.id, s.back);
    co_await Repo::cardSetMedia(deck, s.id, s.media);
  }
}

QCoro::Task<> undoAiChange(QString deck, QList<CardSnapshot> before, QStringList added) {
  for (const QString& id : added) co_await Repo::cardRemove(deck, id);
  co_await writeSnapshots(deck, before);
}

QCoro::Task<> redoAiChange(QString deck, QList<CardSnapshot> after, QList<CardSnapshot> added,
                           QStringList order) {
  co_await writeSnapshots(deck, after);
  // Restored under their old ids, so that the order, which names them, still fits.
  for (const CardSnapshot& s : added) co_await Repo::cardRestore(deck, s.id, s.front, s.back, s.media);
  if (added.isEmpty()) co_return;
  // Order values are 1024 apart: the first card gets 1024, the second 2048, the third 3072.
  for (int i = 0; i < order.size(); ++i) co_await Repo::cardSetOrder(deck, order[i], double(i + 1) * 1024);
}

}  // namespace

DeckAiWrites::DeckAiWrites(ui::View& screen, QString deckId, const CardDeck& deck,
                           const CardSelection& selection, DeckHistory& history, Hooks hooks)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      selection_(selection),
      history_(history),
      hooks_(std::move(hooks)) {}

bool DeckAiWrites::viewOnly() const { return Repo::isViewOnly(deckId_); }

QCoro::Task<> DeckAiWrites::deckMenu() {
  if (viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  const QList<CardData> cards = deck_.cards();
  auto choosing =
      ai_ui::showAiMenu(&screen_, deck_ai::deckEntries(cards), deck_ai::deckCaption(int(cards.size())));
  const QVariant chosen = co_await choosing;
  if (!self || !chosen.isValid()) co_return;
  const QString value = chosen.toString();
  // The job gets the cards as they stood when the menu opened, not as they are at the choice.
  const std::vector<CardData> all(cards.begin(), cards.end());
  QWidget* context = &screen_;
  const QString deck = deckId_;
  Action run;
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
  auto applying = undoable(run);
  co_await applying;
}

QCoro::Task<> DeckAiWrites::cardsMenu(QList<CardData> cards) {
  if (cards.isEmpty() || viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  auto puttingAway = doc_header::putKeyboardAway();
  co_await puttingAway;
  if (!self) co_return;
  const int count = int(cards.size());
  auto choosing = ai_ui::showAiMenu(&screen_, deck_ai::cardsEntries(count), deck_ai::cardsCaption(count));
  const QVariant chosen = co_await choosing;
  if (!self || !chosen.isValid()) co_return;
  const QString value = chosen.toString();
  const std::vector<CardData> picked(cards.begin(), cards.end());
  QWidget* context = &screen_;
  const QString deck = deckId_;
  Action run;
  if (value == u"custom") {
    run = [context, deck, picked] { return ai_cards::aiCustomWriteBacks(context, deck, picked); };
  } else if (value == u"write") {
    run = [context, deck, picked] { return ai_cards::aiWriteBacks(context, deck, picked, true); };
  } else {
    co_return;
  }
  // Multi-select is read after the choice, and undoable tests it again once the job is done, as it
  // may have ended meanwhile.
  auto applying = undoable(run, selection_.active());
  co_await applying;
}

QCoro::Task<int> DeckAiWrites::undoable(Action run, bool endMulti) {
  QPointer<ui::View> self = screen_.guard();
  // Saved first, so that typed text is in the snapshots and does not become part of the job's
  // step.
  hooks_.flush();
  const QHash<QString, CardSnapshot> before = deck_.snapshots();
  auto running = run();
  const int count = co_await running;
  if (!self) co_return count;
  // After a cancel the job may still write what a request in flight brings: the step waits for it.
  const bool settling = ai_cards::settlingJobs() > 0;
  // A count of 0 with a job still settling goes on: the late writes may be the only change.
  if (count <= 0 && !settling) co_return count;
  if (count > 0 && endMulti && selection_.active()) hooks_.endMulti();
  bool recorded = false;
  if (count > 0) {
    co_await hooks_.reload();
    if (!self) co_return count;
    recorded = recordStep(before);
  }
  if (!settling) co_return count;
  // Read after the first step is recorded, so that this step does not count as something else.
  const int moves = history_.moves();
  auto waiting = ai_cards::_allSettled();
  co_await waiting;
  if (!self) co_return count;
  // Text typed during the wait is saved as a step of its own here, which the count below then
  // shows.
  hooks_.flush();
  // Something else became a step meanwhile: the late writes stay out of this one.
  if (history_.moves() != moves) co_return count;
  co_await hooks_.reload();
  if (!self || history_.moves() != moves) co_return count;
  // The step is made anew from the same snapshots: if 3 cards were written before the cancel and a
  // fourth came late, one step covers all 4.
  if (recorded) history_.dropNewest();
  recordStep(before);
  co_return count;
}

bool DeckAiWrites::recordStep(const QHash<QString, CardSnapshot>& before) {
  const DeckChange change = deck_.changesSince(before);
  // An empty comparison records nothing, and the result tells undoable whether there is a step to
  // drop later.
  if (change.isEmpty()) return false;
  const QString deck = deckId_;
  history_.record({[deck, change]() { return undoAiChange(deck, change.was, change.addedIds()); },
                   [deck, change]() { return redoAiChange(deck, change.now, change.added, change.order); }});
  return true;
}
