#pragma once
// The deck screen's tests: the real repository and core on a temporary store,
// the split shell with the real home at 1280 × 800 and the document screens of
// decks registered, helpers that drive the window through its pointer and
// keys, and a restart that reopens the repository from disk.
#include "bridge/qen.h"
#include "editor/text_editor.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "program_end.h"
#include "screens/cards/card_composer.h"
#include "screens/cards/card_list.h"
#include "screens/cards/card_row.h"
#include "screens/cards/card_tools.h"
#include "screens/cards/deck_bottom_bar.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/cards/play_face.h"
#include "screens/cards/play_screen.h"
#include "screens/home/create_sheet.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/doc_header.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/controls.h"

class CardsTest : public HomeTest {
 protected:
  CardsTest() {
    registerDeckScreen();
    startRepo();
  }
  // What the program's start registers for decks.
  static void registerDeckScreen() {
    open_doc::registerScreen(QStringLiteral("flashcards"),
                             [](const DocScreenArgs& args) { return new FlashcardsScreen(args); });
  }

  // The repository ends as at a program's end (its store written, the settings saved) and starts again.
  void restart() {
    endProgram();
    window.reset();
    run();
    Repo::resetForTests();
    KV::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    open_doc::resetScreensForTests();
    folder_screen::registerScreen();
    registerDeckScreen();
    startRepo();
  }

  static void await(QCoro::Task<> task) {
    const auto outcome = settle(std::move(task));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->failed());
  }

  // A deck made through the repository, with its cards' texts in order.
  QString makeDeck(const QString& title, const QList<std::pair<QString, QString>>& cards) {
    const QString deck = makeDoc("flashcards", title);
    int i = 0;
    for (const auto& [front, back] : cards) {
      const QString id = value(Repo::cardAdd(deck, front, back));
      EXPECT_TRUE(settle(Repo::cardSetOrder(deck, id, double(++i) * 1024))->succeeded());
    }
    return deck;
  }
  // A deck of capitals played in deck order.
  QString makeOrderedDeck(const QList<std::pair<QString, QString>>& cards) {
    const QString deck = makeDeck("Capitals", cards);
    DeckSettings s;
    s.playOrder = "ordered";
    EXPECT_TRUE(settle(Repo::deckSetSettings(deck, s.encode()))->succeeded());
    return deck;
  }
  // The deck opened in the shell and its review started from the play button.
  PlayScreen* startReview(const QString& deck) {
    makeShell();
    FlashcardsScreen* screen = openDeck(deck);
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    click(screen->bottomBar()->playButton());
    pump(600);
    return playScreen();
  }
  // Opens the deck's tile from the home and gives its screen.
  FlashcardsScreen* openDeck(const QString& deck) {
    reloadHome();
    pump(400);
    DocTile* t = home()->grid()->tileOf(deck);
    EXPECT_TRUE(t);
    if (!t) return nullptr;
    click(t);
    pump(600);
    return deckScreen();
  }
  // Presses the create menu's row and gives the one document it made, or "" when it made none or more.
  QString createFromMenu(const QString& rowName) {
    const QStringList before = value(Repo::docIds());
    click(home()->createButton());
    press(rowName);
    pump(400);
    QStringList made;
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) made.append(id);
    return made.size() == 1 ? made.first() : QString();
  }
  // The notice shown over the screen: its text, or what its own body reads out.
  static QString toastText(QWidget* screen) {
    const ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(screen);
    const ui::Toast* toast = messenger ? messenger->current() : nullptr;
    if (!toast) return {};
    if (toast->content.text) return *toast->content.text;
    if (!toast->content.view) return {};
    const std::unique_ptr<QWidget> body(toast->content.view());
    return body->accessibleName();
  }
  // Leaves the top document through its escape boundary, as the back button does.
  void leaveTop() {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  FlashcardsScreen* deckScreen() const { return findOn<FlashcardsScreen>(topPage()); }
  PlayScreen* playScreen() const { return findOn<PlayScreen>(topPage()); }
  CardComposer* composer() const { return find<CardComposer>(); }

  QStringList storedFronts(const QString& deck) {
    QStringList fronts;
    for (const QString& id : value(Repo::cardIds(deck)))
      fronts.append(value(Repo::cardFront(deck, id)).value_or("?"));
    return fronts;
  }
  QStringList shownFronts(const FlashcardsScreen* screen) const {
    QStringList fronts;
    for (const CardData& c : screen->cards()) fronts.append(c.front);
    return fronts;
  }
  CardRow* row(FlashcardsScreen* screen, int index) const {
    return screen->list()->rowOf(screen->cards().value(index).id);
  }
  void clickAt(QWidget* w, QPointF local) {
    window->click(QPointF(w->mapTo(window->widget(), local.toPoint())));
    run();
  }
  // The newest visible button with the text: a dialog's before the screen's.
  void pressButton(const QString& text) {
    ui::Button* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == text) found = b;
    ASSERT_TRUE(found) << text.toStdString();
    click(found);
  }
  void typeText(const QString& text) {
    window->type(text);
    run();
  }
};
