// The rules of the home subsystem that need no repository: note heads,
// selection-bar metrics, the overdue red, toast texts, search snippets and
// case folding, and the quick-add kind choice.
#include <gtest/gtest.h>

#include "kit/tile_action_bar.h"
#include "screens/home/doc_tile.h"
#include "screens/home/quick_launch_ui.h"
#include "screens/home/search.h"

namespace {

QString lines(int count) {
  QStringList out;
  for (int i = 1; i <= count; ++i) out.append(QStringLiteral("line %1").arg(i));
  return out.join(u'\n');
}

TEST(PreviewHead, KeepsAtMostOneLineToSpareAndNeverSplitsASurrogatePair) {
  // The 199 letters fill indexes 0 to 198, the high surrogate sits at 199 and the low one at 200.
  // With n = 0 the limit is 200 units, so a plain cut would keep half of the pair.
  const QString surrogateAt200 = QString(199, u'a') + QChar(0xD83D) + QChar(0xDE00) + QString(10, u'b');
  struct Case {
    const char* why;
    QString text;
    int n;
    QString head;
  } cases[] = {
      {"more lines than fit: the first n + 1, without the newline ending line n + 1", lines(9), 3,
       QStringLiteral("line 1\nline 2\nline 3\nline 4")},
      {"exactly n + 1 lines and short: the whole text", lines(4), 3, lines(4)},
      {"no newline, over 200 x (n + 1) units: cut at the limit", QString(450, u'x'), 1, QString(400, u'x')},
      {"a high surrogate just before the cut moves the cut one unit earlier", surrogateAt200, 0,
       QString(199, u'a')},
      {"a newline beyond the unit limit does not count", QString(250, u'y') + u'\n' + u'z', 0,
       QString(200, u'y')},
      {"empty text", QString(), 5, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(DocTile::previewHead(c.text, c.n), c.head) << c.why;
}

TEST(ActionBarMetrics, GapsGiveWayBeforeButtonsAndButtonsStopAt32) {
  struct Case {
    int n;
    double width;
    // The expected pair is the button size first, then the gap.
    doc_tile::BarMetrics want;
  } cases[] = {
      {0, 10, {44, 0}},   // no actions
      {4, 276, {44, 6}},  // 44 x 4 + 78 + 18 + 4: full gaps
      {4, 270, {44, 4}},  // the gaps share what is left
      {4, 258, {44, 0}},  // exactly the buttons: no gap
      {4, 250, {42, 0}},  // buttons shrink
      {4, 200, {32, 0}},  // never below 32
      {1, 100, {32, 0}},  // one action never gets a gap
      {1, 500, {44, 6}},  // full bar with one action
      {3, 220, {44, 3}},  // (220 - 214) / 2
  };
  // The rows follow one sum: width less 82 (78 + 4) less 44 per button is shared by the n - 1
  // gaps, up to 6 each. Four actions at 270 leave 270 - 258 = 12, so 4 per gap; at 250 no gap is
  // left and (250 - 82) / 4 gives buttons of 42.
  for (const auto& c : cases)
    EXPECT_EQ(doc_tile::actionBarMetrics(c.n, c.width), c.want) << c.n << " actions at " << c.width;
}

// The title counts for a single tile only: it is trimmed, and a blank one reads "Untitled". From
// two tiles on the title passed in is ignored, and a missing retention changes the promise about
// deletion.
TEST(TileToasts, NameOneTitleOrTheCountAndTheRetention) {
  struct Case {
    QString got;
    QString want;
  } cases[] = {
      {doc_tile::trashedText(1, "  Plans  ", 30), "\"Plans\" moved to Trash — auto-deletes in 30 days"},
      {doc_tile::trashedText(1, "   ", 1), "\"Untitled\" moved to Trash — auto-deletes in 1 day"},
      {doc_tile::trashedText(3, "x", 7), "3 tiles moved to Trash — auto-deletes in 7 days"},
      {doc_tile::trashedText(2, "x", std::nullopt),
       "2 tiles moved to Trash — kept there until you delete them for good"},
      {doc_tile::archivedText(1, " Trip "), "\"Trip\" archived"},
      {doc_tile::archivedText(2, "x"), "2 tiles archived"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SearchSnip, StaysInsideTheMatchLineWithEllipsesWhereCut) {
  const QString longLine = QString(100, u'a') + QStringLiteral("MATCH") + QString(100, u'b');
  const SearchSnip far = GlobalSearch::_snip(longLine, 100, 5);
  EXPECT_TRUE(far.snippet.startsWith(u'…'));
  EXPECT_TRUE(far.snippet.endsWith(u'…'));
  // Index 61 is the leading ellipsis plus 60 characters kept before the match.
  EXPECT_EQ(far.matchStart, 61);
  EXPECT_EQ(far.snippet.mid(far.matchStart, 5), QStringLiteral("MATCH"));

  const QString text = QStringLiteral("first line\nsecond has it here\nthird");
  // "first line" and its newline take 11 units and "second " takes 7, so offset 18 is the "h" of
  // "has". Within the snippet the match starts at 18 - 11 = 7.
  const SearchSnip inLine = GlobalSearch::_snip(text, 18, 2);
  EXPECT_EQ(inLine, (SearchSnip{QStringLiteral("second has it here"), 7}));

  EXPECT_EQ(GlobalSearch::_snip(QStringLiteral("abc"), 0, 3), (SearchSnip{QStringLiteral("abc"), 0}));
  // An offset past the end is held to the text.
  const SearchSnip beyond = GlobalSearch::_snip(QStringLiteral("abc"), 9, 4);
  // Only the bound is checked: the start may equal the snippet's size, but must not lie beyond it.
  EXPECT_LE(beyond.matchStart, beyond.snippet.size());
}

TEST(SearchFold, LowersCaseWithoutChangingLength) {
  struct Case {
    const char* why;
    QString text;
    QString folded;
  } cases[] = {
      {"ASCII", QStringLiteral("MiXeD"), QStringLiteral("mixed")},
      {"Greek capitals", QStringLiteral("ΑΒΓ"), QStringLiteral("αβγ")},
      {"a letter outside the basic plane keeps its pair", QString::fromUcs4(U"\U00010400a"),
       QString::fromUcs4(U"\U00010428a")},
  };
  for (const Case& c : cases) {
    const QString folded = GlobalSearch::fold(c.text);
    EXPECT_EQ(folded.size(), c.text.size()) << c.why;
    EXPECT_EQ(folded, c.folded) << c.why;
  }
  // Where QString::toLower would grow the text, offsets found in the fold
  // still index the stored text.
  const QString stored = QString(2, QChar(0x0130)) + QStringLiteral(" Istanbul");
  // Checks the premise first: if toLower kept the length here, the lines below would prove
  // nothing.
  ASSERT_GT(stored.toLower().size(), stored.size());
  // The word starts at index 3 in the stored text. In the longer toLower text it would start
  // later, and mid() would cut the wrong eight units.
  const qsizetype at = GlobalSearch::fold(stored).indexOf(QStringLiteral("istanbul"));
  EXPECT_EQ(stored.mid(at, 8), QStringLiteral("Istanbul"));
}

TEST(QuickKindChoice, NeverEmptyAndInTheFixedOrder) {
  using quick_launch_ui::QuickKindChoice;
  const QStringList all = quick_launch_ui::quickKinds();
  EXPECT_EQ(QuickKindChoice({}).kinds(), all) << "an empty initial list ticks every kind";
  EXPECT_EQ(QuickKindChoice({"bogus"}).kinds(), all) << "unknown kinds tick nothing";

  QuickKindChoice choice({"tasklist", "note"});
  // The kinds were given as tasklist, note; they come back in the order of quickKinds(), not in
  // that of the argument.
  EXPECT_EQ(choice.kinds(), QStringList({"note", "tasklist"}));
  EXPECT_TRUE(choice.toggle("note"));
  // toggle() tells whether it changed anything, so a refused change gives false and leaves the
  // ticks as they were.
  EXPECT_FALSE(choice.toggle("tasklist")) << "the last tick stays";
  EXPECT_EQ(choice.kinds(), QStringList({"tasklist"}));
  EXPECT_TRUE(choice.toggle("sketchpad"));
  EXPECT_EQ(choice.kinds(), QStringList({"sketchpad", "tasklist"}));
  // Two kinds are ticked here, so the last-tick rule is not what refuses this: "folder" is simply
  // not a kind that can be ticked.
  EXPECT_FALSE(choice.toggle("folder"));
}

}  // namespace
