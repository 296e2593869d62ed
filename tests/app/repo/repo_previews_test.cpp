/*
 * Builds documents through Repo operations or straight in the core, reads them back as tile
 * previews, one at a time or as the lists of home, folder, archive and trash, and compares the
 * fields. A single preview is read directly, while a list load is a coroutine that pauses on
 * zero-length timers, so the run helpers have to turn a manual clock before a result exists.
 * Tables cover the rules for notes, task lines, kept content, share members and blank documents.
 * The slicing tests put in a clock that moves at each read, so that a load pauses in the middle
 * and documents can change between its slices.
 */
#include <ostream>

#include "base/doc_kinds.h"
#include "repo/first_tiles.h"
#include "repo_ops_test.h"
#include "tasks/schedule.h"

namespace {

using Previews = QList<DocPreview>;

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup in the namespace of DocPreview, and that lookup does not reach into an unnamed one. With
// it a failed comparison names the id and title of the preview instead of its bytes.
void PrintTo(const DocPreview& preview, std::ostream* out) {
  *out << "preview of " << preview.summary.id.toStdString() << " \"" << preview.summary.title.toStdString()
       << '"';
}

namespace {

// A clock whose monotonic time moves stepMs further at every read, as if
// each step of a preview run took that long.
// It also counts the timers made on it: each zero-length delay makes one.
class SteppingClock : public ManualClock {
 public:
  // The step is added before the value is returned: with stepMs at 1 and the manual time standing
  // still, three reads give 1, 2 and 3 ms more than the manual clock. With stepMs at 0 it adds
  // nothing further.
  qint64 monotonicMs() const override {
    extra_ += stepMs;
    return ManualClock::monotonicMs() + extra_;
  }
  // Counts first and calls the hook before the timer exists, so the hook runs while the code
  // asking for the delay is about to pause. A change made there falls between two slices.
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    ++timersMade;
    if (onTimer) onTimer(timersMade);
    return ManualClock::createTimer(std::move(onFire));
  }
  // May be changed in the middle of a test. Setting it back to 0 stops the drift but keeps the
  // time already added.
  qint64 stepMs = 0;
  int timersMade = 0;
  // Gets the running total of timers, this one included, counted since the clock was made and not
  // since a run began. May stay empty.
  std::function<void(int made)> onTimer;

 private:
  // Mutable because reading the clock is const yet moves it. It is never set back, so monotonic
  // time does not run backwards when stepMs changes.
  mutable qint64 extra_ = 0;
};

// Works with the clock standing still, so that a run meets no pause but the one at its start;
// tests that need more pauses use SlicedRunTest and its runCounting.
class RepoPreviewsTest : public RepoOpsTest {
 protected:
  // Runs a preview run to its end; the manual clock fires its zero-length
  // delays.
  Previews run(QCoro::Task<Previews> task) {
    // The first settle brings the task as far as its delay, which only the manual clock can end;
    // advancing by 0 fires it without moving time, and the second settle runs the rest. Without
    // the advance the task would stay at its delay and the check below would fail.
    auto outcome = watch(std::move(task));
    settle(outcome);
    clock.advance(0);
    settle(outcome);
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    // Gives an empty list when the run left no value, so a failed run is reported by the check
    // above and the caller's own checks still run instead of reading an empty optional.
    return outcome->value.value_or(Previews());
  }

  // Writes through the core, so nothing here passes through a Repo operation. An empty title is
  // not written at all, since makeDoc skips it, while one made of spaces is stored as it stands.
  static QString note(const QString& text, const QString& title = {}) {
    const QString id = makeDoc("note", title);
    qen::noteSetText(id, text, repo::nowMs());
    return id;
  }

  // Keeps the order of the list, so use it where the order is part of the result; titlesOf sorts
  // and can only tell which documents are there.
  static QStringList idsOf(const Previews& previews) {
    QStringList ids;
    for (const DocPreview& preview : previews) ids.push_back(preview.summary.id);
    return ids;
  }

