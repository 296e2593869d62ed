// The media of a task's cell over the real repository and media store: files
// picked and photographed, stored bytes shared across the list, audio files
// made recordings, links, renames, removals with their questions, reorders,
// and the lines the media window shows of each entry.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include "audio/audio_edit.h"
#include "audio/audio_tools_io.h"
#include "audio_test_kit.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/pdf_sketchpads.h"
#include "screens/tasklist/media_cell.h"
#include "screens/tasklist/media_window.h"
#include "tasklist_test.h"

namespace {

// The length stays at its default, so a test that checks a size or another type sets len and mime
// itself.
TaskAtt file(const QString& id, const QString& name = "a.txt") {
  TaskAtt att;
  att.id = id;
  att.name = name;
  att.mime = "text/plain";
  return att;
}

// The members go straight into the stored map, because a MediaRecording is built from that map and
// reads its id and title out of it. dur is in milliseconds: 65000 shows as 1:05 in the meta line
// test.
MediaEntry recording(const QString& id, const QString& title, double dur) {
  stored_json::Object map;
  stored_json::setMember(map, "id", stored_json::Value(id));
  stored_json::setMember(map, "title", stored_json::Value(title));
  stored_json::setMember(map, "at", stored_json::Value(0.0));
  stored_json::setMember(map, "dur", stored_json::Value(dur));
  stored_json::setMember(map, "mime", stored_json::Value(QString("audio/mp4")));
  return MediaRecording{map};
}

// Gives the text form of a cell, ready for taskSetField; stored() is the way back, through
// TaskCellMedia::parse.
QString encoded(const QList<MediaEntry>& entries) { return TaskCellMedia::encode({entries}); }

// A key is a prefix for the kind and then the id: "a:" for a file, "l:" for a link, "r:" for a
// recording. Entries with the same kind and id therefore give the same key, and names don't show.
QStringList keysOf(const QList<MediaEntry>& entries) {
  QStringList out;
  for (const MediaEntry& entry : entries) out.push_back(CellMedia::key(entry));
  return out;
}

// Holds two tasks and one media column. A test calls openMedia first, since column and state are
// set only there, then fills cells and reads them back with stored().
class TaskMediaTest : public TaskListTest {
 protected:
  void SetUp() override {
    TaskListTest::SetUp();
    first = task("Buy paint", 1);
    second = task("Paint the hall", 2);
  }
  // pickFile sets a chooser that outlives the fixture object, so it is reset here; otherwise the
  // next test would still be handed this test's path.
  void TearDown() override {
    audio_tools_io::resetFileChooser();
    TaskListTest::TearDown();
  }
  // Builds the view's hooks, then the list's parts, loads them and adds the media column. The
  // order matters: the parts take the view as it is when they are made, and the column is created
  // on a loaded list.
  TaskListParts& openMedia() {
    TaskListView v = view();
    // Records each question as "title|text|action" before answering, so a cancelled question is
    // counted as well.
    v.confirmWith = [this](QString title, QString text, QString action) -> QCoro::Task<bool> {
      questions.push_back(title + "|" + text + "|" + action);
      const bool given = answer;
      co_return given;
    };
    // An unset linkAnswer stands for a picker closed without a choice.
    v.pickDocLink = [this]() -> QCoro::Task<std::optional<DocLink>> {
      const auto given = linkAnswer;
      co_return given;
    };
    // Runs after the hooks above are set and before the parts are made, so a test can add hooks or
    // replace these.
    if (moreView) moreView(v);
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
    await(state->loads().load());
    // A failed creation gives an empty key, which the check below reports instead of the test
    // breaking on a missing value.
    column = get(state->columnOps().create("files")).value_or(QString());
    EXPECT_FALSE(column.isEmpty());
    // Creating the column leaves an undo entry of its own. Forgetting it makes undoCount start at
    // 0, which the exact counts in the tests rely on.
    state->model().history().forget(state->model().history().newest());
    return *state;
  }
  // The parts of the open list a media window works on.
  MediaWindow::Parts windowParts() {
    // alive is given the shared state that the other members are taken from.
    return {.model = state->model(),
            .media = state->media(),
            .playback = state->playback(),
            .docId = state->docId(),
            .alive = state};
  }
  // A file on disk that the open dialog gives back.
  void pickFile(const QString& name, const QByteArray& bytes) {
    // The chooser stays in place until the next pickFile, so adding twice after one call picks the
    // same file twice. Using a name again overwrites the file, because WriteOnly truncates it.
    const QString path = QDir(dirs.root()).filePath(name);
    QFile out(path);
    // A failed ASSERT leaves only this helper, not the test that called it, and the earlier
    // chooser then stays in place.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  }
  // Parses the cell's field anew on each call. A list taken earlier does not follow later writes,
  // so call it again after a change.
  QList<MediaEntry> stored(const QString& taskId) {
    return TaskCellMedia::parse(field(taskId, column)).entries;
  }
  QStringList noticeTexts() const {
    QStringList out;
    for (const TaskNotice& n : notices) out.push_back(n.text);
    return out;
  }

  QString first, second, column;
  // Set it before openMedia, which reads it once; a later change has no effect on the open list.
  std::function<void(TaskListView&)> moreView;
  // Grows through the whole test; clear it before checking that a later step asks nothing.
  QStringList questions;
  std::optional<DocLink> linkAnswer;
};

TEST(TaskMediaOrder, EntriesFollowTheKeysThenKeepTheirStoredOrder) {
  const DocLink link{"doc-1", "note", "Plan"};
  struct Case {
    const char* why;
    QList<MediaEntry> entries;
    QStringList keys;
    QStringList expected;
  };
  // The last case shows the two rules together: the two att-1 entries first collapse into one,
  // then att-2 comes first by its key, and att-1 follows as an entry no key names.
  const QList<Case> cases = {
      {"a plain move",
       {file("att-1"), file("att-2"), link},
       {"l:doc-1", "a:att-1", "a:att-2"},
       {"l:doc-1", "a:att-1", "a:att-2"}},
      {"an entry added meanwhile goes after the ordered ones",
       {file("att-3"), file("att-1"), file("att-2")},
       {"a:att-2", "a:att-1"},
       {"a:att-2", "a:att-1", "a:att-3"}},
      {"keys of entries gone are skipped, a key named twice counts once",
       {file("att-1")},
       {"a:att-9", "a:att-1", "a:att-1"},
       {"a:att-1"}},
      {"entries sharing a key collapse into one",
       {file("att-1", "old"), file("att-2"), file("att-1", "new")},
       {"a:att-2"},
       {"a:att-2", "a:att-1"}},
  };
  // Keys show the order but not which of two entries with one key survived, so the name is checked
  // separately after the loop.
  for (const Case& c : cases) {
    const QList<MediaEntry> out = CellMedia::orderedByKeys(c.entries, c.keys);
    EXPECT_EQ(keysOf(out), c.expected) << c.why;
  }
  // The later of two entries with one key takes the earlier one's place.
  const QList<MediaEntry> collapsed =
      CellMedia::orderedByKeys({file("att-1", "old"), file("att-2"), file("att-1", "new")}, {});
  // With no keys the stored order holds: att-1 old, att-2, att-1 new becomes att-1 new, att-2.
  ASSERT_EQ(collapsed.size(), 2);
  EXPECT_EQ(std::get<TaskAtt>(collapsed[0]).name, "new");
}

TEST(TaskMediaNames, PhotoNamesAndAudioTitles) {
  // Month, day, hour and minute are padded to two digits, so 9:07 on 5 March reads 2024-03-05
  // 09.07.
  EXPECT_EQ(CellMedia::photoName(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), "Photo 2024-03-05 09.07.jpg");
  EXPECT_EQ(CellMedia::photoName(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
            "Photo 2025-12-31 23.59.jpg");
  // Only the last extension is cut and the rest is trimmed, so "song.tar.gz" keeps ".tar". If
  // nothing is left, as with ".mp3", the title is "Audio". The ending of "odd.ext-" does not count
  // as an extension, so that name stays whole.
  const QList<std::pair<QString, QString>> titles = {
      {"Voice memo.m4a", "Voice memo"}, {"  take 2 .mp3", "take 2"},
      {"song.tar.gz", "song.tar"},      {".mp3", "Audio"},
      {"no extension", "no extension"}, {"odd.ext-", "odd.ext-"}};
  for (const auto& [name, title] : titles)
    EXPECT_EQ(CellMedia::audioTitle(name), title) << name.toStdString();
}

// Sizes count in steps of 1024: 12288 / 1024 gives 12 KB, and 1048576 is 1.0 MB, with a decimal.
// Parts that are not known are left out together with their separator.
TEST(TaskMediaLines, TheMetaLineOfEachEntry) {
  TaskAtt docx = file("att-1", "report.docx");
  docx.mime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  docx.len = 12288;
  // The leading dot of ".bashrc" starts no extension, the general mime type names no kind, and no
  // length is set, so only "File" remains.
  TaskAtt hidden = file("att-2", ".bashrc");
  hidden.mime = "application/octet-stream";
  TaskAtt pdf = file("att-3", "plan.pdf");
  pdf.mime = "application/pdf";
  pdf.len = 1048576;
  // Links to a document that can't be found are named by their stored kind, and a kind without a
  // name of its own falls back to "Tile". A recording of half a millisecond shows no length, while
  // 65000 ms shows 1:05.
  const QList<std::pair<MediaEntry, QString>> cases = {
      {docx, "DOCX · 12 KB"},
      {hidden, "File"},
      {pdf, "PDF · 1.0 MB"},
      {DocLink{"missing-doc", "note", ""}, "Note tile"},
      {DocLink{"missing-doc", "whiteboard", ""}, "Tile tile"},
      {recording("rec-1", "Call", 65000), "Voice recording · 1:05"},
      {recording("rec-2", "Empty", 0.5), "Voice recording"},
  };
  for (const auto& [entry, meta] : cases) EXPECT_EQ(media_window::metaOf(entry), meta);
}

TEST(TaskMediaCell, TheSquareItsCountAndItsTooltip) {
  using Kind = MediaCellLook::Kind;
  // With no entries the fourth argument decides between the add square and an empty one; the empty
  // one has no tooltip either.
  EXPECT_EQ(media_cell::lookOf(0, false, false, false, 1).kind, Kind::add);
  EXPECT_EQ(media_cell::lookOf(0, false, false, true, 1).kind, Kind::empty);
  EXPECT_EQ(media_cell::lookOf(3, true, false, false, 1).kind, Kind::recording) << "the pill hides the count";
  EXPECT_EQ(media_cell::tooltipOf(media_cell::lookOf(1, false, false, false, 1)), "1 attachment");
  EXPECT_EQ(media_cell::tooltipOf(media_cell::lookOf(7, false, false, false, 1)), "7 attachments");
  EXPECT_EQ(media_cell::tooltipOf(media_cell::lookOf(0, false, false, false, 1)), "Add an attachment");
  EXPECT_EQ(media_cell::tooltipOf(media_cell::lookOf(0, false, false, true, 1)), "");
  // The count shrinks from three digits on: 99 is still drawn at 11 pixels, 100 at 8.5.
  EXPECT_EQ(media_cell::countPixelSize(99), 11);
  EXPECT_EQ(media_cell::countPixelSize(100), 8.5);
}

TEST_F(TaskMediaTest, APickedFileGoesToTheFrontStoredOnceAndIsSharedAcrossTheList) {
  TaskListParts& s = openMedia();
  // Written straight to the repository, so it makes no undo entry; the load then brings it into
  // the model. The link is there so that "to the front" can be told from "to the end".
  qen::taskSetField(list, first, column, encoded({DocLink{"doc-1", "note", "Plan"}}), repo::nowMs());
  await(s.loads().load());
  pickFile("quote.txt", "forty litres of white");
  await(s.media().addAttachment(row(first), column));
  QList<MediaEntry> entries = stored(first);
  ASSERT_EQ(entries.size(), 2);
  const TaskAtt added = std::get<TaskAtt>(entries[0]);
  EXPECT_TRUE(added.id.startsWith("att-"));
  EXPECT_EQ(added.name, "quote.txt");
  EXPECT_EQ(added.mime, "text/plain");
  EXPECT_EQ(added.len, 21);
  // The bytes lie in the media store under the id of the entry; the cell itself holds only the
  // description.
  EXPECT_EQ(get(MediaStore::get(added.id)), QByteArray("forty litres of white"));
  EXPECT_EQ(s.model().history().undoCount(), 1);

  // The same bytes again in the same cell are refused, and nothing is written.
  await(s.media().addAttachment(row(first), column));
  EXPECT_EQ(noticeTexts(), QStringList({"That file is already attached to this task."}));
  EXPECT_EQ(stored(first).size(), 2);
  EXPECT_EQ(s.model().history().undoCount(), 1);

  // In another task's cell they share the stored id.
  await(s.media().addAttachment(row(second), column));
  ASSERT_EQ(stored(second).size(), 1);
  EXPECT_EQ(std::get<TaskAtt>(stored(second)[0]).id, added.id);

  // Other bytes of the same size are a new file.
  pickFile("other.txt", "forty litres of black");
  await(s.media().addAttachment(row(second), column));
  ASSERT_EQ(stored(second).size(), 2);
  // A new entry goes to the front, so index 0 is other.txt and the shared quote.txt has moved to
  // index 1.
  EXPECT_NE(std::get<TaskAtt>(stored(second)[0]).id, added.id);
}

TEST_F(TaskMediaTest, ACameraPhotoIsAlwaysNewAndNamedByItsTime) {
  TaskListParts& s = openMedia();
  pickFile("shot.jpg", "jpeg bytes");
  await(s.media().addAttachment(row(first), column));
  const QString picked = std::get<TaskAtt>(stored(first)[0]).id;
  // Without a camera, the photo is an image file picked from the device: the same bytes.
  await(s.media().addAttachment(row(first), column, true));
  ASSERT_EQ(stored(first).size(), 2);
  const TaskAtt photo = std::get<TaskAtt>(stored(first)[0]);
  EXPECT_NE(photo.id, picked) << "a camera photo is never matched against stored files";
  // The name is checked against repo::nowMs, the clock of the tests, and is exact only to the
  // minute.
  EXPECT_EQ(photo.name, CellMedia::photoName(QDateTime::fromMSecsSinceEpoch(qint64(repo::nowMs()))));
  EXPECT_TRUE(noticeTexts().isEmpty());
}

TEST_F(TaskMediaTest, FilesAboveFiftyMegabytesAreRefused) {
  TaskListParts& s = openMedia();
  // The limit is 50 * 1024 * 1024 = 52428800 bytes and is itself allowed: one byte more is refused
  // here, and the exact size passes below.
  pickFile("big.bin", QByteArray(52428801, 'x'));
  await(s.media().addAttachment(row(first), column));
  EXPECT_EQ(noticeTexts(), QStringList({"That file is larger than 50 MB — please attach a smaller one."}));
  EXPECT_TRUE(stored(first).isEmpty());
  pickFile("big.bin", QByteArray(52428800, 'x'));
  await(s.media().addAttachment(row(first), column));
  ASSERT_EQ(stored(first).size(), 1);
  EXPECT_EQ(std::get<TaskAtt>(stored(first)[0]).len, 52428800);
}

TEST_F(TaskMediaTest, AnAudioFilePickedAsAFileBecomesARecording) {
  TaskListParts& s = openMedia();
  // 16000 samples at 16000 Hz last one second, which is where the expected dur of about 1000 ms
  // comes from.
  const QByteArray wav = audio_edit::encodeWavMono(audio_edit::Samples(16000, 1000), 16000);
  pickFile("Site visit.wav", wav);
  // The call is watched rather than awaited, so that the loop can move the worker pool and the
  // clock while it is still running.
  const auto adding = watch(s.media().addAttachment(row(first), column));
  // The decode runs on a worker; the length probe waits on the clock.
  for (int i = 0; i < 400 && !adding->done; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    advance(50);
  }
  ASSERT_TRUE(adding->succeeded()) << failureText(adding->error);
  const QList<MediaEntry> entries = stored(first);
  ASSERT_EQ(entries.size(), 1);
  ASSERT_TRUE(std::holds_alternative<MediaRecording>(entries[0]));
  const stored_json::Object& map = std::get<MediaRecording>(entries[0]).map;
  EXPECT_TRUE(std::get<MediaRecording>(entries[0]).id().startsWith("rec-"));
  EXPECT_EQ(std::get<MediaRecording>(entries[0]).title(), "Site visit");
  // The fallback of -1 makes a missing dur fail the check; the same holds for len below.
  EXPECT_NEAR(stored_json::numberOr(stored_json::memberOf(map, u"dur"), -1), 1000, 50);
  EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(map, u"mime")), "audio/wav");
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(map, u"len"), -1), wav.size());
  // The picked bytes are kept as they were, filed under the recording's id, and not encoded again.
  EXPECT_EQ(get(MediaStore::get(std::get<MediaRecording>(entries[0]).id())), wav);
  EXPECT_TRUE(noticeTexts().isEmpty());
}

