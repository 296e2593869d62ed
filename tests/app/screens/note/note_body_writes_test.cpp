// The writes of a note's body on the real repository and core, on the manual
// clock: one write when the pause after the last edit ends, writing what the
// pause holds at once or dropping it, the awaited write, the first write's
// splice under the stamp read with the body, and a view-only note that is
// never written.
#include <gtest/gtest.h>

#include "repo_test.h"
#include "screens/note/note_body_writes.h"
#include "text/controllers/styled_text_controller.h"

namespace {

// Drives a NoteBodyWrites against a real stored note and checks when text and styles reach the
// repository. An edit changes the body's controller and hands it to the writer; the manual clock
// then runs the pause out, or a direct call ends it, and the result is read back from storage. Two
// callbacks link writer and fixture: one counts item writes, the other says whether the note is
// view-only.
const QString kWritesId = QStringLiteral("1700000000000051");
// Compared with the stored styles as a whole string, so key order and spacing count.
const QString kHeading = QStringLiteral(R"([{"s":0,"e":6,"sz":"l"}])");

class NoteBodyWritesTest : public RepoTest {
 protected:
  NoteBodyWritesTest() {
    start();
    writeNote(kWritesId, QStringLiteral("stored"));
  }
  ~NoteBodyWritesTest() override { Repo::resetForTests(); }

  void edit(const QString& text) {
    body.setContent(text, StyleSpan::parseList(kHeading));
    writes.schedule();
  }
  static QString stored() { return qen::noteText(kWritesId); }
  static QString storedStyles() { return qen::noteProp(kWritesId, QStringLiteral("styles")); }

