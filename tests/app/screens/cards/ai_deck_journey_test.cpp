// The AI on a deck through the real window, against the fake AI proxy with
// scripted answers on the manual clock, over the real repository and core:
// cards from a topic and from a PDF, a custom edit of selected cards and its
// undo, spoken audio for every card and an image for one, a cancel half-way,
// the texts of an overloaded and a declined answer, and what a reopen from
// disk still holds.
#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include "cards_fixture.h"
#include "fake_ai_proxy.h"
#include "glyph_check.h"
#include "platform/media_store_io.h"
#include "screens/ai_ui/ai_count_slider.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/ai_ui/ai_progress_panel.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/deck_select_bar.h"
#include "ui/theme.h"

namespace {

// The text part of a generateContent body, and the other parts' count.
QString promptOf(const FakeRequest& request) {
  // Expects a generateContent body: a JSON object whose "contents" list is not empty and whose
  // first entry holds a "parts" array. Each step is dereferenced without a check, so call it for
  // requests of that shape.
  const auto body = stored_json::parse(QString::fromUtf8(request.body));
  QString text;
  for (const stored_json::Value& part :
       *body->member(u"contents")->asArray()->front().member(u"parts")->asArray())
    if (const stored_json::Value* t = part.member(u"text")) text += *t->asString();
  // Text parts are joined in order with nothing between them, and a part without "text" is passed
  // over. For a PDF request the inline data is skipped and the prompt alone comes back, so the
  // same helper serves both kinds of job.
  return text;
}

// Builds the model's reply text as a JSON array of cards, numbered from 1. cardsJson("River", 10)
// gives the fronts "River 1" to "River 10" with the backs "Answer 1" to "Answer 10". The distinct
// numbers let a test tell the last card and the order from the fronts.
QString cardsJson(const QString& stem, int count) {
  stored_json::Writer out;
  out.beginArray();
  for (int i = 1; i <= count; ++i)
    out.beginObject()
        .key(u"front")
        .string(stem + u' ' + QString::number(i))
        .key(u"back")
        .string(QStringLiteral("Answer ") + QString::number(i))
        .endObject();
  out.endArray();
  return out.text();
}

// A PDF of `pages` pages, each with one sentence, made by Qt's writer.
QByteArray fivePagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A5));
  QPainter painter(&writer);
  for (int page = 1; page <= 5; ++page) {
    // The writer starts on its first page, so a new page is asked for from the second on; asking
    // at page 1 too would leave a blank sheet in front and six pages in all.
    if (page > 1) writer.newPage();
    // Both %1 marks take the same number: page 3 reads "Chapter 3 says the river number 3 is
    // long."
    painter.drawText(QPointF(200, 400),
                     QStringLiteral("Chapter %1 says the river number %1 is long.").arg(page));
  }
  // Ending the painter makes the writer finish the document in the buffer. It must come before the
  // return, because painter and writer are still alive there and the bytes would otherwise be
  // taken from an unfinished PDF.
  painter.end();
  return bytes;
}

// Generated media of the route's model: speech PCM or a small PNG.
FakeResponse mediaAnswer(const FakeRequest& request) {
  // Picks the payload by the end of the request path. A path that is neither the speech nor the
  // image route gets a 404, so a text request that finds no queued reply shows up as a failure
  // instead of being given media.
  QString mime;
  QByteArray bytes;
  if (request.path.endsWith(u"/qen-tts:generateContent")) {
    mime = QStringLiteral("audio/L16;codec=pcm;rate=24000");
    // At 24000 samples a second and two bytes a sample, 24000 bytes of one channel make half a
    // second of sound.
    bytes = QByteArray(24000, '\x01');
  } else if (request.path.endsWith(u"/qen-image:generateContent")) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // The buffer writes straight into `bytes`, which therefore has to outlive it; the encoded PNG
    // is read from there once this block is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    mime = QStringLiteral("image/png");
  } else {
    return FakeAiProxy::error(404, QStringLiteral("not_found"), QStringLiteral("No such route"));
  }
  // Both values go into one arg() call, which fills %1 and %2 in a single pass, so nothing inside
  // the inserted text is taken for a place mark.
  return FakeAiProxy::json(200, QStringLiteral(R"({"candidates":[{"content":{"parts":[{"inlineData":)"
                                               R"({"mimeType":"%1","data":"%2"}}]}}]})")
                                    .arg(mime, QString::fromLatin1(bytes.toBase64())));
}