TEST_F(TaskMediaTest, AnAudioFileWithoutAudioIsRefusedWithANotice) {
  TaskListParts& s = openMedia();
  for (const audio_test_kit::RefusedAudioFile& c : audio_test_kit::refusedAudioFiles()) {
    SCOPED_TRACE(c.why);
    // Notices pile up over the cases, so they are cleared for the exact comparison below.
    notices.clear();
    pickFile("Site visit.mp3", c.bytes);
    const auto adding = watch(s.media().addAttachment(row(first), column));
    for (int i = 0; i < 400 && !adding->done; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      advance(50);
    }
    // A refusal is a normal end of the call: it shows a notice and does not throw.
    ASSERT_TRUE(adding->succeeded()) << failureText(adding->error);
    EXPECT_EQ(noticeTexts(), QStringList{c.notice});
    EXPECT_TRUE(stored(first).isEmpty());
  }
}

TEST_F(TaskMediaTest, RenamingSetsTheNameOfEveryEntryWithTheIdAndNeverALink) {
  TaskListParts& s = openMedia();
  const DocLink link{"doc-1", "note", "Plan"};
  qen::taskSetField(
      list, first, column,
      encoded({file("att-1", "a.txt"), recording("rec-1", "Take", 2000), link, file("att-1", "b.txt")}),
      repo::nowMs());
  await(s.loads().load());
  await(s.media().rename(first, column, file("att-1"), "quote.txt"));
  await(s.media().rename(first, column, recording("rec-1", "Take", 2000), "Site visit"));
  // Links can't be renamed; this call must neither change the title nor add an undo entry, so
  // three calls leave a count of 2.
  await(s.media().rename(first, column, link, "Other"));
  const QList<MediaEntry> entries = stored(first);
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(std::get<TaskAtt>(entries[0]).name, "quote.txt");
  EXPECT_EQ(std::get<TaskAtt>(entries[3]).name, "quote.txt");
  EXPECT_EQ(std::get<MediaRecording>(entries[1]).title(), "Site visit");
  EXPECT_EQ(std::get<DocLink>(entries[2]).title, "Plan");
  EXPECT_EQ(s.model().history().undoCount(), 2) << "one undo entry per rename that changed the list";
  // Takes back the newest rename that wrote something, which is the recording's and not the
  // link's.
  await(s.edits().undo());
  EXPECT_EQ(std::get<MediaRecording>(stored(first)[1]).title(), "Take");
}

