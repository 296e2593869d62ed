// Find in a sketchpad over pages whose match counts a test sets: stepping from the active page with
// wrap-around, the status while scanning and settled, the debounce of typing, and scans that a newer
// one or the end of the find abandons.
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <memory>

#include "screens/sketch/sketch_find.h"
#include "service_test.h"

namespace {

class SketchFindTest : public ServiceTest {
 protected:
  // counts: page -> matches of any query; delayMs: how long each page takes to count (0: at once).
  std::unique_ptr<SketchFind> make(int pages, QHash<int, int> counts, qint64 delayMs = 0) {
    SketchFind::Hooks hooks;
    hooks.pageCount = [pages] { return pages; };
    hooks.countPage = [this, counts, delayMs](int page, QString query) -> QCoro::Task<int> {
      // The captures live in the hook, which may go while this waits: the frame keeps its own copies.
      const QHash<int, int> pageCounts = counts;
      const qint64 delay = delayMs;
      counted << query;
      if (delay > 0) {
        QCoro::Task<> wait = Clock::delay(delay);
        co_await std::move(wait);
      }
      co_return query == u"zzz" ? 0 : pageCounts.value(page);
    };
    hooks.activePage = [this] { return activePage; };
    hooks.changed = [this] { ++changes; };
    hooks.jumpTo = [this](int page) {
      activePage = page;
      jumps << page;
    };
    hooks.toast = [this](const QString& text) { toasts << text; };
    return std::make_unique<SketchFind>(std::move(hooks));
  }
  void step(SketchFind& find, const QString& text, int direction) {
    const auto outcome = settle(find.step(text, direction));
    ASSERT_TRUE(outcome->succeeded());
  }

