// The schedule dialog's views in a window on the offscreen platform: what its
// rows show for a state, and that clicks reach the state through them.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QPlainTextEdit>
#include "screens/deadline_dialog/deadline_dialog.h"

#include "calendar/gcal.h"
#include "kit/account_avatar.h"
#include "platform/storage_io.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/panes/location_picker.h"
#include "screens/panes/location_view.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Opens the schedule dialog as a modal card in a test window, drives it with clicks at widget
// centres, and compares the visible texts, the dialog's state and the answer it closes with.
// show() fills dialog, answer and closed, which the other helpers read, so a test of the dialog
// calls it before them. The callbacks given to the dialog read connected and link from the fixture
// when called, so tests set both before show(). A state change reaches the checks only after
// run(), which click() calls itself and which tests call by hand after update(). The last test
// needs no dialog and uses only the window.
class DeadlineViewsTest : public ::testing::Test {
 protected:
  DeadlineDialog* show(const QHash<QString, QString>& fields) {
    DeadlineEnv e;
    e.connected = [this] { return connected; };
    e.account = [] { return std::optional<QString>("me@example.com"); };
    e.noEmailFor = [](const QString&, const QString&) { return false; };
    e.setNoEmailFor = [](const QString&, const QString&) {};
    e.calendarDefaults = [] { return std::optional<QList<ReminderSpec>>(); };
    e.calendarLink = [this](const QString&, const QString&, bool) { return link; };
    dialog = new DeadlineDialog({"doc", "t1", fields, true}, std::nullopt, e);
    // The slot is shared with the dialog, so the answer can be read after the card has closed.
    answer = dialog->answerSlot();
    closed.emplace(ui::openModalCard(window.widget(), dialog));
    // The card needs room for its rows, because clicks go to window coordinates: from 12 down with
    // a height of 980 it ends at 992, inside the window's 1000.
    dialog->setGeometry(210, 12, DeadlineDialog::kMaxWidth, 980);
    run();
    return dialog;
  }
  void run() { env.pump(400); }
  // Searches the descendants of root, not root itself, and root must not be null. Hidden widgets
  // are skipped, so a null result means that nothing of that name is on show, which the
  // EXPECT_FALSE checks rely on.
  QWidget* named(QWidget* root, const QString& text) const {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      const auto* button = dynamic_cast<ui::Button*>(w);
      if (w->accessibleName() == text || (button && button->text() == text)) return w;
    }
    return nullptr;
  }
  // The check box or switch of that name.
  ui::Toggle* toggle(const QString& name) const {
    // The cast leaves out other widgets with the same accessible name, so callers can ask the
    // result for isChecked().
    for (QWidget* w : window.widget()->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<ui::Toggle*>(w); t && t->isVisible() && t->accessibleName() == name)
        return t;
    return nullptr;
  }
  // The button of that tooltip in the row of a guest.
  QWidget* inGuestRow(const QString& email, const QString& name) const {
    // Guest rows carry the address as their accessible name, and their buttons share one name, so
    // the row is found first and only its children are searched. A guest without a visible row
    // gives null, which click() reports.
    QWidget* row = named(dialog, email);
    return row ? named(row, name) : nullptr;
  }
  // The result follows the order of the widgets, not that of tips, and keeps repeats, so a test
  // can compare it with the order of the rows.
  QStringList withToolTips(const QStringList& tips) const {
    QStringList out;
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (w->isVisible() && tips.contains(w->toolTip())) out.push_back(w->toolTip());
    return out;
  }
  QPointF centre(QWidget* w) const { return QRectF(w->mapTo(window.widget(), QPoint()), w->size()).center(); }
  void click(QWidget* w) {
    // A fatal assertion returns from this helper only: a missing widget marks the test as failed,
    // and the test itself goes on after the click.
    ASSERT_TRUE(w);
    window.click(centre(w));
    run();
  }
  // Callers use contains() on this list, which compares whole lines: "Due" is not found inside a
  // longer text.
  QStringList texts(QWidget* root) const {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (const auto* line = dynamic_cast<deadline_rows::TextLine*>(w); line && line->isVisible())
        out.push_back(line->text());
    return out;
  }

  // Declared before window, so it is built first and destroyed last.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(900, 1000)};
  DeadlineDialog* dialog = nullptr;
  std::optional<ui::RouteFuture> closed;
  // Null until show(). After that the inner optional stays empty until the dialog gives an answer,
  // so *answer tells a decision from a dialog that is still open.
  std::shared_ptr<std::optional<DeadlineResult>> answer;
  bool connected = false;
  std::optional<QString> link;
};

