// The stand-ins' AI proxy behind ./run.sh, once through the real window over
// loopback: a custom prompt gives every card of a deck its front spoken by
// espeak-ng, a second one gives one selected card a drawn picture on its
// back, and a reopen from disk still holds both.
#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include "ai/gemini.h"
#include "ai_standin.h"
#include "audio/audio_edit.h"
#include "cards_fixture.h"
#include "fake_ai_proxy.h"
#include "media_generator.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/ai_ui/ai_progress_panel.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/cards/ai_cards.h"

namespace {

class StandinsJourneyTest : public CardsTest {
 protected:
  StandinsJourneyTest() {
    proxy.answer = [this](const FakeRequest& request) { return ai_standin::answer(proxy, request); };
    // Over loopback, as the program reaches the stand-ins.
    Gemini::baseAddress() = proxy.base();
    Gemini::accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return FakeAiProxy::kToken; };
    makeShell();
  }

  // The loopback answers take real time: the event loop runs, with the frames, until the job's panel
  // has gone (at most two minutes).
  void finishJob() {
    for (int turn = 0; turn < 6000 && find<AiProgressPanel>(); ++turn) {
      QEventLoop loop;
      QTimer::singleShot(20, &loop, &QEventLoop::quit);
      loop.exec();
      pump(16);
    }
    ASSERT_FALSE(find<AiProgressPanel>());
    pump(600);
  }
  void customPrompt(const QString& rowOpening, const QString& instructions) {
    press(rowOpening);
    pump(700);
    ASSERT_TRUE(find<AiMenuView>());
    press(QStringLiteral("Custom prompt…"));
    pump(500);
    ASSERT_TRUE(find<AiPromptDialog>());
    typeText(instructions);
    pressButton(QStringLiteral("Apply"));
    pump(300);
    finishJob();
  }

  FakeAiProxy proxy;
};

