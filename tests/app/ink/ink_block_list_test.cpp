#include <gtest/gtest.h>

#include <random>

#include "ink/ink_block_list.h"

namespace {

// Every way of reading the list gives `want`: by position, in order, and as one list.
void expectReads(const ink::BlockList<int>& list, const QList<int>& want, const char* after) {
  ASSERT_EQ(list.size(), want.size()) << after;
  QList<int> byPosition, inOrder;
  for (qsizetype i = 0; i < list.size(); ++i) byPosition << list[i];
  for (int v : list) inOrder << v;
  EXPECT_EQ(byPosition, want) << after;
  EXPECT_EQ(inOrder, want) << after;
  EXPECT_EQ(list.list(), want) << after;
}

// Each named entry becomes its pieces (its value times ten plus the piece's number) where it stood, the
// entries between the cuts in their order, whatever mix of growing and emptying cuts.
TEST(BlockList, PutsEachCutsPiecesWhereItsEntryStood) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> cuts;  // index, pieces
    QList<int> after;
  };
  const std::vector<Case> cases{
      {"one into two", {{2, 2}}, {1, 2, 30, 31, 4, 5, 6}},
      {"one gone", {{1, 0}}, {1, 3, 4, 5, 6}},
      {"one into one", {{4, 1}}, {1, 2, 3, 4, 50, 6}},
      {"gone, grown, kept, gone", {{0, 0}, {1, 3}, {3, 1}, {5, 0}}, {20, 21, 22, 3, 40, 5}},
      {"a run gone", {{1, 0}, {2, 0}, {3, 0}}, {1, 5, 6}},
      {"both ends grown", {{0, 2}, {5, 2}}, {10, 11, 2, 3, 4, 5, 60, 61}},
      {"gone before grown", {{1, 0}, {2, 3}}, {1, 30, 31, 32, 4, 5, 6}},
      {"grown before gone", {{1, 3}, {4, 0}}, {1, 20, 21, 22, 3, 4, 6}},
      {"everything gone", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {}},
      {"out of order, repeated and outside skipped",
       {{3, 2}, {1, 2}, {3, 0}, {9, 2}, {-1, 0}},
       {1, 2, 3, 40, 41, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ink::StrokeCut> cuts;
    for (auto [index, pieces] : c.cuts) cuts.push_back({index, InkStrokeList(pieces)});
    const QList<int> given{1, 2, 3, 4, 5, 6};
    ink::BlockList<int> list(given);
    list.cut(cuts, [](const ink::StrokeCut&, qsizetype k, int old) { return old * 10 + int(k); });
    expectReads(list, c.after, c.what);
    EXPECT_EQ(given, (QList<int>{1, 2, 3, 4, 5, 6})) << "the list it was made from keeps its entries";
  }
}

// A long list cut, appended to and taken from in a seeded run, beside a plain list doing the same: after
// every step they read the same, across blocks split by large cuts and blocks cut away to nothing, and
// with the one list asked for between changes.
TEST(BlockList, ReadsAsAPlainListDoingTheSameThroughARandomTrace) {
  std::mt19937 random(5);
  const auto below = [&random](qsizetype n) {
    return std::uniform_int_distribution<qsizetype>(0, n - 1)(random);
  };
  QList<int> plain;
  for (int i = 0; i < 3000; ++i) plain << i;
  ink::BlockList<int> list(plain);
  int next = 3000;
  for (int step = 0; step < 600; ++step) {
    const qsizetype kind = below(10);
    if (kind == 0) {
      list.append(next);
      plain.append(next++);
    } else if (kind == 1 && !plain.isEmpty()) {
      const qsizetype at = below(plain.size());
      list.removeAt(at);
      plain.removeAt(at);
    } else if (!plain.isEmpty()) {
      // An eraser move's few cuts into none to three pieces; now and then one into hundreds, or a long
      // stretch gone.
      std::vector<ink::StrokeCut> cuts;
      if (kind == 2 && plain.size() > 400) {
        for (qsizetype i = below(plain.size() - 300), end = i + 300; i < end; ++i)
          cuts.push_back({int(i), {}});
      } else {
        const qsizetype many = kind == 3 ? 400 : 0;
        for (qsizetype at = below(plain.size()); at < plain.size(); at += 1 + below(200)) {
          cuts.push_back({int(at), InkStrokeList(many ? many : below(4))});
          if (cuts.size() == 3) break;
        }
      }
      // Fresh values for each cut's pieces, handed out by the cut's place in the list.
      std::vector<std::vector<int>> fresh;
      for (const ink::StrokeCut& c : cuts) {
        fresh.emplace_back();
        for (qsizetype k = 0; k < c.pieces.size(); ++k) fresh.back().push_back(next++);
      }
      list.cut(cuts, [&](const ink::StrokeCut& c, qsizetype k, int) {
        return fresh[size_t(&c - cuts.data())][size_t(k)];
      });
      for (size_t c = cuts.size(); c-- > 0;) {
        plain.removeAt(cuts[c].index);
        for (size_t k = 0; k < fresh[c].size(); ++k) plain.insert(cuts[c].index + qsizetype(k), fresh[c][k]);
      }
    }
    if (step % 7 == 0) (void)list.list();
    ASSERT_EQ(list.size(), plain.size()) << "step " << step;
    for (qsizetype probe = 0; probe < 5 && !plain.isEmpty(); ++probe) {
      const qsizetype at = below(plain.size());
      ASSERT_EQ(list[at], plain[at]) << "step " << step << " at " << at;
    }
    if (step % 50 == 0) expectReads(list, plain, "a stretch of the trace");
  }
  expectReads(list, plain, "the end of the trace");
}

}  // namespace
