// A page's ink as read and edited on the real repository and core: what the
// views are shown and what is stored stay the same after every edit, each edit
// undoes as one step, and settings writes keep what another device wrote.
#include <gtest/gtest.h>

#include <cmath>

#include "bridge/qen.h"
#include "ink/ink_bounds.h"
#include "screens/sketch/model/page_ink.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "sketch_model/sketch_model_tools.h"
#include "sketchpad_repo_fixture.h"

namespace {

// Strokes made here differ only in y, so each y gives a text of its own by which a stroke can be
// found again.
InkStrokePtr inkLine(double y) {
  InkStroke s;
  s.pts = {QPointF(0.1, y), QPointF(0.5, y)};
  s.color = QColor(0x20, 0x20, 0x20);
  return std::make_shared<const InkStroke>(s);
}

// Strokes are compared by their stored text, since a stroke read back is another object than the
// one that was saved.
QStringList inkTextsOf(const InkStrokeList& strokes) {
  QStringList out;
  for (const InkStrokePtr& s : strokes) out << s->toJson();
  return out;
}

class PageInkTest : public SketchpadRepoTest {
 protected:
  // The page has to be set before any edit, as the changes are written to the document and page
  // named here.
  PageInkTest() { ink.setPage(doc, 0); }

  void store(const QStringList& texts) {
    // Clears the page first by removing positions 0 to 7; positions past the end do no harm. It
    // therefore empties a page of at most eight strokes, which is enough for the tests that store
    // more than once.
    qen::sketchRemoveStrokes(doc, 0, QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7}, repo::nowMs());
    for (const QString& t : texts) EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, t))->succeeded());
  }
  // Reads without pausing. The result is empty when current says that the reader has gone, and
  // that still counts as success of the task.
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
    EXPECT_EQ(inkTextsOf(ink.strokes().list()), inkTextsOf(c.after));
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
  // The unreadable text takes stored position 1, so the second stroke shown is the third one
  // stored.
  store({strokes[0]->toJson(), QStringLiteral("{not a stroke"), strokes[1]->toJson()});
  std::optional<PageInkRead> got = read();
  ASSERT_TRUE(got);
  // Texts and strokes are parallel lists, so the unreadable entry has to be missing from both.
  EXPECT_EQ(got->texts, inkTextsOf(strokes));
  EXPECT_EQ(inkTextsOf(got->strokes), inkTextsOf(strokes));
  ink.adopt(*std::move(got));
  // A stroke erased after the unreadable text names the right stored stroke.
  const PageInkChange change = ink.replace({1}, {});
  // A change names what it removes by text. Position 1 would have pointed at the unreadable entry
  // in the store.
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
  // The texts are kept along with the positions, so that it can be checked later whether the
  // positions still mean the same strokes.
  const QStringList named = ink.textsAt(picked);
  EXPECT_TRUE(ink.holds(picked, named));
  // Another device took the first stroke away while the user was asked what the ink says.
  store({strokes[1]->toJson(), strokes[2]->toJson()});
  got = read();
  ASSERT_TRUE(got);
  ink.adopt(*std::move(got));
  // After the reload position 1 holds the stroke at 0.3 and position 2 is past the end, so the old
  // positions must be refused. The strokes themselves are still there, at 0 and 1.
  EXPECT_FALSE(ink.holds(picked, named));
  EXPECT_TRUE(ink.holds({0, 1}, named));
}

