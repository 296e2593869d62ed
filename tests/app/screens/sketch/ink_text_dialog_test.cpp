// The handwriting-to-text dialog in a real window: what each way of closing
// it gives, and the field growing with its text up to six lines.
#include "screens/sketch/canvas/ink_text_dialog.h"

#include <gtest/gtest.h>

#include <QtWidgets/QPlainTextEdit>

#include "task_outcome.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"

namespace {

class InkTextDialogTest : public ::testing::Test {
 protected:
  // Starts the dialog and returns while it is still open: the outcome is filled in once the
  // dialog's task ends. The pumped frame lets the dialog appear before a test looks for it.
  std::shared_ptr<TaskOutcome<std::optional<InkTextChoice>>> open(QStringList candidates) {
    auto outcome = watch(ink_text_dialog::showInkTextDialog(window.widget(), std::move(candidates)));
    env.pump(16);
    return outcome;
  }
  InkTextDialog* dialog() const {
    // Hidden dialogs are passed over, so one that has closed but is still a child of the window is
    // not taken for an open one.
    for (QWidget* w : window.widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<InkTextDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  void clickOn(QWidget* w) {
    // The click goes through the window at the widget's centre, so a widget covered by another
    // would not get it.
    window.click(w->mapTo(window.widget(), w->rect().center()));
    env.settle();
  }

  // Declared before the window, so it is set up first and torn down last.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(600, 500)};
};

TEST_F(InkTextDialogTest, EachWayOfClosingGivesItsResult) {
  struct Case {
    const char* name;
    int button;  // 0 Cancel, 1 Copy text, 2 Replace ink, -1 a click on the barrier
    // Empty means that the dialog gives no choice at all; otherwise it is the choice's replace
    // flag.
    std::optional<bool> replace;
  };
  for (const Case c : {Case{"cancel", 0, std::nullopt}, Case{"copy", 1, false}, Case{"replace", 2, true},
                       Case{"barrier", -1, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const auto outcome = open({QStringLiteral("tea"), QStringLiteral("sea")});
    InkTextDialog* d = dialog();
    ASSERT_TRUE(d);
    // Differs from both candidates, so the result can only have come from the edited field.
    d->field()->editor()->setPlainText(QStringLiteral("tea time"));
    if (c.button < 0) {
      // A point in the window's corner, outside the dialog.
      window.click(QPointF(4, 4));
      env.settle();
    } else {
      clickOn(QList<QWidget*>{d->cancelButton(), d->copyButton(), d->replaceButton()}[c.button]);
    }
    env.pump(16);
    ASSERT_TRUE(outcome->done);
    // Two layers: the outer value says that the task ended with a result, the inner one whether
    // the user chose anything.
    ASSERT_EQ(outcome->value->has_value(), c.replace.has_value());
    if (c.replace) {
      EXPECT_EQ((*outcome->value)->text, QStringLiteral("tea time"));
      EXPECT_EQ((*outcome->value)->replace, *c.replace);
    }
    EXPECT_FALSE(dialog());
  }
}

TEST_F(InkTextDialogTest, TheFieldGrowsWithItsLinesUpToSix) {
  const auto outcome = open({QStringLiteral("one")});
  InkTextDialog* d = dialog();
  ASSERT_TRUE(d);
  const auto heightFor = [&](int lines) {
    QStringList text;
    for (int i = 0; i < lines; ++i) text << QStringLiteral("line");
    d->field()->editor()->setPlainText(text.join(u'\n'));
    // The height is read only after a frame, once the layout has followed the new text.
    env.pump(16);
    return d->field()->height();
  };
  const int one = heightFor(1);
  const int three = heightFor(3);
  const int six = heightFor(6);
  EXPECT_GT(three, one);
  EXPECT_GT(six, three);
  EXPECT_EQ(heightFor(9), six) << "six lines at most; the field scrolls beyond";
  // Closes the dialog so that its task does not outlive the test unfinished.
  clickOn(d->cancelButton());
}

}  // namespace