TEST_F(TaskMediaTest, RemovingAsksByKindAndTakesEveryEntryWithTheId) {
  TaskListParts& s = openMedia();
  const DocLink link{"doc-gone", "note", "Plan"};
  qen::taskSetField(
      list, first, column,
      encoded({file("att-1", "a.txt"), recording("rec-1", "Take", 2000), link, file("att-1", "a.txt")}),
      repo::nowMs());
  await(s.loads().load());
  // The cancelled removal still asks, which is why the first question stands twice in the list
  // below.
  answer = false;
  await(s.media().removeAttachment(row(first), column, file("att-1", "a.txt")));
  EXPECT_EQ(stored(first).size(), 4) << "cancelled";
  answer = true;
  await(s.media().removeAttachment(row(first), column, file("att-1", "a.txt")));
  await(
      s.media().deleteAudio(row(first), column, std::get<MediaRecording>(recording("rec-1", "Take", 2000))));
  await(s.media().removeDocLink(row(first), column, link));
  EXPECT_EQ(questions, QStringList({
                           "Remove \"a.txt\"?|The attachment will be removed from this task.|Remove",
                           "Remove \"a.txt\"?|The attachment will be removed from this task.|Remove",
                           "Delete \"Take\"?|The audio will be removed from this task.|Delete",
                           "Remove \"Plan\"?|The link will be removed from this task.|Remove",
                       }));
  EXPECT_TRUE(stored(first).isEmpty());
  // The three confirmed removals count one each: the two att-1 entries go in a single step, and
  // the cancelled call adds nothing.
  EXPECT_EQ(s.model().history().undoCount(), 3);

  // From the pager, a file goes without a second question.
  qen::taskSetField(list, first, column, encoded({file("att-2", "b.txt")}), repo::nowMs());
  await(s.loads().load());
  questions.clear();
  // The last argument skips the question; the file is removed without one.
  await(s.media().removeAttachment(row(first), column, file("att-2", "b.txt"), true));
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_TRUE(stored(first).isEmpty());
}