// The id serves as the text too, so that each box has some content and differs from the others.
PageTextBox textBox(const QString& id) {
  PageTextBox box;
  box.id = id;
  box.md = id;
  return box;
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

  // A box written again keeps its place among the others: typing does not raise it over later boxes.
  ASSERT_TRUE(settle(page_settings_writes::setTextBox(doc, 0, QStringLiteral("t-last"),
                                                      textBox(QStringLiteral("t-last"))))
                  ->succeeded());
  mine.md = QStringLiteral("typed here, and more");
  ASSERT_TRUE(settle(page_settings_writes::setTextBox(doc, 0, mine.id, mine))->succeeded());
  const PageSettings rewritten = PageSettings::fromJson(qen::sketchPageSettings(doc, 0), paper);
  ids.clear();
  for (const PageTextBox& b : rewritten.texts) ids << b.id;
  EXPECT_EQ(ids, QStringList({remote.id, mine.id, QStringLiteral("t-last")}));
  EXPECT_EQ(rewritten.texts.value(1).md, mine.md);
  ASSERT_TRUE(
      settle(page_settings_writes::setTextBox(doc, 0, QStringLiteral("t-last"), std::nullopt))->succeeded());

  auto removed = settle(page_settings_writes::setTextBox(doc, 0, mine.id, std::nullopt));
  ASSERT_TRUE(removed->succeeded());
  ids.clear();
  for (const PageTextBox& b : PageSettings::fromJson(qen::sketchPageSettings(doc, 0), paper).texts)
    ids << b.id;
  EXPECT_EQ(ids, QStringList{remote.id});
}

// The ids of the page's text boxes as stored.
QStringList storedBoxIds(const QString& doc) {
  QStringList ids;
  const PageSettings settings =
      PageSettings::fromJson(qen::sketchPageSettings(doc, 0), qen::sketchPaper(doc));
  for (const PageTextBox& b : settings.texts) ids << b.id;
  return ids;
}

TEST_F(PageInkTest, HandwritingTurnedIntoABoxIsOneStepAndKeepsWhatAnotherDeviceAdded) {
  const QString word = inkLine(0.2)->toJson(), other = inkLine(0.4)->toJson();
  store({word, other});
  ink.adopt(*read());
  // The change is built from the stroke's stored text with no strokes to add; the box takes the
  // place of the ink.
  const PageInkChange change = ink.stored(ink.textsAt({0}), {});
  const PageTextBox box = textBox(QStringLiteral("t-typed"));
  // Stores both halves, the stroke's removal and the new box, which the edit built below takes
  // back together.
  auto written = settle(page_settings_writes::replaceInkWithBox(change, box));
  ASSERT_TRUE(written->succeeded());
  EXPECT_EQ(page(), QStringList{other});
  EXPECT_EQ(written->value->texts.size(), 1);
  EXPECT_EQ(storedBoxIds(doc), QStringList{box.id});

  // Another device adds a box and a stroke; undo and redo touch only what the replacement changed.
  const QString remoteStroke = inkLine(0.6)->toJson();
  EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, remoteStroke))->succeeded());
  EXPECT_TRUE(settle(page_settings_writes::setTextBox(doc, 0, QStringLiteral("t-remote"),
                                                      textBox(QStringLiteral("t-remote"))))
                  ->succeeded());
  // The step carries the change and the box, not a copy of the whole page, which is why the remote
  // stroke and box survive both directions.
  const SketchEdit step = page_settings_writes::inkToBoxEdit(change, box);
  run(step.undo());
  EXPECT_EQ(page(), QStringList({other, remoteStroke, word})) << "the word comes back at the end";
  EXPECT_EQ(storedBoxIds(doc), QStringList{QStringLiteral("t-remote")});
  run(step.redo());
  EXPECT_EQ(page(), QStringList({other, remoteStroke}));
  // Redo adds the box anew, so it now follows the remote one.
  EXPECT_EQ(storedBoxIds(doc), QStringList({QStringLiteral("t-remote"), box.id}));
}

