/*
 * Takes documents back and forth between task list and note and checks what survives. A conversion
 * keeps the document's id, and the task rows stay stored beside the note text, so an untouched
 * round trip only switches the kind. Most tests build a list, convert it, change the note through
 * qen and convert it back; then they compare row ids, titles and file cells. Files that the note
 * can't show are held back and must find a row again on the return. The last tests cover reverting
 * and the stored conversion stamp.
 */
#include <ostream>

#include "repo_ops_test.h"

namespace {

class RepoConvertTest : public RepoOpsTest {
 protected:
  // One line per row: id, state, title, sub flag and the cells of "Files".
  QStringList rowsOf(const QString& list) {
    QStringList out;
    for (const TaskRow& row : get(Repo::loadTasks(list))) {
      // The file cell is appended even when empty, so a row without files ends in a space, as in
      // "<id> - Milk ". The expected texts below rely on that space.
      out.push_back(row.id + (row.completed ? " x " : " - ") + row.fields.value("title") +
                    (row.fields.value("st") == "1" ? " sub" : "") + " " + row.fields.value("Files"));
    }
    return out;
  }
  // A task list with a "Files" media column.
  QString makeList() {
    const QString list = makeDoc("tasklist", "Groceries");
    qen::tasklistAddColumn(list, "Files", repo::nowMs());
    // Without this type entry "Files" would be a column with no media type set.
    qen::tasklistSetSettings(list, R"({"colTypes":{"Files":"files"}})", repo::nowMs());
    return list;
  }
  QString task(const QString& list, const QString& title, double order, bool sub = false, bool done = false,
               const QString& files = {}) {
    const QString id = repo::newId();
    qen::taskAdd(list, id, title, repo::nowMs());
    // Tests pass orders 60000 apart, the same step a conversion uses for new rows.
    qen::taskSetField(list, id, "order", stored_json::numberPointZero(order), repo::nowMs());
    if (sub) qen::taskSetField(list, id, "st", "1", repo::nowMs());
    if (done) qen::taskSetCompleted(list, id, true, repo::nowMs());
    if (!files.isEmpty()) qen::taskSetField(list, id, "Files", files, repo::nowMs());
    return id;
  }
  // The whole task form, orders included.
  QStringList taskForm(const QString& list) {
    QStringList out = qen::tasklistColumns(list);
    for (const TaskRow& row : get(Repo::loadTasks(list))) {
      QStringList fields;
      for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
        // Leaves out empty cells, so a cell that was cleared equals one that was never written.
        if (!it.value().isEmpty()) fields.push_back(it.key() + "=" + it.value());
      }
      // Makes the text independent of the order in which the fields are stored.
      fields.sort();
      // Seventeen significant digits identify a double exactly, so even the smallest change of an
      // order shows.
      out.push_back(row.id + " " + QString::number(row.order, 'g', 17) + (row.completed ? " x " : " - ") +
                    fields.join(", "));
    }
    return out;
  }
};

// A PDF has no place in the note and is held back, while an image becomes one of the note's
// images.
const QString kPdf = R"([{"id":"p","name":"plan.pdf","mime":"application/pdf"}])";
const QString kImage = R"([{"id":"i","name":"photo.png","mime":"image/png","ar":1}])";

TEST_F(RepoConvertTest, ToNoteAndStraightBackOnlySwitchesTheKind) {
  const QString list = makeList();
  task(list, "Buy milk", 60000, false, false, kImage);
  task(list, "Call Ann", 120000, true, true, kPdf);
  const QStringList before = taskForm(list);

  const ConversionToNote note = get(Repo::convertTaskListToNote(list));
  EXPECT_EQ(note.doc, (DocSummary{list, "note", "Groceries"}));
  // Only the PDF counts as held; the image went into the note.
  EXPECT_EQ(note.held, 1);
  // The 15 empty lines below Buy milk are where its image sits. The two-space indent marks the sub
  // task and the x a finished one.
  EXPECT_EQ(qen::noteText(list), "- [ ] Buy milk\n" + QString(15, u'\n') + "  - [x] Call Ann\n");
  EXPECT_EQ(qen::docKind(list), "note");

  EXPECT_EQ(get(Repo::convertNoteToTaskList(list)), (DocSummary{list, "tasklist", "Groceries"}));
  EXPECT_EQ(taskForm(list), before);
  // Nothing changed since: again only the kind switches, and nothing is held back.
  const QString text = qen::noteText(list);
  // The PDF still sits in its task row, but a conversion that only switches the kind reports
  // nothing as held.
  EXPECT_EQ(get(Repo::convertTaskListToNote(list)).held, 0);
  EXPECT_EQ(qen::noteText(list), text);
  EXPECT_EQ(taskForm(list), before);
}

