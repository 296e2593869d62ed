#pragma once
// A card side's media on the deck screen: the attachments window of one
// side, picking files, photos, audio files and tiles for a side, and moving,
// renaming and removing what a side holds, with the card recording playing
// now. Each change is written to the card in the deck and saved through the
// screen, which makes it an undo step.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "audio/sketch_recordings.h"
#include "screens/cards/model/card_deck.h"
#include "screens/panes/attachments/attachments_dialog.h"

namespace ui {
class View;
}

class DeckMedia {
 public:
  struct Hooks {
    // Stores the card's media as one undo step.
    std::function<QCoro::Task<>(CardData card)> save;
    // The card rows show what changed.
    std::function<void()> changed;
    std::function<void(const QString& text)> say;
    // Starts a recording on the side.
    std::function<void(const QString& cardId, bool back)> record;
    // The active card stays while the window is open (true), then may fade again.
    std::function<void(bool held)> hold;
  };

  // The screen the windows and prompts go on; the part lives no longer than it.
  DeckMedia(ui::View& screen, QString deckId, CardDeck& deck, Hooks hooks);

  // The card's recording playing now; none when none of its recordings plays.
  static std::optional<SketchRecording> playingOf(const CardData& card);
  // The recording of a card of the deck playing now.
  std::optional<SketchRecording> playing() const;
  // The open attachments window; null when none is open.
  AttachmentsDialog* dialog() const { return dialog_; }

  // Opens the side's attachments window, the entry with the key pointed out.
  QCoro::Task<> open(QString cardId, bool back, std::optional<QString> highlight = std::nullopt);
  QCoro::Task<> pick(QString cardId, bool back, bool camera = false);
  QCoro::Task<> linkTile(QString cardId, bool back);
  QCoro::Task<> move(QString cardId, bool fromBack, QString entryKey);
  QCoro::Task<> rename(QString cardId, bool back, QString entryKey, QString name);
  // Stores an edited recording of the card in place of the one with its id.
  QCoro::Task<> storeAudio(QString cardId, SketchRecording recording);
  QCoro::Task<> removeEntry(QString cardId, bool back, QString entryId);
  QCoro::Task<> removeImage(QString cardId, bool back, QString imageId);
  // Asks first.
  QCoro::Task<> removeAudio(QString cardId, bool back, SketchRecording recording);
  // Saves the card's media as the deck now holds them.
  QCoro::Task<> store(QString cardId);

 private:
  AttachmentsWindowConfig config(const QString& cardId, bool back, std::optional<QString> highlight);
  bool viewOnly() const;

  ui::View& screen_;
  const QString deckId_;
  CardDeck& deck_;
  Hooks hooks_;
  QPointer<AttachmentsDialog> dialog_;
};