TEST_F(TaskMediaTest, AReorderWritesTheStoredListAndKeepsEntriesAddedMeanwhile) {
  TaskListParts& s = openMedia();
  qen::taskSetField(list, first, column, encoded({file("att-1"), file("att-2"), file("att-3")}),
                    repo::nowMs());
  await(s.loads().load());
  // Another device added att-4 after the window showed three entries.
  qen::taskSetField(list, first, column,
                    encoded({file("att-4"), file("att-1"), file("att-2"), file("att-3")}), repo::nowMs());
  await(s.media().reorder(first, column, {"a:att-3", "a:att-1", "a:att-2"}));
  // att-4 was stored first but no key names it, so it lands after the three ordered entries.
  EXPECT_EQ(keysOf(stored(first)), QStringList({"a:att-3", "a:att-1", "a:att-2", "a:att-4"}));
  EXPECT_EQ(s.model().history().undoCount(), 1);
  await(s.media().reorder(first, column, {"a:att-3", "a:att-1", "a:att-2", "a:att-4"}));
  EXPECT_EQ(s.model().history().undoCount(), 1) << "the same order writes nothing";
}

TEST_F(TaskMediaTest, ALinkIsAddedAtTheFront) {
  TaskListParts& s = openMedia();
  qen::taskSetField(list, first, column, encoded({file("att-1")}), repo::nowMs());
  await(s.loads().load());
  // linkAnswer is still unset, so the picker gives nothing and the cell stays as it was.
  await(s.media().addDocLink(row(first), column));
  EXPECT_EQ(stored(first).size(), 1) << "nothing picked";
  linkAnswer = DocLink{"doc-7", "sketchpad", "Floor plan"};
  await(s.media().addDocLink(row(first), column));
  EXPECT_EQ(keysOf(stored(first)), QStringList({"l:doc-7", "a:att-1"}));
  EXPECT_EQ(std::get<DocLink>(stored(first)[0]).kind, "sketchpad");
}

