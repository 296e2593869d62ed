// The AI writing a deck's backs through the real progress panel, on the real
// repository and core, against the fake AI proxy on the manual clock: which
// cards are sent, what is written, cancelling, failures and the summary.
#include <QtWidgets/QApplication>

#include "ai/ai_progress.h"
#include "fake_ai_proxy.h"
#include "kit/glass.h"
#include "repo/repo.h"
#include "repo_test.h"
#include "screens/ai_ui/ai_progress_panel.h"
#include "screens/cards/ai_cards.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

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

TEST_F(AiCardsTest, OnlyCardsWithAFrontAndWithoutOverwriteAnEmptyBackAreSent) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()},
                                 {QStringLiteral("Amazon"), QStringLiteral("South America")},
                                 {QStringLiteral("Danube"), QStringLiteral("Europe")},
                                 {QStringLiteral("   "), QString()}});
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"  Africa  "}])"), 1000));
  startWriteBacks(deck, false);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->progress().title, u"Filling empty backs");
  EXPECT_EQ(panel()->progress().subtitle, u"Working through 1 card.");
  finish();
  EXPECT_EQ(*outcome->value, 1);
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_TRUE(requestText(0).contains(u"Nile"));
  EXPECT_FALSE(requestText(0).contains(u"Amazon"));
  EXPECT_EQ(backs(deck), (QStringList{"Africa", "South America", "Europe", ""}));
  EXPECT_EQ(toast(), u"Filled 1 card");
  EXPECT_EQ(panel(), nullptr) << "the panel closed";

  // Overwriting sends every card with a front, its back with it; a blank front never goes.
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"A"},{"i":1,"back":"B"},{"i":2,"back":"C"}])")));
  deckCards[0].back = QStringLiteral("Africa");
  startWriteBacks(deck, true);
  finish();
  ASSERT_EQ(proxy.requests().size(), 2);
  EXPECT_TRUE(requestText(1).contains(u"Amazon") && requestText(1).contains(u"South America"));
  EXPECT_EQ(*outcome->value, 3);
  EXPECT_EQ(backs(deck), (QStringList{"A", "B", "C", ""}));
  EXPECT_EQ(toast(), u"Updated 3 cards");
}

TEST_F(AiCardsTest, NothingToDoIsToldWithoutAPanelOrARequest) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QStringLiteral("Africa")}, {QString(), QString()}});
  startWriteBacks(deck, false);
  finish();
  EXPECT_EQ(*outcome->value, 0);
  EXPECT_EQ(toast(), u"No cards with an empty back.");
  const QString blank = makeDeck({{QStringLiteral(" "), QString()}});
  deckCards.erase(deckCards.begin(), deckCards.begin() + 2);
  startWriteBacks(blank, true);
  finish();
  EXPECT_EQ(toast(), u"No cards with a front to work from.");
  EXPECT_TRUE(proxy.requests().isEmpty());
}

TEST_F(AiCardsTest, CancelClosesThePanelAtOnceAndTheLateAnswerIsNotWritten) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()}});
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"Africa"}])"), 8000));
  startWriteBacks(deck, false);
  ASSERT_NE(panel(), nullptr);
  window->click(panel()->cancelButton()->mapTo(window->widget(), panel()->cancelButton()->rect().center()));
  run(400);
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(*outcome->value, 0);
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(toast(), u"Stopped — nothing was changed");
  for (int i = 0; i < 30; ++i) run(500);  // the request's answer arrives
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(backs(deck), QStringList{""});
  EXPECT_EQ(navigator->routes().size(), 1u) << "only the panel's route was closed";
}

