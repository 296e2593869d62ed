// The backups page over the real repository and core against the loopback
// Drive: a backup made with "Back up now", edits and a deletion, a restore
// of the whole backup through the card and its dialog, and a reopen from
// disk.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include "backup_test.h"
#include "kit/app_toast.h"
#include "old_subdoc.h"

#include "kit/page_card.h"
#include "kit/page_search.h"
#include "kit/span_text.h"
#include "screens/backups/backup_card.h"
#include "screens/backups/backup_contents_head.h"
#include "screens/backups/backup_contents_screen.h"
#include "screens/backups/backup_entry_card.h"
#include "screens/backups/backup_file_screen.h"
#include "screens/backups/backup_list_tools.h"
#include "screens/backups/backup_preview_views.h"
#include "screens/backups/backup_schedule_card.h"
#include "screens/backups/backup_status_card.h"
#include "screens/backups/backup_texts.h"
#include "screens/backups/backup_ui.h"
#include "screens/backups/backups_screen.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/pointer_event.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"
#include "wallpaper_scene.h"

namespace {

// Puts a page into a test window on top of the backup fixture. The helpers press the real widgets
// by their place in the window, and settleNet waits on a condition, so a test reads what the page
// shows only after the replies it depends on have come in.
class BackupsScreenTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 1400));
  }
  void TearDown() override {
    // The page goes first, then the window it stands in, and the repository's fixture last. A test
    // that has already deleted its page leaves the QPointer null, and deleting null does nothing,
    // so no test has to tell TearDown what it did.
    delete screen;
    window.reset();
    BackupTest::TearDown();
  }

  BackupsScreen* open() {
    screen = new BackupsScreen(AppThemeKey::standardLight, window->widget());
    screen->setGeometry(window->widget()->rect());
    screen->show();
    // The page starts out loading; callers get it with its first list, or the message in its
    // place, already settled.
    settleNet([&] { return !screen->loading(); });
    return screen;
  }
  // Lays out what changed first, as the frame the user sees it in would: a card made by the last reply
  // has its place only once its layout request is handled.
  void press(QWidget* button) {
    // A null receiver with this event type handles the waiting layout requests of all widgets and
    // leaves other posted events in the queue, so a press doesn't move anything else along.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A missing button is recorded as a failure here instead of being dereferenced. ASSERT leaves
    // only this helper, so the calling test runs on after it.
    ASSERT_TRUE(button && button->isVisible());
    window->click(QPointF(button->mapTo(window->widget(), button->rect().center())));
  }
  // A visible button with the text that is not one of the pages' own buttons.
  ui::Button* dialogButton(const QString& text) {
    // Dialogs are searched for in the whole window because they open outside the pages. Cards
    // carry buttons with the same words, such as "Restore", and onPage sorts those out. The result
    // is null until the dialog stands, which lets the tests wait on it with settleNet.
    for (ui::Button* button : ui::test_kit::childrenOfType<ui::Button>(window->widget())) {
      if (button->isVisible() && button->text() == text && !onPage(button)) return button;
    }
    return nullptr;
  }
  static bool onPage(const QWidget* widget) {
    // Walks up the parents to the top. A new kind of page whose buttons share a text with a dialog
    // has to be added to this list, or dialogButton may return the page's button.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
      if (dynamic_cast<const BackupsScreen*>(up) || dynamic_cast<const BackupContentsScreen*>(up) ||
          dynamic_cast<const BackupFileScreen*>(up))
        return true;
    }
    return false;
  }

  std::unique_ptr<ui::test_kit::TestWindow> window;
  // A QPointer, so it becomes null when the page is destroyed, be it by a test's own delete or
  // together with its parent.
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

  EXPECT_TRUE(screen->busyMark()->isHidden());
  press(screen->statusCard()->button());
  // Checked straight after the press with no waiting between, so the page has to turn busy within
  // the click itself.
  EXPECT_TRUE(screen->busy());
  EXPECT_FALSE(screen->busyMark()->isHidden()) << "the header shows the page is busy";
  // Being no longer busy isn't enough: the list has to be loaded again and hold the new card
  // before the checks below can read it.
  settleNet([&] { return !screen->busy() && !screen->loading() && !screen->cards().isEmpty(); });
  EXPECT_TRUE(screen->busyMark()->isHidden());
  ASSERT_EQ(screen->cards().size(), 1);
  EXPECT_EQ(screen->statusCard()->titleText(), "Backed up to Google Drive");
  EXPECT_EQ(screen->listTitle(), "Backups on Google Drive");
  EXPECT_EQ(screen->cards().front()->pills(), QStringList{"Latest"});
  EXPECT_EQ(screen->cards().front()->detailText(), "Manual · 2 files");

  // The two notes now differ from the backup in two ways: Alpha has newer text and Beta is gone
  // for good. A restore has to bring Beta back without putting the old text over Alpha's edit.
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

  // What the restore changed is flushed before the restart, so the checks after it read what
  // reached the disk and not what was left in memory.
  run(Repo::flush());
  delete screen;
  restart();
  EXPECT_EQ(qen::noteText(b), "beta at backup");
  EXPECT_EQ(qen::noteText(a), "alpha edited since");
  // The document being there isn't the whole of it: its record as deleted has to be lifted as
  // well, and that has to survive the restart.
  EXPECT_FALSE(Repo::backupDocStatus(b).gone);
}

