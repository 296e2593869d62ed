// The stand-in text model: cards from a topic's and a PDF's sentences in the
// JSON the program reads, the repeat guard kept, and backs for write-backs,
// answered over loopback as the stand-in's proxy answers them.
#include "text_generator.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include "ai/gemini.h"
#include "ai/gemini_models.h"
#include "base/stored_json.h"
#include "fake_ai_proxy.h"
#include "screens/cards/ai_cards.h"
#include "task_outcome.h"

namespace {

// Goes through the program's own parser, so a reply the program could not read fails these tests
// too.
QStringList frontsOf(const QString& reply) {
  QStringList fronts;
  for (const ai_cards::ParsedCard& card : ai_cards::_parseCards(reply)) fronts.append(card.front);
  return fronts;
}

// Draws one line of text on each page, giving the tests a real PDF to extract text from.
QByteArray pdfOfPages(const QStringList& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  for (int i = 0; i < pages.size(); ++i) {
    // The writer already starts on a first page, so a break is needed only before the later ones.
    if (i > 0) writer.newPage();
    painter.drawText(QPointF(300, 600), pages[i]);
  }
  // Ending the painter finishes the document; before that the bytes are not yet a complete PDF.
  painter.end();
  return bytes;
}

// The topic is a single sentence, so it yields one card and the other nine are the numbered ones,
// points 1 to 9.
TEST(StandinTextGeneratorTest, ATopicGetsTheCountAskedForWithoutTheFrontsAlreadyMade) {
  const QString first = text_generator::reply(
      ai_cards::_topicPrompt(10, QStringLiteral("The Nile flows north into the sea."), {}), {});
  const QStringList fronts = frontsOf(first);
  ASSERT_EQ(fronts.size(), 10);
  EXPECT_EQ(fronts.first(), u"The Nile flows north into the …?") << "the topic's own sentence first";
  EXPECT_EQ(ai_cards::_parseCards(first).front().back, u"The Nile flows north into the sea.");
  EXPECT_EQ(QSet<QString>(fronts.begin(), fronts.end()).size(), 10) << "no front twice";

  QStringList made;
  // The generator compares fronts in lower case, so the list of made ones is given that way.
  for (const QString& front : fronts) made.append(front.toLower());
  // With all ten fronts excluded, the topic's sentence and points 1 to 9 are skipped, and points
  // 10 to 14 fill the five places.
  const QStringList next = frontsOf(text_generator::reply(
      ai_cards::_topicPrompt(5, QStringLiteral("The Nile flows north into the sea."), made), {}));
  ASSERT_EQ(next.size(), 5);
  for (const QString& front : next) EXPECT_FALSE(made.contains(front.toLower())) << front.toStdString();
}

// Hands a built request straight to answer, covering the decoding of the PDF, the choice of the
// PDF branch and the wrapping of the reply.
TEST(StandinTextGeneratorTest, APdfRequestOverLoopbackGetsACardPerSentenceInPageOrder) {
  const QByteArray pdf = pdfOfPages({QStringLiteral("Rivers carry water to the sea."),
                                     QStringLiteral("Lakes hold still water inland."),
                                     QStringLiteral("Short."), QStringLiteral("Glaciers are rivers of ice."),
                                     QStringLiteral("Deltas form at river mouths.")});
  // Extraction is checked by itself first, so a failure in reading the PDF can be told from one in
  // making cards.
  EXPECT_TRUE(text_generator::pdfText(pdf).contains(u"Glaciers are rivers of ice."));
  EXPECT_TRUE(text_generator::pdfText("not a pdf").isEmpty());

  // One content with two parts, the PDF ahead of the prompt; the generator has to collect both
  // before it replies.
  stored_json::Writer body;
  body.beginObject().key(u"contents").beginArray().beginObject().key(u"parts").beginArray();
  body.beginObject().key(u"inline_data").beginObject().key(u"mime_type").string(u"application/pdf");
  body.key(u"data").string(QString::fromLatin1(pdf.toBase64())).endObject().endObject();
  body.beginObject().key(u"text").string(ai_cards::_pdfPrompt({})).endObject();
  body.endArray().endObject().endArray().endObject();
  FakeRequest request;
  request.method = "POST";
  request.path = QStringLiteral("/api/ai/v1beta/models/qen-text:generateContent");
  request.body = body.text().toUtf8();
  const FakeResponse response = text_generator::answer(request);
  ASSERT_EQ(response.status, 200);
  const auto reply = stored_json::parse(QString::fromUtf8(response.body));
  ASSERT_TRUE(reply);
  // The cards are a JSON text inside the JSON reply, so the outer document is unwrapped down to
  // that text before the cards are parsed.
  const QString text = *reply->member(u"candidates")
                            ->asArray()
                            ->front()
                            .member(u"content")
                            ->member(u"parts")
                            ->asArray()
                            ->front()
                            .member(u"text")
                            ->asString();
  // Five pages give four cards: "Short." has one word and is dropped, and the others keep the
  // order of their pages.
  EXPECT_EQ(frontsOf(text), (QStringList{"Rivers carry water to the …?", "Lakes hold still water …?",
                                         "Glaciers are rivers of …?", "Deltas form at river …?"}))
      << "a sentence under three words makes no card";
}

// One card has an empty back and one a filled back, so each kind of edit takes both of its paths.
// The comparison is by exact text, which also fixes the order of the keys and the escaping of
// quotes.
TEST(StandinTextGeneratorTest, WriteBacksAndCustomEditsAnswerEveryPosition) {
  std::vector<CardData> chunk{
      CardData{.id = "a", .front = "Nile", .back = "", .level = {}, .dueMs = 0, .extras = {}},
      CardData{.id = "b", .front = "Po", .back = "Italy", .level = {}, .dueMs = 0, .extras = {}}};
  const QString backs = text_generator::reply(ai_cards::_writeBackPrompt("Rivers", chunk, true), {});
  EXPECT_EQ(backs, uR"j([{"i":0,"back":"The answer to \"Nile\"."},{"i":1,"back":"Italy (improved)"}])j");
  // The empty back of "Nile" is replaced by its front before the instruction is appended; "Italy"
  // is kept as the base.
  const QString custom = text_generator::reply(ai_cards::_customPrompt("Rivers", "Shorter", chunk), {});
  EXPECT_EQ(custom, uR"j([{"i":0,"back":"Nile (Shorter)"},{"i":1,"back":"Italy (Shorter)"}])j");
}

