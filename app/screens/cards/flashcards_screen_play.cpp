// The deck screen's start of a review and the deck's settings.
#include <QtCore/QPointer>
#include <memory>
#include <utility>

#include "base/uncaught.h"
#include "kit/tile_window.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_list.h"
#include "screens/cards/card_menus.h"
#include "screens/cards/deck_settings.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/cards/play_screen.h"
#include "screens/panes/attachment_entries.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/doc_surface.h"
#include "text/controllers/styled_text_controller.h"
#include "theme/slide_over_route.h"
#include "ui/navigator.h"
#include "ui/popups.h"

QCoro::Task<> FlashcardsScreen::_play() {
  if (_deck.isEmpty()) co_return;
  QPointer<View> self = guard();
  // The active card is passed on as the starting point, except in multi-select or a view-only
  // deck, where the review gets none.
  const std::optional<QString> start = _selection.active() || viewOnly() ? std::nullopt : _activeId;
  bool practiceAll = false;
  if (_dueCount() == 0) {
    const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Practice all")};
    const QVariant answer = co_await ui::showDialog(
        this, QStringLiteral("All caught up!"),
        QStringLiteral("No cards are due right now. Practice the whole deck instead?"), buttons);
    // Buttons are answered by index, so 1 is "Practice all"; cancelling or closing the dialog
    // starts no review.
    if (!self || answer != QVariant(1)) co_return;
    practiceAll = true;
  }
  // Looked up before the recording is stopped, so a running clip is not dropped when there is no
  // navigator to open the review.
  ui::Navigator* nav = ui::Navigator::maybeOf(this);
  if (!nav) co_return;
  // A card recording still running is dropped, not kept.
  co_await recorder_->stop(false);
  if (!self) co_return;
  // Text still waiting for its save is the card's text in the review.
  flushPending();
  // The route's builder captures copies, so the review keeps the cards and settings it started
  // with whatever happens to this screen's deck.
  const QString deck = docId_;
  const QList<CardData> cards = _deck.cards();
  const DeckSettings settings = _settings;
  const std::optional<TileWindowScope> scope = TileWindowScope::maybeOf(this);
  const AppThemeKey key = scope ? scope->themeKey : AppThemeKey::lucid;
  const ui::RouteFuture closed =
      nav->push(std::make_unique<SlideOverRoute>([deck, cards, settings, practiceAll, start, key] {
        return new DocSurface(deck, key, new PlayScreen(deck, cards, settings, practiceAll, start));
      }));
  const QVariant result = co_await closed;
  if (!self) co_return;
  // The reload comes before the reveal, so the card is looked for in the deck as it is after the
  // review. Without a result, the list is only refreshed.
  co_await _load();
  if (!self || !result.isValid()) co_return;
  find_->reveal(result.toString());
}

// ---- deck settings ----

QCoro::Task<> FlashcardsScreen::_openDeckSettingsMenu() {
  QPointer<View> self = guard();
  const doc_header::MenuContent content = [](QWidget*) -> QWidget* {
    // The delete item is a divider over its row: the row's tap closes the menu through the item.
    auto item = std::make_shared<QPointer<QWidget>>();
    // The callback needs the item that is only now being created, so it shares a holder filled
    // right afterwards. The holder empties if the widget is destroyed, and the tap then does
    // nothing.
    QWidget* remove = doc_header::dockedMenuDeleteItem(QStringLiteral("Delete Flashcards"), [item] {
      if (*item) doc_header::closeMenu(*item, QStringLiteral("delete"));
    });
    *item = remove;
    return card_menus::column({doc_header::dockedMenuCaption(QStringLiteral("Deck settings")),
                               card_menus::valueItem(QStringLiteral("Review schedule…"),
                                                     QStringLiteral("schedule"), HeaderIcon::tune),
                               remove});
  };
  const QVariant value = co_await doc_header::showDockedMenu(this, content);
  if (!self) co_return;
  // A menu closed without a choice gives an invalid value, which matches neither name, so nothing
  // happens.
  if (value == QStringLiteral("schedule"))
    co_await _openSrsSettings();
  else if (value == QStringLiteral("delete"))
    co_await doc_header::deleteOpenDoc(this, docId_, QStringLiteral("flashcard deck"));
}

QCoro::Task<> FlashcardsScreen::_openSrsSettings() {
  QPointer<View> self = guard();
  // The dialog answers with a complete new set of settings, or with nothing to leave them as they
  // are. The screen shows the new ones before the save is waited for.
  const std::optional<DeckSettings> next = co_await deck_settings::showSrsSettingsDialog(this, _settings);
  if (!self || !next) co_return;
  _settings = *next;
  rebuild();
  co_await _saveSettings();
}

QCoro::Task<> FlashcardsScreen::_openTimerConfig() {
  QPointer<View> self = guard();
  const auto chosen =
      co_await deck_settings::showTimerConfigSheet(this, _settings.timerMode, _settings.timerSecs);
  if (!self || !chosen) co_return;
  // Only the timer's mode and seconds are replaced, so the schedule and play order survive; the
  // save then writes the settings as a whole.
  _settings.timerMode = chosen->first;
  _settings.timerSecs = chosen->second;
  rebuild();
  co_await _saveSettings();
}