// Each backup page lays its own background over the wallpaper: the opaque page colour, or in Glassy Sea the
// frost under the translucent page colour; never the wallpaper itself beside the cards.
TEST_F(BackupsScreenTest, ThePagesCoverTheWallpaperWithTheirBackground) {
  const QString id = note("Alpha", "text");
  ASSERT_TRUE(backup());
  const QString fileId = listed().value(0).fileId;
  BackupEntry entry;
  entry.id = id;
  entry.kind = QStringLiteral("note");
  entry.title = QStringLiteral("Alpha");
  // Each row makes a page and knows how to ask whether it has loaded. The static_cast isn't
  // checked at run time, so the type in loaded has to be the one that make creates in the same
  // row.
  const struct {
    const char* page;
    std::function<ui::View*(AppThemeKey)> make;
    std::function<bool(ui::View*)> loaded;
  } pages[] = {
      {"backups", [](AppThemeKey key) { return new BackupsScreen(key); },
       [](ui::View* v) { return !static_cast<BackupsScreen*>(v)->loading(); }},
      {"contents",
       [&](AppThemeKey key) {
         return new BackupContentsScreen(key, {fileId, std::nullopt, "manual", 0});
       },
       [](ui::View* v) { return !static_cast<BackupContentsScreen*>(v)->loading(); }},
      {"file",
       [&](AppThemeKey key) {
         return new BackupFileScreen(key, {fileId, std::nullopt, "manual", 0}, entry);
       },
       [](ui::View* v) { return !static_cast<BackupFileScreen*>(v)->loading(); }},
  };
  // Frosts are made where the test sees them finish.
  BackdropFrost::worker = [](std::function<QImage()> work, std::function<void(QImage)> done) {
    // Runs the work and its completion at once on the calling thread, so when a frost is ready
    // depends only on the manual clock.
    done(work());
  };
  for (const AppThemeKey key :
       {AppThemeKey::lucid, AppThemeKey::standardDark, AppThemeKey::playfulCorporate}) {
    for (const auto& page : pages) {
      SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString() + " " + page.page);
      ui::test_kit::TestWindow shown(QSize(800, 900));
      ui::Theme::provide(shown.widget(), AppTheme::data(key));
      WallpaperScene scene(shown.widget(), key, QColor(230, 40, 30));
      settleNet();
      // The wallpaper's colour before the page is placed, taken at the same point (5, 600) that is
      // sampled again with the page over it.
      const QColor backdrop = shown.grab().pixelColor(5, 600);
      ui::View* view = page.make(key);
      scene.place(view);
      settleNet([&] { return page.loaded(view); });
      // The frost is asked for by a paint and made 250 ms later, the baked backdrop first.
      for (int i = 0; i < 3; ++i) {
        // Each round paints, which may ask for a frost, and then lets the coalescing time pass so
        // that it is made. A request that only a later paint makes gets its turn in the next
        // round; the grab after the loop shows the outcome.
        shown.grab();
        clock.advance(BackdropFrost::kCoalesceMs);
      }
      const QImage shot = shown.grab();
      // Written to the working directory for looking at; no check reads the picture back.
      shot.save(QStringLiteral("backup-page-%1-%2.png").arg(AppThemeKeyMeta::name(key), page.page));
      // In a window of 800 by 900 these points lie 5 pixels from the left edge and 20 above the
      // bottom, where the page's background shows and no card covers it.
      WallpaperScene::expectBesideCards(shot, {QPoint(5, 600), QPoint(400, 880)}, page_card::pagePalette(key),
                                        backdrop);
      // The page goes before the scene and the window, which end with this round of the loop.
      delete view;
    }
  }
}