// The second card has no front, so its back, "green", stands in as the subject of the media.
TEST(StandinTextGeneratorTest, ACustomEditAskingForMediaGetsMediaFieldsForTheFrontAndNoText) {
  std::vector<CardData> chunk{
      CardData{.id = "a", .front = "apple", .back = "red", .level = {}, .dueMs = 0, .extras = {}},
      CardData{.id = "b", .front = "", .back = "green", .level = {}, .dueMs = 0, .extras = {}}};
  // "apple" holds no question mark, so the front itself is spoken rather than the back.
  EXPECT_EQ(text_generator::reply(
                ai_cards::_customPrompt("Fruit", "Attach audio pronouncing the front.", chunk), {}),
            uR"j([{"i":0,"front_speak_text":"apple"},{"i":1,"front_speak_text":"green"}])j");
  EXPECT_EQ(
      text_generator::reply(ai_cards::_customPrompt("Fruit", "Add an illustrative image to the back.", chunk),
                            {}),
      uR"j([{"i":0,"back_image_prompt":"A picture of apple"},{"i":1,"back_image_prompt":"A picture of green"}])j");
  // Naming neither side leaves the sound on its default side, the back.
  EXPECT_EQ(text_generator::reply(ai_cards::_customPrompt("Fruit", "Add its sound", {chunk[0]}), {}),
            uR"j([{"i":0,"back_sound":"The sound of apple"}])j");
}

