#pragma once
// The deck's settings as the deck screen shows and changes them: the play
// order chip, the session clock sheet, the review schedule dialog and the
// deck settings menu store at once; the share of a row given to the front
// is stored a moment after its drag stops.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>

#include "base/clock.h"
#include "screens/cards/model/card_data.h"

namespace ui {
class View;
}

class DeckSettingsEdits {
 public:
  static constexpr qint64 kLayoutSaveMs = 800;

  // The screen the menus and dialogs go on; `changed` hears every change. The part lives no longer than
  // the screen.
  DeckSettingsEdits(ui::View& screen, QString deckId, std::function<void()> changed);

  const DeckSettings& settings() const { return settings_; }
  // The settings as read from the store; a front share still waiting for its save stays.
  void take(DeckSettings stored);
  void setFrontShare(double percent);
  QCoro::Task<> toggleOrder();
  QCoro::Task<> openMenu();
  QCoro::Task<> openSchedule();
  QCoro::Task<> openClock();
  // Stores a change still waiting, at once.
  void flush();

 private:
  QCoro::Task<> save();

  ui::View& screen_;
  const QString deckId_;
  std::function<void()> changed_;
  DeckSettings settings_;
  Timer timer_;
};
