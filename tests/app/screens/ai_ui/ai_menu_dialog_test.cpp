// The AI tools menu and the prompt dialog, shown on a navigator in an
// offscreen window and driven by clicks and typing: which rows close the menu
// with their value, when the primary button may send, what the dialog answers.
#include <gtest/gtest.h>

#include <QtWidgets/QPlainTextEdit>

#include "screens/ai_ui/ai_count_slider.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/ai_ui/ai_suggestion_chips.h"
#include "task_outcome.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Fixture with a real navigator and one page, whose widget is the host that menus and dialogs are
// opened from. The tests act through clicks and keys sent to the window, then read the answer from
// chosen or from the outcome returned by openDialog.
class AiMenuDialogTest : public ::testing::Test {
 protected:
  AiMenuDialogTest() {
    navigator = new ui::Navigator;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(640, 720), navigator);
    host = new QWidget;
    navigator->push(std::make_unique<ui::PageRoute>([this] { return host; }));
    run(400);
  }
  // The short default is enough after typing; the helpers that open or close something pump for
  // 400 ms so that the change can finish before the next check.
  void run(qint64 ms = 20) { env.pump(ms); }
  // Clicks the middle of the widget in window coordinates, so whatever lies there gets the click.
  // A failed ASSERT leaves only this helper, not the test that called it. Whether the widget is
  // enabled isn't checked, because the tests also click disabled ones.
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    window->click(QPointF(w->mapTo(window->widget(), QRectF(w->rect()).center().toPoint())));
    run(400);
  }
  // Finds the first visible view of the type, or null. Tests use the null to show that a menu or
  // dialog has closed.
  template <typename T>
  T* shown() const {
    for (T* view : ui::test_kit::childrenOfType<T>(window->widget()))
      if (view->isVisible()) return view;
    return nullptr;
  }
  // Looks a row up by its exact label in the open menu. A missing menu or label gives null, which
  // tap reports as a failure.
  AiMenuRow* row(const QString& label) const {
    if (AiMenuView* menu = shown<AiMenuView>())
      for (AiMenuRow* r : menu->rows())
        if (r->entry().label == label) return r;
    return nullptr;
  }
  // Shows the menu; its answer lands in `chosen`.
  void openMenu(std::vector<AiMenuEntry> entries) {
    // Clears the last answer, so an old value can't pass for the answer of this menu.
    chosen.reset();
    ai_ui::showAiMenu(host, std::move(entries), QStringLiteral("3 cards in this deck"))
        .then([this](const QVariant& value) { chosen = value; });
    run(400);
  }
  // The outcome has two levels: done tells whether the dialog has answered, and the answer is
  // itself an optional, empty when the user backed out. Check done before reading the value.
  std::shared_ptr<TaskOutcome<std::optional<AiPromptResult>>> openDialog(AiPromptSpec spec) {
    auto outcome = watch(ai_ui::showAiPromptDialog(host, std::move(spec)));
    run(400);
    return outcome;
  }
  // Keys go to the window and not to a given editor, so the right field must already have the
  // focus.
  void type(const QString& text) {
    window->type(text);
    run();
  }
  // optional decides whether a blank prompt may be sent. An empty count gives a dialog without a
  // slider.
  static AiPromptSpec spec(bool optional, std::optional<int> count) {
    return AiPromptSpec{
        .title = QStringLiteral("Generate cards"),
        .subtitle = QStringLiteral("Describe the deck you want."),
        .hint = QStringLiteral("e.g. Spanish travel phrases"),
        .submitLabel = QStringLiteral("Generate"),
        .fieldLabel = QStringLiteral("What should the cards cover?"),
        .optional = optional,
        .scope = std::nullopt,
        .suggestions = {AiSuggestion{.icon = QStringLiteral("❝"),
                                     .label = QStringLiteral("Example sentences"),
                                     .phrase = QStringLiteral("Add one example sentence to each back.")}},
        .initialCount = count,
    };
  }

  // Members are built in this order and destroyed in reverse, so the environment exists before the
  // window and outlasts it.
  ui::test_kit::UiEnvironment env;
  ui::Navigator* navigator = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  // Empty until the menu answers, which lets a test tell an ignored click from a chosen row.
  std::optional<QVariant> chosen;
};

