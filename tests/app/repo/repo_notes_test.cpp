#include <ostream>
#include "base/give_way.h"
#include "repo_ops_test.h"

namespace {

using namespace Qt::StringLiterals;

class RepoNotesTest : public RepoOpsTest {};

// The name also becomes the last part of the generated test's name, so it has to be unique and
// made of letters, digits or underscores.
struct SetterCase {
  const char* name;
  std::function<QCoro::Task<>(const QString& id, const QString& value)> set;
  const char* kind;
};

// GoogleTest finds this by argument lookup and uses it in its messages; without it, it would print
// the bytes of the struct.
void PrintTo(const SetterCase& c, std::ostream* out) { *out << c.name; }

class UnchangedWritesTest : public RepoNotesTest, public ::testing::WithParamInterface<SetterCase> {};

// A screen may save freely: writing the stored value again is no edit.
TEST_P(UnchangedWritesTest, SecondEqualWriteIsNoEdit) {
  const SetterCase& c = GetParam();
  const QString id = makeDoc(c.kind);
  // A new sketchpad is given a page first, because the page settings case writes to page 0.
  if (QString(c.kind) == "sketchpad") qen::sketchAddPage(id, repo::nowMs());
  const int edits = Repo::localEdits.value();
  await(c.set(id, "value one"));
  // Exported between the two writes: the counter shows that only the first one was an edit, and
  // equal bytes show that the second left no trace in the document.
  const QByteArray bytes = *qen::docExport(id);
  await(c.set(id, "value one"));
  EXPECT_EQ(Repo::localEdits.value(), edits + 1);
  EXPECT_EQ(*qen::docExport(id), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedWritesTest,
    ::testing::Values(
        SetterCase{"NoteText", [](auto& id, auto& v) { return Repo::noteSetText(id, v); }, "note"},
        SetterCase{"NoteProp", [](auto& id, auto& v) { return Repo::noteSetProp(id, "styles", v); }, "note"},
        SetterCase{"NoteRecordings", [](auto& id, auto& v) { return Repo::noteSetRecordings(id, v); },
                   "note"},
        SetterCase{"PageSettings", [](auto& id, auto& v) { return Repo::sketchSetPageSettings(id, 0, v); },
                   "sketchpad"},
        SetterCase{"SketchRecordings", [](auto& id, auto& v) { return Repo::sketchSetRecordings(id, v); },
                   "sketchpad"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write over the text last written keeps the stored body equal to the one handed over, through a
// run of edits of every shape and a restart.
TEST_F(RepoNotesTest, WritesOverTheLastTextKeepTheStoredBodyEqualThroughARestart) {
  const QString id = makeDoc("note");
  const QString steps[] = {
      u"hello"_s,                               // into an empty body
      u"hello\nworld"_s,                        // at the end
      u">hello\nworld"_s,                       // at the start
      u">help\nme\nrld"_s,                      // replaced across lines
      u">help\nme\U0001F600\nrld"_s,            // a pair typed
      u">help\nme\U0001F601\nrld"_s,            // a pair changed in its second unit
      u">help\nme\U0001FA01\nrld"_s,            // and in its first unit only
      u">help\nme\U0001FA01\U0001FA01\nrld"_s,  // the same pair again after it
      u">help\nme\nrld"_s,                      // pairs removed
      u"x"_s,                                   // nearly all replaced
      u""_s,                                    // cleared
      u"end"_s,
  };
  QString base;
  QString stamp = Repo::noteChangeStamp(id);
  for (const QString& text : steps) {
    SCOPED_TRACE(text.toStdString());
    const int edits = Repo::localEdits.value();
    await(Repo::noteWriteOver(id, stamp, base, text));
    EXPECT_EQ(qen::noteText(id), text);
    EXPECT_EQ(Repo::localEdits.value(), edits + 1);
    base = text;
    stamp = Repo::noteChangeStamp(id);
  }
  restart();
  EXPECT_EQ(get(Repo::noteText(id)), u"end"_s);
}

// A write told the edit since the last text compares only the edit's stretch, and the stored body still
// equals the one handed over: an edit exactly the change, one wider than it, one ending or starting inside a
// surrogate pair, and edits that do not fit the texts, which are compared whole.
TEST_F(RepoNotesTest, AWriteToldItsEditKeepsTheStoredBodyEqual) {
  const QString id = makeDoc("note");
  const struct {
    const char* why;
    QString text;
    Repo::TextEdit edit;
  } steps[] = {
      {"the change itself", u"hello brave world"_s, {6, 0, 6}},
      {"the whole text", u"hello, brave world"_s, {0, 17, 18}},
      {"a pair typed", u"hello, \U0001F600 world"_s, {7, 5, 2}},
      {"a pair's second unit", u"hello, \U0001F601 world"_s, {8, 1, 1}},
      {"a pair's first unit", u"hello, \U0001FA01 world"_s, {7, 1, 1}},
      {"an edit past the end", u"hello world"_s, {5, 100, 0}},
      {"an edit of the wrong length", u"hello worlds"_s, {0, 1, 3}},
      {"an edit before the start", u"hello"_s, {-1, 7, 0}},
  };
  await(Repo::noteSetText(id, u"hello world"_s));
  QString base = u"hello world"_s;
  QString stamp = Repo::noteChangeStamp(id);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.why);
    await(Repo::noteWriteOver(id, stamp, base, step.text, step.edit));
    EXPECT_EQ(qen::noteText(id), step.text);
    base = step.text;
    stamp = Repo::noteChangeStamp(id);
  }
  // A change made elsewhere since is not spliced into either.
  qen::noteSetText(id, u"changed elsewhere"_s, repo::nowMs());
  await(Repo::noteWriteOver(id, stamp, base, base + u'!', {base.size(), 0, 1}));
  EXPECT_EQ(qen::noteText(id), base + u'!');
  restart();
  EXPECT_EQ(get(Repo::noteText(id)), base + u'!');
}

// A change made elsewhere after the last write moves the stored body away from it: the text is written
// whole, not spliced into a body it no longer fits.
TEST_F(RepoNotesTest, AChangeFromElsewhereSinceTheLastWriteWritesTheWholeText) {
  const QString id = makeDoc("note");
  await(Repo::noteSetText(id, u"hello world"_s));
  const QString stamp = Repo::noteChangeStamp(id);
  qen::noteSetText(id, u"hello brave world"_s, repo::nowMs());
  await(Repo::noteWriteOver(id, stamp, u"hello world"_s, u"hello world!"_s));
  EXPECT_EQ(qen::noteText(id), u"hello world!"_s);

  // Without a stamp the base is not trusted either.
  await(Repo::noteWriteOver(id, QString(), u"unrelated"_s, u"hello there"_s));
  EXPECT_EQ(qen::noteText(id), u"hello there"_s);
}

// Starts each test with a sketchpad of one page holding one stroke, so 0 is the only valid page
// index.
class SketchTest : public RepoNotesTest {
 protected:
  void SetUp() override {
    RepoNotesTest::SetUp();
    pad = makeDoc("sketchpad");
    qen::sketchAddPage(pad, repo::nowMs());
    qen::sketchAddStroke(pad, 0, R"({"p":[1,2]})", repo::nowMs());
  }
  QString pad;
};

TEST_F(SketchTest, UnchangedPageIsServedFromTheCache) {
  const QStringList first = get(Repo::sketchStrokes(pad, 0));
  const QStringList second = get(Repo::sketchStrokes(pad, 0));
  EXPECT_EQ(first, QStringList{R"({"p":[1,2]})"});
  // The same list: no second read of the strokes from the core.
  EXPECT_TRUE(second.isSharedWith(first));
  EXPECT_EQ(Repo::_state._pageStrokes.size(), 1);
}

TEST_F(SketchTest, NewStrokeMissesTheCache) {
  const QStringList before = get(Repo::sketchStrokes(pad, 0));
  await(Repo::sketchAddStroke(pad, 0, R"({"p":[3]})"));
  const QStringList after = get(Repo::sketchStrokes(pad, 0));
  EXPECT_EQ(after, QStringList({R"({"p":[1,2]})", R"({"p":[3]})"}));
  // The changed page is stored as a second entry beside the first, which the write did not remove.
  EXPECT_EQ(Repo::_state._pageStrokes.size(), 2);  // the old entry ages out
  // The same strokes on another sketchpad are cached apart.
  const QString other = makeDoc("sketchpad");
  qen::sketchAddPage(other, repo::nowMs());
  qen::sketchAddStroke(other, 0, R"({"p":[1,2]})", repo::nowMs());
  // Page index and strokes equal those read at the start; only the sketchpad differs, and that
  // must be enough to keep the lists apart.
  EXPECT_FALSE(get(Repo::sketchStrokes(other, 0)).isSharedWith(before));
}

// A clock whose microseconds run on by 10 ms at each reading, so that a read in slices pauses
// every few ranges; otherwise the clock it stands over.
class MicrosStepClock : public ClockSource {
 public:
  MicrosStepClock() : base_(Clock::source()) { Clock::install(this); }
  ~MicrosStepClock() override { Clock::install(&base_); }
  qint64 wallMs() const override { return base_.wallMs(); }
  qint64 monotonicMs() const override { return base_.monotonicMs(); }
  qint64 monotonicUs() const override { return base_.monotonicUs() + 10000 * ++steps_; }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    return base_.createTimer(std::move(onFire));
  }

 private:
  ClockSource& base_;
  mutable qint64 steps_ = 0;
};

// The pause between slices, counted, with a change of the page made at the first.
struct ChangeAtFirstPause {
  static inline int pauses = 0;
  static inline std::function<void()> change;
  static QCoro::Task<> pause() {
    if (++pauses == 1 && change) change();
    co_return;
  }
};

// A page read in slices is the page as it stands when the read ends, whatever changed between slices.
TEST_F(SketchTest, ASlicedReadGivesThePageAsItStandsAtItsEnd) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"nothing", {}},
      {"a stroke added", [this] { qen::sketchAddStroke(pad, 0, R"({"p":[9]})", repo::nowMs()); }},
      {"the first stroke removed", [this] { qen::sketchRemoveStrokes(pad, 0, {0}, repo::nowMs()); }},
  };
  for (int i = 0; i < 2000; ++i)
    qen::sketchAddStroke(pad, 0, QStringLiteral(R"({"p":[%1]})").arg(i), repo::nowMs());
  const auto pauseBefore = give_way::slicePause;
  give_way::slicePause = &ChangeAtFirstPause::pause;
  for (const auto& [why, change] : cases) {
    // A stroke more, so that the read is not the one cached for the case before.
    qen::sketchAddStroke(pad, 0, QStringLiteral(R"({"why":"%1"})").arg(why), repo::nowMs());
    ChangeAtFirstPause::pauses = 0;
    ChangeAtFirstPause::change = change;
    MicrosStepClock clock;
    const QStringList read = get(Repo::sketchStrokesInSlices(pad, 0));
    EXPECT_GT(ChangeAtFirstPause::pauses, 1) << why;
    EXPECT_EQ(read, qen::sketchStrokes(pad, 0)) << why;
    // The read is cached under the page as it stands.
    EXPECT_TRUE(get(Repo::sketchStrokes(pad, 0)).isSharedWith(read)) << why;
  }
  give_way::slicePause = pauseBefore;
  ChangeAtFirstPause::change = {};
}

