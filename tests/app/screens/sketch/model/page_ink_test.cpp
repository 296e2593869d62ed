// A page's ink as read and edited on the real repository and core: what the
// views are shown and what is stored stay the same after every edit, each edit
// undoes as one step, and settings writes keep what another device wrote.
#include <gtest/gtest.h>

#include "bridge/qen.h"
#include "screens/sketch/model/page_ink.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "sketchpad_repo_fixture.h"

namespace {

InkStrokePtr inkLine(double y) {
  InkStroke s;
  s.pts = {QPointF(0.1, y), QPointF(0.5, y)};
  s.color = QColor(0x20, 0x20, 0x20);
  return std::make_shared<const InkStroke>(s);
}

QStringList inkTextsOf(const InkStrokeList& strokes) {
  QStringList out;
  for (const InkStrokePtr& s : strokes) out << s->toJson();
  return out;
}

class PageInkTest : public SketchpadRepoTest {
 protected:
  PageInkTest() { ink.setPage(doc, 0); }

  void store(const QStringList& texts) {
    qen::sketchRemoveStrokes(doc, 0, QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7}, repo::nowMs());
    for (const QString& t : texts) EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, t))->succeeded());
  }
  std::optional<PageInkRead> read(std::function<bool()> current = [] { return true; }) {
    const InkStroke::YieldSlice noYield = []() -> QCoro::Task<> { co_return; };
    auto outcome = settle(PageInk::read(doc, 0, noYield, std::move(current)));
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(std::nullopt);
  }
  void run(QCoro::Task<> task) { EXPECT_TRUE(settle(std::move(task))->succeeded()); }
  QStringList page() const { return qen::sketchStrokes(doc, 0); }

  PageInk ink;
};

TEST_F(PageInkTest, EveryEditLeavesTheInkShownAsStoredAndUndoesAsOneStep) {
  const InkStrokeList start{inkLine(0.1), inkLine(0.2), inkLine(0.3)};
  const InkStrokePtr added = inkLine(0.4);
  struct Case {
    const char* name;
    std::function<PageInkChange(PageInk&)> edit;
    InkStrokeList after;
  };
  const Case cases[] = {
      {"a stroke drawn", [&](PageInk& p) { return p.append(added); }, start + InkStrokeList{added}},
      {"a word neatened",
       [&](PageInk& p) {
         return p.replace({2, 1}, {added});
       },
       {start[0], added}},
      // An erase names a stroke once per touch, and a reload may have shortened the page meanwhile.
      {"an erase with a stroke named twice and one past the end",
       [](PageInk& p) {
         return p.replace({2, 0, 2, 7}, {});
       },
       {start[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(inkTextsOf(start));
    std::optional<PageInkRead> got = read();
    ASSERT_TRUE(got);
    ink.adopt(*std::move(got));
    const PageInkChange change = c.edit(ink);
    run(change.write());
    EXPECT_EQ(inkTextsOf(ink.strokes()), inkTextsOf(c.after));
    EXPECT_EQ(ink.texts(), inkTextsOf(c.after));
    EXPECT_EQ(page(), inkTextsOf(c.after));

    const SketchEdit step = change.undoStep();
    run(step.undo());
    QStringList undone = page();
    undone.sort();
    QStringList before = inkTextsOf(start);
    before.sort();
    EXPECT_EQ(undone, before);
    run(step.redo());
    EXPECT_EQ(page(), inkTextsOf(c.after));
  }
}

TEST_F(PageInkTest, AReadKeepsEachStrokeWithItsStoredTextAndAStaleReadLandsNothing) {
  const InkStrokeList strokes{inkLine(0.1), inkLine(0.2)};
  store({strokes[0]->toJson(), QStringLiteral("{not a stroke"), strokes[1]->toJson()});
  std::optional<PageInkRead> got = read();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->texts, inkTextsOf(strokes));
  EXPECT_EQ(inkTextsOf(got->strokes), inkTextsOf(strokes));
  ink.adopt(*std::move(got));
  // A stroke erased after the unreadable text names the right stored stroke.
  const PageInkChange change = ink.replace({1}, {});
  EXPECT_EQ(change.removed, QStringList{strokes[1]->toJson()});

  EXPECT_FALSE(read([] { return false; })) << "a reader that went away gets no strokes";
}

TEST_F(PageInkTest, StrokesNamedBeforeAReadAreKnownMovedAfterIt) {
  const InkStrokeList strokes{inkLine(0.1), inkLine(0.2), inkLine(0.3)};
  store(inkTextsOf(strokes));
  std::optional<PageInkRead> got = read();
  ASSERT_TRUE(got);
  ink.adopt(*std::move(got));
  const QList<int> picked{1, 2};
  const QStringList named = ink.textsAt(picked);
  EXPECT_TRUE(ink.holds(picked, named));
  // Another device took the first stroke away while the user was asked what the ink says.
  store({strokes[1]->toJson(), strokes[2]->toJson()});
  got = read();
  ASSERT_TRUE(got);
  ink.adopt(*std::move(got));
  EXPECT_FALSE(ink.holds(picked, named));
  EXPECT_TRUE(ink.holds({0, 1}, named));
}

TEST_F(PageInkTest, SettingsWritesStartFromWhatThePageHoldsNow) {
  PageTextBox remote;
  remote.id = QStringLiteral("t-remote");
  remote.md = QStringLiteral("from the other device");
  PageTextBox mine;
  mine.id = QStringLiteral("t-mine");
  mine.md = QStringLiteral("typed here");
  const QString paper = qen::sketchPaper(doc);
  PageSettings stored = PageSettings::fromJson(std::nullopt, paper);
  stored.texts = {remote};
  EXPECT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, stored.toJson()))->succeeded());

  auto added = settle(page_settings_writes::setTextBox(doc, 0, mine.id, mine));
  ASSERT_TRUE(added->succeeded());
  QStringList ids;
  for (const PageTextBox& b : PageSettings::fromJson(qen::sketchPageSettings(doc, 0), paper).texts)
    ids << b.id;
  EXPECT_EQ(ids, QStringList({remote.id, mine.id}));
  EXPECT_EQ(added->value->texts.size(), 2);

  auto removed = settle(page_settings_writes::setTextBox(doc, 0, mine.id, std::nullopt));
  ASSERT_TRUE(removed->succeeded());
  ids.clear();
  for (const PageTextBox& b : PageSettings::fromJson(qen::sketchPageSettings(doc, 0), paper).texts)
    ids << b.id;
  EXPECT_EQ(ids, QStringList{remote.id});
}

}  // namespace
