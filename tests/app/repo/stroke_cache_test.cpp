/*
 * Checks a cache of stroke lists that is limited by the characters it holds, not by its number of
 * pages. Going over the limit drops the pages unread for longest, but never the one just put in.
 * Keys carry a stamp, so changed content misses.
 */
#include "repo/stroke_cache.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace {

// A page of one stroke of the given length.
QStringList pageOf(qint64 chars, QChar fill = u'x') { return {QString(qsizetype(chars), fill)}; }

TEST(StrokeCache, HitReturnsTheCachedListWithoutCopying) {
  StrokeCache cache;
  const QStringList strokes{"s1", "s22"};
  cache.put("doc|2:abc", strokes);
  const auto hit = cache.get("doc|2:abc");
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, strokes);
  EXPECT_TRUE(hit->isSharedWith(strokes));
  EXPECT_EQ(cache.chars(), 5);
}

TEST(StrokeCache, ChangedStampMisses) {
  StrokeCache cache;
  cache.put(StrokeCache::keyOf("doc", "2:abc"), {"a", "b"});
  EXPECT_FALSE(cache.get(StrokeCache::keyOf("doc", "3:def")));
  EXPECT_FALSE(cache.get(StrokeCache::keyOf("other", "2:abc")));
}

TEST(StrokeCache, EvictsLeastRecentlyRead) {
  StrokeCache cache;
  // Rounded down, so three pages fit and a fourth goes over. Without the read of a below, a would
  // be dropped instead of b.
  const qint64 third = StrokeCache::kLimitChars / 3;
  cache.put("a", pageOf(third));
  cache.put("b", pageOf(third));
  cache.put("c", pageOf(third));
  ASSERT_TRUE(cache.get("a"));  // a is now the newest; b the oldest
  cache.put("d", pageOf(third));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.chars(), 3 * third);
}

TEST(StrokeCache, LimitItselfIsKept) {
  StrokeCache cache;
  // The first two pages add up to exactly the limit and both stay; one character more drops a,
  // leaving 1 + 1.
  cache.put("a", pageOf(StrokeCache::kLimitChars - 1));
  cache.put("b", pageOf(1));
  EXPECT_EQ(cache.size(), 2);
  cache.put("c", pageOf(1));
  EXPECT_FALSE(cache.contains("a"));
  EXPECT_EQ(cache.chars(), 2);
}

TEST(StrokeCache, OversizePageStaysCachedAlone) {
  StrokeCache cache;
  cache.put("small", pageOf(10));
  cache.put("huge", pageOf(StrokeCache::kLimitChars + 1));
  EXPECT_EQ(cache.size(), 1);
  EXPECT_TRUE(cache.get("huge"));
  EXPECT_EQ(cache.chars(), StrokeCache::kLimitChars + 1);
  // The next page pushes it out, since it is then the oldest of two.
  cache.put("next", pageOf(10));
  EXPECT_FALSE(cache.contains("huge"));
  EXPECT_EQ(cache.chars(), 10);
}

TEST(StrokeCache, PutUnderACachedKeyReplacesItsCount) {
  StrokeCache cache;
  cache.put("a", pageOf(10));
  // The old 10 must leave the count; a total of 14 would make later pages drop too early.
  cache.put("a", pageOf(4));
  EXPECT_EQ(cache.size(), 1);
  EXPECT_EQ(cache.chars(), 4);
}

}  // namespace