TEST_F(PageInkTest, APaperChangeWritesTheSettingsAndFlipsTheInkInOneStepThatUndoesBoth) {
  InkStroke white = *inkLine(0.3);
  white.color = Qt::white;
  store({white.toJson()});
  PageSettings dark;
  dark.bg = QStringLiteral("#202124");
  EXPECT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, dark.toJson()))->succeeded());
  PageSettings light = dark;
  light.bg = QStringLiteral("#ffffff");
  auto inkColour = [this] { return InkStroke::tryParse(page().value(0))->color.rgba(); };

  auto same = settle(page_settings_writes::writePageEdit(doc, 0, dark, dark));
  ASSERT_TRUE(same->succeeded());
  EXPECT_FALSE(same->value->has_value()) << "no step when nothing changed";

  auto written = settle(page_settings_writes::writePageEdit(doc, 0, dark, light));
  ASSERT_TRUE(written->succeeded() && written->value->has_value());
  const page_settings_writes::PageEdit edit = **written->value;
  EXPECT_TRUE(edit.inkFlipped);
  EXPECT_EQ(PageSettings::fromJson(qen::sketchPageSettings(doc, 0)).bg, light.bg);
  EXPECT_TRUE(SketchToolController::isDarkPage(QColor::fromRgba(inkColour()).name()))
      << "near-black, readable on white";
  run(edit.step.undo());
  EXPECT_EQ(PageSettings::fromJson(qen::sketchPageSettings(doc, 0)).bg, dark.bg)
      << "one undo takes both back";
  EXPECT_EQ(inkColour(), QColor(Qt::white).rgba());
  run(edit.step.redo());
  EXPECT_EQ(PageSettings::fromJson(qen::sketchPageSettings(doc, 0)).bg, light.bg);

  // A change that keeps the paper's darkness leaves the ink alone.
  PageSettings lined = light;
  lined.lines = true;
  auto ruled = settle(page_settings_writes::writePageEdit(doc, 0, light, lined));
  ASSERT_TRUE(ruled->succeeded() && ruled->value->has_value());
  EXPECT_FALSE((*ruled->value)->inkFlipped);
}

TEST_F(PageInkTest, WritesOfSeveralPagesSkipThoseUnchangedAndUndoAsOneStep) {
  EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  PageSettings first;
  first.lines = true;
  EXPECT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, first.toJson()))->succeeded());
  const QString secondBefore = qen::sketchPageSettings(doc, 1).value_or(PageSettings().toJson());
  PageSettings second = PageSettings::fromJson(secondBefore);
  second.graph = true;
  auto settingsOf = [this](int page) {
    return PageSettings::fromJson(qen::sketchPageSettings(doc, page)).toJson();
  };

  auto none = settle(page_settings_writes::writePages(doc, {0}, {first}, {}));
  ASSERT_TRUE(none->succeeded());
  EXPECT_FALSE(none->value->has_value()) << "no step when no page changed";

  PageSettings firstAfter = first;
  firstAfter.lineGap = 30;
  auto written = settle(page_settings_writes::writePages(doc, {0, 1}, {firstAfter, second}, {}));
  ASSERT_TRUE(written->succeeded() && written->value->has_value());
  EXPECT_EQ(PageSettings::fromJson(qen::sketchPageSettings(doc, 0)).lineGap, 30);
  EXPECT_TRUE(PageSettings::fromJson(qen::sketchPageSettings(doc, 1)).graph);
  run((*written->value)->undo());
  EXPECT_EQ(settingsOf(0), first.toJson());
  EXPECT_FALSE(PageSettings::fromJson(qen::sketchPageSettings(doc, 1)).graph)
      << "both pages back in one step";
  run((*written->value)->redo());
  EXPECT_EQ(settingsOf(0), firstAfter.toJson());
  EXPECT_EQ(settingsOf(1), second.toJson());
}

