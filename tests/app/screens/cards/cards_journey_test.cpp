// Journeys through the real window over the real repository and core, each
// checked after the repository is reopened from disk: a deck made from the
// home, cards composed (one with an image, one with a recording from a made-up
// microphone), reordered and selected by holding them with the mouse, deleted
// and brought back by undo; a review rated by keys and by the mouse, closed
// midway; a review started while a card side records, which drops the
// recording; a find in a card's back.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

#include "audio/audio_tools_io.h"
#include "audio_test_kit.h"
#include "cards_fixture.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_side_media.h"
#include "screens/cards/rating_row.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_dialog.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/text_prompt.h"
#include "ui/popups.h"
#include "ui/text_field.h"

namespace {

class CardsJourneyTest : public CardsTest {
 protected:
  CardsJourneyTest() {
    CardAudio::reset();
    RecordingCenter::resetForTests();
    audio_input::setFactory([this] {
      auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
      made->signal = audio_test_kit::sine(440, 16000, 44100);
      made->registry = &inputs;
      inputs.push_back(made.get());
      return made;
    });
    audio_tools_io::setFileChooser([this](const QString&) { return std::optional<QString>(picked); });
  }
  ~CardsJourneyTest() override {
    window.reset();
    audio_tools_io::resetFileChooser();
    audio_input::resetFactory();
    for (SyntheticInput* input : inputs)
      if (input) input->registry = nullptr;
    CardAudio::reset();
    RecordingCenter::resetForTests();
  }
  // The microphone speaks while the clock runs.
  void speak(qint64 ms) {
    for (qint64 done = 0; done < ms; done += 500) {
      inputs.back()->feed(500);
      pump(500);
    }
  }
  // A hold of the mouse on the widget for the long-press time, then a move by dy and the release.
  void holdAndDrag(const QWidget* widget, double dy) {
    auto mouse = window->mouse();
    const QPointF from = centre(widget);  // the row follows the pointer, so the start is kept
    mouse.down(from);
    pump(520);
    for (int step = 1; step <= 4; ++step) {
      mouse.moveTo(from + QPointF(0, dy * step / 4));
      pump(50);
      if (auto* list = find<CardList>()) liftSeen = std::max(liftSeen, list->lift());
    }
    mouse.up();
    pump(300);
  }
  void pickPng(QColor colour) {
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(colour);
    picked = QDir(files.path()).filePath("picture.png");
    ASSERT_TRUE(image.save(picked, "PNG"));
  }
  // The side's attachments window of the active card, through its media button.
  AttachmentsDialog* openAttachments(FlashcardsScreen* screen, int index) {
    CardRow* r = row(screen, index);
    EXPECT_TRUE(r && r->mediaButton()->isVisible());
    if (!r) return nullptr;
    click(r->mediaButton());
    pump(400);
    return screen->attachmentsDialog();
  }

