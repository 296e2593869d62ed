// The AI dialogs' pieces: toggling a suggested phrase, the pills that show
// what the prompt holds, the footer's note beside or above its buttons, the
// count slider's steps and its badge, and the header's Close.
#include <gtest/gtest.h>

#include <QtWidgets/QPlainTextEdit>

#include "screens/ai_ui/ai_count_slider.h"
#include "screens/ai_ui/ai_dialog_parts.h"
#include "screens/ai_ui/ai_dialog_shell.h"
#include "screens/ai_ui/ai_suggestion_chips.h"
#include "screens/ai_ui/ai_ui.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Each row runs the toggle once on its own text, so no row depends on another. The first five rows
// lack the phrase and add it; the last three hold it and remove its first occurrence, which also
// shows how the blanks around the gap are closed.
TEST(AiTogglePhraseTest, AddsAsASentenceAndRemovesWhatItAdded) {
  struct Case {
    const char* text;
    const char* phrase;
    const char* result;
    const char* why;
  } cases[] = {
      {"Make it short", "Use examples.", "Make it short. Use examples.", "a letter: a full stop and a space"},
      {"Make it short!", "Use examples.", "Make it short! Use examples.",
       "an exclamation mark: a space only"},
      {"Ask this:  ", "Use examples.", "Ask this: Use examples.", "trailing blanks go first"},
      {"", "Use examples.", "Use examples.", "empty: the phrase alone"},
      {" \t ", "Use examples.", "Use examples.", "blank: the phrase alone"},
      {"Make it short. Use examples.", "Use examples.", "Make it short.", "removed with the space before it"},
      {"A  Use examples. \nB", "Use examples.", "A\nB", "runs of blanks and blanks before a break go"},
      {"One Use examples. two Use examples.", "Use examples.", "One two Use examples.", "only the first"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ai_ui::_togglePhrase(QString::fromUtf8(c.text), QString::fromUtf8(c.phrase)),
              QString::fromUtf8(c.result))
        << c.why;
  // Twice gives the first text back with the full stop that was added.
  const QString once = ai_ui::_togglePhrase(QStringLiteral("Make it short"), QStringLiteral("Be kind"));
  // Adding gave "Make it short. Be kind"; the phrase gets no full stop of its own. Removing it
  // takes the phrase and the space before it, but not the full stop that joined them, so a round
  // trip is not an exact undo for text that ended in a letter.
  EXPECT_EQ(ai_ui::_togglePhrase(once, QStringLiteral("Be kind")), u"Make it short.");
}

// Tests build their widgets as children of the host, which sits in a 520 by 600 window, so that
// clicks sent to the window reach them. Widgets parented to the host are deleted with it and need
// no cleanup in the test.
class AiKitTest : public ::testing::Test {
 protected:
  AiKitTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 600), host);
  }
  void run(qint64 ms = 20) { env.pump(ms); }
  // The window takes clicks in its own coordinates. mapTo needs the window's widget to be an
  // ancestor of w, so a widget outside the host cannot be clicked this way.
  QPointF at(const QWidget* w, QPointF local) const { return w->mapTo(window->widget(), local); }
  // A null widget ends only this helper, with a failure recorded; the calling test carries on with
  // its next line.
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    // QRectF gives the true middle. QRect's centre is computed from its inclusive edges in whole
    // pixels, so a 10 px wide box would give 4 and not 5.
    window->click(at(w, QRectF(w->rect()).center()));
    run(300);
  }

  // Members are destroyed in reverse order, so the window goes while the environment still exists.
  // Keep this one declared first.
  ui::test_kit::UiEnvironment env;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