TEST_F(PageInkTest, ANewPaperFlipsOnlyThePrimaryInkThatWouldVanishAndItsStepPutsItBack) {
  auto stroke = [](QRgb rgb) {
    InkStroke s = *inkLine(0.3);
    s.color = QColor::fromRgba(rgb);
    return s.toJson();
  };
  const QString nearBlack = stroke(0xFF1A1A1A), white = stroke(0xFFFFFFFF), red = stroke(0xFFE53935);
  // One stroke of each kind: near-black, which would vanish on dark paper, white, which would
  // vanish on light paper, and a red that must not change on either.
  store({nearBlack, white, red});
  auto colours = [this] {
    QList<QRgb> out;
    for (const QString& t : page()) out << InkStroke::tryParse(t)->color.rgba();
    return out;
  };

  // The last argument says whether the new paper is dark. The result is the undo step, or empty
  // when there was nothing to flip.
  auto toDark = settle(page_ink::flipPrimaryInk(doc, 0, true));
  ASSERT_TRUE(toDark->succeeded() && toDark->value->has_value());
  // A recoloured stroke is written again at the end of the page.
  EXPECT_EQ(colours(), QList<QRgb>({0xFFFFFFFF, 0xFFE53935, 0xFFFFFFFF})) << "near-black turns white";
  // The flipped stroke now has the same points and colour as the one that was white from the
  // start. Undo must take away just one of them, and the page below expects the original white to
  // keep its place at the front.
  run((*toDark->value)->undo());
  EXPECT_EQ(page(), QStringList({white, red, nearBlack})) << "the flipped stroke back, at the end";

  auto toLight = settle(page_ink::flipPrimaryInk(doc, 0, false));
  ASSERT_TRUE(toLight->succeeded() && toLight->value->has_value());
  // The page was white, red, near-black. The white stroke leaves the front and comes back
  // recoloured behind the near-black one, which stays as it is on light paper.
  EXPECT_EQ(colours(), QList<QRgb>({0xFFE53935, 0xFF1A1A1A, 0xFF1A1A1A})) << "white turns near-black";

  store({red});
  auto none = settle(page_ink::flipPrimaryInk(doc, 0, true));
  ASSERT_TRUE(none->succeeded());
  EXPECT_FALSE(none->value->has_value()) << "no step when no stroke changed";
  EXPECT_EQ(page(), QStringList{red});
}

// A short stroke at (x, y) leaning by `lean`.
InkStrokePtr dash(double x, double y, double lean = 0.02) {
  // The points lie 0.03 apart across and lean apart down, so a large lean makes a long stroke.
  auto s = std::make_shared<InkStroke>();
  s->pts = {QPointF(x, y), QPointF(x + 0.03, y + lean)};
  s->width = 0.004;
  return s;
}

// The strokes moved by d and turned by `angle` round c, as a lasso drag leaves them.
InkStrokeList turned(const InkStrokeList& strokes, QPointF c, double angle, QPointF d) {
  InkStrokeList out;
  for (const InkStrokePtr& s : strokes) {
    // Strokes are shared by pointer, so the points are changed in a copy and the strokes still
    // shown stay as they were.
    auto copy = std::make_shared<InkStroke>(*s);
    for (QPointF& p : copy->pts) {
      const QPointF r = p - c;
      // Turns the offset from c and then adds c and the move. With an angle of a quarter turn, an
      // offset of (0.1, 0) becomes (0, 0.1).
      p = c + d +
          QPointF(r.x() * std::cos(angle) - r.y() * std::sin(angle),
                  r.x() * std::sin(angle) + r.y() * std::cos(angle));
    }
    out << copy;
  }
  return out;
}

// What the eraser finds at each probe through the page's index is what a look at every stroke finds.
void expectIndexedHitsAsScanned(const PageInk& ink, const char* after) {
  const ink::PageStrokes& strokes = ink.strokes();
  QList<QPointF> probes;
  for (const InkStrokePtr& s : strokes) probes << s->pts;
  for (double x = 0; x <= 1; x += 0.05)
    for (double y = 0; y <= 1.4; y += 0.05) probes << QPointF(x, y);
  const double r = 0.006;
  for (const QPointF& p : probes) {
    QList<int> scanned, indexed;
    for (int i = 0; i < strokes.size(); ++i)
      if (ink::strokeHit(strokes[i], p, r)) scanned << i;
    for (int i : ink.near(QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r))))
      if (ink::strokeHit(strokes[i], p, r)) indexed << i;
    ASSERT_EQ(indexed, scanned) << after << " at " << p.x() << ", " << p.y();
  }
}