  std::vector<SyntheticInput*> inputs;
  double liftSeen = 0;  // the most a dragged row was lifted
  QTemporaryDir files;
  QString picked;
};

TEST_F(CardsJourneyTest, ADeckMadeFromTheHomeKeepsItsComposedCardsReorderedDeletedAndUndoneAfterAReopen) {
  makeShell();
  const QString deck = createFromMenu("Flashcard deck");
  ASSERT_FALSE(deck.isEmpty());
  pump(600);
  FlashcardsScreen* screen = deckScreen();
  ASSERT_TRUE(screen) << "the deck screen opens for the new deck";
  const auto compose = [&](const QString& front, const QString& back, const QString& placement) {
    CardComposer* c = composer();
    ASSERT_TRUE(c) << "the composer is open for " << front.toStdString();
    EXPECT_TRUE(c->empty());
    for (ui::Button* b : c->placements()) EXPECT_FALSE(b->isEnabled()) << "nothing typed yet";
    c->editor(false)->focusField();
    typeText(front);
    window->click(centre(c->editor(true)));
    run();
    typeText(back);
    EXPECT_EQ(c->caption(), "Add to deck");
    press(placement);
    pump(600);
  };
  // A fresh deck opens the composer by itself; the next cards come from the bar's add button.
  compose("capital of france", "paris", "Add card");
  ASSERT_TRUE(screen->list()->footer()) << "the add hint under the first card of a fresh deck";
  EXPECT_TRUE(screen->list()->footer()->isVisible());
  for (const auto& [front, back] :
       {std::pair{"Capital of Spain", "Madrid"}, std::pair{"Capital of Italy", "Rome"},
        std::pair{"Capital of Peru", "Lima"}, std::pair{"Capital of Chile", "Santiago"}}) {
    // Entering the last card's front makes it the active card, below which the next one goes.
    row(screen, int(screen->cards().size()) - 1)->editor(false)->focusField();
    run();
    ASSERT_EQ(screen->focus().activeId(), screen->cards().last().id);
    click(screen->bottomBar()->addButton());
    pump(400);
    compose(front, back, "Below selected card");
  }
  EXPECT_EQ(shownFronts(screen), (QStringList{"Capital of france", "Capital of Spain", "Capital of Italy",
                                              "Capital of Peru", "Capital of Chile"}))
      << "sentence case capitalises the first letter typed";
  EXPECT_FALSE(screen->list()->footer()) << "the hint goes with the second card";
  const QString spain = screen->cards()[1].id;
  const QString italy = screen->cards()[2].id;

  // An image on Spain's front, through its media button and the window's file pick.
  row(screen, 1)->editor(false)->focusField();
  run();
  AttachmentsDialog* window1 = openAttachments(screen, 1);
  ASSERT_TRUE(window1);
  pickPng(Qt::darkRed);
  press("Attach any file from this device (front side)");
  pump(300);
  ASSERT_EQ(screen->attachmentsDialog()->window()->config().items.size(), 1) << "the window shows the pick";

  // A click on its title renames it through the prompt, which opens over the window.
  click(screen->attachmentsDialog()->window()->cards()[0]->titleView());
  pump(300);
  TextPrompt* prompt = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<TextPrompt*>(w); found && w->isVisible()) prompt = found;
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), "Rename");
  ASSERT_TRUE(screen->attachmentsDialog()->isVisible()) << "the window stays under its prompt";
  click(prompt->field());
  window->key(Qt::Key_End);
  window->type(" of Madrid");
  run();
  click(prompt->confirmButton());
  pump(300);
  ASSERT_TRUE(screen->attachmentsDialog());
  EXPECT_TRUE(screen->attachmentsDialog()->window()->cards()[0]->item().title.endsWith(" of Madrid"))
      << screen->attachmentsDialog()->window()->cards()[0]->item().title.toStdString();
  click(screen->attachmentsDialog()->window()->closeButton());
  pump(600);
  ASSERT_FALSE(screen->attachmentsDialog());

  // A two-second recording on Italy's back: the window's record button, the tone, the slide-out's stop.
  row(screen, 2)->editor(true)->focusField();
  run();
  ASSERT_TRUE(openAttachments(screen, 2));
  press("Record audio (back side)");
  pump(300);
  ASSERT_TRUE(screen->recorder().active());
  EXPECT_FALSE(screen->attachmentsDialog()) << "the window closes for the recording";
  speak(2000);
  EXPECT_EQ(screen->recorder().secs(), 2);
  CardRow* recRow = row(screen, 2);
  EXPECT_EQ(recRow->mediaButton()->toolTip(), "Recording controls");
  click(recRow->mediaButton());
  ASSERT_TRUE(recRow->recStopButton()->isVisible());
  click(recRow->recStopButton());
  for (int i = 0; i < 50 && screen->cards()[2].extras.back.audio.isEmpty(); ++i) pump(100);
  EXPECT_FALSE(screen->recorder().active());
  ASSERT_EQ(screen->cards()[2].extras.back.audio.size(), 1);

  // Held with the mouse over its text and dragged below the next card, Spain moves down one place.
  CardRow* spainRow = row(screen, 1);
  const double step = row(screen, 2)->y() - spainRow->y();
  holdAndDrag(spainRow->editor(false), step + 10);
  EXPECT_FALSE(screen->list()->dragging());
  EXPECT_GT(liftSeen, 0.5) << "the dragged row is lifted over its shadow";
  EXPECT_EQ(screen->list()->lift(), 0) << "and settles when dropped";
  EXPECT_EQ(shownFronts(screen).mid(0, 3),
            (QStringList{"Capital of france", "Capital of Italy", "Capital of Spain"}));
  // Held without a move, Peru is selected.
  holdAndDrag(row(screen, 3)->editor(false), 0);
  ASSERT_TRUE(screen->multi());
  EXPECT_EQ(screen->selected(), (QList<QString>{screen->cards()[3].id}));
  press("Delete");
  pump(200);
  pressButton("Delete");
  pump(300);
  EXPECT_FALSE(screen->multi());
  EXPECT_EQ(shownFronts(screen),
            (QStringList{"Capital of france", "Capital of Italy", "Capital of Spain", "Capital of Chile"}));

  // Undo brings the deleted card back at its place.
  ASSERT_TRUE(screen->undoCount() > 0);
  press("Undo");
  pump(300);
  const QStringList expected{"Capital of france", "Capital of Italy", "Capital of Spain", "Capital of Peru",
                             "Capital of Chile"};
  EXPECT_EQ(shownFronts(screen), expected);

  leaveTop();
  restart();
  EXPECT_EQ(storedFronts(deck), expected) << "after a reopen from disk";
  QStringList backs;
  for (const QString& id : value(Repo::cardIds(deck)))
    backs.append(value(Repo::cardBack(deck, id)).value_or("?"));
  EXPECT_EQ(backs, (QStringList{"Paris", "Rome", "Madrid", "Lima", "Santiago"}));
  const CardExtras spainMedia = CardExtras::parse(value(Repo::cardMedia(deck, spain)));
  ASSERT_EQ(spainMedia.front.images.size(), 1);
  const std::optional<QByteArray> image = *settle(MediaStore::get(spainMedia.front.images[0]))->value;
  ASSERT_TRUE(image);
  EXPECT_FALSE(QImage::fromData(*image).isNull()) << "the picture is stored";
  const CardExtras italyMedia = CardExtras::parse(value(Repo::cardMedia(deck, italy)));
  ASSERT_EQ(italyMedia.back.audio.size(), 1);
  const SketchRecording& rec = italyMedia.back.audio[0];
  EXPECT_EQ(rec.title, "Audio 1");
  EXPECT_EQ(rec.dur, 2000);
  EXPECT_EQ(rec.mime, "audio/mp4");
  const std::optional<QByteArray> audio = *settle(MediaStore::get(rec.id))->value;
  ASSERT_TRUE(audio);
  EXPECT_EQ(rec.len, audio->size());
  const audio_test_kit::Decoded decoded = audio_test_kit::decodeBytes(*audio, files.path());
  ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
  EXPECT_NEAR(decoded.durationMs, 2000, 200) << "the tone as recorded";
}