// The prompt's text decides what is selected, not a flag flipped by the click. The test therefore
// changes the text by hand first and by clicks afterwards, and reads the pills after each change.
TEST_F(AiKitTest, APillIsSelectedWhileThePromptHoldsItsPhraseAndAClickTogglesIt) {
  auto* prompt = new QPlainTextEdit(host);
  prompt->setGeometry(10, 10, 400, 80);
  auto* chips = new AiSuggestionChips(
      prompt,
      {{QStringLiteral("•"), QStringLiteral("Short"), QStringLiteral("Keep it short.")},
       {QStringLiteral("•"), QStringLiteral("Examples"), QStringLiteral("Give examples.")}},
      host);
  // The height is asked for at the same 400 px that the widget is given, so pills that wrap onto
  // another row still have room to be clicked.
  chips->setGeometry(10, 100, 400, chips->heightForWidth(400));
  chips->show();
  prompt->show();
  run();
  ASSERT_EQ(chips->pills().size(), 2u);
  EXPECT_FALSE(chips->pills()[0]->selected());

  // Typed by hand, anywhere in the prompt.
  prompt->setPlainText(QStringLiteral("Write about rivers, keep it short. Give examples. Thanks"));
  // The text has "keep it short." with a small k while the phrase begins with a capital, so the
  // match is case-sensitive.
  EXPECT_FALSE(chips->pills()[0]->selected()) << "the phrase is matched as written";
  EXPECT_TRUE(chips->pills()[1]->selected());

  // setPlainText puts the caret back at the start, so the later check of the caret can pass only
  // if the click moved it.
  prompt->setPlainText(QStringLiteral("Write about rivers"));
  tap(chips->pills()[0]);
  EXPECT_EQ(prompt->toPlainText(), u"Write about rivers. Keep it short.");
  EXPECT_TRUE(chips->pills()[0]->selected());
  EXPECT_EQ(prompt->textCursor().position(), prompt->toPlainText().size()) << "the caret at the end";
  tap(chips->pills()[0]);
  // The full stop after "rivers" was added by the first click and stays after the second, as the
  // toggle's own test expects.
  EXPECT_EQ(prompt->toPlainText(), u"Write about rivers.");
  EXPECT_FALSE(chips->pills()[0]->selected());
}

// 400 px is the first width with a single row, so the test looks at 399 and 400 to pin the
// boundary from both sides.
TEST_F(AiKitTest, TheFooterNoteStandsAboveTheButtonsBelowFourHundredPixels) {
  auto* footer = new AiDialogFooter(QStringLiteral("Uses AI credits."),
                                    {ai_ui::aiSecondaryButton(nullptr, QStringLiteral("Cancel"), [] {}),
                                     ai_ui::aiPrimaryButton(QStringLiteral("Write"), [] {})},
                                    host);
  footer->show();
  const auto buttonsTop = [footer] {
    // A start value far below any real button, so the first button found replaces it and the
    // minimum over all of them is left.
    int top = 1 << 20;
    for (auto* b : ui::test_kit::childrenOfType<ui::Button>(footer)) top = std::min(top, b->y());
    return top;
  };
  footer->setGeometry(0, 0, 399, footer->heightForWidth(399));
  run();
  // The topmost button is compared, so if it starts at or below the note's lower edge, the others
  // do too.
  EXPECT_GE(buttonsTop(), footer->noteBox().bottom()) << "399 px: the note above the buttons";
  footer->setGeometry(0, 0, 400, footer->heightForWidth(400));
  run();
  EXPECT_LT(buttonsTop(), footer->noteBox().bottom()) << "400 px: one row";
  const QRectF laidOut = footer->noteBox();
  // The result is dropped on purpose: the call is made for its possible side effect. Layouts may
  // ask for the height at any width, and 399 is one that would stack the note, so an answer that
  // stored its trial layout would shift the note box of the 400 px footer.
  footer->heightForWidth(399);
  EXPECT_EQ(footer->noteBox(), laidOut) << "measuring another width moves nothing that is drawn";
  for (auto* b : ui::test_kit::childrenOfType<ui::Button>(footer)) {
    EXPECT_GT(b->x(), footer->noteBox().right()) << "the buttons follow the note";
    EXPECT_GE(b->height(), ai_ui::kButtonHeight);
  }
  // A primary button without a callback is disabled.
  EXPECT_FALSE(ai_ui::aiPrimaryButton(QStringLiteral("Write"), {})->isEnabled());
}

// From 5 to 50 in steps of 5 there are 45 / 5 = 9 divisions, and a position along the track goes
// to the nearest of the ten stops.
TEST_F(AiKitTest, TheCountSliderMovesInStepsAndReportsWholeNumbers) {
  std::vector<int> reported;
  auto* slider = new AiCountSlider(
      QStringLiteral("Number of cards"), 10, 5, 50, 5, [&reported](int v) { reported.push_back(v); }, host);
  slider->setGeometry(10, 10, 300, 64);
  slider->show();
  run();
  EXPECT_EQ(slider->divisions(), 9);
  // A fraction times 9 is rounded to a whole step: 0.44 gives 3.96, so step 4 and 5 + 4 * 5 = 25;
  // 0.5 gives 4.5, which goes up to step 5 and 30; 0.05 gives 0.45 and stays at 5; 0.06 gives 0.54
  // and reaches 10.
  const std::pair<double, int> positions[] = {{0, 5}, {1, 50}, {0.44, 25}, {0.5, 30}, {0.05, 5}, {0.06, 10}};
  for (const auto& [fraction, value] : positions) EXPECT_EQ(slider->valueAt(fraction), value) << fraction;
  ui::Slider* track = slider->slider();
  // Two pixels inside the edge still hits the track, and is near enough to the end to round to the
  // last stop.
  window->click(at(track, QPointF(track->width() - 2, track->height() / 2.0)));
  run();
  // An assertion that stops the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 50);
  EXPECT_EQ(slider->value(), 50) << "the badge shows the number picked";
  window->click(at(track, QPointF(2, track->height() / 2.0)));
  run();
  // Just the last report is compared, so how many times a single click reports is left open.
  EXPECT_EQ(reported.back(), 5);
  EXPECT_EQ(slider->value(), 5);
}