TEST_F(SketchTest, ReplaceIsOneEditAndEmptyRemovalIsNone) {
  const int edits = Repo::localEdits.value();
  await(Repo::sketchRemoveStrokes(pad, 0, {}));
  EXPECT_EQ(Repo::localEdits.value(), edits);
  // Removes the stroke at index 0 and adds two, yet the counter rises by one, not by three.
  await(Repo::sketchReplaceStrokes(pad, 0, {0}, {"a", "b"}));
  EXPECT_EQ(Repo::localEdits.value(), edits + 1);
  EXPECT_EQ(qen::sketchStrokes(pad, 0), QStringList({"a", "b"}));
}

TEST_F(SketchTest, PageOperationsOutOfRangeLeaveTheDocumentUnedited) {
  const int edits = Repo::localEdits.value();
  // With one page, moving to 5, removing 3 and duplicating 1 are out of range, and moving 0 to 0
  // changes nothing. Each returns false and leaves the counter alone.
  EXPECT_FALSE(get(Repo::sketchMovePage(pad, 0, 5)));
  EXPECT_FALSE(get(Repo::sketchMovePage(pad, 0, 0)));
  EXPECT_FALSE(get(Repo::sketchRemovePage(pad, 3)));
  EXPECT_FALSE(get(Repo::sketchDuplicatePage(pad, 1)));
  EXPECT_EQ(Repo::localEdits.value(), edits);
  // Inserting is more lenient than the calls above: 99 is brought down to the page count, 1, and
  // that index is returned. The duplicate then makes three pages, and these two calls are the two
  // edits counted.
  EXPECT_EQ(get(Repo::sketchInsertPage(pad, 99)), 1);  // clamped, and an edit
  EXPECT_TRUE(get(Repo::sketchDuplicatePage(pad, 0)));
  EXPECT_EQ(get(Repo::sketchPageCount(pad)), 3);
  EXPECT_EQ(Repo::localEdits.value(), edits + 2);
}