// Without an end the one date row reads Due; with an end it becomes the pair Starts and Ends. The
// new end comes an hour after the start, here 10:00 for a start at 09:00, hence "1 hr".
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
  // Sets the state directly instead of going through a date picker. The end day becomes 3 March,
  // two days before the start on the 5th.
  dialog->update([](DeadlineDialogState& s) { s._setEndDate(QDate(2026, 3, 3)); });
  run();
  EXPECT_TRUE(texts(dialog).contains("Ends before it starts"));
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  // The click goes to the disabled button all the same, to show that it closes nothing.
  click(dialog->saveButton());
  EXPECT_FALSE(closed->isDone());
  click(named(dialog, "All day"));  // all-day moves the end day to the start day
  EXPECT_TRUE(dialog->state()._allDay);
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  EXPECT_FALSE(texts(dialog).contains("Ends before it starts"));
}

TEST_F(DeadlineViewsTest, AZoneTheDatabaseLacksIsRefusedWithItsText) {
  show({{"deadline", "2026-03-05T09:00"}, {"tz", "Mars/Olympus"}});
  // Found by object name, which also matches a hidden widget, so visibility is checked separately.
  // The cast passes a null through, and the assertion below stops the test before it is used.
  auto* refusal = dynamic_cast<deadline_rows::TextLine*>(dialog->findChild<QWidget*>("save-refusal"));
  ASSERT_TRUE(refusal && refusal->isVisible());
  EXPECT_TRUE(refusal->text().contains("Mars/Olympus"));
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  click(dialog->saveButton());
  EXPECT_FALSE(closed->isDone()) << "nothing is stored";
}

TEST_F(DeadlineViewsTest, RemoveDateOfAnOrganisedEventWithGuestsAsksFirst) {
  connected = true;
  // Only the guests differ from the defaults; encode() turns the extras into the string that the
  // gcalX field holds.
  const QString guests =
      GcalExtras::defaults().copyWith({.guests = QList<GcalGuest>{GcalGuest{"ann@example.com"}}}).encode();
  show({{"deadline", "2026-03-05T09:00"}, {"gcalOn", "1"}, {"gcalX", guests}, {"reminder", "10"}});
  click(dialog->removeButton());
  // The question is searched for in the whole window, so it need not be a child of the dialog.
  QWidget* keep = named(window.widget(), "Keep");
  ASSERT_TRUE(keep) << "Cancel this event? is asked";
  click(keep);
  EXPECT_FALSE(closed->isDone());
  // Keep closes the question alone: the dialog stays open and has given no answer, so the same
  // button can be clicked again below.
  EXPECT_FALSE(*answer);
  click(dialog->removeButton());
  QWidget* confirm = nullptr;
  // named() could return the dialog's own remove button if that has the same text, so this search
  // leaves it out by identity.
  for (QWidget* w : window.widget()->findChildren<QWidget*>()) {
    const auto* button = dynamic_cast<ui::Button*>(w);
    if (button && w->isVisible() && button->text() == "Remove date" && w != dialog->removeButton())
      confirm = w;
  }
  click(confirm);
  ASSERT_TRUE(closed->isDone());
  ASSERT_TRUE(*answer);
  // Removing the date is an answer of its own: date and reminder read as empty, while the calendar
  // flag stays "1" and the guests remain in gcalX.
  EXPECT_EQ((*answer)->value("deadline"), "");
  EXPECT_EQ((*answer)->value("reminder"), "");
  EXPECT_EQ((*answer)->gcalFlag(), "1");
  EXPECT_FALSE(GcalExtras::parse((*answer)->value("gcalX")).guests.isEmpty()) << "the extras are kept";
}