TEST_F(CardsJourneyTest, AFreshDecksComposerTakesWhatIsTypedAtOnceAndTheCardIsThereAfterAReopen) {
  makeShell();
  const QString deck = createFromMenu("Flashcard deck");
  ASSERT_FALSE(deck.isEmpty());
  pump(600);
  CardComposer* c = composer();
  ASSERT_TRUE(c) << "a fresh deck opens the composer by itself";
  // Typed at once, with no click into the composer first: its front has the keys.
  typeText("capital of france");
  EXPECT_FALSE(c->empty()) << "the typing went to "
                           << (QApplication::focusWidget()
                                   ? QApplication::focusWidget()->metaObject()->className()
                                   : "nothing");
  window->click(centre(c->editor(true)));
  run();
  typeText("paris");
  press("Add card");
  pump(600);
  leaveTop();
  restart();
  EXPECT_EQ(storedFronts(deck), QStringList{"Capital of france"}) << "after a reopen from disk";
}

// The composer's pills through the real window: "Attach" opens the focused
// side's attachments, whose picture shows in the composer's strip at once (the
// composer stepping aside while a window of the pane is in front of it); a
// recording started there shows its elapsed time on the recording pill, whose
// controls slide out beside it in place of "Swap" and "AI" and whose stop
// saves the clip onto the side; Ctrl+Enter adds the card, which has both after
// a reopen from disk.
TEST_F(CardsJourneyTest, TheComposersPillsAttachAPictureAndRecordAClipThatTheCardKeepsAfterAReopen) {
  makeShell();
  const QString deck = createFromMenu("Flashcard deck");
  ASSERT_FALSE(deck.isEmpty());
  pump(600);
  FlashcardsScreen* screen = deckScreen();
  CardComposer* c = composer();
  ASSERT_TRUE(screen && c);
  typeText("Cow");
  EXPECT_TRUE(c->swapPill()->isVisible());
  EXPECT_TRUE(c->aiPill()->isVisible());
  EXPECT_EQ(c->aiPill()->toolTip(), "AI on this card");
  EXPECT_EQ(c->mediaPill()->text(), "Attach");
  EXPECT_EQ(c->mediaPill()->toolTip(), "Attachments (front side)");
  window->click(centre(c->editor(true)));
  run();
  EXPECT_EQ(c->mediaPill()->toolTip(), "Attachments (back side)") << "it acts on the focused side";

  pickPng(Qt::darkGreen);
  click(c->mediaPill());
  pump(400);
  ASSERT_TRUE(screen->attachmentsDialog());
  EXPECT_FALSE(c->isVisible()) << "the composer steps aside for the side's window";
  press("Attach any file from this device (back side)");
  pump(300);
  click(screen->attachmentsDialog()->window()->closeButton());
  pump(600);
  auto* backStrip = dynamic_cast<CardSideMedia*>(c->sideMedia(true));
  auto* frontStrip = dynamic_cast<CardSideMedia*>(c->sideMedia(false));
  ASSERT_TRUE(backStrip && frontStrip);
  EXPECT_EQ(backStrip->chips().size(), 1) << "the picture under the back's text";
  EXPECT_TRUE(frontStrip->chips().isEmpty());
  EXPECT_TRUE(backStrip->isVisible());
  EXPECT_GE(backStrip->height(), CardImageThumb::kSize.height()) << "the composer made room for it";
  EXPECT_TRUE(c->isVisible()) << "and is back when it closes";
  click(backStrip->chips()[0]);
  pump(600);
  auto* pager = find<AttachmentPager>();
  ASSERT_TRUE(pager) << "the picture's viewer";
  EXPECT_FALSE(c->isVisible()) << "in front of the composer";
  pager->close();
  pump(600);
  EXPECT_TRUE(c->isVisible());

  click(c->mediaPill());
  pump(400);
  press("Record audio (back side)");
  pump(300);
  ASSERT_TRUE(screen->recorder().active());
  speak(2000);
  EXPECT_EQ(c->mediaPill()->text(), "0:02");
  EXPECT_EQ(c->mediaPill()->toolTip(), "Recording controls");
  EXPECT_TRUE(c->aiPill()->isVisible());
  EXPECT_FALSE(c->slideOut()->showsButtons());
  QWidget* tools = c->swapPill()->parentWidget();
  const int toolsWidth = tools->width();
  window->click(centre(c->mediaPill()));
  env.pump(90);
  EXPECT_GT(tools->width(), 0) << "Swap and AI narrow over 180 ms";
  EXPECT_LT(tools->width(), toolsWidth);
  run();
  EXPECT_TRUE(c->slideOut()->showsButtons());
  EXPECT_EQ(c->mediaPill()->toolTip(), "Hide recording controls");
  EXPECT_FALSE(c->swapPill()->isVisible());
  EXPECT_FALSE(c->aiPill()->isVisible());
  pump(200);
  EXPECT_EQ(c->slideOut()->shownWidth(), c->slideOut()->fullWidth());
  click(c->slideOut()->stopButton());
  for (int i = 0; i < 50 && backStrip->chips().size() < 2; ++i) pump(100);
  EXPECT_FALSE(screen->recorder().active());
  EXPECT_EQ(backStrip->chips().size(), 2) << "the picture and the clip";
  EXPECT_EQ(c->mediaPill()->text(), "Attach");
  EXPECT_TRUE(c->aiPill()->isVisible());

  window->key(Qt::Key_Return, Qt::ControlModifier);
  pump(600);
  EXPECT_FALSE(composer());
  leaveTop();
  restart();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 1);
  const CardExtras stored = CardExtras::parse(value(Repo::cardMedia(deck, ids[0])));
  EXPECT_EQ(stored.back.images.size(), 1);
  ASSERT_EQ(stored.back.audio.size(), 1);
  EXPECT_EQ(stored.back.audio[0].dur, 2000);
  EXPECT_TRUE(stored.front.isEmpty());
}

