// The backups page over the real repository and core against the loopback
// Drive: a backup made with "Back up now", edits and a deletion, a restore
// of the whole backup through the card and its dialog, and a reopen from
// disk.
#include <gtest/gtest.h>

#include "backup_test.h"
#include "screens/app_toast.h"
#include "screens/backup_card.h"
#include "screens/backup_status_card.h"
#include "screens/backup_ui.h"
#include "screens/backups_screen.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class BackupsScreenTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 1400));
  }
  void TearDown() override {
    delete screen;
    window.reset();
    BackupTest::TearDown();
  }

  BackupsScreen* open() {
    screen = new BackupsScreen(AppThemeKey::standardLight, window->widget());
    screen->setGeometry(window->widget()->rect());
    screen->show();
    settleNet([&] { return !screen->loading(); });
    return screen;
  }
  // Lays out what changed first, as the frame the user sees it in would: a card made by the last reply
  // has its place only once its layout request is handled.
  void press(QWidget* button) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(button && button->isVisible());
    window->click(QPointF(button->mapTo(window->widget(), button->rect().center())));
  }
  // A visible button with the text that is not one of the page's own cards' buttons.
  ui::Button* dialogButton(const QString& text) {
    for (ui::Button* button : window->widget()->findChildren<ui::Button*>()) {
      if (button->isVisible() && button->text() == text && !screen->isAncestorOf(button)) return button;
    }
    return nullptr;
  }

  std::unique_ptr<ui::test_kit::TestWindow> window;
  QPointer<BackupsScreen> screen;
};

TEST_F(BackupsScreenTest, BackUpEditDeleteRestoreAndReopen) {
  const QString a = note("Alpha", "alpha at backup");
  const QString b = note("Beta", "beta at backup");
  run(Repo::flush());
  open();
  EXPECT_EQ(screen->statusCard()->titleText(), "No backup yet on this device");
  EXPECT_TRUE(screen->message().startsWith("No backups on Drive yet"));
  EXPECT_TRUE(screen->cards().isEmpty());

  press(screen->statusCard()->button());
  settleNet([&] { return !screen->busy() && !screen->loading() && !screen->cards().isEmpty(); });
  ASSERT_EQ(screen->cards().size(), 1);
  EXPECT_EQ(screen->statusCard()->titleText(), "Backed up to Google Drive");
  EXPECT_EQ(screen->listTitle(), "Backups on Google Drive");
  EXPECT_EQ(screen->cards().front()->pills(), QStringList{"Latest"});
  EXPECT_EQ(screen->cards().front()->detailText(), "Manual · 2 files");

  qen::noteSetText(a, "alpha edited since", repo::nowMs());
  Repo::_touch(a);
  run(Repo::deleteForever(b));
  run(Repo::flush());

  press(screen->cards().front()->restoreButton());
  settleNet([&] { return dialogButton("Restore") != nullptr; });
  press(dialogButton("Restore"));
  settleNet([&] { return qen::docExists(b) && !screen->busy(); });
  EXPECT_EQ(qen::noteText(b), "beta at backup");
  EXPECT_EQ(qen::noteText(a), "alpha edited since");

  run(Repo::flush());
  delete screen;
  restart();
  EXPECT_EQ(qen::noteText(b), "beta at backup");
  EXPECT_EQ(qen::noteText(a), "alpha edited since");
  EXPECT_FALSE(Repo::backupDocStatus(b).gone);
}

TEST_F(BackupsScreenTest, DeletingABackupAsksAndTheListFollows) {
  note("Alpha", "text");
  ASSERT_TRUE(backup());
  open();
  ASSERT_EQ(screen->cards().size(), 1);
  press(screen->cards().front()->deleteButton());
  settleNet([&] { return dialogButton("Delete") != nullptr; });
  press(dialogButton("Cancel"));
  settleNet();
  EXPECT_EQ(manifests().size(), 1);
  press(screen->cards().front()->deleteButton());
  settleNet([&] { return dialogButton("Delete") != nullptr; });
  press(dialogButton("Delete"));
  settleNet([&] { return screen->cards().isEmpty() && !screen->loading(); });
  EXPECT_TRUE(manifests().isEmpty());
  EXPECT_TRUE(screen->message().startsWith("No backups on Drive yet"));
}

TEST_F(BackupsScreenTest, OrganizingTheDriveFolderAsksFirstAndTellsHowItWent) {
  QStringList toasts;
  app_toast::setPresenter([&toasts](QWidget*, const QString& text) { toasts.append(text); });
  struct Restore {
    ~Restore() { app_toast::setPresenter({}); }
  } restore;
  open();
  const struct {
    const char* name;
    bool offer;
    QString answer;
    bool started;
    QStringList toasts;
  } cases[] = {
      {"the offer put off", true, "Not now", false, {}},
      {"cancelled from the page", false, "Cancel", false, {}},
      // This fixture's Drive is not the repository's own session, which organizing needs.
      {"asked for without a Drive session",
       false,
       "Organize",
       false,
       {"Couldn't organize — check the Drive connection and try again from Menu › Backups."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    auto asked = watch(backup_ui::confirmOrganizeDrive(screen, c.offer));
    settleNet([&] { return dialogButton(c.answer) != nullptr; });
    ASSERT_TRUE(dialogButton("Organize"));
    press(dialogButton(c.answer));
    settleNet([&] { return asked->done; });
    ASSERT_TRUE(asked->succeeded());
    EXPECT_EQ(*asked->value, c.started);
    EXPECT_EQ(toasts, c.toasts);
  }
  EXPECT_TRUE(backup_ui::organizeText(true).endsWith("Not now? It stays available in Menu › Backups."));
  EXPECT_FALSE(backup_ui::organizeText(false).contains("Not now"));
}

}  // namespace