  StyledTextController body;
  int itemWrites = 0;
  bool viewOnly = false;
  // Declared last because it takes the body and its callbacks reach the other members: members are
  // destroyed in reverse, so it goes before what it uses.
  NoteBodyWrites writes{kWritesId, body, [this] { ++itemWrites; }, [this] { return viewOnly; }};
};

TEST_F(NoteBodyWritesTest, TheBodyIsWrittenOnceWhenThePauseAfterTheLastEditEnds) {
  writes.setBase(QStringLiteral("stored"));
  body.setContent(QStringLiteral("stored"), {});
  EXPECT_FALSE(writes.ownEdit());
  edit(QStringLiteral("first"));
  advance(NoteBodyWrites::kDelayMs - 100);
  edit(QStringLiteral("second"));
  // Had the first edit's pause kept running, it would have ended 100 ms into this step; the second
  // edit's has 1 ms left when the step is over.
  advance(NoteBodyWrites::kDelayMs - 1);
  EXPECT_EQ(stored(), QStringLiteral("stored")) << "the second edit started the pause again";
  EXPECT_TRUE(writes.pending());
  EXPECT_TRUE(writes.ownEdit());
  EXPECT_EQ(itemWrites, 0);
  advance(1);
  EXPECT_EQ(stored(), QStringLiteral("second"));
  EXPECT_EQ(storedStyles(), kHeading);
  EXPECT_EQ(itemWrites, 1);
  EXPECT_FALSE(writes.pending());
  EXPECT_EQ(writes.base(), QStringLiteral("second"));
  EXPECT_FALSE(writes.ownEdit());
  body.setContent(QStringLiteral("second!"), {});
  EXPECT_TRUE(writes.ownEdit()) << "an edit not handed to the pause is the screen's own too";
}

TEST_F(NoteBodyWritesTest, WhatThePauseHoldsIsWrittenAtOnceOrDropped) {
  struct Case {
    const char* why;
    bool edited;
    void (*act)(NoteBodyWrites&);
    const char* storedAfter;
    int itemWrites;
  };
  const Case cases[] = {
      {"held edits are written at once", true, [](NoteBodyWrites& w) { w.writeHeld(); }, "edited", 1},
      {"without held edits only the items are written", false, [](NoteBodyWrites& w) { w.writeHeld(); },
       "stored", 1},
      {"written now", true, [](NoteBodyWrites& w) { w.writeNow(); }, "edited", 1},
      {"dropped", true, [](NoteBodyWrites& w) { w.cancel(); }, "stored", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share one writer and one note, so the stored text is put back before each;
    // otherwise an earlier "edited" could hide a case that wrote nothing.
    writeNote(kWritesId, QStringLiteral("stored"));
    itemWrites = 0;
    if (c.edited) edit(QStringLiteral("edited"));
    c.act(writes);
    EXPECT_FALSE(writes.pending());
    advance(NoteBodyWrites::kDelayMs * 2);
    EXPECT_EQ(stored(), QString::fromUtf8(c.storedAfter))
        << "and nothing more when the pause would have ended";
    EXPECT_EQ(itemWrites, c.itemWrites);
  }
}

TEST_F(NoteBodyWritesTest, TheAwaitedWriteEndsThePause) {
  edit(QStringLiteral("flushed"));
  await(writes.flush());
  EXPECT_EQ(stored(), QStringLiteral("flushed"));
  EXPECT_EQ(storedStyles(), kHeading);
  EXPECT_FALSE(writes.pending());
  EXPECT_EQ(writes.base(), QStringLiteral("flushed"));
  // A pause that outlived the flush would end in this time and raise the count to 2.
  advance(NoteBodyWrites::kDelayMs * 2);
  EXPECT_EQ(itemWrites, 1);
}

// Each write hands over only what changed since the last one; the stored body equals the screen's after
// every edit, after a change made elsewhere between two writes, after a base the store never held, and
// after a restart.
TEST_F(NoteBodyWritesTest, TheStoredBodyEqualsTheScreensThroughEditsChangesElsewhereAndARestart) {
  struct Step {
    const char* why;
    QString text;
    void (*before)();
  };
  const Step steps[] = {
      {"typed at the end", QStringLiteral("stored!"), nullptr},
      {"typed at the start", QStringLiteral("Astored!"), nullptr},
      {"replaced across lines", QStringLiteral("Ast\nor\ned"), nullptr},
      {"a pair typed", QStringLiteral("Ast\nor\U0001F600\ned"), nullptr},
      {"a pair changed in one unit", QStringLiteral("Ast\nor\U0001F601\ned"), nullptr},
      {"after a change elsewhere", QStringLiteral("Ast\nor\U0001F601\ned."),
       [] { qen::noteSetText(kWritesId, QStringLiteral("Ast\nchanged elsewhere"), repo::nowMs()); }},
      {"the end deleted", QStringLiteral("Ast"), nullptr},
      {"everything deleted", QString(), nullptr},
      {"typed again", QStringLiteral("last"), nullptr},
  };
  writes.setBase(QStringLiteral("stored"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    if (step.before) step.before();
    edit(step.text);
    writes.writeNow();
    EXPECT_EQ(stored(), step.text);
  }
  // A base the store never held is not spliced against.
  writes.setBase(QStringLiteral("lost"));
  edit(QStringLiteral("lost word"));
  writes.writeNow();
  EXPECT_EQ(stored(), QStringLiteral("lost word"));
  restart();
  EXPECT_EQ(stored(), QStringLiteral("lost word"));
}

// Letters spliced into the body between writes: every write stores the body as it is, the base follows it
// in a buffer of its own, and the body's buffer stays unshared, so that its next letter is spliced in place
// instead of copying the whole text. More letters between two writes than the body remembers changes of
// still write it right.
TEST_F(NoteBodyWritesTest, WritesLeaveTheBodysBufferItsOwn) {
  body.setContent(QString::fromLatin1("stored"), {});
  writes.setBase(body.text());
  EXPECT_TRUE(body.text().isDetached()) << "the base is a copy of its own";
  const int runs[] = {1, 3, 40, 2};
  int typed = 0;
  for (const int letters : runs) {
    SCOPED_TRACE(letters);
    for (int k = 0; k < letters; ++k, ++typed) {
      const int at = int(body.text().size()) / 2;
      body.splice({at, 0, 0}, QString(QChar(u'a' + typed % 26)), ui::TextSelection::collapsed(at + 1));
    }
    writes.writeNow();
    EXPECT_EQ(stored(), body.text());
    EXPECT_EQ(writes.base(), body.text());
    EXPECT_FALSE(writes.ownEdit());
    EXPECT_TRUE(body.text().isDetached());
  }
  body.splice({0, 3, 0}, u"", ui::TextSelection::collapsed(0));
  await(writes.flush());
  EXPECT_EQ(stored(), body.text());
  EXPECT_TRUE(body.text().isDetached());
}

// The stamp read with a loaded body lets the first write splice into the store, but only while the
// stored body is still that one: after a change elsewhere the body is written whole.
TEST_F(NoteBodyWritesTest, TheFirstWriteSplicesOnlyIntoTheStoredBodyOfItsStamp) {
  for (const bool changedElsewhere : {false, true}) {
    SCOPED_TRACE(changedElsewhere ? "changed elsewhere after the stamp" : "the stored body of the stamp");
    writeNote(kWritesId, QStringLiteral("stored body"));
    const QString stamp = Repo::noteChangeStamp(kWritesId);
    if (changedElsewhere)
      qen::noteSetText(kWritesId, QStringLiteral("stored body, changed elsewhere"), repo::nowMs());
    body.setContent(QStringLiteral("stored body"), {});
    writes.setBase(body.text(), stamp);
    body.splice({5, 0, 0}, u"!", ui::TextSelection::collapsed(6));
    writes.schedule();
    writes.writeNow();
    EXPECT_EQ(stored(), QStringLiteral("store!d body"));
    EXPECT_EQ(writes.base(), body.text());
  }
}

TEST_F(NoteBodyWritesTest, AViewOnlyNoteIsNeverWritten) {
  viewOnly = true;
  edit(QStringLiteral("edited"));
  // Tries three ways to a write in turn: the pause, the immediate call and the awaited one.
  advance(NoteBodyWrites::kDelayMs * 2);
  writes.writeNow();
  await(writes.flush());
  EXPECT_EQ(stored(), QStringLiteral("stored"));
  EXPECT_EQ(itemWrites, 0);
}

}  // namespace