// Drives the AI menu, the prompt dialog and the progress panel as a user would. A test queues the
// proxy's replies first, then opens the menu, picks a row, fills the dialog and submits, and calls
// finishJob() before it looks at cards, notices or the undo count. The finders look the widget up
// anew on each call, so no pointer is kept to a dialog or panel that has closed.
class AiDeckJourneyTest : public CardsTest {
 protected:
  AiDeckJourneyTest() {
    // The proxy goes in before the shell is made, so that the window never runs without it.
    proxy.install();
    makeShell();
  }

  void openAiMenu() {
    ui::Pressable* chip = pressable(QStringLiteral("AI cards (Gemini)"));
    // A failed ASSERT leaves just this helper, not the test that called it. Here it keeps a
    // missing chip from being clicked through a null pointer.
    ASSERT_TRUE(chip);
    click(chip);
    pump(400);
    ASSERT_TRUE(find<AiMenuView>());
  }
  // Finds the row by its visible label, so the text must match exactly, the ellipsis character
  // included. It does not check what opened; callers assert dialog() themselves.
  void chooseRow(const QString& label) {
    press(label);
    pump(500);
  }
  AiPromptDialog* dialog() const { return find<AiPromptDialog>(); }
  // Clicks the count slider where the count stands.
  void setCount(int count) {
    ui::Slider* slider = dialog()->slider()->slider();
    // The handle's travel leaves out the theme's inset at both ends, so the count is mapped onto
    // the width less two insets. A count half way between the two limits gives the fraction 0.5
    // and lands on the middle of the slider.
    const double inset = ui::Theme::of(slider).slider.inset;
    const double fraction = double(count - AiPromptDialog::kMinCount) /
                            double(AiPromptDialog::kMaxCount - AiPromptDialog::kMinCount);
    const double x = inset + fraction * (slider->width() - 2 * inset);
    // The x is rounded to a whole pixel, which could land on a neighbouring count when the slider
    // is narrow; startTopic() checks the count afterwards for that reason.
    window->click(
        QPointF(slider->mapTo(window->widget(), QPoint(int(std::lround(x)), slider->height() / 2))));
    run();
  }
  // Null once the job's panel has closed; finishJob() uses that as its sign that the job is over
  // for the user.
  AiProgressPanel* panel() const { return find<AiProgressPanel>(); }
  // Held without a move: selects the card.
  void holdStill(const QWidget* widget) {
    // The clock moves 520 ms between press and release with no pointer move between them.
    // Releasing before the pump would make this a plain click.
    auto mouse = window->mouse();
    mouse.down(centre(widget));
    pump(520);
    mouse.up();
    pump(300);
  }
  // The notice shown now: its text, or what a failure's own body reads out.
  QString shownToast() const {
    // Reads the notice in three steps: none shown gives an empty string, plain text is returned as
    // it is, and a notice with a body of its own is read through that body's accessible name.
    const ui::Toast* t = shell->pane(0)->messenger()->current();
    if (!t) return {};
    if (t->content.text) return *t->content.text;
    if (!t->content.view) return {};
    // The view function builds a new widget just for this reading; the unique_ptr owns it and
    // deletes it on return, leaving the one on screen alone.
    const std::unique_ptr<QWidget> body(t->content.view());
    return body->accessibleName();
  }
  // Closed notices and the present one in a single line, for failure messages.
  std::string toasts() const { return (closedToasts + QStringList{toast()}).join(" | ").toStdString(); }
  // Moves the clock on until the job's panel has gone.
  void finishJob() {
    // Stops after 300 steps of 500 ms, which is 150 seconds on the manual clock, so a job that
    // hangs fails the assertion below instead of looping for ever.
    for (int i = 0; i < 300 && panel(); ++i) pump(500);
    ASSERT_FALSE(panel());
    pump(600);
  }
  // A topic job on the open deck asking for `count` cards.
  void startTopic(const QString& topic, int count) {
    // Returns with the job started, not finished. The reply must be queued, or proxy.answer set,
    // before this call, and finishJob() is left to the caller so that a test can act while the job
    // runs.
    openAiMenu();
    chooseRow(QStringLiteral("From a topic…"));
    ASSERT_TRUE(dialog());
    typeText(topic);
    setCount(count);
    // Stops before Generate if the click on the slider gave another count, since the prompt and
    // the token limit both follow from it.
    ASSERT_EQ(dialog()->count(), count);
    pressButton(QStringLiteral("Generate"));
    pump(300);
  }