TEST_F(RepoConvertTest, EditsOfTheNoteComeBackAsTasks) {
  const QString list = makeList();
  const QString milk = task(list, "Buy milk", 60000, false, false, kImage);
  const QString ann = task(list, "Call Ann", 120000, false, false, kPdf);
  const QString bread = task(list, "Bread", 180000);
  get(Repo::convertTaskListToNote(list));

  // The image deleted, Call Ann's line deleted, a line added.
  qen::noteSetProp(list, "images", "", repo::nowMs());
  qen::noteSetText(list, "- [ ] Buy milk\n- [ ] Bread\n- [ ] Eggs\n", repo::nowMs());
  get(Repo::convertNoteToTaskList(list));

  const QStringList rows = rowsOf(list);
  ASSERT_EQ(rows.size(), 3);
  // The image is gone from the cell; Call Ann's file moved to the nearest
  // kept row before it.
  EXPECT_EQ(rows[0], milk + " - Buy milk " + kPdf);
  // Bread moved from the third line to the second and keeps its id, so its title decided the
  // match.
  EXPECT_EQ(rows[1], bread + " - Bread ");
  // Eggs is a new task whose id can't be known beforehand, so only the end of the row is compared.
  EXPECT_TRUE(rows[2].endsWith(" - Eggs ")) << rows[2].toStdString();
  EXPECT_FALSE(rows.join(u'\n').contains(ann));
}

TEST_F(RepoConvertTest, AHeldFileStaysInItsRowWhenOtherLinesChange) {
  const QString list = makeList();
  const QString milk = task(list, "Buy milk", 60000, false, false, kPdf);
  task(list, "Bread", 120000);
  get(Repo::convertTaskListToNote(list));
  qen::noteSetText(list, "- [ ] Buy milk\n- [ ] Butter\n", repo::nowMs());
  get(Repo::convertNoteToTaskList(list));
  // Butter takes Bread's row by position.
  const QStringList rows = rowsOf(list);
  ASSERT_EQ(rows.size(), 2);
  // The edit of another line must not move the PDF away from Buy milk.
  EXPECT_EQ(rows[0], milk + " - Buy milk " + kPdf);
  EXPECT_TRUE(rows[1].endsWith(" - Butter ")) << rows[1].toStdString();
}

TEST_F(RepoConvertTest, SameTitlesTakeTheRowsInRowOrder) {
  const QString list = makeList();
  const QString first = task(list, "Milk", 60000);
  const QString second = task(list, "Milk", 120000);
  task(list, "Other", 180000);
  get(Repo::convertTaskListToNote(list));
  // Both lines fit both rows by title, so only the returned ids show which row each one took.
  qen::noteSetText(list, "- [ ] Milk\n- [ ] Milk\n", repo::nowMs());
  get(Repo::convertNoteToTaskList(list));
  EXPECT_EQ(rowsOf(list), (QStringList{first + " - Milk ", second + " - Milk "}));
}

TEST_F(RepoConvertTest, AnEmptyNoteKeepsTheFilesOnOneEmptyTask) {
  const QString list = makeList();
  task(list, "A", 60000, false, false, kPdf);
  // A link to another document is held back just like a file.
  task(list, "B", 120000, false, false, R"([{"docId":"d","kind":"note","title":"Doc"}])");
  get(Repo::convertTaskListToNote(list));
  qen::noteSetText(list, "", repo::nowMs());
  get(Repo::convertNoteToTaskList(list));
  const QList<TaskRow> rows = get(Repo::loadTasks(list));
  // Without any line there is still one row, because the held files need a cell. They are joined
  // in row order.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].fields.value("title"), "");
  EXPECT_EQ(
      rows[0].fields.value("Files"),
      R"([{"id":"p","name":"plan.pdf","mime":"application/pdf"},{"docId":"d","kind":"note","title":"Doc"}])");
}