TEST_F(DeadlineViewsTest, TheReminderRowsOfferAddUntilFive) {
  // Four reminders leave room for one more. The fifth makes the add button disappear, and removing
  // one brings it back.
  show({{"deadline", "2026-03-05T09:00"}, {"reminder", "5,10,15,30"}});
  EXPECT_TRUE(named(dialog, "10 minutes before"));
  ASSERT_TRUE(named(dialog, "Add notification"));
  click(named(dialog, "Add notification"));
  click(named(window.widget(), "1 hour before"));
  EXPECT_EQ(dialog->state()._reminders.size(), 5);
  EXPECT_FALSE(named(dialog, "Add notification"));
  // Remove buttons share their name, so the inner call finds the row of the 5-minute reminder and
  // the outer one the button within it.
  click(named(named(dialog, "5 minutes before"), "Remove notification"));
  EXPECT_EQ(dialog->state()._reminders.size(), 4);
  EXPECT_TRUE(named(dialog, "Add notification"));
}

}  // namespace

namespace {

// Starts from the defaults, so a test names only the extras it is about.
GcalExtras extrasWith(const GcalExtras::Changes& changes) { return GcalExtras::defaults().copyWith(changes); }

TEST_F(DeadlineViewsTest, GuestsShowTheirRepliesAndTheirMenuMarksThemOptionalOrRemovesThem) {
  connected = true;
  // One guest for each reply: accepted, tentative, none given and declined. Cy has only an
  // address, which counts as awaiting a reply.
  const QList<GcalGuest> guests{GcalGuest{"ann@example.com", false, "accepted", "Ann"},
                                GcalGuest{"bob@example.com", false, "tentative"}, GcalGuest{"cy@example.com"},
                                GcalGuest{"dee@example.com", false, "declined"}};
  show({{"deadline", "2026-03-05T09:00"},
        {"gcalOn", "1"},
        {"gcalX", extrasWith({.guests = guests}).encode()}});
  // Only an accepted reply counts as going, so Ann makes it 1 of 4. It is still 1 after Cy is
  // removed, with 3 guests left.
  EXPECT_TRUE(texts(dialog).contains("4 guests · 1 going")) << texts(dialog).join("|").toStdString();
  EXPECT_TRUE(texts(dialog).contains("Ann · ann@example.com")) << "the name before the address";
  EXPECT_EQ(withToolTips({"Going", "Not going", "Maybe", "Awaiting reply"}),
            QStringList({"Going", "Maybe", "Awaiting reply", "Not going"}));

  click(inGuestRow("bob@example.com", "Guest options"));
  ASSERT_TRUE(named(window.widget(), "Mark optional"));
  click(named(window.widget(), "Mark optional"));
  // Index 1 is Bob, the second guest in the list above.
  EXPECT_TRUE(dialog->state()._gx.guests[1].optional);
  EXPECT_TRUE(texts(dialog).contains("optional"));
  click(inGuestRow("bob@example.com", "Guest options"));
  click(named(window.widget(), "Mark required"));
  EXPECT_FALSE(dialog->state()._gx.guests[1].optional) << "marked back";
  click(inGuestRow("cy@example.com", "Guest options"));
  click(named(window.widget(), "Remove guest"));
  ASSERT_EQ(dialog->state()._gx.guests.size(), 3);
  // Removing Cy at index 2 moves Dee from index 3 to 2, so this address shows both that Cy went
  // and that the order held.
  EXPECT_EQ(dialog->state()._gx.guests[2].email, "dee@example.com") << "only that guest went";
  EXPECT_TRUE(texts(dialog).contains("3 guests · 1 going"));

  // The permissions fold out; their boxes set the extras.
  EXPECT_FALSE(toggle("Modify event"));
  // While folded the boxes are not visible and toggle() returns null; after this click a false
  // result comes from isChecked() instead.
  click(named(dialog, "Guest permissions"));
  ASSERT_TRUE(toggle("Modify event") && toggle("Invite others") && toggle("See guest list"));
  EXPECT_FALSE(toggle("Modify event")->isChecked());
  EXPECT_TRUE(toggle("See guest list")->isChecked());
  click(toggle("Modify event"));
  click(toggle("See guest list"));
  click(dialog->saveButton());
  ASSERT_TRUE(closed->isDone());
  ASSERT_TRUE(*answer);
  // Parsed back from the saved string, so the choices must survive the encoding too. Modify was
  // switched on, See off, and Invite was never touched and keeps its default.
  const GcalExtras saved = GcalExtras::parse((*answer)->value("gcalX"));
  EXPECT_EQ(saved.guests.size(), 3);
  EXPECT_FALSE(saved.guests[1].optional);
  EXPECT_TRUE(saved.canModify);
  EXPECT_TRUE(saved.canInvite);
  EXPECT_FALSE(saved.canSee);
}

TEST_F(DeadlineViewsTest, AMeetingWithItsLinkAnotherOrganizerAndTheWayToGoogleCalendar) {
  connected = true;
  link = "https://calendar.google.com/calendar/event?eid=abc";
  const QString meet = "https://meet.google.com/abc-defg-hij";
  show({{"deadline", "2026-03-05T09:00"},
        {"gcalOn", "1"},
        {"gcalX", extrasWith({.guests = QList<GcalGuest>{GcalGuest{"ann@example.com"}},
                              .meet = true,
                              .meetUrl = meet,
                              .org = QString("boss@example.com")})
                      .encode()}});
  EXPECT_TRUE(named(dialog, "Join with Google Meet"));
  EXPECT_TRUE(texts(dialog).contains("meet.google.com/abc-defg-hij")) << "the link without its scheme";
  EXPECT_TRUE(texts(dialog).contains(
      "Invitations and the video call are run from boss@example.com's Google Calendar."));
  click(named(dialog, "Copy link"));
  // The clipboard gets the full address with its scheme, although the row shows it without.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), meet);
  // The button is null when there is nothing to open, so this has to stop the test before the next
  // line uses it.
  ASSERT_TRUE(dialog->openInGoogleButton());
  EXPECT_EQ(dialog->openInGoogleButton()->toolTip(), "Open in Google Calendar");

  // As a birthday the event's link is not its own any more, also when switched back.
  dialog->update([](DeadlineDialogState& s) { s._setKind("bday"); });
  run();
  // The fixture's link has not changed; the button is gone because the kind differs from the one
  // the dialog opened with.
  EXPECT_FALSE(dialog->openInGoogleButton());
  dialog->update([](DeadlineDialogState& s) { s._setKind(""); });
  run();
  EXPECT_TRUE(dialog->openInGoogleButton()) << "the kind it opened with";

  // Without the meeting its link and name go; the offer comes back.
  click(named(dialog, "Remove video conferencing"));
  // The flag and the address are cleared together, so no old address stays behind in the extras.
  EXPECT_FALSE(dialog->state()._gx.meet);
  EXPECT_TRUE(dialog->state()._gx.meetUrl.isEmpty());
  EXPECT_TRUE(texts(dialog).contains("Add video conferencing"));
  EXPECT_TRUE(texts(dialog).contains(
      "Invitations and the video call are run from boss@example.com's Google Calendar."))
      << "the guest is still the organizer's";

  // Switched off, guests, meeting and the link go; the location stays.
  click(toggle("Show in Google Calendar"));
  EXPECT_FALSE(dialog->state()._linkOn);
  EXPECT_FALSE(dialog->openInGoogleButton());
  EXPECT_FALSE(texts(dialog).contains("1 guest"));
  EXPECT_FALSE(texts(dialog).contains("Add video conferencing"));
  EXPECT_TRUE(named(dialog, "Add location"));
}

TEST_F(DeadlineViewsTest, TheAccountRowShowsThePersonOnItsDiscWhenNotConnected) {
  // Saved before show(), so the account is there when the row is built. The avatar still counts as
  // signed out, because connected stays false.
  storage_io::saveDriveAccount("ada@example.com", "Ada", "");
  show({{"deadline", "2026-03-05T09:00"}});
  auto* avatar = dynamic_cast<AccountAvatar*>(dialog->findChild<QWidget*>("account-avatar"));
  ASSERT_TRUE(avatar);
  EXPECT_TRUE(avatar->signedOut());
  EXPECT_EQ(avatar->sizeHint(), QSize(34, 34));
  // The disc is 34 wide with its centre at (17, 17). The point (5, 17) lies 12 to the left, within
  // the radius of 17 but clear of the figure in the middle, so it shows the fill colour.
  const QColor fill =
      window.widget()->grab().toImage().pixelColor(avatar->mapTo(window.widget(), QPoint(5, 17)));
  EXPECT_EQ(fill.name(), ui::Theme::of(window.widget()).colors.primaryContainer.name());
  EXPECT_TRUE(texts(dialog).contains("Not connected to Google"));
}

TEST_F(DeadlineViewsTest, TheAccountRowShowsTheAccountsLetterOnItsDiscWhenConnected) {
  storage_io::saveDriveAccount("ada@example.com", "Ada", "");
  connected = true;
  show({{"deadline", "2026-03-05T09:00"}, {"gcalOn", "1"}});
  auto* avatar = dynamic_cast<AccountAvatar*>(dialog->findChild<QWidget*>("account-avatar"));
  ASSERT_TRUE(avatar);
  EXPECT_FALSE(avatar->signedOut());
  EXPECT_EQ(avatar->letter(), "A") << "the e-mail's first letter";
  const QColor fill =
      window.widget()->grab().toImage().pixelColor(avatar->mapTo(window.widget(), QPoint(5, 17)));
  EXPECT_EQ(fill.name(), ui::Theme::of(window.widget()).colors.primaryContainer.name());
  EXPECT_TRUE(texts(dialog).contains("ada@example.com"));
}

TEST_F(DeadlineViewsTest, ALocationShowsOnItsCardAndItsRemoveButtonClearsIt) {
  // The map strip asks a closed port, so it fails at once and takes no room.
  location_picker::services().maker = QUrl("http://127.0.0.1:1");
  show({{"deadline", "2026-03-05T09:00"}, {"location", " Office, Main St "}});
  // Searches afresh on each call, because the card found before the removal must not be used to
  // tell whether one is still shown.
  const auto locationCard = [this]() -> LocationCard* {
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (auto* card = dynamic_cast<LocationCard*>(w); card && card->isVisible()) return card;
    return nullptr;
  };
  LocationCard* card = locationCard();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->removeButton()->toolTip(), "Remove location");
  click(card->removeButton());
  EXPECT_EQ(dialog->state()._location, "");
  EXPECT_FALSE(locationCard());
  EXPECT_TRUE(named(dialog, "Add location"));
  // services() is shared beyond this fixture, so the defaults are put back for the tests that
  // follow.
  location_picker::services() = {};
}

