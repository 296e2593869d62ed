// The words of the backup screens, the backup card, the status card and the
// schedule card.
#include <gtest/gtest.h>

#include <QRawFont>

#include "backup/backups.h"
#include "kit/span_text.h"
#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "repo/media_records.h"
#include "repo/repo_internal.h"
#include "screens/backups/backup_card.h"
#include "screens/backups/backup_entry_card.h"
#include "screens/backups/backup_item_layout.h"
#include "screens/backups/backup_organize_card.h"
#include "screens/backups/backup_schedule_card.h"
#include "screens/backups/backup_status_card.h"
#include "screens/backups/backup_texts.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// The two-argument QDateTime constructor takes local time, so the wall-clock numbers in the rows
// need no time zone of their own.
QDateTime at(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Opens the key-value store before a test body sets a preference. The check is an EXPECT because
// gtest's ASSERT macros return from the function they stand in, which a constructor does not
// allow.
class BackupTextsTest : public ServiceTest {
 protected:
  BackupTextsTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
};

TEST_F(BackupTextsTest, SizesCountsAndTimes) {
  struct Size {
    qint64 bytes;
    const char* text;
  };
  // The unit is chosen from the exact byte count and the number is rounded afterwards: 1'048'575
  // is one byte short of a megabyte, so it stays in KB and rounds up to "1024 KB". KB are whole
  // numbers (1536 / 1024 = 1.5 gives "2 KB"), MB have one decimal.
  for (const Size& row :
       {Size{0, "0 B"}, Size{1023, "1023 B"}, Size{1024, "1 KB"}, Size{1536, "2 KB"},
        Size{1'048'575, "1024 KB"}, Size{1'048'576, "1.0 MB"}, Size{12'897'485, "12.3 MB"}}) {
    EXPECT_EQ(backup_ui::fmtSize(row.bytes), row.text) << row.bytes;
  }
  // The "s" goes on the end of the whole phrase, so a phrase such as "more page" works as long as
  // its noun comes last. Zero takes the plural.
  EXPECT_EQ(backup_ui::plural(1, "backup"), "1 backup");
  EXPECT_EQ(backup_ui::plural(0, "backup"), "0 backups");
  EXPECT_EQ(backup_ui::plural(2, "more page"), "2 more pages");

  // The clock format is a stored preference, so each test that expects times in a text sets it
  // first.
  Prefs::setIs24Hour(true);
  // Five past midnight separates calendar days from elapsed hours: 23:59 is only six minutes
  // earlier and must still read "Yesterday".
  const QDateTime now = at(2026, 3, 10, 0, 5);
  struct When {
    const char* why;
    std::optional<QDateTime> time;
    const char* text;
  };
  // Beyond yesterday, a date in the current year has its weekday and no year, and one in another
  // year has the year and no weekday.
  const When rows[] = {
      {"none", std::nullopt, "unknown date"},
      {"just after midnight", at(2026, 3, 10, 0, 1), "Today, 00:01"},
      {"shortly before midnight", at(2026, 3, 9, 23, 59), "Yesterday, 23:59"},
      {"two days ago", at(2026, 3, 8, 14, 5), "Sun 8 Mar, 14:05"},
      {"last year", at(2025, 12, 31, 9, 0), "31 Dec 2025, 09:00"},
  };
  for (const When& row : rows) EXPECT_EQ(backup_ui::fmtWhen(row.time, now), row.text) << row.why;
  // Unlike fmtWhen, this takes no current time, so it has no relative words and writes the year
  // out. A missing time gives an empty text here, not "unknown date".
  EXPECT_EQ(backup_ui::fmtAt(std::nullopt), "");
  EXPECT_EQ(backup_ui::fmtAt(at(2025, 3, 3, 14, 5)), "3 Mar 2025, 14:05");
}

TEST_F(BackupTextsTest, CardDetailsSayWhatABackupHolds) {
  struct Row {
    const char* why;
    BackupRecord backup;
    const char* text;
  };
  // The records are filled by position; after the third value come files, attachments, unavailable
  // attachments, the reason and the size in bytes. A null attachment count is not the same as
  // zero: null gives "without attachments", or "not on Drive yet" for the "local:" id, and the
  // size follows, while a known count leaves the size out. Zero counts add no words, so the last
  // row is only its reason.
  const Row rows[] = {
      {"on this device",
       {1, "local:lbk-1", "", 3, std::nullopt, 0, "auto", 2048},
       "Scheduled · 3 files · not on Drive yet · 2 KB"},
      {"earlier form",
       {1, "f1", "", 1, std::nullopt, 0, "manual", 512},
       "Manual · 1 file · without attachments · 512 B"},
      {"with attachments",
       {1, "f2", "", 12, 5, 2, "update", 4096},
       "Before app update · 12 files · 5 attachments · 2 unavailable"},
      {"no attachments", {1, "f3", "", 0, 0, 0, "first", 10}, "First backup"},
  };
  for (const Row& row : rows) EXPECT_EQ(backup_ui::cardDetail(row.backup), row.text) << row.why;
}

TEST_F(BackupTextsTest, RestoreOutcomes) {
  // Null stands for a restore that failed. A result with a note shows the note alone, even though
  // it also counts one file, and the skipped part appears only when its count is above zero.
  EXPECT_EQ(backup_ui::restoreOutcome(std::nullopt),
            "Restore failed — check the Drive connection and try again.");
  EXPECT_EQ(backup_ui::restoreOutcome(BackupRestoreResult{"A note.", 1, 0}), "A note.");
  EXPECT_EQ(backup_ui::restoreOutcome(BackupRestoreResult{std::nullopt, 12, 2}),
            "Restored 12 files (2 live-shared skipped).");
  EXPECT_EQ(backup_ui::restoreOutcome(BackupRestoreResult{std::nullopt, 0, 0}), "Restored 0 files.");
}

TEST_F(BackupTextsTest, ScheduleValuesAndSummaries) {
  Prefs::setIs24Hour(true);
  struct Row {
    const char* why;
    BackupSettings settings;
    const char* value;
    const char* summary;
  };
  // Only the two fields that matter are set; the mode keeps its default, which the expected value
  // "time" relies on. Hour 30 comes out as 06:00, which is 30 modulo 24; limiting it to the last
  // hour would give 23:00.
  BackupSettings custom;
  custom.tsel = "custom";
  custom.hour = 30;
  // 48 hours is not among the choices, so both the value and the summary fall back to 24. The
  // stored number may therefore differ from what is shown.
  BackupSettings odd;
  odd.mode = "freq";
  odd.freqH = 48;
  BackupSettings weekly;
  weekly.mode = "freq";
  weekly.freqH = 168;
  BackupSettings off;
  off.mode = "off";
  const Row rows[] = {
      {"nothing stored", BackupSettings(), "night", "Backs up daily, overnight"},
      {"hour past the day", custom, "time", "Backs up daily after 06:00"},
      {"hours not offered", odd, "freq-24", "Backs up every 24 hours"},
      {"weekly", weekly, "freq-168", "Backs up weekly"},
      {"off", off, "off", "Automatic backups are off"},
  };
  // The value is the key of a drop-down choice and the summary is its sentence. Both are checked
  // from the same settings because they must agree on the fallbacks.
  for (const Row& row : rows) {
    EXPECT_EQ(backup_ui::scheduleValue(row.settings), row.value) << row.why;
    EXPECT_EQ(backup_ui::scheduleSummary(row.settings), row.summary) << row.why;
  }
  // The current count is added in sorted order when it is not a standard one, so that the list can
  // show it as chosen. 10 gives a fifth entry; 30 is already there and is not repeated.
  EXPECT_EQ(backup_ui::keepCounts(10), QList<int>({7, 10, 14, 30, 90}));
  EXPECT_EQ(backup_ui::keepCounts(30), QList<int>({7, 14, 30, 90}));
  // The reverse of scheduleValue: a choice's key becomes the settings to store. "night" stands for
  // hour 3, and an unknown key gives null, so callers must check before dereferencing.
  EXPECT_EQ(backup_ui::scheduleChange("freq-72")->freqH, 72);
  EXPECT_EQ(backup_ui::scheduleChange("night")->hour, 3);
  EXPECT_FALSE(backup_ui::scheduleChange("hourly"));
  // On the 12-hour clock hour 0 is written as 12 AM, not 0 AM.
  Prefs::setIs24Hour(false);
  EXPECT_EQ(backup_ui::hourLabel(0), "12:00 AM");
  EXPECT_EQ(backup_ui::hourLabel(23), "11:00 PM");
}

// Gives each test a window to put cards in, on the 24-hour clock. The window is made in the
// constructor's body, after the store is open and the clock is set, so that views never start from
// other preferences.
class BackupViewsTest : public ServiceTest {
 protected:
  BackupViewsTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    Prefs::setIs24Hour(true);
    // Wide enough for the widest card placed here: 640 px from x = 10 ends at 650, so clicks on
    // its buttons land inside the window.
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(700, 800));
  }
  // Returns the same pointer with its own type, so that a test can create, place and keep a view
  // in one expression. Settling first means that geometry read afterwards is final.
  template <typename V>
  V* place(V* view, int height) {
    ui::test_kit::place(*window, view, QRect(10, 10, 600, height));
    env.settle();
    return view;
  }
  // Clicks at the widget's centre in window coordinates instead of calling a handler. It takes a
  // plain QWidget because labels are pressed too, to see whether the card behind them reacts.
  void press(QWidget* button) {
    window->click(button->mapTo(window->widget(), button->rect().center()));
    env.settle();
  }
  PagePalette palette = page_card::pagePalette(AppThemeKey::standardLight);
  // Declared before the window: members are destroyed in reverse order, so the window goes while
  // the environment still exists.
  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

