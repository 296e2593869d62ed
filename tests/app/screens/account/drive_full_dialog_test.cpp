// The Drive-full dialog: once each time Drive becomes full, one at a time.
#include <gtest/gtest.h>

#include "kit/span_text.h"
#include "platform/open_external.h"
#include "repo/repo.h"
#include "screens/account/drive_full_dialog.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Runs the dialog code in a test window and watches each call to maybeShowDriveFullDialog as a
// task whose outcome can be read at any moment. Repo::driveFull plays the state of Drive; the call
// that opens the dialog stays undone until the dialog is dismissed, so the tests check both the
// visible widgets and that outcome. What the dialog code remembers outlives a window, so the
// fixture resets it before and after each test. Links it opens land in a list instead of a
// browser.
class DriveFullDialogTest : public ServiceTest {
 protected:
  DriveFullDialogTest() {
    drive_full_dialog::resetForTests();
    open_external::setOpener([this](const QUrl& url) { opened.append(url); });
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 700));
  }
  // Must come before the first check(): it replaces the window that the dialog is shown in.
  void useShortWindow() { window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 400)); }
  // The opener captures this fixture, so it is replaced here, while the fixture's members still
  // exist.
  ~DriveFullDialogTest() override {
    open_external::setOpener({});
    drive_full_dialog::resetForTests();
  }

  // Hands back the outcome without waiting for its end, since an open dialog holds the task until
  // someone dismisses it.
  std::shared_ptr<TaskOutcome<void>> check() {
    auto outcome = watch(drive_full_dialog::maybeShowDriveFullDialog(window->widget()));
    env.settle();
    return outcome;
  }
  QList<DriveFullDialog*> dialogs() const {
    QList<DriveFullDialog*> shown;
    // The dialog has no meta-object of its own, so findChildren cannot pick it out.
    for (QWidget* widget : window->widget()->findChildren<QWidget*>())
      if (auto* dialog = dynamic_cast<DriveFullDialog*>(widget); dialog && dialog->isVisible())
        shown.append(dialog);
    return shown;
  }
  // Needs exactly one open dialog. A failed ASSERT here leaves only this helper, and the calling
  // test goes on.
  void dismiss() {
    ASSERT_EQ(dialogs().size(), 1);
    ui::Button* button = dialogs()[0]->dismissButton();
    window->click(button->mapTo(window->widget(), button->rect().center()));
    env.settle();
  }

  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QList<QUrl> opened;
};

TEST_F(DriveFullDialogTest, ShowsOncePerEpisodeOfAFullDrive) {
  EXPECT_TRUE(check()->succeeded());
  EXPECT_TRUE(dialogs().isEmpty());

  Repo::driveFull.set(true);
  auto first = check();
  EXPECT_FALSE(first->done);
  ASSERT_EQ(dialogs().size(), 1);
  EXPECT_TRUE(dialogs()[0]->text().startsWith("Your Google Drive has no space left"));
  auto second = check();
  EXPECT_TRUE(second->succeeded());
  EXPECT_EQ(dialogs().size(), 1) << "two checks while it is open show one dialog";

  ui::Button* manage = dialogs()[0]->manageButton();
  window->click(manage->mapTo(window->widget(), manage->rect().center()));
  env.settle();
  EXPECT_EQ(opened, QList<QUrl>{drive_full_dialog::kManageStoragePage});
  EXPECT_EQ(dialogs().size(), 1) << "managing storage leaves the dialog open";

  dismiss();
  // Dismissing is what completes the first call, left waiting since the dialog opened.
  EXPECT_TRUE(first->succeeded());
  EXPECT_FALSE(drive_full_dialog::showing());
  EXPECT_TRUE(check()->succeeded());
  EXPECT_TRUE(dialogs().isEmpty()) << "still full: no second dialog";

  Repo::driveFull.set(false);
  // This check finds space and leaves shown() false, which lets the next full Drive show a dialog.
  EXPECT_TRUE(check()->succeeded());
  EXPECT_FALSE(drive_full_dialog::shown());
  Repo::driveFull.set(true);
  auto again = check();
  EXPECT_EQ(dialogs().size(), 1) << "full again after it was not: the dialog shows again";
  dismiss();
  EXPECT_TRUE(again->succeeded());
}

TEST_F(DriveFullDialogTest, ATapOutsideDoesNotCloseIt) {
  Repo::driveFull.set(true);
  auto outcome = check();
  ASSERT_EQ(dialogs().size(), 1);
  window->click({5, 5});
  env.settle();
  EXPECT_EQ(dialogs().size(), 1);
  EXPECT_FALSE(outcome->done);
  // Ends the waiting task before the fixture is torn down.
  dismiss();
}

// The words outgrow a short window: they scroll between the title and the buttons, none of them cut off.
TEST_F(DriveFullDialogTest, InAShortWindowTheBodyScrollsToItsLastLine) {
  useShortWindow();
  Repo::driveFull.set(true);
  auto outcome = check();
  ASSERT_EQ(dialogs().size(), 1);
  DriveFullDialog* dialog = dialogs()[0];
  EXPECT_LE(dialog->height(), 400);
  ui::ScrollView* scroll = dialog->bodyScroll();
  ASSERT_NE(scroll, nullptr);
  // With nothing to scroll, the loop below would never run, so the test stops here.
  ASSERT_GT(scroll->metrics().maxExtent, 0) << "the body is taller than its room";
  SpanText* last = nullptr;
  for (QWidget* widget : dialog->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<SpanText*>(widget);
        text && text->text().startsWith("Once there's space again"))
      last = text;
  ASSERT_NE(last, nullptr);
  // Measured anew on each call, as the line moves with the scroll. In a view 200 high, a bottom at
  // 260 lies 60 below the visible edge.
  const auto bottomInView = [&] { return last->mapTo(scroll, QPoint(0, last->height())).y(); };
  EXPECT_GT(bottomInView(), scroll->height()) << "the last line starts out of sight";

  const QPointF over = QPointF(scroll->mapTo(window->widget(), scroll->rect().center()));
  // The cap of 20 wheel steps turns a body that won't scroll into a failed expectation, not an
  // endless loop.
  for (int i = 0; i < 20 && scroll->pixels() < scroll->metrics().maxExtent; ++i) {
    window->wheel(over, QPoint(0, -120));
    env.settle();
  }
  EXPECT_EQ(scroll->pixels(), scroll->metrics().maxExtent);
  EXPECT_LE(bottomInView(), scroll->height()) << "the last line in sight";
  // The top is in view as well, so the line shows whole and not just its lower edge.
  EXPECT_GE(last->mapTo(scroll, QPoint(0, 0)).y(), 0);
  ui::Button* button = dialog->dismissButton();
  EXPECT_GE(button->mapTo(dialog, QPoint(0, 0)).y(), scroll->geometry().bottom())
      << "the buttons stay below the body";
  dismiss();
  EXPECT_TRUE(outcome->succeeded());
}

}  // namespace