TEST_F(AiCardsTest, CardsLeftUndoneAfterTheRetryAreCountedInTheSummary) {
  QList<std::pair<QString, QString>> cards;
  for (const char* river : {"Nile", "Amazon", "Danube", "Rhine", "Volga"}) cards.append({river, QString()});
  const QString deck = makeDeck(cards);
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"a"},{"i":1,"back":"b"},{"i":1,"back":"x"},)"
                                        R"({"i":2,"back":"c"},{"i":9,"back":"y"},{"i":3,"back":"  "}])")));
  proxy.queue(backsReply(QStringLiteral("[]")));
  startWriteBacks(deck, false);
  finish();
  ASSERT_EQ(proxy.requests().size(), 2) << "the cards not handled are asked once more";
  EXPECT_TRUE(requestText(1).contains(u"Rhine") && requestText(1).contains(u"Volga"));
  EXPECT_FALSE(requestText(1).contains(u"Nile"));
  EXPECT_EQ(*outcome->value, 3);
  EXPECT_EQ(backs(deck), (QStringList{"a", "b", "c", "", ""})) << "a repeated index is skipped";
  EXPECT_EQ(toast(), u"Filled 3 cards · 2 more couldn't be finished — try again for those");
}

TEST_F(AiCardsTest, ADeclinedRequestBeforeAnyChangeEndsWithItsSentence) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()}});
  proxy.queue(FakeAiProxy::json(200, QStringLiteral(R"({"promptFeedback":{"blockReason":"SAFETY"}})")));
  startWriteBacks(deck, false);
  finish();
  EXPECT_EQ(*outcome->value, 0);
  EXPECT_EQ(toast(), u"The AI couldn't help with this request — try rewording it.");
}

TEST_F(AiCardsTest, TheSlowNoteComesAfterTwentySecondsOnlyAndAPanelClosedElsewhereClosesNothingElse) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()}});
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"Africa"}])"), 19'000));
  startWriteBacks(deck, false);
  for (int i = 0; i < 36 && !outcome->done; ++i) {
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->progress().note) << "a job that ends within 20 s";
    run(500);
  }
  finish();
  EXPECT_EQ(toast(), u"Filled 1 card");

  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"Egypt"}])"), 30'000));
  deckCards[0].back.clear();
  startWriteBacks(deck, false);
  for (int i = 0; i < 42; ++i) run(500);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->progress().note, u"Still working — bigger requests can take a minute.");
  navigator->pop();  // closed by other means
  run(400);
  finish();
  EXPECT_EQ(navigator->routes().size(), 1u);
  EXPECT_EQ(backs(deck), QStringList{"Egypt"});
}

TEST_F(AiCardsTest, APatientRetryTellsThePanelThatTheServiceIsSlow) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()}});
  proxy.queue(
      FakeAiProxy::modelError(503, QStringLiteral("The model is overloaded. Please try again later.")));
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"Africa"}])"), 1000));
  startWriteBacks(deck, false);
  run(500);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->progress().note, u"The AI service is slow right now — trying again…");
  finish();
  EXPECT_EQ(proxy.requests().size(), 2);
  EXPECT_EQ(backs(deck), QStringList{"Africa"});
  EXPECT_EQ(toast(), u"Filled 1 card");
}

TEST(AiCardsReportTest, TheSummaryJoinsWhatHappened) {
  ai_cards::Run run(std::make_shared<AiProgress>(QString(), QString()));
  const auto text = [&run](int count, bool stopped) {
    return ai_cards::_reportText("Filled", count, run, stopped);
  };
  EXPECT_EQ(text(0, false), u"");
  EXPECT_EQ(text(1, true), u"Stopped · filled 1 card");
  run.unfinished = 1;
  EXPECT_EQ(text(2, false), u"Filled 2 cards · 1 more couldn't be finished — try again for that one");
  EXPECT_EQ(text(0, false), u"The AI didn't send back usable answers — please try again.");
  run.lastError = GeminiException(QStringLiteral("x"), GeminiErrorKind::overloaded);
  EXPECT_EQ(text(0, false), u"The AI service is busy right now — please try again in a minute.");
  run.unfinished = 0;
  run.media = ai_cards::MediaResult{true, 2, 0, QStringLiteral("quota")};
  EXPECT_EQ(text(3, false), u"Filled 3 cards · media stopped — 2 cards left without media (quota)");
  run.media = ai_cards::MediaResult{false, 0, 1, std::nullopt};
  EXPECT_EQ(text(0, false), u"1 media item failed") << "the first letter upper case";
  EXPECT_EQ(ai_cards::_cardsLabel(1), u"1 card");
  EXPECT_EQ(ai_cards::_cardsLabel(0), u"0 cards");
}

}  // namespace