TEST_F(RepoConvertTest, ANoteBecomesTasksWithItsImageInANewAttachmentsColumn) {
  const QString note = makeDoc("note", "Plan");
  qen::noteSetText(note, "- [x] Done thing\n\n\n  - [ ] Sub\n", repo::nowMs());
  qen::noteSetProp(note, "images",
                   R"([{"id":"i","line":1,"lines":2,"ar":1.5,"name":"p.png","mime":"image/png"}])",
                   repo::nowMs());
  // The names "attachments" and "Attachments 2" are both taken, the first despite its lower case,
  // so the new column becomes "Attachments 3".
  qen::tasklistAddColumn(note, "attachments", repo::nowMs());
  qen::tasklistAddColumn(note, "Attachments 2", repo::nowMs());
  qen::tasklistSetSettings(note, R"({"order":["notes","title","deadline"]})", repo::nowMs());
  // The clock stands still during the conversion, so the first row gets exactly this time as its
  // order and the next one 60000 more.
  const double now = repo::nowMs();
  get(Repo::convertNoteToTaskList(note));

  const QList<TaskRow> rows = get(Repo::loadTasks(note));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].completed);
  EXPECT_EQ(rows[0].order, now);
  EXPECT_EQ(rows[1].order, now + 60000);
  EXPECT_EQ(rows[1].fields.value("st"), "1");
  // The image loses its line, as its row now places it, and its line count of 2 is kept as "nl".
  EXPECT_EQ(rows[0].fields.value("Attachments 3"),
            R"([{"id":"i","name":"p.png","mime":"image/png","ar":1.5,"nl":2}])");
  // The new column is put right after the title in the saved order, and the other entries keep
  // their places.
  EXPECT_EQ(qen::tasklistSettings(note),
            R"({"order":["notes","title","Attachments 3","deadline"],"colTypes":{"Attachments 3":"files"}})");
}

TEST_F(RepoConvertTest, ALegacyTrashedListIsAdopted) {
  const QString old = makeList();
  const QString milk = task(old, "Milk", 60000, false, true);
  task(old, "Eggs", 120000);
  qen::taskSetField(old, milk, "notes", "2 litres", repo::nowMs());
  qen::trashDoc(old, repo::nowMs());
  const QString note = makeDoc("note", "Groceries");
  // The note is a separate document that shares only the title and this markdown with the trashed
  // list.
  qen::noteSetText(note, get(Repo::_legacyTaskListMarkdown(old)), repo::nowMs());
  EXPECT_EQ(qen::noteText(note), "- [x] Milk\n- [ ] Eggs\n");

  get(Repo::convertNoteToTaskList(note));
  const QList<TaskRow> rows = get(Repo::loadTasks(note));
  ASSERT_EQ(rows.size(), 2);
  // The markdown holds neither ids nor notes, so both can only come from the old list's rows.
  EXPECT_EQ(rows[0].id, milk);
  EXPECT_EQ(rows[0].fields.value("notes"), "2 litres");
  EXPECT_TRUE(rows[0].completed);
  // Adopting the rows leaves the old list itself in the trash.
  EXPECT_TRUE(qen::isTrashed(old));
}

TEST_F(RepoConvertTest, RevertShowsTheEarlierFormAgain) {
  const QString list = makeList();
  task(list, "Milk", 60000);
  // Taken before the conversion, while the kind is still tasklist; the revert uses this summary to
  // know which form to show.
  const DocSummary before = Repo::_summary(list);
  get(Repo::convertTaskListToNote(list));
  qen::noteSetText(list, "changed\n", repo::nowMs());
  EXPECT_EQ(get(Repo::revertConversion(list, before)), before);
  EXPECT_EQ(rowsOf(list).size(), 1);
}

TEST_F(RepoConvertTest, RevertOfAnOlderConversionRestoresTheEarlierDocument) {
  const QString old = makeList();
  const QString note = makeDoc("note", "New");
  qen::trashDoc(old, repo::nowMs());
  // The summary names a different document than the note, so the revert brings that one out of the
  // trash and puts the note in.
  EXPECT_EQ(get(Repo::revertConversion(note, Repo::_summary(old))), Repo::_summary(old));
  EXPECT_FALSE(qen::isTrashed(old));
  EXPECT_TRUE(qen::isTrashed(note));
}

TEST_F(RepoConvertTest, RevertOfADeletedDocumentGivesNone) {
  const DocSummary gone{"12345", "tasklist", "Gone"};
  // Neither id exists. The first call covers a summary of the same document, the second a summary
  // of a different one.
  EXPECT_EQ(get(Repo::revertConversion("12345", gone)), std::nullopt);
  EXPECT_EQ(get(Repo::revertConversion("777", gone)), std::nullopt);
}

TEST_F(RepoConvertTest, TheStampIsReadLeniently) {
  const QString note = makeDoc("note");
  // Empty text, cut-off JSON, an array, an "n" that is a number and a missing "t" all read as no
  // stamp: both members must be present as text.
  for (const char* stored : {"", "{", "[]", R"({"n":1,"t":"x"})", R"({"n":"a"})"}) {
    qen::noteSetProp(note, "conv", stored, repo::nowMs());
    EXPECT_FALSE(Repo::_convStamp(note)) << stored;
  }
  qen::noteSetProp(note, "conv", R"({"n":"a","t":"b"})", repo::nowMs());
  EXPECT_EQ(Repo::_convStamp(note), (ConvStamp{"a", "b"}));
}

}  // namespace