TEST_F(CardsJourneyTest, AReviewRatedByKeysAndMouseAndClosedMidwayKeepsTheStepTablesDueTimesAfterAReopen) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}, {"Spain", "Madrid"}, {"Italy", "Rome"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->bottomBar()->playButton()->toolTip(), "Play · 3 due");
  click(screen->bottomBar()->playButton());
  pump(600);
  PlayScreen* play = playScreen();
  ASSERT_TRUE(play);
  ASSERT_EQ(play->queue().size(), 3);
  EXPECT_EQ(play->counterText(), "1 / 3");
  // Space flips; digit 3 rates "Good" (1 day). A second press while the rating is written counts nothing.
  window->key(Qt::Key_Space);
  run();
  EXPECT_TRUE(play->flipped());
  const double t1 = repo::nowMs();
  window->key(Qt::Key_3);
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 1);
  EXPECT_EQ(play->index(), 1);

  // The mouse: a click on the face flips, a click on "Easy" (3 days) rates; a double click rates once.
  window->click(centre(play->face()));
  pump(500);
  EXPECT_TRUE(play->flipped());
  ui::Pressable* easy = play->ratingRow()->buttons()[3];
  const double t2 = repo::nowMs();
  window->click(centre(easy));
  window->click(centre(easy));
  pump(600);
  EXPECT_EQ(play->ratedCount(), 2);
  EXPECT_EQ(play->index(), 2);

  // Closed midway: the third card keeps no rating.
  press("Back");
  pump(600);
  EXPECT_FALSE(playScreen());
  leaveTop();
  restart();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 3);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[0])), "good");
  EXPECT_DOUBLE_EQ(value(Repo::cardDueMs(deck, ids[0])), t1 + 86'400'000)
      << "the manual clock's time of the press";
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[1])), "easy");
  EXPECT_DOUBLE_EQ(value(Repo::cardDueMs(deck, ids[1])), t2 + 3 * 86'400'000);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[2])), "");
  EXPECT_LE(value(Repo::cardDueMs(deck, ids[2])), repo::nowMs()) << "still due";

  // Reopened, the deck counts one due card.
  makeShell();
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->_dueCount(), 1);
  EXPECT_EQ(screen->bottomBar()->playButton()->toolTip(), "Play · 1 due");
}

