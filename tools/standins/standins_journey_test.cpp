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

}  // namespace
