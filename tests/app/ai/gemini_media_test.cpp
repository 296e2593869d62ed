// Speech, sound and image requests as the proxy sees them, what is taken from
// their replies, and the text rules around them: the accent directive, the
// overrun test, the mending of a side's proposed audio, and the lenient
// reading of a reply's JSON objects.
#include <gtest/gtest.h>

#include <QtCore/QtEndian>

#include "ai_test_kit.h"

namespace {

// A generateContent reply whose candidate holds these parts (JSON texts).
FakeResponse partsReply(const QStringList& parts) {
  // The parts are pasted in unquoted, so each has to be complete JSON already. A damaged part
  // would spoil the whole reply, not just itself.
  return FakeAiProxy::json(200, QStringLiteral(R"({"candidates":[{"content":{"parts":[)") + parts.join(u',') +
                                    QStringLiteral("]}}]}"));
}

// Writes the inline data in either spelling, camelCase or snake_case, because the reader has to
// accept both.
QString inlinePart(const QString& mime, const QByteArray& bytes, bool snakeCase = false) {
  return snakeCase ? QStringLiteral(R"({"inline_data":{"mime_type":"%1","data":"%2"}})")
                         .arg(mime, QString::fromLatin1(bytes.toBase64()))
                   : QStringLiteral(R"({"inlineData":{"mimeType":"%1","data":"%2"}})")
                         .arg(mime, QString::fromLatin1(bytes.toBase64()));
}

// Reads a header field at a byte offset; the caller makes sure that four bytes follow it.
quint32 le32(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }

// The text of the request's one text part.
QString sentText(const FakeRequest& request) {
  // Follows contents[0].parts[0].text without checks, so it may be used only on requests that are
  // known to have that shape.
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

// Names the suite for the tests that need the proxy; the rule tests further down use plain TEST
// and no fixture.
class GeminiMediaTest : public AiClientTest {};

TEST_F(GeminiMediaTest, SpeechSkipsTextAndReadsTheRateOfTheFirstAudioPart) {
  // A non-zero fill, so that lost or zeroed samples would show in the comparison.
  const QByteArray pcm(9600, '\x01');
  struct Row {
    const char* why;
    QString mime;
    int rate;
  };
  // The rate parameter is taken from the MIME type, and without it 24000 applies.
  const QList<Row> rows{{"rate named", QStringLiteral("audio/L16;codec=pcm;rate=16000"), 16000},
                        {"no rate parameter", QStringLiteral("audio/L16"), 24000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    proxy.queue(partsReply({QStringLiteral(R"({"text":"Here you go"})"), inlinePart(row.mime, pcm)}));
    const auto outcome = run(Gemini::speak(QStringLiteral("manzana")));
    ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
    const QByteArray& wav = *outcome->value;
    // A WAV header of 44 bytes precedes the samples: 9600 + 44 = 9644. The sample rate sits at
    // offset 24.
    ASSERT_EQ(wav.size(), pcm.size() + 44);
    EXPECT_EQ(le32(wav, 24), quint32(row.rate));
    EXPECT_EQ(wav.mid(44), pcm);
  }
  const FakeRequest& request = proxy.requests().last();
  EXPECT_EQ(request.path, u"/api/ai/v1beta/models/qen-tts:generateContent");
  // Compared as exact text, so the order of the keys and the absence of spaces are part of the
  // expectation.
  EXPECT_EQ(
      request.body,
      R"({"contents":[{"parts":[{"text":"manzana"}]}],"generationConfig":{"responseModalities":["AUDIO"],)"
      R"("speechConfig":{"voiceConfig":{"prebuiltVoiceConfig":{"voiceName":"Kore"}}}}})");
}

TEST_F(GeminiMediaTest, AnAccentedSpeechThatRanTooLongIsAskedForAgainWithoutTheAccent) {
  // 3 s for "manzana" is past its limit of 2.65 s; 2.5 s is not.
  const QByteArray tooLong(3 * 24000 * 2, '\x02');
  // At 24000 samples a second and 2 bytes each, 2.5 s are 120000 bytes and the 3 s above are
  // 144000. The different fill bytes tell which of the two replies was returned.
  const QByteArray fine(int(2.5 * 24000 * 2), '\x03');
  const QString mime = QStringLiteral("audio/L16;rate=24000");
  // Replies are served in the order queued: the overrun answers the accented request, the shorter
  // one the repeat.
  proxy.queue(partsReply({inlinePart(mime, tooLong)}));
  proxy.queue(partsReply({inlinePart(mime, fine)}));
  const auto accented = run(Gemini::speak(QStringLiteral("manzana"), QStringLiteral("Spanish (Spain)")));
  ASSERT_TRUE(accented->succeeded()) << errorText(accented->error);
  ASSERT_EQ(proxy.requests().size(), 2);
  EXPECT_EQ(sentText(proxy.requests()[0]), u"Say in a native Spanish (Spain) accent: manzana");
  // The repeat drops the directive and sends the bare word.
  EXPECT_EQ(sentText(proxy.requests()[1]), u"manzana");
  EXPECT_EQ(accented->value->mid(44), fine);

  proxy.queue(partsReply({inlinePart(mime, tooLong)}));
  // US English adds no directive, so there is no simpler prompt to fall back on, and the long
  // audio is returned as it came.
  const auto plain = run(Gemini::speak(QStringLiteral("manzana"), QStringLiteral("en-US")));
  ASSERT_TRUE(plain->succeeded());
  // The proxy counts requests over the whole test: two for the accented call, then one for this
  // call and one for the next.
  EXPECT_EQ(proxy.requests().size(), 3) << "without a directive an overrun is kept";
  EXPECT_EQ(plain->value->mid(44), tooLong);

  proxy.queue(partsReply({inlinePart(mime, fine)}));
  ASSERT_TRUE(run(Gemini::speak(QStringLiteral("manzana"), QStringLiteral("Spanish (Spain)")))->succeeded());
  EXPECT_EQ(proxy.requests().size(), 4) << "speech within its limit is asked for once";
}

TEST_F(GeminiMediaTest, SoundAndImageKeepTheirMimeTypeAndARepliesWithoutOneFailWithTheirText) {
  const QByteArray png("\x89PNG\r\n\x1a\n-picture");
  // Three parts test the choice: an image whose data is not base64, a part of the wrong type, and
  // a good image in snake_case. Only the last may be returned.
  proxy.queue(
      partsReply({QStringLiteral(R"({"inlineData":{"mimeType":"image/png","data":"@@not base64@@"}})"),
                  inlinePart(QStringLiteral("audio/mpeg"), "sound"),
                  inlinePart(QStringLiteral("image/png"), png, true)}));
  const auto image = run(Gemini::generateImage(QStringLiteral("a red river")));
  ASSERT_TRUE(image->succeeded()) << errorText(image->error);
  EXPECT_EQ(image->value->bytes, png) << "the undecodable part and the audio part are skipped";
  EXPECT_EQ(image->value->mimeType, u"image/png");
  EXPECT_EQ(proxy.requests().last().path, u"/api/ai/v1beta/models/qen-image:generateContent");
  EXPECT_EQ(
      proxy.requests().last().body,
      R"({"contents":[{"parts":[{"text":"a red river"}]}],"generationConfig":{"responseModalities":["TEXT","IMAGE"]}})");

  // A sound takes the same way as an image, but its request carries no generationConfig.
  proxy.queue(partsReply({inlinePart(QStringLiteral("audio/mpeg"), "moo")}));
  const auto sound = run(Gemini::soundEffect(QStringLiteral("a cow mooing")));
  ASSERT_TRUE(sound->succeeded()) << errorText(sound->error);
  EXPECT_EQ(sound->value->bytes, "moo");
  EXPECT_EQ(sound->value->mimeType, u"audio/mpeg");
  EXPECT_EQ(proxy.requests().last().path, u"/api/ai/v1beta/models/qen-sfx:generateContent");
  EXPECT_EQ(proxy.requests().last().body, R"({"contents":[{"parts":[{"text":"a cow mooing"}]}]})")
      << "no generation settings";

  // A reply with text alone is well formed, yet it holds no media; the error names the kind of
  // media that was asked for.
  const QStringList textOnly{QStringLiteral(R"({"text":"I cannot draw"})")};
  proxy.queue(partsReply(textOnly));
  EXPECT_EQ(failureOf(run(Gemini::generateImage(QStringLiteral("x")))).message, u"AI returned no image");
  // Decodable data is not enough: an image does not satisfy a request for a sound.
  proxy.queue(partsReply({inlinePart(QStringLiteral("image/png"), png)}));
  EXPECT_EQ(failureOf(run(Gemini::soundEffect(QStringLiteral("x")))).message, u"AI returned no sound");
  proxy.queue(partsReply(textOnly));
  const GeminiException speech = failureOf(run(Gemini::speak(QStringLiteral("x"))));
  EXPECT_EQ(speech.message, u"AI returned no audio");
  EXPECT_EQ(speech.kind, GeminiErrorKind::other);
}

// The first reply is a 503 about overload, the second a picture. Two requests and a success show
// that the call waited and tried once more; run() moves the manual clock on, so the wait passes
// without real delay.
TEST_F(GeminiMediaTest, AMediaRequestIsPatientWithAnOverloadedService) {
  proxy.queue(FakeAiProxy::modelError(503, QStringLiteral("The model is overloaded.")));
  proxy.queue(partsReply({inlinePart(QStringLiteral("image/jpeg"), "jpeg")}));
  const auto image = run(Gemini::generateImage(QStringLiteral("a lake")));
  ASSERT_TRUE(image->succeeded()) << errorText(image->error);
  EXPECT_EQ(proxy.requests().size(), 2);
}

TEST(GeminiWavTest, PcmIsWrappedInAWavHeaderUnlessItIsAlreadyAFile) {
  // One second of sound: 24000 samples of 2 bytes each.
  const QByteArray pcm(48'000, '\0');
  const QByteArray wav = Gemini::_pcmToWav(pcm, 24000);
  ASSERT_EQ(wav.size(), 48'044);
  EXPECT_EQ(wav.left(4), "RIFF");
  EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.mid(36, 4), "data");
  // The RIFF size leaves out its own first 8 bytes: 48044 - 8 = 48036.
  EXPECT_EQ(le32(wav, 4), 48'036u);
  EXPECT_EQ(le32(wav, 24), 24'000u);
  // Bytes per second: 24000 samples × 1 channel × 2 bytes. It equals the data size at offset 40
  // only because the sound lasts one second.
  EXPECT_EQ(le32(wav, 28), 48'000u);
  EXPECT_EQ(le32(wav, 40), 48'000u);
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1) << "mono";
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16) << "bits per sample";

  // Data that starts like a WAV or MP3 file is returned unchanged, since a second header would
  // spoil it.
  EXPECT_EQ(Gemini::_pcmToWav("RIFF-a-file", 24000), "RIFF-a-file");
  EXPECT_EQ(Gemini::_pcmToWav("ID3-an-mp3", 24000), "ID3-an-mp3");
  // Exactly four bytes are treated as samples and wrapped: 4 + 44 = 48.
  EXPECT_EQ(Gemini::_pcmToWav("RIFF", 24000).size(), 48) << "the pass-through needs more than 4 bytes";

  // The names carry the type in front, so a change to either part would alter the text.
  EXPECT_EQ(gemini_models::nameOf(GeminiKind::sfx), u"GeminiKind.sfx");
  EXPECT_EQ(gemini_models::nameOf(GeminiErrorKind::unconfigured), u"GeminiErrorKind.unconfigured");
  EXPECT_EQ(Gemini::_pcmRateOf(QStringLiteral("audio/L16;codec=pcm;rate=24000")), 24000);
  // The number does not fit an int, and the default rate is used in its place.
  EXPECT_EQ(Gemini::_pcmRateOf(QStringLiteral("audio/L16;rate=99999999999999")), 24000) << "unparsable";
  EXPECT_EQ(Gemini::_pcmRateOf(QString()), 24000);
  // Inline data needs an object with text in its data member. A missing MIME type is no obstacle
  // and comes back as an empty text.
  EXPECT_FALSE(Gemini::_inlineOf(stored_json::Value(QStringLiteral("text"))));
  EXPECT_FALSE(Gemini::_inlineOf(*stored_json::parse(uR"({"inlineData":{"data":5}})")));
  const auto noMime = Gemini::_inlineOf(*stored_json::parse(uR"({"inlineData":{"data":"aGk="}})"));
  ASSERT_TRUE(noMime);
  EXPECT_EQ(noMime->first, u"");
  EXPECT_EQ(noMime->second, "hi");
}

TEST(GeminiSpeechRulesTest, OnlyLanguagesOtherThanUsEnglishGetAnAccentDirective) {
  const QString word = QStringLiteral("apple");
  // Upper and lower case and outer blanks do not matter. Plain "English" and an empty language
  // count as US English, so the word is sent bare.
  for (const char* same : {"English (US)", "en-us", "American English", "ENGLISH", "  u.s. english  ", ""})
    EXPECT_EQ(gemini_models::speechPrompt(word, QString::fromUtf8(same)), word) << same;
  EXPECT_EQ(gemini_models::speechPrompt(word), word);
  EXPECT_EQ(gemini_models::speechPrompt(word, QStringLiteral("Spanish (Spain)")),
            u"Say in a native Spanish (Spain) accent: apple");
  // Another variety of English is treated like a foreign language and does get the directive.
  EXPECT_EQ(gemini_models::speechPrompt(word, QStringLiteral("English (UK)")),
            u"Say in a native English (UK) accent: apple");

  // The limit for this word lies between the two values, at the 2.65 s that the accent test above
  // relies on.
  EXPECT_TRUE(gemini_models::speechOverran(QStringLiteral("manzana"), 3.0));
  EXPECT_FALSE(gemini_models::speechOverran(QStringLiteral("manzana"), 2.5));
  // Twelve short words: the words, not the characters, set the limit (0.9 × 12 + 1.6).
  const QString words = QStringLiteral("a b c d e f g h i j k l");
  // The limit is 12.4 s, so 12.3 is within it and 12.5 past it.
  EXPECT_FALSE(gemini_models::speechOverran(words, 12.3));
  EXPECT_TRUE(gemini_models::speechOverran(words, 12.5));
  // With no words the fixed part of 1.6 s remains, and 1.5 s is within it.
  EXPECT_FALSE(gemini_models::speechOverran(QString(), 1.5));
}

// The instructions decide which audio a side keeps. When a sound was asked for and only speech
// came, the trimmed speech becomes the description of a sound; when both came but speech was not
// asked for, the speech is dropped. Speech that repeats the front is dropped only if it ends in a
// question mark, and blank texts count as none.
TEST(GeminiSpeechRulesTest, TheAudioOfASideIsMendedFromWhatTheModelProposed) {
  using gemini_models::mendAudioDirective;
  struct Row {
    const char* why;
    const char* instructions;
    std::optional<QString> sound;
    std::optional<QString> speak;
    std::optional<QString> wantSound;
    std::optional<QString> wantSpeak;
  };
  // A question, so that the rows can offer it as speech with other capitals and spacing, and once
  // without its question mark.
  const QString front = QStringLiteral("How do you say cow?");
  const QString back = QStringLiteral("la vaca");
  const QList<Row> rows{
      {"a sound was asked for and the model gave speech", "Add the sound it makes to the back", std::nullopt,
       QStringLiteral(" a cow mooing "), QStringLiteral("The natural, realistic sound of a cow mooing"),
       std::nullopt},
      {"a sound was asked for and given", "Add the animal's noise", QStringLiteral("a moo"),
       QStringLiteral("moo"), QStringLiteral("a moo"), std::nullopt},
      {"the card's own question is not spoken", "Pronounce the front", std::nullopt,
       QStringLiteral("HOW do you say cow ?"), std::nullopt, std::nullopt},
      {"the front's words without a question mark are no question", "Pronounce the front", std::nullopt,
       QStringLiteral("how do you say COW"), std::nullopt, QStringLiteral("how do you say COW")},
      {"an answer that differs from both sides stays", "Pronounce the front", std::nullopt,
       QStringLiteral("vaca?"), std::nullopt, QStringLiteral("vaca?")},
      {"blank texts are none", "Pronounce it", QStringLiteral("  "), QStringLiteral("   "), std::nullopt,
       std::nullopt},
      {"speech with a sound when both are asked for", "Say it and add its sound", QStringLiteral("a moo"),
       QStringLiteral("la vaca"), QStringLiteral("a moo"), QStringLiteral("la vaca")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Back comes before front. Both are plain strings, so swapping them would compile and only
    // show in the rows that compare speech with the question.
    const gemini_models::AudioDirective got =
        mendAudioDirective(back, front, QString::fromUtf8(row.instructions), row.sound, row.speak);
    EXPECT_EQ(got.sound, row.wantSound);
    EXPECT_EQ(got.speak, row.wantSpeak);
  }
  EXPECT_TRUE(gemini_models::asksForSpeech(QStringLiteral("Read it aloud")));
  // Whole words are matched: "essay" contains "say" and "Soundly" begins with "sound", yet neither
  // asks for audio.
  EXPECT_FALSE(gemini_models::asksForSpeech(QStringLiteral("Add an essay")));
  EXPECT_TRUE(gemini_models::asksForSoundEffects(QStringLiteral("Add a SOUND-EFFECT")));
  EXPECT_FALSE(gemini_models::asksForSoundEffects(QStringLiteral("Soundly explained")));
  // Lower-cases the text and turns each run of punctuation and blanks into one space, with none at
  // the ends. Accented letters and digits stay.
  EXPECT_EQ(gemini_models::_norm(QStringLiteral("  Ça va?! très—bien 42 ")), u"ça va très bien 42");
}

// A model's reply may have prose around the array, stop early or contain a broken object, and the
// whole objects must still be found. The opening bracket is required: a lone object gives nothing.
// In the cut-off row the first two objects survive and the unfinished third is dropped.
TEST(GeminiReplyObjectsTest, ObjectsAreReadFromCleanWrappedAndDamagedArrays) {
  struct Row {
    const char* why;
    QString reply;
    QStringList fronts;
  };
  const QList<Row> rows{
      {"clean", QStringLiteral(R"([{"front":"a"},{"front":"b"}])"), {"a", "b"}},
      {"prose and fences around it",
       QStringLiteral("Sure!\n```json\n[{\"front\":\"a\"}]\n```\nDone."),
       {"a"}},
      {"cut off inside the third object",
       QStringLiteral(R"([{"front":"a"},{"front":"b"},{"front":"c", "back": "unfini)"),
       {"a", "b"}},
      {"no opening bracket", QStringLiteral(R"({"front":"a"})"), {}},
      {"elements that are no objects are skipped", QStringLiteral(R"([1,"x",{"front":"a"},[2]])"), {"a"}},
      {"brackets, braces and escaped quotes inside strings",
       QStringLiteral(R"(Here: [{"front":"x]} \"{y"},{"front":"[z"}, {"front": broken)"),
       {"x]} \"{y", "[z"}},
      {"a broken object in the middle is skipped",
       QStringLiteral(R"([{"front":"a"},{"front":b},{"front":"c"}] trailing ])"),
       {"a", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    QStringList fronts;
    // An object without a front is listed as "?", so a wrongly accepted one shows up in the
    // comparison.
    for (const stored_json::Value& object : gemini_models::replyJsonObjects(row.reply))
      fronts.append(object.member(u"front") ? *object.member(u"front")->asString() : QStringLiteral("?"));
    EXPECT_EQ(fronts, row.fronts);
  }
}

}  // namespace
