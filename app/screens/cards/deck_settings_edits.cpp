/*
 * Keeps the deck's settings in memory and writes them to the repository as one encoded text. A
 * change updates the copy, tells the screen through the callback, then saves; only the front share
 * waits on a timer, which flushing cuts short. The menu and dialogs suspend, so they check that
 * the screen still exists before touching any member.
 */
#include "screens/cards/deck_settings_edits.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <memory>
#include <utility>

#include "base/uncaught.h"
#include "repo/held_edits.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_menus.h"
#include "screens/cards/deck_settings.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_menus.h"
#include "ui/view.h"

DeckSettingsEdits::DeckSettingsEdits(ui::View& screen, QString deckId, std::function<void()> changed)
    : screen_(screen), deckId_(std::move(deckId)), changed_(std::move(changed)) {
  timer_.setCallback([this] { uncaught::launch(save()); });
}

void DeckSettingsEdits::take(DeckSettings stored) {
  const double frontPct = settings_.frontPct;
  settings_ = std::move(stored);
  // A running timer means the stored share is older than the one on screen: after a drag from 50
  // to 60, a reload within 800 ms keeps 60.
  if (timer_.isActive()) settings_.frontPct = frontPct;
}

void DeckSettingsEdits::setFrontShare(double percent) {
  settings_.frontPct = std::clamp(percent, DeckSettings::kMinFrontPct, DeckSettings::kMaxFrontPct);
  changed_();
  timer_.start(kLayoutSaveMs);
  Repo::noteHeldEdit();
}

void DeckSettingsEdits::flush() {
  // With no timer running nothing is waiting, so a repeated flush writes nothing.
  if (!timer_.isActive()) return;
  timer_.stop();
  uncaught::launch(save());
}

QCoro::Task<> DeckSettingsEdits::save() {
  // On a view-only deck the change stays on screen but is not stored.
  if (Repo::isViewOnly(deckId_)) co_return;
  co_await Repo::deckSetSettings(deckId_, settings_.encode());
}

QCoro::Task<> DeckSettingsEdits::toggleOrder() {
  // Any value other than "shuffle" turns into "shuffle".
  settings_.playOrder = settings_.playOrder == QStringLiteral("shuffle") ? QStringLiteral("ordered")
                                                                         : QStringLiteral("shuffle");
  changed_();
  co_await save();
}

QCoro::Task<> DeckSettingsEdits::openMenu() {
  QPointer<ui::View> self = screen_.guard();
  const doc_header::MenuContent content = [](QWidget*) -> QWidget* {
    // The delete item is a divider over its row: the row's tap closes the menu through the item.
    auto item = std::make_shared<QPointer<QWidget>>();
    // The tap handler needs the item this very call returns, so it reads it from a shared holder
    // filled just afterwards.
    QWidget* remove = doc_header::dockedMenuDeleteItem(QStringLiteral("Delete Flashcards"), [item] {
      if (*item) doc_header::closeMenu(*item, QStringLiteral("delete"));
    });
    *item = remove;
    return card_menus::column(
        {doc_header::dockedMenuCaption(QStringLiteral("Deck settings")),
         card_menus::valueItem(QStringLiteral("Review schedule…"), QStringLiteral("schedule"), icons::tune),
         remove});
  };
  const QVariant value = co_await doc_header::showDockedMenu(&screen_, content);
  // This object lives no longer than the screen, so once the screen is gone its members must not
  // be read.
  if (!self) co_return;
  if (value == QStringLiteral("schedule"))
    co_await openSchedule();
  else if (value == QStringLiteral("delete"))
    co_await doc_header::deleteOpenDoc(&screen_, deckId_, QStringLiteral("flashcard deck"));
}

QCoro::Task<> DeckSettingsEdits::openSchedule() {
  QPointer<ui::View> self = screen_.guard();
  const std::optional<DeckSettings> next = co_await deck_settings::showSrsSettingsDialog(&screen_, settings_);
  if (!self || !next) co_return;
  settings_ = *next;
  changed_();
  co_await save();
}

QCoro::Task<> DeckSettingsEdits::openClock() {
  QPointer<ui::View> self = screen_.guard();
  const auto chosen =
      co_await deck_settings::showTimerConfigSheet(&screen_, settings_.timerMode, settings_.timerSecs);
  if (!self || !chosen) co_return;
  settings_.timerMode = chosen->first;
  settings_.timerSecs = chosen->second;
  changed_();
  co_await save();
}