TEST_F(TaskMediaTest, AViewOnlyListChangesNoCell) {
  TaskListParts& s = openMedia();
  qen::taskSetField(list, first, column, encoded({file("att-1", "a.txt"), file("att-2")}), repo::nowMs());
  await(s.loads().load());
  // Comes after the cell is filled and loaded. In an editable list, each of the four calls below
  // would change this cell.
  services.shares->share(list, list, ShareRole::viewer);
  pickFile("quote.txt", "bytes");
  await(s.media().addAttachment(row(first), column));
  await(s.media().rename(first, column, file("att-1"), "b.txt"));
  // The question is skipped, so no answer can be what stops the removal.
  await(s.media().removeAttachment(row(first), column, file("att-1"), true));
  await(s.media().reorder(first, column, {"a:att-2", "a:att-1"}));
  EXPECT_EQ(keysOf(stored(first)), QStringList({"a:att-1", "a:att-2"}));
  EXPECT_EQ(std::get<TaskAtt>(stored(first)[0]).name, "a.txt");
  EXPECT_EQ(s.model().history().undoCount(), 0);
}

TEST_F(TaskMediaTest, TheWindowOffersAddsRenamesAndRemovalsOnlyInAnEditableList) {
  TaskListParts& s = openMedia();
  const DocLink link{"doc-1", "note", "Plan"};
  qen::taskSetField(list, first, column,
                    encoded({file("att-1", "a.txt"), link, recording("rec-1", "Take", 2000)}), repo::nowMs());
  qen::taskSetField(list, first, "title", "Buy paint\nand brushes", repo::nowMs());
  await(s.loads().load());
  for (const bool viewOnly : {false, true}) {
    MediaWindowHost host;
    host.viewOnly = viewOnly;
    // Both rounds get a record handler, so a missing Record button in the second round comes from
    // viewOnly alone.
    host.record = [] {};
    MediaWindow window(windowParts(), row(first), column, host);
    const AttachmentsWindowConfig config = window.config();
    EXPECT_EQ(config.title, "Buy paint and brushes") << "line breaks read as spaces";
    ASSERT_EQ(config.items.size(), 3);
    QStringList keys, titles, removable, renameable;
    for (const AttachmentItem& item : config.items) {
      keys.push_back(item.key);
      titles.push_back(item.title);
      // An action that is not offered is an empty function, so testing the function tells whether
      // the window offers it.
      removable.push_back(item.onRemove ? "x" : "-");
      renameable.push_back(item.onRename ? "x" : "-");
    }
    EXPECT_EQ(keys, QStringList({"a:att-1", "l:doc-1", "r:rec-1"}));
    EXPECT_EQ(titles, QStringList({"a.txt", "Plan", "Take"}));
    EXPECT_EQ(removable, viewOnly ? QStringList({"-", "-", "-"}) : QStringList({"x", "x", "x"}));
    // The link in the middle can be removed but not renamed, which matches the media calls: rename
    // leaves links alone.
    EXPECT_EQ(renameable, viewOnly ? QStringList({"-", "-", "-"}) : QStringList({"x", "-", "x"}));
    EXPECT_EQ(bool(config.onReorder), !viewOnly);
    QStringList adds;
    for (const AttachmentAdd& add : config.adds) adds.push_back(add.label + "|" + add.tooltip);
    EXPECT_EQ(adds, viewOnly ? QStringList()
                             : QStringList({"File|Attach any file from this device",
                                            "Camera|Take a photo and attach it", "Record|Record audio",
                                            "Tile|Link a tile"}));
    EXPECT_EQ(config.emptyHint, "Add a file, a recording or a tile below.");
  }
}