TEST_F(BackupsScreenTest, DeletingABackupAsksAndTheListFollows) {
  note("Alpha", "text");
  ASSERT_TRUE(backup());
  open();
  ASSERT_EQ(screen->cards().size(), 1);
  press(screen->cards().front()->deleteButton());
  // The wait is for "Delete" though "Cancel" is pressed next: once the confirming button is there,
  // the question is up.
  settleNet([&] { return dialogButton("Delete") != nullptr; });
  press(dialogButton("Cancel"));
  settleNet();
  // Counted on Drive and not on the page, so a deletion begun in spite of "Cancel" would be seen.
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
  // The presenter keeps a reference to the local list, so it must not outlive this test.
  app_toast::setPresenter([&toasts](QWidget*, const QString& text) { toasts.append(text); });
  // The destructor takes the presenter away on each way out, a failed ASSERT included. Being
  // declared after toasts, this object is destroyed before the list that the presenter refers to.
  struct Restore {
    ~Restore() { app_toast::setPresenter({}); }
  } restore;
  open();
  // offer picks the wording of the question, answer is the button pressed, started the result
  // expected from the call, and toasts what the user is told afterwards. Declining leaves toasts
  // empty; only agreeing without being able to start tells the user something.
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
    // The question stays open until a button is pressed, so its result is watched here and waited
    // for only after the press.
    auto asked = watch(backup_ui::confirmOrganizeDrive(screen, c.offer));
    settleNet([&] { return dialogButton(c.answer) != nullptr; });
    // The confirming button has to be offered in each case, also where another one is then
    // pressed.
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

TEST_F(BackupsScreenTest, SelectedBackupsAreDeletedTogetherAfterAsking) {
  const QString a = note("Alpha", "one");
  // Each round backs up first and edits afterwards, so together with the backup after the loop
  // there are three, holding "one", "two" and "three".
  for (const char* text : {"two", "three"}) {
    ASSERT_TRUE(backup());
    qen::noteSetText(a, text, repo::nowMs());
    Repo::_touch(a);
    run(Repo::flush());
  }
  ASSERT_TRUE(backup());
  QStringList toasts;
  app_toast::setPresenter([&toasts](QWidget*, const QString& text) { toasts.append(text); });
  struct Restore {
    ~Restore() { app_toast::setPresenter({}); }
  } restore;
  open();
  ASSERT_EQ(screen->cards().size(), 3);
  press(screen->listTools()->button("Select"));
  ASSERT_TRUE(screen->selecting());
  EXPECT_TRUE(screen->cards()[0]->restoreButton()->isHidden()) << "no actions while selecting";
  EXPECT_FALSE(screen->listTools()->button("Delete selected")->isEnabled()) << "nothing selected yet";
  // Remembered by file id, since the cards' positions change when the list is loaded again. This
  // is the backup that must be left at the end.
  const QString kept = screen->cards()[0]->backup().fileId;
  // While selecting, a click on a card's title marks the card.
  press(screen->cards()[1]->titleLabel());
  press(screen->cards()[2]->titleLabel());
  // Compared in lower case, so the check holds whatever capitals the header shows.
  EXPECT_EQ(screen->listHeader()->shownTitle().toLower(), "2 selected");
  press(screen->listTools()->button("Select all"));
  EXPECT_EQ(screen->selected().size(), 3);
  press(screen->listTools()->button("Select none"));
  EXPECT_TRUE(screen->selected().isEmpty());
  press(screen->listTools()->button("Done"));
  EXPECT_FALSE(screen->selecting());

  // A click and hold starts selecting with that backup; a click adds another.
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  QWidget* held = screen->cards()[1]->titleLabel();
  mouse.down(QPointF(held->mapTo(window->widget(), held->rect().center())));
  // Holds the button down on the manual clock in steps of 10 ms until just past the long-press
  // timeout. Events are processed after each step, so whatever falls due during the hold is
  // handled while the button is still down.
  for (qint64 waited = 0; waited <= ui::gesture_settings::kLongPressTimeoutMs + 20; waited += 10) {
    clock.advance(10);
    QCoreApplication::processEvents();
  }
  mouse.up();
  ASSERT_TRUE(screen->selecting());
  // Read after the button is let go: the release that ends a hold must not count as a click, which
  // would take the mark off again.
  EXPECT_EQ(screen->selected().size(), 1);
  press(screen->cards()[2]->titleLabel());

  press(screen->listTools()->button("Delete selected"));
  settleNet([&] { return dialogButton("Delete") != nullptr; });
  press(dialogButton("Delete"));
  // Waits for the toast, the reload and the shorter list together, as any one of them may come
  // before the others.
  settleNet([&] { return !toasts.isEmpty() && !screen->loading() && screen->cards().size() == 1; });
  EXPECT_EQ(toasts, QStringList{"Deleted 2 backups."});
  EXPECT_FALSE(screen->selecting());
  ASSERT_EQ(screen->cards().size(), 1);
  EXPECT_EQ(screen->cards()[0]->backup().fileId, kept);
  EXPECT_EQ(manifests().size(), 1);
}

// What a file's preview shows for each kind, read from a backup on Drive.
TEST_F(BackupsScreenTest, AFilesPreviewShowsWhatItsKindHolds) {
  const QString list = makeDoc("tasklist", "Chores");
  // A title of blanks only, to be shown as "Untitled task", while the next task's leading blank
  // has to be kept: a title is replaced when it is blank, but not trimmed.
  qen::taskAdd(list, "t1", "   ", repo::nowMs());
  qen::taskAdd(list, "t2", " sweep", repo::nowMs());
  qen::taskSetCompleted(list, "t1", true, repo::nowMs());
  // With both tasks done there is nothing open, so "Completed" has to be the only section, without
  // an empty one before it.
  qen::taskSetCompleted(list, "t2", true, repo::nowMs());
  const QString deck = makeDoc("flashcards", "Capitals");
  // The empty back is deliberate: the preview has to show "(empty)" in its place.
  qen::cardAdd(deck, "c1", "Paris", "", repo::nowMs());
  const QString pad = makeDoc("sketchpad", "Pad");
  while (qen::sketchPageCount(pad) < 45) qen::sketchAddPage(pad, repo::nowMs());
  const QString empty = makeDoc("note", "Blank");
  const QString folder = makeDoc("folder", "Box");
  for (const QString& id : {list, deck, pad, empty, folder}) Repo::_touch(id);
  run(Repo::flush());
  ASSERT_TRUE(backup());
  const QString fileId = listed().value(0).fileId;

  // sections holds the headers expected in their order, and note the one text with a title line
  // and an explanation under it, or nothing where the preview needs no such text.
  const struct {
    const char* what;
    QString id;
    QString kind;
    QStringList sections;
    QString note;
  } rows[] = {
      {"a list whose tasks are all done", list, "tasklist", {"Completed"}, ""},
      {"a deck", deck, "flashcards", {"Cards"}, ""},
      {"a sketchpad of 45 pages",
       pad,
       "sketchpad",
       {"Pages"},
       "5 more pages not shown\nThe preview shows the first 40 pages. Restore the sketchpad to see them "
       "all."},
      {"an empty note", empty, "note", {}, "Nothing here\nThis note was empty when the backup was taken."},
      {"a kind without a preview",
       folder,
       "folder",
       {},
       "Nothing here\nA preview isn't available for this kind of file."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    BackupEntry entry;
    entry.id = row.id;
    entry.kind = row.kind;
    auto* file = new BackupFileScreen(AppThemeKey::standardLight, {fileId, std::nullopt, "manual", 0}, entry,
                                      window->widget());
    file->setGeometry(window->widget()->rect());
    file->show();
    settleNet([&] { return !file->loading(); });
    // Without a head the backup or the file couldn't be shown; the page's message then goes into
    // the failure, since it tells why.
    ASSERT_NE(file->head(), nullptr) << file->message().toStdString();
    QStringList sections;
    QString note;
    int pages = 0;
    for (QWidget* view : file->content()) {
      if (auto* header = dynamic_cast<PageSectionHeader*>(view)) sections.append(header->shownTitle());
      // The notes consist of a title and an explanation on separate lines, so the line break tells
      // them from other texts on the page.
      if (auto* text = dynamic_cast<SpanText*>(view); text && text->text().contains('\n'))
        note = text->text();
      if (dynamic_cast<BackupSketchPageView*>(view)) ++pages;
    }
    // Joining compares the number of sections and their order as well as their names.
    EXPECT_EQ(sections.join(",").toLower(), row.sections.join(",").toLower());
    EXPECT_EQ(note, row.note);
    if (row.kind == "tasklist") {
      // One header and one card: both finished tasks stand together in a single BackupTaskCard,
      // which lists their titles.
      ASSERT_EQ(file->content().size(), 2);
      EXPECT_EQ(dynamic_cast<BackupTaskCard*>(file->content()[1])->titles(),
                (QStringList{"Untitled task", " sweep"}));
    }
    if (row.kind == "flashcards") {
      EXPECT_EQ(dynamic_cast<BackupFlashcard*>(file->content()[1])->backText(), "(empty)");
    }
    if (row.kind == "sketchpad") {
      // Of 45 pages 40 are drawn, and the remaining 45 - 40 = 5 are the number named in the note.
      EXPECT_EQ(pages, 40);
    }
    delete file;
  }
}

// A visible menu row or button named by its text, in the page or a menu over it.
QWidget* visibleNamed(QWidget* root, const QString& text) {
  // Goes through all descendants of root and returns the first visible match. Menu rows are found
  // by their accessible name, buttons also by the text they show.
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const auto* button = dynamic_cast<ui::Button*>(widget);
    if (widget->accessibleName() == text || (button && button->text() == text)) return widget;
  }
  return nullptr;
}

// The schedule chosen on the page makes its backups at the chosen hour after sync passes, keeps the
// newest seven, and the page shows the same choice and list after a restart from disk.
TEST_F(BackupsScreenTest, TheScheduleChosenOnThePageBacksUpAtItsHourAndKeepsTheNewest) {
  const QString tag = QStringLiteral("20261121.02");
  Repo::_buildTag() = tag;
  // Both tags get the same value before installBackups runs, so the repository starts with no
  // difference between the build's tag and the stored one, and the counts below come from the
  // schedule.
  Repo::_state._backupPrefs.set("lastTag", tag);
  Repo::installBackups();
  const QString id = note("Alpha", "day 0");
  run(Repo::flush());
  open();
  BackupScheduleCard* card = screen->scheduleCard();
  // Chooses as a user does: a press opens the menu, the clock step of 0 and the events let it
  // appear, and a second press takes the row. Its ASSERT leaves only the lambda; the settings
  // checked below would then show that the choice wasn't made.
  const auto choose = [&](ui::DropDown* drop, const QString& item) {
    press(drop);
    clock.advance(0);
    QCoreApplication::processEvents();
    QWidget* row = visibleNamed(window->widget(), item);
    ASSERT_TRUE(row) << item.toStdString();
    press(row);
  };
  choose(card->frequency(), QStringLiteral("Daily at chosen hour"));
  ASSERT_FALSE(card->hour()->isHidden());
  choose(card->hour(), backup_ui::hourLabel(22));
  choose(card->keep(), QStringLiteral("7 backups"));
  EXPECT_EQ(Repo::backupSettings().mode, "time");
  EXPECT_EQ(Repo::backupSettings().hour, 22);
  EXPECT_EQ(Repo::backupSettings().retCount, 7);
  delete screen;

  // What a sync pass runs after it ends, at a time of a day; then the retention it starts.
  ASSERT_TRUE(Repo::_state._afterSyncPass) << "automatic backups follow the sync passes";
  // One day's pass: moves the clock to the local time, edits the note so that there is something
  // new to back up, runs the automatic check, and waits until Drive holds as many backups as
  // retention should leave.
  const auto passAt = [&](int day, QTime time, qsizetype kept) {
    setTime(localMs(QDate(2026, 3, 10).addDays(day), time));
    qen::noteSetText(id, QStringLiteral("day %1").arg(day), repo::nowMs());
    Repo::_touch(id);
    netRun(Repo::_maybeAutoBackup());
    settleNet([&] { return manifests().size() == kept; });
    EXPECT_EQ(manifests().size(), kept) << "day " << day;
  };
  // Ten minutes before the chosen hour of 22, so this pass must make nothing.
  passAt(0, QTime(21, 50), 0);
  // The count grows by one a day until it meets the limit: day 0 leaves 1 and day 6 leaves 7. On
  // day 7 an eighth backup is made and the oldest goes, so min(8, 7) = 7 are left.
  for (int day = 0; day < 9; ++day) passAt(day, QTime(22, 5), std::min(day + 1, 7));
  EXPECT_EQ(manifests().size(), 7) << "nine daily backups, the oldest two deleted";

  run(Repo::flush());
  restart();
  connect();
  open();
  EXPECT_EQ(screen->scheduleCard()->frequency()->currentIndex(), 2) << "Daily at chosen hour";
  EXPECT_FALSE(screen->scheduleCard()->hour()->isHidden());
  // The drop-down has a row for each hour from 0, so the index is the hour itself.
  EXPECT_EQ(screen->scheduleCard()->hour()->currentIndex(), 22);
  ASSERT_EQ(screen->cards().size(), 7);
  EXPECT_EQ(screen->cards().front()->pills(), QStringList{"Latest"});
  const QList<BackupRecord> records = listed();
  ASSERT_EQ(records.size(), 7);
  const auto dayOf = [](const BackupRecord& record) {
    // A record without a time becomes a day in 1970 or just before it, which fails the checks
    // below instead of passing unnoticed.
    return QDateTime::fromMSecsSinceEpoch(record.atMs.value_or(0)).date();
  };
  // Day 0 is 10 March and the last pass is day 8, so the newest is from 10 + 8 = 18 March. Seven
  // kept backups are days 2 to 8, which makes the oldest 12 March.
  EXPECT_EQ(dayOf(records.front()), QDate(2026, 3, 18)) << "the newest is the ninth day's";
  EXPECT_EQ(dayOf(records.back()), QDate(2026, 3, 12)) << "the first two days' are gone";
}

// The backups page as the first page of a navigator, so that its cards open pages over it.
class BackupBrowseTest : public BackupsScreenTest {
 protected:
  void TearDown() override {
    // The presenter captures this fixture, so it is taken away before anything of the fixture is
    // torn down.
    app_toast::setPresenter({});
    BackupsScreenTest::TearDown();
  }
  void openInNavigator() {
    app_toast::setPresenter([this](QWidget*, const QString& text) { toasts.append(text); });
    navigator = new ui::Navigator(window->widget());
    navigator->setGeometry(window->widget()->rect());
    navigator->show();
    // The route gets a function that makes the page, so screen is set only when that function
    // runs. That is why the wait below tests screen for null before asking whether it is loading.
    navigator->push(std::make_unique<ui::PageRoute>([this] {
      screen = new BackupsScreen(AppThemeKey::standardLight);
      return screen;
    }));
    frames();
    settleNet([&] { return screen && !screen->loading(); });
  }
  // Runs the frames of page transitions on the manual clock.
  void frames() {
    // 40 frames of 16 ms make 640 ms, which the page transitions have to fit into; a longer
    // transition would need more frames here.
    for (int i = 0; i < 40; ++i) {
      clock.advance(16);
      QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  template <typename Page>
  Page* top() const {
    // Looks only into the topmost route. A page of the same type lower in the stack isn't
    // returned, and null means that the top shows another kind of page.
    ui::Route* route = navigator->top();
    if (!route || !route->page()) return nullptr;
    // The page stands inside the route's backdrop and escape boundary.
    if (auto* page = dynamic_cast<Page*>(route->page())) return page;
    for (QWidget* widget : route->page()->findChildren<QWidget*>())
      if (auto* page = dynamic_cast<Page*>(widget)) return page;
    return nullptr;
  }
  void pressAndWait(QWidget* button) {
    press(button);
    frames();
  }
  // The page the button opens, once what it shows has loaded.
  template <typename Page>
  Page* openPage(QWidget* button) {
    pressAndWait(button);
    auto* page = top<Page>();
    // EXPECT and not ASSERT, because gtest's ASSERT can only be used in functions that return
    // nothing. The null returned instead is what the tests assert on.
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    settleNet([&] { return !page->loading(); });
    frames();
    EXPECT_NE(page->head(), nullptr);
    // A page that has loaded but has no head failed to show its content, so it counts as not
    // opened.
    return page->head() ? page : nullptr;
  }
  // Opens the page of the first backup listed.
  BackupContentsScreen* openFirstBackup() {
    EXPECT_FALSE(screen->cards().isEmpty());
    if (screen->cards().isEmpty()) return nullptr;
    return openPage<BackupContentsScreen>(screen->cards().front()->viewButton());
  }
  // Opens the preview of a file from its card.
  BackupFileScreen* openFile(BackupEntryCard* card) { return openPage<BackupFileScreen>(card->openButton()); }
  static QStringList textsShown(const QWidget* page) {
    QStringList shown;
    for (const QLabel* label : page->findChildren<QLabel*>()) shown.append(label->text());
    return shown;
  }
  // Answers the restore question and waits for the toast that tells the outcome.
  QString confirmRestore() {
    // Cleared before the answer is given, or a toast from an earlier restore would end the wait at
    // once and be returned as this one's.
    toasts.clear();
    settleNet([&] { return dialogButton("Restore") != nullptr; });
    press(dialogButton("Restore"));
    settleNet([&] { return !toasts.isEmpty(); });
    return toasts.value(0);
  }

  // Tests delete the navigator themselves before a restart; the pointer then turns null.
  QPointer<ui::Navigator> navigator;
  QStringList toasts;
};

// The stand-in Drive stamps files by its wall clock, here the manual one: the
// list and the backup's page tell when the backup was made and all it holds,
// its attachments' blobs included.
TEST_F(BackupBrowseTest, TheListAndTheBackupsPageShowWhenItWasMadeAndItsWholeSize) {
  fake.wallMs = [this] { return clock.wallMs(); };
  noteWithPicture("Trip", "img-1", patterned(1'800'000, 4));
  note("Loose", "just text");
  const QDateTime made(QDate(2026, 12, 28), QTime(5, 30));
  setTime(made.toMSecsSinceEpoch());
  ASSERT_TRUE(backup());
  qint64 whole = 0;
  for (const FakeDrive::File& file : fake.files()) {
    // The manifest and the content blobs are added up from what Drive really stores, so the size
    // on the page is compared with an independent sum.
    if (file.name.startsWith("backup-") || file.name.startsWith("bkf-")) whole += file.content.size();
  }
  // Makes sure that the picture is in the sum. Without it, a page that leaves attachments out
  // could agree with a total that leaves them out too.
  ASSERT_GT(whole, 1'800'000);
  // Two days later, so the time on the card has to come from the backup and not from the moment of
  // looking.
  setTime(QDateTime(QDate(2026, 12, 30), QTime(9, 0)).toMSecsSinceEpoch());

  openInNavigator();
  ASSERT_EQ(screen->cards().size(), 1);
  EXPECT_EQ(screen->cards().front()->titleText(), backup_ui::fmtWhen(made, Clock::now()));
  BackupContentsScreen* contents = openFirstBackup();
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->head()->titleText(), QStringLiteral("Backup from ") + backup_ui::fmtAt(made));
  EXPECT_EQ(contents->head()->lineText(), QStringLiteral("Manual · 2 files · ") + backup_ui::fmtSize(whole));
}

TEST_F(BackupBrowseTest, BrowseABackupPreviewAFileRestoreItAndReopen) {
  const QString trip = makeDoc("folder", "Trip");
  const QString packing = note("Packing", "socks and a map");
  qen::folderAddChild(trip, packing, repo::nowMs());
  Repo::_touch(trip);
  const QString loose = note("Loose", "loose at backup");
  run(Repo::flush());
  ASSERT_TRUE(backup());
  run(Repo::deleteForever(packing));
  qen::noteSetText(loose, "loose edited since", repo::nowMs());
  Repo::_touch(loose);
  run(Repo::flush());

  openInNavigator();
  ASSERT_EQ(screen->cards().size(), 1);
  BackupContentsScreen* contents = openFirstBackup();
  ASSERT_TRUE(contents);
  EXPECT_TRUE(contents->head()->titleText().startsWith("Backup from "));
  EXPECT_TRUE(contents->head()->lineText().startsWith("Manual · 3 files"))
      << contents->head()->lineText().toStdString();
  ASSERT_EQ(contents->folderCards().size(), 1);
  EXPECT_EQ(contents->folderCards()[0]->titleText(), "Trip");
  ASSERT_EQ(contents->fileCards().size(), 1) << "the folder's child is listed inside it only";
  EXPECT_EQ(contents->fileCards()[0]->titleText(), "Loose");

  pressAndWait(contents->folderCards()[0]);
  auto* folder = top<BackupContentsScreen>();
  // The folder opens in a page of the same class, so the type alone doesn't prove that anything
  // opened; it has to be another object than the page before.
  ASSERT_NE(folder, contents);
  settleNet([&] { return !folder->loading(); });
  frames();
  EXPECT_EQ(folder->head()->titleText(), "Trip");
  EXPECT_TRUE(folder->head()->lineText().startsWith("Folder · 1 item"));
  ASSERT_EQ(folder->fileCards().size(), 1);
  // The note inside was deleted for good after the backup, so there is nothing here that matches
  // it.
  EXPECT_EQ(folder->fileCards()[0]->pill(), "Missing");

  BackupFileScreen* file = openFile(folder->fileCards()[0]);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->head()->pillText(), "Read-only");
  ASSERT_EQ(file->content().size(), 2);
  EXPECT_EQ(dynamic_cast<PageSectionHeader*>(file->content()[0])->shownTitle().toLower(), "note");
  EXPECT_EQ(textsShown(file), QStringList{"socks and a map"});

  press(file->head()->button());
  EXPECT_EQ(confirmRestore(), "Restored 1 file.");
  EXPECT_EQ(qen::noteText(packing), "socks and a map");
  EXPECT_EQ(qen::noteText(loose), "loose edited since") << "restoring one file leaves the others";

  // Back from the file to the folder's page, which is the same object as before and has to bring
  // its pills up to date without being opened again.
  navigator->pop();
  frames();
  ASSERT_EQ(top<BackupContentsScreen>(), folder);
  EXPECT_EQ(folder->fileCards()[0]->pill(), "") << "the pill follows what is here now";

  // The whole backup from the top: what was edited since keeps its newer text.
  navigator->pop();
  frames();
  press(contents->head()->button());
  EXPECT_TRUE(confirmRestore().startsWith("Restored "));
  EXPECT_EQ(qen::noteText(loose), "loose edited since");

  run(Repo::flush());
  delete navigator;
  restart();
  EXPECT_EQ(qen::noteText(packing), "socks and a map");
  EXPECT_EQ(qen::noteText(loose), "loose edited since");
}

// A backup that an earlier version wrote, whose note holds a sub-document without options (refused from
// elsewhere): previewed, then restored as a copy beside the note, which opens with its text, also after a
// restart; the backup and the note stay as they were.
TEST_F(BackupBrowseTest, ACopyRestoredFromAnEarlierVersionsBackupOpensWithItsText) {
  const QString trip = note("Trip", "socks and a map");
  run(Repo::flush());
  ASSERT_TRUE(backup());
  ASSERT_EQ(manifests().size(), 1);
  // The manifest maps each document to the key of its content, and the blob's file name is built
  // from that key. This leads from the note to the one blob that holds it.
  const QString key = *manifestOf(manifests().front())->docKeys.find(trip);
  const QStringList blobIds = fake.idsNamed("bkf-" + key + ".bin");
  ASSERT_EQ(blobIds.size(), 1);
  // The blob that version wrote in the same folder, and the manifest naming it.
  FakeDrive::File earlier;
  earlier.parents = fake.file(blobIds.front())->parents;
  earlier.createdTime = earlier.modifiedTime = fake.nextStamp();
  earlier.content = withSubdocWithoutOptions(fake.file(blobIds.front())->content);
  ASSERT_FALSE(earlier.content.isEmpty());
  // The key is computed from the content, so the altered blob needs a key and a name of its own;
  // under the old key its name wouldn't fit what it holds.
  const QString earlierKey = backup_format::contentKey(earlier.content);
  earlier.name = "bkf-" + earlierKey + ".bin";
  fake.add(earlier);
  FakeDrive::File* manifest = fake.file(manifests().front().id);
  // From here on the manifest points to the altered blob. The first blob stays on Drive, but the
  // note is no longer read from it.
  manifest->content.replace(key.toLatin1(), earlierKey.toLatin1());
  const auto backupFilesNow = [this] { return manifests() + blobs(); };
  const QList<FakeDrive::File> backupFiles = backupFilesNow();
  // The whole document as exported before the restore, so that any change to the original shows,
  // not just one in its text.
  const auto original = qen::docExport(trip);

  openInNavigator();
  BackupContentsScreen* contents = openFirstBackup();
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->fileCards().size(), 1);
  BackupFileScreen* file = openFile(contents->fileCards()[0]);
  ASSERT_TRUE(file);
  EXPECT_EQ(textsShown(file), QStringList{"socks and a map"});

  press(file->head()->button());
  EXPECT_EQ(confirmRestore(), "Restored a copy beside the original.");
  const auto copyTitled = [](const QString& title) {
    // The copy has an id of its own, which the test doesn't know, so it is looked up by its title.
    for (const QString& id : qen::listDocIds())
      if (qen::docTitle(id) == title) return id;
    return QString();
  };
  const QString copy = copyTitled("Trip (restored 10 Mar)");
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(qen::noteText(copy), "socks and a map");
  EXPECT_EQ(qen::docExport(trip), original);
  const QList<FakeDrive::File> backupFilesAfter = backupFilesNow();
  // Asserted before the loop, which indexes both lists by the same position.
  ASSERT_EQ(backupFilesAfter.size(), backupFiles.size());
  for (qsizetype i = 0; i < backupFiles.size(); ++i) {
    EXPECT_EQ(backupFilesAfter[i].name, backupFiles[i].name);
    EXPECT_EQ(backupFilesAfter[i].content, backupFiles[i].content) << backupFiles[i].name.toStdString();
  }

  // The file's page and the backup's page are closed one after the other, so the list is on top
  // again before the navigator is deleted.
  for (int page = 0; page < 2; ++page) {
    navigator->pop();
    frames();
  }
  run(Repo::flush());
  delete navigator;
  restart();
  EXPECT_EQ(qen::noteText(copy), "socks and a map");
}

