// The progress panel of a long AI job shown as a dialog: the bar and the
// counts follow the model, the note appears, and Cancel fires once.
#include <gtest/gtest.h>

#include "ai/ai_progress.h"
#include "screens/ai_ui/ai_progress_panel.h"
#include "screens/ai_ui/ai_ui.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Fixture with a navigator and one plain page for the panel to be shown over. The tests change the
// progress model directly and click in the window.
class AiProgressPanelTest : public ::testing::Test {
 protected:
  AiProgressPanelTest() {
    navigator = new ui::Navigator;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 600), navigator);
    auto* page = new QWidget;
    navigator->push(std::make_unique<ui::PageRoute>([page] { return page; }));
    env.pump(400);
  }
  // Searches the whole widget tree for a visible panel; null means none is shown.
  AiProgressPanel* shownPanel() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* panel = dynamic_cast<AiProgressPanel*>(w); panel && w->isVisible()) return panel;
    return nullptr;
  }
  // The click goes to a position in the window, so the widget must be non-null and scrolled into
  // view.
  void tap(const QWidget* w) {
    window->click(w->mapTo(window->widget(), QRectF(w->rect()).center()));
    env.pump(300);
  }

  ui::test_kit::UiEnvironment env;
  ui::Navigator* navigator = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

TEST_F(AiProgressPanelTest, TheBarAndCountsFollowTheJobAndCancelFiresOnce) {
  // The model is declared before the panel is shown and stays alive until after the panel is
  // popped.
  AiProgress progress(QStringLiteral("Filling empty backs"), QStringLiteral("Working through 40 cards."));
  int cancels = 0;
  const Subscription heard = progress.onCancel([&cancels] { ++cancels; });
  const ui::RouteFuture closed = ai_ui::showAiProgress(navigator, progress);
  env.pump(400);
  AiProgressPanel* panel = shownPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->bar()->value()) << "counts unknown: the bar runs";
  EXPECT_TRUE(panel->countsText().isEmpty());

  progress.update(progress.title, progress.subtitle, 20, 40);
  // 20 of 40 is exactly 0.5. No events are pumped after the update, so the panel must follow the
  // model at once; the height check after the note relies on the same.
  EXPECT_EQ(panel->bar()->value(), 0.5);
  EXPECT_EQ(panel->countsText(), u"20 of 40");
  const int before = panel->height();
  progress.setNote(QStringLiteral("Still working — bigger requests can take a minute."));
  EXPECT_GT(panel->height(), before) << "room for the note";
  // Squeezed, the content scrolls.
  progress.setNote(QStringLiteral("Still working. ").repeated(300));
  env.pump(400);
  EXPECT_LT(panel->height(), panel->sizeHint().height());
  EXPECT_GT(panel->scroll()->metrics().maxExtent, 0);
  panel->scroll()->jumpTo(panel->scroll()->metrics().maxExtent);  // Cancel is at the end
  env.pump(100);

  // A click outside does not close it.
  window->click(QPointF(4, 4));
  env.pump(300);
  // Comparing the pointer shows that it is the same panel, not a new one.
  ASSERT_EQ(shownPanel(), panel);

  EXPECT_EQ(panel->cancelButton()->text(), u"Cancel");
  tap(panel->cancelButton());
  EXPECT_EQ(panel->cancelButton()->text(), u"Stopping…");
  // The second tap falls on the button that now reads "Stopping…", and the count must stay at 1.
  tap(panel->cancelButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(progress.cancelled());
  EXPECT_FALSE(closed.isDone()) << "the job's owner closes the panel";
  // Cancelling only sets the flag and tells the listeners. The route's future completes once the
  // navigator pops the panel.
  navigator->pop();
  env.pump(400);
  EXPECT_TRUE(closed.isDone());
}

}  // namespace
