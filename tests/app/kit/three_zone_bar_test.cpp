#include "kit/three_zone_bar.h"

#include <gtest/gtest.h>

using three_zone::Item;
using three_zone::Options;
using three_zone::place;

namespace {

std::vector<Item> items(std::initializer_list<double> widths) {
  std::vector<Item> out;
  for (double w : widths) out.push_back({w});
  return out;
}

int shown(const std::vector<std::optional<double>>& xs) {
  int n = 0;
  for (const auto& x : xs) n += x ? 1 : 0;
  return n;
}

}  // namespace

TEST(ThreeZoneBar, SidesSitAtTheEdgesAndTheCentreIsCentredUnlessPushed) {
  const Options o;  // item gap 6, group gap 8
  auto p = place({}, {}, items({20, 20}), std::nullopt, 200, o);
  EXPECT_EQ(*p.right[0], 154);  // 200 - (20 + 6 + 20)
  EXPECT_EQ(*p.right[1], 180);

  p = place(items({10}), items({40}), items({10}), std::nullopt, 200, o);
  EXPECT_EQ(*p.centre[0], 80);
  // A wide left zone pushes the centre right of it plus the group gap.
  p = place(items({90}), items({40}), items({10}), std::nullopt, 200, o);
  EXPECT_EQ(*p.centre[0], 98);
  // A wide right zone pushes it left of the right zone minus the group gap.
  p = place(items({10}), items({40}), items({90}), std::nullopt, 200, o);
  EXPECT_EQ(*p.centre[0], 62);
}

TEST(ThreeZoneBar, ItemsOfWidthZeroTakeNoGapAndAnEmptyZoneNoGroupGap) {
  const Options o{.itemGap = 6, .groupGap = 8, .minScale = 1, .pad = 5};
  auto p = place(items({0, 10, 0, 10}), {}, items({0}), std::nullopt, 100, o);
  EXPECT_EQ(*p.left[1], 5);
  EXPECT_EQ(*p.left[3], 21);
  // The right zone of one empty item has no pads and no span.
  EXPECT_EQ(p.spans.size(), 1u);
  EXPECT_EQ(p.spans[0].second, 36);
}

TEST(ThreeZoneBar, ScalesDownToTheMinimumScaleThenDrops) {
  const Options o{.itemGap = 0, .groupGap = 0, .minScale = 0.7};
  // Needed 120 in 100: drawn at 100/120, nothing dropped.
  auto p = place(items({60}), {}, items({60}), std::nullopt, 100, o);
  EXPECT_NEAR(p.scale, 100.0 / 120, 1e-9);
  EXPECT_EQ(shown(p.left) + shown(p.right), 2);
  // Needed 200 in 100: scale 0.7, items go until the row fits 100 / 0.7.
  p = place(items({50, 50}), {}, items({50, 50}), std::nullopt, 100, o);
  EXPECT_DOUBLE_EQ(p.scale, 0.7);
  EXPECT_EQ(shown(p.left) + shown(p.right), 2);
}

TEST(ThreeZoneBar, DropOrder) {
  const Options o{.itemGap = 0, .groupGap = 0};
  // Equally wide loose sides: the right side's last item goes first.
  auto p = place(items({10, 10}), {}, items({10, 10}), std::nullopt, 30, o);
  EXPECT_TRUE(p.right[0] && !p.right[1]);
  EXPECT_EQ(shown(p.left), 2);

  // A kept item outlasts every other side and centre item.
  std::vector<Item> left = items({10, 10});
  left[0].keep = true;
  p = place(left, items({10, 10}), items({10}), std::nullopt, 10, o);
  EXPECT_TRUE(p.left[0]);
  EXPECT_EQ(shown(p.left) + shown(p.centre) + shown(p.right), 1);

  // The centre loses its last item, then its first, alternating.
  p = place({}, items({10, 10, 10, 10}), {}, std::nullopt, 20, o);
  EXPECT_FALSE(p.centre[0]);
  EXPECT_TRUE(p.centre[1] && p.centre[2]);
  EXPECT_FALSE(p.centre[3]);
}

TEST(ThreeZoneBar, YieldingItemsMakeRoomForTheFill) {
  const Options o{.itemGap = 0, .groupGap = 8};
  std::vector<Item> left = items({20, 20}), right = items({20, 20});
  left[0].yields = true;
  right[0].yields = true;
  // Needed 96 + fill 60 in 120: the right's yielding item goes, then the left's.
  auto p = place(left, {}, right, 60, 120, o);
  EXPECT_FALSE(p.right[0]);
  EXPECT_FALSE(p.left[0]);
  EXPECT_EQ(p.fillX, 28);
  EXPECT_EQ(p.fillWidth, 120 - 20 - 8 - 28);
  // A fill asking for nothing makes nothing go.
  p = place(left, {}, right, 0, 120, o);
  EXPECT_EQ(shown(p.left) + shown(p.right), 4);
}