// The pages' messages put a title over a line of explanation; the line break between them is kept.
TEST_F(BackupViewsTest, AMessagesLineBreakStartsANewLine) {
  const ParagraphStyle style{14, 1.4, 400, palette.muted, Qt::AlignCenter};
  auto* one = place(new SpanText({TextRun(QStringLiteral("No backups on Drive yet"))}, style), 100);
  auto* two =
      place(new SpanText({TextRun(QStringLiteral("No backups on Drive yet\nUse \"Back up now\" to create "
                                                 "the first one."))},
                         style),
            100);
  // One line is 14 × 1.4 = 19.6 px, rounded up to 20; two are 39.2 px, rounded up to 40.
  EXPECT_EQ(one->heightForWidth(600), int(std::ceil(14 * 1.4)));
  EXPECT_EQ(two->heightForWidth(600), int(std::ceil(2 * 14 * 1.4)))
      << "two lines at a width that holds either";
}

// The backups' buttons show glyphs of the shipped icon font, not pictures that only a colour-emoji face
// of some systems has.
TEST_F(BackupViewsTest, TheCardsButtonsShowGlyphsOfTheShippedIconFont) {
  const QRawFont face = QRawFont::fromFont(icons::font(24));
  // Qt silently substitutes another face when a family is missing. QFontInfo names the face really
  // used, so comparing it with the wanted family tells whether the glyph checks below would look
  // at the right font.
  if (!face.isValid() || QFontInfo(icons::font(24)).family() != icons::family())
    GTEST_SKIP() << "the icon font is not shipped in data/assets/fonts";
  const QDateTime now = at(2026, 3, 10, 12, 0);
  auto* card = place(new BackupCard(palette, {std::nullopt, "f9", "", 1, 2, 0, "auto", 10}, true, now), 120);
  BackupEntry note;
  note.id = QStringLiteral("n1");
  auto* entry = place(new BackupEntryCard(palette, note, {}, {}, now), 120);
  for (ui::Button* button : {card->viewButton(), card->deleteButton(), entry->openButton()}) {
    // Buttons are named in a failure by their tool tip, or by their text when they have none.
    SCOPED_TRACE(button->toolTip().isEmpty() ? button->text().toStdString()
                                             : button->toolTip().toStdString());
    // An ASSERT, because the next line reads the icon's first character and needs it to be there.
    ASSERT_TRUE(icons::isGlyph(button->icon()));
    EXPECT_TRUE(face.supportsCharacter(button->icon().front()));
  }
}

