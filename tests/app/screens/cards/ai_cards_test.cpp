// The AI writing a deck's backs through the real progress panel, on the real
// repository and core, against the fake AI proxy on the manual clock: which
// cards are sent, what is written, cancelling, failures and the summary.
#include "ai_cards_fixture.h"

#include "glyph_check.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

TEST_F(AiCardsTest, OnlyCardsWithAFrontAndWithoutOverwriteAnEmptyBackAreSent) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()},
                                 {QStringLiteral("Amazon"), QStringLiteral("South America")},
                                 {QStringLiteral("Danube"), QStringLiteral("Europe")},
                                 {QStringLiteral("   "), QString()}});
  // The 1 s delay keeps the job waiting while the panel is looked at, since startWriteBacks moves
  // the clock by 100 ms. "i" is the place within the cards sent, not within the deck, and the
  // spaces around the answer are cut before it is written.
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"  Africa  "}])"), 1000));
  // Of the four cards Nile alone passes: Amazon and Danube have backs and the last front is blank,
  // hence "1 card" in the panel.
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
  // deckCards is the test's own list and not a view of the repository, so the new back has to be
  // entered by hand for the job to send it along.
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
  // makeDeck appends to deckCards, so the two cards of the first deck must go, or the job on
  // `blank` would be given them as well.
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
  // The job has ended more than 7 s before its answer is due: cancelling does not wait for the
  // request.
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(*outcome->value, 0);
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(toast(), u"Stopped — nothing was changed");
  // Thirty steps of 500 ms make 15 s, well past the 8 s. A late answer that was still written
  // would show in the backs read below.
  for (int i = 0; i < 30; ++i) run(500);  // the request's answer arrives
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(backs(deck), QStringList{""});
  // The route that stays is the host page pushed by the fixture; closing the panel twice would
  // have taken it too.
  EXPECT_EQ(navigator->routes().size(), 1u) << "only the panel's route was closed";
}

TEST_F(AiCardsTest, CardsLeftUndoneAfterTheRetryAreCountedInTheSummary) {
  QList<std::pair<QString, QString>> cards;
  for (const char* river : {"Nile", "Amazon", "Danube", "Rhine", "Volga"}) cards.append({river, QString()});
  const QString deck = makeDeck(cards);
  // Traced: 0, 1 and 2 are written as a, b and c; the second 1 is a repeat, 9 lies outside the
  // five cards, and 3 has a blank back, which counts as no answer. Cards 3 and 4, Rhine and Volga,
  // are left for the retry.
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"a"},{"i":1,"back":"b"},{"i":1,"back":"x"},)"
                                        R"({"i":2,"back":"c"},{"i":9,"back":"y"},{"i":3,"back":"  "}])")));
  // The retry brings nothing, and as there is no third request both cards end up as unfinished: "2
  // more".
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
  // The refusal comes with status 200 and no candidates, so it has to be read from promptFeedback.
  // Nothing was written yet, so the summary is the refusal's own sentence.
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
  // 36 steps of 500 ms after the first 100 ms reach 18.1 s, so the checks stop before the answer
  // at 19 s closes the panel.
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
  // 42 steps of 500 ms reach 21.1 s: past the 20 s of the note and before the answer at 30 s.
  for (int i = 0; i < 42; ++i) run(500);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->progress().note, u"Still working — bigger requests can take a minute.");
  // The panel's route goes while the job still waits. The job must go on and write its answer, and
  // at its end it must not pop again, because the next route is the host page.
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
  // About 0.6 s after the start the note is already there, so it comes from the retry and not from
  // the 20 s timer.
  run(500);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->progress().note, u"The AI service is slow right now — trying again…");
  finish();
  EXPECT_EQ(proxy.requests().size(), 2);
  EXPECT_EQ(backs(deck), QStringList{"Africa"});
  EXPECT_EQ(toast(), u"Filled 1 card");
}

// The fronts "River 1" … "River n" with short backs, as one reply.
QString riversReply(int count, int from = 1) {
  // The numbers run from `from` to `from + count - 1`: a count of 5 from 100 gives River 100 to
  // River 104.
  stored_json::Writer out;
  out.beginArray();
  for (int i = from; i < from + count; ++i)
    out.beginObject()
        .key(u"front")
        .string(QStringLiteral("River %1").arg(i))
        .key(u"back")
        .string(u"b")
        .endObject();
  out.endArray();
  return out.text();
}

