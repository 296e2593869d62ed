// The media an AI card job's replies ask for: which reply objects give a job,
// the two workers and the progress they report, the titles and limits of what
// is attached, failures that stop the batch or only one item, and a
// media-only custom edit through the real prompt dialog.
#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "ai_cards_fixture.h"
#include "audio/audio_edit.h"
#include "platform/media_store_io.h"

namespace {

// `part` is spliced into the body as raw JSON and nothing here escapes it, so it must be valid
// JSON already. The delay counts in milliseconds of the manual clock.
FakeResponse partsReply(const QString& part, qint64 delayMs = 0) {
  FakeResponse reply = FakeAiProxy::json(
      200, QStringLiteral(R"({"candidates":[{"content":{"parts":[)") + part + QStringLiteral("]}}]}"));
  reply.delayMs = delayMs;
  return reply;
}

FakeResponse inlineReply(const QString& mime, const QByteArray& bytes, qint64 delayMs = 0) {
  return partsReply(QStringLiteral(R"({"inlineData":{"mimeType":"%1","data":"%2"}})")
                        .arg(mime, QString::fromLatin1(bytes.toBase64())),
                    delayMs);
}

// Half a second of speech PCM at 24 kHz.
FakeResponse speechReply(qint64 delayMs = 0) {
  // 12,000 samples of two bytes, at 24,000 a second. This is bare PCM with no header, so what gets
  // stored has to be wrapped as a WAV first.
  return inlineReply(QStringLiteral("audio/L16;codec=pcm;rate=24000"), QByteArray(24000, '\x01'), delayMs);
}

// Unlike the speech reply this is a complete WAV already, which lets a test see that the type of
// such a reply is kept.
FakeResponse soundReply() {
  const audio_edit::Samples samples(8000, 1000);
  return inlineReply(QStringLiteral("audio/wav"), audio_edit::encodeWavMono(samples, 16000));
}

FakeResponse imageReply() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return inlineReply(QStringLiteral("image/png"), bytes);
}

// Returns contents[0].parts[0].text. The steps are dereferenced without checks, so it suits
// requests known to have that form, such as the image, speech and sound requests here.
QString sentText(const FakeRequest& request) {
  const auto body = stored_json::parse(QString::fromUtf8(request.body));
  return *body->member(u"contents")
              ->asArray()
              ->front()
              .member(u"parts")
              ->asArray()
              ->front()
              .member(u"text")
              ->asString();
}

// Adds a way to run media jobs straight through _generateCardMedia, without a panel or prompt
// dialog in between. Test and jobs share one Run, so a test can listen to its progress before the
// jobs start.
class AiCardMediaTest : public AiCardsTest {
 protected:
  AiCardMediaTest() : run_(std::make_shared<ai_cards::Run>(std::make_shared<AiProgress>("Job", "Detail"))) {}

  // The media of the jobs made to their end.
  ai_cards::MediaResult generate(const QString& deck, std::vector<ai_cards::MediaJob> jobs) {
    const auto made = watch(ai_cards::_generateCardMedia(deck, std::move(jobs), run_, {}));
    // The clock moves in steps of 100 ms, at most 400 of them, so a batch has 40 s to end; the
    // longest answer queued here takes 20 s. A batch that does not end fails the expectation below
    // and yields an empty result.
    for (int step = 0; step < 400 && !made->done; ++step) run(100);
    EXPECT_TRUE(made->succeeded());
    return made->value.value_or(ai_cards::MediaResult{});
  }
  CardExtras stored(const QString& deck, int index) {
    return CardExtras::parse(*settle(Repo::cardMedia(deck, deckCards[size_t(index)].id))->value);
  }
  ai_cards::MediaJob speechJob(int index, const QString& text) const {
    return ai_cards::MediaJob{.cardId = deckCards[size_t(index)].id,
                              .frontImagePrompt = std::nullopt,
                              .backImagePrompt = std::nullopt,
                              .frontSpeech = text,
                              .backSpeech = std::nullopt,
                              .frontLanguage = std::nullopt,
                              .backLanguage = std::nullopt,
                              .frontSound = std::nullopt,
                              .backSound = std::nullopt};
  }

  // generate() hands over whichever run is here at the time. A test that makes a second batch puts
  // a new one in first, so that it starts without the counts or the stop of the first.
  std::shared_ptr<ai_cards::Run> run_;
};