TEST_F(BackupViewsTest, ABackupCardShowsItsPillsAndDetailsAndItsButtonsAct) {
  const QDateTime now = at(2026, 3, 10, 12, 0);
  BackupRecord backup{
      at(2026, 3, 10, 9, 30).toMSecsSinceEpoch(), "local:lbk-1", "", 3, std::nullopt, 0, "manual", 900};
  auto* card = place(new BackupCard(palette, backup, true, now), 120);
  EXPECT_EQ(card->titleText(), "Today, 09:30");
  EXPECT_EQ(card->pills(), QStringList({"Latest", "On this device"}));
  EXPECT_EQ(card->detailText(), "Manual · 3 files · not on Drive yet · 900 B");
  // One counter per action, so that a press which sets off a second action as well is noticed.
  int restored = 0, deleted = 0, opened = 0;
  card->onRestore = [&] { ++restored; };
  card->onDelete = [&] { ++deleted; };
  card->onOpen = [&] { ++opened; };
  press(card->restoreButton());
  press(card->deleteButton());
  press(card->viewButton());
  press(card->titleLabel());
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(deleted, 1);
  // Four presses, two openings: the clicks on Restore and Delete must not also count as clicks on
  // the card.
  EXPECT_EQ(opened, 2) << "\"View files\" and a click on the card open it";
  card->setBusy(true);
  press(card->restoreButton());
  press(card->titleLabel());
  EXPECT_EQ(restored, 1) << "busy cards do nothing";
  EXPECT_EQ(opened, 2);

  // Neither the latest nor under a "local:" id, so it has no pills; without a time its title falls
  // back to "unknown date".
  auto* older =
      place(new BackupCard(palette, {std::nullopt, "f9", "", 1, 2, 0, "auto", 10}, false, now), 120);
  EXPECT_TRUE(older->pills().isEmpty());
  EXPECT_EQ(older->titleText(), "unknown date");
}