TEST_F(AiCardsTest, ATopicJobStopsAtItsTargetSkipsRepeatedFrontsAndEndsAfterTwoEmptyPasses) {
  const QString deck = makeDeck({});
  // Opens the topic dialog, types the request and submits it. The job's first request follows the
  // click, so replies must be queued before the call. A failed ASSERT leaves the lambda but not
  // the test that called it.
  const auto startTopic = [&] {
    outcome = watch(ai_cards::aiCardsFromTopic(host, deck));
    run(400);
    AiPromptDialog* dialog = nullptr;
    for (AiPromptDialog* d : ui::test_kit::childrenOfType<AiPromptDialog>(window->widget()))
      if (d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->count(), 20) << "twenty unless moved";
    window->type(QStringLiteral("Rivers"));
    run();
    window->click(dialog->submitButton()->mapTo(window->widget(), dialog->submitButton()->rect().center()));
    run(400);
  };

  // Thirty cards for twenty asked, one of them a repeat in other letters: twenty go in, in one request.
  QString thirty = riversReply(30);
  // The closing quote in the pattern matters: without it "River 20" to "River 29" would change
  // too. The repeat is found although its letters differ in case, which leaves 29 usable cards.
  thirty.replace(QStringLiteral("River 2\""), QStringLiteral("RIVER 1\""));
  proxy.queue(backsReply(thirty, 3000));
  startTopic();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->countsText(), u"") << "no counts on the first pass of twenty";
  finish();
  EXPECT_EQ(*outcome->value, 20);
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_TRUE(requestText(0).contains(u"\"maxOutputTokens\":11048"));
  EXPECT_EQ(settle(Repo::cardIds(deck))->value->size(), 20);
  // The second card is River 3 because River 2 was turned into the repeat and dropped; the twenty
  // are River 1 and River 3 to River 21.
  EXPECT_EQ(*settle(Repo::cardFront(deck, settle(Repo::cardIds(deck))->value->at(1)))->value, u"River 3");
  EXPECT_EQ(toast(), u"Added 20 cards");

  // Replies that only repeat what this job wrote add nothing: two of them end the job with passes left.
  proxy.queue(backsReply(riversReply(5, 100)));
  // Traced: the first reply adds River 100 to River 104, none of which is in the deck; this one
  // repeats them and adds none, and the empty list adds none either. Two passes in a row without a
  // new card end the job at 5 of 20.
  proxy.queue(backsReply(riversReply(5, 100)));
  proxy.queue(backsReply(QStringLiteral("[]")));
  startTopic();
  finish();
  EXPECT_EQ(*outcome->value, 5);
  // One request belongs to the first job, so this job made three; its limit would have been 1 + 3
  // = 4.
  EXPECT_EQ(proxy.requests().size(), 4) << "three of ceil(20 / 25) + 3 passes";
  EXPECT_EQ(toast(), u"Added 5 cards");
}

