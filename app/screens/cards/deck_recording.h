#pragma once
// Recording a clip straight onto a card side from the deck screen: one at a
// time, at most 60 s of unpaused time, with its controls on the card's row.
// The clip is stored when it stops and added to the side's recordings.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "screens/cards/model/card_deck.h"

class AudioRecorderSession;
namespace ui {
class View;
}

class DeckRecording {
 public:
  static constexpr int kMaxSecs = 60;
  struct Hooks {
    // The card rows show the recording's state.
    std::function<void()> changed;
    std::function<void(const QString& text)> say;
    // The selection's fade starts again.
    std::function<void()> restartFade;
    // Saves the card's media as the deck now holds them.
    std::function<QCoro::Task<>(QString cardId)> store;
  };

  // The screen whose lifetime the recording's steps check; the part lives no longer than it.
  DeckRecording(ui::View& screen, QString deckId, CardDeck& deck, Hooks hooks);
  // A recording never stopped is dropped.
  ~DeckRecording();

  bool active() const { return bool(session_); }
  // The card being recorded onto; none while nothing records.
  std::optional<QString> cardId() const { return cardId_; }
  int secs() const { return secs_; }
  bool paused() const { return paused_; }
  // Whether the row's recording controls are open.
  bool controlsOpen() const { return controlsOpen_; }
  Observable<bool>& activeState() { return activeState_; }

  // Starts recording onto the side; while one records, opens or closes its controls instead.
  QCoro::Task<> toggle(QString cardId, bool back);
  void togglePause();
  // Stops the recording, saved onto its side or dropped.
  QCoro::Task<> stop(bool save);

 private:
  void tick();
  void notify();

  ui::View& screen_;
  const QString deckId_;
  CardDeck& deck_;
  Hooks hooks_;
  std::unique_ptr<AudioRecorderSession> session_;
  std::optional<QString> cardId_;
  bool back_ = false;
  Timer ticker_;
  int secs_ = 0;
  bool paused_ = false;
  bool controlsOpen_ = false;
  Observable<bool> activeState_{false};
};