// In selection mode the check box moves between unchecked and checked over 150 ms; a box that appears shows
// its state at once.
TEST_F(BackupViewsTest, ABackupCardsCheckBoxTurnsCheckedOver150Ms) {
  const QDateTime now = at(2026, 3, 10, 12, 0);
  auto* card = place(new BackupCard(palette, {std::nullopt, "f9", "", 1, 2, 0, "auto", 10}, true, now), 120);
  // Samples one pixel inside the check box, 14 px from its corner. It settles with 0 because a
  // plain settle() would run the motion to its end, and the samples taken on the way would be
  // lost.
  const auto fill = [&] {
    env.settle(0);
    const QPoint inside = card->mapTo(window->widget(), card->checkRect().topLeft() + QPoint(14, 14));
    return window->grab().pixelColor(inside);
  };
  card->setSelecting(true, false);
  const QColor unchecked = fill();
  // Selection mode is left and entered again so that the box appears anew, already checked. Going
  // straight from unchecked to checked would start the motion, and the sample would still have the
  // old colour.
  card->setSelecting(false, false);
  card->setSelecting(true, true);
  const QColor checked = fill();
  EXPECT_EQ(checked, ui::Theme::of(card).colors.primary) << "shown checked at once: the accent colour";
  // The box stays visible this time, so the change is animated and the first sample must still be
  // the checked colour.
  card->setSelecting(true, false);
  EXPECT_EQ(fill(), checked) << "the box starts where it was";
  env.pump(75);
  const QColor half = fill();
  EXPECT_NE(half, checked);
  EXPECT_NE(half, unchecked);
  // The motion starts with the next frame.
  const double part = double(half.red() - checked.red()) / (unchecked.red() - checked.red());
  // The part is 0 at the checked colour and 1 at the unchecked one, measured on red alone. 75 of
  // 150 ms would be 0.5; a motion that begins 15 ms late has run for 60 ms, which is 0.4 if it is
  // even, hence a range that reaches further below one half than above it.
  EXPECT_GT(part, 0.3) << "about halfway at 75 ms";
  EXPECT_LT(part, 0.6);
  env.settle();
  EXPECT_EQ(fill(), unchecked);
  card->setSelecting(true, true);
  // A fixed 200 ms instead of settle(), which would also wait for a motion that takes too long.
  env.pump(200);
  EXPECT_EQ(fill(), checked) << "done within 150 ms and a frame or two";
}

