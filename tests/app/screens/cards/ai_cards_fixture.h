#pragma once
// The AI's card jobs run over the real repository and core with the real
// progress panel in an offscreen window, against the fake AI proxy on the
// manual clock.
#include <QtWidgets/QApplication>

#include "ai/ai_progress.h"
#include "base/stored_json.h"
#include "fake_ai_proxy.h"
#include "kit/glass.h"
#include "repo/repo.h"
#include "repo_test.h"
#include "screens/ai_ui/ai_progress_panel.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/deck_ai.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

class AiCardsTest : public RepoTest {
 protected:
  AiCardsTest() {
    start();
    proxy.install();
    messenger = new AppScaffoldMessenger;
    navigator = new ui::Navigator;
    messenger->setChild(navigator);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 700), messenger);
    host = new QWidget;
    navigator->push(std::make_unique<ui::PageRoute>([this] { return host; }));
    run(400);
  }
  ~AiCardsTest() override {
    window.reset();
    Repo::resetForTests();
  }

  QString makeDeck(const QList<std::pair<QString, QString>>& cards) {
    const QString deck = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(deck, QStringLiteral("flashcards")))->succeeded());
    EXPECT_TRUE(settle(Repo::setDocTitle(deck, QStringLiteral("Rivers")))->succeeded());
    for (const auto& [front, back] : cards) {
      const auto added = settle(Repo::cardAdd(deck, front, back));
      deckCards.push_back(CardData{*added->value, front, back, {}, 0, {}});
    }
    return deck;
  }
  QStringList backs(const QString& deck) {
    QStringList out;
    for (const CardData& card : deckCards)
      out.append(settle(Repo::cardBack(deck, card.id))->value->value_or("?"));
    return out;
  }
  // Starts the write-back; its result lands in `result`.
  void startWriteBacks(const QString& deck, bool overwrite) {
    outcome = watch(ai_cards::aiWriteBacks(host, deck, deckCards, overwrite));
    run(100);
  }
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // Moves the clock on in small steps until the write-back ends.
  void finish() {
    for (int step = 0; step < 400 && !outcome->done; ++step) run(500);
    ASSERT_TRUE(outcome->done);
    run(400);  // the panel's closing transition
  }
  AiProgressPanel* panel() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* p = dynamic_cast<AiProgressPanel*>(w); p && w->isVisible()) return p;
    return nullptr;
  }
  // The notice shown: its text, or what a failure's own body reads out.
  QString toast() const {
    const ui::Toast* t = messenger->current();
    if (!t) return {};
    if (t->content.text) return *t->content.text;
    if (!t->content.view) return {};
    const std::unique_ptr<QWidget> body(t->content.view());
    return body->accessibleName();
  }
  static FakeResponse backsReply(const QString& json, qint64 delayMs = 0) {
    FakeResponse reply = FakeAiProxy::candidate(json);
    reply.delayMs = delayMs;
    return reply;
  }
  QString requestText(int index) const { return QString::fromUtf8(proxy.requests().at(index).body); }

  FakeAiProxy proxy;
  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;
  ui::Navigator* navigator = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  std::vector<CardData> deckCards;
  std::shared_ptr<TaskOutcome<int>> outcome;
};
