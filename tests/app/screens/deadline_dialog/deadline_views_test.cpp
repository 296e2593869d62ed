// The schedule dialog's views in a window on the offscreen platform: what its
// rows show for a state, and that clicks reach the state through them.
#include <gtest/gtest.h>

#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class DeadlineViewsTest : public ::testing::Test {
 protected:
  DeadlineDialog* show(const QHash<QString, QString>& fields) {
    DeadlineEnv e;
    e.connected = [this] { return connected; };
    e.account = [] { return std::optional<QString>("me@example.com"); };
    e.noEmailFor = [](const QString&, const QString&) { return false; };
    e.setNoEmailFor = [](const QString&, const QString&) {};
    e.calendarDefaults = [] { return std::optional<QList<ReminderSpec>>(); };
    dialog = new DeadlineDialog({"doc", "t1", fields, true}, std::nullopt, e);
    answer = dialog->answerSlot();
    closed.emplace(ui::openModalCard(window.widget(), dialog));
    dialog->setGeometry(210, 12, DeadlineDialog::kMaxWidth, 980);
    run();
    return dialog;
  }
  void run() { env.pump(400); }
  QWidget* named(QWidget* root, const QString& text) const {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      const auto* button = dynamic_cast<ui::Button*>(w);
      if (w->accessibleName() == text || (button && button->text() == text)) return w;
    }
    return nullptr;
  }
  QPointF centre(QWidget* w) const { return QRectF(w->mapTo(window.widget(), QPoint()), w->size()).center(); }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    window.click(centre(w));
    run();
  }
  QStringList texts(QWidget* root) const {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (const auto* line = dynamic_cast<deadline_rows::TextLine*>(w); line && line->isVisible())
        out.push_back(line->text());
    return out;
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(900, 1000)};
  DeadlineDialog* dialog = nullptr;
  std::optional<ui::RouteFuture> closed;
  std::shared_ptr<std::optional<DeadlineResult>> answer;
  bool connected = false;
};

TEST_F(DeadlineViewsTest, AddingAndRemovingTheEndByClicks) {
  show({{"deadline", "2026-03-05T09:00"}});
  EXPECT_TRUE(texts(dialog).contains("Due"));
  EXPECT_TRUE(dialog->removeButton()->isVisible());
  click(named(dialog, "Add end date/time"));
  EXPECT_TRUE(dialog->state()._hasEnd);
  EXPECT_TRUE(texts(dialog).contains("Starts"));
  EXPECT_TRUE(texts(dialog).contains("Ends"));
  EXPECT_TRUE(texts(dialog).contains("1 hr"));
  click(named(dialog, "Remove the end"));
  EXPECT_FALSE(dialog->state()._hasEnd);
  EXPECT_TRUE(texts(dialog).contains("Due"));
}

TEST_F(DeadlineViewsTest, AnEndBeforeTheStartShowsItsNoteAndSaveStaysShut) {
  show({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}});
  dialog->update([](DeadlineDialogState& s) { s._setEndDate(QDate(2026, 3, 3)); });
  run();
  EXPECT_TRUE(texts(dialog).contains("Ends before it starts"));
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  click(dialog->saveButton());
  EXPECT_FALSE(closed->isDone());
  click(named(dialog, "All day"));  // all-day moves the end day to the start day
  EXPECT_TRUE(dialog->state()._allDay);
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  EXPECT_FALSE(texts(dialog).contains("Ends before it starts"));
}

TEST_F(DeadlineViewsTest, AZoneTheDatabaseLacksIsRefusedWithItsText) {
  show({{"deadline", "2026-03-05T09:00"}, {"tz", "Mars/Olympus"}});
  auto* refusal = dynamic_cast<deadline_rows::TextLine*>(dialog->findChild<QWidget*>("save-refusal"));
  ASSERT_TRUE(refusal && refusal->isVisible());
  EXPECT_TRUE(refusal->text().contains("Mars/Olympus"));
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  click(dialog->saveButton());
  EXPECT_FALSE(closed->isDone()) << "nothing is stored";
}

TEST_F(DeadlineViewsTest, RemoveDateOfAnOrganisedEventWithGuestsAsksFirst) {
  connected = true;
  const QString guests =
      GcalExtras::defaults().copyWith({.guests = QList<GcalGuest>{GcalGuest{"ann@example.com"}}}).encode();
  show({{"deadline", "2026-03-05T09:00"}, {"gcalOn", "1"}, {"gcalX", guests}, {"reminder", "10"}});
  click(dialog->removeButton());
  QWidget* keep = named(window.widget(), "Keep");
  ASSERT_TRUE(keep) << "Cancel this event? is asked";
  click(keep);
  EXPECT_FALSE(closed->isDone());
  EXPECT_FALSE(*answer);
  click(dialog->removeButton());
  QWidget* confirm = nullptr;
  for (QWidget* w : window.widget()->findChildren<QWidget*>()) {
    const auto* button = dynamic_cast<ui::Button*>(w);
    if (button && w->isVisible() && button->text() == "Remove date" && w != dialog->removeButton())
      confirm = w;
  }
  click(confirm);
  ASSERT_TRUE(closed->isDone());
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->value("deadline"), "");
  EXPECT_EQ((*answer)->value("reminder"), "");
  EXPECT_EQ((*answer)->gcalFlag(), "1");
  EXPECT_FALSE(GcalExtras::parse((*answer)->value("gcalX")).guests.isEmpty()) << "the extras are kept";
}

TEST_F(DeadlineViewsTest, TheReminderRowsOfferAddUntilFive) {
  show({{"deadline", "2026-03-05T09:00"}, {"reminder", "5,10,15,30"}});
  EXPECT_TRUE(named(dialog, "10 minutes before"));
  ASSERT_TRUE(named(dialog, "Add notification"));
  click(named(dialog, "Add notification"));
  click(named(window.widget(), "1 hour before"));
  EXPECT_EQ(dialog->state()._reminders.size(), 5);
  EXPECT_FALSE(named(dialog, "Add notification"));
  click(named(named(dialog, "5 minutes before"), "Remove notification"));
  EXPECT_EQ(dialog->state()._reminders.size(), 4);
  EXPECT_TRUE(named(dialog, "Add notification"));
}

}  // namespace