TEST(BackupItemLayoutTest, ActionsStandBesideTheTextFrom540AndBelowItWhenNarrower) {
  // The sizes are made up so that the layout is tested without widgets or fonts. The body stands
  // for 400 px of text: from 400 px of width it is one line, 20 px high, and at 399 px it is (400
  // + 398) / 399 = 2 lines, 40 px.
  backup_ui::ItemParts parts;
  parts.leading = QSize(44, 44);
  // A body that wraps: one 20 px line per 200 px of text.
  parts.bodyHeight = [](int width) { return 20 * ((400 + width - 1) / width); };
  parts.actions = {QSize(100, 36), QSize(90, 36)};
  parts.trailing = QSize(36, 36);
  struct Case {
    int width;
    bool wide;
    const char* why;
  };
  for (const Case& row : {Case{540, true, "the first wide width"}, Case{539, false, "one pixel narrower"},
                          Case{900, true, "wide"}, Case{320, false, "narrow"}}) {
    SCOPED_TRACE(row.why);
    const backup_ui::ItemPlaces at = backup_ui::layoutItem(row.width, parts);
    ASSERT_EQ(at.actions.size(), 2);
    // The left margin is 16 in both layouts. The top is fixed only in the narrow one; in the wide
    // one y is compared with itself here, and the centring is checked below.
    EXPECT_EQ(at.leading.topLeft(), QPoint(16, row.wide ? at.leading.y() : 16));
    // QRect::right() is the last pixel inside, left + width - 1, so the space between two
    // rectangles needs the extra - 1. For the same reason a right margin of 16 at width 540 means
    // right() == 523.
    EXPECT_EQ(at.actions[1].left() - at.actions[0].right() - 1, backup_ui::kActionGap);
    // The body height divides by the width, so the layout must keep at least 1 px for the body
    // however little room is left.
    EXPECT_GE(at.body.width(), 1);
    if (row.wide) {
      EXPECT_LT(at.body.right(), at.actions[0].left()) << "beside the text";
      EXPECT_LT(at.actions[1].right(), at.trailing.left());
      EXPECT_EQ(at.trailing.right(), row.width - 16 - 1);
      EXPECT_EQ(at.actions[0].center().y(), at.body.center().y()) << "centred on one row";
      EXPECT_EQ(at.leading.center().y(), at.body.center().y());
    } else {
      EXPECT_GT(at.actions[0].top(), at.body.bottom()) << "below the text";
      EXPECT_EQ(at.actions[1].right(), row.width - 16 - 1) << "right-aligned";
      EXPECT_EQ(at.body.top(), at.leading.top()) << "aligned to the top";
      EXPECT_EQ(at.trailing.top(), at.leading.top());
    }
    // The lowest part decides the height, plus 1 because bottom() is the last pixel inside, plus
    // the margin of 16. A leading picture from y = 16 ends at 59, so where nothing is lower the
    // item is 59 + 1 + 16 = 76 px high.
    EXPECT_EQ(at.height, std::max({at.actions[0].bottom(), at.body.bottom(), at.leading.bottom()}) + 1 + 16);
  }
  // Too narrow for both on one line, the second wraps below the first.
  parts.trailing.reset();
  // Between the margins 200 - 32 = 168 px are left, and the two actions need 190 px before their
  // gap. The wrapped one is still right-aligned.
  const backup_ui::ItemPlaces tight = backup_ui::layoutItem(200, parts);
  EXPECT_EQ(tight.actions[1].top(), tight.actions[0].bottom() + 1 + backup_ui::kActionGap);
  EXPECT_EQ(tight.actions[1].right(), 200 - 16 - 1);
}