TEST(DeckAiMenuTest, TheDecksRowsFollowWhatItsCardsHold) {
  const auto card = [](const char* front, const char* back) {
    return CardData{.id = QString::fromUtf8(front),
                    .front = QString::fromUtf8(front),
                    .back = QString::fromUtf8(back),
                    .level = {},
                    .dueMs = 0,
                    .extras = {}};
  };
  // A card counts for filling when its front has text and its back is blank. In the third case the
  // caption therefore says 2 cards and the fill row 1: the back of "Nile" is a single space, and
  // the other card has no front to work from.
  struct Case {
    const char* name;
    QList<CardData> cards;
    const char* caption;
    const char* fillSubtitle;
    bool fill;
    const char* customSubtitle;
    bool custom;
  } cases[] = {
      {"an empty deck",
       {},
       "This deck has no cards yet",
       "Add some cards first",
       false,
       "Add some cards first",
       false},
      {"every card answered",
       {card("Nile", "Africa"), card("Po", "Italy")},
       "2 cards in this deck",
       "Every card already has an answer",
       false,
       "Rewrite either side to your instructions, or add images and audio",
       true},
      {"one front-only card, a blank one",
       {card("Nile", " "), card(" ", "")},
       "2 cards in this deck",
       "Write answers for the 1 card with only a front",
       true,
       "Rewrite either side to your instructions, or add images and audio",
       true},
      {"one card",
       {card("Nile", "Africa")},
       "1 card in this deck",
       "Every card already has an answer",
       false,
       "Rewrite either side to your instructions, or add images and audio",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deck_ai::deckCaption(int(c.cards.size())), QString::fromUtf8(c.caption));
    const std::vector<AiMenuEntry> rows = deck_ai::deckEntries(c.cards);
    // The rows are read by index below, so a wrong size has to end the test here. The order is
    // header, fill, custom, header, topic, pdf.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].header, std::optional<QString>("Improve this deck"));
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_EQ(rows[1].value, u"fill");
    EXPECT_EQ(rows[1].subtitle, std::optional<QString>(QString::fromUtf8(c.fillSubtitle)));
    EXPECT_EQ(rows[1].enabled, c.fill);
    EXPECT_EQ(rows[2].value, u"custom");
    EXPECT_EQ(rows[2].subtitle, std::optional<QString>(QString::fromUtf8(c.customSubtitle)));
    EXPECT_EQ(rows[2].enabled, c.custom);
    EXPECT_EQ(rows[3].header, std::optional<QString>("Create new cards"));
    EXPECT_TRUE(rows[4].enabled && rows[5].enabled) << "creating is always offered";
    EXPECT_EQ(rows[4].value + u' ' + rows[5].value, u"topic pdf");
  }
  EXPECT_EQ(deck_ai::cardsCaption(1), u"This card");
  EXPECT_EQ(deck_ai::cardsCaption(3), u"3 selected cards");
  EXPECT_EQ(deck_ai::cardsEntries(1).front().label, u"Fill or improve the back");
  EXPECT_EQ(deck_ai::cardsEntries(2).front().label, u"Fill or improve the backs");
}

TEST(DeckAiMenuTest, EveryRowsIconIsDrawnAsAGlyphRatherThanAMissingCharactersBox) {
  ui::test_kit::UiEnvironment env;
  const QFont text = ui::Theme::neutralLight()->text.titleMedium.font();
  // An empty deck is enough: it still gives all the deck's rows, with some disabled.
  std::vector<AiMenuEntry> rows = deck_ai::deckEntries({});
  const std::vector<AiMenuEntry> cards = deck_ai::cardsEntries(2);
  rows.insert(rows.end(), cards.begin(), cards.end());
  for (const AiMenuEntry& row : rows) {
    if (row.icon.isEmpty()) continue;
    SCOPED_TRACE(row.label.toStdString());
    EXPECT_FALSE(drawnAsMissing(row.icon, text));
    // The two checks cover different failures: the one above catches the box of a missing
    // character, this one a glyph that draws nothing at all, by comparing it with an empty string.
    EXPECT_NE(drawnIcon(row.icon, text), drawnIcon(QString(), text)) << "something is drawn";
  }
}

