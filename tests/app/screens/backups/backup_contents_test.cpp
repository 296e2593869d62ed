// What a page of a backup's contents lists and the words it shows; the
// entry card and the pieces of a file's preview.
#include <gtest/gtest.h>

#include "base/doc_kinds.h"
#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "screens/backups/backup_contents.h"
#include "screens/backups/backup_entry_card.h"
#include "screens/backups/backup_preview_views.h"
#include "screens/backups/backup_texts.h"
#include "service_test.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_model/sketch_model.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Takes the values that the listing needs; whatever else an entry holds keeps the default of
// BackupEntry, and a test that needs task counts or a summary sets them on its own copy.
BackupEntry entry(const QString& id, const QString& title, const QString& kind = doc_kinds::kNote,
                  QStringList children = {}) {
  BackupEntry made;
  made.id = id;
  made.title = title;
  made.kind = kind;
  made.children = std::move(children);
  return made;
}

// Keeps the order of the list, so a comparison with expected titles checks the order as well as
// the matches.
QStringList titles(const QList<BackupEntry>& entries) {
  QStringList shown;
  for (const BackupEntry& item : entries) shown.append(item.title);
  return shown;
}

// A folder "Work" holding "tax 2024", a sub-folder "Deep" that holds "TAXES" and "Work" again, and a
// child id the backup does not hold; "Loose" and "Archive" stand at the top.
QList<BackupEntry> fixture() {
  // The tests take folders by position (0 is Work, 2 is Deep, 5 is Archive) and expect 6 entries
  // at the top level, so inserting or adding an entry changes their results. Work holds Deep and
  // Deep holds Work, a loop that a search has to survive.
  return {entry("work", "Work", doc_kinds::kFolder, {"tax", "deep", "gone"}),
          entry("tax", "tax 2024"),
          entry("deep", "Deep", doc_kinds::kFolder, {"taxes", "work"}),
          entry("taxes", "TAXES", doc_kinds::kTaskList),
          entry("loose", "Loose"),
          entry("archive", "Archive", doc_kinds::kFolder)};
}