TEST_F(BackupViewsTest, ABackupCardPutsItsButtonsBesideItsTextOnlyWhenWide) {
  const QDateTime now = at(2026, 3, 10, 12, 0);
  BackupRecord backup{at(2026, 3, 10, 9, 30).toMSecsSinceEpoch(), "f1", "", 3, 2, 0, "manual", 900};
  for (const int width : {640, 420}) {
    auto* card = place(new BackupCard(palette, backup, true, now), 120);
    // place() gave the card 600 × 120 px. Its height depends on its width, so it is asked for
    // again at the width under test, and the layout is settled before the positions are read.
    card->setGeometry(10, 10, width, card->heightForWidth(width));
    env.settle();
    const QRect title = card->titleLabel()->geometry();
    const QRect restore = card->restoreButton()->geometry();
    if (width >= backup_ui::kWideItemFrom) {
      EXPECT_LT(restore.top(), title.bottom()) << "on the row of the text";
      EXPECT_GT(restore.left(), title.right());
    } else {
      EXPECT_GT(restore.top(), title.bottom()) << "under the text";
    }
    EXPECT_LE(card->deleteButton()->geometry().right(), width - 16);
    EXPECT_LE(restore.bottom(), card->height() - 16);
    // Removed before the next width, so that two cards never lie on top of each other.
    delete card;
  }
}

TEST_F(BackupViewsTest, TheStatusCardFollowsTheSettingsStorageAndProgress) {
  auto* card = place(new BackupStatusCard(palette), 260);
  const QDateTime now = at(2026, 3, 10, 12, 0);
  // Default settings and no storage figures: the card must manage without a last backup and leave
  // the storage line empty.
  card->refresh(BackupSettings(), std::nullopt, now);
  EXPECT_EQ(card->titleText(), "No backup yet on this device");
  EXPECT_EQ(card->lastLineText(), "Backs up daily, overnight");
  EXPECT_EQ(card->storageText(), "");
  EXPECT_EQ(card->noteText(),
            "Backups you make with this button are kept until you delete them. Automatic backups keep the "
            "latest 7.");

  BackupSettings made;
  made.lastAt = at(2026, 3, 9, 3, 10).toMSecsSinceEpoch();
  made.mode = "off";
  // The pair is the total bytes and the number of backups. Both the noun and the verb follow the
  // number: two backups "use", one "uses".
  card->refresh(made, std::pair<qint64, int>{3 * 1'048'576, 2}, now);
  EXPECT_EQ(card->titleText(), "Backed up to Google Drive");
  EXPECT_EQ(card->lastLineText(), "Last backup Yesterday, 03:10 · Automatic backups are off");
  EXPECT_EQ(card->storageText(), "Your 2 backups currently use 3.0 MB of your Google Drive space.");
  EXPECT_TRUE(card->noteText().endsWith(" Automatic backups are off."));
  card->refresh(made, std::pair<qint64, int>{100, 1}, now);
  EXPECT_EQ(card->storageText(), "Your backup currently uses 100 B of your Google Drive space.");

  card->setProgress(ProgressCount{3, 8});
  EXPECT_EQ(card->progressText(), "Backing up tiles and attachments — 3 of 8");
  card->setProgress(std::nullopt);
  EXPECT_EQ(card->progressText(), "");

  int pressed = 0;
  card->onBackUpNow = [&] { ++pressed; };
  press(card->button());
  EXPECT_EQ(pressed, 1);
  card->setBusy(true);
  EXPECT_EQ(card->button()->text(), "Working…");
  press(card->button());
  EXPECT_EQ(pressed, 1);
}