  // Queued replies are used up first, in order; `answer` handles the requests that come after
  // them. The record of requests grows over the whole test, so a second job's request is at index
  // 1, not 0.
  FakeAiProxy proxy;
};

// Follows the card count through two jobs: 1 card at the start, 11 after the topic, 16 after the
// PDF, and 11 again after one undo, which is also what the disk must hold.
TEST_F(AiDeckJourneyTest, CardsFromATopicAndFromAFivePagePdfAreInTheDeckAfterAReopen) {
  const QString deck =
      makeDeck(QStringLiteral("Rivers"), {{QStringLiteral("Nile"), QStringLiteral("Africa")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);

  // Queued before the dialog is first opened. That first dialog is cancelled without a request, so
  // this reply is still waiting for the real job below.
  proxy.queue(FakeAiProxy::candidate(cardsJson(QStringLiteral("River"), 10)));
  openAiMenu();
  chooseRow(QStringLiteral("From a topic…"));
  ASSERT_TRUE(dialog());
  // The suggestions' icons are glyphs, not the boxes of characters no font holds.
  const QFont text = ui::Theme::of(dialog()).text.labelLarge.font();
  for (const AiSuggestion& s : dialog()->spec().suggestions)
    EXPECT_FALSE(drawnAsMissing(s.icon, text)) << s.label.toStdString();
  pressButton(QStringLiteral("Cancel"));
  pump(400);
  startTopic(QStringLiteral("Rivers of the world"), 10);
  finishJob();
  // One request in all: the cancelled dialog sent nothing, and ten cards in the first answer
  // needed no second pass.
  ASSERT_EQ(proxy.requests().size(), 1);
  const QString topicPrompt = promptOf(proxy.requests().at(0));
  EXPECT_TRUE(topicPrompt.startsWith(
      u"Create 10 high-quality study flashcards for this request:\n\"Rivers of the world\""));
  EXPECT_TRUE(QString::fromUtf8(proxy.requests().at(0).body).contains(u"\"maxOutputTokens\":6548"))
      << "450 × 10 + 2048";
  EXPECT_TRUE(toasted(QStringLiteral("Added 10 cards")));
  ASSERT_EQ(screen->cards().size(), 11) << "the screen reloaded";
  EXPECT_EQ(screen->cards().last().front, u"River 10");

  const QByteArray pdf = fivePagePdf();
  // Stands in for the file picker, so no system dialog opens and the choice is made at once. The
  // bytes are captured by value in both lambdas, which can then be called without leaning on this
  // function's locals.
  ai_cards::pickPdf = [pdf](QWidget*) {
    PickedFile file;
    file.name = QStringLiteral("rivers.pdf");
    file.mime = QStringLiteral("application/pdf");
    file.size = pdf.size();
    file.readBytes = [pdf]() -> QCoro::Task<QByteArray> { co_return pdf; };
    return std::optional<PickedFile>(file);
  };
  proxy.queue(FakeAiProxy::candidate(cardsJson(QStringLiteral("Chapter"), 5)));
  openAiMenu();
  chooseRow(QStringLiteral("From a PDF…"));
  ASSERT_TRUE(dialog());
  // The scope is optional, so it is asserted before the checks below read its icon and text.
  ASSERT_TRUE(dialog()->spec().scope);
  EXPECT_FALSE(drawnAsMissing(dialog()->spec().scope->icon, text)) << "the PDF's icon";
  for (const AiSuggestion& s : dialog()->spec().suggestions)
    EXPECT_FALSE(drawnAsMissing(s.icon, text)) << s.label.toStdString();
  EXPECT_EQ(dialog()->spec().scope->text, QStringLiteral("PDF ready · ") + ai_cards::_sizeLabel(pdf.size()));
  EXPECT_TRUE(dialog()->submitButton()->isEnabled()) << "instructions are optional";
  pressButton(QStringLiteral("Generate"));
  finishJob();
  ASSERT_EQ(proxy.requests().size(), 2);
  const auto body = stored_json::parse(QString::fromUtf8(proxy.requests().at(1).body));
  // The PDF has to be the first part, ahead of the prompt text. `first` points into `body`, which
  // must stay alive as long as it is used.
  const stored_json::Value& first =
      body->member(u"contents")->asArray()->front().member(u"parts")->asArray()->front();
  ASSERT_TRUE(first.member(u"inline_data"));
  EXPECT_EQ(*first.member(u"inline_data")->member(u"mime_type")->asString(), u"application/pdf");
  // Decoding what was sent and comparing it with the file shows that the PDF went out byte for
  // byte.
  EXPECT_EQ(QByteArray::fromBase64(first.member(u"inline_data")->member(u"data")->asString()->toLatin1()),
            pdf);
  EXPECT_TRUE(promptOf(proxy.requests().at(1))
                  .endsWith(u"exactly the requested number of objects, each {\"front\": \"...\", \"back\": "
                            u"\"...\"}. \"front\" is a short question, term or cue; \"back\" is the "
                            u"answer/explanation — concise but complete, plain text (no markdown)."));
  EXPECT_TRUE(toasted(QStringLiteral("Added 5 cards")));
  ASSERT_EQ(screen->cards().size(), 16);

  // Each job is one undo step: undoing the PDF's cards leaves the topic's.
  ASSERT_EQ(screen->undoCount(), 2);
  // One click takes off the five cards of the latest job, 16 back to 11.
  click(pressable(QStringLiteral("Undo")));
  pump(400);
  EXPECT_EQ(screen->cards().size(), 11);
  pump(1000);  // past the save

  restart();
  makeShell();
  // No "Chapter" card is in the list, so the check covers both the topic's save and the save that
  // followed the undo.
  QStringList expected{QStringLiteral("Nile")};
  for (int i = 1; i <= 10; ++i) expected.append(QStringLiteral("River ") + QString::number(i));
  EXPECT_EQ(storedFronts(deck), expected) << "after a reopen from disk";
}

// Works on the selection Nile, Amazon and Volga, and leaves Danube out in the middle, so that a
// mix-up between places in the selection and places in the deck would show.
TEST_F(AiDeckJourneyTest, ACustomEditRewritesTheBacksOfThreeSelectedCardsAndOneUndoPutsThemBack) {
  const QString deck =
      makeDeck(QStringLiteral("Rivers"), {{QStringLiteral("Nile"), QStringLiteral("Africa")},
                                          {QStringLiteral("Amazon"), QStringLiteral("South America")},
                                          {QStringLiteral("Danube"), QStringLiteral("Europe")},
                                          {QStringLiteral("Volga"), QStringLiteral("Russia")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  // Holding the first card switches multi-select mode on and selects it; the plain clicks that
  // follow work as selection clicks because of that, so this has to come first.
  holdStill(row(screen, 0)->editor(false));
  for (int index : {1, 3}) {
    // Above the sides: a click there is the row's own, which selects in multi-select mode.
    clickAt(row(screen, index), QPointF(row(screen, index)->width() / 2, CardRow::kPad / 2));
    pump(400);
  }
  ASSERT_TRUE(screen->multi());
  ASSERT_EQ(screen->selected().size(), 3);
  press(QStringLiteral("AI on selected"));
  pump(700);
  ASSERT_TRUE(find<AiMenuView>());
  EXPECT_EQ(find<AiMenuView>()->subtitle(), u"3 selected cards");
  chooseRow(QStringLiteral("Custom prompt…"));
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->spec().scope->text, u"Applies to 3 selected cards");
  // A custom edit needs instructions, unlike the PDF job, so Apply stays disabled until text is
  // typed.
  EXPECT_FALSE(dialog()->submitButton()->isEnabled());
  typeText(QStringLiteral("Add a mnemonic \"quoted\" to each back"));
  // "i" counts within the cards sent, not within the deck: i 2 is Volga, which is the deck's index
  // 3. That entry also carries an empty front, to show that it leaves the stored front as it was.
  proxy.queue(FakeAiProxy::candidate(QStringLiteral(
      R"([{"i":0,"back":"Africa — N for north"},{"i":1,"back":"South America — A for anaconda"},{"i":2,"back":"Russia — V for vast","front":""}])")));
  pressButton(QStringLiteral("Apply"));
  finishJob();
  ASSERT_EQ(proxy.requests().size(), 1);
  const QString prompt = promptOf(proxy.requests().at(0));
  EXPECT_TRUE(
      prompt.startsWith(u"These are flashcards from a deck titled \"Rivers\". The user's instructions for "
                        u"these cards:\n\"Add a mnemonic \"quoted\" to each back\"\n"));
  // The cards go out in deck order, renumbered from 0, and Danube is not among them.
  EXPECT_TRUE(
      prompt.endsWith(u"\n[{\"i\":0,\"current_front\":\"Nile\",\"current_back\":\"Africa\"},{\"i\":1,"
                      u"\"current_front\":\"Amazon\",\"current_back\":\"South "
                      u"America\"},{\"i\":2,\"current_front\":\"Volga\",\"current_back\":\"Russia\"}]"));
  EXPECT_FALSE(proxy.requests().at(0).target.contains("mnemonic")) << "the user's text stays in the body";
  EXPECT_TRUE(toasted(QStringLiteral("Updated 3 cards")));
  EXPECT_FALSE(screen->multi()) << "a change ends multi-select mode";
  // Reads the screen's cards afresh on each call, so the same helper serves after the edit, the
  // undo and the redo.
  const auto backs = [&] {
    QStringList out;
    for (const CardData& card : screen->cards()) out.append(card.back);
    return out;
  };
  EXPECT_EQ(backs(), (QStringList{"Africa — N for north", "South America — A for anaconda", "Europe",
                                  "Russia — V for vast"}));
  EXPECT_EQ(shownFronts(screen), (QStringList{"Nile", "Amazon", "Danube", "Volga"}))
      << "an empty front is no edit";

  ASSERT_EQ(screen->undoCount(), 1) << "one step for the whole edit";
  click(pressable(QStringLiteral("Undo")));
  pump(400);
  EXPECT_EQ(backs(), (QStringList{"Africa", "South America", "Europe", "Russia"}));
  click(pressable(QStringLiteral("Redo")));
  pump(400);
  EXPECT_EQ(backs().at(3), u"Russia — V for vast");
  // Undone a second time so that the original backs are what gets saved; stopping at the redo
  // would leave the edited ones for the reopen.
  click(pressable(QStringLiteral("Undo")));
  pump(1000);  // past the save

  restart();
  makeShell();
  QStringList stored;
  // A card with no stored back gives "?", so it shows up as a difference in the list instead of
  // being dropped from it.
  for (const QString& id : value(Repo::cardIds(deck)))
    stored.append(value(Repo::cardBack(deck, id)).value_or("?"));
  EXPECT_EQ(stored, (QStringList{"Africa", "South America", "Europe", "Russia"}))
      << "the undo reached the disk";
}

// The job runs in two stages: one text reply says what to speak or draw for each card, then each
// item is asked for on its own media route.
TEST_F(AiDeckJourneyTest, EveryCardGetsSpokenAudioAndOneAnImageInOneUndoStep) {
  const QString deck =
      makeDeck(QStringLiteral("Spanish"), {{QStringLiteral("manzana"), QStringLiteral("apple")},
                                           {QStringLiteral("pera"), QStringLiteral("pear")},
                                           {QStringLiteral("uva"), QStringLiteral("grape")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  openAiMenu();
  chooseRow(QStringLiteral("Custom prompt…"));
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->spec().scope->text, u"Applies to every card in this deck (3 cards)");
  typeText(
      QStringLiteral("Attach audio pronouncing the front. Add an image of the fruit to the first back."));
  // The raw strings use the delimiter j because "Spanish (Spain)" is followed by a quote: the
  // characters )" would end a plain raw string in the middle of the JSON.
  proxy.queue(FakeAiProxy::candidate(
      QStringLiteral(R"j([{"i":0,"front_speak_text":"manzana","front_speak_language":"Spanish (Spain)",)j"
                     R"j("back_image_prompt":"a red apple"},)j"
                     R"j({"i":1,"front_speak_text":"pera","front_speak_language":"Spanish (Spain)"},)j"
                     R"j({"i":2,"front_speak_text":"uva","front_speak_language":"Spanish (Spain)"}])j")));
  // The queued text reply goes out first, so this function sees just the media requests: three for
  // speech and one for the image.
  proxy.answer = mediaAnswer;
  pressButton(QStringLiteral("Apply"));
  finishJob();
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-tts:generateContent")), 3);
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-image:generateContent")), 1);
  // Three clips and one image make the four, although the deck has three cards.
  EXPECT_TRUE(toasted(QStringLiteral("Updated 4 cards"))) << "no text changed: the items made" << toasts();
  // Counts audio on fronts and images on backs, the two places this prompt asks for; media
  // anywhere else would not show here.
  const auto media = [&] {
    QStringList out;
    for (const CardData& card : screen->cards())
      out.append(QStringLiteral("%1 audio, %2 image")
                     .arg(card.extras.front.audio.size())
                     .arg(card.extras.back.images.size()));
    return out;
  };
  EXPECT_EQ(media(), (QStringList{"1 audio, 1 image", "1 audio, 0 image", "1 audio, 0 image"}));
  EXPECT_EQ(screen->cards()[0].extras.front.audio[0].title, u"Audio 1");
  // The proxy sent bare PCM as audio/L16, so the clip was put into a WAV container before it was
  // stored. The "RIFF" check after the reopen looks at the same thing in the bytes.
  EXPECT_EQ(screen->cards()[0].extras.front.audio[0].mime, u"audio/wav");

  ASSERT_EQ(screen->undoCount(), 1) << "the whole job is one step";
  click(pressable(QStringLiteral("Undo")));
  pump(400);
  EXPECT_EQ(media(), (QStringList{"0 audio, 0 image", "0 audio, 0 image", "0 audio, 0 image"}));
  // Redone so that the media, not their absence, is what gets saved and read back after the
  // restart.
  click(pressable(QStringLiteral("Redo")));
  pump(400);
  EXPECT_EQ(media(), (QStringList{"1 audio, 1 image", "1 audio, 0 image", "1 audio, 0 image"}));
  pump(1000);  // past the save

  restart();
  makeShell();
  QStringList stored;
  for (const QString& id : value(Repo::cardIds(deck))) {
    const CardExtras extras = CardExtras::parse(value(Repo::cardMedia(deck, id)));
    stored.append(
        QStringLiteral("%1 audio, %2 image").arg(extras.front.audio.size()).arg(extras.back.images.size()));
    for (const SketchRecording& clip : extras.front.audio) {
      // A clip missing from the store gives an empty optional, which the check below tests before
      // it looks at the bytes.
      const std::optional<QByteArray> bytes = value(MediaStore::get(clip.id));
      EXPECT_TRUE(bytes && bytes->startsWith("RIFF")) << "the clip is in the media store";
    }
  }
  EXPECT_EQ(stored, (QStringList{"1 audio, 1 image", "1 audio, 0 image", "1 audio, 0 image"}))
      << "after a reopen";
}

// The panel closes at the cancel while two speech requests are still open, so the test has two
// waits: finishJob() for the panel, then settlingJobs() for the work behind it.
TEST_F(AiDeckJourneyTest, SpeechThatArrivesAfterACancelIsInTheJobsOneUndoStep) {
  const QString deck =
      makeDeck(QStringLiteral("Spanish"), {{QStringLiteral("manzana"), QStringLiteral("apple")},
                                           {QStringLiteral("pera"), QStringLiteral("pear")},
                                           {QStringLiteral("uva"), QStringLiteral("grape")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  openAiMenu();
  chooseRow(QStringLiteral("Custom prompt…"));
  typeText(QStringLiteral("Attach audio pronouncing the front."));
  proxy.queue(FakeAiProxy::candidate(QStringLiteral(
      R"([{"i":0,"front_speak_text":"manzana"},{"i":1,"front_speak_text":"pera"},{"i":2,"front_speak_text":"uva"}])")));
  // Both workers' requests are on their way when the user cancels; their answers come later.
  proxy.answer = [this](const FakeRequest& request) {
    // The condition on the count lets one request schedule the click. The zero timer puts it off
    // until the event loop runs again, after this handler has returned its reply.
    if (proxy.count(QStringLiteral("/qen-tts:")) == 1)
      QTimer::singleShot(0, window->widget(), [this] {
        // Looked up again when the timer fires, since the panel may be gone by then.
        if (AiProgressPanel* shown = panel()) window->click(centre(shown->cancelButton()));
      });
    FakeResponse reply = mediaAnswer(request);
    // The reply is real audio, only late: 3 seconds on the clock, so that it lands after the
    // cancel.
    reply.delayMs = 3000;
    return reply;
  };
  pressButton(QStringLiteral("Apply"));
  finishJob();
  EXPECT_TRUE(toasted(QStringLiteral("Stopped — nothing was changed"))) << toasts();
  // The answers arrive and their clips are stored; then the job has ended.
  for (int i = 0; i < 100 && ai_cards::settlingJobs() > 0; ++i) pump(500);
  // The loop above gives up after 100 steps of 500 ms, so this check is what reports a job that
  // never settles.
  EXPECT_EQ(ai_cards::settlingJobs(), 0);
  pump(600);
  // manzana and pera were asked for and uva was not, which matches the clip counts 1, 1 and 0
  // below.
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-tts:")), 2) << "no job starts after the cancel";
  QStringList clips;
  for (const CardData& card : screen->cards()) clips.append(QString::number(card.extras.front.audio.size()));
  EXPECT_EQ(clips, (QStringList{"1", "1", "0"})) << "the steps running at the cancel finish";
  ASSERT_EQ(screen->undoCount(), 1) << "what they wrote is undoable";
  click(pressable(QStringLiteral("Undo")));
  pump(400);
  clips.clear();
  for (const CardData& card : screen->cards()) clips.append(QString::number(card.extras.front.audio.size()));
  EXPECT_EQ(clips, (QStringList{"0", "0", "0"}));
}

// Asks for 50 cards and gets 25 in the first pass, so a second pass is needed and the cancel falls
// between the two.
TEST_F(AiDeckJourneyTest, ACancelHalfWayKeepsTheCardsWrittenAndSaysHowMany) {
  const QString deck = makeDeck(QStringLiteral("Rivers"), {});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  proxy.queue(FakeAiProxy::candidate(cardsJson(QStringLiteral("River"), 25)));
  // While the second pass's request is on its way, the user cancels; it is never answered.
  QString secondPrompt;
  QString counts;
  // The queued reply answers the first pass, so this handler sees the second. It writes to two
  // locals by reference, which is sound because finishJob() runs before the test body returns.
  proxy.answer = [this, &secondPrompt, &counts](const FakeRequest& request) {
    secondPrompt = promptOf(request);
    QTimer::singleShot(0, window->widget(), [this, &counts] {
      if (AiProgressPanel* shown = panel()) {
        // Read before the click, since the cancel takes the panel away.
        counts = shown->countsText();
        window->click(centre(shown->cancelButton()));
      }
    });
    // The request stays open for good, so nothing but the cancel can end the job.
    return FakeResponse::never();
  };
  startTopic(QStringLiteral("Rivers"), 50);
  finishJob();
  EXPECT_EQ(counts, u"25 of 50");
  // The fronts already made are sent in lower case: the card "River 1" is listed as "river 1".
  EXPECT_TRUE(secondPrompt.contains(
      u"do NOT repeat any of them; create entirely different ones:\n[\"river 1\",\"river 2\","));
  EXPECT_EQ(proxy.requests().size(), 2) << "nothing is asked after the cancel";
  EXPECT_TRUE(toasted(QStringLiteral("Stopped · added 25 cards"))) << toasts();
  EXPECT_EQ(screen->cards().size(), 25);
  // The same number from the repository shows that the cards were written, not just listed on the
  // screen.
  EXPECT_EQ(value(Repo::cardIds(deck)).size(), 25);
}

TEST_F(AiDeckJourneyTest, AnOverloadedAndADeclinedAnswerEachGiveTheirText) {
  // `replies` are queued in order before the job starts; `text` is UTF-8 and is the exact notice
  // expected.
  struct Case {
    const char* name;
    QList<FakeResponse> replies;
    const char* text;
  };
  const FakeResponse busy = FakeAiProxy::modelError(503, QStringLiteral("The model is overloaded."));
  // Six busy replies cover both passes, since an overloaded answer is tried again. The declined
  // one is a 200 with a block reason and no candidates; one reply is enough, as it is not retried.
  const QList<Case> cases{
      {"overloaded on every attempt of both passes",
       {busy, busy, busy, busy, busy, busy},
       "The AI service is busy right now — please try again in a minute."},
      {"declined",
       {FakeAiProxy::json(200, QStringLiteral(R"({"promptFeedback":{"blockReason":"SAFETY"}})"))},
       "The AI couldn't help with this request — try rewording it."},
  };
  const QString deck =
      makeDeck(QStringLiteral("Rivers"), {{QStringLiteral("Nile"), QStringLiteral("Africa")}});
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const FakeResponse& reply : c.replies) proxy.queue(reply);
    startTopic(QStringLiteral("Rivers"), 10);
    finishJob();
    // Uses shownToast(), not toasted(), because a failure's notice may be a view with no plain
    // text.
    EXPECT_EQ(shownToast(), QString::fromUtf8(c.text));
    // This also keeps a leftover reply from being served to the next case.
    EXPECT_TRUE(proxy.script.isEmpty()) << "every scripted answer was asked for";
    EXPECT_EQ(screen->cards().size(), 1);
    EXPECT_EQ(screen->undoCount(), 0) << "nothing changed, nothing to undo";
    // Without this wait the next round would find the old notice still up, covering the bar it has
    // to click and open to being read as its own result.
    pump(4500);  // the notice over the bar goes
  }
}

}  // namespace