TEST_F(BackupBrowseTest, FiftyDocumentsWithMediaComeBackAsTheyWereMergedWithTheEditsMadeSince) {
  const QString box = makeDoc("folder", "Box");
  QStringList ids;
  for (int i = 0; i < 50; ++i) {
    const QString id = note(QStringLiteral("Note %1").arg(i), QStringLiteral("text %1 at backup").arg(i));
    // Notes 0, 10, 20, 30 and 40 go into the folder; the other 45 stay outside it.
    if (i % 10 == 0) qen::folderAddChild(box, id, repo::nowMs());
    if (i < 10) {
      qen::noteSetProp(id, "images", QStringLiteral(R"([{"id":"img-%1"}])").arg(i), repo::nowMs());
      // Length and pattern both depend on i, so a picture put back under another picture's id
      // would be noticed.
      storeMedia(QStringLiteral("img-%1").arg(i), patterned(2000 + i, i));
    }
    ids.append(id);
  }
  Repo::_touch(box);
  run(Repo::flush());
  openInNavigator();
  press(screen->statusCard()->button());
  settleNet([&] { return !screen->busy() && !screen->loading() && !screen->cards().isEmpty(); });
  ASSERT_EQ(screen->cards().size(), 1);

  // Notes 0 to 4 are edited after the backup and 5 to 9 are deleted; 10 to 49 stay as they were
  // backed up.
  const auto edited = [](int i) { return i < 5; };
  const auto deleted = [](int i) { return i >= 5 && i < 10; };
  for (int i = 0; i < 10; ++i) {
    if (edited(i)) {
      qen::noteSetText(ids[i], QStringLiteral("text %1 edited since").arg(i), repo::nowMs());
      Repo::_touch(ids[i]);
    } else {
      run(Repo::deleteForever(ids[i]));
      // The picture is removed from this device along with its note, so after the restore it can't
      // simply be found here still.
      run(MediaStore::remove(QStringLiteral("img-%1").arg(i)));
    }
  }
  run(Repo::flush());

  BackupContentsScreen* contents = openFirstBackup();
  ASSERT_TRUE(contents);
  // 50 notes and the folder itself make 51.
  EXPECT_TRUE(contents->head()->lineText().startsWith("Manual · 51 files"));
  contents->search().open();
  frames();
  // Only "Note 7" fits, since the numbers end at 49; the small letters show that case doesn't
  // matter to the search.
  window->type(QStringLiteral("note 7"));
  frames();
  ASSERT_EQ(contents->fileCards().size(), 1) << "found inside its folder too";
  EXPECT_EQ(contents->fileCards()[0]->pill(), "Missing");

  BackupFileScreen* file = openFile(contents->fileCards()[0]);
  ASSERT_TRUE(file);
  EXPECT_EQ(textsShown(file), QStringList{"text 7 at backup"});
  press(file->head()->button());
  EXPECT_EQ(confirmRestore(), "Restored 1 file.");
  EXPECT_TRUE(qen::docExists(ids[7]));
  EXPECT_FALSE(qen::docExists(ids[8])) << "one file restored, not its neighbours";

  navigator->pop();
  frames();
  contents->search().close();
  frames();
  press(contents->head()->button());
  EXPECT_TRUE(confirmRestore().startsWith("Restored "));
  // The toast can come while media is still being put back, so the test waits for the counter to
  // reach zero before it asks for the pictures.
  settleNet([] { return Repo::_backups.mediaRestores == 0; });

  // Run before and after the restart with the same expectations, so what was merged in memory also
  // has to be what was written to disk.
  const auto check = [&] {
    for (int i = 0; i < 50; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(qen::docExists(ids[i]));
      if (deleted(i)) {
        EXPECT_FALSE(Repo::backupDocStatus(ids[i]).gone);
      }
      EXPECT_EQ(qen::noteText(ids[i]),
                QString::fromLatin1(edited(i) ? "text %1 edited since" : "text %1 at backup").arg(i));
      if (i < 10) {
        // Media of a restored document is put back on Drive and comes down when asked for.
        const QString media = QStringLiteral("img-%1").arg(i);
        // Only a picture that isn't on this device yet is fetched; one that is already stored is
        // read as it is.
        if (!*settle(MediaStore::contains(media))->value) {
          EXPECT_TRUE(*net(Repo::fetchMedia(media, ids[i], false))->value);
        }
        const auto bytes = settle(MediaStore::get(media));
        EXPECT_EQ(*bytes->value, std::optional<QByteArray>(patterned(2000 + i, i)));
      }
    }
  };
  check();
  run(Repo::flush());
  delete navigator;
  restart();
  check();
}

}  // namespace