// The core takes page indexes as unsigned numbers: -1 would reach it as the
// largest one and land at the end.
TEST_F(SketchTest, InsertingBelowIndexZeroInsertsTheFirstPage) {
  EXPECT_EQ(get(Repo::sketchInsertPage(pad, -1)), 0);
  // The new blank page took index 0 and pushed the page with the stroke to index 1.
  EXPECT_TRUE(qen::sketchStrokes(pad, 0).isEmpty());
  EXPECT_EQ(qen::sketchStrokes(pad, 1), QStringList{R"({"p":[1,2]})"});
}

TEST_F(SketchTest, ToolPrefsAreNotCreditedAsAuthored) {
  services.shares->share(pad, pad);
  // Both writes go to the same shared sketchpad, so the difference lies in the operation: tool
  // settings earn no credit, page text does.
  await(Repo::sketchSetToolPrefs(pad, "{}"));
  EXPECT_TRUE(Repo::_authoredMap().isEmpty());
  await(Repo::sketchSetPageText(pad, 0, "hello"));
  EXPECT_TRUE(Repo::_authoredMap().contains(pad));
}

TEST_F(SketchTest, SketchDocIdsLeaveOutTrashedAndOtherKinds) {
  const QString trashed = makeDoc("sketchpad");
  qen::trashDoc(trashed, repo::nowMs());
  makeDoc("note");
  EXPECT_EQ(Repo::sketchDocIds(), QStringList{pad});
}

// Uses no fixture, so nothing has started the repository when the list is asked for.
TEST(RepoNotesBeforeStart, SketchDocIdsIsEmptyUntilReady) { EXPECT_TRUE(Repo::sketchDocIds().isEmpty()); }

}  // namespace