TEST_F(AiKitTest, TheHeaderClosesAndTheFieldLabelShowsItsTag) {
  int closes = 0;
  auto* withSubtitle = new AiDialogHeader(
      QStringLiteral("Write cards"), QStringLiteral("From a topic"), [&closes] { ++closes; }, ai_ui::kSparkle,
      host);
  auto* plain = new AiDialogHeader(
      QStringLiteral("Write cards"), std::nullopt, [] {}, ai_ui::kSparkle, host);
  withSubtitle->setGeometry(0, 0, 420, withSubtitle->sizeHint().height());
  // Placed at y 200 so that it does not cover the first header, whose Close button is clicked
  // below.
  plain->setGeometry(0, 200, 420, plain->sizeHint().height());
  withSubtitle->show();
  plain->show();
  run();
  EXPECT_EQ(withSubtitle->closeButton()->toolTip(), u"Close");
  tap(withSubtitle->closeButton());
  EXPECT_EQ(closes, 1);
  // Without a subtitle the row's items share one centre line; a subtitle makes the row taller.
  EXPECT_GT(withSubtitle->height(), plain->height());
  // Whole-pixel centres of an even and an odd height can differ by one through rounding alone,
  // hence the tolerance of 1.
  EXPECT_NEAR(plain->badge()->geometry().center().y(), plain->closeButton()->geometry().center().y(), 1);

  auto* optional = new AiFieldLabel(QStringLiteral("Instructions"), QStringLiteral("Optional"), host);
  auto* bare = new AiFieldLabel(QStringLiteral("Instructions"), std::nullopt, host);
  EXPECT_FALSE(optional->tagBox().isEmpty());
  EXPECT_TRUE(bare->tagBox().isEmpty());
  // Both labels have the same text, so the extra width comes from the tag.
  EXPECT_GT(optional->sizeHint().width(), bare->sizeHint().width());
}

TEST_F(AiKitTest, TheShellStacksHeaderBodyAndFooterAndScrollsATallBody) {
  // Builds an unparented shell around a body of a known height. Header and footer are alike in
  // each shell, so heights measured on one can be used to predict the other.
  const auto makeShell = [](int bodyHeight) {
    auto* body = new QWidget;
    body->setMinimumHeight(bodyHeight);
    body->resize(300, bodyHeight);
    auto* shell = new AiDialogShell(
        new AiDialogHeader(
            QStringLiteral("Write cards"), std::nullopt, [] {}, ai_ui::kSparkle),
        body, new AiDialogFooter(std::nullopt, {ai_ui::aiPrimaryButton(QStringLiteral("Write"), [] {})}),
        540);
    return std::make_pair(shell, body);
  };
  auto [shortShell, shortBody] = makeShell(120);
  EXPECT_EQ(shortShell->sizeHint().width(), 540);
  // What the shell needs besides its body: the header, the footer and any spacing. It is measured
  // rather than written down, so a change of style does not break the test.
  const int chrome = shortShell->sizeHint().height() - 120;
  EXPECT_GT(chrome, 0);
  auto [tallShell, tallBody] = makeShell(2000);
  EXPECT_EQ(tallShell->sizeHint().height(), 2000 + chrome) << "as tall as its content";

  // Given less room, the body takes what is left and scrolls.
  tallShell->setParent(host);
  tallShell->setGeometry(0, 0, 500, 400);
  tallShell->show();
  run();
  // The chrome was measured at the preferred width of 540 but the shell is now 500 wide, so this
  // also relies on the header and footer being no taller at that width.
  EXPECT_EQ(tallShell->bodyScroll()->height(), 400 - chrome);
  EXPECT_GT(tallShell->bodyScroll()->metrics().maxExtent, 0);
  // This shell never got a parent, so the test deletes it. The tall one was handed to the host and
  // goes with it.
  delete shortShell;
}

}  // namespace