TEST_F(StandinsJourneyTest, EveryCardIsSpokenAndOneGetsAPictureFromTheStandins) {
  if (QStandardPaths::findExecutable(media_generator::kSpeechProgram).isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "espeak-ng is missing (tools/debian-packages.txt)";
    GTEST_SKIP() << "espeak-ng is not installed";
  }
  const QString deck =
      makeDeck(QStringLiteral("Fruit"), {{QStringLiteral("apple"), QStringLiteral("red")},
                                         {QStringLiteral("pear"), QStringLiteral("green")},
                                         {QStringLiteral("grape"), QStringLiteral("purple")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  customPrompt(QStringLiteral("AI cards (Gemini)"), QStringLiteral("Attach audio pronouncing the front."));
  EXPECT_TRUE(toasted(QStringLiteral("Updated 3 cards"))) << toast().toStdString();
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-tts:generateContent")), 3);
  for (const CardData& card : screen->cards()) {
    SCOPED_TRACE(card.front.toStdString());
    ASSERT_EQ(card.extras.front.audio.size(), 1);
    EXPECT_EQ(card.extras.front.audio[0].mime, u"audio/wav");
    const std::optional<QByteArray> clip = value(MediaStore::get(card.extras.front.audio[0].id));
    ASSERT_TRUE(clip);
    const std::optional<audio_edit::DecodedAudio> speech = audio_edit::parseWav(*clip);
    ASSERT_TRUE(speech) << "a WAV file";
    EXPECT_GT(speech->samples.size(), size_t(speech->rate / 4))
        << "espeak-ng's speech, a quarter second at least";
  }

  // One card chosen (held still), then its own custom prompt.
  auto mouse = window->mouse();
  mouse.down(centre(row(screen, 1)->editor(false)));
  pump(520);
  mouse.up();
  pump(300);
  ASSERT_TRUE(screen->multi());
  customPrompt(QStringLiteral("AI on selected"), QStringLiteral("Add an illustrative image to the back."));
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-image:generateContent")), 1);
  ASSERT_EQ(screen->cards()[1].extras.back.images.size(), 1);
  EXPECT_TRUE(screen->cards()[0].extras.back.images.isEmpty());
  EXPECT_EQ(screen->undoCount(), 2) << "one step per job";
  pump(1000);  // past the save

  restart();
  makeShell();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 3);
  const CardExtras pear = CardExtras::parse(value(Repo::cardMedia(deck, ids[1])));
  ASSERT_EQ(pear.back.images.size(), 1);
  const std::optional<QByteArray> picture = value(MediaStore::get(pear.back.images[0]));
  ASSERT_TRUE(picture);
  EXPECT_FALSE(QImage::fromData(*picture).isNull()) << "the drawn picture is in the media store";
  for (const QString& id : ids)
    EXPECT_EQ(CardExtras::parse(value(Repo::cardMedia(deck, id))).front.audio.size(), 1) << "after a reopen";
}

// The cards the stand-in makes from a topic ask their question on the front: the voice says
// their answer, on the new cards and when a later prompt asks for it. A card whose only text is
// a question gets no speech, and the job says why instead of closing in silence.
TEST_F(StandinsJourneyTest, AiMadeCardsAreSpokenAndAJobThatChangesNothingSaysWhy) {
  if (QStandardPaths::findExecutable(media_generator::kSpeechProgram).isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "espeak-ng is missing (tools/debian-packages.txt)";
    GTEST_SKIP() << "espeak-ng is not installed";
  }
  const QString question = QStringLiteral("How do you say pear in French?");
  const QString deck = makeDeck(QStringLiteral("Fruit"),
                                {{QStringLiteral("apple"), QStringLiteral("red")}, {question, QString()}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  press(QStringLiteral("AI cards (Gemini)"));
  pump(700);
  press(QStringLiteral("From a topic…"));
  pump(500);
  auto* topic = find<AiPromptDialog>();
  ASSERT_TRUE(topic);
  const int asked = topic->count();
  ASSERT_GE(asked, 1);
  typeText(QStringLiteral("Pears are green. Pronounce the front."));
  pressButton(QStringLiteral("Generate"));
  pump(300);
  finishJob();
  EXPECT_TRUE(toasted(QStringLiteral("Added ") + ai_cards::_cardsLabel(asked))) << toast().toStdString();
  ASSERT_EQ(screen->cards().size(), 2 + asked);
  const auto typed = [&question](const CardData& card) {
    return card.front == u"apple" || card.front == question;
  };
  for (const CardData& card : screen->cards()) {
    if (typed(card)) continue;
    SCOPED_TRACE(card.front.toStdString());
    EXPECT_EQ(card.extras.front.audio.size(), 1) << "a new card's speech";
  }

  // A prompt for the whole deck speaks every card that has words to say, typed or AI-made.
  customPrompt(QStringLiteral("AI cards (Gemini)"), QStringLiteral("Attach audio pronouncing the front."));
  EXPECT_TRUE(
      toasted(QStringLiteral("Updated ") + ai_cards::_cardsLabel(1 + asked) +
              QStringLiteral(" · 1 card got no speech — the AI only offered to read out the question")))
      << toast().toStdString();
  int questionRow = -1;
  for (int i = 0; i < int(screen->cards().size()); ++i) {
    const CardData& card = screen->cards()[size_t(i)];
    SCOPED_TRACE(card.front.toStdString());
    if (card.front == question) questionRow = i;
    EXPECT_EQ(card.extras.front.audio.size(), card.front == question ? 0 : card.front == u"apple" ? 1 : 2);
  }
  ASSERT_GE(questionRow, 0);

  // The question alone: the AI can offer nothing but reading it out, and the job says so.
  auto mouse = window->mouse();
  mouse.down(centre(row(screen, questionRow)->editor(false)));
  pump(520);
  mouse.up();
  pump(300);
  ASSERT_TRUE(screen->multi());
  customPrompt(QStringLiteral("AI on selected"), QStringLiteral("Pronounce the front."));
  EXPECT_TRUE(toasted(QStringLiteral("1 card got no speech — the AI only offered to read out the question")))
      << toast().toStdString();
  EXPECT_TRUE(screen->cards()[size_t(questionRow)].extras.front.audio.isEmpty());
  pump(1000);  // past the save

  restart();
  makeShell();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 2 + asked);
  qsizetype spoken = 0;
  for (const QString& id : ids)
    spoken += CardExtras::parse(value(Repo::cardMedia(deck, id))).front.audio.size();
  EXPECT_EQ(spoken, 1 + 2 * asked) << "after a reopen";
}

}  // namespace