TEST_F(BackupViewsTest, TheScheduleCardStoresEveryChoice) {
  // Stored before the card is built, since the card is expected to show it at once. 10 is not a
  // standard count, so it gets an entry of its own at index 1 and moves the later ones up: index 4
  // below is 90.
  Repo::_state._backupPrefs.set("retCount", "10");
  auto* card = place(new BackupScheduleCard(palette), 260);
  EXPECT_EQ(card->frequency()->currentIndex(), 1) << "Daily — overnight";
  EXPECT_TRUE(card->hour()->isHidden());
  EXPECT_EQ(card->keepChoices(), QList<int>({7, 10, 14, 30, 90}));
  EXPECT_EQ(card->keep()->currentIndex(), 1);

  int changes = 0;
  card->onChanged = [&] { ++changes; };
  // Calling the handler does what a pick in the list would do, without opening the popup.
  card->frequency()->onChanged(2);  // "Daily at chosen hour"
  EXPECT_EQ(Repo::backupSettings().tsel, "custom");
  EXPECT_FALSE(card->hour()->isHidden());
  // The entries are the hours from 0, so an index is the hour itself: 3 is the default, and 22
  // below stores hour 22.
  EXPECT_EQ(card->hour()->currentIndex(), 3);
  card->hour()->onChanged(22);
  EXPECT_EQ(Repo::backupSettings().hour, 22);
  card->keep()->onChanged(4);
  EXPECT_EQ(Repo::backupSettings().retCount, 90);
  // Going back to the overnight choice also puts the hour back to 3; the 22 picked before is not
  // kept.
  card->frequency()->onChanged(1);
  EXPECT_EQ(Repo::backupSettings().hour, 3);
  EXPECT_TRUE(card->hour()->isHidden());
  // One notice per pick: frequency, hour, keep, frequency.
  EXPECT_EQ(changes, 4);

  card->setBusy(true);
  card->frequency()->onChanged(0);
  EXPECT_EQ(Repo::backupSettings().mode, "time") << "no change while busy";
}

// Each row of the schedule card has its hint under its title; from 440 px the
// drop-down stands beside the texts, narrower it has a line of its own
// starting under them. Hairlines part the shown rows, and the shaded note
// comes last, with its text inside it.
TEST_F(BackupViewsTest, TheScheduleCardsRowsCarryTheirHintsAndPutTheirControlsBelowThemWhenNarrow) {
  // A chosen hour makes the hour row visible, so that all three rows can be measured.
  Repo::_state._backupPrefs.set("mode", "time");
  Repo::_state._backupPrefs.set("tsel", "custom");
  const struct {
    const char* why;
    int width;
    bool beside;
  } layouts[] = {{"wide", 600, true},
                 {"just wide enough", 440, true},
                 {"narrow", 439, false},
                 {"a phone's width", 320, false}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.why);
    auto* card = new BackupScheduleCard(palette);
    ui::test_kit::place(*window, card, QRect(10, 10, layout.width, 100));
    env.settle();
    // The first placement has a made-up height. The real one follows from the width, because
    // narrow rows need an extra line for their controls.
    card->resize(layout.width, card->heightForWidth(layout.width));
    env.settle();
    const struct {
      ui::DropDown* control;
      const char* title;
      const char* hint;
    } rows[] = {
        {card->frequency(), "Frequency",
         "Runs while the app is open, at the next use after the scheduled time."},
        {card->hour(), "Back up after", "The first time the app is open after this hour."},
        {card->keep(), "Keep",
         "Older automatic backups are deleted from Drive. Backups you make yourself stay until you delete "
         "them."},
    };
    // Carries the lower edge of each row to the next, which is how the rows are shown to be in
    // order and not to overlap.
    int previousBottom = 0;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.title);
      ASSERT_TRUE(row.control->isVisible());
      SpanText* title = card->titleOf(row.control);
      SpanText* hint = card->hintOf(row.control);
      ASSERT_TRUE(title && hint);
      EXPECT_EQ(title->text(), row.title);
      EXPECT_EQ(hint->text(), row.hint);
      EXPECT_GE(hint->y(), title->geometry().bottom()) << "the hint under its title";
      const QRect control = row.control->geometry();
      if (layout.beside) {
        EXPECT_GT(control.left(), title->geometry().right()) << "beside the texts";
        EXPECT_EQ(control.right(), layout.width - 16 - 1);
        EXPECT_LT(control.top(), hint->geometry().bottom());
      } else {
        EXPECT_GT(control.top(), hint->geometry().bottom()) << "on a line of its own";
        EXPECT_EQ(control.left(), title->x()) << "starting under the texts";
      }
      // A row begins at whichever is higher, its title or its control, and ends at the lower of
      // its hint and control, because either side may be the taller one.
      EXPECT_GE(std::min(title->y(), control.top()), previousBottom) << "rows do not overlap";
      previousBottom = std::max(hint->geometry().bottom(), control.bottom());
    }
    // An ASSERT, because the next lines index both hairlines. One must lie above the hour row and
    // the other below it.
    ASSERT_EQ(card->dividers().size(), 2) << "between the three rows";
    EXPECT_LT(card->dividers()[0], card->hour()->geometry().top());
    EXPECT_GT(card->dividers()[1], card->hour()->geometry().bottom());
    EXPECT_GT(card->noteBox().top(), previousBottom);
    EXPECT_TRUE(card->noteBox().contains(card->note()->geometry())) << "the note's text in its shaded box";
    EXPECT_LE(card->noteBox().bottom(), card->height());
    delete card;
  }
  // With the hour hidden, one hairline between the two rows.
  Repo::_state._backupPrefs.set("tsel", "auto");
  auto* card = place(new BackupScheduleCard(palette), 400);
  EXPECT_TRUE(card->hour()->isHidden());
  EXPECT_EQ(card->dividers().size(), 1);
}