TEST_F(TaskMediaTest, TheWindowShowsADraggedOrderAtOnceAndDropsItOnceWritten) {
  TaskListParts& s = openMedia();
  qen::taskSetField(list, first, column, encoded({file("att-1"), file("att-2"), file("att-3")}),
                    repo::nowMs());
  await(s.loads().load());
  MediaWindow window(windowParts(), row(first), column, {});
  int changes = 0;
  const Subscription heard = window.changes.listen([&](const int&) { ++changes; });
  window.reorder(1, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(window.pendingOrder()) << "equal indices do nothing";
  // The second index is the place after the move: att-1 is taken from 0 and ends at 2, behind
  // att-2 and att-3.
  window.reorder(0, 2);
  EXPECT_EQ(changes, 1);
  // Read before any write has settled, so this order comes from the window's pending order.
  EXPECT_EQ(keysOf(window.entries()), QStringList({"a:att-2", "a:att-3", "a:att-1"}));
  settleWrites();
  // The write may need several rounds to arrive. The loop ends as soon as the pending order is
  // dropped, and after 20 rounds at the latest, so that a stuck write fails the check below.
  for (int i = 0; i < 20 && window.pendingOrder(); ++i) settleWrites();
  EXPECT_FALSE(window.pendingOrder());
  EXPECT_EQ(keysOf(stored(first)), QStringList({"a:att-2", "a:att-3", "a:att-1"}));
  EXPECT_EQ(s.model().history().undoCount(), 1);
}

// A sketchpad maker that makes plain sketchpads and notes what it is asked; writing on one changes its print.
class PdfSketchpadTest : public TaskMediaTest {
 protected:
  void SetUp() override {
    TaskMediaTest::SetUp();
    PdfSketchpadMaker maker;
    maker.create = [this](QByteArray bytes, QString name,
                          std::optional<QString> folder) -> QCoro::Task<QString> {
      // Throws before anything is noted, so a refused file leaves made empty.
      if (!bytes.startsWith("%PDF")) throw std::runtime_error("not a PDF");
      // A missing folder is noted as "home", so "plan.v2|home" means that no folder was asked for.
      made.push_back(name + "|" + folder.value_or("home"));
      const QString id = makeDoc("sketchpad", name);
      co_return id;
    };
    maker.keep = [this](QString id) -> QCoro::Task<> {
      kept.push_back(id);
      co_return;
    };
    maker.discard = [this](QString id) -> QCoro::Task<> {
      discarded.push_back(id);
      co_return;
    };
    // A sketchpad nobody has written on has no entry in prints and gives the same empty print each
    // time; that sameness is what marks it as unchanged.
    maker.fingerprint = [this](QString id) -> QCoro::Task<QString> {
      const QString print = prints.value(id);
      co_return print;
    };
    // The maker is installed globally and its functions hold this fixture, so TearDown has to
    // replace it before the fixture goes.
    pdf_sketchpads::install(maker);
  }
  void TearDown() override {
    pdf_sketchpads::install({});
    TaskMediaTest::TearDown();
  }
  // Sets moreView before opening, so that openTile is already part of the view when the list's
  // parts are made.
  TaskListParts& openWithTiles() {
    moreView = [this](TaskListView& v) {
      v.openTile = [this](QString id) -> QCoro::Task<> {
        opened.push_back(id);
        // Stands for the user drawing while the tile is open: the print after openTile then
        // differs from the one before.
        if (writeOnOpen) prints[id] += "stroke";
        co_return;
      };
    };
    return openMedia();
  }
  // The dot inside the name shows that only the last extension is dropped for the sketchpad,
  // giving "plan.v2". sk is left unset.
  TaskAtt pdf() {
    TaskAtt att = file("att-pdf", "plan.v2.pdf");
    att.mime = "application/pdf";
    return att;
  }

  QStringList made, kept, discarded, opened;
  QHash<QString, QString> prints;
  // Off at first, so an opened sketchpad counts as unchanged until a test turns this on.
  bool writeOnOpen = false;
};

TEST_F(PdfSketchpadTest, ANewSketchpadIsKeptOnlyWhenWrittenOnAndThenReopened) {
  TaskListParts& s = openWithTiles();
  qen::taskSetField(list, first, column, encoded({pdf()}), repo::nowMs());
  await(s.loads().load());

  // Left unchanged, the new sketchpad goes again and the entry keeps no sketchpad.
  await(s.media().editPdfInSketchpad(row(first), column, pdf(), "%PDF-1.4"));
  ASSERT_EQ(made, QStringList({"plan.v2|home"}));
  ASSERT_EQ(opened.size(), 1);
  // The sketchpad that was opened is the very one discarded, and no other.
  EXPECT_EQ(discarded, opened);
  EXPECT_FALSE(std::get<TaskAtt>(stored(first)[0]).sk);
  EXPECT_TRUE(noticeTexts().isEmpty());

  // Written on, it is kept and the entry names it, without an undo entry.
  writeOnOpen = true;
  await(s.media().editPdfInSketchpad(row(first), column, pdf(), "%PDF-1.4"));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(std::get<TaskAtt>(stored(first)[0]).sk, kept[0]);
  EXPECT_EQ(noticeTexts(), QStringList({"Sketchpad saved to Home"}));
  EXPECT_EQ(s.model().history().undoCount(), 0);

  // The next time that sketchpad opens, and nothing is made.
  await(s.media().editPdfInSketchpad(row(first), column, pdf(), "%PDF-1.4"));
  // The two made so far are the discarded one and the kept one.
  EXPECT_EQ(made.size(), 2);
  EXPECT_EQ(opened.last(), kept[0]);

  // Once it is in the trash, a new one is made.
  await(Repo::trashDoc(kept[0]));
  await(s.media().editPdfInSketchpad(row(first), column, pdf(), "%PDF-1.4"));
  // writeOnOpen is still on, so the third sketchpad is kept in turn and its id replaces the
  // trashed one in the entry.
  EXPECT_EQ(made.size(), 3);
  EXPECT_NE(std::get<TaskAtt>(stored(first)[0]).sk, kept[0]);
}

TEST_F(PdfSketchpadTest, BytesThatAreNoPdfSayIt) {
  TaskListParts& s = openWithTiles();
  qen::taskSetField(list, first, column, encoded({pdf()}), repo::nowMs());
  await(s.loads().load());
  // The maker throws on these bytes, yet the call ends normally and the user gets a notice
  // instead.
  await(s.media().editPdfInSketchpad(row(first), column, pdf(), "plain text"));
  EXPECT_EQ(noticeTexts(), QStringList({"Could not open that PDF in a sketchpad"}));
  EXPECT_TRUE(made.isEmpty());
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace

// What the player bar changed goes back into the entry the played recording came from.
TEST_F(TaskMediaTest, ThePlayedRecordingIsStoredBackIntoItsRecordingOrAudioFileEntry) {
  // Two entries are changed in turn, a recording and an audio file, while a third recording stands
  // by to show that a write touches only its own entry.
  TaskListParts& s = openMedia();
  TaskAtt audio = file("att-a", "Interview.m4a");
  audio.mime = "audio/mp4";
  audio.len = 100;
  MediaEntry take = recording("rec-1", "Take", 2000);
  // A member another version of the app wrote stays with the entry.
  stored_json::setMember(std::get<MediaRecording>(take).map, "mood", stored_json::Value(QString("calm")));
  qen::taskSetField(list, first, column, encoded({take, audio, recording("rec-2", "Other", 500)}),
                    repo::nowMs());
  await(s.loads().load());

  // Gives a pair: the recording to play, and where it came from. fileId is set only when that
  // source is an audio file entry, and persistFor uses this second part to find the way back.
  auto playable = CellPlayback::playableOf(stored(first)[0], first, column);
  ASSERT_TRUE(playable);
  EXPECT_FALSE(playable->second.fileId);
  SketchRecording cut = playable->first;
  cut.title = "Take (cut)";
  cut.dur = 1200;
  // The two kept stretches are 600 ms each, which adds up to the dur of 1200.
  cut.segs = audio_edit::Segments{{0, 600}, {1400, 2000}};
  // media gets a new value while id stays "rec-1", so the entry can still be found by its id.
  cut.media = "rec-1-e1";
  // persistFor returns a function bound to the source; the edited recording is then passed to that
  // function.
  await(s.media().persistFor(playable->second)(cut));

  playable = CellPlayback::playableOf(stored(first)[1], first, column);
  ASSERT_TRUE(playable);
  EXPECT_EQ(playable->second.fileId, "att-a");
  EXPECT_EQ(playable->first.id, "att-a");
  EXPECT_EQ(playable->first.title, "Interview.m4a");
  // The file entry was given no duration, so the player starts from 0.
  EXPECT_EQ(playable->first.dur, 0);
  SketchRecording edited = playable->first;
  edited.title = "Interview";
  edited.mime = "audio/wav";
  edited.len = 64;
  edited.media = "att-a-e1";
  await(s.media().persistFor(playable->second)(edited));

  const QList<MediaEntry> entries = stored(first);
  ASSERT_EQ(entries.size(), 3);
  const stored_json::Object& map = std::get<MediaRecording>(entries[0]).map;
  const std::optional<SketchRecording> back = SketchRecording::fromMap(stored_json::Value(map)).recording;
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, cut);
  // The edit goes into the stored map member by member; replacing the whole map with the
  // recording's own members would lose "mood".
  EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(map, u"mood")), "calm");
  const TaskAtt& audioEntry = std::get<TaskAtt>(entries[1]);
  EXPECT_EQ(audioEntry.id, "att-a") << "the entry keeps the id it was added with";
  EXPECT_EQ(audioEntry.name, "Interview");
  EXPECT_EQ(audioEntry.mime, "audio/wav");
  EXPECT_EQ(audioEntry.len, 64);
  EXPECT_EQ(audioEntry.media, "att-a-e1");
  EXPECT_EQ(std::get<MediaRecording>(entries[2]).title(), "Other") << "another entry is left alone";
  EXPECT_EQ(s.model().history().undoCount(), 2);

  // A recording no longer in its cell changes nothing, and leaves no undo entry.
  SketchRecording gone = cut;
  gone.id = "rec-gone";
  // The cell exists but holds no entry with the id "rec-gone". The recording is not added as a new
  // entry; the cell stays at three.
  await(s.media().persistFor({.fileId = std::nullopt, .colKey = column, .taskId = first})(gone));
  EXPECT_EQ(stored(first).size(), 3);
  EXPECT_EQ(s.model().history().undoCount(), 2);

  // Neither an ordinary file nor a link plays inline.
  EXPECT_FALSE(CellPlayback::playableOf(file("att-t"), first, column));
  EXPECT_FALSE(CellPlayback::playableOf(DocLink{"doc-1", "note", "Plan"}, first, column));
}
