// The bottom bars' three-zone layout: placing the zones, scaling, the order
// in which items go when the row does not fit, the fill and glass islands;
// and the bar as a view, which hides the items that went.
#include <gtest/gtest.h>

#include "kit/three_zone_bar.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using three_zone::Input;
using three_zone::Item;
using three_zone::Params;

QList<Item> widths(std::initializer_list<double> ws) {
  QList<Item> out;
  for (double w : ws) out.append({w, 30, false, false});
  return out;
}

three_zone::Result run(const Input& input, Params params, double width, double height = 44) {
  double fill = 0;
  return three_zone::layout(input, params, width, height, fill);
}

QList<int> shownIndices(const three_zone::Result& r) {
  QList<int> out;
  for (int i = 0; i < r.shown.size(); ++i)
    if (r.shown[i]) out.append(i);
  return out;
}

TEST(ThreeZoneLayout, ZonesArePlacedAtTheEdgesAndTheCentre) {
  // Right items only: flush against the right edge, no group gap.
  three_zone::Result r = run({{}, {}, widths({40, 20}), {}}, Params{}, 200);
  EXPECT_DOUBLE_EQ(r.offsets[0].x(), 200 - 66);
  EXPECT_DOUBLE_EQ(r.offsets[1].x(), 180);
  EXPECT_DOUBLE_EQ(r.offsets[0].y(), 7);
  // A centre zone at the bar's centre, then pushed right of a wide left zone.
  r = run({widths({30}), widths({40}), widths({30}), {}}, Params{}, 300);
  EXPECT_DOUBLE_EQ(r.offsets[1].x(), 130);
  r = run({widths({120}), widths({40}), {}, {}}, Params{}, 200);
  EXPECT_DOUBLE_EQ(r.offsets[1].x(), 128);
  // Items of width 0 take no gap.
  r = run({widths({0, 30, 0, 30}), {}, {}, {}}, Params{}, 200);
  EXPECT_DOUBLE_EQ(r.offsets[3].x(), 36);
  EXPECT_EQ(shownIndices(r), QList<int>({0, 1, 2, 3}));
}

TEST(ThreeZoneLayout, ScalesDownToTheLeastScaleThenDrops) {
  Params p;
  p.minScale = 0.7;
  // Needed 240 against 200: scaled by 200/240, nothing dropped.
  three_zone::Result r = run({widths({100}), {}, widths({132}), {}}, p, 200);
  EXPECT_NEAR(r.scale, 200.0 / 240, 1e-9);
  EXPECT_EQ(shownIndices(r), QList<int>({0, 1}));
  // Needed 400 against 200: scale 0.7 and the row drops to at most 200 / 0.7.
  r = run({widths({100, 100}), {}, widths({100, 84}), {}}, p, 200);
  EXPECT_DOUBLE_EQ(r.scale, 0.7);
  EXPECT_LE(r.rowWidth, 200 / 0.7 + 1e-9);
  EXPECT_EQ(shownIndices(r), QList<int>({1, 2}));
}

TEST(ThreeZoneLayout, ItemsGoInTheirOrder) {
  struct Case {
    const char* name;
    Input input;
    double width;
    QList<int> shown;
  };
  QList<Item> keptLeft = widths({50, 50});
  keptLeft[0].keep = true;
  const QList<Case> cases = {
      // Equally wide loose rows: the right row's last item first.
      {"tie goes right", {widths({50, 50}), {}, widths({50, 50}), {}}, 200, {0, 1, 2}},
      // A kept item outlives every other item of the sides and the centre.
      {"kept last", {keptLeft, widths({20, 20}), widths({50}), {}}, 60, {0}},
      // The centre loses its last item, then its first.
      {"centre alternates", {{}, widths({30, 30, 30, 30}), {}, {}}, 70, {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(shownIndices(run(c.input, Params{}, c.width)), c.shown) << c.name;
}

TEST(ThreeZoneLayout, TheFillTakesTheRoomOfYieldingItems) {
  QList<Item> right = widths({40, 40});
  right[1].yields = true;
  double fillWidth = 0;
  // The fill asks for 120: the yielding item goes and the fill spans the gap.
  three_zone::Result r = three_zone::layout({widths({40}), {}, right, 120.0}, Params{}, 200, 44, fillWidth);
  EXPECT_DOUBLE_EQ(fillWidth, 120);
  EXPECT_EQ(shownIndices(r), QList<int>({0, 1}));
  EXPECT_DOUBLE_EQ(r.fill.left(), 48);
  EXPECT_DOUBLE_EQ(r.fill.width(), 200 - 40 - 8 - 48);
  // A fill that asks for nothing forgets the room and makes nothing go.
  r = three_zone::layout({widths({40}), {}, right, 0.0}, Params{}, 200, 44, fillWidth);
  EXPECT_DOUBLE_EQ(fillWidth, 0);
  EXPECT_EQ(shownIndices(r), QList<int>({0, 1, 2}));
}

TEST(ThreeZoneLayout, GlassIslandsAndPads) {
  Params p;
  p.glass = true;
  three_zone::Result r = run({widths({30}), widths({40}), widths({30}), {}}, p, 300);
  ASSERT_EQ(r.islands.size(), 3);
  EXPECT_EQ(r.islands[0], QRectF(0, 2, 40, 40));  // the item and 5 each side
  EXPECT_DOUBLE_EQ(r.offsets[0].x(), 5);
  p.glassCentre = false;
  EXPECT_EQ(run({widths({30}), widths({40}), widths({30}), {}}, p, 300).islands.size(), 2);
  // Merged with a fill: one island over the whole row; a low bar's islands take its height.
  p.glassMerge = true;
  r = run({widths({30}), {}, widths({30}), 50.0}, p, 300, 30);
  ASSERT_EQ(r.islands.size(), 1);
  EXPECT_EQ(r.islands[0], QRectF(0, 0, 300, 30));
  // Without glass: no pads, no islands.
  EXPECT_TRUE(run({widths({30}), {}, {}, {}}, Params{}, 300).islands.isEmpty());
}

class SizedBox : public QWidget {
 public:
  explicit SizedBox(int w) : w_(w) {}
  QSize sizeHint() const override { return {w_, 30}; }

 private:
  int w_;
};

TEST(ThreeZoneBarView, ItemsThatWentAreHidden) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 100)};
  auto* a = new SizedBox(60);
  auto* b = new SizedBox(60);
  auto* c = new SizedBox(60);
  ThreeZoneConfig config;
  config.left = {{a}};
  config.centre = {{b}};
  config.right = {{c}};
  auto* bar = new ThreeZoneBar(std::move(config), window.widget());
  bar->setGeometry(0, 0, 150, 44);
  bar->show();
  env.pump(0);
  // Equally wide sides: the right one gives way; the centre moves clear of the left zone.
  EXPECT_TRUE(a->isVisible());
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(b->geometry(), QRect(68, 7, 60, 30));
}

}  // namespace