TEST(BackupContentsTest, TheListingOfTheTopLevelAndOfFolders) {
  const QList<BackupEntry> all = fixture();
  const BackupEntry work = all[0];
  const BackupEntry deep = all[2];
  const struct {
    const char* why;
    // No folder stands for the top level of the backup.
    std::optional<BackupEntry> folder;
    QString query;
    QStringList folders;
    QStringList files;
    // The search does not change this number: it is 6 at the top with or without "tax", and 2 in
    // Work for "e", because Work names three children and "gone" has no entry.
    int headCount;
  } rows[] = {
      {"children are listed only in their folder; Work stands inside Deep",
       std::nullopt,
       "",
       {"Archive"},
       {"Loose"},
       6},
      {"a search at the top finds children too; the head still counts every entry",
       std::nullopt,
       "tax",
       {},
       {"tax 2024", "TAXES"},
       6},
      {"a child the backup does not hold is neither listed nor counted", work, "", {"Deep"}, {"tax 2024"}, 2},
      {"a search in a folder that leads back to itself ends, each match once",
       work,
       "e",
       {"Deep"},
       {"TAXES"},
       2},
      {"a search inside a sub-folder", deep, "work", {"Work"}, {}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    // A search goes below the direct children and ignores case. For "e" in Work it finds Deep and,
    // one level further down, TAXES; Loose and Archive contain the letter too but stand outside
    // Work. The query is passed twice because the last argument is the text as typed, which
    // matters when nothing matches.
    const backup_contents::Listing listing = backup_contents::listing(all, row.folder, row.query, row.query);
    EXPECT_EQ(titles(listing.folders), row.folders);
    EXPECT_EQ(titles(listing.files), row.files);
    EXPECT_EQ(listing.headCount, row.headCount);
    // Each row lists at least one entry, so the message for an empty page must stay blank.
    EXPECT_TRUE(listing.emptyTitle.isEmpty());
  }
}

TEST(BackupContentsTest, EmptyPagesSayWhy) {
  const QList<BackupEntry> all = fixture();
  const struct {
    const char* why;
    QList<BackupEntry> entries;
    std::optional<BackupEntry> folder;
    QString query;
    // The query is what gets searched and the typed text is what the message quotes: searching
    // "receipts" reports "Receipts", with the capital the user entered.
    QString typed;
    QString title;
    QString body;
    int headCount;
  } rows[] = {
      {"an empty backup", {}, std::nullopt, "", "", "This backup is empty", "It holds no files.", 0},
      {"an empty folder", all, all[5], "", "", "This folder was empty",
       "It held no files when the backup was taken.", 0},
      {"no match, told as typed", all, std::nullopt, "receipts", "Receipts", "No matches",
       "No file or folder name here contains \u201CReceipts\u201D.", 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const backup_contents::Listing listing =
        backup_contents::listing(row.entries, row.folder, row.query, row.typed);
    EXPECT_TRUE(listing.folders.isEmpty() && listing.files.isEmpty());
    EXPECT_EQ(listing.emptyTitle, row.title);
    EXPECT_EQ(listing.emptyBody, row.body);
    // A search without a match still counts 6 entries, so the count alone cannot tell an empty
    // backup from a failed search.
    EXPECT_EQ(listing.headCount, row.headCount);
  }
}

TEST(BackupContentsTest, SizeLabelsBreadcrumbsAndRestoreWords) {
  // A folder's label needs this lookup: Work names three child ids, "gone" is not among the keys,
  // and so the label says "2 items".
  const backup_contents::EntriesById ids = backup_contents::byId(fixture());
  // Task lists use both numbers: 0 open of 5 reads as done, while 0 of 0 reads as having no tasks,
  // so the total has to be looked at before the open count.
  const auto counted = [](const QString& kind, qint64 open, qint64 total) {
    BackupEntry made = entry("x", "X", kind);
    made.open = open;
    made.total = total;
    return made;
  };
  const struct {
    BackupEntry entry;
    std::optional<QString> label;
  } rows[] = {
      {ids.value("work"), QStringLiteral("2 items")},
      {counted(doc_kinds::kTaskList, 0, 5), QStringLiteral("All 5 done")},
      {counted(doc_kinds::kTaskList, 0, 0), QStringLiteral("No tasks")},
      {counted(doc_kinds::kTaskList, 2, 5), QStringLiteral("2 open of 5")},
      {counted(doc_kinds::kFlashcards, 1, 1), QStringLiteral("1 card")},
      {counted(doc_kinds::kSketchpad, 3, 3), QStringLiteral("3 pages")},
      {counted(doc_kinds::kNote, 0, 0), std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(backup_contents::sizeLabel(row.entry, ids), row.label) << row.entry.kind.toStdString();

  // The path starts with the outermost folder. With two folders the word "Backup" is put in front
  // of them.
  EXPECT_EQ(backup_contents::breadcrumb({"Work"}), "") << "no breadcrumb one level down";
  EXPECT_EQ(backup_contents::breadcrumb({"Work", "Deep"}), "Backup  \u203A  Work  \u203A  Deep");
  EXPECT_EQ(backup_contents::restoreTitle(ids.value("tax")), "Restore \"tax 2024\"?");
  EXPECT_TRUE(
      backup_contents::restoreBody(ids.value("work")).startsWith("The folder and everything inside it"));
  EXPECT_TRUE(backup_contents::restoreBody(ids.value("tax")).startsWith("The file is restored"));
  // An edit time of 0 means that none is known and gives no text, instead of a date in 1970.
  EXPECT_EQ(backup_ui::fmtEdited(0, QDateTime::currentDateTime()), std::nullopt);
}

class BackupPreviewViewsTest : public ServiceTest {
 protected:
  // The key-value store is ready before any widget is made. The check is an EXPECT because the
  // fatal ASSERT macros of GoogleTest cannot be used in a constructor.
  BackupPreviewViewsTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 800));
  }
  PagePalette palette() const { return page_card::pagePalette(AppThemeKey::standardLight); }
  // The window takes clicks in the coordinates of its root widget, so the clicked widget must be a
  // descendant of that root for mapTo to work. Settling afterwards lets the click take effect
  // before the test looks at the result.
  void click(QWidget* widget) {
    window->click(QPointF(widget->mapTo(window->widget(), widget->rect().center())));
    env.settle();
  }

  // Declared before the window because members are destroyed in reverse order: the window goes
  // first, while the environment still stands.
  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

TEST_F(BackupPreviewViewsTest, AnEntryCardShowsItsStateAndItsButtonsAct) {
  const backup_contents::EntriesById ids = backup_contents::byId(fixture());
  BackupEntry tasks = ids.value("taxes");
  // Changes the copy, not the entry in the lookup. These two numbers give the "2 open of 3" of the
  // card's line.
  tasks.open = 2;
  tasks.total = 3;
  tasks.summary = QStringLiteral("File the forms");
  const struct {
    const char* why;
    BackupDocStatus status;
    QString pill;
  } rows[] = {{"here", {}, ""},
              {"deleted here", {true, false}, "Missing"},
              {"in the trash", {false, true}, "In trash"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    auto* card = new BackupEntryCard(palette(), tasks, ids, row.status, QDateTime::currentDateTime(),
                                     window->widget());
    // No layout manages the card, so the test gives it the height it asks for at this width; the
    // buttons need real places to be clicked.
    card->setGeometry(0, 0, 600, card->heightForWidth(600));
    card->show();
    env.settle();
    EXPECT_EQ(card->pill(), row.pill);
    EXPECT_EQ(card->lineText(), "Task list · 2 open of 3");
    EXPECT_EQ(card->summaryText(), "File the forms");
    EXPECT_EQ(card->openButton()->text(), "View");
    int opened = 0;
    int restored = 0;
    card->onOpen = [&] { ++opened; };
    card->onRestore = [&] { ++restored; };
    click(card->restoreButton());
    click(card->openButton());
    EXPECT_EQ(restored, 1);
    // One opening after both clicks also shows that the restore button does not open the entry.
    EXPECT_EQ(opened, 1);
    card->setBusy(true);
    click(card->restoreButton());
    EXPECT_EQ(restored, 1) << "nothing while busy";
    // The next row puts its card at the same place, and the callbacks refer to counters that end
    // with this turn of the loop.
    delete card;
  }
  // Needs no window, since just the button's text is read: a folder is opened, a file is viewed.
  BackupEntryCard folder(palette(), ids.value("work"), ids, {}, QDateTime::currentDateTime());
  EXPECT_EQ(folder.openButton()->text(), "Open");
}

TEST_F(BackupPreviewViewsTest, TaskRowsAndFlashcardSides) {
  // A title of nothing but blanks counts as missing, while any other title is kept as it is,
  // leading blanks included.
  EXPECT_EQ(backupTaskTitle("   "), "Untitled task");
  EXPECT_EQ(backupTaskTitle(" leading blank"), " leading blank");
  BackupTaskCard tasks(palette(), {{false, false, "Plan"}, {false, true, "   "}, {true, false, "Done"}});
  EXPECT_EQ(tasks.titles(), (QStringList{"Plan", "Untitled task", "Done"}));

  BackupFlashcard card(palette(), 2, BackupCardLine{QString(), QStringLiteral("Capital of France")});
  EXPECT_EQ(card.frontText(), "Capital of France");
  // A side without text says so instead of leaving the card blank.
  EXPECT_EQ(card.backText(), "(empty)");
}

TEST_F(BackupPreviewViewsTest, ASketchPageIsRenderedOnceShownOrTellsThatItsPdfIsNotHere) {
  // Answers at once that there are no bytes for the PDF, so the outcome does not depend on stored
  // files.
  sketch_cover::setPdfPageSource(
      [](QString, int, double) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
  // The source is shared state outside this test. A destructor puts it back to empty however the
  // test body is left.
  struct Restore {
    ~Restore() { sketch_cover::setPdfPageSource({}); }
  } restore;
  PageSettings onPdf;
  onPdf.pdfId = QStringLiteral("pdf-1");
  onPdf.pdfAspect = 1.2;
  const struct {
    const char* what;
    QString settings;
    bool rendered;
  } rows[] = {{"a plain page", PageSettings().toJson(), true},
              {"a page of a PDF not here", onPdf.toJson(), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto* view = new BackupSketchPageView(palette(), {QStringLiteral("plain"), row.settings, {}, {}},
                                          window->widget());
    EXPECT_FALSE(view->rendering()) << "nothing is rendered before the page is in view";
    view->setGeometry(0, 0, 300, view->heightForWidth(300));
    view->show();
    // Grabbing paints the window, and being painted is what makes the page start to render.
    window->grab();
    // Rendering may already have ended by now, so any of the three states proves that it was
    // started.
    EXPECT_TRUE(view->rendering() || view->rendered() || view->failed());
    // The limit turns a rendering that never ends into a failed expectation below instead of a
    // test that hangs.
    for (int turn = 0; turn < 200 && view->rendering(); ++turn) {
      settleTurn();
      env.settle();
    }
    EXPECT_EQ(view->rendered(), row.rendered);
    // Exactly one of the two end states may hold; a page whose PDF is missing must report failure
    // and not pass for rendered.
    EXPECT_EQ(view->failed(), !row.rendered);
    delete view;
  }
}

}  // namespace