// The card under review is removed (here by the repository, as a sync would):
// its rating cannot be written, the review says so and the next rating counts.
TEST_F(CardsJourneyTest, AFailedRatingWriteSaysSoAndTheNextRatingCounts) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}, {"Spain", "Madrid"}, {"Italy", "Rome"}});
  PlayScreen* play = startReview(deck);
  ASSERT_TRUE(play);
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 3);
  await(Repo::cardRemove(deck, ids[0]));
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(toastText(play), "Couldn't save this rating. Rate the card again, or go on.");
  EXPECT_EQ(play->ratedCount(), 0);
  EXPECT_EQ(play->index(), 0);

  window->key(Qt::Key_Right);
  pump(600);
  ASSERT_EQ(play->index(), 1);
  window->key(Qt::Key_3);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 1);
  EXPECT_EQ(play->index(), 2);
  window->key(Qt::Key_4);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 2);

  press("Back");
  pump(600);
  EXPECT_FALSE(playScreen());
  leaveTop();
  restart();
  EXPECT_EQ(value(Repo::cardIds(deck)), (QStringList{ids[1], ids[2]}));
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[1])), "good");
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[2])), "easy");
}

TEST_F(CardsJourneyTest, AfterTheMouseRatesACardTheKeysStillFlipAndRateTheNext) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}, {"Spain", "Madrid"}});
  PlayScreen* play = startReview(deck);
  ASSERT_TRUE(play);
  window->click(centre(play->face()));
  pump(500);
  ASSERT_TRUE(play->flipped());
  window->click(centre(play->ratingRow()->buttons()[2]));
  pump(600);
  ASSERT_EQ(play->index(), 1);
  window->key(Qt::Key_Space);
  pump(500);
  EXPECT_TRUE(play->flipped()) << "Space turns the second card";
  window->key(Qt::Key_4);
  pump(600);
  EXPECT_EQ(play->ratedCount(), 2) << "4 rates it";
  press("Back to deck");
  pump(600);
  leaveTop();
  restart();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(value(Repo::cardLevel(deck, ids[1])), "easy") << "after a reopen from disk";
}

