#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QtCore/QString>

#include "base/ordered_map.h"

namespace {

// A copy used to share the source's index, so writing through the copy
// changed the source and a removal erased a node of the other list.
TEST(OrderedMap, CopyIsIndependentOfItsSource) {
  OrderedMap<QString, int> source;
  source.set(QStringLiteral("a"), 1);
  source.set(QStringLiteral("b"), 2);

  OrderedMap<QString, int> copy = source;
  copy.set(QStringLiteral("a"), 10);
  copy.remove(QStringLiteral("b"));
  copy.set(QStringLiteral("c"), 3);

  EXPECT_EQ(*source.find(QStringLiteral("a")), 1);
  EXPECT_EQ(*source.find(QStringLiteral("b")), 2);
  EXPECT_EQ(source.keys(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(*copy.find(QStringLiteral("a")), 10);
  EXPECT_EQ(copy.keys(), (QList<QString>{QStringLiteral("a"), QStringLiteral("c")}));

  OrderedMap<QString, int> assigned;
  assigned.set(QStringLiteral("z"), 0);
  assigned = source;
  source.clear();
  EXPECT_EQ(assigned.keys(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(*assigned.find(QStringLiteral("b")), 2);
}

TEST(OrderedMap, MovedMapKeepsItsEntries) {
  OrderedMap<QString, int> source;
  source.set(QStringLiteral("a"), 1);
  OrderedMap<QString, int> moved = std::move(source);
  moved.set(QStringLiteral("a"), 5);
  EXPECT_EQ(*moved.find(QStringLiteral("a")), 5);
  EXPECT_EQ(moved.size(), 1);
}

}  // namespace