TEST(AiCardsReportTest, TheSummaryJoinsWhatHappened) {
  // One run is changed step by step, so the checks depend on what the lines above them left set.
  ai_cards::Run run(std::make_shared<AiProgress>(QString(), QString()));
  const auto text = [&run](int count, bool stopped) {
    return ai_cards::_reportText("Filled", count, run, stopped);
  };
  EXPECT_EQ(text(0, false), u"");
  EXPECT_EQ(text(1, true), u"Stopped · filled 1 card");
  run.unfinished = 1;
  EXPECT_EQ(text(2, false), u"Filled 2 cards · 1 more couldn't be finished — try again for that one");
  // With no card done and one unfinished, the counts give way to a sentence on why. Without a
  // recorded error it is the general one; once lastError is set, its kind picks the sentence and
  // its message "x" is not shown.
  EXPECT_EQ(text(0, false), u"The AI didn't send back usable answers — please try again.");
  run.lastError = GeminiException(QStringLiteral("x"), GeminiErrorKind::overloaded);
  EXPECT_EQ(text(0, false), u"The AI service is busy right now — please try again in a minute.");
  // lastError stays set from here on, yet with no card unfinished it no longer shows in the text.
  run.unfinished = 0;
  run.media = ai_cards::MediaResult{.lastError = QStringLiteral("quota"), .stopped = true, .left = 2};
  EXPECT_EQ(text(3, false), u"Filled 3 cards · media stopped — 2 cards left without media (quota)");
  run.media = ai_cards::MediaResult{.failed = 1, .lastError = std::nullopt};
  EXPECT_EQ(text(0, false), u"1 media item failed") << "the first letter upper case";
  EXPECT_EQ(ai_cards::_cardsLabel(1), u"1 card");
  EXPECT_EQ(ai_cards::_cardsLabel(0), u"0 cards");

  // Answers that changed nothing, or left cards without the speech asked for, say why.
  ai_cards::Run answered(std::make_shared<AiProgress>(QString(), QString()));
  answered.answered = 2;
  EXPECT_EQ(ai_cards::_reportText("Updated", 0, answered, false),
            u"Nothing changed — the AI's answers left the cards as they were");
  // The dropped speech explains the zero, so its sentence replaces "Nothing changed"; when cards
  // were changed it follows the count.
  answered.spokenQuestions = 1;
  EXPECT_EQ(ai_cards::_reportText("Updated", 0, answered, false),
            u"1 card got no speech — the AI only offered to read out the question");
  EXPECT_EQ(ai_cards::_reportText("Updated", 4, answered, false),
            u"Updated 4 cards · 1 card got no speech — the AI only offered to read out the question");
  EXPECT_EQ(ai_cards::_reportText("Updated", 0, answered, true), u"Stopped — nothing was changed");
}