TEST_F(CardsJourneyTest, StartingAReviewDropsARunningCardRecording) {
  const QString deck = makeOrderedDeck({{"France", "Paris"}, {"Spain", "Madrid"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  row(screen, 0)->editor(true)->focusField();
  run();
  ASSERT_TRUE(openAttachments(screen, 0));
  press("Record audio (back side)");
  pump(300);
  ASSERT_TRUE(screen->recorder().active());
  speak(1000);
  click(screen->bottomBar()->playButton());
  pump(600);
  ASSERT_TRUE(playScreen());
  EXPECT_FALSE(screen->recorder().active()) << "the review starts without the recording";
  press("Back");
  pump(600);
  EXPECT_TRUE(screen->cards()[0].extras.back.audio.isEmpty()) << "nothing was kept";
  leaveTop();
  restart();
  const QStringList ids = value(Repo::cardIds(deck));
  ASSERT_EQ(ids.size(), 2);
  EXPECT_TRUE(CardExtras::parse(value(Repo::cardMedia(deck, ids[0]))).back.audio.isEmpty())
      << "after a reopen from disk";
}

TEST_F(CardsJourneyTest, FindingAWordOfACardsBackShowsThatCardAndSteps) {
  const QString deck =
      makeDeck("Fruit", {{"Red fruit", "apple"}, {"Yellow fruit", "banana"}, {"Green", "pear"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  screen->header()->_openSearch();
  run();
  screen->header()->searchField()->setFocus();
  typeText("APP");
  EXPECT_EQ(screen->find().query(), "APP");
  ASSERT_EQ(screen->find().shown().size(), 1);
  EXPECT_EQ(screen->find().shown()[0].back, "apple");
  EXPECT_EQ(screen->list()->cards().size(), 1) << "the list shows only the hit";
  EXPECT_EQ(screen->controller(screen->find().shown()[0].id, true)->query, "APP")
      << "the field marks the match";
  screen->find().next("zzz");
  run();
  EXPECT_TRUE(toasted("No matching cards."));
  EXPECT_EQ(screen->emptyText(), "No matching cards.");
}

}  // namespace