TEST(PageInkIndex, EveryChangeOfTheStrokesKeepsTheIndexToTheStrokesShown) {
  PageInk ink;
  ink.setPage(QStringLiteral("doc"), 0);
  PageInkRead read;
  for (int i = 0; i < 40; ++i) read.strokes << dash(0.05 + 0.023 * i, 0.1 + 0.031 * (i % 13));
  read.strokes << dash(0.02, 0.02, 1.3);  // down most of the page
  for (const InkStrokePtr& s : read.strokes) read.texts << s->toJson();
  ink.adopt(read);
  expectIndexedHitsAsScanned(ink, "the page read");

  ink.append(dash(0.5, 0.9));
  expectIndexedHitsAsScanned(ink, "a stroke drawn");

  const InkStrokeList few{ink.strokes()[3], ink.strokes()[7]};
  ink.replace({7, 3}, turned(few, QPointF(0.2, 0.2), 0.7, QPointF(0.1, 0.3)));
  expectIndexedHitsAsScanned(ink, "two strokes turned and moved");

  QList<int> many;
  for (int i = 0; i < 30; i += 2) many << i;
  InkStrokeList selected;
  for (int i : many) selected << ink.strokes()[i];
  ink.replace(many, turned(selected, QPointF(0.5, 0.5), 3.0, QPointF(-0.2, 0.4)));
  expectIndexedHitsAsScanned(ink, "a selection of fifteen turned and moved");

  ink.replace({0, 1, 2}, {});
  expectIndexedHitsAsScanned(ink, "three strokes erased");

  const InkStrokeList uncut = ink.strokes().list();
  const InkStrokeList pieces{dash(0.9, 1.2), dash(0.1, 1.3), dash(0.4, 0.4)};
  ink.cut({{1, {}}, {2, {pieces[0], pieces[1]}}, {4, {pieces[2]}}});
  expectIndexedHitsAsScanned(ink, "a pixel eraser step");
  InkStrokeList cut = uncut;
  cut.replace(4, pieces[2]);
  cut.replace(2, pieces[0]);
  cut.insert(3, pieces[1]);
  cut.removeAt(1);
  EXPECT_EQ(ink.strokes().list(), cut) << "each cut stroke's pieces in its place, the strokes between kept";
}

// The test clock, on which each look at the time finds 1 ms gone, so that a read of a few strokes takes
// several slices.
class TickingClock : public ClockSource {
 public:
  // Replaces the installed clock for as long as the object lives and puts the manual one back at
  // the end, so it must go before the manual clock does.
  explicit TickingClock(ManualClock& manual) : manual_(manual) { Clock::install(this); }
  ~TickingClock() override { Clock::install(&manual_); }
  qint64 wallMs() const override { return manual_.wallMs(); }
  qint64 monotonicMs() const override { return manual_.monotonicMs(); }
  // Only this reading moves by itself, 1000 microseconds further at each call. The other two stay
  // with the manual clock, and timers still run on it.
  qint64 monotonicUs() const override { return manual_.monotonicMs() * 1000 + 1000 * ++reads_; }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    return manual_.createTimer(std::move(onFire));
  }

 private:
  ManualClock& manual_;
  mutable qint64 reads_ = 0;
};

// A read in slices, parsing and filing alike, gives the page as a read at once does, its index
// answering as a look at every stroke; a reader that goes away at any pause of it gets nothing.
TEST_F(PageInkTest, AReadInSlicesFilesItsStrokesAndLandsNothingOnceTheReaderIsGone) {
  InkStrokeList strokes;
  for (int i = 0; i < 12; ++i) strokes << dash(0.05 + 0.07 * i, 0.1 + 0.09 * (i % 5));
  store(inkTextsOf(strokes));
  InkStroke::resetCaches();
  TickingClock ticking(clock);
  int pauses = 0;
  int goneAt = 0;  // the pause after which the reader is gone; 0: never
  const InkStroke::YieldSlice pause = [&]() -> QCoro::Task<> {
    ++pauses;
    co_return;
  };
  const auto readSliced = [&] {
    pauses = 0;
    auto outcome = settle(PageInk::read(doc, 0, pause, [&] { return goneAt == 0 || pauses < goneAt; }));
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(std::nullopt);
  };
  std::optional<PageInkRead> got = readSliced();
  ASSERT_TRUE(got);
  const int slices = pauses;
  InkStroke::resetCaches();
  pauses = 0;
  ASSERT_TRUE(settle(InkStroke::parseSliced(
                         inkTextsOf(strokes), pause, [] { return true; }, std::make_shared<StrokeIntern>()))
                  ->succeeded());
  EXPECT_GT(slices, pauses) << "filing the strokes pauses too, not only parsing them";
  EXPECT_EQ(got->texts, inkTextsOf(strokes));
  EXPECT_EQ(got->index.size(), strokes.size());
  ink.adopt(*std::move(got));
  expectIndexedHitsAsScanned(ink, "the page read in slices");
  for (goneAt = 1; goneAt <= slices; ++goneAt) {
    // New stroke objects each time, so that the read files them rather than taking its last filing.
    InkStroke::resetCaches();
    StrokeIntern::reset();
    EXPECT_FALSE(readSliced()) << "the reader gone at pause " << goneAt << " of " << slices;
  }
}

}  // namespace