  int activePage = 0;
  int changes = 0;
  QStringList counted;
  QList<int> jumps;
  QStringList toasts;
};

// Matches on the pages at index 2 (two) and 5 (three) of seven.
const QHash<int, int> kTwoAndFive{{2, 2}, {5, 3}};

TEST_F(SketchFindTest, TheFirstStepStartsFromTheActivePageAndWrapsPastTheEnds) {
  struct Case {
    int activePage;
    int direction;
    QString status;
    int page;
    int indexOnPage;
  };
  const Case cases[] = {
      {3, 1, "3/5", 5, 0},   // the first match after the active page
      {3, -1, "2/5", 2, 1},  // the last match before it
      {5, 1, "3/5", 5, 0},   // the active page's own first match
      {5, -1, "5/5", 5, 2},  // and its own last one
      {6, 1, "1/5", 2, 0},   // nothing after: wraps to the first match
      {0, -1, "5/5", 5, 2},  // nothing before: wraps to the last match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from page " << c.activePage << " direction " << c.direction);
    auto find = make(7, kTwoAndFive);
    ASSERT_TRUE(settle(find->rescan(QStringLiteral("ink")))->succeeded());
    EXPECT_EQ(find->hits(), (QList<SketchFindHit>{{2, 2}, {5, 3}}));
    EXPECT_EQ(find->status(), QStringLiteral("5"));
    activePage = c.activePage;
    step(*find, QStringLiteral("ink"), c.direction);
    EXPECT_EQ(find->status(), c.status);
    EXPECT_EQ(activePage, c.page);
    EXPECT_EQ(find->findFor(c.page), (PageFind{QStringLiteral("ink"), c.indexOnPage}));
    const int other = c.page == 2 ? 5 : 2;
    EXPECT_EQ(find->findFor(other), (PageFind{QStringLiteral("ink"), -1})) << "highlighted, none active";
  }
}

TEST_F(SketchFindTest, NextAndPreviousWalkEveryMatchAcrossPagesAndWrap) {
  auto find = make(7, kTwoAndFive);
  ASSERT_TRUE(settle(find->rescan(QStringLiteral("ink")))->succeeded());
  QStringList seen;
  QList<int> pages;
  for (int i = 0; i < 6; ++i) {
    step(*find, QStringLiteral("ink"), 1);
    seen << find->status().value_or(QString());
    pages << activePage;
  }
  EXPECT_EQ(seen, (QStringList{"1/5", "2/5", "3/5", "4/5", "5/5", "1/5"}));
  EXPECT_EQ(pages, (QList<int>{2, 2, 5, 5, 5, 2}));
  step(*find, QStringLiteral("ink"), -1);
  EXPECT_EQ(find->status(), QStringLiteral("5/5")) << "back past the first match to the last";
  EXPECT_EQ(find->matchAt(4), std::make_pair(5, 2));
  EXPECT_EQ(find->matchAt(5), std::make_pair(activePage, -1)) << "beyond the end";
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(SketchFindTest, AQueryFoundNowhereSaysNoResultsAndAStepToastsIt) {
  auto find = make(3, kTwoAndFive);
  ASSERT_TRUE(settle(find->rescan(QStringLiteral("zzz")))->succeeded());
  EXPECT_EQ(find->status(), QStringLiteral("No results"));
  activePage = 1;
  step(*find, QStringLiteral("zzz"), 1);
  EXPECT_EQ(toasts, QStringList{QStringLiteral("No page contains \"zzz\"")});
  EXPECT_TRUE(jumps.isEmpty());
  EXPECT_EQ(activePage, 1) << "the active page stays";
  EXPECT_EQ(find->active(), -1);
}

TEST_F(SketchFindTest, TypingScansOnceAfterAPauseAndClearingEndsTheSearchAtOnce) {
  auto find = make(4, {{1, 1}});
  find->onSearchChanged(QStringLiteral("a"));
  advance(100);
  find->onSearchChanged(QStringLiteral("ab"));
  advance(SketchFind::kDebounceMs - 1);
  EXPECT_TRUE(counted.isEmpty()) << "no scan before the pause";
  EXPECT_EQ(find->status(), std::nullopt);
  advance(1);
  EXPECT_EQ(counted, (QStringList{"ab", "ab", "ab", "ab"})) << "one scan, for the last text";
  EXPECT_EQ(find->status(), QStringLiteral("1"));

  find->onSearchChanged(QString());
  EXPECT_EQ(find->status(), std::nullopt) << "without waiting for the pause";
  EXPECT_EQ(find->findFor(1), PageFind{});
  EXPECT_TRUE(find->hits().isEmpty());
  find->onSearchChanged(QString());
  EXPECT_EQ(counted.size(), 4);
}

TEST_F(SketchFindTest, AStepBeforeThePauseScansAtOnceAndActivatesTheFirstMatchFound) {
  // Each page takes 105 ms to count (so no page ends as the step looks); matches on pages 2 and 5.
  auto find = make(7, kTwoAndFive, 105);
  find->onSearchChanged(QStringLiteral("ink"));
  auto stepping = watch(find->step(QStringLiteral("ink"), 1));
  EXPECT_FALSE(find->debouncing());
  EXPECT_TRUE(find->scanning());
  EXPECT_EQ(find->status(), QStringLiteral("Searching\u2026"));
  advance(320);  // pages 0 to 2 counted; the step looks again at 330 ms
  EXPECT_EQ(find->status(), QStringLiteral("2\u2026"));
  EXPECT_FALSE(stepping->done);
  advance(20);
  ASSERT_TRUE(stepping->succeeded());
  EXPECT_EQ(find->status(), QStringLiteral("1/2\u2026"));
  EXPECT_EQ(jumps, QList<int>{2});
  advance(400);
  EXPECT_FALSE(find->scanning());
  EXPECT_EQ(find->status(), QStringLiteral("1/5"));
  EXPECT_EQ(counted.size(), 7) << "the debounce did not scan a second time";
}

TEST_F(SketchFindTest, ANewerScanOrTheFindsEndAbandonsAScanUnderWay) {
  auto find = make(4, {{0, 1}, {3, 2}}, 100);
  auto older = watch(find->rescan(QStringLiteral("old")));
  advance(150);
  auto newer = watch(find->rescan(QStringLiteral("new")));
  advance(1000);
  ASSERT_TRUE(older->succeeded());
  ASSERT_TRUE(newer->succeeded());
  EXPECT_EQ(find->query(), QStringLiteral("new"));
  EXPECT_EQ(find->hits(), (QList<SketchFindHit>{{0, 1}, {3, 2}})) << "no page counted twice";
  EXPECT_EQ(counted.count(QStringLiteral("old")), 2) << "the old scan stopped at its next page";

  auto scan = watch(find->rescan(QStringLiteral("again")));
  find.reset();
  const int before = changes;
  advance(1000);
  EXPECT_TRUE(scan->succeeded());
  EXPECT_EQ(changes, before) << "nothing is told once the find is gone";
}

TEST_F(SketchFindTest, TheScanStopsOnceTwoThousandMatchesAreFound) {
  QHash<int, int> many;
  for (int page = 0; page < 10; ++page) many.insert(page, 900);
  auto find = make(10, many);
  ASSERT_TRUE(settle(find->rescan(QStringLiteral("e")))->succeeded());
  EXPECT_EQ(counted.size(), 3);
  EXPECT_EQ(find->total(), 2700);
  EXPECT_EQ(find->status(), QStringLiteral("2700"));
}

}  // namespace