  // Sorted: the core lists documents in no fixed order.
  static QStringList titlesOf(const Previews& previews) {
    QStringList titles;
    for (const DocPreview& preview : previews) titles.push_back(preview.summary.title);
    titles.sort();
    return titles;
  }
};

// ---- fields every kind shares ----

TEST_F(RepoPreviewsTest, SummaryAndOverlayFields) {
  const QString id = note("Body", "Groceries");
  await(Repo::setDocColor(id, "#ff8800"));
  await(Repo::setFavorite(id, true));
  await(Repo::setDocOrder(id, 42));
  // The record is put in by hand with one other person, an editor, and the preview is expected to
  // list exactly that one.
  services.shares->shares.insert(
      id, shareRecord(id, ShareRole::owner, {Collaborator{"a@x.org", "Ann", "", ShareRole::editor}}));
  // The flag on the preview tells that an entry for this id exists; the test does not look at the
  // entry's text again.
  Repo::_state._mergePending.set(id, "{}");

  const DocPreview preview = Repo::_preview(id);
  EXPECT_EQ(preview.summary, (DocSummary{id, "note", "Groceries"}));
  EXPECT_EQ(preview.color, "#ff8800");
  EXPECT_TRUE(preview.favorite);
  EXPECT_EQ(preview.order, 42);
  EXPECT_EQ(preview.updatedMs, qen::docUpdatedMs(id));
  ASSERT_EQ(preview.collaborators.size(), 1);
  EXPECT_EQ(preview.collaborators[0].email, "a@x.org");
  EXPECT_TRUE(preview.mergePending);
  // For a kind that counts nothing the badge is -1. An empty deck, folder or task list has 0
  // instead, so the two must not be mixed up.
  EXPECT_EQ(preview.badge, -1);
  // The paper has its default even on a note, which has no page to take it from.
  EXPECT_EQ(preview.sketchPaper, "plain");
}

TEST_F(RepoPreviewsTest, OrderZeroTakesTheEditTime) {
  // Moves the clock on before the note is made, so that its edit time is later than the start of
  // the test.
  clock.advance(5000);
  const QString id = note("x");
  await(Repo::setDocOrder(id, 0));
  const DocPreview preview = Repo::_preview(id);
  // The stored order stays 0; only the preview puts the edit time in its place. A change that
  // wrote the time back into the order would be caught here.
  EXPECT_EQ(Repo::_effOrder(id), 0);
  EXPECT_GT(preview.updatedMs, 0);
  EXPECT_EQ(preview.order, preview.updatedMs);
  EXPECT_FALSE(preview.favorite);
  EXPECT_EQ(preview.color, "");
  EXPECT_TRUE(preview.collaborators.isEmpty());
  EXPECT_FALSE(preview.mergePending);
}

TEST_F(RepoPreviewsTest, DocPreviewNeedsAnExistingDocument) {
  EXPECT_FALSE(Repo::docPreview("missing"));
  const QString id = note("x");
  ASSERT_TRUE(Repo::docPreview(id));
  EXPECT_EQ(Repo::docPreview(id)->summary.id, id);
  // The document is still in the core, so the empty answer after this comes from the ready flag
  // alone.
  Repo::ready.set(false);
  EXPECT_FALSE(Repo::docPreview(id));
}

// ---- notes ----

struct NoteCase {
  const char* name;
  const char* text;
  // An empty string is still written as the property, so the cases without images also show that
  // an empty value is read as no markers.
  const char* images;  // the "images" property
  const char* recordings;
  std::optional<QString> note;
  // How many attachments the tile pins to lines. A recording counts only when it names a line.
  int markers;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class NotePreviewTest : public RepoPreviewsTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NotePreviewTest, TextAndMarkers) {
  const NoteCase& c = GetParam();
  const QString id = note(c.text);
  await(Repo::noteSetProp(id, "images", c.images));
  await(Repo::noteSetRecordings(id, c.recordings));
  const DocPreview preview = Repo::_preview(id);
  EXPECT_EQ(preview.note, c.note);
  EXPECT_EQ(preview.noteAtts.size(), c.markers);
  EXPECT_EQ(preview.badge, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotePreviewTest,
    ::testing::Values(
        NoteCase{"WhitespaceOnlyIsNone", " \n\t ", "", "", std::nullopt, 0},
        NoteCase{"WhitespaceWithAnImageIsEmpty", " \n\t ", R"([{"id":"m1","line":1}])", "", QString(), 1},
        NoteCase{"TrimmedAtBothEndsWithoutMarkers", "  \n  Milk\nEggs  \n", "", "", "Milk\nEggs", 0},
        // Markers sit on line numbers, so the head of the text stays.
        NoteCase{"LeadingSpaceKeptWithAMarker", "  \n  Milk\nEggs  \n", R"([{"id":"m1","line":0}])", "",
                 "  \n  Milk\nEggs", 1},
        NoteCase{"RecordingOnALineIsAMarker", "Talk ", "", R"([{"line":0,"dur":5000}])", "Talk", 1},
        NoteCase{"RecordingWithoutALineIsNot", " Talk ", "", R"([{"dur":5000}])", "Talk", 0},
        NoteCase{"EmptyNote", "", "", "", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepoPreviewsTest, NoteAttachmentsPinnedToLines) {
  const QString id = note("a\nb\nc");
  await(Repo::noteSetProp(id, "atts", R"([{"id":"f","name":"Plan.pdf","mime":"application/pdf"}])"));
  // The list of attachments and their lines are two properties, joined by the attachment's id: "f"
  // here must match the id in "atts", and its 2 comes out as the line.
  await(Repo::noteSetProp(id, "attLines", R"({"f":2})"));
  const DocPreview preview = Repo::_preview(id);
  ASSERT_EQ(preview.noteAtts.size(), 1);
  EXPECT_EQ(preview.noteAtts[0].kind, "pdf");
  EXPECT_EQ(preview.noteAtts[0].line, 2);
}

// ---- sketchpads ----

TEST_F(RepoPreviewsTest, SketchpadWithoutPagesHasNoPageContent) {
  // A fresh sketchpad has no page until one is added, so there is no first page to read. Settings
  // then have no value, while the text is empty and the paper falls back to its default.
  const QString id = makeDoc("sketchpad");
  const DocPreview preview = Repo::_preview(id);
  EXPECT_TRUE(preview.strokes.isEmpty());
  EXPECT_FALSE(preview.sketchSettings);
  EXPECT_EQ(preview.sketchText, "");
  EXPECT_EQ(preview.sketchPaper, "plain");
  EXPECT_EQ(preview.badge, -1);
}

TEST_F(RepoPreviewsTest, SketchpadShowsItsFirstPage) {
  const QString id = makeDoc("sketchpad");
  get(Repo::sketchAddPage(id));
  get(Repo::sketchAddPage(id));
  // Both pages get a stroke, so that a preview that gathered all pages or took the last one would
  // not pass.
  await(Repo::sketchAddStroke(id, 0, R"({"p":[[1,2,0.5]]})"));
  await(Repo::sketchAddStroke(id, 1, R"({"p":[[9,9,0.5]]})"));
  await(Repo::sketchSetPageSettings(id, 0, R"({"bg":"grid"})"));
  await(Repo::sketchSetPageText(id, 0, "Heading"));
  const DocPreview preview = Repo::_preview(id);
  EXPECT_EQ(preview.strokes.texts(), QStringList({R"({"p":[[1,2,0.5]]})"}));
  // The settings come through as the stored JSON text, not taken apart.
  EXPECT_EQ(preview.sketchSettings, R"({"bg":"grid"})");
  EXPECT_EQ(preview.sketchText, "Heading");
}

TEST_F(RepoPreviewsTest, FirstPageStrokesAreAStampReadThroughThePageCache) {
  const QString id = makeDoc("sketchpad");
  get(Repo::sketchAddPage(id));
  // The strokes here are plain words, not JSON: this test compares the texts only, and short ones
  // tell apart what came from the core and what came from the cache.
  await(Repo::sketchAddStroke(id, 0, "s1"));
  const DocPreview before = Repo::_preview(id);
  EXPECT_FALSE(before.strokes.isEmpty());
  EXPECT_EQ(before.strokes.texts(), QStringList({"s1"}));
  // An unchanged page is served from the cache: a marked entry shows it.
  Repo::_state._pageStrokes.put(StrokeCache::keyOf(id, qen::sketchPageStamp(id, 0)), {"cached"});
  // The entry was put under the document's id and the present stamp of page 0. As the page has not
  // changed, its key is the same and the planted text comes back instead of "s1".
  EXPECT_EQ(Repo::_preview(id).strokes.texts(), QStringList({"cached"}));
  // Another page's edit leaves the first page's preview as it was; its own changes it.
  get(Repo::sketchAddPage(id));
  await(Repo::sketchAddStroke(id, 1, "p2"));
  // Adding a page and a stroke on page 1 leaves the stamp of page 0 alone, so a tile that shows
  // page 0 has no reason to be drawn again.
  EXPECT_EQ(Repo::_preview(id).strokes, before.strokes);
  await(Repo::sketchAddStroke(id, 0, "s2"));
  const DocPreview after = Repo::_preview(id);
  // Compares the strokes' identity before any text is read: the stroke added to page 0 must be
  // enough to make the two differ.
  EXPECT_NE(after.strokes, before.strokes);
  EXPECT_EQ(after.strokes.texts(), QStringList({"s1", "s2"}));
  // The cache keeps what is read under its budget: no page holds the texts itself.
  Repo::_state._pageStrokes = StrokeCache();
  EXPECT_EQ(after.strokes.texts(), QStringList({"s1", "s2"}));
  // The cache was emptied just before, so this one entry was put there by reading the texts again:
  // a preview held from earlier can still fetch them from the core.
  EXPECT_EQ(Repo::_state._pageStrokes.size(), 1);
}

// ---- flashcards ----

TEST_F(RepoPreviewsTest, DeckShowsTheFirstTwentyCardsInDeckOrder) {
  const QString deck = makeDoc("flashcards");
  QStringList cards;
  // The fronts have spaces around them on purpose: the stored text is kept as typed and the
  // preview trims it, so "  f0 " is expected as "f0".
  for (int i = 0; i < 25; ++i) cards.push_back(get(Repo::cardAdd(deck, QStringLiteral("  f%1 ").arg(i), "")));
  // Deck order is the card order, not the order of creation.
  await(Repo::cardSetOrder(deck, cards[24], 1));
  await(Repo::cardSetBack(deck, cards[24], "\tback\n"));
  const DocPreview preview = Repo::_preview(deck);
  // Counts the whole deck, not the twenty cards the tile holds.
  EXPECT_EQ(preview.badge, 25);
  ASSERT_EQ(preview.cards.size(), 20);
  ASSERT_EQ(preview.cardBacks.size(), 20);
  EXPECT_EQ(preview.cards[0], "f24");
  EXPECT_EQ(preview.cardBacks[0], "back");
  EXPECT_EQ(preview.cards[1], "f0");
  EXPECT_EQ(preview.cardBacks[1], "");
  // With f24 moved to the front, f0 to f18 fill places 1 to 19, so the twentieth card is f18 and
  // f19 to f23 are cut.
  EXPECT_EQ(preview.cards[19], "f18");
}

TEST_F(RepoPreviewsTest, EmptyDeck) {
  const DocPreview preview = Repo::_preview(makeDoc("flashcards"));
  // A deck without cards still counts them, so the badge is 0 and not -1.
  EXPECT_EQ(preview.badge, 0);
  EXPECT_TRUE(preview.cards.isEmpty());
}

// ---- folders ----

TEST_F(RepoPreviewsTest, FolderListsItsLiveChildrenInItsSortOrder) {
  const QString folder = makeDoc("folder", "Box");
  Repo::setSortMode(folder, "name");
  const QString b = note("", "b");
  const QString blank = note("", "   ");
  const QString a = note("", " a");
  const QString trashed = note("", "aa");
  await(Repo::trashDoc(trashed));
  // An id whose document exists but holds nothing, not even a kind. Together with "missing", which
  // has no document at all, it covers both sorts of child that a folder can name without being
  // able to show it.
  const QString noKind = repo::newId();
  qen::docImport(noKind, doc_kinds::kEmptyUpdate);
  list(folder, {b, blank, a, trashed, noKind, "missing"});

  const DocPreview preview = Repo::_preview(folder);
  // Six ids are listed. The trashed one, the one without a kind and the missing one drop out,
  // which leaves b, blank and a.
  EXPECT_EQ(preview.badge, 3);
  // Titles are used as stored; only blank ones read "Untitled".
  EXPECT_EQ(preview.children, QStringList({"Untitled", " a", "b"}));
  // The previews stand in the same order as the titles above, place by place.
  EXPECT_EQ(idsOf(preview.childPreviews), QStringList({blank, a, b}));
}

TEST_F(RepoPreviewsTest, FolderWhoseChildrenAreAllTrashed) {
  const QString folder = makeDoc("folder");
  const QString child = note("x");
  list(folder, {child});
  await(Repo::trashDoc(child));
  // The folder still lists the child's id; the badge counts live children, not entries of the
  // list.
  const DocPreview preview = Repo::_preview(folder);
  EXPECT_EQ(preview.badge, 0);
  EXPECT_TRUE(preview.children.isEmpty());
  EXPECT_TRUE(preview.childPreviews.isEmpty());
}

TEST_F(RepoPreviewsTest, FolderHoldsFourChildPreviewsAndAllTitles) {
  const QString folder = makeDoc("folder");
  // Sorting by name makes the expected order n0 to n5, which is also the order of creation, so
  // kids can serve as the expected list.
  Repo::setSortMode(folder, "name");
  QStringList kids;
  for (int i = 0; i < 6; ++i) kids.push_back(note("", QStringLiteral("n%1").arg(i)));
  list(folder, kids);
  const DocPreview preview = Repo::_preview(folder);
  EXPECT_EQ(preview.badge, 6);
  EXPECT_EQ(preview.children.size(), 6);
  // Titles are given for all six children, but whole previews only for the first four in sort
  // order.
  EXPECT_EQ(idsOf(preview.childPreviews), kids.first(4));
}

TEST_F(RepoPreviewsTest, NestingStopsTwoLevelsDown) {
  // A chain of three folders with a note at its end: the preview of the top one holds mid, mid
  // holds low, and low holds no previews.
  const QString top = makeDoc("folder", "top");
  const QString mid = makeDoc("folder", "mid");
  const QString low = makeDoc("folder", "low");
  const QString leaf = note("leaf");
  list(top, {mid});
  list(mid, {low});
  list(low, {leaf});

  const DocPreview preview = Repo::_preview(top);
  ASSERT_EQ(preview.childPreviews.size(), 1);
  const DocPreview& midPreview = preview.childPreviews[0];
  EXPECT_EQ(midPreview.summary.id, mid);
  ASSERT_EQ(midPreview.childPreviews.size(), 1);
  const DocPreview& lowPreview = midPreview.childPreviews[0];
  EXPECT_EQ(lowPreview.summary.id, low);
  // The deepest level still counts and names its children.
  EXPECT_TRUE(lowPreview.childPreviews.isEmpty());
  EXPECT_EQ(lowPreview.badge, 1);
  // The leaf was made with text but without a title. Its name here comes from the title alone, so
  // its text "leaf" does not appear.
  EXPECT_EQ(lowPreview.children, QStringList({"Untitled"}));
}

TEST_F(RepoPreviewsTest, SlicedFolderPreviewIsTheSameAsTheDirectOne) {
  const QString top = makeDoc("folder", "top");
  const QString mid = makeDoc("folder", "mid");
  list(top, {mid, note("a", "a"), note("b", "b")});
  list(mid, {note("c", "c")});
  // One stopwatch is handed over by reference. The manual clock stands still during the call, so
  // no slice becomes due and get can finish the task without advancing the clock.
  Stopwatch stopwatch;
  const DocPreview sliced = get(Repo::_previewSliced(top, stopwatch));
  EXPECT_EQ(sliced, Repo::_preview(top));
  // Equality alone would also hold for two previews that were both empty, so the sizes show that
  // both levels were really built.
  EXPECT_EQ(sliced.childPreviews.size(), 3);
  EXPECT_EQ(sliced.childPreviews[0].childPreviews.size(), 1);
}

// ---- task lists ----

struct TaskSpec {
  // Also the task's name within the case: "@p" in the settings stands for the id of the task
  // titled p. Titles must therefore be unique in a case, and a title used this way must not begin
  // another that is used so too.
  const char* title;
  // Belongs to the nearest top-level task before it in the list. With none before it, it counts as
  // top-level itself, as the case SubTaskFirstIsTopLevel shows.
  bool sub = false;
  bool done = false;
  const char* date = "";  // "completed_date"
};

struct TaskCase {
  const char* name;
  std::vector<TaskSpec> tasks;  // in list order
  const char* settings;
  const char* lines;
  // The number of open tasks, sub-tasks and hidden ones included: a collapsed p with two open
  // sub-tasks and an open q give 4, though only two lines show.
  int badge;
};

void PrintTo(const TaskCase& c, std::ostream* out) { *out << c.name; }

// "- " for a sub-task, "~" for a ghost, [x] or [ ] and the count when it is not 0.
QString describe(const QList<TaskLine>& lines) {
  QStringList out;
  for (const TaskLine& line : lines) {
    QString text =
        (line.sub ? "- " : "") + QString(line.ghost ? "~" : "") + (line.done ? "[x] " : "[ ] ") + line.text;
    // A count of 0 is left out, so a parent whose sub-tasks all stand in the other part of the
    // tile reads as a plain line.
    if (line.count) text += QStringLiteral(" (%1)").arg(line.count);
    out.push_back(text);
  }
  return out.join(" | ");
}

class TaskLinesTest : public RepoPreviewsTest, public ::testing::WithParamInterface<TaskCase> {};

TEST_P(TaskLinesTest, Lines) {
  const TaskCase& c = GetParam();
  const QString list = makeDoc("tasklist");
  double order = 1000;
  QHash<QString, QString> idOf;
  for (const TaskSpec& spec : c.tasks) {
    // The order is raised before it is used, so the tasks get 2000, 3000 and so on, and list order
    // is the order in which the case names them.
    const QString id = get(Repo::taskAdd(list, order += 1000, spec.sub));
    await(Repo::taskSetField(list, id, "title", spec.title));
    if (spec.done) await(Repo::taskSetCompleted(list, id, true));
    // Written after the completion, so the date in the row is the one the case gives, whatever
    // completing has put there. Open tasks get an empty one.
    await(Repo::taskSetField(list, id, "completed_date", spec.date));
    idOf.insert(spec.title, id);
  }
  QString settings = c.settings;
  // The ids exist only once the tasks are made, so the settings are filled in here and stored
  // after the tasks. Settings without a placeholder pass through unchanged.
  for (auto it = idOf.cbegin(); it != idOf.cend(); ++it) settings.replace("@" + it.key(), it.value());
  await(Repo::taskSetListSettings(list, settings));

  const DocPreview preview = Repo::_preview(list);
  EXPECT_EQ(describe(preview.tasks), c.lines);
  EXPECT_EQ(preview.badge, c.badge);
}

// In the case of an open p with completed s1 (01-02) and s2 (01-05), p shows first as an open line
// without a count. It comes again as a ghost among the completed, ahead of q (01-03) because s2 is
// newer, with s2 before s1 under it. Settings may hold entries that are no ids, like the 7 beside
// "@p", or be cut short, like the one without its closing brace; neither may break the tile.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskLinesTest,
    ::testing::Values(
        TaskCase{"OpenThenCompletedNewestFirst",
                 {{"a"}, {"b", false, true, "2026-01-02"}, {"c"}, {"d", false, true, "2026-01-05"}},
                 "",
                 "[ ] a | [ ] c | [x] d | [x] b",
                 2},
        TaskCase{"CompletedOldestFirstWhenAsked",
                 {{"b", false, true, "2026-01-02"}, {"d", false, true, "2026-01-05"}},
                 R"({"completedSortAsc":true})",
                 "[x] b | [x] d",
                 0},
        // Equal dates keep manual order.
        TaskCase{"EqualDatesInManualOrder",
                 {{"b", false, true, "2026-01-02"}, {"a", false, true, "2026-01-02"}},
                 "",
                 "[x] b | [x] a",
                 0},
        TaskCase{"OpenParentWithSubTasks",
                 {{"p"}, {"s1", true}, {"s2", true}, {"q"}},
                 "",
                 "[ ] p (2) | - [ ] s1 | - [ ] s2 | [ ] q",
                 4},
        TaskCase{"CollapsedParentHidesItsOpenSubTasks",
                 {{"p"}, {"s1", true}, {"s2", true}, {"q"}},
                 R"({"collapsed":["@p",7]})",
                 "[ ] p (2) | [ ] q",
                 4},
        // The ghost shows its open sub-tasks even while collapsed, and the
        // parent shows again among the completed.
        TaskCase{"CompletedParentWithAnOpenSubTaskIsAGhost",
                 {{"p", false, true, "2026-01-03"}, {"s", true}},
                 R"({"collapsed":["@p"]})",
                 "~[x] p (1) | - [ ] s | [x] p",
                 1},
        TaskCase{"OpenParentWithCompletedSubTasksIsAGhostAmongTheCompleted",
                 {{"p"},
                  {"s1", true, true, "2026-01-02"},
                  {"s2", true, true, "2026-01-05"},
                  {"q", false, true, "2026-01-03"}},
                 "",
                 "[ ] p | ~[ ] p (2) | - [x] s2 | - [x] s1 | [x] q",
                 1},
        TaskCase{"CompletedParentWithCompletedSubTasks",
                 {{"p", false, true, "2026-01-01"}, {"s1", true, true, "2026-01-02"}},
                 "",
                 "[x] p (1) | - [x] s1",
                 0},
        // Collapsing in the completed part hides the sub-tasks of a completed
        // entry, never those of a ghost.
        TaskCase{"CollapsedDone",
                 {{"p", false, true, "2026-01-01"},
                  {"s1", true, true, "2026-01-02"},
                  {"q"},
                  {"s2", true, true, "2026-01-04"}},
                 R"({"collapsedDone":["@p","@q"]})",
                 "[ ] q | ~[ ] q (1) | - [x] s2 | [x] p (1)",
                 1},
        TaskCase{"SubTaskFirstIsTopLevel",
                 {{"s", true}, {"t", true}, {"p"}},
                 "",
                 "[ ] s (1) | - [ ] t | [ ] p",
                 3},
        TaskCase{"UnreadableSettingsCollapseNothing",
                 {{"p"}, {"s", true}},
                 R"({"collapsed":["@p"])",
                 "[ ] p (1) | - [ ] s",
                 2},
        TaskCase{"EmptyList", {}, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// For tiles whose tasks need fields that the table's cases lack, such as a column's value or a
// named parent, or whose settings change during the test.
class TaskTileTest : public RepoPreviewsTest {
 protected:
  void SetUp() override {
    RepoPreviewsTest::SetUp();
    list = makeDoc("tasklist");
  }
  // The order is the caller's, so a row can be placed anywhere in the list. The extra fields are
  // written after the title and would replace it if they named it too.
  QString task(const QString& title, double order, bool sub = false,
               const QHash<QString, QString>& fields = {}) {
    const QString id = get(Repo::taskAdd(list, order, sub));
    await(Repo::taskSetField(list, id, "title", title));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
      await(Repo::taskSetField(list, id, it.key(), it.value()));
    return id;
  }
  // Builds the preview anew at each call, so a test can change the settings and compare again.
  QString lines() { return describe(Repo::_preview(list).tasks); }
  QString list;
};

TEST_F(TaskTileTest, SubTaskMovedAwayFromItsParentShowsUnderIt) {
  const QString p = task("p", 2000);
  task("q", 3000);
  // By its order this row follows q and would hang under q. The field "sp", made of the parent's
  // id, an @ and the row's own order, names p, and that goes before the position.
  task("s", 4000, true, {{"sp", p + "@4000.0"}});
  EXPECT_EQ(lines(), "[ ] p (1) | - [ ] s | [ ] q");
}

TEST_F(TaskTileTest, SubTaskOfAMissingParentIsTopLevel) {
  task("p", 2000);
  // Stands right after p and is marked as a sub-task, yet the parent it names is not in the list.
  // It becomes a top-level line and is not handed to the row before it.
  task("s", 3000, true, {{"sp", "1234@3000.0"}});
  EXPECT_EQ(lines(), "[ ] p | [ ] s");
}

TEST_F(TaskTileTest, ColumnSortKeepsSubTasksUnderTheirParents) {
  task("a", 2000, false, {{"priority", "3"}});
  task("b", 3000, false, {{"priority", "1"}});
  task("c", 4000);
  task("p", 5000, false, {{"priority", "5"}});
  task("s1", 6000, true, {{"priority", "2"}});
  task("s2", 7000, true, {{"priority", "1"}});
  await(Repo::taskSetListSettings(list, R"({"sortMode":"number","colTypes":{"priority":"number"}})"));
  // By number b (1) comes first, then a (3) and p (5), and c without a value goes last. Within p
  // its sub-tasks are sorted too, s2 (1) before s1 (2), but they do not mix with the top-level
  // rows.
  EXPECT_EQ(lines(), "[ ] b | [ ] a | [ ] p (2) | - [ ] s2 | - [ ] s1 | [ ] c");

  // A column sort wins over the mode; a number column puts the rows without a value last either way, as
  // the list does.
  await(Repo::taskSetListSettings(
      list,
      R"({"sortMode":"number","columnSort":{"key":"priority","asc":false},"colTypes":{"priority":"number"}})"));
  // Descending turns the order of both levels, yet c stays at the end because it has no value.
  EXPECT_EQ(lines(), "[ ] p (2) | - [ ] s1 | - [ ] s2 | [ ] a | [ ] b | [ ] c");

  // This user's choice wins over the list's.
  Repo::setTasklistViewPrefs(list, {{"cs", stored_json::Value(stored_json::Object{
                                               {"key", stored_json::Value(QStringLiteral("title"))}})}});
  EXPECT_EQ(lines(), "[ ] a | [ ] b | [ ] c | [ ] p (2) | - [ ] s1 | - [ ] s2");
  Repo::setTasklistViewPrefs(
      list, {{"sm", stored_json::Value(QStringLiteral("manual"))}, {"cs", stored_json::Value()}});
  // The null takes this user's column choice back, so the list's own descending column counts
  // again. It wins over the "manual" mode chosen here, which by itself would have given a, b, c,
  // p.
  EXPECT_EQ(lines(), "[ ] p (2) | - [ ] s1 | - [ ] s2 | [ ] a | [ ] b | [ ] c");
}

TEST_F(TaskTileTest, CompletedDirectionFromThisUsersChoice) {
  task("x", 2000, false, {{"completed_date", "2026-01-01"}});
  task("y", 3000, false, {{"completed_date", "2026-01-02"}});
  // The dates were written while the tasks were open; the order expected below holds only if
  // completing a task leaves such a date in place.
  for (const TaskRow& row : get(Repo::loadTasks(list))) await(Repo::taskSetCompleted(list, row.id, true));
  await(Repo::taskSetListSettings(list, R"({"completedSortAsc":false})"));
  EXPECT_EQ(lines(), "[x] y | [x] x");
  Repo::setTasklistViewPrefs(list, {{"ca", stored_json::Value(true)}});
  // The list still says newest first. The value kept for this user turns the order around without
  // the list's settings being touched.
  EXPECT_EQ(lines(), "[x] x | [x] y");
}

// A list as people keep them: parents with sub-tasks, completed rows among
// them, a custom column sorted, a collapsed parent, schedules, long notes and
// a row whose order a peer spoiled. The tile shows the same lines whichever
// way the rows are read.
TEST_F(TaskTileTest, LongListWithSubTasksCompletedRowsAndAColumnSort) {
  QHash<QString, QString> idOf;
  for (int i = 0; i < 24; ++i) {
    // Each number decides the row's part: in every four rows the second and third are sub-tasks,
    // every sixth is completed from r05 on, and every eighth from r03 on has a schedule. For r23
    // the cost is 23 * 13 % 9 = 2, it is top-level, and it is completed.
    const QString title = QStringLiteral("r%1").arg(i, 2, 10, QChar(u'0'));
    QHash<QString, QString> fields = {{"Cost", QString::number(i * 13 % 9)},
                                      {"notes", QStringLiteral("note of %1 ").repeated(20).arg(title)}};
    if (i % 6 == 5)
      fields.insert("completed_date", QStringLiteral("2026-01-%1").arg(i * 5 % 28 + 1, 2, 10, QChar(u'0')));
    if (i % 8 == 3)
      fields.insert("deadline", QStringLiteral("2026-03-%1T09:00:00").arg(i + 1, 2, 10, QChar(u'0')));
    if (i % 8 == 3) fields.insert("dur", "30");
    const QString id = task(title, 1000.0 * (i + 1), i % 4 == 1 || i % 4 == 2, fields);
    if (i % 6 == 5) await(Repo::taskSetCompleted(list, id, true));
    idOf.insert(title, id);
  }
  // Written through the core, as a peer's change would arrive. The row r13 was a sub-task of r12
  // and loses its place with its order.
  qen::taskSetField(list, idOf["r13"], "order", "not a number", repo::nowMs());
  await(Repo::taskSetListSettings(
      list, QStringLiteral(R"({"columnSort":{"key":"Cost","asc":true},"colTypes":{"Cost":"number"},)"
                           R"("collapsed":["%1"]})")
                .arg(idOf["r08"])));
  const DocPreview preview = Repo::_preview(list);
  // Sorted by Cost; r13, whose order does not read, goes last by its id's time and so under r23.
  EXPECT_EQ(describe(preview.tasks),
            "[ ] r00 (2) | - [ ] r01 | - [ ] r02 | [ ] r07 | [ ] r16 (1) | - [ ] r18 | ~[x] r23 (1) | "
            "- [ ] r13 | [ ] r03 | [ ] r12 (1) | - [ ] r14 | [ ] r19 | [ ] r08 (2) | [ ] r15 | [ ] r04 (1) | "
            "- [ ] r06 | [ ] r20 (2) | - [ ] r21 | - [ ] r22 | [x] r11");
  // Of the 24 rows r05, r11, r17 and r23 are completed. The two hidden under the collapsed r08
  // still count. In the tile, r11 is the twentieth line and so the last, and completed rows that
  // would follow it do not show.
  EXPECT_EQ(preview.badge, 20);
  QStringList dues;
  for (const TaskLine& line : preview.tasks)
    if (line.due) dues.push_back(line.text + " " + line.due->toString(Qt::ISODate));
  // Three rows have a schedule, but r11 is completed and its line carries no due time. The other
  // two start at 09:00 and last 30 minutes, so the time shown is 09:30.
  EXPECT_EQ(dues.join(" | "), "r03 2026-03-04T09:30:00 | r19 2026-03-20T09:30:00");
}

TEST_F(RepoPreviewsTest, TaskTileHoldsTwentyLines) {
  const QString list = makeDoc("tasklist");
  for (int i = 0; i < 30; ++i) {
    const QString id = get(Repo::taskAdd(list, 1000.0 * (i + 1), false));
    await(Repo::taskSetField(list, id, "title", QStringLiteral("t%1").arg(i)));
  }
  const DocPreview preview = Repo::_preview(list);
  // The badge counts all open tasks, also the ten for which the tile has no line.
  EXPECT_EQ(preview.badge, 30);
  ASSERT_EQ(preview.tasks.size(), 20);
  EXPECT_EQ(preview.tasks[19].text, "t19");
}

TEST_F(RepoPreviewsTest, OpenLinesCarryTheEndOfTheirSchedule) {
  const QString list = makeDoc("tasklist");
  const QString timed = get(Repo::taskAdd(list, 1000, false));
  await(Repo::taskSetField(list, timed, "deadline", "2026-03-04T10:00:00"));
  await(Repo::taskSetField(list, timed, "dur", "90"));
  const QString sub = get(Repo::taskAdd(list, 2000, true));
  await(Repo::taskSetField(list, sub, "deadline", "2026-03-05T00:00:00"));
  await(Repo::taskSetField(list, sub, "allDay", "1"));
  const QString plain = get(Repo::taskAdd(list, 3000, false));
  const QString done = get(Repo::taskAdd(list, 4000, false));
  await(Repo::taskSetField(list, done, "deadline", "2026-03-04T10:00:00"));
  await(Repo::taskSetCompleted(list, done, true));

  // Works out the end with the schedule code itself, straight from the stored fields. It takes the
  // result without asking whether there is one, so call it only for a task that has a deadline.
  const auto endOf = [&](const QString& task) {
    return TaskSchedule::read([&](const QString& key) { return qen::taskField(list, task, key); })->end();
  };
  const DocPreview preview = Repo::_preview(list);
  ASSERT_EQ(preview.tasks.size(), 4);
  EXPECT_EQ(preview.tasks[0].due, endOf(timed));
  // A fixed value beside the computed one, so that a mistake shared by the schedule code and the
  // preview would show: 10:00 and 90 minutes give 11:30.
  EXPECT_EQ(preview.tasks[0].due, QDateTime(QDate(2026, 3, 4), QTime(11, 30)));
  EXPECT_EQ(preview.tasks[1].due, endOf(sub));
  EXPECT_FALSE(preview.tasks[2].due);
  // Completed lines carry none.
  EXPECT_FALSE(preview.tasks[3].due);
}

// ---- the views' lists ----

TEST_F(RepoPreviewsTest, HomeLeavesOutTrashArchiveFolderChildrenAndDemoDocuments) {
  const QString shown = note("", "shown");
  const QString folder = makeDoc("folder", "folder");
  const QString inFolder = note("", "in folder");
  const QString trashedFolder = makeDoc("folder", "trashed folder");
  const QString inTrashedFolder = note("", "in trashed folder");
  const QString archived = note("", "archived");
  const QString trashed = note("", "trashed");
  const QString demo = note("", "demo");
  const QString demoFolder = makeDoc("folder", "demo folder");
  const QString inDemoFolder = note("", "in demo folder");
  const QString noKind = repo::newId();
  qen::docImport(noKind, doc_kinds::kEmptyUpdate);
  list(folder, {inFolder});
  list(trashedFolder, {inTrashedFolder});
  list(demoFolder, {inDemoFolder});
  await(Repo::trashDoc(trashedFolder));
  await(Repo::archiveDoc(archived));
  await(Repo::trashDoc(trashed));
  // Only the ids named here count as demo documents. The note inside the demo folder is left out
  // of the set on purpose, to see what becomes of it.
  Repo::_state._demoSandboxIds = {demo, demoFolder};

  const Previews home = run(Repo::loadPreviews());
  // The note in the demo folder shows, since neither its own id is a demo one nor does its hidden
  // folder hold it back. The note in the trashed folder stays off home although it is not in the
  // trash itself.
  EXPECT_EQ(titlesOf(home), QStringList({"folder", "in demo folder", "shown"}));
  // The folder's preview is the sliced one, with its child.
  const auto folderPreview =
      std::ranges::find(home, folder, [](const DocPreview& p) { return p.summary.id; });
  // Stops the test here if the folder is not there, since the next line reads through the
  // iterator.
  ASSERT_NE(folderPreview, home.end());
  EXPECT_EQ(idsOf(folderPreview->childPreviews), QStringList({inFolder}));
  EXPECT_TRUE(idsOf(home).contains(shown));
}

// At start-up the home has the tiles it picks from every tile's head built
// ahead of the others, and the whole list after them.
TEST_F(RepoPreviewsTest, HomeBuildsTheTilesItPicksAheadOfTheOthers) {
  const QString a = note("alpha text", "a");
  const QString b = note("beta text", "b");
  const QString c = note("gamma text", "c");
  const QString folder = makeDoc("folder", "f");
  list(folder, {note("kid text", "kid")});
  QStringList heads;
  bool headsDrawNothing = true;
  Previews early;
  QStringList rest;
  Repo::FirstTiles first;
  // Gets the head of each home tile: enough to choose by, but with no note text and no child
  // previews yet. The ids it returns, in its order, are the tiles built first.
  first.pick = [&](const Previews& all) {
    for (const DocPreview& head : all) {
      heads.push_back(head.summary.id);
      headsDrawNothing = headsDrawNothing && !head.note && head.childPreviews.isEmpty();
    }
    return QStringList({c, folder});
  };
  first.shown = [&](const Previews& previews, const QStringList& later) {
    early = previews;
    rest = later;
  };
  const Previews home = run(Repo::loadHomePreviews(first));
  EXPECT_EQ(QSet<QString>(heads.cbegin(), heads.cend()), QSet<QString>({a, b, c, folder}));
  // The set above would hide a repeated id. Each call of pick adds to heads, so four entries also
  // show that it was called once.
  EXPECT_EQ(heads.size(), 4);
  EXPECT_TRUE(headsDrawNothing);
  ASSERT_EQ(idsOf(early), QStringList({c, folder}));
  EXPECT_EQ(early[0].note, "gamma text");
  EXPECT_EQ(idsOf(early[1].childPreviews).size(), 1);
  QStringList later = heads;
  later.removeAll(c);
  later.removeAll(folder);
  // The tiles still to come are named in the order of the heads, without the two that were picked.
  EXPECT_EQ(rest, later);
  // The whole list holds each tile once, as the plain load builds it.
  const auto byId = [](Previews previews) {
    // Sorted by id before comparing, since the two loads need not give the tiles in the same
    // order.
    std::ranges::sort(previews, {}, [](const DocPreview& p) { return p.summary.id; });
    return previews;
  };
  EXPECT_EQ(byId(home), byId(run(Repo::loadPreviews())));
}

// The heads the home sorts by, read for every document at once, are what each
// document's own preview reads: the overlays over the core's values, but a
// shared folder's member by its own values, and the edit time for order zero.
TEST_F(RepoPreviewsTest, TheHeadsThePickSortsByAreEachDocumentsOwn) {
  const QString overlaid = note("", "overlaid");
  await(Repo::setDocColor(overlaid, "#ff8800"));
  await(Repo::setFavorite(overlaid, true));
  // A sum with no short decimal form: it comes back equal only if the order is kept to the last
  // bit on its way through storage.
  await(Repo::setDocOrder(overlaid, 0.1 + 0.2));
  clock.advance(5000);
  const QString unordered = note("", "unordered");
  await(Repo::setDocOrder(unordered, 0));
  const QString root = makeDoc("folder", "root");
  const QString member = note("member text", "member");
  services.shares->share(root, root);
  services.shares->share(member, root);
  await(Repo::setFavorite(member, true));
  await(Repo::setDocColor(member, "#00aa00"));
  // Written in the core and not through Repo, so this is the document's own order; the head must
  // show 7 for a member of a shared folder.
  qen::setDocOrder(member, 7, repo::nowMs());
  const QString sketch = makeDoc("sketchpad", "two\nlines");

  Previews heads;
  Repo::FirstTiles first;
  first.pick = [&](const Previews& all) {
    heads = all;
    // Picks nothing. The heads are all this test wants, and they are copied so that they can be
    // compared after the run.
    return QStringList();
  };
  // Does nothing, but is there: calling an empty std::function would throw.
  first.shown = [](const Previews&, const QStringList&) {};
  run(Repo::loadHomePreviews(first));
  // The member is among the five although it belongs to a share: sync is quiet, and both it and
  // the share's root hold content.
  ASSERT_EQ(heads.size(), 5);
  for (const DocPreview& head : heads) {
    SCOPED_TRACE(head.summary.title.toStdString());
    const DocPreview own = Repo::_preview(head.summary.id);
    EXPECT_EQ(head.summary, own.summary);
    EXPECT_EQ(head.color, own.color);
    EXPECT_EQ(head.favorite, own.favorite);
    EXPECT_EQ(head.order, own.order);
    EXPECT_EQ(head.updatedMs, own.updatedMs);
  }
  const auto headOf = [&](const QString& id) {
    // Reads the result of the search without a check, so it may be asked only for ids that are in
    // the list.
    return *std::ranges::find(heads, id, [](const DocPreview& p) { return p.summary.id; });
  };
  EXPECT_EQ(headOf(overlaid).color, "#ff8800");
  EXPECT_TRUE(headOf(overlaid).favorite);
  EXPECT_EQ(headOf(overlaid).order, 0.1 + 0.2);
  EXPECT_EQ(headOf(unordered).order, headOf(unordered).updatedMs);
  EXPECT_EQ(headOf(member).order, 7);
  EXPECT_TRUE(headOf(member).favorite);
  EXPECT_EQ(headOf(sketch).summary, (DocSummary{sketch, "sketchpad", "two\nlines"}));
}

TEST_F(RepoPreviewsTest, ListsAreEmptyWhileAnAccountSwitchRuns) {
  note("x");
  const QString folder = makeDoc("folder");
  list(folder, {note("y")});
  Repo::_state._accountSwitching = true;
  EXPECT_TRUE(run(Repo::loadPreviews()).isEmpty());
  EXPECT_TRUE(run(Repo::folderPreviews(folder)).isEmpty());
  EXPECT_TRUE(run(Repo::archivePreviews()).isEmpty());
  EXPECT_TRUE(run(Repo::trashPreviews()).isEmpty());
  Repo::_state._accountSwitching = false;
  // The same documents show again once the flag is down, so the empty lists came from it. There
  // are two because the note y stands in the folder.
  EXPECT_EQ(run(Repo::loadPreviews()).size(), 2);
}

TEST_F(RepoPreviewsTest, HomeIsEmptyBeforeStart) {
  note("x");
  Repo::ready.set(false);
  EXPECT_TRUE(run(Repo::loadPreviews()).isEmpty());
}

TEST_F(RepoPreviewsTest, FolderViewTakesLiveChildrenInStoredOrder) {
  const QString folder = makeDoc("folder");
  // Set to show that it is not applied here: by name the result would be a, archived, z. The
  // preview of a folder's tile does sort its children by this mode.
  Repo::setSortMode(folder, "name");
  const QString z = note("", "z");
  const QString archived = note("", "archived");
  const QString trashed = note("", "trashed");
  const QString a = note("", "a");
  await(Repo::archiveDoc(archived));
  await(Repo::trashDoc(trashed));
  list(folder, {z, "missing", archived, trashed, a});
  // An archived child stays in its folder's view; only the trashed one and the id without a
  // document drop out.
  EXPECT_EQ(idsOf(run(Repo::folderPreviews(folder))), QStringList({z, archived, a}));
}

TEST_F(RepoPreviewsTest, ArchiveAndTrashAtAnyDepth) {
  const QString folder = makeDoc("folder", "folder");
  const QString deepArchived = note("", "deep archived");
  const QString deepTrashed = note("", "deep trashed");
  const QString archivedAndTrashed = note("", "both");
  const QString plain = note("", "plain");
  list(folder, {deepArchived, deepTrashed, archivedAndTrashed, plain});
  await(Repo::archiveDoc(deepArchived));
  await(Repo::trashDoc(deepTrashed));
  await(Repo::archiveDoc(archivedAndTrashed));
  await(Repo::trashDoc(archivedAndTrashed));
  EXPECT_EQ(titlesOf(run(Repo::archivePreviews())), QStringList({"deep archived"}));
  // A document that is both archived and trashed is found in the trash only, and so is missing
  // from the archive above.
  EXPECT_EQ(titlesOf(run(Repo::trashPreviews())), QStringList({"both", "deep trashed"}));
}

// ---- content read again only after a change ----

const DocPreview* previewOf(const Previews& previews, const QString& id) {
  // The pointer leads into the list handed over, so keep that list alive and unchanged while using
  // it; a list made only for the call would leave it dangling. It is null when the id is not
  // there.
  const auto found = std::ranges::find(previews, id, [](const DocPreview& p) { return p.summary.id; });
  return found == previews.end() ? nullptr : &*found;
}

// A preview built anew holds strings read anew from the core; one kept from
// the last list shares them with it.
TEST_F(RepoPreviewsTest, AnEditReadsAgainOnlyTheEditedDocument) {
  const QString edited = note("first words", "edited");
  const QString other = note("other words", "other");
  const QString tasks = makeDoc("tasklist", "tasks");
  const QString task = get(Repo::taskAdd(tasks, 1000, false));
  await(Repo::taskSetField(tasks, task, "title", "buy milk"));
  // This first load fills what is kept. The list stays alive to the end of the test, so its
  // strings can be compared with later ones by shared data and not just by equal text.
  const Previews before = run(Repo::loadPreviews());
  ASSERT_EQ(before.size(), 3);

  await(Repo::noteSetText(edited, "second words"));
  const Previews after = run(Repo::loadPreviews());
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(previewOf(after, edited)->note, "second words");
  // The time has to follow the edit along with the text, since a preview with an order of 0 is
  // sorted by it.
  EXPECT_EQ(previewOf(after, edited)->updatedMs, qen::docUpdatedMs(edited));
  EXPECT_TRUE(previewOf(after, other)->note->isSharedWith(*previewOf(before, other)->note));
  EXPECT_TRUE(previewOf(after, tasks)->tasks.isSharedWith(previewOf(before, tasks)->tasks));
  EXPECT_EQ(previewOf(after, tasks)->tasks.value(0).text, "buy milk");

  // Reading them leaves them kept: the next list shares the edited one's too.
  const Previews again = run(Repo::loadPreviews());
  EXPECT_TRUE(previewOf(again, edited)->note->isSharedWith(*previewOf(after, edited)->note));
}

struct ChangeCase {
  const char* name;
  // An operation of the repository, or a change made in the core behind its back.
  std::function<QCoro::Task<>(QString id)> change;
  // The note's tile on home after the change, as describe() tells it; empty when home does not show it.
  QString home;
  // When set, the note must also be found in the trash with its old text; otherwise the trash must
  // not show it.
  bool inTrash = false;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class KeptContentTest : public RepoPreviewsTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  static QString describe(const DocPreview& preview) {
    // Title, text and colour, each part there even when empty: after an edit the untouched colour
    // leaves the end bare, as in "old|new text|".
    return preview.summary.title + u'|' + preview.note.value_or(QString()) + u'|' + preview.color;
  }
};

// A document changed in any way shows the change on its tile at the next
// list, wherever the change came from; the document beside it stays as it was.
TEST_P(KeptContentTest, TheNextListShowsTheChange) {
  const ChangeCase& c = GetParam();
  const QString id = note("old text", "old");
  const QString beside = note("beside", "beside");
  // Loaded once before the change, so that there is kept content that could wrongly be shown
  // again.
  const Previews before = run(Repo::loadPreviews());
  ASSERT_TRUE(previewOf(before, id));
  await(c.change(id));

  const Previews home = run(Repo::loadPreviews());
  const DocPreview* shown = previewOf(home, id);
  // A null pointer becomes an empty string, which is what a case states when home should not show
  // the note.
  EXPECT_EQ(shown ? describe(*shown) : QString(), c.home);
  ASSERT_TRUE(previewOf(home, beside));
  EXPECT_EQ(describe(*previewOf(home, beside)), "beside|beside|");
  const Previews trash = run(Repo::trashPreviews());
  const DocPreview* trashed = previewOf(trash, id);
  EXPECT_EQ(trashed ? trashed->note.value_or(QString()) : QString(), c.inTrash ? "old text" : "");
}

// What another device wrote, merged into the core as a sync pass does: no
// operation of this window tells of it.
QCoro::Task<> mergeFromAfar(QString id, QString text) {
  const QString scratch = QStringLiteral("scratch-afar");
  // The copy starts from the document's own export, so the text written into it comes back as a
  // later change to the same content when it is imported.
  qen::docImport(scratch, *qen::docExport(id));
  qen::noteSetText(scratch, text, repo::nowMs());
  qen::docImport(id, *qen::docExport(scratch));
  // Left in place, the copy would be one more note for home to show.
  qen::docRemove(scratch);
  co_return;
}

// The document dropped and made again from other bytes under its id, as a
// rebaseline does.
QCoro::Task<> madeAnew(QString id, QString text) {
  const QString scratch = QStringLiteral("scratch-anew");
  qen::createDoc(scratch, QStringLiteral("note"), repo::nowMs());
  // The new bytes know nothing of the old document, so the title the case expects has to be
  // written again.
  qen::setDocTitle(scratch, QStringLiteral("old"), repo::nowMs());
  qen::noteSetText(scratch, text, repo::nowMs());
  // Removed before the import, so that the new bytes take the document's place and are not merged
  // into what it held.
  qen::docRemove(id);
  qen::docImport(id, *qen::docExport(scratch));
  qen::docRemove(scratch);
  co_return;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptContentTest,
    ::testing::Values(
        ChangeCase{"Edit", [](QString id) { return Repo::noteSetText(id, "new text"); }, "old|new text|"},
        ChangeCase{"Rename", [](QString id) { return Repo::setDocTitle(id, "new"); }, "new|old text|"},
        ChangeCase{"Colour", [](QString id) { return Repo::setDocColor(id, "#112233"); },
                   "old|old text|#112233"},
        ChangeCase{"FromAfar", [](QString id) { return mergeFromAfar(id, "far text"); }, "old|far text|"},
        ChangeCase{"MadeAnew", [](QString id) { return madeAnew(id, "anew text"); }, "old|anew text|"},
        ChangeCase{"Trash", [](QString id) { return Repo::trashDoc(id); }, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the share-member rule ----

enum class Sync { quiet, progress, pendingRemote, rebaselining };

struct ShareCase {
  const char* name;
  Sync sync;
  // When false, the share names a root for which no document exists, and the member stays off home
  // even with sync quiet.
  bool rootExists;
  bool kept;  // moved out of the share and kept
  bool shown;
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

class ShareMemberTest : public RepoPreviewsTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareMemberTest, OnHomeOnlyOnceSyncIsQuietAndBothHoldContent) {
  const ShareCase& c = GetParam();
  const QString root = makeDoc("folder", "root");
  const QString member = note("", "member");
  services.shares->share(member, c.rootExists ? root : QStringLiteral("elsewhere"));
  services.shares->share(root, root);
  if (c.kept) Repo::_state._shareMoveKeep.insert(member);
  // One of three steps done: sync counts as running. The kept member must show even so.
  if (c.sync == Sync::progress) Repo::syncProgress.set(ProgressCount{1, 3});
  if (c.sync == Sync::pendingRemote) Repo::pendingRemoteIds = {member};
  // Names the share's root, not the member: members stay off home while their root is being made
  // anew.
  if (c.sync == Sync::rebaselining) Repo::_state._rebaselining = {root};

  const QStringList titles = titlesOf(run(Repo::loadPreviews()));
  EXPECT_EQ(titles.contains("member"), c.shown) << titles.join(",").toStdString();
  // The share's root is its own share, never a member.
  EXPECT_TRUE(titles.contains("root"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShareMemberTest,
    ::testing::Values(ShareCase{"Quiet", Sync::quiet, true, false, true},
                      ShareCase{"WhileSyncing", Sync::progress, true, false, false},
                      ShareCase{"WhileRemoteChangesWait", Sync::pendingRemote, true, false, false},
                      ShareCase{"WhileRebaselining", Sync::rebaselining, true, false, false},
                      ShareCase{"RootMissing", Sync::quiet, false, false, false},
                      ShareCase{"KeptShowsWhileSyncing", Sync::progress, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepoPreviewsTest, ShareMemberWithoutContentStaysOffHome) {
  const QString root = makeDoc("folder", "root");
  // A shell: the share named it, its content has not arrived.
  const QString shell = repo::newId();
  qen::docImport(shell, doc_kinds::kEmptyUpdate);
  const QString member = note("", "member");
  services.shares->share(root, root);
  services.shares->share(shell, root);
  services.shares->share(member, root);
  // The member beside the shell shows, so the share and the state of sync hold nothing back; what
  // keeps the shell off is its missing content.
  EXPECT_EQ(titlesOf(run(Repo::loadPreviews())), QStringList({"member", "root"}));
}

// ---- slicing ----

TEST_F(RepoPreviewsTest, YieldGivesWayOnceFourMillisecondsPassed) {
  Stopwatch stopwatch;
  clock.advance(3);
  // At 3 ms the slice still has time, so the call is done at once without a timer.
  const auto early = watch(Repo::_previewYield(stopwatch));
  EXPECT_TRUE(early->done);
  clock.advance(1);
  const auto due = watch(Repo::_previewYield(stopwatch));
  settle(due);
  // At 4 ms it waits on a zero-length delay. Settling alone cannot end that, since the timer
  // belongs to the manual clock and fires when the clock is advanced, even by 0.
  EXPECT_FALSE(due->done);
  clock.advance(0);
  EXPECT_TRUE(due->done);
  // The stopwatch starts again after the pause, so the next slice has its full 4 ms.
  EXPECT_EQ(stopwatch.elapsedMs(), 0);
}

class SlicedRunTest : public RepoPreviewsTest {
 protected:
  void SetUp() override {
    // Installed before the base class starts the repository, so that the repository runs on the
    // stepping clock from its first timer on.
    Clock::install(&stepping);
    RepoPreviewsTest::SetUp();
  }
  // Done in the destructor's body, which runs before the member clock is destroyed and while the
  // base class, with its own clock, is still whole.
  ~SlicedRunTest() override {
    // Back to the fixture's own clock before this one goes away.
    Clock::install(&clock);
  }

  // Runs a preview run to its end; the zero-length delays it awaited land
  // in delays.
  Previews runCounting(const std::function<QCoro::Task<Previews>()>& start, int* delays) {
    // Taken before the task is made. That is why the caller hands over a function and not a task:
    // a delay asked for while the task starts is counted too.
    const int before = stepping.timersMade;
    auto outcome = watch(start());
    // The number of turns is bounded, so a run that never ends fails the check below instead of
    // hanging the test.
    for (int turn = 0; turn < 10'000 && !outcome->done; ++turn) {
      settle(outcome);
      stepping.advance(0);
    }
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    *delays = stepping.timersMade - before;
    return outcome->value.value_or(Previews());
  }

  SteppingClock stepping;
};

TEST_F(SlicedRunTest, HomeRunGivesWayWhenASliceRanFourMilliseconds) {
  for (int i = 0; i < 12; ++i) note("", QStringLiteral("n%1").arg(i));
  const QString folder = makeDoc("folder", "f");
  list(folder, {note("", "kid1"), note("", "kid2")});
  int stillDelays = 0;
  const Previews still = runCounting(Repo::loadPreviews, &stillDelays);
  // Twelve notes and the folder; its two children are not on home.
  ASSERT_EQ(still.size(), 13);
  // While the clock stands still: only the delay at the start.
  EXPECT_EQ(stillDelays, 1);

  // Each read of the clock now takes 1 ms: a slice ends after a few previews.
  stepping.stepMs = 1;
  // The last in the run's order, so it is still ahead when it goes.
  const QString gone = still.last().summary.id;
  const int made = stepping.timersMade;
  // Fires on the third timer of the run below. The first is the pause at the start, so the
  // document goes at the second pause between slices, with part of the list already built.
  stepping.onTimer = [&](int total) {
    if (total == made + 3) qen::docRemove(gone);
  };
  int delays = 0;
  const Previews sliced = runCounting(Repo::loadPreviews, &delays);
  // More than three delays prove that the third was reached, so the removal really took place, and
  // that the run paused again after it.
  EXPECT_GT(delays, 3);
  // A document that went between slices is left out; the rest is the same.
  EXPECT_EQ(sliced, still.first(12));
}

TEST_F(SlicedRunTest, FolderRunGivesWayToo) {
  const QString folder = makeDoc("folder");
  QStringList kids;
  for (int i = 0; i < 10; ++i) kids.push_back(note("", QStringLiteral("k%1").arg(i)));
  list(folder, kids);
  int delays = 0;
  EXPECT_EQ(idsOf(runCounting([&] { return Repo::folderPreviews(folder); }, &delays)), kids);
  EXPECT_EQ(delays, 1);
  stepping.stepMs = 1;
  // The pauses change neither the set of children nor their order.
  EXPECT_EQ(idsOf(runCounting([&] { return Repo::folderPreviews(folder); }, &delays)), kids);
  EXPECT_GT(delays, 2);
}

// While the home's previews are built the work that waits for its tiles
// keeps waiting, as on a slow machine where that takes longer than the wait;
// the wait runs out once the previews have been done that long.
TEST_F(SlicedRunTest, TheWaitForTilesStartsAgainWhileTheHomesPreviewsAreBuilt) {
  for (int i = 0; i < 12; ++i) note("", QStringLiteral("n%1").arg(i));
  Repo::tilesAwaited = true;
  Repo::_armTilesWait();
  // One millisecond before the wait would end. With each read of the clock now adding one,
  // building the tiles goes on past that end.
  stepping.advance(Repo::kTilesWaitMs - 1);
  stepping.stepMs = 1;
  int delays = 0;
  EXPECT_EQ(runCounting(Repo::loadPreviews, &delays).size(), 12);
  EXPECT_GT(delays, 2);
  stepping.stepMs = 0;
  stepping.advance(Repo::kTilesWaitMs - 1);
  // Nearly a whole wait has gone by since the previews were done and it is still on, so it was
  // counted anew from the build. The last millisecond, added next, ends it.
  EXPECT_TRUE(Repo::waitingForTiles());
  stepping.advance(1);
  EXPECT_FALSE(Repo::waitingForTiles());
}

// ---- untouched new documents ----

struct BlankCase {
  const char* name;
  const char* kind;
  // The change made to the new document; empty when it is left as it was made.
  std::function<void(const QString& id)> edit;
  bool blank;
};

void PrintTo(const BlankCase& c, std::ostream* out) { *out << c.name; }

class BlankFreshDocTest : public RepoPreviewsTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankFreshDocTest, Blank) {
  const BlankCase& c = GetParam();
  const QString id = makeDoc(c.kind);
  // Calling an empty function would throw, so the cases without an edit skip it.
  if (c.edit) c.edit(id);
  EXPECT_EQ(get(Repo::isBlankFreshDoc(id, c.kind)), c.blank);
}

// Called when an edit runs. The table itself is made at program start, before a test has set up
// its clock.
const auto now = [] { return repo::nowMs(); };

// A document is blank when closing it would lose nothing. JSON that cannot be read counts as no
// content. Kinds differ in their limits: a task without a title leaves a list blank, while a card
// with two empty sides makes a deck count as used, and a folder is never blank.
INSTANTIATE_TEST_SUITE_P(
    Table, BlankFreshDocTest,
    ::testing::Values(
        BlankCase{"NewNote", "note", {}, true},
        BlankCase{"NoteWithBlankTitleAndText", "note",
                  [](const QString& id) {
                    qen::setDocTitle(id, "  ", now());
                    qen::noteSetText(id, " \n ", now());
                  },
                  true},
        BlankCase{"NoteWithATitle", "note", [](const QString& id) { qen::setDocTitle(id, "T", now()); },
                  false},
        BlankCase{"NoteWithText", "note", [](const QString& id) { qen::noteSetText(id, "x", now()); }, false},
        BlankCase{"NoteWithEmptyRecordingList", "note",
                  [](const QString& id) { qen::noteSetRecordings(id, "[]", now()); }, true},
        BlankCase{"NoteWithARecording", "note",
                  [](const QString& id) { qen::noteSetRecordings(id, R"([{"id":"r"}])", now()); }, false},
        BlankCase{"NoteWithAnImage", "note",
                  [](const QString& id) { qen::noteSetProp(id, "images", R"([{"id":"m"}])", now()); }, false},
        BlankCase{"NoteWithUnreadableImages", "note",
                  [](const QString& id) { qen::noteSetProp(id, "images", "[{", now()); }, true},
        // An attached file or linked tile is content: such a note must survive its close.
        BlankCase{"NoteWithAnAttachedPdf", "note",
                  [](const QString& id) {
                    qen::noteSetProp(id, "atts",
                                     R"([{"id":"att-1","name":"a.pdf","mime":"application/pdf"}])", now());
                  },
                  false},
        BlankCase{"NoteWithAnEmptyAttachmentList", "note",
                  [](const QString& id) { qen::noteSetProp(id, "atts", "[]", now()); }, true},
        BlankCase{"NewTaskList", "tasklist", {}, true},
        BlankCase{"TaskListWithAnEmptyTask", "tasklist",
                  [](const QString& id) { qen::taskAdd(id, repo::newId(), " ", now()); }, true},
        BlankCase{"TaskListWithATitledTask", "tasklist",
                  [](const QString& id) { qen::taskAdd(id, repo::newId(), "Milk", now()); }, false},
        BlankCase{"NewDeck", "flashcards", {}, true},
        BlankCase{"DeckWithACard", "flashcards",
                  [](const QString& id) { qen::cardAdd(id, repo::newId(), "", "", now()); }, false},
        BlankCase{"NewSketchpad", "sketchpad", {}, true},
        BlankCase{"SketchpadWithAnEmptyPage", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    // A chosen background and an empty image list are settings, not content, so
                    // the page still counts as untouched.
                    qen::sketchSetPageSettings(id, 0, R"({"images":[],"bg":"dots"})", now());
                  },
                  true},
        BlankCase{"SketchpadWithTwoEmptyPages", "sketchpad",
                  [](const QString& id) {
                    // One empty page is still blank, but a second one is something the user added.
                    qen::sketchAddPage(id, now());
                    qen::sketchAddPage(id, now());
                  },
                  false},
        BlankCase{"SketchpadWithAStroke", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    // The stroke holds no points; that there is one at all is enough.
                    qen::sketchAddStroke(id, 0, "{}", now());
                  },
                  false},
        BlankCase{"SketchpadWithPageText", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    qen::sketchSetPageText(id, 0, "Hi", now());
                  },
                  false},
        BlankCase{"SketchpadFromAPdf", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    // The value is null: the key alone marks the sketchpad as made from a PDF.
                    qen::sketchSetPageSettings(id, 0, R"({"pdfId":null})", now());
                  },
                  false},
        BlankCase{"SketchpadWithPlacedAudio", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    qen::sketchSetPageSettings(id, 0, R"({"audio":[{"id":"a"}]})", now());
                  },
                  false},
        BlankCase{"SketchpadWithALinkedTile", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    // Attachments of a sketchpad lie under the same "atts" property as those of a
                    // note, written with the same core call.
                    qen::noteSetProp(id, "atts", R"([{"docId":"42","kind":"note","title":"N"}])", now());
                  },
                  false},
        BlankCase{"SketchpadWithARecording", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    qen::sketchSetRecordings(id, R"([{"id":"r"}])", now());
                  },
                  false},
        BlankCase{"SketchpadWithUnreadableSettings", "sketchpad",
                  [](const QString& id) {
                    qen::sketchAddPage(id, now());
                    qen::sketchSetPageSettings(id, 0, "{nope", now());
                  },
                  true},
        BlankCase{"Folder", "folder", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepoPreviewsTest, BlankFreshDocOfAnotherKindIsFalse) {
  const QString id = makeDoc("note");
  // The note is blank by its own kind's rule. Asked about as a task list it is not, so a caller
  // with the wrong kind gets no for an answer.
  EXPECT_FALSE(get(Repo::isBlankFreshDoc(id, "tasklist")));
}

}  // namespace