// Four entries of which two are rows, one disabled and one enabled, so that a single menu covers
// both kinds of click.
std::vector<AiMenuEntry> deckRows() {
  return {
      AiMenuEntry::heading(QStringLiteral("Improve this deck")),
      AiMenuEntry{.value = QStringLiteral("fill"),
                  .icon = QStringLiteral("✎"),
                  .label = QStringLiteral("Fill empty backs"),
                  .subtitle = QStringLiteral("Every card already has an answer"),
                  .enabled = false,
                  .header = std::nullopt,
                  .divider = false},
      AiMenuEntry::hairline(),
      AiMenuEntry{.value = QStringLiteral("topic"),
                  .icon = QStringLiteral("💡"),
                  .label = QStringLiteral("From a topic…"),
                  .subtitle = std::nullopt,
                  .enabled = true,
                  .header = std::nullopt,
                  .divider = false},
  };
}

TEST_F(AiMenuDialogTest, OnlyAnEnabledRowClosesTheMenuWithItsValue) {
  openMenu(deckRows());
  AiMenuView* menu = shown<AiMenuView>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->subtitle(), u"3 cards in this deck");
  EXPECT_EQ(menu->headings(), (QStringList{"IMPROVE THIS DECK"}));
  ASSERT_EQ(menu->rows().size(), 2u) << "headings and hairlines are no rows";
  EXPECT_LE(menu->width(), AiMenuView::kMaxWidth);

  tap(row(QStringLiteral("Fill empty backs")));
  EXPECT_FALSE(chosen) << "a disabled row ignores the click";
  // The menu must still be open here, because the next click takes its position from the same menu
  // pointer.
  ASSERT_NE(shown<AiMenuView>(), nullptr);
  // The section label sits above the first row: a click on it closes nothing.
  window->click(QPointF(menu->mapTo(window->widget(), QPoint(40, 60))));
  run(400);
  EXPECT_FALSE(chosen);
  ASSERT_NE(shown<AiMenuView>(), nullptr);

  tap(row(QStringLiteral("From a topic…")));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->toString(), u"topic");
  EXPECT_EQ(shown<AiMenuView>(), nullptr);
}

TEST_F(AiMenuDialogTest, AMenuTallerThanTheWindowScrolls) {
  std::vector<AiMenuEntry> many;
  for (int i = 0; i < 30; ++i)
    many.push_back(AiMenuEntry{.value = QString::number(i),
                               .icon = QStringLiteral("✦"),
                               .label = QString::number(i),
                               .subtitle = QStringLiteral("row"),
                               .enabled = true,
                               .header = std::nullopt,
                               .divider = false});
  openMenu(many);
  AiMenuView* menu = shown<AiMenuView>();
  ASSERT_NE(menu, nullptr);
  // Thirty rows don't fit in the 720 pixel window, so the menu gets less than the height it asks
  // for, and the scroll area shows less than the rows need.
  EXPECT_LT(menu->height(), menu->sizeHint().height());
  EXPECT_LT(menu->scroll()->height(), 30 * AiMenuRow::kHeight);
}