// The cards the stand-in makes ask their question on the front; a voice says the answer, so
// the program's rule against reading out the question keeps the speech.
TEST(StandinTextGeneratorTest, SpeechForCardsThatAskAQuestionSaysTheAnswerAndTheProgramKeepsIt) {
  // The topic doubles as the media instructions. "Fruit." is too short for a card, so the two
  // cards are "Pronounce the …?" and the question about point 1.
  const QString topicAsk = QStringLiteral("Fruit. Pronounce the front.");
  const std::vector<ai_cards::ParsedCard> topic =
      ai_cards::_parseCards(text_generator::reply(ai_cards::_topicPrompt(2, topicAsk, {}), {}));
  ASSERT_EQ(topic.size(), 2u);
  // The same counter goes into all three fromReply calls below and has to be 0 after the last.
  int spokenQuestions = 0;
  for (const ai_cards::ParsedCard& card : topic) {
    SCOPED_TRACE(card.front.toStdString());
    ASSERT_TRUE(card.front.contains(u'?'));
    const auto job =
        ai_cards::MediaJob::fromReply("c", card.raw, card.back, card.front, topicAsk, spokenQuestions);
    ASSERT_TRUE(job);
    // The speech belongs to the front, yet its text has to be the back, because the front asks a
    // question.
    EXPECT_EQ(job->frontSpeech, card.back);
  }
  const QString ask = QStringLiteral("Attach audio pronouncing the front.");
  // A card made above is sent through a custom edit, so the rule for questions is checked on that
  // path as well.
  const CardData made{
      .id = "m", .front = topic[0].front, .back = topic[0].back, .level = {}, .dueMs = 0, .extras = {}};
  const stored_json::Array edits = gemini_models::replyJsonObjects(
      text_generator::reply(ai_cards::_customPrompt("Fruit", ask, {made}), {}));
  ASSERT_EQ(edits.size(), 1u);
  const auto job = ai_cards::MediaJob::fromReply("m", edits[0], made.back, made.front, ask, spokenQuestions);
  ASSERT_TRUE(job) << "an AI-made card gets its speech from a custom prompt too";
  EXPECT_EQ(job->frontSpeech, made.back);
  EXPECT_EQ(spokenQuestions, 0);
}

// Runs the whole way: the program's client sends the prompt to the proxy, whose answer hook calls
// the generator, and the program's parser reads what comes back.
TEST(StandinTextGeneratorTest, TheProgramsOwnClientGetsTenCardsFromItOverLoopback) {
  FakeAiProxy proxy;
  proxy.answer = [](const FakeRequest& request) { return text_generator::answer(request); };
  // The address and the token source belong to Gemini itself, not to this test, so they are reset
  // at the end for the tests that follow.
  Gemini::baseAddress() = proxy.base();
  Gemini::accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return FakeAiProxy::kToken; };
  stored_json::Writer part;
  part.beginObject()
      .key(u"text")
      .string(ai_cards::_topicPrompt(10, QStringLiteral("Volcanoes"), {}))
      .endObject();
  const auto outcome = watch(Gemini::generate({part.text()}, ai_cards::_frontBackMediaConfig(10), 110'000));
  // The loopback answer takes real time: the event loop runs until it came, at most 20 s.
  for (int turn = 0; turn < 1000 && !outcome->done; ++turn) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // The outcome is checked as finished and not failed before its value is read.
  ASSERT_TRUE(outcome->done);
  ASSERT_FALSE(outcome->failed());
  // "Volcanoes" is a single word and makes no sentence card, so all ten are numbered ones.
  EXPECT_EQ(ai_cards::_parseCards(*outcome->value).size(), 10u);
  // Exactly one request has to arrive: the first reply must satisfy the client without a second
  // call.
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-text:generateContent")), 1);
  Gemini::resetForTests();
}

}  // namespace