TEST(AiMediaJobTest, AReplyObjectGivesAJobOnlyWhenItAsksForAnImageSpeechOrSound) {
  int spokenQuestions = 0;
  const auto jobOf = [&spokenQuestions](const char* json, const char* instructions = "Pronounce the front") {
    return ai_cards::MediaJob::fromReply(QStringLiteral("c1"), *stored_json::parse(QString::fromUtf8(json)),
                                         QStringLiteral("apple"), QStringLiteral("manzana"),
                                         QString::fromUtf8(instructions), spokenQuestions);
  };
  EXPECT_FALSE(jobOf(R"j({"front_speak_language":"Spanish (Spain)"})j")) << "a language alone";
  EXPECT_FALSE(jobOf(R"j({"front_image_prompt":"   ","back":"x"})j")) << "blank texts are none";
  const auto sound = jobOf(R"j({"back_sound":" a cow mooing "})j");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->cardId, u"c1");
  EXPECT_EQ(sound->backSound, u"a cow mooing");
  EXPECT_FALSE(sound->frontSound);
  const auto spoken = jobOf(R"j({"front_speak_text":"manzana","front_speak_language":"Spanish (Spain)",)j"
                            R"j("back_image_prompt":"a red apple"})j");
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->frontSpeech, u"manzana");
  EXPECT_EQ(spoken->frontLanguage, u"Spanish (Spain)");
  EXPECT_EQ(spoken->backImagePrompt, u"a red apple");
  // The instructions decide this one: they ask for a sound, so the text that came in the speech
  // field moves to the back's sound, worded as a sound description, and no speech is left. Under
  // the default instructions speech text stays speech, as above.
  const auto mended = jobOf(R"({"back_speak_text":"a cow mooing"})", "Add the sound it makes to the back");
  ASSERT_TRUE(mended);
  EXPECT_FALSE(mended->backSpeech);
  EXPECT_EQ(mended->backSound, u"The natural, realistic sound of a cow mooing");
  // A wrong type is not treated like a missing field: the number 7 where text belongs throws.
  EXPECT_THROW(jobOf(R"({"back_sound":7})"), ai_cards::MalformedReply);
  EXPECT_EQ(spokenQuestions, 0);
  // Speech that only reads out the card's question is dropped, and counted so that the job can say why.
  EXPECT_FALSE(jobOf(R"({"front_speak_text":"Manzana?"})"));
  // "manzana" was kept above with the count still at 0, while "Manzana?" counts once; as nothing
  // else was asked for, no job is left.
  EXPECT_EQ(spokenQuestions, 1);
}

