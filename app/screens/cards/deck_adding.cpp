/*
 * Takes a new card from an empty record to its place in the deck. add stores the card, holds it
 * aside in the model, awaits the composer and then either removes the card or writes the new order
 * and records the undo step. composerArgs and sideMedia wire the composer to the controllers,
 * saves, media and recorder handed to this class, so typing goes through the delayed save of
 * CardTextSaves. The card has to stay held until the composer answers, as the swap and the media
 * strips look it up there.
 */
#include "screens/cards/deck_adding.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <utility>

#include "base/uncaught.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_side_media.h"
#include "screens/cards/card_text_controllers.h"
#include "screens/cards/card_text_saves.h"
#include "screens/cards/deck_ai_writes.h"
#include "screens/cards/deck_edits.h"
#include "screens/cards/deck_media.h"
#include "screens/cards/deck_recording.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/view.h"

namespace card_ops {

// With 5 cards and the anchor at 2, top gives 0, middle 2, bottom 5 and below 3. Without an anchor
// the index is -1, so below and keep give 0, the top.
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
  return std::clamp(at, 0, count);
}

}  // namespace card_ops

DeckAdding::DeckAdding(ui::View& screen, QString deckId, CardDeck& deck, const DeckSettings& settings,
                       CardTextControllers& controllers, CardTextSaves& texts, DeckEdits& edits,
                       DeckAiWrites& ai, DeckMedia& media, DeckRecording& recorder, Observable<int>& revision,
                       Hooks hooks)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      settings_(settings),
      controllers_(controllers),
      texts_(texts),
      edits_(edits),
      ai_(ai),
      media_(media),
      recorder_(recorder),
      revision_(revision),
      hooks_(std::move(hooks)) {}

bool DeckAdding::viewOnly() const { return Repo::isViewOnly(deckId_); }

QCoro::Task<> DeckAdding::add() {
  if (viewOnly() || busy_) co_return;
  QPointer<ui::View> self = screen_.guard();
  hooks_.began();
  // Taken before the card is made, so it lacks the new id: it is the order undo goes back to and
  // the one the new id is inserted into.
  const QStringList oldOrder = deck_.ids();
  const std::optional<QString> anchor = hooks_.anchor();
  const int anchorIndex = anchor ? int(oldOrder.indexOf(*anchor)) : -1;
  // Set before the first wait, so a second add during the store call returns at once.
  busy_ = true;
  const QString id = co_await Repo::cardAdd(deckId_, QString(), QString());
  if (!self) co_return;
  deck_.holdAside(id);
  co_await hooks_.reload();
  if (!self) co_return;
  // The reload did not bring the card, so there is nothing to compose on; the hold and the flag
  // are released for the next add.
  if (!deck_.held()) {
    deck_.letGo();
    busy_ = false;
    co_return;
  }
  const ComposerOutcome outcome =
      co_await card_composer::showCardComposer(&screen_, composerArgs(id, anchorIndex >= 0));
  if (!self) co_return;
  busy_ = false;
  const QString front = controllers_.get(id, false)->text().trimmed();
  const QString back = controllers_.get(id, true)->text().trimmed();
  const CardData* held = deck_.held();
  const QString media = !held || held->extras.isEmpty() ? QString() : held->extras.encode();
  const bool content = !front.isEmpty() || !back.isEmpty() || !media.isEmpty();
  // A kept card with only blanks and no media goes the way of a discarded one; top, middle, bottom
  // and below place even an empty card.
  if (outcome == ComposerOutcome::discard || (outcome == ComposerOutcome::keep && !content)) {
    // Dropped before the removal, so that no waiting save fires for the card.
    texts_.forget(id);
    co_await Repo::cardRemove(deckId_, id);
    if (!self) co_return;
    deck_.letGo();
    co_await hooks_.reload();
    co_return;
  }
  // What the composer typed is the card's text; it is written now rather than after its debounce.
  hooks_.flush();
  const int at = card_ops::placementIndex(outcome, int(oldOrder.size()), anchorIndex);
  QStringList newOrder = oldOrder;
  newOrder.insert(at, id);
  deck_.letGo();
  co_await deck_writes::applyOrder(deckId_, newOrder);
  if (!self) co_return;
  const CardSnapshot snap{back, front, id, media};
  const QString deck = deckId_;
  // The first closure puts the card back with its text, media and the new order, the second
  // removes it and restores the old order; both hold copies.
  edits_.record([deck, snap, newOrder]() { return deck_writes::restoreCards(deck, {snap}, newOrder); },
                [deck, id, oldOrder]() { return deck_writes::removeCards(deck, {id}, oldOrder); });
  co_await hooks_.reload();
  if (!self) co_return;
  hooks_.placed(id, at);
}

ComposerArgs DeckAdding::composerArgs(const QString& id, bool hasSelection) {
  ComposerArgs args;
  args.frontCtl = controllers_.get(id, false);
  args.backCtl = controllers_.get(id, true);
  args.hasSelection = hasSelection;
  args.cardCount = int(deck_.size());
  args.sideBySide = hooks_.sideBySide();
  args.frontPct = settings_.frontPct;
  args.onTextChanged = [this, id](bool back) { texts_.changed(id, back); };
  args.onSwap = [this, id] {
    // Swaps only while this very card is the one held aside.
    if (const CardData* held = deck_.held(); held && held->id == id) uncaught::launch(edits_.swap(*held));
  };
  args.onAi = [this, id] {
    const CardData* card = deck_.find(id);
    // Looked up at the call; a missing card gives an empty list, on which cardsMenu returns
    // without a menu.
    return ai_.cardsMenu(card ? QList<CardData>{*card} : QList<CardData>{});
  };
  args.onAttach = [this, id](bool back) { return media_.open(id, back); };
  args.onToggleRecording = [this, id](bool back) { uncaught::launch(recorder_.toggle(id, back)); };
  args.recControls = {&recorder_.ticks(),
                      [this] { return recorder_.active(); },
                      [this] { return recorder_.paused(); },
                      [this] { return recorder_.secs(); },
                      [this] { recorder_.togglePause(); },
                      [this] { return recorder_.stop(true); }};
  args.recordingActive = &recorder_.activeState();
  args.recControlsShown = &recorder_.controlsOpenState();
  args.mediaRevision = &revision_;
  args.sideMedia = [this, id](bool back) { return sideMedia(id, back); };
  return args;
}

// The held card's media strip of one side, kept in step with the card's media.
QWidget* DeckAdding::sideMedia(const QString& id, bool back) {
  CardSideMediaCallbacks cb;
  cb.onOpenEntry = [this, id, back](const QString& key) { uncaught::launch(media_.open(id, back, key)); };
  cb.onToggleAudio = [this](const SketchRecording& rec) {
    uncaught::launch(CardAudio::toggle(&screen_, rec, deckId_));
  };
  // Run again at each refresh of the strip, so it reads the held card afresh; once the card is let
  // go the side is empty and the strip takes no room.
  const auto inputs = [this, id, back] {
    const CardData* held = deck_.held();
    const bool pending = held && held->id == id;
    return CardSideMediaInputs{pending ? held->extras.side(back) : CardSide{}, deckId_,
                               CardAudio::activeRecId.value(), &screen_};
  };
  return card_side_media::liveStrip(inputs, std::move(cb), revision_);
}