TEST(AiCardsRepliesTest, CardsAreReadFromFrontAndBackOrQAndAAndOthersSkipped) {
  // One bad item does not spoil a reply: a front that is no text, a missing back or a value that
  // is no object drops that item and the rest are read. A blank front is different: it is kept as
  // an empty string for the caller to skip. The array is also found inside prose and a code fence.
  struct Case {
    const char* name;
    const char* reply;
    QStringList fronts;
    QStringList backs;
  } cases[] = {
      {"front and back, trimmed", R"([{"front":"  Nile ","back":" Africa "}])", {"Nile"}, {"Africa"}},
      {"the q/a form", R"([{"q":"Nile","a":"Africa"}])", {"Nile"}, {"Africa"}},
      {"front wins over q", R"([{"front":"Nile","q":"x","back":"Africa"}])", {"Nile"}, {"Africa"}},
      {"a number as the front is skipped",
       R"([{"front":7,"back":"Africa"},{"front":"Po","back":"Italy"}])",
       {"Po"},
       {"Italy"}},
      {"a missing back is skipped", R"([{"front":"Nile"}])", {}, {}},
      {"what is no object is skipped", R"(["Nile",3,{"front":"Po","back":"Italy"}])", {"Po"}, {"Italy"}},
      {"an array inside prose",
       "Here you are:\n```json\n[{\"front\":\"Po\",\"back\":\"Italy\"}]\n```",
       {"Po"},
       {"Italy"}},
      {"no array at all", "Sorry, no.", {}, {}},
      {"an empty front is read, the jobs skip it", R"([{"front":" ","back":"x"}])", {""}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList fronts, backs;
    for (const ai_cards::ParsedCard& card : ai_cards::_parseCards(QString::fromUtf8(c.reply))) {
      fronts.append(card.front);
      backs.append(card.back);
      EXPECT_TRUE(card.raw.asObject()) << "the object is kept for its media fields";
    }
    EXPECT_EQ(fronts, c.fronts);
    EXPECT_EQ(backs, c.backs);
  }
}

TEST(AiCardsRepliesTest, SizesAndCountsAreLabelled) {
  // MB starts at 1,048,576 bytes, with one decimal: 14,680,064 / 1,048,576 = 14.0. Below that the
  // size is rounded up to whole KB, so 1500 / 1024 = 1.46 gives 2, a single byte gives 1, and one
  // byte short of the MB gives 1024 KB.
  struct Case {
    qint64 bytes;
    const char* label;
  } cases[] = {
      {14'680'064, "14.0 MB"}, {1'048'576, "1.0 MB"}, {1'048'575, "1024 KB"},
      {1500, "2 KB"},          {1024, "1 KB"},        {1, "1 KB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ai_cards::_sizeLabel(c.bytes), QString::fromUtf8(c.label)) << c.bytes;
  EXPECT_EQ(ai_cards::_cardsLabel(1), u"1 card");
  EXPECT_EQ(ai_cards::_cardsLabel(0), u"0 cards");
}

TEST(AiCardsRepliesTest, TheSettingsBudgetFollowsTheCountAndTheSchemaNamesWhatIsRequired) {
  const auto budgetOf = [](const QString& config) {
    return *stored_json::parse(config)->member(u"maxOutputTokens")->asNumber();
  };
  // The budget is a rate per card plus 2048, held between 4096 and 16,384. Traced for the lines
  // below: 450 × 50 + 2048 = 24,548 is cut to 16,384, and 300 × 1 + 2048 = 2348 is raised to 4096.
  // With no count the upper limit is used.
  EXPECT_EQ(budgetOf(ai_cards::_frontBackMediaConfig(20)), 11'048) << "450 × 20 + 2048 with the media fields";
  EXPECT_EQ(budgetOf(ai_cards::_frontBackMediaConfig(50)), 16'384) << "clamped from above";
  EXPECT_EQ(budgetOf(ai_cards::_frontBackMediaConfig()), 16'384) << "no count";
  EXPECT_EQ(budgetOf(ai_cards::_backsConfig(20)), 8048) << "300 per card with three properties or fewer";
  EXPECT_EQ(budgetOf(ai_cards::_backsConfig(1)), 4096) << "clamped from below";
  EXPECT_EQ(budgetOf(ai_cards::_customEditConfig(20)), 11'048);

  EXPECT_EQ(
      ai_cards::_backsConfig(2),
      uR"({"maxOutputTokens":4096,"responseMimeType":"application/json","responseSchema":{"type":"ARRAY","items":{"type":"OBJECT","properties":{"i":{"type":"INTEGER"},"back":{"type":"STRING"}},"required":["i","back"]}}})");
  // `parsed` is kept in a variable because the loop walks an array inside it; a temporary in the
  // range expression could be gone before the first pass.
  const auto requiredOf = [](const QString& config) {
    QStringList names;
    const auto parsed = stored_json::parse(config);
    for (const auto& name :
         *parsed->member(u"responseSchema")->member(u"items")->member(u"required")->asArray())
      names.append(*name.asString());
    return names;
  };
  EXPECT_EQ(requiredOf(ai_cards::_frontBackMediaConfig(5)), (QStringList{"front", "back"}));
  // A custom edit may change one side, or only add media, so the position is the one field it can
  // insist on.
  EXPECT_EQ(requiredOf(ai_cards::_customEditConfig(5)), QStringList{"i"});
}

TEST(AiCardsRepliesTest, ThePromptsAreTheFixedTextsAroundTheUsersWords) {
  const QString first = ai_cards::_topicPrompt(20, QStringLiteral("Birds"), {});
  EXPECT_TRUE(first.startsWith(
      u"Create 20 high-quality study flashcards for this request:\n\"Birds\"\nFollow every"));
  EXPECT_FALSE(first.contains(u"already exist")) << "no guard on the first pass";
  EXPECT_TRUE(first.contains(QStringLiteral("\n") + ai_cards::kMediaFieldsRule + u'\n' +
                             ai_cards::_cardsFormatRule(20)));
  EXPECT_TRUE(first.endsWith(
      u"of exactly 20 objects, each {\"front\": \"...\", \"back\": \"...\"}. \"front\" is a short question, "
      u"term or cue; \"back\" is the answer/explanation — concise but complete, plain text (no markdown)."));
  // The list of fronts turns on the guard against repeats. It is written as a JSON array, so the
  // quotes in wren "w" arrive escaped and cannot end the string early.
  const QString later = ai_cards::_topicPrompt(5, QStringLiteral("Birds"),
                                               {QStringLiteral("robin"), QStringLiteral("wren \"w\"")});
  EXPECT_TRUE(
      later.contains(u"avoid duplicates and trivial cards.\nThese cards already exist — do NOT repeat any of "
                     u"them; create entirely different ones:\n[\"robin\",\"wren \\\"w\\\"\"]\n"));

  EXPECT_FALSE(ai_cards::_pdfPrompt({}).contains(u"instructions")) << "no block without instructions";
  EXPECT_TRUE(
      ai_cards::_pdfPrompt(QStringLiteral("Only chapter 2"))
          .contains(
              u"depending on the document's density.\nThe user's instructions for these cards (follow them "
              u"for every card — content, sides, language, media):\n\"Only chapter 2\"\nMedia fields"));
  EXPECT_TRUE(ai_cards::_cardsFormatRule(0).contains(u"of exactly the requested number of objects"));

  // Texts with spaces around them and a back of one space: the prompts send them trimmed, and a
  // back that is blank after trimming is left out.
  std::vector<CardData> chunk{
      CardData{.id = "a", .front = " Nile ", .back = " ", .level = {}, .dueMs = 0, .extras = {}},
      CardData{.id = "b", .front = "Po", .back = " Italy ", .level = {}, .dueMs = 0, .extras = {}}};
  EXPECT_TRUE(ai_cards::_writeBackPrompt("Rivers", chunk, false)
                  .endsWith(u"for every item.\n[{\"i\":0,\"front\":\"Nile\"},{\"i\":1,\"front\":\"Po\"}]"))
      << "no current_back without overwrite";
  const QString overwrite = ai_cards::_writeBackPrompt("Rivers", chunk, true);
  EXPECT_TRUE(overwrite.startsWith(
      u"These are fronts of flashcards from a deck titled \"Rivers\". Write the BACK for each"));
  EXPECT_TRUE(overwrite.contains(u" Where \"current_back\" is given, improve it"));
  EXPECT_TRUE(overwrite.endsWith(
      u"[{\"i\":0,\"front\":\"Nile\"},{\"i\":1,\"front\":\"Po\",\"current_back\":\"Italy\"}]"))
      << "a blank back is not sent";
  // A custom edit sends existing backs without an overwrite flag, and calls the front
  // "current_front" since it may be rewritten as well.
  EXPECT_TRUE(ai_cards::_customPrompt("Rivers", "Shorter", chunk)
                  .endsWith(u"object for every "
                            u"item.\n[{\"i\":0,\"current_front\":\"Nile\"},{\"i\":1,\"current_front\":\"Po\","
                            u"\"current_back\":\"Italy\"}]"));
}

TEST_F(AiCardsTest, ReplyItemsAreMatchedByPositionAndAnUnreadableItemEndsTheJob) {
  const QString deck = makeDeck({{QStringLiteral("Nile"), QString()}, {QStringLiteral("Po"), QString()}});
  // A fraction is cut to its whole part; a repeat, a position outside the chunk and an item without one are
  // ignored, and what is left unanswered is asked for once more.
  proxy.queue(backsReply(QStringLiteral(
      R"([{"i":0.9,"back":"Africa"},{"i":0,"back":"again"},{"i":2,"back":"outside"},{"back":"no position"}])")));
  // The retry numbers its cards afresh, so position 0 is now Po. Italy would land on Nile if the
  // first request's numbering were still used.
  proxy.queue(backsReply(QStringLiteral(R"([{"i":0,"back":"Italy"}])")));
  startWriteBacks(deck, false);
  finish();
  EXPECT_EQ(backs(deck), (QStringList{"Africa", "Italy"}));
  ASSERT_EQ(proxy.requests().size(), 2);
  // The quotes appear with backslashes because the prompt's JSON is itself a string inside the
  // JSON body.
  EXPECT_TRUE(requestText(1).contains(uR"([{\"i\":0,\"front\":\"Po\"}])")) << "the left-out card alone, at 0";
  EXPECT_EQ(toast(), u"Filled 2 cards");

  // An item without "i" was skipped above, but one whose "i" or "back" has the wrong type ends the
  // whole job with a message, and no card is counted as done.
  struct Case {
    const char* name;
    const char* reply;
    const char* text;
  } cases[] = {
      {"a position that is no number", R"([{"i":"0","back":"x"}])",
       "AI failed: the reply's \"i\" is not a number"},
      {"a back that is no text", R"([{"i":0,"back":["x"]}])", "AI failed: the reply's \"back\" is not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deckCards[0].back.clear();
    proxy.queue(backsReply(QString::fromUtf8(c.reply)));
    startWriteBacks(deck, false);
    finish();
    EXPECT_EQ(*outcome->value, 0);
    EXPECT_EQ(toast(), QString::fromUtf8(c.text));
  }
}

}  // namespace
