// Find in a note: the matches of a query, stepping through them with wrap-around,
// and what an edit of the text does to the match stepped to.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "screens/note/note_find.h"

namespace {

TEST(NoteFind, StepsWrapBothWaysAndANewQueryStartsAgain) {
  NoteFind find;
  const QString text = QStringLiteral("cat and Cat\nand CAT");
  struct Step {
    const char* query;
    int direction;
    int current;
  };
  const Step steps[] = {
      {"cat", 1, 0},  {"cat", 1, 1}, {"cat", 1, 2}, {"cat", 1, 0},  // wraps forward
      {"cat", -1, 2},                                               // and back
      {"ca", -1, 2},                                                // a new query starts from the last
      {"ca", -1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.query) + " " + std::to_string(s.direction));
    EXPECT_TRUE(find.step(QString::fromUtf8(s.query), text, s.direction));
    EXPECT_EQ(find.current(), s.current);
    EXPECT_EQ(find.matches().size(), 3u);
  }
  EXPECT_EQ(find.matches()[1], (styled_text::FindRange{8, 10})) << "the matches are those of the last query";
}

TEST(NoteFind, NothingMatchedClearsTheMatchesAndTheCurrentOne) {
  NoteFind find;
  ASSERT_TRUE(find.step(QStringLiteral("cat"), QStringLiteral("a cat"), 1));
  EXPECT_FALSE(find.step(QStringLiteral("dog"), QStringLiteral("a cat"), 1));
  EXPECT_EQ(find.current(), -1);
  EXPECT_TRUE(find.matches().empty());
  EXPECT_EQ(find.query(), QStringLiteral("dog"));
}

TEST(NoteFind, AnEditKeepsTheCurrentMatchUnlessItIsGone) {
  struct Case {
    const char* why;
    const char* edited;
    int current;
  };
  const Case cases[] = {
      {"as many matches: it stays", "ca ca ca!", 2},
      {"fewer matches than its index: the first", "ca ca", 0},
      {"no match left: none", "dog", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NoteFind find;
    find.setQuery(QStringLiteral("ca"), QStringLiteral("ca ca ca"));
    EXPECT_EQ(find.current(), -1) << "a new query steps to nothing yet";
    for (int i = 0; i < 3; ++i) find.step(QStringLiteral("ca"), QStringLiteral("ca ca ca"), 1);
    ASSERT_EQ(find.current(), 2);
    find.refresh(QString::fromUtf8(c.edited));
    EXPECT_EQ(find.current(), c.current);
  }
}

TEST(NoteFind, TheNearestMatchToAnOffsetTakesTheEarlierOfTwoAsNear) {
  const std::vector<styled_text::FindRange> matches{{2, 4}, {10, 12}, {20, 22}};
  struct Case {
    qint64 offset;
    int nearest;
  };
  const Case cases[] = {{0, 0}, {6, 0}, {7, 1}, {15, 1}, {16, 2}, {99, 2}};
  for (const Case& c : cases) EXPECT_EQ(NoteFind::nearestMatch(matches, c.offset), c.nearest) << c.offset;
  EXPECT_EQ(NoteFind::nearestMatch({}, 3), -1);
}

}  // namespace

namespace {

// After each of a run of edits, the matches kept from before and those searched around the edit are what
// a search of the whole text finds: overlapping candidates, case, sparse and capped lists, edits at
// either end, across matches and far from any.
TEST(NoteFind, AnEditsMatchesAreThoseOfASearchOfTheWholeText) {
  const struct {
    const char* what;
    QString text;
    QString query;
  } cases[] = {
      {"overlapping candidates", QStringLiteral("banana bandana ananas ").repeated(40),
       QStringLiteral("ana")},
      {"runs of one letter", QStringLiteral("aaaaab aaa baaaa ").repeated(30), QStringLiteral("aa")},
      {"case", QStringLiteral("Cat cat CAT cAt dog\n").repeated(30), QStringLiteral("cat")},
      {"sparse",
       QStringLiteral("plain words and more plain words ").repeated(200) + QStringLiteral("needle") +
           QStringLiteral(" plain words ").repeated(200),
       QStringLiteral("needle")},
      {"more than the list holds", QStringLiteral("a b a c a d ").repeated(300), QStringLiteral("a")},
  };
  const QString inserts[] = {QString(),
                             QStringLiteral("a"),
                             QStringLiteral("ana"),
                             QStringLiteral("CAT"),
                             QStringLiteral("needle"),
                             QStringLiteral("\n"),
                             QStringLiteral("aa")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NoteFind find;
    // The same edits told as they were made, which need not be where a compare of the texts puts them.
    NoteFind told;
    QString text = c.text;
    find.setQuery(c.query, text);
    told.setQuery(c.query, text);
    quint32 seed = 12345;
    const auto random = [&](quint32 below) {
      seed = seed * 1103515245u + 12345u;
      return below ? (seed >> 8) % below : 0;
    };
    for (int edit = 0; edit < 300; ++edit) {
      const int kind = int(random(10));
      // Some edits at the very start or end, the others anywhere.
      const qsizetype at = kind == 0   ? 0
                           : kind == 1 ? text.size()
                                       : qsizetype(random(quint32(text.size() + 1)));
      const qsizetype removed = std::min<qsizetype>(text.size() - at, random(7));
      const QString& insert = inserts[random(std::size(inserts))];
      text.replace(at, removed, insert);
      find.refresh(text);
      told.refresh(text, ui::TextChange{at, removed, insert.size()});
      ASSERT_EQ(find.matches(), styled_text::findMatchRanges(text, c.query))
          << "edit " << edit << " at " << at;
      ASSERT_EQ(told.matches(), find.matches()) << "edit " << edit << " at " << at;
    }
  }
}

}  // namespace