TEST_F(AiCardMediaTest, TwoWorkersShareThreeJobsAndTheProgressCountsEachFinishedCard) {
  const QString deck = makeDeck({{QStringLiteral("uno"), QString()},
                                 {QStringLiteral("dos"), QString()},
                                 {QStringLiteral("tres"), QString()}});
  QStringList steps;
  const Subscription watching = run_->progress->listen([this, &steps] {
    const AiProgress& p = *run_->progress;
    steps.append(p.title + u' ' + QString::number(p.done.value_or(-1)) + u'/' +
                 QString::number(p.total.value_or(-1)));
  });
  // The second answer comes long after the first job's probe of its clip, which waits 8 s at most.
  proxy.queue(speechReply(1000));
  // Traced: the first worker has its answer at 1 s and goes on to "tres" while the second still
  // waits for this 20 s answer. The replies are handed out in the order the requests arrive, so
  // the order of these lines matters.
  proxy.queue(speechReply(20'000));
  proxy.queue(speechReply());
  const ai_cards::MediaResult result =
      generate(deck, {speechJob(0, QStringLiteral("uno")), speechJob(1, QStringLiteral("dos")),
                      speechJob(2, QStringLiteral("tres"))});
  ASSERT_EQ(proxy.requests().size(), 3);
  EXPECT_EQ(sentText(proxy.requests()[2]), u"tres");
  // A third worker would have sent this request along with the first two, a gap near 0 ms; waiting
  // for the second worker would have made it 20 s or more.
  EXPECT_GE(proxy.arrivedAtMs[2] - proxy.arrivedAtMs[0], 1000) << "the third waits for a free worker";
  EXPECT_LT(proxy.arrivedAtMs[2] - proxy.arrivedAtMs[1], 20'000) << "…the first one free";
  // The count moves once per finished card, whichever card that is, after a first report of 0/3.
  EXPECT_EQ(steps, (QStringList{"Creating images & audio 0/3", "Creating images & audio 1/3",
                                "Creating images & audio 2/3", "Creating images & audio 3/3"}));
  EXPECT_EQ(run_->progress->subtitle, u"Rendering the media your prompt asked for.");
  EXPECT_EQ(result.speeches, 3);
  EXPECT_EQ(result.left, 0);
  EXPECT_EQ(result.failed, 0);
  for (int i = 0; i < 3; ++i) {
    const CardExtras extras = stored(deck, i);
    ASSERT_EQ(extras.front.audio.size(), 1) << i;
    const SketchRecording& clip = extras.front.audio[0];
    EXPECT_EQ(clip.title, u"Audio 1");
    EXPECT_EQ(clip.mime, u"audio/wav");
    EXPECT_EQ(clip.len, 24044) << "the PCM in a WAV header";
    const auto bytes = settle(MediaStore::get(clip.id));
    ASSERT_TRUE(bytes->value && *bytes->value);
    EXPECT_TRUE((*bytes->value)->startsWith("RIFF"));
  }
}

TEST_F(AiCardMediaTest, ClipsAreTitledAfterTheSidesAudioAndAFifthImageIsRefusedWithoutARequest) {
  const QString deck = makeDeck({{QStringLiteral("Cow"), QStringLiteral("la vaca")}});
  // The front starts with four images, which is the limit, and the back with one recording, so one
  // job meets both a full side and a numbering that does not start at 1.
  CardExtras before;
  SketchRecording own;
  own.id = QStringLiteral("rec-1700000000000001");
  own.title = QStringLiteral("My take");
  before.back.audio.append(own);
  for (int i = 1; i <= 4; ++i) before.front.images.append(QStringLiteral("img-170000000000000%1").arg(i));
  await(Repo::cardSetMedia(deck, deckCards[0].id, before.encode()));

  // The replies must stand in the order of the job's steps: back image, back speech, back sound.
  // The front image takes none, since it is refused before a request.
  proxy.queue(imageReply());
  proxy.queue(speechReply());
  proxy.queue(soundReply());
  ai_cards::MediaJob job{.cardId = deckCards[0].id,
                         .frontImagePrompt = QStringLiteral("a cow in a field"),
                         .backImagePrompt = QStringLiteral("a cow up close"),
                         .frontSpeech = std::nullopt,
                         .backSpeech = QStringLiteral("la vaca"),
                         .frontLanguage = std::nullopt,
                         .backLanguage = QStringLiteral("Spanish (Spain)"),
                         .frontSound = std::nullopt,
                         .backSound = QStringLiteral("a cow mooing")};
  const ai_cards::MediaResult result = generate(deck, {job});
  ASSERT_EQ(proxy.requests().size(), 3) << "no request for the full side";
  EXPECT_EQ(sentText(proxy.requests()[0]), u"a cow up close");
  EXPECT_EQ(sentText(proxy.requests()[1]), u"Say in a native Spanish (Spain) accent: la vaca");
  EXPECT_EQ(sentText(proxy.requests()[2]), u"a cow mooing");
  // The refused image counts as a failed item and leaves its message, yet the three steps after it
  // still run.
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.lastError, u"image limit reached");
  EXPECT_EQ(result.images, 1);
  EXPECT_EQ(result.speeches, 1);
  EXPECT_EQ(result.sounds, 1);
  const CardExtras after = stored(deck, 0);
  EXPECT_EQ(after.front.images, before.front.images);
  ASSERT_EQ(after.back.images.size(), 1);
  EXPECT_TRUE(after.back.images[0].startsWith(u"img-"));
  ASSERT_EQ(after.back.audio.size(), 3);
  EXPECT_EQ(after.back.audio[0].title, u"My take");
  // The number is the clip's place among all audio on the side and the word tells its kind: the
  // user's recording is 1, so the speech is "Audio 2" and the sound "Sound 3".
  EXPECT_EQ(after.back.audio[1].title, u"Audio 2");
  EXPECT_EQ(after.back.audio[2].title, u"Sound 3");
  EXPECT_EQ(after.back.audio[2].mime, u"audio/wav") << "the sound keeps the reply's type";
}

TEST_F(AiCardMediaTest, ABatchStoppingFailureEndsTheRunAndACardWhoseStepsAllFailedKeepsItsMedia) {
  const QString deck = makeDeck({{QStringLiteral("uno"), QString()},
                                 {QStringLiteral("dos"), QString()},
                                 {QStringLiteral("tres"), QString()}});
  const QString kept = QStringLiteral(R"({"front":{"images":["img-1700000000000009"]}})");
  await(Repo::cardSetMedia(deck, deckCards[0].id, kept));
  const QString mediaBefore = *settle(Repo::cardMedia(deck, deckCards[0].id))->value;
  // Both workers' first requests are refused: the service has AI switched off.
  proxy.queue(FakeAiProxy::error(403, QStringLiteral("ai_disabled"), QStringLiteral("AI is off for now.")));
  // Both workers have a request under way before either hears of the stop, so two refusals are
  // needed.
  proxy.queue(FakeAiProxy::error(403, QStringLiteral("ai_disabled"), QStringLiteral("AI is off for now.")));
  ai_cards::MediaJob first = speechJob(0, QStringLiteral("uno"));
  // The second step shows that a stop also ends the job it happens in: the bell would have been a
  // third request.
  first.backSound = QStringLiteral("a bell");
  const ai_cards::MediaResult result =
      generate(deck, {first, speechJob(1, QStringLiteral("dos")), speechJob(2, QStringLiteral("tres"))});
  EXPECT_EQ(proxy.requests().size(), 2) << "no step and no job starts after the stop";
  EXPECT_TRUE(result.stopped);
  // The two refused speeches are the failures; the bell was not tried and is not counted. The
  // third card, whose job did not start, is the one left.
  EXPECT_EQ(result.failed, 2);
  EXPECT_EQ(result.left, 1);
  EXPECT_EQ(result.lastError, u"AI is off for now.");
  EXPECT_EQ(*settle(Repo::cardMedia(deck, deckCards[0].id))->value, mediaBefore);
  run_->media = result;
  EXPECT_EQ(ai_cards::_reportText(QStringLiteral("Added"), 3, *run_, false),
            u"Added 3 cards · media stopped — 1 card left without media (AI is off for now.)");

  // A failure that does not stop the batch costs its item only.
  proxy.queue(
      FakeAiProxy::json(200, QStringLiteral(R"({"candidates":[{"content":{"parts":[{"text":"no"}]}}]})")));
  // The text-only reply goes to the speech step and this one to the bell, so the job goes on after
  // its first step failed. Raw PCM is accepted for a sound too.
  proxy.queue(speechReply());
  auto again = std::make_shared<ai_cards::Run>(std::make_shared<AiProgress>("Job", "Detail"));
  run_ = again;
  const ai_cards::MediaResult second = generate(deck, {first});
  EXPECT_FALSE(second.stopped);
  EXPECT_EQ(second.failed, 1);
  EXPECT_EQ(second.lastError, u"AI failed: AI returned no audio");
  EXPECT_EQ(second.sounds, 1);
  EXPECT_EQ(ai_cards::_reportText(QStringLiteral("Updated"), 1, *again, false),
            u"Updated 1 card · 1 media item failed (AI failed: AI returned no audio)");
}

TEST_F(AiCardMediaTest, AMediaOnlyCustomEditReportsTheItemsItMade) {
  const QString deck = makeDeck({{QStringLiteral("manzana"), QStringLiteral("apple")},
                                 {QStringLiteral("pera"), QStringLiteral("pear")}});
  outcome = watch(ai_cards::aiCustomWriteBacks(host, deck, deckCards));
  run(400);
  AiPromptDialog* dialog = nullptr;
  for (AiPromptDialog* d : ui::test_kit::childrenOfType<AiPromptDialog>(window->widget()))
    if (d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  window->type(QStringLiteral("Attach audio pronouncing the front."));
  run();
  // The first reply answers the edit request, the next two the speech requests that follow from
  // it. Its items carry a position and speech but no new front or back, so the texts must stay as
  // they are.
  proxy.queue(FakeAiProxy::candidate(
      QStringLiteral(R"j([{"i":0,"front_speak_text":"manzana","front_speak_language":"Spanish (Spain)"},)j"
                     R"j({"i":1,"front_speak_text":"pera","front_speak_language":"Spanish (Spain)"}])j")));
  proxy.queue(speechReply());
  proxy.queue(speechReply());
  window->click(dialog->submitButton()->mapTo(window->widget(), dialog->submitButton()->rect().center()));
  run(400);
  finish();
  EXPECT_EQ(*outcome->value, 2) << "two clips, no text changed";
  EXPECT_EQ(toast(), u"Updated 2 cards");
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-tts:generateContent")), 2);
  EXPECT_EQ(stored(deck, 0).front.audio.size(), 1);
  EXPECT_EQ(stored(deck, 1).front.audio.size(), 1);
  EXPECT_EQ(backs(deck), (QStringList{"apple", "pear"}));
}

}  // namespace