// Three spaces count as blank, so the required prompt can't be sent. "  Rivers of Europe " can,
// and arrives trimmed as "Rivers of Europe". The optional prompt may be sent empty: its answer is
// present with empty text, unlike Cancel, which gives no answer.
TEST_F(AiMenuDialogTest, TheSendButtonNeedsTextUnlessThePromptIsOptional) {
  struct Case {
    const char* name;
    bool optional;
    const char* typed;
    bool enabled;
  } cases[] = {
      {"blank, required", false, "   ", false},
      {"text, required", false, "  Rivers of Europe ", true},
      {"blank, optional", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = openDialog(spec(c.optional, std::nullopt));
    AiPromptDialog* dialog = shown<AiPromptDialog>();
    ASSERT_NE(dialog, nullptr);
    // Without this focus the typing below wouldn't reach the editor.
    EXPECT_TRUE(dialog->box()->editor()->hasFocus()) << "the prompt takes the keys at once";
    EXPECT_EQ(dialog->slider(), nullptr) << "no count asked for";
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(dialog->submitButton()->isEnabled(), c.enabled);
    tap(dialog->submitButton());
    if (!c.enabled) {
      EXPECT_FALSE(outcome->done) << "a disabled button sends nothing";
      // Closes the dialog that the disabled button left open, so that the next case starts without
      // it.
      tap(dialog->cancelButton());
      ASSERT_TRUE(outcome->done);
      EXPECT_FALSE(*outcome->value) << "Cancel answers nothing";
      continue;
    }
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(*outcome->value);
    EXPECT_EQ((*outcome->value)->text, QString::fromUtf8(c.typed).trimmed());
    // Without a slider the count is reported as 0.
    EXPECT_EQ((*outcome->value)->count, 0);
    EXPECT_EQ(shown<AiPromptDialog>(), nullptr);
  }
}

TEST_F(AiMenuDialogTest, TheCountStartsAtItsInitialValueAndTheCloseButtonAnswersNothing) {
  auto outcome = openDialog(spec(false, 20));
  AiPromptDialog* dialog = shown<AiPromptDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->slider(), nullptr);
  EXPECT_EQ(dialog->slider()->value(), 20);
  type(QStringLiteral("Volcanoes"));
  // The typed text would be enough to send, so the empty answer comes from the close button and
  // not from a blank prompt.
  tap(dialog->closeButton());
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(*outcome->value);

  outcome = openDialog(spec(false, 20));
  // The first dialog has closed, so its pointer must be fetched anew before use.
  dialog = shown<AiPromptDialog>();
  ASSERT_NE(dialog, nullptr);
  type(QStringLiteral("Volcanoes"));
  const ui::Slider* slider = dialog->slider()->slider();
  // The slider's far right end is the largest count.
  window->click(QPointF(slider->mapTo(window->widget(), QPoint(slider->width() - 1, slider->height() / 2))));
  run(400);
  // The count changes with the click, before anything is sent; the answer below must carry the
  // same number.
  EXPECT_EQ(dialog->count(), AiPromptDialog::kMaxCount);
  tap(dialog->submitButton());
  ASSERT_TRUE(outcome->done && *outcome->value);
  EXPECT_EQ((*outcome->value)->text, u"Volcanoes");
  EXPECT_EQ((*outcome->value)->count, AiPromptDialog::kMaxCount);
}

// Turning the chip on joins the phrase to "Birds" with a full stop and a space. Turning it off
// removes the phrase and the space but leaves the full stop, giving "Birds.". Typing the phrase
// after that selects the chip again, so its state follows the text and not the clicks.
TEST_F(AiMenuDialogTest, AChipTogglesItsPhraseAndShowsSelectedWhenThePhraseIsTyped) {
  const auto outcome = openDialog(spec(false, std::nullopt));
  AiPromptDialog* dialog = shown<AiPromptDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->chips(), nullptr);
  AiSuggestionPill* pill = dialog->chips()->pills().at(0);
  type(QStringLiteral("Birds"));
  tap(pill);
  EXPECT_EQ(dialog->box()->editor()->toPlainText(), u"Birds. Add one example sentence to each back.");
  EXPECT_TRUE(pill->selected());
  EXPECT_TRUE(dialog->submitButton()->isEnabled());
  tap(pill);
  EXPECT_EQ(dialog->box()->editor()->toPlainText(), u"Birds.");
  EXPECT_FALSE(pill->selected());
  // The clicks on the chip may have moved the focus, and the keys typed next must reach the
  // editor.
  dialog->box()->editor()->setFocus();
  run();
  type(QStringLiteral(" Add one example sentence to each back."));
  EXPECT_TRUE(pill->selected()) << "typed by hand";
  tap(dialog->cancelButton());
  EXPECT_TRUE(outcome->done);
}

}  // namespace