TEST_F(BackupTextsTest, TheTidyLineSaysWhatTheAttachmentsTidyDid) {
  // The variable hides the helper at() from its own initializer on, so the time is built by hand
  // here.
  const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(9, 0)).toMSecsSinceEpoch();
  // In the summary the duplicates come before the unused files, while the line names the unused
  // ones first. A count of zero is left out, and with both at zero the wording changes to
  // "checked" without a freed size. Once something was removed the size is given even if it is 0
  // B.
  const struct {
    MediaTidySummary tidy;
    const char* line;
  } rows[] = {
      {{at, 2, 0, 0, 0}, "Attachments checked on 4 Mar: no unused or duplicate files on your Google Drive."},
      {{at, 2, 1, 1, 2048},
       "Attachments tidied on 4 Mar: 1 unused attachment file deleted, 1 duplicate merged (2 KB freed)."},
      {{at, 2, 3, 0, 1'048'576}, "Attachments tidied on 4 Mar: 3 duplicates merged (1.0 MB freed)."},
      {{at, 2, 0, 2, 0}, "Attachments tidied on 4 Mar: 2 unused attachment files deleted (0 B freed)."},
  };
  for (const auto& row : rows) EXPECT_EQ(backup_ui::tidyLine(row.tidy), row.line);
}

TEST_F(BackupViewsTest, TheDriveFolderCardOffersOrganizingAndCountsWhatIsLeft) {
  // Without a layout there is nothing to organize, and layout 1 offers it. Layout 2 keeps the card
  // only while a remaining count is set, so null, not zero, is what marks the work as finished.
  const struct {
    const char* why;
    std::optional<int> layout;
    std::optional<int> remaining;
    bool shown;
  } rows[] = {
      {"no Drive store", std::nullopt, std::nullopt, false},
      {"a flat folder", 1, std::nullopt, true},
      {"organized with files left to sort", 2, 12, true},
      {"organized with nothing left", 2, std::nullopt, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(BackupOrganizeCard::shown(row.layout, row.remaining), row.shown) << row.why;

  // On the stack although it has a parent: it is destroyed at the end of the test, before the
  // window, and a QWidget leaves its parent when destroyed, so it is not deleted twice.
  BackupOrganizeCard card(palette, window->widget());
  int asked = 0;
  card.onOrganize = [&asked] { ++asked; };
  card.refresh(1, std::nullopt);
  card.setGeometry(0, 0, 600, card.heightForWidth(600));
  // Qt does not show a child added to a parent that is already visible, and the press below needs
  // the button on screen.
  card.show();
  env.settle();
  EXPECT_EQ(card.titleText(), "Organize Google Drive");
  press(card.button());
  EXPECT_EQ(asked, 1);
  // The same card turns from the offer into a progress line, and its button goes, so organizing
  // cannot be asked for again while files are left.
  card.refresh(2, 12);
  EXPECT_EQ(card.titleText(), "Google Drive is organized");
  EXPECT_EQ(card.bodyText(), "Sorting and naming files in their folders — 12 left.");
  EXPECT_TRUE(card.button()->isHidden());
}

}  // namespace
