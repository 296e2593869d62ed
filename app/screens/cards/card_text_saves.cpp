/*
 * Holds typed card text back until typing pauses, then takes it from the field's controller to the
 * deck model, the undo history and the store. A timer per side does the waiting: changed starts
 * it, and write runs when it fires or when flush cuts it short. Undo and redo go through apply,
 * which sets model, field and store without recording a step.
 */
#include "screens/cards/card_text_saves.h"

#include <QtCore/QPointer>
#include <utility>

#include "base/uncaught.h"
#include "repo/held_edits.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_text_controllers.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/view.h"

namespace {

// Both suffixes are two characters long, which flush relies on: it chops "c1:b" to "c1" and reads
// the side from the ending.
QString timerKey(const QString& cardId, bool back) {
  return cardId + (back ? QStringLiteral(":b") : QStringLiteral(":f"));
}

QCoro::Task<> storeText(QString deckId, QString cardId, bool back, QString text) {
  if (back)
    co_await Repo::cardSetBack(deckId, cardId, text);
  else
    co_await Repo::cardSetFront(deckId, cardId, text);
}

}  // namespace

CardTextSaves::CardTextSaves(ui::View& screen, QString deckId, CardDeck& deck,
                             CardTextControllers& controllers, DeckHistory& history)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      controllers_(controllers),
      history_(history) {}

bool CardTextSaves::viewOnly() const { return Repo::isViewOnly(deckId_); }

void CardTextSaves::changed(const QString& cardId, bool back) {
  if (viewOnly()) return;
  auto& timer = timers_[timerKey(cardId, back)];
  if (!timer) timer = std::make_unique<Timer>();
  timer->setCallback([this, cardId, back] { write(cardId, back); });
  timer->start(kDelayMs);
  Repo::noteHeldEdit();
}

bool CardTextSaves::pending(const QString& cardId, bool back) const {
  const auto it = timers_.find(timerKey(cardId, back));
  // A timer that has fired or was stopped stays in the map, so finding one is not enough.
  return it != timers_.end() && it->second->isActive();
}

void CardTextSaves::flush() {
  for (auto& [key, timer] : timers_) {
    if (!timer->isActive()) continue;
    timer->stop();
    write(key.chopped(2), key.endsWith(QStringLiteral(":b")));
  }
}

void CardTextSaves::forget(const QString& cardId) {
  timers_.erase(timerKey(cardId, false));
  timers_.erase(timerKey(cardId, true));
}

void CardTextSaves::refresh(const QString& cardId, bool back, const QString& text) {
  FindableTextController* ctl = controllers_.get(cardId, back);
  // Text still waiting for its save is the user's newest and stays.
  if (ctl && ctl->text() != text && !pending(cardId, back)) ctl->setText(text);
}

void CardTextSaves::write(const QString& cardId, bool back) {
  CardData* card = deck_.find(cardId);
  const FindableTextController* ctl = controllers_.get(cardId, back);
  if (!card) return;
  const QString text = ctl ? ctl->text() : QString();
  const QString old = card->text(back);
  // Typing "cats" and going back to "cat" within the pause leaves what the model has: no step, no
  // write.
  if (text == old) return;
  history_.record({[this, cardId, back, old]() { return apply(cardId, back, old); },
                   [this, cardId, back, text]() { return apply(cardId, back, text); }});
  // The model takes the text at once, so that the next write compares with it and records only
  // what came after.
  card->text(back) = text;
  uncaught::launch(storeText(deckId_, cardId, back, text));
}

QCoro::Task<> CardTextSaves::apply(QString cardId, bool back, QString text) {
  QPointer<ui::View> self = screen_.guard();
  const bool exists = (co_await Repo::cardFront(deckId_, cardId)).has_value();
  // After the wait the screen may be gone, and this object with it, so self is tested before a
  // member is touched.
  if (!self || !exists) co_return;
  if (CardData* card = deck_.find(cardId)) card->text(back) = text;
  if (FindableTextController* ctl = controllers_.get(cardId, back); ctl && ctl->text() != text)
    ctl->setText(text);
  co_await storeText(deckId_, cardId, back, text);
}