TEST_F(DeadlineViewsTest, ASetupIssueIsShownAsTextToCopyAndGoesBeforeAMissingPermission) {
  // Both problems are raised at once, so the checks below show which one is put to the user first.
  CalendarSync::setupIssue.set(QString("The Google Calendar API has not been used in project 12 before."));
  CalendarSync::needsReconnect.set(true);
  // Empty while the question is open and filled once it is answered, which keeps "not answered
  // yet" apart from an answer of false.
  auto surfaced = std::make_shared<std::optional<bool>>();
  // The lambda captures nothing and takes its values as parameters: those are copied into the
  // coroutine's frame, while captures would die with the temporary lambda as soon as the coroutine
  // first suspends.
  [](QWidget* context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    auto asking = deadline_dialog::surfaceCalendarIssues(context);
    *out = co_await asking;
  }(window.widget(), surfaced);
  run();
  QWidget* card = window.widget()->findChild<QWidget*>("calendar-setup-issue");
  ASSERT_TRUE(card);
  auto* text = card->findChild<QPlainTextEdit*>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->toPlainText(), "The Google Calendar API has not been used in project 12 before.");
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_FALSE(named(window.widget(), "Grant access")) << "one dialog: the setup issue";
  EXPECT_FALSE(*surfaced);
  click(named(card, "OK"));
  ASSERT_TRUE(*surfaced);
  EXPECT_TRUE(**surfaced);
}

}  // namespace