namespace {

// A page read again with its strokes unchanged takes the filing of its last read, as it was filed and
// not as edits since left the index; a page whose strokes changed is filed anew.
TEST_F(PageInkTest, AReadOfTheSameStrokesTakesTheirFilingAsFiled) {
  InkStrokeList strokes;
  for (int i = 0; i < 8; ++i) strokes << dash(0.05 + 0.1 * i, 0.1 + 0.09 * (i % 5));
  store(inkTextsOf(strokes));
  std::optional<PageInkRead> first = read();
  ASSERT_TRUE(first);
  ink.adopt(*std::move(first));
  ink.replace({0, 3, 7}, {dash(0.5, 1.2)});  // edits the index this page holds
  expectIndexedHitsAsScanned(ink, "edits since the read");

  const std::pair<const char*, QStringList> reads[] = {
      {"the same strokes read again", inkTextsOf(strokes)},
      {"a stroke moved", inkTextsOf(strokes.mid(1) << dash(0.9, 1.3))},
  };
  for (const auto& [why, texts] : reads) {
    store(texts);
    std::optional<PageInkRead> again = read();
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->texts, texts) << why;
    PageInk fresh;
    fresh.setPage(doc, 0);
    fresh.adopt(*std::move(again));
    expectIndexedHitsAsScanned(fresh, why);
  }
}

// On a page of a thousand strokes the read, the parse and the filing are apart by a pause each, even when
// none of them runs long enough to pause on its own (the test clock stands still); a short page goes
// through without one. A reader gone at either pause gets nothing.
TEST_F(PageInkTest, AReadOfALongPagePausesBetweenReadingParsingAndFiling) {
  struct Case {
    int strokes;
    int pauses;
  };
  for (const Case c : {Case{12, 0}, Case{1000, 2}}) {
    SCOPED_TRACE(c.strokes);
    QList<qint64> stored;
    for (qint64 i = 0; i < qen::sketchStrokes(doc, 0).size(); ++i) stored << i;
    qen::sketchRemoveStrokes(doc, 0, stored, repo::nowMs());
    for (int i = 0; i < c.strokes; ++i)
      qen::sketchAddStroke(doc, 0, dash(0.05 + 0.0009 * i, 0.1 + 0.001 * (i % 97))->toJson(), repo::nowMs());
    int pauses = 0;
    int goneAt = 0;  // the pause after which the reader is gone; 0: never
    const InkStroke::YieldSlice pause = [&]() -> QCoro::Task<> {
      ++pauses;
      co_return;
    };
    const auto readCounted = [&] {
      // New stroke objects each time, so that the read parses and files them anew.
      InkStroke::resetCaches();
      StrokeIntern::reset();
      pauses = 0;
      auto outcome = settle(PageInk::read(doc, 0, pause, [&] { return goneAt == 0 || pauses < goneAt; }));
      EXPECT_TRUE(outcome->succeeded());
      return outcome->value.value_or(std::nullopt);
    };
    const std::optional<PageInkRead> got = readCounted();
    ASSERT_TRUE(got);
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(got->strokes.size(), c.strokes);
    EXPECT_EQ(got->index.size(), c.strokes);
    for (goneAt = 1; goneAt <= c.pauses; ++goneAt) EXPECT_FALSE(readCounted()) << "gone at pause " << goneAt;
    goneAt = 0;
  }
}

}  // namespace
